#!/usr/bin/env bash
# Every benchmark, each measured side by side with its anchor (R alone, zip,
# openxlsx, pdflatex alone, a plain Qt window), then the table of the
# measures with their anchors and ratios.
# Usage: bench/run.sh   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
R=$(command -v R)
# Off screen, but for the window and memory benchmarks, which start a
# virtual display of their own.
export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{
for workload in progress output; do
  echo "== $workload"
  /usr/bin/time -f "through RManager: %e s wall, %M KB peak" \
    build/bench/bench_rbridge "$R" "bench/$workload.R"
  printf 'source("resources/init.R")\nsource("bench/%s.R")\n' "$workload" |
    /usr/bin/time -f "R alone to /dev/null: %e s wall, %M KB peak" \
      "$R" --vanilla --interactive --no-readline -q > /dev/null
done
for shown in hidden shown; do
  /usr/bin/time -f "through RManager into a $shown console: %e s wall, %M KB peak" \
    env QT_QPA_PLATFORM=offscreen build/bench/bench_rbridge "$R" bench/output.R "$shown"
done
echo "== statements"
build/bench/bench_rbridge "$R" --statements
echo "== console"
QT_QPA_PLATFORM=offscreen build/bench/bench_console
echo "== home page with 10 000 and 100 000 programs"
QT_QPA_PLATFORM=offscreen build/bench/bench_chooser
echo "== form steps of 50, 500 and 5 000 widgets"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" build/bench/bench_form "$R" 2>&1 |
  grep -v propagateSizeHints
echo "== a report of 300 elements"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" build/bench/bench_report "$R" build/app/texify 2>&1 |
  grep -v propagateSizeHints
echo "== spreadsheets: 100 000 cells through orvo-xlsx and through openxlsx"
Rscript bench/xlsx.R resources/init.R build/app/orvo-xlsx 2>&1 | tail -2
echo "== the forms demo unattended, against R alone"
bash bench/unattended.sh
echo "== many runs of the forms demo through GNU parallel, 1 and 2 jobs at a time"
bash bench/batch.sh
echo "== packing and unpacking 10 000 files, against zip and unzip"
bash bench/package.sh
echo "== the real window under a virtual display, against R alone"
bash bench/app.sh
echo "== idle memory on the home page, against a plain Qt window"
bash bench/idle.sh
} 2>&1 | tee "$log"
echo
echo "== the table: each measure, its anchor and the ratio"
grep -E ': ORVO .*ratio|\(goal ' "$log"
