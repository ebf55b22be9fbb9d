#!/usr/bin/env bash
# Packing (orvo-pack) and unpacking (as ORVO opens a program) a program of
# 10 000 files and 200 MB, against zip and unzip: packing, unpacking into a
# fresh folder, and unpacking over the folder a first run left. Three runs
# each.
# Usage: bench/package.sh   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
src=$tmp/program
mkdir -p "$src"
echo '{"name": "big", "kelVersion": 20000, "start": "main.pseq"}' > "$src/manifest.json"
# Data that compresses as measurements do: numbers in text.
python3 - "$src" <<'PY'
import os, random, sys
random.seed(1)
root = sys.argv[1]
for i in range(10000):
    folder = os.path.join(root, "data", "part%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "values%05d.csv" % i), "w") as f:
        f.write("\n".join(",".join("%.6f" % random.random() for _ in range(8)) for _ in range(280)))
PY
du -sh "$src" | cut -f1 | sed 's/^/program folder: /'
# One run: "<seconds> <peak KB>".
run() { /usr/bin/time -f "%e %M" "$@" 2>&1 > /dev/null | tail -1; }
# Pairs of "<orvo s> <orvo KB> <anchor s> <anchor KB>" on standard input:
# medians of each and of the pairwise ratios.
report() {
  python3 -c '
import statistics, sys
measure, anchor = sys.argv[1:3]
pairs = [list(map(float, line.split())) for line in sys.stdin if line.strip()]
m = lambda k: statistics.median(p[k] for p in pairs)
ratio = statistics.median(p[0] / p[2] for p in pairs)
print("%s: ORVO %.2f s (%.0f MiB peak), anchor (%s) %.2f s (%.0f MiB peak), ratio %.2f"
      % (measure, m(0), m(1) / 1024, anchor, m(2), m(3) / 1024, ratio))' "$@"
}
for i in 1 2 3; do
  rm -f "$tmp/a.kel" "$tmp/b.zip"
  echo "$(run build/app/orvo-pack --force "$src" "$tmp/a.kel") $(cd "$src" && run zip -r -q -X "$tmp/b.zip" .)"
done | report "pack, medians of 3" "zip -r"
for i in 1 2 3; do
  rm -rf "$tmp/x" "$tmp/y"
  echo "$(run build/bench/bench_package "$tmp/a.kel" "$tmp/x") $(run unzip -q -o "$tmp/b.zip" -d "$tmp/y")" >> "$tmp/fresh"
  echo "$(run build/bench/bench_package "$tmp/a.kel" "$tmp/x") $(run unzip -q -o "$tmp/b.zip" -d "$tmp/y")" >> "$tmp/over"
done
report "unpack into a fresh folder, medians of 3" "unzip" < "$tmp/fresh"
report "unpack over the folder a first run left, medians of 3" "unzip" < "$tmp/over"
