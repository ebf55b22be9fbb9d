#!/usr/bin/env bash
# Many unattended runs of the forms demo through the GNU parallel recipe
# (examples/batch/run-parallel.sh): runs per minute with 1 and with 2 jobs at
# a time, and how much the second job adds.
# Usage: bench/batch.sh [RUNS]   (after a build in build/; default 16 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-16}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/answers"
for i in $(seq "$runs"); do
  printf '{"study.pgui": {"age": %d, "agree": true}}' $((20 + i)) > "$tmp/answers/run$i.json"
done
declare -A perMinute
for jobs in 1 2; do
  start=$(date +%s.%N)
  HOME="$tmp/home" ORVO=$PWD/build/app/orvo \
    sh examples/batch/run-parallel.sh build/examples/forms.kel "$tmp/answers" "$tmp/out$jobs" "$jobs" \
    > "$tmp/log$jobs" 2>&1
  end=$(date +%s.%N)
  perMinute[$jobs]=$(echo "$runs * 60 / ($end - $start)" | bc -l)
  printf '%d job(s): %d runs in %.1f s, %.1f runs a minute\n' "$jobs" "$runs" \
    "$(echo "$end - $start" | bc -l)" "${perMinute[$jobs]}"
done
printf '2 jobs against 1: %.2fx (goal: 1.8x or better)\n' \
  "$(echo "${perMinute[2]} / ${perMinute[1]}" | bc -l)"
