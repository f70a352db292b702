#!/usr/bin/env bash
# A one-node Slurm cluster of its own for the farm tests: real munged, slurmctld
# and slurmd from Debian's packages, run as root from a configuration generated
# into a folder, with ports, a munge key and socket, state, spool and logs of
# their own, so that it touches nothing of the machine's and several can run
# side by side.
#
#   slurm_cluster.sh start DIR   DIR must exist and be empty, and it and its
#                                parents searchable by all (munged's rule for
#                                its socket). Starts the daemons,
#                                waits until the node is idle and writes DIR/env
#                                (source it: SLURM_CONF for sbatch, squeue, ...).
#                                Exit 77 with the reason when the cluster cannot
#                                run here (not root, packages missing, a daemon
#                                that does not come up); the daemons it started
#                                are stopped again.
#   slurm_cluster.sh stop DIR    Cancels what is left in the queue and stops the
#                                daemons by the process ids in DIR/pids.
#
# A test starts it and stops it from a trap:
#   "$cluster" start "$dir" || exit $?
#   trap '"$cluster" stop "$dir"' EXIT
#   . "$dir/env"
#
# The node is this machine: its CPUs, sockets, cores and memory as slurmd -C
# reports them. proctrack/linuxproc and task/none need no cgroups; accounting,
# job completion and mail are off.
set -u

skip() { echo "SKIPPED: $*" >&2; exit 77; }
die() { echo "slurm_cluster: $*" >&2; exit 1; }

# A TCP port nothing on the machine listens on. Two clusters starting at once
# could still pick the same one; slurmctld then fails to bind, and start says so.
free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        if [[ -z $(ss -Htln "sport = :$port" 2>/dev/null) ]]; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# Polls a command until it succeeds, every 0.1 s for at most $2 seconds, and
# gives up at once when the daemon $1 has exited.
wait_for() {
    local name=$1 seconds=$2
    shift 2
    local pid tries=$((seconds * 10))
    pid=$(pid_of "$name")
    while ((tries-- > 0)); do
        "$@" >/dev/null 2>&1 && return 0
        alive "$pid" || return 1
        sleep 0.1
    done
    return 1
}

# A daemon in the foreground, in the background of this shell, its output in
# the log folder; its process id is appended to DIR/pids.
launch() {
    local name=$1
    shift
    "$@" </dev/null >"$dir/log/$name.out" 2>&1 &
    echo "$name $!" >>"$dir/pids"
}

alive() { kill -0 "$1" 2>/dev/null; }

# The process id recorded for a daemon, or nothing.
pid_of() { awk -v n="$1" '$1 == n { print $2 }' "$dir/pids" 2>/dev/null; }

# Stops processes by id, all at once (each daemon takes a second or two to
# wind down): SIGTERM, then SIGKILL to those left after 10 s.
stop_pids() {
    kill -TERM "$@" 2>/dev/null
    local pid signal
    for signal in KILL ""; do
        for _ in $(seq 100); do
            local left=0
            for pid in "$@"; do alive "$pid" && left=1; done
            ((left)) || return 0
            sleep 0.1
        done
        [[ -n $signal ]] && kill -"$signal" "$@" 2>/dev/null
    done
}

stop_cluster() {
    [[ -f $dir/pids ]] || return 0
    export SLURM_CONF=$dir/slurm.conf
    local ctld
    ctld=$(pid_of slurmctld)
    if [[ -n $ctld ]] && alive "$ctld"; then
        # Jobs still queued or running end first, so that no job step outlives
        # the slurmd that started it.
        scancel --quiet --full 2>/dev/null
        for _ in $(seq 100); do
            [[ -z $(squeue -h -o %i 2>/dev/null) ]] && break
            sleep 0.1
        done
    fi
    # shellcheck disable=SC2046
    stop_pids $(awk '{ print $2 }' "$dir/pids")
    rm -f "$dir/pids"
}

# The reason a daemon did not come up: the last error in its logs, else their
# last line.
log_tail() {
    local name=$1 lines
    lines=$(cat "$dir/log/$name.log" "$dir/log/$name.out" 2>/dev/null)
    { grep -i 'error\|fatal' <<<"$lines" || echo "$lines"; } | tail -n 1
}

start_cluster() {
    [[ $(id -u) -eq 0 ]] || skip "the one-node Slurm cluster runs its daemons as root (this is uid $(id -u))"
    local missing=() command
    for command in munged slurmctld slurmd sbatch squeue scontrol scancel sinfo ss; do
        command -v "$command" >/dev/null || missing+=("$command")
    done
    [[ ${#missing[@]} -eq 0 ]] ||
        skip "missing ${missing[*]} (scripts/setup.sh installs munge, slurmctld, slurmd and slurm-client)"
    [[ -d $dir && -z $(ls -A "$dir") ]] || die "$dir is not an empty folder"

    local node
    node=$(hostname -s 2>/dev/null || uname -n)
    # This machine as slurmd sees it; the node's line repeats it, so that slurmd
    # finds nothing to complain about and the node does not drain.
    local hardware
    hardware=$(slurmd -C 2>/dev/null | head -n 1) || skip "slurmd -C failed"
    local cpus sockets cores threads boards memory
    cpus=$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<<"$hardware")
    boards=$(sed -n 's/.* Boards=\([0-9]*\).*/\1/p' <<<"$hardware")
    sockets=$(sed -n 's/.* SocketsPerBoard=\([0-9]*\).*/\1/p' <<<"$hardware")
    cores=$(sed -n 's/.* CoresPerSocket=\([0-9]*\).*/\1/p' <<<"$hardware")
    threads=$(sed -n 's/.* ThreadsPerCore=\([0-9]*\).*/\1/p' <<<"$hardware")
    memory=$(sed -n 's/.* RealMemory=\([0-9]*\).*/\1/p' <<<"$hardware")
    [[ -n $cpus && -n $boards && -n $sockets && -n $cores && -n $threads && -n $memory ]] ||
        skip "cannot read this machine's CPUs and memory from slurmd -C: $hardware"

    local ctld_port slurmd_port
    ctld_port=$(free_port) || skip "no free TCP port"
    slurmd_port=$(free_port) || skip "no free TCP port"
    while [[ $slurmd_port == "$ctld_port" ]]; do slurmd_port=$(free_port); done

    mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" "$dir/tmp" || die "cannot fill $dir"
    # munged insists on a key only its user can read, in folders others cannot
    # write, and on a socket every user can reach.
    chmod 755 "$dir" "$dir/munge"
    head -c 1024 /dev/urandom >"$dir/munge/munge.key" || die "cannot write the munge key"
    chmod 400 "$dir/munge/munge.key"
    : >"$dir/plugstack.conf"

    cat >"$dir/slurm.conf" <<EOF
ClusterName=pelagon
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
TmpFS=$dir/tmp
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MailProg=/bin/true
SchedulerType=sched/builtin
SchedulerParameters=sched_min_interval=100000,sched_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
KillWait=2
MinJobAge=600
InactiveLimit=0
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus Boards=$boards SocketsPerBoard=$sockets CoresPerSocket=$cores ThreadsPerCore=$threads RealMemory=$memory State=UNKNOWN
PartitionName=farm Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF=$dir/slurm.conf
    : >"$dir/pids"

    launch munged munged --foreground --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed"
    if ! wait_for munged 10 test -S "$dir/munge/munge.socket"; then
        local why
        why=$(log_tail munged)
        stop_cluster
        skip "munged did not start: $why"
    fi

    launch slurmctld slurmctld -D -c -f "$dir/slurm.conf"
    if ! wait_for slurmctld 20 scontrol ping; then
        local why
        why=$(log_tail slurmctld)
        stop_cluster
        skip "slurmctld did not start: $why"
    fi

    launch slurmd slurmd -D -f "$dir/slurm.conf"
    node_idle() { [[ $(sinfo -h -n "$node" -o %T 2>/dev/null) == idle ]]; }
    if ! wait_for slurmd 30 node_idle; then
        local why state
        state=$(sinfo -h -n "$node" -o '%T %E' 2>/dev/null)
        why=$(log_tail slurmd)
        stop_cluster
        skip "the node did not become idle (${state:-no state}): $why"
    fi

    {
        echo "export SLURM_CONF=$dir/slurm.conf"
        echo "export SLURM_NODE=$node"
        echo "export SLURM_NODE_CPUS=$cpus"
    } >"$dir/env"
}

[[ $# -eq 2 ]] || die "usage: slurm_cluster.sh start|stop DIR"
dir=$(cd "$2" 2>/dev/null && pwd) || die "no folder $2"
case $1 in
start) start_cluster ;;
stop) stop_cluster ;;
*) die "usage: slurm_cluster.sh start|stop DIR" ;;
esac
