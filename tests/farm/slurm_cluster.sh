#!/usr/bin/env bash
# A Slurm cluster of its own for the farm tests: real munged, slurmctld and
# slurmd from Debian's packages, run as root from a configuration generated
# into a folder, with a munge key and socket, state, spool and logs of their
# own, so that it touches nothing of the machine's and several can run side by
# side. Either one node that is this machine (the default), or N nodes made on
# this machine out of namespaces (--nodes N):
#
#   slurm_cluster.sh start DIR [--nodes N [--cpus C] [--share PATH [--sshfs|--gluster]]]
#       DIR must exist and be empty, and it and its parents searchable by all
#       (munged's rule for its socket). Starts the daemons, waits until every
#       node is idle and writes DIR/env (source it: SLURM_CONF, and with --nodes
#       a PATH whose sbatch, squeue, scontrol, scancel, sinfo and srun reach the
#       cluster). Exit 77 with the reason when the cluster cannot run here (not
#       root, packages or namespaces missing, a daemon that does not come up);
#       what it started is stopped again.
#   slurm_cluster.sh stop DIR
#       Cancels what is left in the queue and stops every process it started by
#       the process ids in DIR/pids; with --nodes, every process left in a
#       host's namespaces too, so that no namespace, mount or daemon remains.
#
# A test starts it and stops it from a trap:
#   "$cluster" start "$dir" --nodes 3 --share "$work" || exit $?
#   trap '"$cluster" stop "$dir"' EXIT
#   . "$dir/env"
#
# One node: this machine, its CPUs, sockets, cores and memory as slurmd -C
# reports them, on 127.0.0.1 and free ports.
#
# N nodes: hosts head (munged, slurmctld; sshd or glusterd for the share) and
# node1 ... nodeN (slurmd, C CPUs each, default 2), each in network, UTS (its
# host name)
# and mount namespaces of its own, held by a process of the host's ("holder"
# in DIR/pids) and entered with nsenter, so that /sys/fs/cgroup stays as
# slurmd needs it. The nodes' links meet on a bridge inside the head's network
# namespace, 10.77.0.1 the head and 10.77.0.1N node N: the machine's own
# namespace gets no interface, and the ports are Slurm's usual ones in every
# cluster. PATH (a node's mount of it): each node mounts the folder at its own
# path, a bind mount, or with --sshfs through sshfs from the head's sshd
# (dir_cache=no, so a folder removed and made again is seen at once), or with
# --gluster a one-brick GlusterFS volume of the head's glusterd (its brick in
# DIR, its fixed folders the head's own mounts of folders in DIR), which the
# head mounts at PATH too: commands that must see the volume run there
# ("on DIR head"). Else daemons started and jobs submitted on the machine see
# the folder as it is.
# SlurmdTimeout is 4 s, so a node that stops answering is DOWN within seconds;
# a requeued job may run again after 10 s (cred_expire), not Slurm's 120.
#
# Faults, for the tests that heal them (NODE is node1 ... nodeN):
#   slurm_cluster.sh kill DIR NODE      SIGKILL to the node's slurmd and every
#                                       process of its jobs (a node that dies;
#                                       its mount stays)
#   slurm_cluster.sh revive DIR NODE    slurmd on it again (after kill)
#   slurm_cluster.sh link DIR NODE down|up
#                                       the node's end of the bridge down or up
#   slurm_cluster.sh hang DIR NODE      SIGSTOP to the node's slurmd and jobs
#   slurm_cluster.sh continue DIR NODE  SIGCONT to them
#   slurm_cluster.sh on DIR HOST CMD... CMD in a host's namespaces (head,
#                                       nodeK), with its exit status
#
# proctrack/linuxproc and task/none need no cgroups; accounting, job
# completion and mail are off.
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
# the log folder; its process id is appended to DIR/pids. The command is the
# daemon itself or nsenter, which becomes it (never a shell function, whose
# process id would be a subshell's).
launch() {
    local name=$1
    shift
    "$@" </dev/null >>"$dir/log/$name.out" 2>&1 &
    echo "$name $!" >>"$dir/pids"
}

# A process that runs (not a zombie its parent has yet to reap).
alive() { kill -0 "$1" 2>/dev/null && [[ $(stat_field "$1" 1) != Z ]]; }

# Field N of a process's /proc/PID/stat counted after its name (which may hold
# spaces): 1 its state, 2 its parent.
stat_field() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f "$2"; }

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

# --- the hosts of a cluster of namespaces

subnet=10.77.0

# A host's command line in its namespaces, for launch and on: nsenter execs the
# command, so that its process id is the one recorded. The host must be one of
# the cluster's (the commands below check a host they are given), since within
# $(...) die leaves nothing to enter and the command would run on the machine.
enter() {
    local holder
    holder=$(pid_of "holder.$1")
    [[ -n $holder ]] || die "no host $1"
    echo nsenter --target "$holder" --net --uts --mount --
}

# Every process in a host's network namespace but its holder, and for
# with_share=0 but the share's daemon (sshfs and its ssh, glusterfs).
host_pids() {
    local host=$1 with_share=${2:-1} holder ns share pid
    holder=$(pid_of "holder.$host")
    ns=$(readlink "/proc/$holder/ns/net" 2>/dev/null) || return 0
    share=$(pid_of "share.$host")
    for pid in /proc/[0-9]*; do
        pid=${pid#/proc/}
        [[ $pid == "$holder" ]] && continue
        [[ $(readlink "/proc/$pid/ns/net" 2>/dev/null) == "$ns" ]] || continue
        if ((!with_share)) && [[ -n $share ]]; then
            [[ $pid == "$share" ]] && continue
            [[ $(stat_field "$pid" 2) == "$share" ]] && continue
        fi
        echo "$pid"
    done
}

# A process that holds new network, UTS and mount namespaces for a host, named
# by its host name; returns once it is in them.
make_host() {
    local host=$1 mine holder
    mine=$(readlink /proc/self/ns/net)
    unshare --net --uts --mount --propagation private -- sleep infinity </dev/null >/dev/null 2>&1 &
    holder=$!
    echo "holder.$host $holder" >>"$dir/pids"
    for _ in $(seq 100); do
        [[ $(readlink "/proc/$holder/ns/net" 2>/dev/null) != "$mine" ]] && break
        alive "$holder" || return 1
        sleep 0.05
    done
    $(enter "$host") hostname "$host" && $(enter "$host") ip link set lo up
}

# The bridge in the head's namespace, and node K's link onto it.
make_bridge() {
    $(enter head) ip link add br0 type bridge &&
        $(enter head) ip addr add "$subnet.1/24" dev br0 &&
        $(enter head) ip link set br0 up
}
link_node() {
    local k=$1
    $(enter head) ip link add "veth$k" type veth peer name eth0 netns "$(pid_of "holder.node$k")" &&
        $(enter head) ip link set "veth$k" master br0 up &&
        $(enter "node$k") ip addr add "$subnet.1$k/24" dev eth0 &&
        $(enter "node$k") ip link set eth0 up
}

# A host's mount of the share at its own path.
mount_share() {
    local host=$1
    case $kind in
    bind)
        $(enter "$host") mount --bind "$share" "$share"
        return
        ;;
    sshfs)
        # shellcheck disable=SC2046
        launch "share.$host" $(enter "$host") sshfs -f -o "IdentityFile=$dir/ssh/id,StrictHostKeyChecking=no" \
            -o "UserKnownHostsFile=/dev/null,LogLevel=ERROR,dir_cache=no" "root@$subnet.1:$share" "$share"
        ;;
    gluster)
        # shellcheck disable=SC2046
        launch "share.$host" $(enter "$host") glusterfs -N --volfile-server="$subnet.1" --volfile-id=pelagon \
            --log-file="$dir/log/share.$host.log" "$share"
        ;;
    esac
    local type=fuse.sshfs
    [[ $kind == gluster ]] && type=fuse.glusterfs
    mounted() { [[ $($(enter "$host") findmnt -n -o FSTYPE --mountpoint "$share" | tail -n 1) == "$type" ]]; }
    wait_for "share.$host" 20 mounted
}

# glusterd in the head and a volume of one brick in DIR. glusterd keeps its
# state, logs and sockets in fixed folders: in the head they are its own
# mounts of folders in DIR.
start_gluster() {
    local pair
    mkdir -p "$dir/gluster/brick" || return 1
    for pair in lib:/var/lib/glusterd log:/var/log/glusterfs run:/run/gluster; do
        mkdir -p "$dir/gluster/${pair%%:*}" "${pair#*:}" &&
            $(enter head) mount --bind "$dir/gluster/${pair%%:*}" "${pair#*:}" || return 1
    done
    # The package's hooks and groups, as a fresh install has them.
    cp -a /var/lib/glusterd/. "$dir/gluster/lib/" 2>/dev/null
    # shellcheck disable=SC2046
    launch glusterd $(enter head) glusterd -N --log-file="$dir/log/glusterd.log"
    # shellcheck disable=SC2046
    wait_for glusterd 20 $(enter head) gluster --mode=script volume list &&
        $(enter head) gluster --mode=script volume create pelagon "$subnet.1:$dir/gluster/brick" force &&
        $(enter head) gluster --mode=script volume start pelagon
}

# sshd in the head, for the nodes' sshfs: a host key and a client key of the
# cluster's own, listening on the bridge only.
start_sshd() {
    mkdir -p "$dir/ssh" && chmod 700 "$dir/ssh" || return 1
    ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh/id" ||
        return 1
    cp "$dir/ssh/id.pub" "$dir/ssh/authorized_keys"
    cat >"$dir/ssh/sshd_config" <<CONF
ListenAddress $subnet.1
HostKey $dir/ssh/host_key
AuthorizedKeysFile $dir/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile none
Subsystem sftp internal-sftp
CONF
    # Its privilege separation folder, as Debian's service makes it.
    mkdir -p /run/sshd
    # shellcheck disable=SC2046
    launch sshd $(enter head) /usr/sbin/sshd -D -e -f "$dir/ssh/sshd_config"
    listening() { [[ -n $($(enter head) ss -Htln "sport = :22") ]]; }
    wait_for sshd 10 listening
}

# The signal to every process of a node's daemon and jobs, again until none is
# left that has not taken it (a job may be forking meanwhile): KILL until they
# are gone, STOP until every one is stopped, CONT once.
signal_node() {
    local host=$1 signal=$2 pids pid left
    for _ in $(seq 50); do
        mapfile -t pids < <(host_pids "$host" 0)
        ((${#pids[@]})) || return 0
        kill -"$signal" "${pids[@]}" 2>/dev/null
        [[ $signal == CONT ]] && return 0
        left=0
        for pid in "${pids[@]}"; do
            if [[ $signal == KILL ]]; then
                alive "$pid" && left=1
            else
                [[ $(stat_field "$pid" 1) == [Tt] ]] || left=1
            fi
        done
        [[ $signal == KILL ]] && { mapfile -t pids < <(host_pids "$host" 0); ((${#pids[@]})) && left=1; }
        ((left)) || return 0
        sleep 0.1
    done
    die "processes of $host did not take SIG$signal"
}

start_slurmd() {
    local host=$1
    # shellcheck disable=SC2046
    launch "slurmd.$host" $(enter "$host") slurmd -D -N "$host" -f "$dir/slurm.conf"
}

# --- configuration, start and stop

# slurm.conf: the shared part, then the node lines given; $6, more of
# AuthInfo's options.
write_config() {
    local host=$1 address=$2 ctld_port=$3 slurmd_port=$4 nodes=$5 auth=${6:+,$6}
    cat >"$dir/slurm.conf" <<CONF
ClusterName=pelagon
SlurmctldHost=$host($address)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket$auth
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.%n.log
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
$nodes
CONF
}

# The munge key and the folders every cluster has.
prepare_folder() {
    [[ -d $dir && -z $(ls -A "$dir") ]] || die "$dir is not an empty folder"
    mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" "$dir/tmp" || die "cannot fill $dir"
    # munged insists on a key only its user can read, in folders others cannot
    # write, and on a socket every user can reach.
    chmod 755 "$dir" "$dir/munge"
    head -c 1024 /dev/urandom >"$dir/munge/munge.key" || die "cannot write the munge key"
    chmod 400 "$dir/munge/munge.key"
    : >"$dir/plugstack.conf"
    : >"$dir/pids"
    export SLURM_CONF=$dir/slurm.conf
}

# munged and slurmctld, each through the prefix given (nothing, or the head's
# namespaces); skips with the reason when one does not come up.
start_controller() {
    local why
    # shellcheck disable=SC2068
    launch munged $@ munged --foreground --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed"
    if ! wait_for munged 10 test -S "$dir/munge/munge.socket"; then
        why=$(log_tail munged)
        stop_cluster
        skip "munged did not start: $why"
    fi
    # shellcheck disable=SC2068
    launch slurmctld $@ slurmctld -D -c -f "$dir/slurm.conf"
    if ! wait_for slurmctld 20 scontrol ping; then
        why=$(log_tail slurmctld)
        stop_cluster
        skip "slurmctld did not start: $why"
    fi
}

stop_cluster() {
    [[ -f $dir/pids ]] || return 0
    export SLURM_CONF=$dir/slurm.conf
    [[ -d $dir/bin ]] && export PATH=$dir/bin:$PATH
    local host hosts ctld
    hosts=$(awk '$1 ~ /^holder\./ { sub(/^holder\./, "", $1); print $1 }' "$dir/pids")
    # A node left stopped would hold up everything below.
    for host in $hosts; do signal_node "$host" CONT; done
    ctld=$(pid_of slurmctld)
    if [[ -n $ctld ]] && alive "$ctld"; then
        # Jobs still queued or running end first, so that no job step outlives
        # the slurmd that started it (scancel takes ids: alone it cancels
        # nothing).
        local jobs
        jobs=$(squeue -h -o %A 2>/dev/null)
        # shellcheck disable=SC2086
        [[ -n $jobs ]] && scancel --quiet --full $jobs 2>/dev/null
        for _ in $(seq 100); do
            [[ -z $(squeue -h -o %i 2>/dev/null) ]] && break
            sleep 0.1
        done
    fi
    # shellcheck disable=SC2046
    stop_pids $(awk '$1 !~ /^(holder|share)\./ { print $2 }' "$dir/pids")
    # The shares unmounted, then whatever is left in a host's namespaces (a job
    # step a dead slurmd left, the share's daemon), then the holders: the
    # namespaces end with their last process.
    for host in $hosts; do
        [[ -n $share ]] && $(enter "$host") umount -l "$share" 2>/dev/null
        local pids
        mapfile -t pids < <(host_pids "$host")
        ((${#pids[@]})) && stop_pids "${pids[@]}"
    done
    # shellcheck disable=SC2046
    stop_pids $(awk '$1 ~ /^holder\./ { print $2 }' "$dir/pids")
    rm -f "$dir/pids"
}

# The reason a daemon did not come up: the last error in its logs, else their
# last line.
log_tail() {
    local name=$1 lines
    lines=$(cat "$dir/log/$name.log" "$dir/log/$name.out" 2>/dev/null)
    { grep -i 'error\|fatal' <<<"$lines" || echo "$lines"; } | tail -n 1
}

need_commands() {
    local missing=() command
    for command in "$@"; do
        command -v "$command" >/dev/null || missing+=("$command")
    done
    [[ ${#missing[@]} -eq 0 ]] || skip "missing ${missing[*]} (scripts/setup.sh installs them)"
}

start_cluster() {
    [[ $(id -u) -eq 0 ]] || skip "the Slurm cluster runs its daemons as root (this is uid $(id -u))"
    need_commands munged slurmctld slurmd sbatch squeue scontrol scancel sinfo ss
    prepare_folder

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

    write_config "$node" 127.0.0.1 "$ctld_port" "$slurmd_port" "SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus Boards=$boards SocketsPerBoard=$sockets CoresPerSocket=$cores ThreadsPerCore=$threads RealMemory=$memory State=UNKNOWN
PartitionName=farm Nodes=$node Default=YES MaxTime=INFINITE State=UP"
    start_controller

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

start_nodes() {
    [[ $(id -u) -eq 0 ]] || skip "the Slurm cluster of namespaces needs root (this is uid $(id -u))"
    need_commands munged slurmctld slurmd sbatch squeue scontrol scancel sinfo nsenter unshare ip findmnt
    case $kind in
    sshfs) need_commands sshfs ssh ssh-keygen /usr/sbin/sshd ;;
    gluster)
        { command -v glusterd && command -v glusterfs; } >/dev/null ||
            skip "glusterfs-server and glusterfs-client are not installed (optional; not in scripts/setup.sh)"
        ;;
    esac
    [[ -z $share || -d $share ]] || die "no folder $share"
    unshare --net --uts --mount true 2>/dev/null || skip "cannot make network, UTS and mount namespaces here"
    [[ $kind == bind || -c /dev/fuse ]] || skip "no /dev/fuse for $kind"
    prepare_folder
    printf 'count=%d cpus=%d share=%q kind=%s\n' "$count" "$cpus" "$share" "$kind" >"$dir/options"
    local k nodes="" names
    names=$(printf 'node%d,' $(seq "$count")) && names=${names%,}
    for k in $(seq "$count"); do
        nodes+="NodeName=node$k NodeAddr=$subnet.1$k CPUs=$cpus RealMemory=1000 State=UNKNOWN"$'\n'
    done
    # config_overrides: the nodes are what the lines say, whatever the machine.
    # cred_expire, a job step's credential lifetime, is also how long Slurm
    # holds a requeued batch job back before it may run again (120 s by
    # default): 10 s here.
    write_config head "$subnet.1" 6817 6818 "SlurmctldTimeout=30
SlurmdTimeout=4
MessageTimeout=3
SlurmdParameters=config_overrides
${nodes}PartitionName=farm Nodes=$names Default=YES MaxTime=INFINITE State=UP" cred_expire=10

    make_host head || { stop_cluster; skip "cannot make the head's namespaces"; }
    # The clients, run on the machine, reach slurmctld in the head's namespace.
    mkdir "$dir/bin"
    local command
    for command in sbatch squeue scontrol scancel sinfo srun; do
        printf '#!/bin/sh\nexec nsenter --net=/proc/%s/ns/net -- %s "$@"\n' "$(pid_of holder.head)" \
            "$(command -v "$command")" >"$dir/bin/$command" && chmod 755 "$dir/bin/$command"
    done
    export PATH=$dir/bin:$PATH
    make_bridge || { stop_cluster; skip "cannot make a bridge in the head's namespace"; }
    for k in $(seq "$count"); do
        { make_host "node$k" && link_node "$k"; } || { stop_cluster; skip "cannot make node$k's namespaces and link"; }
    done
    case $kind in
    sshfs) start_sshd || { local why; why=$(log_tail sshd); stop_cluster; skip "sshd did not start: $why"; } ;;
    gluster)
        start_gluster >"$dir/log/gluster.out" 2>&1 ||
            { local why; why=$(log_tail glusterd; tail -n 1 "$dir/log/gluster.out"); stop_cluster; skip "no GlusterFS volume: $why"; }
        mount_share head || { local why; why=$(log_tail share.head); stop_cluster; skip "the head cannot mount the volume: $why"; }
        ;;
    esac
    for k in $(seq "$count"); do
        [[ -z $share ]] && break
        mount_share "node$k" || { local why; why=$(log_tail "share.node$k"); stop_cluster; skip "node$k cannot mount $share: $why"; }
    done
    # shellcheck disable=SC2046
    start_controller $(enter head)
    for k in $(seq "$count"); do start_slurmd "node$k"; done
    all_idle() { [[ $(sinfo -h -p farm -o %T 2>/dev/null | sort -u) == idle ]]; }
    if ! wait_for slurmctld 30 all_idle; then
        local state why
        state=$(sinfo -h -N -o '%N %T %E' 2>/dev/null | tr '\n' ' ')
        why=$(log_tail slurmd.node1)
        stop_cluster
        skip "the nodes did not become idle (${state:-no state}): $why"
    fi
    {
        echo "export SLURM_CONF=$dir/slurm.conf"
        echo "export PATH=$dir/bin:\$PATH"
        echo "export SLURM_NODES='$(printf 'node%d ' $(seq "$count") | sed 's/ $//')'"
        echo "export SLURM_NODE_CPUS=$cpus"
    } >"$dir/env"
}

usage="usage: slurm_cluster.sh start DIR [--nodes N [--cpus C] [--share PATH [--sshfs|--gluster]]] | stop DIR |
       kill|revive|hang|continue DIR NODE | link DIR NODE down|up | on DIR HOST COMMAND..."
[[ $# -ge 2 ]] || die "$usage"
action=$1
dir=$(cd "$2" 2>/dev/null && pwd) || die "no folder $2"
shift 2
count=0 cpus=2 share="" kind=bind
# What start was given, for the commands after it.
if [[ $action != start && -f $dir/options ]]; then
    # shellcheck source=/dev/null
    . "$dir/options"
fi
case $action in
start)
    while [[ $# -gt 0 ]]; do
        case $1 in
        --nodes) count=$2; shift 2 ;;
        --cpus) cpus=$2; shift 2 ;;
        --share) share=$(cd "$2" 2>/dev/null && pwd) || die "no folder $2"; shift 2 ;;
        --sshfs | --gluster) kind=${1#--}; shift ;;
        *) die "$usage" ;;
        esac
    done
    [[ $count =~ ^[0-9]+$ && $cpus =~ ^[1-9][0-9]*$ ]] || die "$usage"
    [[ $kind != bind && -z $share ]] && die "--$kind needs --share PATH"
    if ((count == 0)); then
        start_cluster
    else
        ((count <= 89)) || die "at most 89 nodes"
        start_nodes
    fi
    ;;
stop) stop_cluster ;;
kill | revive | hang | continue | link | on)
    [[ $# -ge 1 && -n $(pid_of "holder.$1") ]] || die "no host ${1:-given} in $dir"
    [[ $action == on || $1 != head ]] || die "$action: head is not a node"
    ;;
esac
case $action in
start | stop) ;;
kill) [[ $# -eq 1 ]] || die "$usage"; signal_node "$1" KILL ;;
hang) [[ $# -eq 1 ]] || die "$usage"; signal_node "$1" STOP ;;
continue) [[ $# -eq 1 ]] || die "$usage"; signal_node "$1" CONT ;;
revive)
    [[ $# -eq 1 ]] || die "$usage"
    sed -i "/^slurmd\.$1 /d" "$dir/pids"
    start_slurmd "$1"
    ;;
link)
    [[ $# -eq 2 && ($2 == up || $2 == down) ]] || die "$usage"
    $(enter head) ip link set "veth${1#node}" "$2"
    ;;
on)
    [[ $# -ge 2 ]] || die "$usage"
    host=$1
    shift
    exec $(enter "$host") "$@"
    ;;
*) die "$usage" ;;
esac
