# A few seconds of "work" that drives the progress bar.
steps <- 20
for (i in seq_len(steps)) {
    script.setProgress(TRUE, round(100 * i / steps), sprintf("Fitting model %d of %d", i, steps))
    Sys.sleep(0.15)
}
script.setProgress(FALSE, 0, "")
writeLines(sprintf("fitted %d models", steps), "analysis.txt")
