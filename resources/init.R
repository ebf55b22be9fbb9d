# ORVO's R prelude: sourced into every fresh R process. Its functions print
# protocol messages "\u2022%<id>:<token><\u00a7><arguments>\u00a4" that ORVO
# decodes into commands for the running program.

cat("[Starting R]\n", R.Version()$version.string, "\n", sep = "")

# An error ends the statement only; every prompt starts with the marker that
# tells ORVO a statement has finished, every continuation prompt with the one
# that tells ORVO R waits for the rest of an unfinished statement.
options(error = dump.frames, prompt = "\u2022%\u00a4> ", continue = "\u2022%+\u0001\u00a4+ ")

# The definitions are attached to the search path. Their functions look names
# up from the global environment, so they see the values that ORVO assigns
# into "package:orvo" later (orvo.programPath, orvo.token, xlsx.path).
.orvo.definitions <- function(definitions) {
    for (name in ls(definitions, all.names = TRUE)) {
        value <- get(name, envir = definitions)
        # Only the functions written here: copies of R's own keep theirs.
        if (is.function(value) && identical(environment(value), definitions)) {
            environment(value) <- globalenv()
            assign(name, value, envir = definitions)
        }
    }
    definitions
}

attach(.orvo.definitions(local({
    # Message writer -------------------------------------------------------

    orvo.argument <- function(value) {
        # A list (a step reference, a data frame column) sends its elements.
        if (is.list(value))
            value <- unlist(lapply(value, as.character), use.names = FALSE)
        if (length(value) > 1L) {
            items <- gsub("\"", "{{quote}}", as.character(value), fixed = TRUE)
            paste0("vector:", paste0("\"", items, "\"", collapse = ","))
        } else {
            paste0("string:", paste(value))
        }
    }

    # Numbers as ORVO reads them, whatever the program set: no exponents for
    # round numbers, a point for the decimals. Returns the options to restore.
    orvo.plainNumbers <- function() base::options(OutDec = ".", scipen = 100)

    # Every message carries this R session's token, which ORVO sets when it
    # loads the prelude: output that merely looks like a message (data a
    # program prints) has not got it, and ORVO shows it as text.
    orvo.token <- ""

    orvo.i <- function(id, ...) {
        previous <- orvo.plainNumbers()
        on.exit(base::options(previous))
        arguments <- vapply(list(...), orvo.argument, character(1L))
        # To R's own output, past any sink() the program left open.
        cat(paste0("\u2022%", id, ":", paste(c(orvo.token, arguments), collapse = "<\u00a7>"),
                   "\u00a4"),
            file = getConnection(1L))
    }

    # A value report: the value as `cat` renders it, under a name. `cat`
    # prints its items one by one, so a value it cannot print (a data frame,
    # a function) is tried into nothing first; half a report would swallow
    # the next prompt.
    orvo.reportValue <- function(name, value) {
        force(value) # what the expression prints goes to the console
        invisible(capture.output(cat(value)))
        previous <- orvo.plainNumbers()
        on.exit(base::options(previous))
        cat("\u2022%V:", orvo.token, "<\u00a7>", name, "<\u00a7>", value, "\u00a4", sep = "",
            file = getConnection(1L))
    }

    orvo.step <- function(file, step) list(file, step)

    orvo.kelFilePath <- function(file) paste0(orvo.programPath, "/", file)

    orvo.deprecated <- function(func, new) {
        cat("ORVO WARNING: ", func, "() is a deprecated function. See the documentation and the ",
            new, "() function.\n", sep = "", file = stderr())
    }

    orvo.setNextSequence <- function(step) orvo.i("setNextSequence", step)

    # Forms ----------------------------------------------------------------

    gui.addButton <- function(step, pos, id, label, value, onPress)
        orvo.i("gui.addButton", step, pos, id, label, value, onPress)
    gui.addCheckbox <- function(step, pos, id, label, value, req, cond, onChange)
        orvo.i("gui.addCheckbox", step, pos, id, label, value, req, cond, onChange)
    gui.addCombobox <- function(step, pos, id, label, value, choices_values, choices_texts, cond, onChange)
        orvo.i("gui.addCombo", step, pos, id, label, value, choices_values, choices_texts, cond, onChange)
    gui.addDate <- function(step, pos, id, label, value, req, cond, onChange)
        orvo.i("gui.addDate", step, pos, id, label, value, req, cond, onChange)
    gui.addDoubleFloat <- function(step, pos, id, label, value, value2, req, min, max, cond, onChange)
        orvo.i("gui.addDoubleFloat", step, pos, id, label, value, value2, req, min, max, cond, onChange)
    gui.addDoubleNumeric <- function(step, pos, id, label, value, value2, req, min, max, cond, onChange)
        orvo.i("gui.addDoubleNumeric", step, pos, id, label, value, value2, req, min, max, cond, onChange)
    gui.addFile <- function(step, pos, id, label, value, req, cond, onChange)
        orvo.i("gui.addFile", step, pos, id, label, value, req, cond, onChange)
    gui.addFolder <- function(step, pos, id, label, value, req, cond, onChange)
        orvo.i("gui.addFolder", step, pos, id, label, value, req, cond, onChange)
    gui.addFloat <- function(step, pos, id, label, value, req, min, max, cond, onChange)
        orvo.i("gui.addFloat", step, pos, id, label, value, req, min, max, cond, onChange)
    gui.addGrid <- function(step, pos, id, label, value, columns, rows, cond, onChange)
        orvo.i("gui.addGrid", step, pos, id, label, value, columns, rows, cond, onChange)
    gui.addImage <- function(step, pos, id, label, value, fullWidth)
        orvo.i("gui.addImage", step, pos, id, label, value, fullWidth)
    gui.addLabel <- function(step, pos, id, label, value, fullWidth, margin, color, size, font)
        orvo.i("gui.addLabel", step, pos, id, label, value, fullWidth, margin, color, size, font)
    gui.addNumeric <- function(step, pos, id, label, value, req, min, max, cond, onChange)
        orvo.i("gui.addNumeric", step, pos, id, label, value, req, min, max, cond, onChange)
    gui.addRadio <- function(step, pos, id, label, value, choices_values, choices_texts, cond, onChange)
        orvo.i("gui.addRadio", step, pos, id, label, value, choices_values, choices_texts, cond, onChange)
    gui.addSelect <- function(step, pos, id, label, value, choices_values, choices_texts, cond, onChange)
        orvo.i("gui.addSelect", step, pos, id, label, value, choices_values, choices_texts, cond, onChange)
    gui.addSlider <- function(step, pos, id, label, value, min, max, st, cond, onChange)
        orvo.i("gui.addSlider", step, pos, id, label, value, min, max, st, cond, onChange)
    gui.addText <- function(step, pos, id, label, value, req, max, cond, onChange)
        orvo.i("gui.addText", step, pos, id, label, value, req, max, cond, onChange)
    gui.addTextarea <- function(step, pos, id, label, value, req, max, cond, onChange)
        orvo.i("gui.addTextarea", step, pos, id, label, value, req, max, cond, onChange)

    gui.addChoice <- function(step, id, value, text) orvo.i("gui.addChoice", step, id, value, text)
    gui.addChoices <- function(step, id, choices_values, choices_texts)
        orvo.i("gui.addChoices", step, id, choices_values, choices_texts)
    gui.setChoiceValue <- function(step, id, text, value) orvo.i("gui.setChoiceValue", step, id, text, value)
    gui.setChoiceText <- function(step, id, value, text) orvo.i("gui.setChoiceText", step, id, value, text)
    gui.removeChoice <- function(step, id, value) orvo.i("gui.removeChoice", step, id, value)
    gui.clearChoices <- function(step, id) orvo.i("gui.clearChoices", step, id)

    gui.setValue <- function(step, id, value) orvo.i("gui.setValue", step, id, value)
    gui.show <- function(step, id) orvo.i("gui.show", step, id)
    gui.hide <- function(step, id) orvo.i("gui.hide", step, id)
    gui.enable <- function(step, id) orvo.i("gui.enable", step, id)
    gui.disable <- function(step, id) orvo.i("gui.disable", step, id)
    gui.showError <- function(step, id, error) orvo.i("gui.showError", step, id, error)
    gui.showSuccess <- function(step, id, message = "") orvo.i("gui.showSuccess", step, id, message)
    gui.showWarning <- function(step, id, message = "Loading...") orvo.i("gui.showWarning", step, id, message)
    gui.hideError <- function(step, id) orvo.i("gui.hideError", step, id)
    gui.hideMessage <- function(step, id) orvo.i("gui.hideMessage", step, id)
    gui.remove <- function(step, id) orvo.i("gui.remove", step, id)

    # Reports --------------------------------------------------------------

    report.addTitle <- function(step, position, text, style = "section", toc = "toc")
        orvo.i("report.addTitle", step, position, text, style, toc)
    report.addText <- function(step, position, text) orvo.i("report.addText", step, position, text)
    report.addTable <- function(step, position, value, id = "", caption = "", fullStyle = FALSE,
                                align = "l", firstCell = "")
        orvo.i("report.addTable", step, position, value, id, caption, fullStyle, align, firstCell)
    report.addImage <- function(step, position, path, id = "", caption = "", scale = 1.0)
        orvo.i("report.addImage", step, position, path, id, caption, scale)
    report.addEquation <- function(step, position, equation, id = "", numbered = TRUE)
        orvo.i("report.addEquation", step, position, equation, id, numbered)
    report.addNewPage <- function(step, position) orvo.i("report.addNewPage", step, position)
    report.addVSpace <- function(step, position, spacevalue)
        orvo.i("report.addVSpace", step, position, spacevalue)

    # Text from R made safe to stand as text in LaTeX: the ten characters
    # LaTeX gives a meaning to are escaped, anything else (accents too, the
    # step transliterates them) stays. Vectorised; NA stays NA.
    report.escape <- function(x) {
        special <- c("\\" = "\\textbackslash{}", "^" = "\\textasciicircum{}",
                     "~" = "\\textasciitilde{}", "{" = "\\{", "}" = "\\}", "$" = "\\$",
                     "&" = "\\&", "#" = "\\#", "_" = "\\_", "%" = "\\%")
        text <- as.character(x)
        # Character by character: a replacement is never escaped again.
        escaped <- vapply(strsplit(text, "", fixed = TRUE), function(chars) {
            hit <- chars %in% names(special)
            chars[hit] <- special[chars[hit]]
            paste(chars, collapse = "")
        }, character(1L), USE.NAMES = FALSE)
        escaped[is.na(text)] <- NA_character_
        names(escaped) <- names(x)
        escaped
    }

    # The text of a LaTeX tabular for a matrix or a data frame. Names and
    # cells are R's data, set as text: LaTeX in a table goes in a text
    # element.
    report.generatetable <- function(matrice, hline, first_col, celltopleft = "") {
        # Factor and date columns as their labels, not their codes.
        if (is.data.frame(matrice)) {
            matrice <- as.matrix(data.frame(lapply(matrice, as.character), check.names = FALSE,
                                            row.names = rownames(matrice)))
        }
        columns <- ncol(matrice)
        rowNames <- rownames(matrice)
        columnNames <- colnames(matrice)
        text <- paste0("\\begin{tabular}{|", first_col, "|",
                       strrep("c|", max(0L, columns - 1L + !is.null(columnNames))), "}\n\t\\hline\n")
        if (!is.null(columnNames)) {
            text <- paste0(text, "\t", if (!is.null(rowNames)) paste0(celltopleft, " & "),
                           paste(report.escape(columnNames), collapse = " & "), "\\\\\n\t\\hline\n")
        }
        for (row in seq_len(nrow(matrice))) {
            text <- paste0(text, "\t",
                           if (!is.null(rowNames)) paste0(" ", report.escape(rowNames[row]), " ", " & "),
                           paste(report.escape(matrice[row, ]), collapse = " & "), "\\\\\n")
            if (hline) text <- paste0(text, "\t\\hline\n")
        }
        if (!hline) text <- paste0(text, "\t\\hline\n")
        paste0(text, "\\end{tabular}\n")
    }

    # Scripts --------------------------------------------------------------

    script.setProgress <- function(show, progress, message)
        orvo.i("script.setProgress", show, progress, message)

    # Spreadsheets: set by ORVO when R starts ------------------------------

    xlsx.path <- ""
    xlsx.currentFile <- ""
    xlsx.instructions <- ""
    xlsx.lastWorksheet <- ""

    # The batch lives here, beside the functions, not in the workspace.
    xlsx.state <- function(name, value) assign(name, value, envir = as.environment("package:orvo"))

    # Line breaks are written out too: the instruction file has one
    # instruction a line.
    xlsx.sanitize <- function(v)
        gsub("\n", "{{newline}}", gsub(",", "{{comma}}", v, fixed = TRUE), fixed = TRUE)
    xlsx.desanitize <- function(v)
        gsub("{{newline}}", "\n", gsub("{{comma}}", ",", v, fixed = TRUE), fixed = TRUE)
    xlsx.toNumber <- function(v) suppressWarnings(as.numeric(gsub(",", ".", v, fixed = TRUE)))

    xlsx.open <- function(file) {
        xlsx.state("xlsx.currentFile", file)
        xlsx.state("xlsx.instructions", character(0))
        xlsx.state("xlsx.lastWorksheet", "")
    }

    # One instruction line: its name and its fields, each field's commas
    # written out.
    xlsx.add <- function(name, ...) {
        fields <- vapply(list(...), function(f) xlsx.sanitize(as.character(f)), character(1L))
        xlsx.state("xlsx.instructions",
                   c(xlsx.instructions, paste0("/", name, ":", paste(fields, collapse = ","))))
    }

    xlsx.setTitle <- function(title) xlsx.add("title", title)
    xlsx.setAuthor <- function(author = Sys.info()[["user"]]) xlsx.add("author", author)
    xlsx.setDescription <- function(desc) xlsx.add("description", desc)
    xlsx.addWorksheet <- function(name) xlsx.add("addWorksheet", name)
    xlsx.copyWorksheet <- function(origin, target) xlsx.add("copyWorksheet", origin, target)
    xlsx.moveWorksheet <- function(origin, position) xlsx.add("moveWorksheet", origin, position)
    xlsx.renameWorksheet <- function(oldname, newname)
        xlsx.add("renameWorksheet", oldname, newname)
    xlsx.removeWorksheet <- function(target) xlsx.add("removeWorksheet", target)
    xlsx.selectWorksheet <- function(target) {
        xlsx.add("selectWorksheet", target)
        xlsx.state("xlsx.lastWorksheet", target)
    }
    xlsx.addRows <- function(origin, number) xlsx.add("addRows", origin, number)
    xlsx.addColumns <- function(origin, number) xlsx.add("addColumns", origin, number)
    xlsx.copyRows <- function(start, end, number) xlsx.add("copyRows", start, end, number)
    xlsx.copyColumns <- function(start, end, number) xlsx.add("copyColumns", start, end, number)
    xlsx.removeRows <- function(origin, number) xlsx.add("removeRows", origin, number)
    xlsx.removeColumns <- function(origin, number) xlsx.add("removeColumns", origin, number)
    xlsx.insertImage <- function(path, cell) xlsx.add("insertImage", path, cell)
    xlsx.mergeCells <- function(start, end) xlsx.add("mergeCells", start, end)
    xlsx.unmergeCells <- function(start, end) xlsx.add("unmergeCells", start, end)

    # Values: a vector or time series as one column; a matrix or data frame
    # row by row with its column count. Anything else adds nothing.
    xlsx.values <- function(name, target, x) {
        if (is.matrix(x) || is.data.frame(x)) {
            cells <- if (is.data.frame(x))
                matrix(vapply(x, as.character, character(nrow(x))), nrow = nrow(x))
            else x
            columns <- ncol(x)
            values <- as.character(t(cells))
        } else if ((is.vector(x) && !is.list(x)) || is.ts(x)) {
            columns <- 1L
            values <- as.character(x)
        } else {
            return(invisible(NULL))
        }
        xlsx.state("xlsx.instructions",
                   c(xlsx.instructions,
                     paste0("/", name, ":", paste(c(xlsx.sanitize(target), columns,
                                                    xlsx.sanitize(values)), collapse = ","))))
    }
    xlsx.setCell <- function(c, x) xlsx.values("cell", c, x)
    xlsx.setName <- function(n, x) xlsx.values("named", n, x)

    # Runs the spreadsheet tool with R's warnings off; its output. The tool
    # says why it fails; one that ends badly without a word failed too.
    xlsx.run <- function(arguments) {
        previous <- base::options(warn = -1)
        on.exit(base::options(previous))
        output <- suppressWarnings(
            system2(xlsx.path, shQuote(arguments), stdout = TRUE, stderr = TRUE))
        status <- attr(output, "status")
        output <- paste(output, collapse = "\n")
        if (!is.null(status) && status != 0L && !xlsx.failed(output))
            output <- paste0("Xlsx error: the spreadsheet tool ended with status ", status,
                             if (nzchar(output)) paste0(": ", output))
        output
    }
    xlsx.failed <- function(output) grepl("Xlsx error: ", output, fixed = TRUE)

    # The instructions go to a file of this save's own, in this R's own
    # temporary folder: R sessions saving at the same time each run theirs.
    xlsx.saveAs <- function(outputfile) {
        instructions <- tempfile("orvo-xlsx-", fileext = ".instr")
        on.exit(unlink(instructions))
        lines <- enc2utf8(as.character(xlsx.instructions))
        connection <- file(instructions, "wb")
        writeBin(charToRaw(paste0(paste(lines, collapse = "\n"), "\n")), connection)
        close(connection)
        output <- xlsx.run(c("--source", xlsx.currentFile, "--output", outputfile,
                             "--code", instructions))
        if (nzchar(output) && xlsx.failed(output))
            warning(output, call. = FALSE)
        invisible(output)
    }

    xlsx.getCells <- function(cells, asNumber = TRUE) {
        arguments <- c("--source", xlsx.currentFile, "--get-cells", cells)
        if (nzchar(xlsx.lastWorksheet))
            arguments <- c(arguments, "--worksheet", xlsx.lastWorksheet)
        output <- xlsx.run(arguments)
        if (xlsx.failed(output)) {
            warning(output, call. = FALSE)
            return(NA)
        }
        if (!grepl(":", cells, fixed = TRUE))
            return(if (asNumber) xlsx.toNumber(output) else output)
        items <- strsplit(output, ",", fixed = TRUE)[[1L]]
        columns <- max(1L, as.integer(items[1L]), na.rm = TRUE)
        values <- xlsx.desanitize(items[-1L])
        if (asNumber)
            values <- xlsx.toNumber(values)
        cells <- ceiling(length(values) / columns) * columns
        values <- c(values, rep(if (asNumber) NA else "", cells - length(values)))
        matrix(values, ncol = columns, byrow = TRUE)
    }

    # Overrides of R functions ---------------------------------------------

    # stop() without a message ends the statement without an error text.
    stop <- function(..., call. = TRUE, domain = NULL) {
        arguments <- list(...)
        if (length(arguments) == 1L && inherits(arguments[[1L]], "condition"))
            base::stop(arguments[[1L]])
        if (length(arguments) == 0L || length(arguments[[1L]]) == 0L ||
            identical(arguments[[1L]], "")) {
            previous <- base::options(show.error.messages = FALSE)
            on.exit(base::options(previous))
            base::stop(call. = FALSE)
        }
        message <- .makeMessage(..., domain = domain)
        base::stop(simpleError(message, if (call.) sys.call(-1L)))
    }

    # Package start-up notes go to the console as output, not as errors; a
    # package that fails to load is still an error.
    library_legacy <- base::library
    library <- function(...) {
        base::sink(stdout(), type = "message")
        on.exit(base::sink(type = "message"))
        # The caller's own expressions, also when they come through `...`.
        call <- as.call(c(quote(library_legacy), as.list(substitute(list(...)))[-1L]))
        withCallingHandlers(eval(call, parent.frame()),
                            error = function(e) base::sink(type = "message"))
    }

    # A program may change the prompts, but never remove their markers.
    # Values are set as given: a call (an error handler) is stored, not run.
    # A value that has its marker already (options(old) restoring what an
    # earlier call returned) is set as it is.
    orvo.markers <- c(prompt = "\u2022%\u00a4", continue = "\u2022%+\u0001\u00a4")
    orvo.marked <- function(option, value) {
        if (is.null(value) || isTRUE(startsWith(as.character(value)[1L], orvo.markers[[option]])))
            value
        else
            paste0(orvo.markers[[option]], " ", value)
    }
    options <- function(...) {
        arguments <- list(...)
        for (i in seq_along(arguments)) {
            given <- arguments[[i]]
            name <- if (is.null(names(arguments))) "" else names(arguments)[i]
            if (name %in% names(orvo.markers)) {
                if (!is.null(given))
                    arguments[[i]] <- orvo.marked(name, given)
            } else if (!nzchar(name) && is.list(given)) {
                for (option in intersect(names(given), names(orvo.markers)))
                    if (!is.null(given[[option]]))
                        arguments[[i]][[option]] <- orvo.marked(option, given[[option]])
            }
        }
        do.call(base::options, arguments, quote = TRUE)
    }

    environment()
})), name = "package:orvo", warn.conflicts = FALSE)

# Names of an older interface.
attach(.orvo.definitions(local({
    orvo.addchoice <- function(a1, a2, a3, a4) {
        orvo.deprecated("orvo.addchoice", "gui.addChoice")
        gui.addChoice(orvo.step("main.pseq", a1), a2, a3, a4)
    }
    orvo.addfield <- function(...) orvo.deprecated("orvo.addfield", "gui.add")
    orvo.nextsequence <- function(a1) {
        orvo.deprecated("orvo.nextsequence", "orvo.setNextSequence")
        orvo.setNextSequence(orvo.step("main.pseq", a1))
    }
    orvo.kelfilepath <- function(file) orvo.kelFilePath(file)
    orvo.setprogress <- function(...) {
        orvo.deprecated("orvo.setprogress", "script.setProgress")
        script.setProgress(...)
    }
    orvo.showerror <- function(a1, a2, a3) {
        orvo.deprecated("orvo.showerror", "gui.showError")
        gui.showError(orvo.step("main.pseq", a1), a2, a3)
    }
    orvo.addreportequation <- function(...) orvo.deprecated("orvo.addreportequation", "report.addEquation")
    orvo.addreportimage <- function(...) orvo.deprecated("orvo.addreportimage", "report.addImage")
    orvo.addreportpage <- function(...) orvo.deprecated("orvo.addreportpage", "report.addNewPage")
    orvo.addreportspace <- function(...) orvo.deprecated("orvo.addreportspace", "report.addVSpace")
    orvo.addreporttable <- function(...) orvo.deprecated("orvo.addreporttable", "report.addTable")
    orvo.addreporttext <- function(...) orvo.deprecated("orvo.addreporttext", "report.addText")
    orvo.addreporttitle <- function(...) orvo.deprecated("orvo.addreporttitle", "report.addTitle")
    orvo.xlsxopen <- function(...) {
        orvo.deprecated("orvo.xlsxopen", "xlsx.open")
        xlsx.open(...)
    }
    orvo.xlsxsaveas <- function(...) {
        orvo.deprecated("orvo.xlsxsaveas", "xlsx.saveAs")
        xlsx.saveAs(...)
    }
    orvo.xlsxsetcell <- function(a1, a2, a3) {
        orvo.deprecated("orvo.xlsxsetcell", "xlsx.setCell")
        xlsx.selectWorksheet(a1)
        xlsx.setCell(a2, a3)
    }
    orvo.xlsxsetname <- function(...) {
        orvo.deprecated("orvo.xlsxsetname", "xlsx.setName")
        xlsx.setName(...)
    }
    environment()
})), name = "package:orvo", warn.conflicts = FALSE)

rm(.orvo.definitions)
