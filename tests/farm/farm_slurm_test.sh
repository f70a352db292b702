#!/usr/bin/env bash
# shellcheck disable=SC2054  # format lists are one word each
# pelagon farm submit on a real one-node Slurm cluster (slurm_cluster.sh):
#   farm_slurm_test.sh PELAGON
#
# A bake of every format submitted as 4 parts and a gather, into folders whose
# names need quoting, gives the bytes of the same bake on one machine; a part
# of one CPU runs one thread. Faults heal with no command after farm submit: a
# cancelled array task, or a frame's file lost, is submitted again by the
# gather; a part another process holds (a node that hung and went on) is
# waited for, by the gather and by the part run again. Rounds spent, the
# gather names the parts and the one command that finishes the bake. A second
# farm bake of a running folder is refused. A cluster whose MaxArraySize is
# smaller than the parts gets several arrays.
set -u
here=$(cd "$(dirname "$0")" && pwd)
pelagon=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# shellcheck source=tests/farm/slurm_jobs.sh
. "$here/slurm_jobs.sh"
start_test_cluster

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# shellcheck disable=SC2317  # called from the hold helpers
give_up() { fail "$@"; exit 1; }
# shellcheck source=tests/farm/hold_output.sh
. "$here/hold_output.sh"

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

# Four parts of one CPU and the gather, into a folder named with a space, a
# quote and a $. Part 1's worker, held at frame 1, runs one thread (the task's
# one CPU, although all of the machine's are in its affinity mask); farm status
# sees it run; a second farm bake of the folder is refused.
weird="$PWD/shot 010/it's \$HOME"
mkdir -p "$weird"
hold "$weird/ocean.0001.obj"
"$pelagon" farm submit --parts 4 "${bake[@]}" --out "$weird" >submit.out 2>submit.err || fail "submit: $(cat submit.err)"
parts=$(job_of parts submit.out)
gather=$(job_of gather submit.out)
[[ -n $parts && -n $gather && $(wc -l <submit.out) -eq 2 ]] || { fail "submit printed: $(cat submit.out)"; exit 1; }
# The process that has a file open.
opener() {
    local fd
    for fd in /proc/[0-9]*/fd/*; do
        [[ $(readlink "$fd" 2>/dev/null) == "$1" ]] && { echo "${fd%/fd/*}"; return 0; }
    done
    return 1
}
await "a worker of part 1 writing frame 1" "" test -e "${held_flag[$weird/ocean.0001.obj]}.writing"
proc=$(opener "$weird/ocean.0001.obj") || fail "no process has the held frame open"
threads=$(find "$proc/task" -mindepth 1 -maxdepth 1 | wc -l)
[[ $threads -eq 1 ]] || fail "a part of --cpus 1 runs $threads threads"
"$pelagon" farm status "$weird" >status.out
status=$?
[[ $status -eq 3 ]] || fail "farm status of a running farm bake: exit $status: $(cat status.out)"
grep -q "^part 1/4 (frames 0-3): [0-9] of 4 frames recorded, running$" status.out || fail "status: $(cat status.out)"
grep -q "^jobs: parts $parts (.*RUNNING.*), gather $gather (PENDING)$" status.out || fail "status: $(cat status.out)"
"$pelagon" farm submit --parts 2 "${bake[@]}" --out "$weird" >second.out 2>second.err
status=$?
[[ $status -eq 1 && ! -s second.out ]] || fail "a second farm submit: exit $status: $(cat second.out second.err)"
grep -qxF "pelagon farm submit: \"$weird\" has a farm bake whose jobs $parts and $gather are still pending or running: wait for them to end, or scancel them, first" \
    second.err || fail "the second farm submit: $(cat second.err)"
# What the held worker writes goes into the FIFO, and an empty file takes its
# place: the gather finds part 1 damaged and submits it again, which mends it;
# no command after farm submit.
rm "$weird/ocean.0001.obj"
: >"$weird/ocean.0001.obj"
release "$weird/ocean.0001.obj"
wait_job_ended "$gather" 120 || fail "the gather did not end: $(job_state "$gather")"
next=$(sed -n 's/^gather: part 1\/4 (frames 0-3) missing; resubmitted as job [0-9]*, round 1 of 2; the next gather is job \([0-9]*\)$/\1/p' \
    "$weird.farm/gather.log")
[[ -n $next ]] || fail "the gather's log: $(cat "$weird.farm/gather.log")"
wait_job_ended "$next" 120 || fail "the next gather did not end"
[[ $(job_state "$next") == COMPLETED ]] || fail "the next gather: $(job_state "$next"): $(cat "$weird.farm/gather.log")"
diff -r one "$weird" >/dev/null || fail "the farm bake differs: $(diff -rq one "$weird" | head -3 | tr '\n' ' ')"
grep -q "^bake part 3/4: frames 8-10$" "$weird.farm/part-3-of-4.log" || fail "part 3's log: $(cat "$weird.farm/part-3-of-4.log")"
grep -q "^bake part 3/4: 3 frames, " "$weird.farm/part-3-of-4.log" || fail "part 3's log has no summary"
"$pelagon" farm status "$weird" >status.out || fail "farm status of the gathered folder: exit $?: $(cat status.out)"

# Slurm's own log through #SBATCH --output, in a folder with a backslash, a
# double quote, a %, a backtick and a #.
odd="$PWD/a\\b\"c%d\`e #f"
"$pelagon" farm submit --parts 2 "${bake[@]}" --out "$odd" >submit.out 2>submit.err || fail "submit: $(cat submit.err)"
gather=$(job_of gather submit.out)
wait_job_ended "$gather" 120 || fail "the gather into $odd did not end"
[[ $(job_state "$gather") == COMPLETED ]] || fail "the gather into $odd: $(job_state "$gather")"
[[ -f $odd.farm/slurm.log ]] || fail "Slurm wrote no log $odd.farm/slurm.log"
diff -r one "$odd" >/dev/null || fail "the farm bake into $odd differs"

# Held (both scripts get the #SBATCH line, then lose it again, so that what
# the gather submits is not held), so that task 2 is cancelled before it runs;
# then the rest are released. The gather submits part 2 again, and the bake
# ends with the bytes of one machine.
"$pelagon" farm submit --parts 4 --sbatch-arg=--hold "${bake[@]}" --out cut >submit.out 2>submit.err ||
    fail "submit --hold: $(cat submit.err)"
grep -qx "#SBATCH --hold" cut.farm/parts.sbatch || fail "parts.sbatch has no line for --sbatch-arg"
sed -i '/^#SBATCH --hold$/d' cut.farm/parts.sbatch cut.farm/gather.sbatch
parts=$(job_of parts submit.out)
gather=$(job_of gather submit.out)
scancel "${parts}_2" || fail "scancel ${parts}_2"
scontrol release "$parts" "$gather" || fail "scontrol release $parts $gather"
wait_job_ended "$gather" 120 || fail "the gather did not end: $(job_state "$gather")"
line=$(grep "^gather: " cut.farm/gather.log)
pattern='^gather: part 2/4 \(frames 4-7\) missing; resubmitted as job ([0-9]+), round 1 of 2; the next gather is job ([0-9]+)$'
[[ $line =~ $pattern ]] || fail "the gather's log: $(cat cut.farm/gather.log)"
again=${BASH_REMATCH[1]} next=${BASH_REMATCH[2]}
wait_job_ended "$next" 120 || fail "the next gather did not end: $(job_state "$next")"
[[ $(job_state "$next") == COMPLETED ]] || fail "the next gather: $(job_state "$next"): $(cat cut.farm/gather.log)"
[[ $(job_state "$again") == COMPLETED ]] || fail "part 2 again: $(job_state "$again")"
diff -r one cut >/dev/null || fail "the healed farm bake differs: $(diff -rq one cut | head -3 | tr '\n' ' ')"
listed=$(python3 -c 'import json, sys; print(" ".join("%s:%s:%d" % (j["id"], j["role"], j["round"]) for j in json.load(open(sys.argv[1]))["jobs"]))' \
    cut.farm/jobs.json)
[[ $listed == "$parts:parts:0 $gather:gather:0 $again:parts:1 $next:gather:1" ]] || fail "jobs.json lists $listed"

# A part that fails every time (a folder where its frame 5 goes), with one
# round: the last gather fails naming the part, its frames and the command
# that finishes the bake; the part's log gives the same command, as the README
# does. Mended, that command finishes the bake.
finish="sbatch $PWD/spent.farm/gather.sbatch"
mkdir -p spent/ocean.0005.obj
"$pelagon" farm submit --parts 4 --retries 1 "${bake[@]}" --out spent >submit.out 2>submit.err ||
    fail "submit --retries 1: $(cat submit.err)"
gather=$(job_of gather submit.out)
wait_job_ended "$gather" 120 || fail "the gather did not end"
next=$(sed -n 's/^gather: .* the next gather is job \([0-9]*\)$/\1/p' spent.farm/gather.log)
[[ -n $next ]] || fail "the first gather did not submit part 2 again: $(cat spent.farm/gather.log)"
wait_job_ended "$next" 120 || fail "the second gather did not end"
[[ $(job_state "$next") == FAILED ]] || fail "the second gather is $(job_state "$next")"
grep -qxF "pelagon farm gather: part 2/4 (frames 4-7) is missing or damaged after 1 round of submitting it again (their logs are in \"$PWD/spent.farm\"); once what stops it is mended, $finish finishes the bake" \
    spent.farm/gather.log || fail "the last gather's line: $(cat spent.farm/gather.log)"
[[ $(grep -c "; the gather submits the part again; once its rounds are spent, $finish finishes the bake$" \
    spent.farm/part-2-of-4.log) -eq 2 ]] || fail "part 2's log: $(cat spent.farm/part-2-of-4.log)"
grep -qF "sbatch /srv/shots/sea.farm/gather.sbatch" "$here/../../README.md" || fail "the README gives another command"
"$pelagon" farm status spent >status.out
status=$?
[[ $status -eq 1 ]] || fail "farm status of a farm bake whose rounds are spent: exit $status: $(cat status.out)"
rmdir spent/ocean.0005.obj
read -ra command <<<"$finish"
gather=$("${command[@]}" | sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p')
[[ -n $gather ]] || fail "$finish gave no job"
wait_job_ended "$gather" 120 || fail "the gather a person submitted did not end"
next=$(sed -n 's/^gather: .* the next gather is job \([0-9]*\)$/\1/p' spent.farm/gather.log | tail -n 1)
wait_job_ended "$next" 120 || fail "its next gather did not end"
diff -r one spent >/dev/null || fail "the bake finished by hand differs: $(diff -rq one spent | head -3 | tr '\n' ' ')"

# A node that hung and went on: task 2 cancelled (Slurm gave up on it) while
# its process, run here by hand, is held at frame 5 with the part's lock. The
# gather waits for the folder, and part 2 run again waits for its part;
# released, the held process goes on, and the bake ends as one machine's.
mkdir hung
hold hung/ocean.0005.obj
"$pelagon" farm submit --parts 4 --sbatch-arg=--hold "${bake[@]}" --out hung >submit.out 2>submit.err ||
    fail "submit --hold: $(cat submit.err)"
sed -i '/^#SBATCH --hold$/d' hung.farm/parts.sbatch hung.farm/gather.sbatch
parts=$(job_of parts submit.out)
gather=$(job_of gather submit.out)
scancel "${parts}_2" || fail "scancel ${parts}_2"
SLURM_ARRAY_TASK_ID=2 sh hung.farm/parts.sbatch &
revived=$!
wait_held "$revived" hung/ocean.0005.obj
SLURM_ARRAY_TASK_ID=2 sh hung.farm/parts.sbatch &
waiting=$!
await "part 2 again waiting" "$waiting" grep -qs "^pelagon farm part: part 2/4 of \"$PWD/hung\" is held by another process" \
    hung.farm/part-2-of-4.log
scontrol release "$parts" "$gather" || fail "scontrol release $parts $gather"
await "the gather waiting" "" grep -qs "^pelagon farm gather: \"$PWD/hung\" is held by another process" hung.farm/gather.log
[[ -e hung/bake.json ]] && fail "the gather wrote bake.json while part 2 held the folder"
# What the held worker writes is lost with the FIFO (an empty file takes its
# place): part 2 is damaged, whichever of the gather and the waiting part
# comes next, and a part that comes after the gather has nothing to do.
rm hung/ocean.0005.obj
: >hung/ocean.0005.obj
release hung/ocean.0005.obj
wait "$revived" || fail "the revived part 2: $(cat hung.farm/part-2-of-4.log)"
wait "$waiting" || fail "part 2 run again: $(cat hung.farm/part-2-of-4.log)"
await "the hung farm bake gathered" "" test -f hung/bake.json
for id in $(farm_jobs hung.farm/jobs.json); do
    wait_job_ended "$id" 120 || fail "job $id did not end"
done
diff -r one hung >/dev/null || fail "the hung farm bake differs: $(diff -rq one hung | head -3 | tr '\n' ' ')"
"$pelagon" farm status hung >status.out || fail "farm status of the hung bake, gathered: $(cat status.out)"

# A cluster whose MaxArraySize is 5 (tasks 0-4): 10 parts go as arrays of 4, 4
# and 2 with the gather after all three; part 6 (task 2 of the second array,
# frame 9) cancelled is submitted again as task 2 of an array with the same
# offset.
echo "MaxArraySize=5" >>"$SLURM_CONF"
scontrol reconfigure || fail "scontrol reconfigure"
await "MaxArraySize 5" "" sh -c 'scontrol show config | grep -q "^MaxArraySize *= 5$"'
"$pelagon" farm submit --parts 10 --sbatch-arg=--hold "${bake[@]}" --out arrays >submit.out 2>submit.err ||
    fail "submit of 10 parts: $(cat submit.err)"
sed -i '/^#SBATCH --hold$/d' arrays.farm/parts.sbatch arrays.farm/gather.sbatch
mapfile -t arrays < <(job_of parts submit.out)
gather=$(job_of gather submit.out)
[[ ${#arrays[@]} -eq 3 ]] || fail "10 parts with MaxArraySize 5: $(cat submit.out)"
grep -q "^#SBATCH --array" arrays.farm/parts.sbatch && fail "parts.sbatch names one array of more tasks than the cluster takes"
dependency=$(scontrol -o show job "$gather" | grep -o 'Dependency=[^ ]*')
for id in "${arrays[@]}"; do
    [[ $dependency == *"afterany:${id}_"* ]] || fail "the gather does not wait for array $id: $dependency"
done
scancel "${arrays[1]}_2" || fail "scancel ${arrays[1]}_2"
scontrol release "${arrays[@]}" "$gather" || fail "scontrol release"
wait_job_ended "$gather" 120 || fail "the gather of 10 parts did not end"
next=$(sed -n 's/^gather: part 6\/10 (frame 9) missing; resubmitted as job [0-9]*, round 1 of 2; the next gather is job \([0-9]*\)$/\1/p' \
    arrays.farm/gather.log)
[[ -n $next ]] || fail "the gather of 10 parts: $(cat arrays.farm/gather.log)"
wait_job_ended "$next" 120 || fail "the next gather of 10 parts did not end"
diff -r one arrays >/dev/null || fail "10 parts in three arrays differ: $(diff -rq one arrays | head -3 | tr '\n' ' ')"
grep -q "^bake part 6/10: frame 9$" arrays.farm/part-6-of-10.log || fail "part 6's log: $(cat arrays.farm/part-6-of-10.log)"
exit $failed
