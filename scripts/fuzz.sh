#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for the given seconds on its
# seeds: tests/fuzz/seeds/<target>/, and packages and step files made from the
# example programs. A crash, a leak or a failed check ends the script with an
# error; the input that caused it is left in build-fuzz/.
# Usage: scripts/fuzz.sh [seconds] [target...]   (600 seconds by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_package fuzz_routput fuzz_config fuzz_xlsx fuzz_signature)
bash scripts/setup.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DORVO_FUZZ=ON -DORVO_BUILD_TESTS=OFF -DORVO_WERROR=ON > /dev/null
cmake --build build-fuzz --target fuzzers orvo-pack

# Seeds made at run time: the example programs packed (prefixed with the
# package selector byte) and their step files (with a parser selector byte).
corpus=build-fuzz/corpus
for target in "${targets[@]}"; do
  rm -rf "${corpus:?}/$target"
  mkdir -p "$corpus/$target"
  seeds=tests/fuzz/seeds/${target#fuzz_}
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus/$target/"
  [ "$target" = fuzz_package ] || continue
  for dir in examples/* tests/program/packages/*; do
    [ -f "$dir/manifest.json" ] || continue
    name=$(basename "$dir")
    build-fuzz/app/orvo-pack --force "$dir" "build-fuzz/$name.kel" 2> /dev/null
    { printf '\0'; cat "build-fuzz/$name.kel"; } > "$corpus/$target/package-$name"
    find "$dir" -name '*.json' -o -name '*.pseq' -o -name '*.pgui' -o -name '*.prep' |
      while read -r f; do
        { printf '\1'; cat "$f"; } > "$corpus/$target/step-$name-$(basename "$f")"
      done
  done
done

# Leaks inside Qt's own code are Qt's (see the suppressions).
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp
for target in "${targets[@]}"; do
  echo "== $target, $seconds s"
  build-fuzz/tests/fuzz/$target -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" "$corpus/$target" 2>&1 |
    grep -E "^#[0-9]+ *DONE|stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|cov:" |
    tail -4
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "$target failed" >&2; exit 1; }
done
