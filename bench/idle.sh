#!/usr/bin/env bash
# Memory of ORVO idle on its home page (a new user, no program open) against
# a plain Qt window, both shown under a virtual display: the resident and the
# proportional set size once each has settled. R is a process of its own and
# not counted. ORVO loads no GL integration; the plain window is measured as
# Qt starts it, and without the GL integration too. Three runs each, medians.
# Usage: bench/idle.sh   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
Xvfb :96 -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$tmp"' EXIT
export DISPLAY=:96
unset QT_QPA_PLATFORM
mkdir -p "$tmp/home/.config/Kelgard"
printf '[General]\nrpath=%s\noutputfolder=%s\nlatexpath=%s\n' \
  "$(command -v R)" "$tmp/home/out" "$PWD/build/app/texify" > "$tmp/home/.config/Kelgard/ORVO.conf"

# "<rss KB> <pss KB>" of the command once it has settled.
settled() {
  HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share \
    "$@" > /dev/null 2>&1 & local pid=$!
  sleep 3
  awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r, p }' "/proc/$pid/smaps_rollup"
  kill "$pid"
  wait "$pid" 2> /dev/null || true
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

: > "$tmp/orvo"; : > "$tmp/plain"; : > "$tmp/nogl"
for _ in 1 2 3; do
  settled build/app/orvo >> "$tmp/orvo"
  settled build/bench/bench_window >> "$tmp/plain"
  settled env QT_XCB_GL_INTEGRATION=none build/bench/bench_window >> "$tmp/nogl"
done
for column in 1 2; do
  name=$([ $column = 1 ] && echo "resident" || echo "proportional")
  o=$(cut -d' ' -f$column "$tmp/orvo" | median)
  for anchor in plain nogl; do
    what=$([ $anchor = plain ] && echo "a plain Qt window" || echo "a plain Qt window without GL")
    p=$(cut -d' ' -f$column "$tmp/$anchor" | median)
    printf 'idle memory on the home page (%s): ORVO %.1f MB, anchor (%s) %.1f MB, ratio %.2f\n' \
      "$name" "$(echo "$o / 1024" | bc -l)" "$what" "$(echo "$p / 1024" | bc -l)" \
      "$(echo "$o / $p" | bc -l)"
  done
done
