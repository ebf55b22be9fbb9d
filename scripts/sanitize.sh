#!/usr/bin/env bash
# Builds ORVO and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests. Any report fails the run.
# Leak reports are off: Qt and the platform libraries keep allocations to the
# end of the process on purpose.
# Usage: scripts/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_WERROR=ON \
  -DORVO_SANITIZE=ON > /dev/null
cmake --build build-sanitize
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The package test checks the Debian package, not memory; a sanitized build
# makes no package to ship.
ctest --test-dir build-sanitize --output-on-failure -j2 -E install_and_package
