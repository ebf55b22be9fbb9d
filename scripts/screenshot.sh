#!/usr/bin/env bash
# Starts the built orvo on a virtual display and saves a screenshot of it.
# Usage: scripts/screenshot.sh <out.png> [orvo arguments...]
set -euo pipefail
out=$(realpath -m "$1"); shift
cd "$(dirname "$0")/.."
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
xvfb-run -a -s "-screen 0 1024x640x24" bash -c '
  ./build/app/orvo "$@" & pid=$!
  sleep "${SHOT_DELAY:-3}"
  import -window root "'"$out"'"
  kill $pid' orvo "$@"
