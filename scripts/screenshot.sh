#!/usr/bin/env bash
# Starts the built orvo on a virtual display and saves a screenshot of it.
# Usage: scripts/screenshot.sh <out.png> [orvo arguments...]
set -euo pipefail
out=$(realpath -m "$1"); shift
cd "$(dirname "$0")/.."
# SHOT_HOME: a prepared home folder to start in, kept afterwards.
if [ -n "${SHOT_HOME:-}" ]; then
  home=$(realpath "$SHOT_HOME")
else
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
fi
# A configured installation, unless the first start is wanted (SHOT_FIRST_START=1).
if [ "${SHOT_FIRST_START:-0}" != 1 ]; then
  mkdir -p "$home/.config/Kelgard" "$home/ORVOOutput"
  printf '[General]\nrpath=%s\noutputfolder=%s\nlatexpath=%s\n' \
    "$(command -v R)" "$home/ORVOOutput" "$PWD/build/app/texify" > "$home/.config/Kelgard/ORVO.conf"
fi
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
xvfb-run -a -s "-screen 0 1024x640x24" bash -c '
  ./build/app/orvo "$@" & pid=$!
  sleep "${SHOT_DELAY:-3}"
  import -window root "'"$out"'"
  kill $pid' orvo "$@"
