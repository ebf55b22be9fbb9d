#!/bin/bash
# Runs PROGRAM once per answers file (*.json) of ANSWERS_DIR on a Slurm
# cluster, as the job array orvo-array.sbatch, and after it, however its tasks
# ended, a job that writes the summary of all runs to OUT/summary.csv (that
# job fails when a run failed; its messages go to orvo-summary-<job>.log).
# Prints the ids of the two jobs.
#
#   submit.sh PROGRAM ANSWERS_DIR OUT
#
# ORVO=/path/to/orvo runs another orvo than the one on the path.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PROGRAM ANSWERS_DIR OUT" >&2; exit 2; }
program=$1 answers_dir=$2 out=$3
files=("$answers_dir"/*.json)
[ -f "${files[0]}" ] || { echo "no answers files (*.json) in $answers_dir" >&2; exit 1; }
mkdir -p "$out"

array=$(sbatch --parsable --array="0-$((${#files[@]} - 1))" \
  "$(dirname "$0")/orvo-array.sbatch" "$program" "$answers_dir" "$out")
array=${array%%;*} # the job id, without the cluster's name

summary=$(ORVO_OUT=$out sbatch --parsable --dependency="afterany:$array" \
  --job-name=orvo-summary --output="$out/summary.csv" --error=orvo-summary-%j.log \
  --wrap='exec "${ORVO:-orvo}" --summary "$ORVO_OUT"')
echo "$array ${summary%%;*}"
