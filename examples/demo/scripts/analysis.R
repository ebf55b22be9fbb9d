# A few seconds of "work" that drives the progress bar.
steps <- 20
for (i in seq_len(steps)) {
    script.setProgress(TRUE, round(100 * i / steps), sprintf("Fitting model %d of %d", i, steps))
    Sys.sleep(0.15)
}
script.setProgress(FALSE, 0, "")
writeLines(sprintf("fitted %d models", steps), "analysis.txt")

# The report step after this one gets two more elements.
fits <- sapply(split(mtcars, mtcars$cyl), function(d) coef(lm(mpg ~ wt, data = d)))
report.addTitle(c("main.pseq", "report"), 0, "Added by the analysis", "section", "numtoc")
report.addText(c("main.pseq", "report"), 0,
               sprintf("The analysis fitted %d models; the steepest slope is %.2f miles per gallon per 1000 lbs.",
                       steps, min(fits["wt", ])))
