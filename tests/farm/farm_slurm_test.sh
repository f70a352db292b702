#!/usr/bin/env bash
# shellcheck disable=SC2054  # format lists are one word each
# pelagon farm submit on a real one-node Slurm cluster (slurm_cluster.sh):
#   farm_slurm_test.sh PELAGON
#
# A bake of every format submitted as 4 parts and a gather gives the bytes of
# the same bake on one machine. A cancelled array task makes the gather fail
# naming its part; running that part again and the gather gives the same bytes
# again.
set -u
here=$(cd "$(dirname "$0")" && pwd)
pelagon=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# shellcheck source=tests/farm/slurm_jobs.sh
. "$here/slurm_jobs.sh"
start_test_cluster

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

bake=(--grid-subs 4 --frames 0-13 --format obj,pc2,mdd,exr,png --png-scale 60 --seed 3)
"$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }

# The job ids of "parts JOBID" and "gather JOBID" on standard output.
job_of() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# --no-submit writes the scripts and prints the sbatch command lines; nothing
# is queued.
"$pelagon" farm submit --parts 4 --no-submit "${bake[@]}" --out dry >dry.out 2>dry.err || fail "--no-submit: $(cat dry.err)"
[[ -f dry.farm/parts.sbatch && -f dry.farm/gather.sbatch ]] || fail "--no-submit wrote: $(ls dry.farm 2>&1)"
grep -q "^sbatch .*$PWD/dry.farm/parts.sbatch" dry.out || fail "--no-submit printed: $(cat dry.out)"
grep -q "^sbatch .*--dependency=afterany:.*$PWD/dry.farm/gather.sbatch" dry.out || fail "--no-submit printed: $(cat dry.out)"
grep -q -- "--out $PWD/dry " dry.farm/parts.sbatch || fail "parts.sbatch does not name the folder absolutely"
grep -q "^#SBATCH --array=1-4" dry.farm/parts.sbatch || fail "parts.sbatch is not an array of 4"
[[ -z $(squeue -h -o %i) ]] || fail "--no-submit queued jobs: $(squeue -h)"
[[ -e dry ]] && fail "--no-submit made the output folder"

# sbatch told by an #SBATCH line only to test the script exits 0 without a job
# id: one line saying so and what sbatch printed instead, exit 1, nothing queued.
"$pelagon" farm submit --parts 4 --sbatch-arg=--test-only "${bake[@]}" --out tested >tested.out 2>tested.err
status=$?
[[ $status -eq 1 && $(wc -l <tested.err) -eq 1 && ! -s tested.out ]] ||
    fail "sbatch --test-only: exit $status: $(cat tested.out tested.err)"
grep -q "^pelagon farm submit: sbatch refused the parts: it exited with code 0 but printed no job id: sbatch: Job " \
    tested.err || fail "sbatch --test-only: $(cat tested.err)"
[[ -z $(squeue -h -o %i) ]] || fail "sbatch --test-only queued jobs: $(squeue -h)"

# Four parts of one CPU and the gather.
"$pelagon" farm submit --parts 4 "${bake[@]}" --out farm >submit.out 2>submit.err || fail "submit: $(cat submit.err)"
parts=$(job_of parts submit.out)
gather=$(job_of gather submit.out)
[[ -n $parts && -n $gather && $(wc -l <submit.out) -eq 2 ]] || { fail "submit printed: $(cat submit.out)"; exit 1; }
wait_job_ended "$gather" 120 || fail "the gather did not end: $(job_state "$gather")"
[[ $(job_state "$parts" | sort -u) == COMPLETED ]] || fail "parts: $(job_state "$parts" | tr '\n' ' ')"
[[ $(job_state "$gather") == COMPLETED ]] || fail "gather: $(job_state "$gather"): $(cat farm.farm/gather.log)"
diff -r one farm >/dev/null || fail "the farm bake differs: $(diff -rq one farm | head -3 | tr '\n' ' ')"
grep -q "^bake part 3/4: frames 8-10$" farm.farm/part-3-of-4.log || fail "part 3's log: $(cat farm.farm/part-3-of-4.log)"
grep -q "^bake part 3/4: 3 frames, " farm.farm/part-3-of-4.log || fail "part 3's log has no summary"

# Held (both scripts get the #SBATCH line), so that task 2 is cancelled before
# it runs; then the rest are released. A pending task cancelled leaves the array.
"$pelagon" farm submit --parts 4 --sbatch-arg=--hold "${bake[@]}" --out cut >submit.out 2>submit.err ||
    fail "submit --hold: $(cat submit.err)"
grep -qx "#SBATCH --hold" cut.farm/parts.sbatch || fail "parts.sbatch has no line for --sbatch-arg"
parts=$(job_of parts submit.out)
gather=$(job_of gather submit.out)
scancel "${parts}_2" || fail "scancel ${parts}_2"
scontrol release "$parts" "$gather" || fail "scontrol release $parts $gather"
wait_job_ended "$gather" 120 || fail "the gather did not end: $(job_state "$gather")"
[[ $(job_state "${parts}_2") == "" || $(job_state "${parts}_2") == CANCELLED ]] ||
    fail "task 2 is $(job_state "${parts}_2")"
[[ -e cut.farm/part-2-of-4.log ]] && fail "the cancelled part ran: $(cat cut.farm/part-2-of-4.log)"
[[ $(job_state "$gather") == FAILED ]] || fail "the gather is $(job_state "$gather")"
grep -q "bake: part 2/4 (frames 4-7) is missing or damaged" cut.farm/gather.log ||
    fail "the gather's log: $(cat cut.farm/gather.log)"
[[ -f cut/bake.json ]] && fail "the failed gather wrote bake.json"

# As a person would: the hold out of the scripts, the one part again, then the
# gather.
sed -i '/^#SBATCH --hold$/d' cut.farm/parts.sbatch cut.farm/gather.sbatch
again=$(sbatch --parsable --array=2 cut.farm/parts.sbatch) || fail "sbatch of part 2"
gather=$(sbatch --parsable --dependency=afterany:"$again" cut.farm/gather.sbatch) || fail "sbatch of the gather"
wait_job_ended "$gather" 120 || fail "the second gather did not end"
[[ $(job_state "$gather") == COMPLETED ]] || fail "the second gather: $(job_state "$gather"): $(cat cut.farm/gather.log)"
diff -r one cut >/dev/null || fail "the farm bake after part 2 again differs: $(diff -rq one cut | head -3 | tr '\n' ' ')"
exit $failed
