# Writes one answers file per row of a table. The table's columns are the
# ids of one form's fields, each row the values of one run; the files are
# named after the column "run" when the table has one, else numbered.
#
#   Rscript answers-from-table.R TABLE.csv FORM.pgui ANSWERS_FOLDER
library(jsonlite)
arguments <- commandArgs(trailingOnly = TRUE)
table <- read.csv(arguments[1], check.names = FALSE)
form <- arguments[2]
folder <- arguments[3]
dir.create(folder, showWarnings = FALSE, recursive = TRUE)
names <- if ("run" %in% colnames(table)) table$run else sprintf("run%03d", seq_len(nrow(table)))
fields <- table[, colnames(table) != "run", drop = FALSE]
for (i in seq_len(nrow(fields))) {
    answers <- setNames(list(as.list(fields[i, , drop = FALSE])), form)
    write_json(answers, file.path(folder, paste0(names[i], ".json")), auto_unbox = TRUE)
}
