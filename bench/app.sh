#!/usr/bin/env bash
# The real orvo window, under a virtual display, against R alone running the
# same code with the prelude: the time from launch until the program's first
# script has done its work and written a file. Workloads: nothing (launch),
# 100 000 script.setProgress calls (progress), 10 MB of console output
# (output). Five runs each, in turn; prints the medians and their ratio.
# Usage: bench/app.sh [runs [workload...]]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
R=$(command -v R)
tmp=$(mktemp -d)
Xvfb :97 -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$tmp"' EXIT
export DISPLAY=:97
unset QT_QPA_PLATFORM

home=$tmp/home
mkdir -p "$home/.config/Kelgard" "$home/out"
printf '[General]\nrpath=%s\noutputfolder=%s\nlatexpath=%s\n' \
  "$R" "$home/out" "$PWD/build/app/texify" > "$home/.config/Kelgard/ORVO.conf"

# One program a workload: a script step running it, then writing "done".
workloads=(launch progress output)
[ $# -gt 0 ] && workloads=("$@")
for name in "${workloads[@]}"; do
  dir=$tmp/src/$name
  mkdir -p "$dir"
  printf '{"name": "%s", "kelVersion": 20000, "start": "main.pseq"}' "$name" > "$dir/manifest.json"
  printf '{"start": "s", "steps": [{"id": "s", "type": "start", "nextStep": "run"},
    {"id": "run", "name": "Run", "type": "rscript", "data": {"file": "work.R"}}]}' > "$dir/main.pseq"
  case $name in
    launch) : > "$dir/work.R" ;;
    # 10 MB: the first 100 000 of the output benchmark's lines.
    output) sed 's/1:500000/1:100000/' bench/output.R > "$dir/work.R" ;;
    *) cp "bench/$name.R" "$dir/work.R" ;;
  esac
  printf 'writeLines(format(as.numeric(Sys.time()), nsmall = 6), "%s")\n' "$tmp/done" >> "$dir/work.R"
  build/app/orvo-pack "$dir" "$tmp/$name.kel" 2> /dev/null
done

now() { date +%s.%N; }
# Seconds from launch to the "done" file; the command runs in the background.
timed() {
  rm -f "$tmp/done"
  local start
  start=$(now)
  "$@" & local pid=$!
  while [ ! -s "$tmp/done" ]; do sleep 0.005; done
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  echo "$(cat "$tmp/done") - $start" | bc
}
orvo_run() {
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    build/app/orvo "$tmp/$1.kel" > /dev/null 2>&1
}
r_run() {
  { echo 'source("resources/init.R")'; cat "$tmp/src/$1/work.R"; echo 'q("no")'; } |
    "$R" --vanilla --interactive --no-readline -q > /dev/null 2>&1
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

for name in "${workloads[@]}"; do
  : > "$tmp/orvo.t"; : > "$tmp/r.t"
  for _ in $(seq "$runs"); do
    timed orvo_run "$name" >> "$tmp/orvo.t"
    timed r_run "$name" >> "$tmp/r.t"
  done
  o=$(median < "$tmp/orvo.t"); r=$(median < "$tmp/r.t")
  case $name in
    launch) what="launch to the first script's file" ;;
    progress) what="100 000 progress reports through the window" ;;
    output) what="10 MB of output through the window" ;;
  esac
  printf '%s: ORVO %.3f s, anchor (R alone) %.3f s, ratio %.2f\n' "$what" "$o" "$r" \
    "$(echo "$o / $r" | bc -l)"
done
