for (i in 1:100000) script.setProgress(TRUE, i %% 100, "working")
