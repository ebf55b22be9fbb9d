# The forms demo's R code run by R alone: the form's initial values,
# choices and conditions, its values as ORVO assigns them, then the script.
#   Rscript bench/unattended.R <prelude> <examples/forms>
arguments <- commandArgs(trailingOnly = TRUE)
suppressMessages(source(arguments[1]))
folder <- normalizePath(arguments[2])
invisible(list(file.path(folder, "images/chart.png"), paste("Ada", "Lovelace"), 17, "glm",
               c("lm", "glm", "loess"), names(mtcars)[1:6], paste(c("mpg", "wt"), collapse = ",")))
analyst <- "Ada Lovelace"; notes <- "Quotes"; age <- 30L; height <- 1.72; ages <- c(18L, 65L)
window <- c(0.5, 2.5); confidence <- 95L; alpha <- 0.05; method <- "glm"; tail <- "two"
variables <- c("mpg", "wt"); data <- ""; outdir <- ""; start <- as.Date("01/03/2026", "%d/%m/%Y")
agree <- "TRUE"
stopifnot(nchar(analyst) >= 3, age >= 18)
source(file.path(folder, "scripts/summary.R"))
