# ORVO's R prelude: sourced into every fresh R process. Its functions print
# protocol messages "\u2022%<id>:<arguments>\u00a4" that ORVO decodes into
# commands for the running program.

cat("[Starting R]\n", R.Version()$version.string, "\n", sep = "")

# An error ends the statement only; every prompt starts with the marker that
# tells ORVO a statement has finished, every continuation prompt with the one
# that tells ORVO R waits for the rest of an unfinished statement.
options(error = dump.frames, prompt = "\u2022%\u00a4> ", continue = "\u2022%+\u0001\u00a4+ ")

# The definitions are attached to the search path. Their functions look names
# up from the global environment, so they see the values that ORVO assigns
# into "package:orvo" later (orvo.programPath, xlsx.path, xlsx.tempFile).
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

    orvo.i <- function(id, ...) {
        previous <- orvo.plainNumbers()
        on.exit(base::options(previous))
        arguments <- vapply(list(...), orvo.argument, character(1L))
        # To R's own output, past any sink() the program left open.
        cat(paste0("\u2022%", id, ":", paste(arguments, collapse = "<\u00a7>"), "\u00a4"),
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
        cat("\u2022%V:", name, "<\u00a7>", value, "\u00a4", sep = "", file = getConnection(1L))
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

    # The text of a LaTeX tabular for a matrix.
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
                           paste(columnNames, collapse = " & "), "\\\\\n\t\\hline\n")
        }
        for (row in seq_len(nrow(matrice))) {
            text <- paste0(text, "\t", if (!is.null(rowNames)) paste0(" ", rowNames[row], " ", " & "),
                           paste(matrice[row, ], collapse = " & "), "\\\\\n")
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
    xlsx.tempFile <- ""
    xlsx.currentFile <- ""
    xlsx.instructions <- ""
    xlsx.lastWorksheet <- ""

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
