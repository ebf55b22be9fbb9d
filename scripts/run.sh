#!/usr/bin/env bash
# Sets up the machine, builds ORVO and starts it. Extra arguments go to orvo
# (for example the path of a program package).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
exec ./build/app/orvo "$@"
