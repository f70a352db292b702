#!/usr/bin/env bash
# shellcheck disable=SC2054  # format lists are one word each
# pelagon farm submit on a Slurm cluster of several nodes made of namespaces
# (slurm_cluster.sh --nodes), each with its own mount of the shared folder:
#   farm_nodes_test.sh PELAGON CASE
#
#   nodes   300 frames in 6 parts on 3 nodes of 2 CPUs: the one-machine bytes,
#           with parts on every node
#   sshfs   the nodes mount the folder with sshfs, whose locks stay on each
#           node: a bake, a part and a gather there are refused in one line
#           naming it, and the farm's parts fail so; with --unshared-locks
#           (through farm submit) the farm bake gives the one-machine bytes
#   gluster the nodes and the head mount a GlusterFS volume of one brick: the
#           farm bake gives the one-machine bytes, and a second writer on
#           another node than the one holding the folder's lock is refused
#   scale   1024 frames in 256 parts on 32 nodes of 1 CPU: the one-machine
#           bytes, with parts on every node
#   arrays  1200 one-frame parts on 4 nodes of 3 CPUs, whose MaxArraySize is
#           Slurm's default 1001: two arrays (1000 and 200 tasks) and a gather
#           after both, every task completed within the wait, the one-machine
#           bytes
set -u
here=$(cd "$(dirname "$0")" && pwd)
pelagon=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_=$2
# shellcheck source=tests/farm/slurm_jobs.sh
. "$here/slurm_jobs.sh"

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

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
    start_test_cluster --nodes 3 --cpus 2
    "$pelagon" bake "${bake[@]}" --out one 2>one.err || { fail "one-machine bake: $(cat one.err)"; exit 1; }
    farm_bake farm --parts 6 || exit 1
    same_as_one farm
    ran_on_every_node 3
    for k in 1 2 3 4 5 6; do
        grep -q "^bake part $k/6: 50 frames, " "farm.farm/part-$k-of-6.log" || fail "part $k's log: $(cat "farm.farm/part-$k-of-6.log")"
    done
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

    farm_bake farm --parts 6 --unshared-locks || exit 1
    grep -q -- "--unshared-locks" farm.farm/parts.sbatch || fail "parts.sbatch has no --unshared-locks"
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
*) echo "farm_nodes_test.sh: no case $case_" >&2; exit 2 ;;
esac
exit $failed
