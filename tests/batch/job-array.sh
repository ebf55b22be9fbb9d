#!/usr/bin/env bash
# The Slurm recipe of examples/batch as a user runs it, on a one-node cluster
# started here: submit.sh runs the forms demo for four answers files as a job
# array, each task writes its run record, and the summary job follows.
# Usage: job-array.sh <forms.kel> <recipe folder>, with ORVO the orvo to run.
# Exits with 77 (skipped) when Slurm cannot run here.
set -euo pipefail
forms=$1
recipe=$2
: "${ORVO:?the orvo to run}"
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
# The cluster's sockets are in its folder: a short path.
cluster=$(mktemp -d /tmp/orvo-slurm.XXXXXX)
trap 'bash "$here/slurm-node.sh" stop "$cluster"; rm -rf "$work" "$cluster"' EXIT
fail() {
  for log in "$work"/*.log "$cluster"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
  done
  echo "FAIL: $*" >&2
  exit 1
}

started=$SECONDS
bash "$here/slurm-node.sh" start "$cluster" || exit
echo "The cluster started in $((SECONDS - started)) s."
export SLURM_CONF=$cluster/slurm.conf

cd "$work"
mkdir answers
ages=(31 42 53 64)
for i in 1 2 3 4; do
  cat > "answers/study-$i.json" <<JSON
{"study.pgui": {"age": ${ages[i - 1]}, "agree": true, "variables": ["mpg", "wt", "hp"],
                "start": "2026-03-01", "method": "lm", "tail": "less"}}
JSON
done

started=$SECONDS
ids=$("$recipe/submit.sh" "$forms" answers out) || fail "submit.sh failed"
read -r array summary <<< "$ids"
[ -n "$summary" ] || fail "submit.sh did not print two job ids"
until [ -z "$(squeue -h -j "$array,$summary" -o %i)" ]; do
  [ $((SECONDS - started)) -lt 240 ] || fail "the jobs did not end in 4 minutes"
  sleep 0.1
done
echo "The jobs ran in $((SECONDS - started)) s."

# Each task ran its own answers file to the end, logged, and ended with
# orvo's exit status.
tasks=$(scontrol -o show job "$array" |
  sed -E 's/.*(ArrayTaskId=[0-9]+).*(JobState=[A-Z_]+).*(ExitCode=[0-9:]+).*/\1 \2 \3/')
[ "$(grep -c 'JobState=COMPLETED ExitCode=0:0' <<< "$tasks")" -eq 4 ] ||
  fail "not four tasks that completed with exit status 0:"$'\n'"$tasks"
for i in 1 2 3 4; do
  [ -s "orvo-${array}_$((i - 1)).log" ] || fail "no log of task $((i - 1))"
  record=$(find "out/study-$i" -name run.json)
  [ -f "$record" ] || fail "not one run record in out/study-$i: $record"
  grep -q '"exitStatus": 0,' "$record" || fail "the run of study-$i.json failed"
  # The demo's script prints the age it was given.
  grep -q "^Ages: *${ages[i - 1]} (youngest)" "$(dirname "$record")/run.log" ||
    fail "the run in out/study-$i did not take study-$i.json"
done

# The summary job ran after the array, and lists the four runs, all ended well.
scontrol -o show job "$summary" | grep -q 'JobState=COMPLETED .*ExitCode=0:0' ||
  fail "the summary job did not end well: $(scontrol -o show job "$summary")"
[ "$(head -n 1 out/summary.csv)" = "folder,program,answers,exit status,started,seconds,outputs" ] ||
  fail "out/summary.csv has no header: $(cat out/summary.csv)"
for i in 1 2 3 4; do
  grep -Eq "^out/study-$i/forms,ORVO forms demo,[^,]*/answers/study-$i.json,0," out/summary.csv ||
    fail "out/summary.csv lacks the run of study-$i.json: $(cat out/summary.csv)"
done
[ "$(wc -l < out/summary.csv)" -eq 5 ] || fail "not four runs in out/summary.csv"
echo "The summary lists the four runs."
