# orvo-xlsx through the prelude against openxlsx, in the same R: a
# 10 000 x 10 matrix written to a new workbook, then read back.
#   Rscript bench/xlsx.R <prelude> <orvo-xlsx>
arguments <- commandArgs(trailingOnly = TRUE)
suppressMessages(source(arguments[1]))
assign("xlsx.path", normalizePath(arguments[2]), envir = as.environment("package:orvo"))
setwd(tempdir())
options(error = NULL)
set.seed(1)
m <- matrix(round(rnorm(100000), 6), ncol = 10)
median3 <- function(f) median(vapply(1:3, function(i) system.time(f())[["elapsed"]], 0))

write.orvo <- median3(function() {
    xlsx.open(""); xlsx.setCell("A1", m); xlsx.saveAs("orvo.xlsx") })
read.orvo <- median3(function() {
    xlsx.open("orvo.xlsx"); r <- xlsx.getCells("A1:J10000"); stopifnot(all.equal(r, m)) })
write.openxlsx <- median3(function() {
    wb <- openxlsx::createWorkbook(); openxlsx::addWorksheet(wb, "Sheet1")
    openxlsx::writeData(wb, "Sheet1", m, colNames = FALSE)
    openxlsx::saveWorkbook(wb, "openxlsx.xlsx", overwrite = TRUE) })
read.openxlsx <- median3(function() {
    r <- as.matrix(openxlsx::read.xlsx("openxlsx.xlsx", colNames = FALSE))
    stopifnot(all.equal(unname(r), m)) })
# orvo-xlsx's peak memory, through /usr/bin/time around it: one more write.
peak.file <- tempfile()
wrapper <- tempfile(fileext = ".sh")
writeLines(c("#!/bin/sh", sprintf("exec /usr/bin/time -f %%M -o %s %s \"$@\"",
                                   shQuote(peak.file), shQuote(xlsx.path))), wrapper)
Sys.chmod(wrapper, "0755")
assign("xlsx.path", wrapper, envir = as.environment("package:orvo"))
xlsx.open(""); xlsx.setCell("A1", m); xlsx.saveAs("orvo.xlsx")
peak.mb <- as.numeric(readLines(peak.file)) / 1024
line <- function(measure, x, y, extra = "")
    cat(sprintf("%s: ORVO %.2f s%s, anchor (openxlsx) %.2f s, ratio %.2f\n",
                measure, x, extra, y, x / y))
line("write 100 000 cells, median of 3", write.orvo, write.openxlsx, sprintf(" (%.0f MB peak)", peak.mb))
line("read 100 000 cells, median of 3", read.orvo, read.openxlsx)
