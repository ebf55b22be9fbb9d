#!/bin/bash
# One ORVO program run once per answers file, as a Slurm job array: task N
# takes the Nth answers file (*.json, in name order) of ANSWERS_DIR and runs
#
#   orvo --run PROGRAM --answers FILE --output OUT/<FILE's name without .json>
#
# and ends with orvo's exit status. Each task logs to orvo-<job>_<task>.log in
# the folder sbatch was called from. submit.sh counts the files and submits:
#
#   sbatch --array=0-<files - 1> orvo-array.sbatch PROGRAM ANSWERS_DIR OUT
#
# ORVO=/path/to/orvo runs another orvo than the one on the path. The folders
# must be on a file system that the nodes share. Add your site's options
# (partition, time limit, account) as more #SBATCH lines.
#SBATCH --job-name=orvo
#SBATCH --output=orvo-%A_%a.log
#SBATCH --cpus-per-task=1
set -euo pipefail
program=$1 answers_dir=$2 out=$3
task=${SLURM_ARRAY_TASK_ID:?run this as a task of sbatch --array}
files=("$answers_dir"/*.json)
answers=${files[task]:?no answers file number $task in $answers_dir}
exec "${ORVO:-orvo}" --run "$program" --answers "$answers" --output "$out/$(basename "$answers" .json)"
