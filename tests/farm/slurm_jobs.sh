# shellcheck shell=bash
# Sourced by the farm tests: a cluster of the test's own, the state of a job,
# an array task or a node, and waiting for one.

# Starts a cluster in a new scratch folder ($scratch), to be stopped and
# removed when the script exits, and goes into $scratch/work with SLURM_CONF
# (and PATH) naming the cluster: one node, or with --nodes N [--cpus C]
# [--sshfs] N nodes of namespaces that share $scratch/work (slurm_cluster.sh).
# cluster runs slurm_cluster.sh's commands on it (cluster kill node2). When it
# cannot start, the script exits with the start's status (77, skipped, with
# its reason on standard error).
start_test_cluster() {
    scratch=$(mktemp -d)
    chmod 755 "$scratch"
    mkdir "$scratch/cluster" "$scratch/work"
    local share=()
    [[ $# -gt 0 ]] && share=(--share "$scratch/work")
    "$here/slurm_cluster.sh" start "$scratch/cluster" "$@" "${share[@]}" ||
        { local status=$?; rm -rf "$scratch"; exit $status; }
    trap '"$here/slurm_cluster.sh" stop "$scratch/cluster"; rm -rf "$scratch"' EXIT
    cluster_dir=$scratch/cluster
    # shellcheck source=/dev/null
    . "$scratch/cluster/env"
    cd "$scratch/work" || exit 1
}

# One of slurm_cluster.sh's commands on the test's cluster: cluster kill node2.
cluster() { "$here/slurm_cluster.sh" "$1" "$cluster_dir" "${@:2}"; }

# A node's state as sinfo gives it: idle, allocated, down*, idle* (not
# responding) ...
node_state() { sinfo -h -n "$1" -o %T 2>/dev/null; }

# Polls every 0.1 s until a node's state matches the extended regular
# expression $2 whole, for at most $3 seconds (default 60).
wait_node_state() {
    local tries=$((${3:-60} * 10))
    while ((tries-- > 0)); do
        grep -qxE "$2" <<<"$(node_state "$1")" && return 0
        sleep 0.1
    done
    return 1
}

# JobState of a job, an array task (JOB_K) or, for a whole array, every task's
# state on one line each.
job_state() { scontrol -o show job "$1" 2>/dev/null | sed -n 's/.* JobState=\([A-Z_]*\) .*/\1/p'; }

job_ended() {
    local states
    states=$(job_state "$1")
    [[ -n $states ]] && ! grep -qvE '^(COMPLETED|CANCELLED|FAILED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|PREEMPTED|BOOT_FAIL|DEADLINE)$' <<<"$states"
}

# Polls every 0.1 s until the job (or every task of an array) has ended, for at
# most $2 seconds (default 120); fails when it has not.
wait_job_ended() {
    local tries=$((${2:-120} * 10))
    while ((tries-- > 0)); do
        job_ended "$1" && return 0
        sleep 0.1
    done
    return 1
}

# The ids of the jobs a farm bake's jobs.json lists, on one line.
farm_jobs() { python3 -c 'import json, sys; print(" ".join(j["id"] for j in json.load(open(sys.argv[1]))["jobs"]))' "$1"; }

# Polls every 0.1 s until a file exists, for at most $2 seconds (default 60).
wait_file() {
    local tries=$((${2:-60} * 10))
    while ((tries-- > 0)); do
        [[ -e $1 ]] && return 0
        sleep 0.1
    done
    return 1
}
