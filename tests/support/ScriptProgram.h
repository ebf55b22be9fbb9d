#pragma once

#include "PackageWriter.h"

// Writes a package whose main.pseq starts with a start step going to the
// step "first", holds `steps` (the JSON text of further step objects), and
// comes with `files`.
inline bool writeProgram(const QString &package, const QByteArray &steps,
                         const QVector<PackageWriter::Entry> &files)
{
    QVector<PackageWriter::Entry> entries{
        {"manifest.json", R"({"name": "Program", "kelVersion": 20000, "start": "main.pseq"})"},
        {"main.pseq", R"({"start": "s", "steps": [
              {"id": "s", "type": "start", "nextStep": "first"}, )" +
                          steps + "]}"}};
    return PackageWriter::write(package, entries + files);
}

// Writes a package whose one step runs `script` ("script.R"), then ends.
inline bool writeScriptProgram(const QString &package, const QByteArray &script)
{
    return writeProgram(package, R"(
              {"id": "first", "name": "Run", "type": "rscript", "nextStep": "end",
               "data": {"file": "script.R"}},
              {"id": "end", "name": "End", "type": "end"})",
                        {{"script.R", script}});
}
