#!/usr/bin/env bash
# The one-node cluster does what the farm bakes rely on: a job array whose tasks
# see their index, a job that waits for the whole array to end in any state
# (afterany), and scancel of one array task.
#   slurm_smoke_test.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/farm/slurm_jobs.sh
. "$here/slurm_jobs.sh"
start_test_cluster

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Tasks 1 and 3 finish at once; task 2 runs until it is cancelled.
cat >array.sh <<'EOF'
#!/bin/bash
echo "$SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT on $SLURM_CPUS_PER_TASK CPUs" >started.$SLURM_ARRAY_TASK_ID
if [[ $SLURM_ARRAY_TASK_ID == 2 ]]; then
    while :; do sleep 0.1; done
fi
echo done >done.$SLURM_ARRAY_TASK_ID
EOF
array=$(sbatch --parsable --array=1-3 --cpus-per-task=2 --chdir="$PWD" --output=array.%a.log array.sh) ||
    { echo "FAIL: sbatch of the array" >&2; exit 1; }
after=$(sbatch --parsable --dependency=afterany:"$array" --chdir="$PWD" --output=after.log \
    --wrap 'ls done.* >seen') || { echo "FAIL: sbatch of the dependent job" >&2; exit 1; }

wait_file started.2 || fail "task 2 did not start: $(job_state "$array" | tr '\n' ' ')"
for task in 1 3; do
    wait_job_ended "${array}_$task" || fail "task $task did not end"
done
[[ $(cat started.1 2>/dev/null) == "1 of 3 on 2 CPUs" ]] || fail "task 1 saw: $(cat started.1)"
# The dependent job waits while one task of the array still runs.
[[ $(job_state "$after") == PENDING ]] || fail "the afterany job is $(job_state "$after") before the array ended"

scancel "${array}_2" || fail "scancel ${array}_2"
wait_job_ended "$after" || fail "the afterany job did not run after the array ended"
[[ $(job_state "${array}_2") == CANCELLED ]] || fail "task 2 is $(job_state "${array}_2"), not CANCELLED"
[[ $(job_state "${array}_1") == COMPLETED && $(job_state "${array}_3") == COMPLETED ]] ||
    fail "tasks 1 and 3 are $(job_state "${array}_1") and $(job_state "${array}_3")"
[[ $(job_state "$after") == COMPLETED ]] || fail "the afterany job is $(job_state "$after"): $(cat after.log)"
[[ $(tr '\n' ' ' <seen) == "done.1 done.3 " ]] || fail "the afterany job saw: $(cat seen)"
exit $failed
