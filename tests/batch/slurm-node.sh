#!/usr/bin/env bash
# A one-node Slurm cluster of this machine for tests, everything in one folder:
# munged with its own key and socket, slurmctld and slurmd with a slurm.conf
# written there (free ports, no cgroups, state, spool and logs in the folder).
#
#   slurm-node.sh start DIR   starts the cluster and waits until its node is
#                             idle; then `export SLURM_CONF=DIR/slurm.conf`
#                             points sbatch, squeue and sinfo at it
#   slurm-node.sh stop DIR    cancels its jobs and stops the daemons it started
#
# start exits with 77 when Slurm cannot run here (not root, programs missing)
# and 1 when it failed; either way it says why on standard error, and stop
# ends what it started. The daemons' sockets live in DIR, so keep its path
# short (sockets take at most 107 bytes).
set -euo pipefail

cantrun() { echo "Slurm cannot run here: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The last lines of each log in DIR, to show why a daemon stopped or stalled.
show_logs() {
  for log in "$dir"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  return 0
}

# A TCP port nothing listens on.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return; }
  done
  fail "no free TCP port found"
}

alive() { [ -f "$dir/$1.pid" ] && kill -0 "$(cat "$dir/$1.pid")" 2> /dev/null; }

start() {
  [ "$(id -u)" -eq 0 ] || cantrun "the daemons run as root and this is user $(id -un)"
  for program in munged slurmctld slurmd sinfo squeue scancel sbatch; do
    command -v "$program" > /dev/null || cantrun "$program is not installed (scripts/setup.sh)"
  done
  local node
  node=$(hostname -s)
  # The longest socket: a job step's, named after the node, job and step.
  local socket=$dir/spool/${node}_4294967294.4294967294
  [ ${#socket} -le 107 ] || fail "the path $dir is too long for the daemons' sockets"
  [ ! -f "$dir/slurmctld.pid" ] || fail "$dir holds a cluster already"
  mkdir -p "$dir/state" "$dir/spool"
  chmod 755 "$dir" # every user reaches munge's socket

  # munge: a key of its own and a socket in DIR (--force: DIR may lie below
  # a folder that others can write to).
  head -c 1024 /dev/urandom > "$dir/munge.key"
  chmod 400 "$dir/munge.key"
  munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
    --pid-file="$dir/munged.pid" --seed-file="$dir/munge.seed" --log-file="$dir/munged.log" \
    < /dev/null || { show_logs; fail "munged did not start"; }

  cat > "$dir/slurm.conf" <<EOF
ClusterName=orvo-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.daemon.pid
SlurmdPidFile=$dir/slurmd.daemon.pid
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
KillWait=5
NodeName=$node NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf

  # In the foreground, so that their process ids are known at once. Their log
  # is their standard error, which goes to a file: they hold no pipe of the
  # caller open.
  slurmctld -D -i -f "$SLURM_CONF" < /dev/null >> "$dir/slurmctld.log" 2>&1 &
  echo $! > "$dir/slurmctld.pid"
  slurmd -D -N "$node" -f "$SLURM_CONF" < /dev/null >> "$dir/slurmd.log" 2>&1 &
  echo $! > "$dir/slurmd.pid"

  local state='' until=$((SECONDS + 60))
  while [ $SECONDS -lt $until ]; do
    state=$(sinfo -h -n "$node" -o %t 2> /dev/null || true)
    [ "$state" = idle ] && return 0
    for daemon in slurmctld slurmd; do
      alive "$daemon" || { show_logs; fail "$daemon stopped"; }
    done
    sleep 0.1
  done
  show_logs
  fail "the node is not idle after a minute (sinfo says: ${state:-nothing})"
}

stop() {
  export SLURM_CONF=$dir/slurm.conf
  # The jobs first, while slurmd can still end their processes.
  if alive slurmctld && alive slurmd; then
    scancel --full --partition=test 2> /dev/null || true
    for _ in $(seq 200); do
      [ -z "$(squeue -h -o %i 2> /dev/null)" ] && break
      sleep 0.1
    done
  fi
  # Then the daemons that start started, by their process ids, all at once
  # (each takes a second or two to end); killed when not ended in 10 seconds.
  local pids=()
  for daemon in slurmd slurmctld munged; do
    alive "$daemon" && pids+=("$(cat "$dir/$daemon.pid")")
    rm -f "$dir/$daemon.pid"
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill "${pids[@]}" 2> /dev/null || true
  for _ in $(seq 100); do
    kill -0 "${pids[@]}" 2> /dev/null || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2> /dev/null || true
}

[ $# -eq 2 ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
dir=$(readlink -f "$2")
case $1 in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
