#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it.
# Usage: scripts/fuzz.sh [seconds]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bash scripts/setup.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DORVO_FUZZ=ON -DORVO_BUILD_TESTS=OFF
cmake --build build-fuzz --target fuzz_package orvo-pack

# Seeds: packed demo and test packages (prefixed with the package selector
# byte) and their step files (prefixed with a parser selector byte).
corpus=build-fuzz/corpus
mkdir -p "$corpus"
for dir in examples/* tests/program/packages/*; do
  [ -f "$dir/manifest.json" ] || continue
  name=$(basename "$dir")
  build-fuzz/app/orvo-pack "$dir" "build-fuzz/$name.kel"
  { printf '\0'; cat "build-fuzz/$name.kel"; } > "$corpus/package-$name"
  find "$dir" -name '*.json' -o -name '*.pseq' -o -name '*.pgui' -o -name '*.prep' |
    while read -r f; do { printf '\1'; cat "$f"; } > "$corpus/step-$name-$(basename "$f")"; done
done
build-fuzz/tests/fuzz/fuzz_package -max_total_time="$seconds" -rss_limit_mb=4096 \
  -artifact_prefix=build-fuzz/ "$corpus"
