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
cat(sprintf("100 000 cells, medians of 3 runs: write %.2f s (openxlsx %.2f s), read %.2f s (openxlsx %.2f s)\n",
            write.orvo, write.openxlsx, read.orvo, read.openxlsx))
