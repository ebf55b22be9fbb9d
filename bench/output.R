# 50 MB of plain console output in lines of 100 bytes.
line <- strrep("x", 99)
for (i in 1:500000) cat(line, "\n", sep = "")
