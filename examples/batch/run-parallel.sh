#!/bin/sh
# Runs a program once per answers file with GNU parallel, a few runs at a
# time, each into an output folder of its own, then lists the runs.
#
#   run-parallel.sh PROGRAM.kel ANSWERS_FOLDER OUTPUT_FOLDER [JOBS]
#
# OUTPUT_FOLDER/<answers file name>/ gets each run's outputs with its
# run.json and run.log; OUTPUT_FOLDER/summary.csv lists them all. JOBS is
# the number of runs at a time (default: one per processor). ORVO names the
# orvo to run (default: orvo on the path). Ends with 0 when every run
# reached its end.
set -u
program=$1 answers=$2 output=$3 jobs=${4:-100%}
orvo=${ORVO:-orvo}
mkdir -p "$output"

status=0
parallel --jobs "$jobs" --joblog "$output/jobs.log" \
  "$orvo" --run "$program" --answers {} --output "$output"/{/.} \
  ::: "$answers"/*.json || status=1
"$orvo" --summary "$output" > "$output/summary.csv" || status=1
exit $status
