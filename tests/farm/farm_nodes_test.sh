#!/usr/bin/env bash
# shellcheck disable=SC2054  # format lists are one word each
# pelagon farm submit on a Slurm cluster of several nodes made of namespaces
# (slurm_cluster.sh --nodes), each with its own mount of the shared folder:
#   farm_nodes_test.sh PELAGON CASE
#
#   nodes   300 frames in 6 parts on 3 of 4 nodes of 2 CPUs, writing the
#           point caches in place (every record names ocean.pc2): the
#           one-machine bytes, with parts on every one of the 3; the gather and
#           bake --verify on the fourth, which baked none. farm status, while
#           a part of another farm bake is held at a frame on its node, against
#           the records
#   sshfs   the nodes mount the folder with sshfs, whose locks stay on each
#           node: a bake, a part and a gather there are refused in one line
#           naming it, and the farm's parts fail so; with --unshared-locks
#           (through farm submit) the farm bake gives the one-machine bytes,
#           every part keeping a store of its own (its record names it)
#   gluster the nodes and the head mount a GlusterFS volume of one brick: the
#           farm bake gives the one-machine bytes, and a second writer on
#           another node than the one holding the folder's lock is refused
#   scale   1024 frames in 256 parts on 32 nodes of 1 CPU: the one-machine
#           bytes, with parts on every node
#   arrays  1200 one-frame parts on 4 nodes of 3 CPUs, whose MaxArraySize is
#           Slurm's default 1001: two arrays (1000 and 200 tasks) and a gather
#           after both, every task completed within the wait, the one-machine
#           bytes
#   faults  the table of node faults below, each met by a farm bake of 3 parts
#           on 4 nodes of 1 CPU while part 2 is held at a frame, and each
#           ending with the one-machine bytes with no command after farm
#           submit but the fault and waiting
set -u
here=$(cd "$(dirname "$0")" && pwd)
pelagon=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_=$2
# shellcheck source=tests/farm/slurm_jobs.sh
. "$here/slurm_jobs.sh"

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# shellcheck disable=SC2317  # called from the hold helpers
give_up() { fail "$@"; exit 1; }
# shellcheck source=tests/farm/hold_output.sh
. "$here/hold_output.sh"

bake=(--grid-subs 4 --frames 0-299 --format obj,pc2,mdd,exr,png --png-scale 60 --seed 3)

# The job ids of "parts JOBID" and "gather JOBID" on standard output.
job_of() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# What runs where the folder is seen: here, or for the gluster case on the
# head, in this folder.
run=()

# farm submit of the bake into $1 with the options after it; waits for the
# gather (at most $wait_bound seconds) and checks that it and every part
# completed. Sets parts (one job id a line, one per array) and gather.
wait_bound=120
farm_bake() {
    local out=$1
    shift
    "${run[@]}" "$pelagon" farm submit "$@" "${bake[@]}" --out "$out" >"$out.submit" 2>&1 ||
        { fail "submit into $out: $(cat "$out.submit")"; return 1; }
    parts=$(job_of parts "$out.submit")
    gather=$(job_of gather "$out.submit")
    [[ -n $parts && -n $gather ]] || { fail "submit printed: $(cat "$out.submit")"; return 1; }
    wait_job_ended "$gather" "$wait_bound" || { fail "the gather did not end: $(job_state "$gather")"; return 1; }
    [[ $(part_states | sort -u) == COMPLETED ]] || fail "parts: $(part_states | sort | uniq -c | tr '\n' ' ')"
    [[ $(job_state "$gather") == COMPLETED ]] || fail "gather: $(job_state "$gather"): $("${run[@]}" cat "$out.farm/gather.log")"
}

# The state of every task of every array of parts, one line each.
part_states() {
    local id
    for id in $parts; do job_state "$id"; done
}

# farm submit of the bake into $1 with the options after $2, its jobs held
# until the parts are released, on every node but $2 (none: ""), and waited
# for; the gather stays held (farm_gather). Sets parts and gather.
farm_parts() {
    local out=$1 exclude=$2
    shift 2
    "$pelagon" farm submit --sbatch-arg=--hold "$@" "${bake[@]}" --out "$PWD/$out" >"$out.submit" 2>&1 ||
        { fail "submit into $out: $(cat "$out.submit")"; return 1; }
    # What the gather submits again is not held.
    sed -i '/^#SBATCH --hold$/d' "$out.farm/parts.sbatch" "$out.farm/gather.sbatch"
    parts=$(job_of parts "$out.submit")
    gather=$(job_of gather "$out.submit")
    [[ -n $parts && -n $gather ]] || { fail "submit printed: $(cat "$out.submit")"; return 1; }
    [[ -z $exclude ]] || scontrol update jobid="$parts" ExcNodeList="$exclude" || fail "excluding $exclude"
    scontrol release "$parts" || fail "scontrol release $parts"
    wait_job_ended "$parts" 120 || { fail "the parts did not end: $(job_state "$parts" | tr '\n' ' ')"; return 1; }
    [[ $(job_state "$parts" | sort -u) == COMPLETED ]] || fail "parts: $(job_state "$parts" | tr '\n' ' ')"
}
# The gather of farm_parts released, on node $2 if given, and waited for.
farm_gather() {
    [[ -z ${2:-} ]] || scontrol update jobid="$gather" ReqNodeList="$2" || fail "the gather on $2"
    scontrol release "$gather" || fail "scontrol release $gather"
    wait_job_ended "$gather" 120 || { fail "the gather did not end: $(job_state "$gather")"; return 1; }
    [[ $(job_state "$gather") == COMPLETED ]] || fail "gather: $(job_state "$gather"): $(cat "$1.farm/gather.log")"
}

# Every part's record in $1/parts names $2 (%K its part's number) as where
# its frames' vertices are.
records_name() {
    python3 - "$1" "$2" <<'PY' || fail "the records of $1 name: $(grep -ho '"points":{"file":"[^"]*"' "$1"/parts/*.json | tr '\n' ' ')"
import glob, json, os, sys
paths = sorted(glob.glob(sys.argv[1] + "/parts/part-*-of-*.json"))
assert paths
for path in paths:
    k = os.path.basename(path).split("-")[1]
    assert json.load(open(path))["points"]["file"] == sys.argv[2].replace("%K", k), path
PY
}

# The farm bake into $1 gathered, and every job its jobs.json lists ended.
# shellcheck disable=SC2317  # called through await
healed() {
    [[ -f $1/bake.json ]] || return 1
    local id
    for id in $(farm_jobs "$1.farm/jobs.json"); do
        job_ended "$id" || return 1
    done
}

# The node each task of an array ran on, one line each.
nodes_of() { scontrol -o show job "$1" | sed -n 's/.* NodeList=\([^ ]*\) .*/\1/p'; }

# Every one of the first $1 nodes ran a part.
ran_on_every_node() {
    local ran
    ran=$(for id in $parts; do nodes_of "$id"; done | sort -u | tr '\n' ' ')
    [[ $ran == "$(printf 'node%d\n' $(seq "$1") | sort | tr '\n' ' ')" ]] || fail "the parts ran on: $ran"
}

same_as_one() {
    "${run[@]}" diff -r one "$1" >/dev/null ||
        fail "the farm bake in $1 differs: $("${run[@]}" diff -rq one "$1" | head -3 | tr '\n' ' ')"
}

case $case_ in
nodes)
    start_test_cluster --nodes 4 --cpus 2
    "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    # The parts on nodes 1-3, writing the point caches in place, and the
    # gather and --verify on node4, which baked none.
    farm_parts farm node4 --parts 6 || exit 1
    records_name farm ocean.pc2
    farm_gather farm node4 || exit 1
    [[ $(nodes_of "$gather") == node4 ]] || fail "the gather ran on $(nodes_of "$gather")"
    same_as_one farm
    ran_on_every_node 3
    for k in 1 2 3 4 5 6; do
        grep -q "^bake part $k/6: 50 frames, " "farm.farm/part-$k-of-6.log" || fail "part $k's log: $(cat "farm.farm/part-$k-of-6.log")"
    done
    cluster on node4 "$pelagon" bake --verify "$PWD/farm" >verify.out 2>&1 || fail "--verify on node4: $(cat verify.out)"
    grep -qx "bake verify: [0-9]* files, [0-9]* bytes match bake.json, .* s" verify.out || fail "--verify printed: $(cat verify.out)"

    # farm status while part 2 of 3 (frames 100-199) is held at frame 150 on
    # its node and the others have ended, against the records; then the task
    # cancelled, which the gather submits again.
    mkdir status
    hold_lost status/ocean.0150.obj
    "$pelagon" farm submit --parts 3 "${bake[@]}" --out "$PWD/status" >status.submit 2>&1 || fail "submit: $(cat status.submit)"
    parts=$(job_of parts status.submit)
    gather=$(job_of gather status.submit)
    await "part 2 writing frame 150" "" test -e "${held_flag[status/ocean.0150.obj]}.writing"
    for k in 1 3; do
        wait_job_ended "${parts}_$k" 60 || fail "part $k did not end"
    done
    "$pelagon" farm status --json status >status.json
    status=$?
    ((status == 3)) || fail "farm status of the running bake: exit $status: $(cat status.json)"
    python3 - status "$parts" "$gather" <<'PY' || fail "farm status: $(cat status.json)"
import glob, json, os, sys
folder, parts, gather = sys.argv[1:]
got = json.load(open(folder + ".json"))
recorded = {}
for path in glob.glob(folder + "/parts/part-*-of-3.*"):
    k = int(os.path.basename(path).split("-")[1])
    if path.endswith(".json"):
        recorded[k] = (len({f["frame"] for f in json.load(open(path))["frames"]}), "finished")
    elif path.endswith(".journal"):
        lines = [json.loads(line) for line in open(path)]
        recorded[k] = (len({l["frame"] for l in lines if "frame" in l}), "running")
want = [{"part": "%d/3" % k, "planned": 100, "recorded": recorded[k][0], "state": recorded[k][1]} for k in (1, 2, 3)]
have = [{key: p[key] for key in ("part", "planned", "recorded", "state")} for p in got["partList"]]
assert recorded[2][1] == "running" and 0 < recorded[2][0] < 100, recorded
assert have == want, (have, want)
assert got["state"] == "running" and got["frames"] == {"planned": 300, "done": sum(r[0] for r in recorded.values())}, got
jobs = {(j["id"], j["role"]): j["state"] for j in got["jobs"]}
assert jobs[(gather, "gather")] == "PENDING" and "RUNNING" in jobs[(parts, "parts")], jobs
PY
    scancel "${parts}_2" || fail "scancel ${parts}_2"
    hold_seconds=60 await "the status bake gathered" "" test -f status/bake.json
    same_as_one status
    ;;
sshfs)
    start_test_cluster --nodes 3 --cpus 2 --sshfs
    "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    # The line refusing the folder $1 (a pattern for grep -E).
    refusal() {  # FOLDER [PROGRAM'S PREFIX]
        echo "^pelagon ${2:-bake}: \"$PWD/$1\" is on fuse.sshfs, whose locks do not reach other machines: two bakes" \
            "could write it at once \\(see the README, \"Farm bakes\", shares\\); --unshared-locks bakes there anyway$"
    }
    # The parts baked with the risk taken, so that the gather has parts to
    # refuse; each refusal leaves the folder as it was.
    for mode in "whole|" "part|--part 1/2" "gather|--gather"; do
        IFS="|" read -r name options <<<"$mode"
        [[ $name == gather ]] && for k in 1 2; do
            cluster on node2 "$pelagon" bake "${bake[@]}" --out "$PWD/sea" --part "$k/2" --quiet --unshared-locks ||
                fail "part $k/2 with --unshared-locks"
        done
        before=$(ls -A sea 2>&1)
        # shellcheck disable=SC2086  # the mode's options
        cluster on node1 "$pelagon" bake "${bake[@]}" --out "$PWD/sea" $options --quiet >"$name.out" 2>"$name.err"
        status=$?
        if [[ $status -ne 1 || -s $name.out || $(wc -l <"$name.err") -ne 1 ]] || ! grep -qE "$(refusal sea)" "$name.err"; then
            fail "$name on sshfs: exit $status: $(cat "$name.out" "$name.err")"
        fi
        [[ $(ls -A sea 2>&1) == "$before" ]] || fail "the refused $name changed the folder"
    done
    cluster on node1 "$pelagon" bake "${bake[@]}" --out "$PWD/sea" --gather --quiet --unshared-locks ||
        fail "the gather with --unshared-locks"
    same_as_one sea

    # A farm bake without the option: every part refused.
    "$pelagon" farm submit --parts 3 "${bake[@]}" --out refused >refused.submit 2>&1 || fail "submit: $(cat refused.submit)"
    gather=$(job_of gather refused.submit)
    wait_job_ended "$gather" 120 || fail "the refused farm bake's gather did not end"
    [[ $(job_state "$(job_of parts refused.submit)" | sort -u) == FAILED ]] ||
        fail "the refused parts: $(job_state "$(job_of parts refused.submit)" | tr '\n' ' ')"
    grep -qE "$(refusal refused 'farm part')" refused.farm/part-2-of-3.log || fail "part 2's log: $(cat refused.farm/part-2-of-3.log)"

    farm_parts farm "" --parts 6 --unshared-locks || exit 1
    grep -q -- "--unshared-locks" farm.farm/parts.sbatch || fail "parts.sbatch has no --unshared-locks"
    records_name farm "part-%K-of-6.points"
    farm_gather farm || exit 1
    same_as_one farm
    ;;
gluster)
    start_test_cluster --nodes 3 --cpus 2 --gluster
    run=(cluster on head env -C "$PWD")
    "${run[@]}" "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    farm_bake farm --parts 6 || exit 1
    same_as_one farm
    ran_on_every_node 3
    # node1 holds the folder's lock (flock(1)) until released; a bake on node2
    # is refused at once.
    mkfifo "$scratch/release"
    cluster on node1 flock -x -n "$PWD/farm/.pelagon.lock" sh -c "echo >'$scratch/held'; cat '$scratch/release'" &
    holder=$!
    wait_file "$scratch/held" || fail "node1 did not take the lock"
    cluster on node2 env -C "$PWD" "$pelagon" bake "${bake[@]}" --out farm --quiet >second.out 2>second.err
    status=$?
    if [[ $status -ne 1 ]] || ! grep -q "^pelagon bake: another bake is writing \"farm\"" second.err; then
        fail "the second writer on node2: exit $status: $(cat second.out second.err)"
    fi
    echo >"$scratch/release"
    wait "$holder"
    same_as_one farm
    ;;
scale)
    start_test_cluster --nodes 32 --cpus 1
    bake[3]=0-1023
    "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    farm_bake farm --parts 256 || exit 1
    same_as_one farm
    ran_on_every_node 32
    ;;
arrays)
    start_test_cluster --nodes 4 --cpus 3
    limit=$(scontrol show config | awk '$1 == "MaxArraySize" { print $3 }')
    [[ $limit == 1001 ]] || { fail "the cluster's MaxArraySize is ${limit:-not shown}, not 1001"; exit 1; }
    bake=(--grid-subs 2 --frames 0-1199 --format obj,pc2,mdd --seed 3)
    "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    # Slurm schedules 12 tasks at a time here, each a fraction of a second:
    # the 1200 tasks and the gather end well within the bound, or the
    # scheduling of that many tasks stalls.
    wait_bound=600
    started=$SECONDS
    farm_bake farm --parts 1200 || exit 1
    echo "1200 parts: $((SECONDS - started)) s from farm submit to the gather's end"
    [[ $(wc -w <<<"$parts") -eq 2 ]] || fail "not two arrays of parts: $(cat farm.submit)"
    [[ $(part_states | wc -l) -eq 1200 ]] || fail "$(part_states | wc -l) tasks of parts, not 1200"
    sizes=""
    for id in $parts; do sizes+="$(job_state "$id" | wc -l) "; done
    [[ $sizes == "1000 200 " ]] || fail "the arrays' tasks: $sizes"
    for k in 1 1000 1001 1200; do
        frame=$((k - 1))
        grep -q "^bake part $k/1200: frame $frame$" "farm.farm/part-$k-of-1200.log" ||
            fail "part $k's log: $(cat "farm.farm/part-$k-of-1200.log")"
    done
    same_as_one farm
    ran_on_every_node 4
    ;;
faults)
    start_test_cluster --nodes 4 --cpus 1
    bake[3]=0-8
    "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    # Each row: a farm bake of 3 parts (frames 0-2, 3-5, 6-8) into its own
    # folder, part 2 held at frame 4 by a FIFO whose bytes are lost (it is gone
    # from the folder once the worker writes into it, hold_lost), and the fault
    # on the node running part 2 once it is held there:
    #   requeued  the node killed with Slurm's requeue on for the parts (the
    #             --sbatch-arg line comes after the scripts' --no-requeue):
    #             Slurm requeues the task and runs it again on another node
    #             once its hold (cred_expire, 10 s on this cluster, 120 s by
    #             Slurm's default) is over; the gather waits for it, since it
    #             has not ended, and submits nothing
    #   killed    the node killed (--no-requeue): the task ends NODE_FAIL and
    #             the gather submits part 2 again at once, round 1
    #   link      the node's link down: Slurm gives the node up (DOWN after
    #             SlurmdTimeout, 4 s) and ends the task NODE_FAIL while its
    #             process goes on holding the folder's and its part's locks;
    #             the gather waits for the folder; the link up, slurmd answers
    #             again and Slurm ends the job it still runs there, and the
    #             gather submits part 2 again, round 1
    #   hung      the node's processes stopped: the same, then continued
    # A node killed stays down through its bake and is revived after it; every
    # row ends with every node idle. Bound: the folder gathered and every job
    # of jobs.json ended within 60 s of the fault.
    for row in "requeued|--sbatch-arg=--requeue" "killed|" "link|" "hung|"; do
        IFS="|" read -r name options <<<"$row"
        held=$name/ocean.0004.obj
        mkdir "$name"
        hold_lost "$held"
        # shellcheck disable=SC2086  # the row's options
        "$pelagon" farm submit --parts 3 $options "${bake[@]}" --out "$PWD/$name" >"$name.submit" 2>&1 ||
            { fail "$name: submit: $(cat "$name.submit")"; continue; }
        parts=$(job_of parts "$name.submit")
        await "$name: part 2 writing frame 4" "" test -e "${held_flag[$held]}.writing"
        node=$(nodes_of "${parts}_2")
        [[ $node =~ ^node[1-4]$ ]] || { fail "$name: part 2 runs on '$node'"; continue; }
        case $name in
        requeued | killed) cluster kill "$node" ;;
        link) cluster link "$node" down ;;
        hung) cluster hang "$node" ;;
        esac
        fault=$SECONDS
        if [[ $name == link || $name == hung ]]; then
            await "$name: the gather waiting for the folder part 2 holds" "" grep -qs \
                "^pelagon farm gather: \"$PWD/$name\" is held by another process" "$name.farm/gather.log"
            if [[ $name == link ]]; then cluster link "$node" up; else cluster continue "$node"; fi
        fi
        hold_seconds=60 await "$name: the bake healed" "" healed "$name"
        echo "$name: healed $((SECONDS - fault)) s after the fault"
        hold_seconds=60 await "$name: the held process ended" "" gone "${held_reader[$held]}"
        same_as_one "$name"
        rounds=$(grep -c "^gather: part 2/3 (frames 3-5) missing; resubmitted as job [0-9]*, round 1 of 2; the next gather is job [0-9]*$" \
            "$name.farm/gather.log")
        if [[ $name == requeued ]]; then
            task=$(scontrol -o show job "${parts}_2")
            [[ $task == *" Requeue=1 "* && $task == *" Restarts=1 "* && $(job_state "${parts}_2") == COMPLETED ]] ||
                fail "$name: part 2's task was not requeued and completed: $task"
            [[ $(nodes_of "${parts}_2") != "$node" ]] || fail "$name: part 2 ran again on the dead $node"
            ((rounds == 0)) || fail "$name: the gather submitted parts again: $(cat "$name.farm/gather.log")"
        else
            [[ $(job_state "${parts}_2") == NODE_FAIL ]] || fail "$name: part 2's first task: $(job_state "${parts}_2")"
            ((rounds == 1)) || fail "$name: the gather's log: $(cat "$name.farm/gather.log")"
        fi
        [[ $name == requeued || $name == killed ]] && cluster revive "$node"
        wait_node_state "$node" idle 30 || fail "$name: $node is $(node_state "$node") after the row"
    done
    ;;
*) echo "farm_nodes_test.sh: no case $case_" >&2; exit 2 ;;
esac
exit $failed
