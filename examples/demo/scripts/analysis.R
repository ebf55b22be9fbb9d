# A few seconds of "work" that drives the progress bar.
steps <- 20
for (i in seq_len(steps)) {
    script.setProgress(TRUE, round(100 * i / steps), sprintf("Fitting model %d of %d", i, steps))
    Sys.sleep(0.15)
    cat(sprintf("Model %2d of %d fitted\n", i, steps))
}
script.setProgress(FALSE, 0, "")
writeLines(sprintf("fitted %d models", steps), "analysis.txt")

# The report step after this one gets two more elements.
fits <- sapply(split(mtcars, mtcars$cyl), function(d) coef(lm(mpg ~ wt, data = d)))
cat("\nMiles per gallon by weight (1000 lbs), one fit per number of cylinders:\n")
print(round(t(fits), 3))
report.addTitle(c("main.pseq", "report"), 0, "Added by the analysis", "section", "numtoc")
report.addText(c("main.pseq", "report"), 0,
               sprintf("The analysis fitted %d models; the steepest slope is %.2f miles per gallon per 1000 lbs.",
                       steps, min(fits["wt", ])))

# The slopes also go to a workbook in the output folder, and one is read back.
xlsx.open("")
xlsx.renameWorksheet("Sheet1", "Slopes")
xlsx.selectWorksheet("Slopes")
xlsx.setTitle("ORVO demo: fuel use by weight")
xlsx.setCell("A1", matrix(c("Cylinders", "Intercept", "Slope"), nrow = 1))
xlsx.setCell("A2", cbind(as.numeric(colnames(fits)), t(fits)))
xlsx.saveAs("slopes.xlsx")
xlsx.open("slopes.xlsx")
xlsx.selectWorksheet("Slopes")
cat("Slope for 8 cylinders, read back from slopes.xlsx:", round(xlsx.getCells("C4"), 3), "\n")
