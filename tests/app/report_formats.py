"""Prints what a report's Word and HTML files hold, as JSON: the headings,
the tables' cells, the images and the equations."""
import json
import sys
import zipfile
from html.parser import HTMLParser

import docx


def word(path):
    document = docx.Document(path)
    headings = [p.text for p in document.paragraphs if p.style.name.startswith("Heading")]
    cells = [cell.text for table in document.tables for row in table.rows for cell in row.cells]
    images = len(document.inline_shapes)
    with zipfile.ZipFile(path) as archive:
        body = archive.read("word/document.xml").decode("utf-8")
    return {"headings": headings, "cells": cells, "images": images,
            "equations": body.count("<m:oMath>") + body.count("<m:oMath ")}


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.headings, self.cells, self.images, self.equations = [], [], [], 0
        self.text = None

    def handle_starttag(self, tag, attrs):
        if tag in ("h1", "h2", "h3", "td", "th"):
            self.text = ""
        elif tag == "img":
            self.images.append(dict(attrs).get("src", "")[:22])
        elif tag == "math":
            self.equations += 1

    def handle_data(self, data):
        if self.text is not None:
            self.text += data

    def handle_endtag(self, tag):
        if self.text is None:
            return
        if tag in ("h1", "h2", "h3"):
            self.headings.append(" ".join(self.text.split()))
            self.text = None
        elif tag in ("td", "th"):
            self.cells.append(self.text.strip())
            self.text = None


def page(path):
    parser = Page()
    with open(path, encoding="utf-8") as source:
        parser.feed(source.read())
    return {"headings": parser.headings, "cells": parser.cells, "images": parser.images,
            "equations": parser.equations}


print(json.dumps({"docx": word(sys.argv[1]), "html": page(sys.argv[2])}))
