#!/usr/bin/env bash
# The cluster of namespaces (slurm_cluster.sh --nodes) and its faults:
#   slurm_nodes_test.sh
#
# Three nodes, each its own host with its own mount of the shared folder, run
# the tasks of an array side by side; a node killed goes DOWN and comes back
# when revived; a node hung (its processes stopped) or cut off (its link down)
# stops answering and answers again once continued or linked. The stop leaves
# no process in any of the cluster's namespaces and no mount of the share.
set -u
shopt -s extglob
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/farm/slurm_jobs.sh
. "$here/slurm_jobs.sh"
start_test_cluster --nodes 3 --cpus 1

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Each task writes where it ran and what it sees, then waits to be cancelled.
cat >task.sh <<'SCRIPT'
#!/bin/sh
findmnt -n -o TARGET --mountpoint "$PWD" >mount.$SLURM_ARRAY_TASK_ID
hostname >host.$SLURM_ARRAY_TASK_ID
while :; do sleep 0.1; done
SCRIPT
array=$(sbatch --parsable --array=1-3 --chdir="$PWD" --output=/dev/null task.sh) || { fail "sbatch"; exit 1; }
for k in 1 2 3; do wait_file "host.$k" || fail "task $k did not start: $(job_state "${array}_$k" | tr '\n' ' ')"; done
[[ $(cat host.1 host.2 host.3 | sort | tr '\n' ' ') == "node1 node2 node3 " ]] ||
    fail "the tasks ran on: $(cat host.* | tr '\n' ' ')"
for k in 1 2 3; do
    [[ $(cat "mount.$k") == "$PWD" ]] || fail "task $k sees no mount of its own at $PWD: $(cat "mount.$k")"
done
[[ $(cluster on node2 hostname) == node2 ]] || fail "on node2: hostname is $(cluster on node2 hostname)"
[[ $(cluster on head ip -o link show br0 2>&1) == *br0* ]] || fail "the head has no bridge"
ip -o link show br0 >/dev/null 2>&1 && fail "the machine's own namespace has the bridge"

# Killed: slurmd and its task gone at once, the node DOWN.
slurmd=$(awk '$1 == "slurmd.node2" { print $2 }' "$cluster_dir/pids")
cluster kill node2 || fail "kill node2"
[[ -n $slurmd && $(ps -o stat= -p "$slurmd") == ?(Z*) ]] || fail "node2's slurmd ($slurmd) still runs"
[[ -z $(cluster on node2 pgrep -f task.sh) ]] || fail "node2's task still runs"
wait_node_state node2 'down\*' || fail "node2 killed is $(node_state node2), not down*"
cluster revive node2 || fail "revive node2"
wait_node_state node2 'idle|mixed|allocated' || fail "node2 revived is $(node_state node2)"

# Hung and continued, cut off and linked again: not responding (state *), then
# answering with its task still running.
for row in "hang node3|continue node3" "link node3 down|link node3 up"; do
    IFS='|' read -r fault end <<<"$row"
    # shellcheck disable=SC2086  # a command and its arguments
    cluster $fault || fail "$fault"
    wait_node_state node3 '[a-z]+\*' || fail "node3 after $fault is $(node_state node3)"
    # shellcheck disable=SC2086
    cluster $end || fail "$end"
    wait_node_state node3 'allocated|mixed' || fail "node3 after $end is $(node_state node3)"
done
[[ $(job_state "${array}_3") == RUNNING ]] || fail "node3's task is $(job_state "${array}_3") after its faults"

# The stop: nothing left in the hosts' namespaces, nothing mounted.
namespaces=()
while read -r name pid; do
    [[ $name == holder.* ]] && namespaces+=("$(readlink "/proc/$pid/ns/net")" "$(readlink "/proc/$pid/ns/mnt")")
done <"$cluster_dir/pids"
cluster stop
left=()
for process in /proc/[0-9]*; do
    for ns in "$(readlink "$process/ns/net" 2>/dev/null)" "$(readlink "$process/ns/mnt" 2>/dev/null)"; do
        [[ -n $ns && " ${namespaces[*]} " == *" $ns "* ]] && left+=("${process#/proc/}")
    done
done
[[ ${#left[@]} -eq 0 ]] || fail "after the stop these remain in the cluster's namespaces: ${left[*]}"
[[ ${#namespaces[@]} -eq 8 ]] || fail "the cluster had ${#namespaces[@]} namespaces of 4 hosts"
exit $failed
