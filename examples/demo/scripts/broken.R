# Fails on purpose: the error shows in the R console and the program goes on.
x <- log(-1:-3)
stop("the demo script failed on purpose")
