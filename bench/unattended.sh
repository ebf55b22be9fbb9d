#!/usr/bin/env bash
# The forms demo run unattended, against R alone running the same R code
# (bench/unattended.R). Three runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '{"study.pgui": {"age": 30, "agree": true}}' > "$tmp/answers.json"
for i in 1 2 3; do
  { /usr/bin/time -f "orvo --run: %e s wall, %M KB peak" env HOME="$tmp/home" \
      build/app/orvo --run build/examples/forms.kel --answers "$tmp/answers.json" \
      --output "$tmp/out" > /dev/null; } 2>&1 | tail -1
done
for i in 1 2 3; do
  { /usr/bin/time -f "R alone:    %e s wall, %M KB peak" \
      Rscript bench/unattended.R resources/init.R examples/forms > /dev/null; } 2>&1 | tail -1
done
