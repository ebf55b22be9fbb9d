# Greets from the demo program's payload.
cat("Hello from the ORVO demo\n")
