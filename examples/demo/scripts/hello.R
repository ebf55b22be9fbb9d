# Greets from the demo program's payload and leaves a file in the output folder.
cat("Hello from the ORVO demo\n")
writeLines("The demo ran its side analysis.", "side-analysis.txt")
