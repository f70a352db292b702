#!/usr/bin/env bash
# A bake split into parts, run by hand as a farm would run them, without a
# scheduler: bake_parts_test.sh PELAGON CASE
# Format lists are one word each (SC2054); cleanup runs from the trap (SC2317).
# shellcheck disable=SC2054,SC2317
#
# The reference of every case is the same bake on one machine; a gathered folder
# must be byte for byte that folder, bake.json included.
set -u
pelagon=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2

scratch=$(mktemp -d)
cleanup() {
    # Anything a case left running in the background, with the session of a
    # bake started by setsid (its workers).
    local pid
    for pid in $(jobs -p); do kill -KILL -- -"$pid" "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# A failure after which the case cannot go on: it ends here.
give_up() { fail "$@"; exit 1; }

# shellcheck source=tests/farm/hold_output.sh
. "$(dirname "${BASH_SOURCE[0]}")/hold_output.sh"

# Kills the session of the bake PID (started by setsid: its process id is the
# session's) and waits until no process of it is left. The bake's own end is
# not its workers': a worker still dying holds the folder's lock it inherited,
# which the case's next bake would find taken. (A zombie holds no lock.)
kill_session() {
    kill -KILL -- -"$1" 2>/dev/null
    wait "$1" 2>/dev/null
    await "the end of every process of the killed bake $1" "" session_gone "$1"
}
# ps, not pgrep, for the states: any but a zombie's.
# shellcheck disable=SC2009
session_gone() { ! ps -s "$1" -o stat= | grep -qv '^Z'; }

# The bake of most cases: every format, twelve frames, a PNG scale (parts need
# one), and a small grid.
base=(--grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40)
bake() { "$pelagon" bake "$@"; }

# A one-machine bake into $1 with the rest of the arguments; fails the case when
# it fails.
reference() {
    local dir=$1
    shift
    bake "$@" --out "$dir" 2>"$dir.err" || fail "reference bake $*: $(cat "$dir.err")"
}

# Same names, kinds and bytes, hidden files included.
same_folder() {
    local a=$1 b=$2 what=$3
    diff -r "$a" "$b" >/dev/null 2>&1 || fail "$what: $a and $b differ: $(diff -rq "$a" "$b" 2>&1 | head -3 | tr '\n' ' ')"
}

# Inode and modification time of every regular file below a folder but the
# records: what "not rewritten" means.
identities() { find "$1" -type f ! -path '*/parts/*' -printf '%P %i %T@\n' | LC_ALL=C sort; }

# Temporaries of the program's own pattern (".NAME.XXXXXX") below a folder.
temporaries() { find "$1" -name '.*.??????' ! -name '.pelagon.lock' -printf '%P\n' | LC_ALL=C sort; }

# Frame lines recorded so far for part K of M (the record, else the journal).
recorded_frames() {
    local dir=$1 part=$2
    if [[ -f $dir/parts/part-$part.json ]]; then
        python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["frames"]))' "$dir/parts/part-$part.json"
    elif [[ -f $dir/parts/part-$part.journal ]]; then
        echo $(($(grep -c '"frame"' "$dir/parts/part-$part.journal") + 0))
    else
        echo 0
    fi
}

# Waits until part K-of-M of $1 has at least $3 frames recorded, for at most
# $4 seconds (default 60), while the process $5 runs.
wait_recorded() {
    local dir=$1 part=$2 want=$3 seconds=${4:-60} pid=${5:-}
    local tries=$((seconds * 20))
    while ((tries-- > 0)); do
        (($(recorded_frames "$dir" "$part") >= want)) && return 0
        [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null && return 1
        sleep 0.05
    done
    return 1
}

# Runs every part of M into $1, in the order given after the bake options:
#   run_parts DIR "ORDER" BAKE-OPTIONS...
run_parts() {
    local dir=$1 order=$2
    shift 2
    local m k
    m=$(wc -w <<<"$order")
    for k in $order; do
        bake "$@" --out "$dir" --part "$k/$m" 2>"$dir.part$k.err" ||
            fail "part $k/$m of $*: $(cat "$dir.part$k.err")"
    done
}

# The files bake.json in $1 lists whose size or SHA-256 is not theirs (none: exit 0).
sidecar_mismatches() {
    python3 - "$1" <<'EOF'
import hashlib, json, os, sys
folder = sys.argv[1]
bad = []
for o in json.load(open(os.path.join(folder, "bake.json")))["outputs"]:
    path = os.path.join(folder, o["file"])
    if not os.path.isfile(path) or hashlib.sha256(open(path, "rb").read()).hexdigest() != o["sha256"]:
        bad.append(o["file"])
print(" ".join(bad))
sys.exit(1 if bad else 0)
EOF
}

# The regular files of the program's own frame names in $1 that no journal or
# record in $1/parts lists.
unrecorded_frames() {
    python3 - "$1" <<'EOF'
import glob, json, os, re, sys
folder = sys.argv[1]
listed = set()
for path in glob.glob(os.path.join(folder, "parts", "part-*")):
    if path.endswith(".json"):
        entries = json.load(open(path))["frames"]
    elif path.endswith(".journal"):
        entries = [json.loads(line) for line in open(path).read().splitlines()[1:] if line.strip()]
    else:
        continue
    listed.update(f["file"] for e in entries for f in e["files"])
names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"[a-z]+\.[0-9]{4,}\.(obj|exr|png)", n)
               and os.path.isfile(os.path.join(folder, n)) and not os.path.islink(os.path.join(folder, n)))
print(" ".join(n for n in names if n not in listed))
EOF
}

# Exits with the status of the command, which must be its only line on
# standard error: expect CODE FRAGMENT COMMAND...
expect() {
    local code=$1 fragment=$2
    shift 2
    "$@" >expect.out 2>expect.err
    local got=$?
    [[ $got -eq $code ]] || fail "$*: exit $got, expected $code: $(cat expect.err)"
    [[ $(wc -l <expect.err) -eq 1 ]] || fail "$*: not one line on standard error: $(cat expect.err)"
    grep -qF -- "$fragment" expect.err || fail "$*: the message does not say '$fragment': $(cat expect.err)"
}

case $case_name in
parts-any-order)
    # Parts in any order, with any --jobs each, gather into the one-machine
    # folder: a range, a loop (the last part measures how it closes), an
    # animated wind speed (the spectrum is rebuilt every frame), and the
    # extremes of the split (one part; as many parts as frames).
    while IFS='|' read -r order args; do
        [[ -z $order ]] && continue
        read -ra options <<<"$args"
        rm -rf one farm one.err
        mkdir one
        reference one "${options[@]}"
        m=$(wc -w <<<"$order")
        jobs=1
        mkdir farm
        for k in $order; do
            bake "${options[@]}" --out farm --part "$k/$m" --jobs "$jobs" 2>farm.err ||
                fail "$args: part $k/$m: $(cat farm.err)"
            jobs=$((jobs % 3 + 1))
            [[ -f farm/bake.json ]] && fail "$args: part $k/$m wrote bake.json"
        done
        [[ -f farm/parts/part-1-of-$m.json ]] || fail "$args: no record parts/part-1-of-$m.json"
        bake "${options[@]}" --out farm --gather 2>farm.err || fail "$args: gather: $(cat farm.err)"
        [[ -e farm/parts ]] && fail "$args: the gather left parts/"
        same_folder one farm "$args"
        [[ -n $(temporaries farm) ]] && fail "$args: temporaries left: $(temporaries farm)"
    done <<'TABLE'
3 1 4 2         | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40
2 1 3           | --grid-subs 4 --loop --loop-time 10 --fps 1.7 --format obj,pc2,mdd,exr,png --png-scale 90
4 2 3 1 5       | --grid-subs 3 --frames 3-12 --format pc2,exr --key wind-speed@0=900 --key wind-speed@1600=1300
1               | --grid-subs 3 --frames 5-9 --format mdd,png --png-scale 30
3 2 1           | --grid-subs 3 --frames 7-9 --format obj,exr
TABLE
    ;;
logs)
    # A part says what it bakes when it starts and ends with the summary line of
    # a bake; --quiet silences both.
    mkdir farm
    bake "${base[@]}" --out farm --part 2/4 --jobs 2 2>err || fail "part 2/4: $(cat err)"
    [[ $(head -n 1 err) == "bake part 2/4: frames 3-5" ]] || fail "first line: $(head -n 1 err)"
    last=$(tail -n 1 err)
    [[ $last =~ ^bake\ part\ 2/4:\ 3\ frames,\ 21\ files,\ [0-9]+\ bytes,\ [0-9]+\.[0-9]\ s,\ [0-9]+\.[0-9]\ frames/s$ ]] ||
        fail "summary line: $last"
    [[ $(wc -l <err) -eq 2 ]] || fail "part 2/4 printed more than two lines: $(cat err)"
    bake "${base[@]}" --out farm --part 1/4 --quiet 2>err || fail "part 1/4: $(cat err)"
    [[ -s err ]] && fail "--quiet part printed: $(cat err)"
    ;;
missing-part)
    # The gather writes nothing and names each part to run again.
    mkdir farm
    bake "${base[@]}" --out farm --part 1/4 2>/dev/null || fail "part 1/4"
    bake "${base[@]}" --out farm --part 3/4 2>/dev/null || fail "part 3/4"
    find farm -type f -printf '%P %s\n' | LC_ALL=C sort >before
    expect 1 "bake: parts 2/4 (frames 3-5) and 4/4 (frames 9-11) are missing or damaged" \
        bake "${base[@]}" --out farm --gather
    find farm -type f -printf '%P %s\n' | LC_ALL=C sort >after
    cmp -s before after || fail "a failed gather changed the folder: $(diff before after | head -5 | tr '\n' ' ')"
    bake "${base[@]}" --out farm --part 4/4 2>/dev/null || fail "part 4/4"
    expect 1 "bake: part 2/4 (frames 3-5) is missing or damaged" bake "${base[@]}" --out farm --gather
    # A record missing is the answer before any file is read, with --verify
    # too: a byte of part 1 changed in place (its time kept, which only reading
    # it finds) is not named.
    touch -r farm/displacement.0001.exr stamp
    printf 'X' | dd of=farm/displacement.0001.exr bs=1 seek=100 conv=notrunc 2>/dev/null
    touch -r stamp farm/displacement.0001.exr
    expect 1 "bake: part 2/4 (frames 3-5) is missing or damaged" bake "${base[@]}" --out farm --gather --verify
    grep -q '1/4' expect.err && fail "a gather with a record missing read the files: $(cat expect.err)"
    bake "${base[@]}" --out farm --part 2/4 2>/dev/null || fail "part 2/4"
    expect 1 "bake: part 1/4 (frames 0-2) is missing or damaged" bake "${base[@]}" --out farm --gather --verify
    # One frame per part: "frame", not "frames".
    mkdir single
    bake --grid-subs 3 --frames 0-2 --format exr --out single --part 2/3 2>/dev/null || fail "part 2/3"
    expect 1 "bake: parts 1/3 (frame 0) and 3/3 (frame 2) are missing or damaged" \
        bake --grid-subs 3 --frames 0-2 --format exr --out single --gather
    # No record at all: nothing to gather.
    mkdir empty
    expect 1 "no parts" bake "${base[@]}" --out empty --gather
    ;;
damaged)
    # A changed byte, a short file, a missing file, a damaged record and a
    # damaged vertex store each make their part one to run again; resuming a
    # part rewrites only what failed, and the gather then gives the reference.
    mkdir one farm
    reference one "${base[@]}"
    run_parts farm "1 2 3 4" "${base[@]}"
    printf 'X' | dd of=farm/displacement.0004.exr bs=1 seek=100 conv=notrunc 2>/dev/null
    truncate -s -1 farm/ocean.0010.obj
    rm farm/foam.0000.png
    printf 'not a record' >farm/parts/part-3-of-4.json
    expect 1 "bake: parts 1/4 (frames 0-2), 2/4 (frames 3-5), 3/4 (frames 6-8) and 4/4 (frames 9-11) are missing or damaged" \
        bake "${base[@]}" --out farm --gather
    identities farm >before
    for k in 1 2 4; do
        bake "${base[@]}" --out farm --part "$k/4" --resume 2>err || fail "resume $k/4: $(cat err)"
    done
    identities farm >after
    # Only the three damaged files are new.
    changed=$(diff before after | grep '^>' | awk '{ print $2 }' | LC_ALL=C sort | tr '\n' ' ')
    [[ $changed == "displacement.0004.exr foam.0000.png ocean.0010.obj " ]] ||
        fail "resumed parts rewrote: $changed"
    # A record that cannot be read is a part never run: it is baked again.
    expect 1 "bake: part 3/4 (frames 6-8) is missing or damaged" bake "${base[@]}" --out farm --gather
    bake "${base[@]}" --out farm --part 3/4 --resume 2>err || fail "resume 3/4: $(cat err)"
    # The vertices, where a part wrote them: in place into the point caches (a
    # byte of frame 4 in each; 81 points of 12 bytes a frame, after headers of
    # 32 and 56 bytes), or into its own store (--point-stores, the part baked
    # again so): a gather with --verify reads them back and names the part, and
    # its resume bakes them again. The last gather then copies part 2's store
    # into the caches the other parts wrote in place.
    while read -r file offset route; do
        [[ -z $file ]] && continue
        extra=()
        if [[ $route == store ]]; then
            extra=(--point-stores)
            bake "${base[@]}" "${extra[@]}" --out farm --part 2/4 2>err || fail "part 2/4 with a store: $(cat err)"
        fi
        [[ -f farm/parts/$file ]] || fail "no $file in farm/parts"
        printf 'Y' | dd of="farm/parts/$file" bs=1 seek="$offset" conv=notrunc 2>/dev/null
        expect 1 "bake: part 2/4 (frames 3-5) is missing or damaged" bake "${base[@]}" --out farm --gather --verify
        bake "${base[@]}" "${extra[@]}" --out farm --part 2/4 --resume 2>err || fail "resume 2/4 after $file: $(cat err)"
    done <<'TABLE'
ocean.pc2           3930  in-place
ocean.mdd           3950  in-place
part-2-of-4.points  20    store
TABLE
    bake "${base[@]}" --out farm --gather 2>err || fail "gather: $(cat err)"
    same_folder one farm "resumed parts"
    ;;
killed)
    # A part, and a whole bake, killed (SIGKILL: no chance to clean up) while
    # held at frame 100 with frames recorded resume from their records: the
    # frames recorded before the kill are not rewritten, the rest are baked,
    # and the folder ends as the reference.
    long=(--grid-subs 5 --frames 0-239 --format obj,pc2,exr --png-scale 40)
    mkdir one farm whole
    reference one "${long[@]}"
    hold farm/ocean.0100.obj
    setsid "$pelagon" bake "${long[@]}" --out farm --part 1/2 --jobs 2 2>/dev/null &
    pid=$!
    wait_held "$pid" farm/ocean.0100.obj
    wait_recorded farm 1-of-2 4 60 "$pid" || fail "part 1/2 recorded no frames before it ended"
    kill_session "$pid"
    release farm/ocean.0100.obj
    rm farm/ocean.0100.obj
    identities farm >before
    done_before=$(recorded_frames farm 1-of-2)
    ((done_before < 120)) || fail "part 1/2 recorded all its frames with frame 100 held"
    # The files of the frames the journal holds.
    python3 - farm/parts/part-1-of-2.journal >recorded <<'EOF'
import json, sys
for line in open(sys.argv[1]).read().split("\n")[1:-1]:
    for f in json.loads(line)["files"]:
        print(f["file"])
EOF
    bake "${long[@]}" --out farm --part 1/2 --resume 2>err || fail "resume 1/2: $(cat err)"
    identities farm >after
    [[ $(wc -l <recorded) -ge $((done_before * 4)) ]] || fail "the journal lists $(wc -l <recorded) files of $done_before frames"
    while read -r name; do
        [[ $(grep "^$name " before) == $(grep "^$name " after) ]] || fail "$name, recorded before the kill, was rewritten"
    done <recorded
    bake "${long[@]}" --out farm --part 2/2 2>/dev/null || fail "part 2/2"
    bake "${long[@]}" --out farm --gather 2>err || fail "gather: $(cat err)"
    same_folder one farm "killed part, resumed"

    hold whole/ocean.0100.obj
    setsid "$pelagon" bake "${long[@]}" --out whole --jobs 3 2>/dev/null &
    pid=$!
    wait_held "$pid" whole/ocean.0100.obj
    wait_recorded whole 1-of-1 4 60 "$pid" || fail "the whole bake recorded no frames before it ended"
    kill_session "$pid"
    release whole/ocean.0100.obj
    rm whole/ocean.0100.obj
    [[ -f whole/bake.json ]] && fail "the whole bake wrote bake.json with frame 100 held"
    bake "${long[@]}" --out whole --resume 2>err || fail "resume of the whole bake: $(cat err)"
    same_folder one whole "killed bake, resumed"
    [[ -n $(temporaries whole) ]] && fail "temporaries left after the resume: $(temporaries whole)"
    ;;
in-place)
    # Parts run side by side write the point caches in place, each into its
    # frames' slots, whichever comes first giving the files their size: the
    # folder is byte for byte the one-machine bake. Their chain of the caches'
    # digests is whole (the last link is there), so the gather reads no vertex.
    # With some parts keeping stores (--point-stores) the gather copies their
    # frames in and hashes what the chain lacks: the same bytes.
    opts=(--grid-subs 4 --frames 0-23 --format pc2,mdd,exr)
    mkdir one
    reference one "${opts[@]}"
    while read -r stores; do
        [[ -z $stores ]] && continue
        rm -rf farm
        mkdir farm
        pids=()
        for k in 1 2 3 4; do
            extra=()
            [[ " $stores " == *" $k "* ]] && extra=(--point-stores)
            bake "${opts[@]}" "${extra[@]}" --out farm --part "$k/4" --jobs 2 2>"farm.$k.err" &
            pids+=($!)
        done
        for k in 1 2 3 4; do
            wait "${pids[k - 1]}" || fail "part $k/4 (stores: $stores): $(cat "farm.$k.err")"
        done
        if [[ $stores == none ]]; then
            [[ -f farm/parts/part-4-of-4.chain ]] || fail "parts side by side left the chain unfinished: $(ls farm/parts | tr '\n' ' ')"
            [[ -e farm/parts/part-1-of-4.points ]] && fail "a part wrote a store without --point-stores"
        fi
        bake "${opts[@]}" --out farm --gather 2>err || fail "gather (stores: $stores): $(cat err)"
        same_folder one farm "parts side by side (stores: $stores)"
    done <<'TABLE'
none
2
1 3
1 2 3 4
TABLE
    ;;
verify)
    # pelagon bake --verify DIR reads a gathered folder back: sound, exit 0 and
    # its summary line; a byte changed in place (size and modification time
    # kept, which a gather trusts) and a file cut short are named with what is
    # wrong, exit 1. A folder not gathered is pointed to --gather --verify.
    mkdir farm
    run_parts farm "2 1" "${base[@]}"
    expect 1 '"farm" is not gathered (no bake.json): --gather --verify checks its parts' bake --verify farm
    expect 1 'no bake to verify: there is no "nothing/bake.json"' bake --verify nothing
    bake "${base[@]}" --out farm --gather 2>err || fail "gather: $(cat err)"
    bake --verify farm 2>err || fail "--verify of a sound folder: $(cat err)"
    grep -qE '^bake verify: 87 files, [0-9]+ bytes match bake.json, [0-9]+\.[0-9] s$' err || fail "summary: $(cat err)"
    bake --verify farm --quiet 2>err && [[ ! -s err ]] || fail "--verify --quiet: $(cat err)"
    touch -r farm/ocean.pc2 stamp
    printf 'Z' | dd of=farm/ocean.pc2 bs=1 seek=5000 conv=notrunc 2>/dev/null
    touch -r stamp farm/ocean.pc2
    size=$(stat -c %s farm/normal.0003.exr)
    truncate -s 100 farm/normal.0003.exr
    for jobs in 1 3; do
        expect 1 "bake: \"farm/bake.json\": 2 of 87 files do not match: \"normal.0003.exr\" (100 bytes, not $size) and \"ocean.pc2\" (other bytes than recorded)" \
            bake --verify farm --jobs $jobs
    done
    ;;
mismatched-options)
    # A part, a resume or a gather whose options differ from the records in the
    # folder: exit 2, one line naming the option; the folder is not touched.
    # --jobs and --quiet are not compared.
    mkdir farm
    bake "${base[@]}" --out farm --part 1/4 2>/dev/null || fail "part 1/4"
    bake "${base[@]}" --out farm --part 2/4 --jobs 3 --quiet 2>err || fail "part 2/4 with --jobs 3 --quiet: $(cat err)"
    find farm -type f -printf '%P %T@\n' | LC_ALL=C sort >before
    while IFS='|' read -r option args; do
        [[ -z $option ]] && continue
        option=${option//[[:space:]]/}
        read -ra other <<<"$args"
        for run in "--part 3/4" "--part 1/4 --resume" "--gather"; do
            read -ra mode <<<"$run"
            expect 2 "$option" bake "${other[@]}" --out farm "${mode[@]}"
        done
    done <<'TABLE'
--seed             | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --seed 9
--wave-height      | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --wave-height 150
--grid-subs        | --grid-subs 4 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40
--key              | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --key wave-height@0=120
--frames           | --grid-subs 3 --frames 0-12 --format obj,pc2,mdd,exr,png --png-scale 40
--fps              | --grid-subs 3 --frames 0-11 --fps 24 --format obj,pc2,mdd,exr,png --png-scale 40
--format           | --grid-subs 3 --frames 0-11 --format obj,pc2,exr,png --png-scale 40
--uv               | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --uv none
--exr-type         | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --exr-type half
--png-scale        | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 41
--foam-threshold   | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --foam-threshold 0.5
--foam-gain        | --grid-subs 3 --frames 0-11 --format obj,pc2,mdd,exr,png --png-scale 40 --foam-gain 3
TABLE
    find farm -type f -printf '%P %T@\n' | LC_ALL=C sort >after
    cmp -s before after || fail "a refused run changed the folder: $(diff before after | head -5 | tr '\n' ' ')"
    ;;
gathered-folder)
    # In a gathered folder a part is refused; --resume checks every file against
    # bake.json, leaves what checks out untouched and rewrites only what does
    # not (and bake.json, the same bytes).
    mkdir one farm
    reference one "${base[@]}"
    run_parts farm "2 4 1 3" "${base[@]}"
    bake "${base[@]}" --out farm --gather 2>/dev/null || fail "gather"
    identities farm >before
    expect 2 "bake.json" bake "${base[@]}" --out farm --part 1/4
    expect 2 "bake.json" bake "${base[@]}" --out farm --part 1/4 --resume
    expect 2 "--seed" bake "${base[@]}" --seed 4 --out farm --resume
    bake "${base[@]}" --out farm --resume 2>err || fail "resume of a sound folder: $(cat err)"
    identities farm >after
    cmp -s before after || fail "resume rewrote files of a sound folder: $(diff before after | head -4 | tr '\n' ' ')"
    # A second gather checks the folder against bake.json: sound, nothing
    # changes; a damaged frame file and a damaged point cache are named, for
    # --resume, and nothing is written.
    bake "${base[@]}" --out farm --gather 2>err || fail "a second gather of a sound folder: $(cat err)"
    identities farm >after
    cmp -s before after || fail "a second gather rewrote files: $(diff before after | head -4 | tr '\n' ' ')"
    printf 'Z' | dd of=farm/normal.0007.png bs=1 seek=60 conv=notrunc 2>/dev/null
    truncate -s 100 farm/ocean.mdd
    identities farm >damaged
    expect 1 '"farm/bake.json" is gathered, but "normal.0007.png" and "ocean.mdd" do not match it: --resume bakes them again' \
        bake "${base[@]}" --out farm --gather
    identities farm >after
    cmp -s damaged after || fail "a gather of a damaged gathered folder wrote: $(diff damaged after | head -4 | tr '\n' ' ')"
    bake "${base[@]}" --out farm --resume 2>err || fail "resume of a damaged folder: $(cat err)"
    identities farm >after
    changed=$(diff before after | grep '^>' | awk '{ print $2 }' | LC_ALL=C sort | tr '\n' ' ')
    [[ $changed == "bake.json normal.0007.png ocean.mdd " ]] || fail "resume rewrote: $changed"
    same_folder one farm "resumed gathered folder"
    ;;
two-writers)
    # DIR/.pelagon.lock: a plain bake, a gather and a whole resume need the
    # folder alone; parts share it, each holding its own part alone. A writer
    # that cannot take its lock exits 1 at once.
    mkdir farm
    # A holder of a lock: a subshell that takes it on descriptor 9, says so and
    # becomes sleep, so that killing it releases the lock.
    hold_lock() {
        rm -f lock.taken
        (flock "$1" 9 && : >lock.taken && exec sleep 600) 9>"$2" &
        holder=$!
        await "the holder of $2 taking it" "$holder" test -e lock.taken
    }
    bake "${base[@]}" --out farm --part 3/4 2>/dev/null || fail "part 3/4"
    hold_lock -x farm/.pelagon.lock
    for run in "" "--part 1/4" "--gather" "--resume" "--part 2/4 --resume"; do
        read -ra mode <<<"$run"
        expect 1 "another bake is writing" timeout 20 "$pelagon" bake "${base[@]}" --out farm "${mode[@]}"
    done
    kill "$holder"
    wait "$holder" 2>/dev/null
    hold_lock -s farm/.pelagon.lock
    for run in "" "--gather" "--resume"; do
        read -ra mode <<<"$run"
        expect 1 "another bake is writing" timeout 20 "$pelagon" bake "${base[@]}" --out farm "${mode[@]}"
    done
    timeout 60 "$pelagon" bake "${base[@]}" --out farm --part 1/4 2>err || fail "a part beside a shared holder: $(cat err)"
    kill "$holder"
    wait "$holder" 2>/dev/null
    # A part held by another writer.
    hold_lock -x farm/parts/part-2-of-4.lock
    expect 1 "part 2/4" timeout 20 "$pelagon" bake "${base[@]}" --out farm --part 2/4
    timeout 60 "$pelagon" bake "${base[@]}" --out farm --part 3/4 2>err || fail "part 3/4 beside part 2/4: $(cat err)"
    kill "$holder"
    wait "$holder" 2>/dev/null
    # Two parts at once, for real, and two whole bakes at once: one of those
    # fails at once, the other bakes.
    mkdir one
    reference one "${base[@]}"
    bake "${base[@]}" --out farm --part 2/4 --jobs 2 2>err2 &
    two=$!
    bake "${base[@]}" --out farm --part 4/4 --jobs 2 2>err4 || fail "part 4/4 beside part 2/4: $(cat err4)"
    wait "$two" || fail "part 2/4 beside part 4/4: $(cat err2)"
    bake "${base[@]}" --out farm --gather 2>err || fail "gather: $(cat err)"
    same_folder one farm "parts run side by side"
    mkdir twice
    long=(--grid-subs 5 --frames 0-239 --format obj,exr)
    hold twice/ocean.0100.obj
    bake "${long[@]}" --out twice 2>erra &
    first=$!
    wait_held "$first" twice/ocean.0100.obj
    expect 1 "another bake is writing" bake "${long[@]}" --out twice
    release twice/ocean.0100.obj
    wait "$first" || fail "the first bake failed: $(cat erra)"
    ;;
signals)
    # SIGINT, SIGTERM and SIGHUP, to the bake alone or to its process group
    # (Ctrl-C): the workers stop, no temporary is left, the exit code is 128 + n,
    # and --resume finishes the bake. Each bake is held at frame 100 (its OBJ a
    # FIFO, above) until the signal has been sent. (A shell starts background
    # commands with SIGINT ignored, and a program keeps a signal ignored that it
    # was started with, as under nohup: env puts the default back.)
    long=(--grid-subs 5 --frames 0-239 --format obj,pc2,mdd,exr)
    mkdir one
    reference one "${long[@]}"
    for signal in INT TERM HUP; do
        for target in process group; do
            dir=$signal-$target
            mkdir "$dir"
            hold "$dir/ocean.0100.obj"
            setsid env --default-signal=INT,HUP "$pelagon" bake "${long[@]}" --out "$dir" --jobs 3 2>"$dir.err" &
            pid=$!
            wait_held "$pid" "$dir/ocean.0100.obj"
            if [[ $target == group ]]; then kill -"$signal" -- -"$pid"; else kill -"$signal" "$pid"; fi
            release "$dir/ocean.0100.obj"
            wait "$pid"
            status=$?
            rm "$dir/ocean.0100.obj"
            expected=$((128 + $(kill -l "$signal")))
            [[ $status -eq $expected ]] || fail "$dir: exit $status, expected $expected: $(cat "$dir.err")"
            [[ -n $(pgrep -s "$pid") ]] && fail "$dir: processes left: $(pgrep -s "$pid" | tr '\n' ' ')"
            [[ -n $(temporaries "$dir") ]] && fail "$dir: temporaries left: $(temporaries "$dir")"
            [[ -f $dir/bake.json ]] && fail "$dir: the bake wrote bake.json after the signal"
            bake "${long[@]}" --out "$dir" --resume 2>"$dir.err" || fail "$dir: resume: $(cat "$dir.err")"
            same_folder one "$dir" "$dir resumed"
        done
    done
    # A part interrupted removes its own temporaries too.
    mkdir part
    hold part/ocean.0100.obj
    setsid "$pelagon" bake "${long[@]}" --out part --part 1/2 --jobs 3 2>part.err &
    pid=$!
    wait_held "$pid" part/ocean.0100.obj
    kill -TERM "$pid"
    release part/ocean.0100.obj
    wait "$pid"
    status=$?
    [[ $status -eq 143 ]] || fail "part: exit $status after SIGTERM, expected 143: $(cat part.err)"
    [[ -n $(temporaries part) ]] && fail "part: temporaries left: $(temporaries part)"
    ;;
stale)
    # A writer holding the folder alone removes what an earlier bake left: its
    # outputs that the new bake will not write, and temporaries of the
    # program's own pattern. It keeps everything else, and a part or a resume
    # removes nothing but its own.
    mkdir dir
    bake --grid-subs 3 --frames 0-9 --format obj,exr --out dir 2>/dev/null || fail "first bake"
    printf 'notes\n' >dir/notes.txt
    # A name the program writes that no record lists (as an interrupted bake's
    # last frame) goes too.
    printf 'stale\n' >dir/ocean.0100.obj
    for name in .ocean.0003.obj.Ab12Cd .bake.json.Zz99Yy .ocean.pc2.q1w2e3; do printf 'stale\n' >"dir/$name"; done
    printf 'keep\n' >dir/.notes.txt.ABCDEF
    printf 'keep\n' >dir/.ocean.0003.obj.toolong
    bake --grid-subs 3 --frames 0-4 --format exr --out dir 2>/dev/null || fail "second bake"
    left=$(cd dir && find . -type f -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
    expected=".notes.txt.ABCDEF .ocean.0003.obj.toolong .pelagon.lock bake.json"
    for f in 0 1 2 3 4; do expected+=" displacement.000$f.exr foam.000$f.exr normal.000$f.exr"; done
    expected+=" notes.txt"
    expected=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort | tr '\n' ' ')
    [[ $left == "$expected" ]] || fail "after the second bake: $left"
    # A part removes temporaries of its own frames only.
    mkdir farm
    for name in .ocean.0001.obj.AAAAAA .ocean.0009.obj.BBBBBB; do printf 'stale\n' >"farm/$name"; done
    bake --grid-subs 3 --frames 0-11 --format obj --out farm --part 1/2 2>/dev/null || fail "part 1/2"
    [[ -e farm/.ocean.0001.obj.AAAAAA ]] && fail "part 1/2 kept a temporary of its own frame 1"
    [[ -e farm/.ocean.0009.obj.BBBBBB ]] || fail "part 1/2 removed a temporary of part 2's frame 9"
    ;;
lock-removed)
    # The folder's lock removed from under a running bake (a clean-up of dot
    # files): a second bake takes a fresh lock and bakes. The first, held on a
    # FIFO in place of its frame 5, then stops before its next file in one
    # line, exit 1, and removes nothing of the other's: never two writers
    # exiting 0, and bake.json matches its files. The second bake writes other
    # files, or the very names the first would write next.
    for second in "--frames 0-9 --format exr" "--frames 6-9 --format obj --seed 9" "--frames 6-9 --format obj,pc2 --seed 9"; do
        rm -rf race
        mkdir race
        hold race/ocean.0005.obj
        setsid "$pelagon" bake --grid-subs 4 --frames 0-9 --format obj --jobs 1 --out race 2>first.err &
        first=$!
        wait_held "$first" race/ocean.0005.obj
        rm race/.pelagon.lock
        read -ra options <<<"$second"
        timeout 60 "$pelagon" bake --grid-subs 4 "${options[@]}" --out race 2>second.err
        second_status=$?
        release race/ocean.0005.obj
        wait "$first"
        first_status=$?
        what="a bake of $second beside a bake whose lock was removed"
        [[ $second_status -eq 0 ]] || fail "$what: exit $second_status: $(cat second.err)"
        [[ $first_status -eq 1 ]] || fail "$what: the first exited $first_status: $(cat first.err)"
        [[ $(wc -l <first.err) -eq 1 ]] || fail "$what: not one line from the first: $(cat first.err)"
        grep -qF 'race/.pelagon.lock" was removed or replaced while this bake held it' first.err ||
            fail "$what: the first does not say its lock went: $(cat first.err)"
        bad=$(sidecar_mismatches race) || fail "$what: bake.json does not match: $bad"
        [[ -z $(temporaries race) ]] || fail "$what: temporaries left: $(temporaries race)"
        wait
    done
    # A part's own lock removed: the part stops the same way.
    rm -rf race
    mkdir -p race
    hold race/ocean.0002.obj
    setsid "$pelagon" bake --grid-subs 4 --frames 0-9 --format obj --jobs 1 --part 1/2 --out race 2>first.err &
    first=$!
    wait_held "$first" race/ocean.0002.obj
    rm race/parts/part-1-of-2.lock
    release race/ocean.0002.obj
    wait "$first"
    status=$?
    [[ $status -eq 1 ]] || fail "a part whose lock was removed: exit $status: $(cat first.err)"
    grep -qF 'race/parts/part-1-of-2.lock" was removed or replaced' first.err ||
        fail "a part whose lock was removed: $(cat first.err)"
    [[ -f race/ocean.0000.obj && -f race/ocean.0001.obj ]] || fail "the part removed its recorded frames"
    wait
    ;;
lock-links)
    # Symbolic links and other files where the bake keeps its locks and
    # records: refused in one line (exit 1) before anything is written, nothing
    # made where a link points, the file left as it was.
    files_of() { find "$@" -mindepth 1 ! -name .pelagon.lock -printf '%p %y %s %T@\n' | LC_ALL=C sort; }
    while IFS='|' read -r what setup run fragment; do
        rm -rf dir outside
        mkdir dir outside
        eval "$setup"
        before=$(files_of outside dir)
        read -ra mode <<<"$run"
        expect 1 "$fragment" timeout 60 "$pelagon" bake "${base[@]}" --out dir "${mode[@]}"
        [[ $(files_of outside dir) == "$before" ]] || fail "$what ($run): the folders changed: $(files_of outside dir)"
    done <<'EOF'
lock a dangling link|ln -s ../outside/made dir/.pelagon.lock||lock": it is a symbolic link, not a lock file
lock a dangling link, a part|ln -s ../outside/made dir/.pelagon.lock|--part 1/2|it is a symbolic link
lock a dangling link, a resume|ln -s ../outside/made dir/.pelagon.lock|--resume|it is a symbolic link
lock a link to a file|touch outside/file; ln -s ../outside/file dir/.pelagon.lock||it is a symbolic link
lock a FIFO|mkfifo dir/.pelagon.lock||lock": it is a FIFO, not a lock file
lock a folder|mkdir dir/.pelagon.lock||lock": it is a folder, not a lock file
part lock a dangling link|mkdir dir/parts; ln -s ../../outside/made dir/parts/part-1-of-2.lock|--part 1/2|part-1-of-2.lock": it is a symbolic link
parts a link to a folder|ln -s ../outside dir/parts||dir/parts" is a symbolic link, not a folder
parts a link, a part|ln -s ../outside dir/parts|--part 2/2|dir/parts" is a symbolic link, not a folder
parts a link, a gather|ln -s ../outside dir/parts|--gather|dir/parts" is a symbolic link, not a folder
parts a link, a resume|ln -s ../outside dir/parts|--resume|dir/parts" is a symbolic link, not a folder
parts a dangling link|ln -s ../outside/none dir/parts||dir/parts" is a symbolic link, not a folder
parts a file|printf 'mine\n' >dir/parts||dir/parts" is a file, not a folder
parts a file, a gather|printf 'mine\n' >dir/parts|--gather|dir/parts" is a file, not a folder
EOF
    ;;
parts-kept)
    # DIR/parts holds a user's files beside the records: a plain bake, a
    # gather and a resume remove only the names a bake writes there (records,
    # journals, point stores, lock files, their temporaries), and the folder
    # only when that leaves it empty.
    mkdir one
    reference one "${base[@]}"
    mine() {
        mkdir -p "$1/parts/mine"
        printf 'notes\n' >"$1/parts/notes.txt"
        printf 'inner\n' >"$1/parts/mine/inner.txt"
        printf 'copy\n' >"$1/parts/part-1-of-2.json.bak"
        printf 'keep\n' >"$1/parts/.notes.txt.ABCDEF"
    }
    left() { (cd "$1/parts" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' '); }
    expected=".notes.txt.ABCDEF mine mine/inner.txt notes.txt part-1-of-2.json.bak "
    for run in plain gather resume-gathered resume-parts; do
        dir=$run
        mkdir "$dir"
        run_parts "$dir" "1 2" "${base[@]}"
        printf 'stale\n' >"$dir/parts/.part-1-of-2.json.Ab12Cd"
        case $run in
        plain) mine "$dir"; bake "${base[@]}" --out "$dir" 2>err || fail "$run: $(cat err)" ;;
        gather) mine "$dir"; bake "${base[@]}" --out "$dir" --gather 2>err || fail "$run: $(cat err)" ;;
        resume-gathered)
            bake "${base[@]}" --out "$dir" --gather 2>err || fail "$run: gather: $(cat err)"
            mine "$dir"
            printf '{}\n' >"$dir/parts/part-1-of-2.json"
            bake "${base[@]}" --out "$dir" --resume 2>err || fail "$run: $(cat err)"
            ;;
        resume-parts) mine "$dir"; bake "${base[@]}" --out "$dir" --resume 2>err || fail "$run: $(cat err)" ;;
        esac
        [[ $(left "$dir") == "$expected" ]] || fail "$run: parts/ holds: $(left "$dir")"
        rm -rf "$dir/parts"
        same_folder one "$dir" "$run beside a user's files in parts/"
    done
    # Only the program's names: parts/ goes when they were all it held.
    mkdir clean
    run_parts clean "1 2" "${base[@]}"
    bake "${base[@]}" --out clean --gather 2>err || fail "gather: $(cat err)"
    [[ -e clean/parts ]] && fail "the gather left parts/: $(ls -A clean/parts)"
    ;;
interrupted-frames)
    # Frames a worker renamed into place whose reports the bake has not read:
    # both workers held on FIFOs at frames 0 and 1 (the first two runs of
    # tasks), the bake stopped with SIGSTOP while they wait, then released, so
    # that they rename frames 2-7 with nobody reading. SIGTERM then leaves no
    # frame file that the journal does not list; after SIGKILL, the next bake
    # of other options removes the frames no record lists.
    long=(--grid-subs 4 --frames 0-7 --format obj --jobs 2)
    for how in TERM KILL; do
        dir=$how
        mkdir "$dir"
        hold "$dir/ocean.0000.obj" "$dir/ocean.0001.obj"
        setsid "$pelagon" bake "${long[@]}" --out "$dir" 2>"$dir.err" &
        pid=$!
        wait_held "$pid" "$dir/ocean.0000.obj" "$dir/ocean.0001.obj"
        kill -STOP "$pid"
        release "$dir/ocean.0000.obj" "$dir/ocean.0001.obj"
        tries=1200
        while ((tries-- > 0)) && [[ $(find "$dir" -maxdepth 1 -type f -name 'ocean.*.obj' | wc -l) -lt 6 ]]; do sleep 0.05; done
        [[ $(find "$dir" -maxdepth 1 -type f -name 'ocean.*.obj' | wc -l) -eq 6 ]] || fail "$how: the workers did not rename frames 2-7"
        if [[ $how == TERM ]]; then
            kill -TERM "$pid"
            kill -CONT "$pid"
            wait "$pid"
            status=$?
            [[ $status -eq 143 ]] || fail "$how: exit $status: $(cat "$dir.err")"
            stray=$(unrecorded_frames "$dir")
            [[ -z $stray ]] || fail "$how: frames no journal lists: $stray"
            [[ -z $(temporaries "$dir") ]] || fail "$how: temporaries left: $(temporaries "$dir")"
        else
            kill_session "$pid"
            [[ -n $(unrecorded_frames "$dir") ]] || fail "$how: the killed bake left no frame to clear"
            bake --grid-subs 3 --frames 0-3 --format exr --out "$dir" 2>err || fail "$how: the next bake: $(cat err)"
            left=$(find "$dir" -maxdepth 1 -type f -name 'ocean.*' -printf '%P ')
            [[ -z $left ]] || fail "$how: the next bake left the killed bake's frames: $left"
            bad=$(sidecar_mismatches "$dir") || fail "$how: bake.json does not match: $bad"
        fi
        # The FIFOs are not the program's files: they stay.
        [[ -p $dir/ocean.0000.obj && -p $dir/ocean.0001.obj ]] || fail "$how: a FIFO in place of a frame was removed"
        wait
    done
    ;;
dead-worker)
    # One worker killed: the others stop after the frames in progress, and the
    # bake fails with one line. The bake is held at frame 3 (five digits, as
    # its last frame has) until the worker is killed, and long enough (100 000
    # frames of a small grid) that stopping after the frames in progress leaves
    # most of it unbaked.
    mkdir dir
    hold dir/ocean.00003.obj
    setsid "$pelagon" bake --grid-subs 3 --frames 0-99999 --format obj,exr --out dir --jobs 4 2>err &
    pid=$!
    wait_held "$pid" dir/ocean.00003.obj
    worker=$(pgrep -P "$pid" | head -n 1)
    [[ -n $worker ]] && kill -KILL "$worker"
    release dir/ocean.00003.obj
    wait "$pid"
    status=$?
    [[ $status -eq 1 ]] || fail "exit $status after a worker was killed: $(cat err)"
    grep -q "killed by signal 9" err || fail "the message does not say the worker was killed: $(cat err)"
    [[ $(grep -vc '^bake' err) -eq 1 ]] || fail "not one error line: $(cat err)"
    baked=$(find dir -name 'ocean.*.obj' | wc -l)
    ((baked < 50000)) || fail "$baked of 100000 frames baked after a worker died"
    [[ -n $(pgrep -s "$pid") ]] && fail "processes left: $(pgrep -s "$pid" | tr '\n' ' ')"
    ;;
summary)
    # Off a terminal a bake ends with one line: frames, files (the sidecar
    # included), bytes, seconds and frames per second; --quiet silences it.
    mkdir dir
    bake "${base[@]}" --out dir 2>err || fail "bake: $(cat err)"
    files=$(find dir -type f ! -name .pelagon.lock | wc -l)
    bytes=$(find dir -type f ! -name .pelagon.lock -printf '%s\n' | awk '{ s += $1 } END { print s }')
    line=$(cat err)
    [[ $line =~ ^bake:\ 12\ frames,\ $files\ files,\ $bytes\ bytes,\ [0-9]+\.[0-9]\ s,\ [0-9]+\.[0-9]\ frames/s$ ]] ||
        fail "summary: '$line' (expected 12 frames, $files files, $bytes bytes)"
    bake "${base[@]}" --out dir --quiet 2>err || fail "quiet bake"
    [[ -s err ]] && fail "--quiet printed: $(cat err)"
    ;;
motion)
    # The sidecar's motion, and the warning for a bake that does not move: a
    # loop shorter than the period of the fastest wave freezes the surface.
    mkdir moving frozen
    bake --grid-subs 4 --loop --loop-time 10 --fps 2 --format exr --out moving 2>err || fail "moving: $(cat err)"
    grep -q warning err && fail "a moving bake warned: $(cat err)"
    python3 - moving/bake.json <<'EOF' || fail "moving: motion $(grep -A3 '"motion"' moving/bake.json | tr -d ' \n')"
import json, sys
m = json.load(open(sys.argv[1]))["motion"]
sys.exit(0 if m["largestStep"] > 0 and m["largestChange"] >= m["largestStep"] else 1)
EOF
    for run in "" "--quiet" "--dry-run"; do
        read -ra mode <<<"$run"
        bake --grid-subs 4 --loop --loop-time 2 --format exr --out frozen "${mode[@]}" >out 2>err ||
            fail "frozen $run: $(cat err)"
        [[ $(grep -c '^pelagon bake: warning: ' err) -eq 1 ]] || fail "frozen $run: no warning line: $(cat err)"
        grep -q -- '--time-scale' err || fail "frozen $run: the warning does not say what would move it: $(cat err)"
    done
    python3 - frozen/bake.json <<'EOF' || fail "frozen: motion $(grep -A3 '"motion"' frozen/bake.json | tr -d ' \n')"
import json, sys
m = json.load(open(sys.argv[1]))["motion"]
sys.exit(0 if m["largestStep"] == 0 and m["largestChange"] == 0 else 1)
EOF
    # What the warning offers is measured: each loop time and time scale it
    # names, baked, moves and does not warn, and the warning says how far the
    # sea then moves. Rows: the still bake, and the options it must offer.
    while IFS='|' read -r still offers; do
        read -ra args <<<"$still"
        bake --grid-subs 5 "${args[@]}" --dry-run --out offer >out 2>err || fail "$still: $(cat err)"
        warning=$(cat err)
        [[ $warning == *"moves it up to "*"(heights up to "* ]] || fail "$still: no measured motion: $warning"
        for option in $offers; do
            value=$(sed -n "s/.*$option \([0-9.e+-]*\).*/\1/p" <<<"$warning")
            [[ -n $value ]] || { fail "$still: no $option offered: $warning"; continue; }
            # The offered option replaces the bake's own.
            baked=()
            for ((i = 0; i < ${#args[@]}; i++)); do
                if [[ ${args[i]} == "$option" ]]; then ((i++)); else baked+=("${args[i]}"); fi
            done
            rm -rf offer
            bake --grid-subs 5 "${baked[@]}" "$option" "$value" --format pc2 --out offer 2>err ||
                fail "$still with $option $value: $(cat err)"
            grep -q warning err && fail "$still: the offered $option $value warns: $(cat err) (offered: $warning)"
        done
    done <<'ROWS'
--loop --loop-time 2 --time-scale 1|--loop-time --time-scale
--loop --loop-time 2.4 --time-scale 1|--loop-time --time-scale
--loop --loop-time 1 --time-scale 2|--loop-time --time-scale
--loop --loop-time 2 --fps 24 --time-scale 1|--loop-time --time-scale
--loop --loop-time 2 --time-scale 1 --wind-speed 300 --small-wave-length 2|--loop-time --time-scale
--loop --loop-time 2 --time-scale 0|--time-scale
--frames 0-9 --time-scale 0.0001|--time-scale
--frames 0-1 --fps 4800 --time-scale 1|--time-scale
--frames 0-2 --fps 4800 --time-scale 0.5|--time-scale
ROWS
    ;;
farm-submit)
    # Without a cluster: the scripts --no-submit writes, and sbatch missing or
    # refusing (an empty configuration) as one line, exit 1.
    small=(--frames 0-11 --format obj,pc2 --scene "my scene.json")
    "$pelagon" scene new --grid-subs 3 --out "my scene.json" || fail "scene new"
    "$pelagon" farm submit --parts 3 --cpus 2 --partition sea --time 1:00:00 --sbatch-arg=--account=waves \
        --no-submit "${small[@]}" --out sub >out 2>err || fail "--no-submit: $(cat err)"
    [[ ! -s err && $(wc -l <out) -eq 2 ]] || fail "--no-submit printed: $(cat out err)"
    [[ $(head -n 1 out) == "sbatch --parsable $PWD/sub.farm/parts.sbatch" ]] || fail "first line: $(head -n 1 out)"
    [[ $(tail -n 1 out) == "sbatch --parsable --dependency=afterany:JOBID $PWD/sub.farm/gather.sbatch" ]] ||
        fail "second line: $(tail -n 1 out)"
    for line in "#SBATCH --array=1-3" "#SBATCH --cpus-per-task=2" "#SBATCH --partition=sea" \
        "#SBATCH --time=1:00:00" "#SBATCH --account=waves" "#SBATCH --output=\"$PWD/sub.farm/slurm.log\"" \
        "#SBATCH --no-requeue" "exec >>$PWD/sub.farm/part-\"\$part\"-of-3.log 2>&1"; do
        grep -qxF -- "$line" sub.farm/parts.sbatch || fail "parts.sbatch has no line $line"
    done
    # The gather: 4 CPUs by default, however few the parts have; requeued.
    for line in "#SBATCH --cpus-per-task=4" "#SBATCH --requeue" "exec >>$PWD/sub.farm/gather.log 2>&1"; do
        grep -qxF -- "$line" sub.farm/gather.sbatch || fail "gather.sbatch has no line $line"
    done
    grep -qxF -- "cd $PWD || exit 1" sub.farm/parts.sbatch || fail "parts.sbatch does not run here"
    grep -qF -- "--scene 'my scene.json'" sub.farm/parts.sbatch || fail "parts.sbatch: the scene is not as given"
    grep -qF -- "--out $PWD/sub --plugin /" sub.farm/parts.sbatch || fail "parts.sbatch: the folder or module"
    grep -qF -- 'farm part --frames' sub.farm/parts.sbatch || fail "parts.sbatch: not farm part"
    grep -qF -- '--part "$part/3" --jobs 2' sub.farm/parts.sbatch || fail "parts.sbatch: the part"
    grep -qF -- 'farm gather --frames' sub.farm/gather.sbatch || fail "gather.sbatch: not farm gather"
    grep -qF -- '--round "${1:-0}" --retries 2 --jobs 4' sub.farm/gather.sbatch || fail "gather.sbatch: the gather"
    [[ -e sub ]] && fail "--no-submit made the bake's folder"
    # The scripts run as farm tasks would, from anywhere, and give the bake
    # of the same options on one machine, bake.json included.
    for k in 1 2 3; do
        (cd / && SLURM_ARRAY_TASK_ID=$k sh "$OLDPWD/sub.farm/parts.sbatch") ||
            fail "parts.sbatch as task $k: $(cat "sub.farm/part-$k-of-3.log")"
    done
    [[ $(head -n 1 sub.farm/part-3-of-3.log) == "bake part 3/3: frames 8-11" ]] ||
        fail "task 3 said: $(cat sub.farm/part-3-of-3.log)"
    (cd / && sh "$OLDPWD/sub.farm/gather.sbatch") || fail "gather.sbatch: $(cat sub.farm/gather.log)"
    mkdir one
    reference one "${small[@]}"
    same_folder one sub "a farm bake of a scene"
    # --point-stores reaches every part: each keeps its store, the same bytes.
    "$pelagon" farm submit --parts 3 --no-submit "${small[@]}" --point-stores --out stores >out 2>err ||
        fail "--no-submit --point-stores: $(cat err)"
    grep -qF -- "--point-stores" stores.farm/parts.sbatch || fail "parts.sbatch lost --point-stores"
    for k in 1 2 3; do
        (cd / && SLURM_ARRAY_TASK_ID=$k sh "$OLDPWD/stores.farm/parts.sbatch") 2>task.err ||
            fail "parts.sbatch with --point-stores as task $k: $(cat task.err)"
    done
    [[ -f stores/parts/part-2-of-3.points && ! -e stores/parts/ocean.pc2 ]] ||
        fail "parts given --point-stores wrote: $(ls stores/parts | tr '\n' ' ')"
    (cd / && sh "$OLDPWD/stores.farm/gather.sbatch") 2>task.err || fail "gather.sbatch of stores: $(cat task.err)"
    same_folder one stores "a farm bake of parts keeping stores"
    expect 1 "pelagon farm submit: cannot run sbatch: No such file or directory" \
        env PATH=/nonexistent "$pelagon" farm submit --parts 3 "${small[@]}" --out nosbatch
    # The farm's record of an earlier submission that does not read is named,
    # never taken for none: the folder may have a farm bake running.
    mkdir damaged.farm
    for text in '{"format": "pelagon-farm-jobs"' '[]' \
        '{"format":"pelagon-farm-jobs","formatVersion":1,"parts":2,"frames":12,"arraySize":1000,"retries":2,"jobs":[{"id":"1;x","role":"parts","round":0}]}'; do
        printf '%s' "$text" >damaged.farm/jobs.json
        expect 1 "pelagon farm submit: \"$PWD/damaged.farm/jobs.json\": " \
            "$pelagon" farm submit --parts 3 "${small[@]}" --out damaged
    done
    if command -v sbatch >/dev/null; then
        : >empty.conf
        expect 1 "pelagon farm submit: sbatch refused the parts: " \
            env SLURM_CONF="$PWD/empty.conf" "$pelagon" farm submit --parts 3 "${small[@]}" --out refused
    fi
    ;;
unreadable | unreadable-mode | unreadable-descriptors)
    # A file that is there but cannot be read is no part to run again: the
    # gather and a resume name it with the system's reason, exit 1, call no part
    # missing or damaged, and make nothing again. The parts keep stores
    # (--point-stores), so that a store that cannot be read is among the cases;
    # a frame file is read by a gather only with --verify.
    base+=(--point-stores)
    mkdir farm
    run_parts farm "1 2 3 4" "${base[@]}"
    identities farm >before
    unchanged() {
        identities farm >after
        cmp -s before after || fail "$1 rewrote: $(diff before after | grep '^>' | head -4 | tr '\n' ' ')"
    }
    if [[ $case_name == unreadable-mode ]]; then
        # A frame file and a vertex store of mode 000. Root reads any file, so a
        # root runs the program without the capabilities that pass over modes.
        reader=()
        if (($(id -u) == 0)); then
            command -v setpriv >/dev/null || { echo "SKIPPED: root without setpriv reads a file of mode 000" >&2; exit 77; }
            reader=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
        fi
        chmod 000 farm/foam.0007.png
        if "${reader[@]}" cat farm/foam.0007.png >/dev/null 2>&1; then
            echo "SKIPPED: a file of mode 000 can be read here" >&2
            exit 77
        fi
        expect 1 'bake: cannot read "farm/foam.0007.png": Permission denied' \
            "${reader[@]}" "$pelagon" bake "${base[@]}" --out farm --gather --verify
        expect 1 'bake: cannot read "farm/foam.0007.png": Permission denied' \
            "${reader[@]}" "$pelagon" bake "${base[@]}" --out farm --part 3/4 --resume --quiet
        chmod 644 farm/foam.0007.png
        chmod 000 farm/parts/part-2-of-4.points
        expect 1 'bake: cannot read "farm/parts/part-2-of-4.points": Permission denied' \
            "${reader[@]}" "$pelagon" bake "${base[@]}" --out farm --gather
        expect 1 'bake: cannot read "farm/parts/part-2-of-4.points": Permission denied' \
            "${reader[@]}" "$pelagon" bake "${base[@]}" --out farm --part 2/4 --resume --quiet
        chmod 644 farm/parts/part-2-of-4.points
        unchanged "a part resumed with a file it cannot read"
    elif [[ $case_name == unreadable ]]; then
        # A folder in place of a frame file and of a vertex store.
        mv farm/ocean.0004.obj ocean.0004.obj
        mkdir farm/ocean.0004.obj
        expect 1 'bake: cannot read "farm/ocean.0004.obj": Is a directory' bake "${base[@]}" --out farm --gather
        expect 1 'bake: cannot read "farm/ocean.0004.obj": Is a directory' \
            bake "${base[@]}" --out farm --part 2/4 --resume --quiet
        rmdir farm/ocean.0004.obj
        mv ocean.0004.obj farm/
        mv farm/parts/part-3-of-4.points points
        mkdir farm/parts/part-3-of-4.points
        expect 1 'bake: cannot read "farm/parts/part-3-of-4.points": Is a directory' bake "${base[@]}" --out farm --gather
        expect 1 'bake: cannot read "farm/parts/part-3-of-4.points": Is a directory' \
            bake "${base[@]}" --out farm --part 3/4 --resume --quiet
        rmdir farm/parts/part-3-of-4.points
        mv points farm/parts/part-3-of-4.points
        unchanged "a part resumed with a folder in place of a file"
    else
        # No file descriptor free (EMFILE) at some point of the checks: whichever
        # file then fails is named; with fewer descriptors than the parts' four
        # stores the gather cannot succeed, with eight workers or one.
        said=0
        for limit in 5 6 7 8; do
            for jobs in 1 8; do
                (ulimit -n $limit && exec "$pelagon" bake "${base[@]}" --out farm --gather --jobs $jobs) 2>err
                code=$?
                [[ $code -eq 1 && $(wc -l <err) -eq 1 ]] || fail "gather under ulimit -n $limit: exit $code: $(cat err)"
                grep -q 'missing or damaged' err && fail "gather under ulimit -n $limit: $(cat err)"
                grep -q '^pelagon bake: cannot read "farm/[^"]*": Too many open files$' err && said=1
            done
        done
        ((said)) || fail "no gather under ulimit -n said which file it could not open"
        # A part resumed or baked again without file descriptors, failing
        # wherever they run out (reading its record, making its journal or its
        # vertex store, writing its record again), keeps its record: a resume
        # with enough rebakes nothing.
        identities farm >before
        said=0
        for limit in 5 6 7 8 9; do
            for run in "--resume --jobs 1" "--resume --jobs 8" "--jobs 1" "--jobs 8"; do
                read -ra mode <<<"$run"
                (ulimit -n $limit && exec "$pelagon" bake "${base[@]}" --out farm --part 2/4 "${mode[@]}" --quiet) 2>err
                code=$?
                [[ $code -eq 1 && $(wc -l <err) -eq 1 || $code -eq 0 && ! -s err ]] ||
                    fail "part 2/4 $run under ulimit -n $limit: exit $code: $(cat err)"
                [[ -f farm/parts/part-2-of-4.json ]] ||
                    fail "part 2/4 $run under ulimit -n $limit removed its record: $(cat err)"
                grep -q '^pelagon bake: cannot write "farm/parts/part-2-of-4.journal": Too many open files$' err && said=1
                # A run that got through rewrote the part's files (the same
                # bytes): what follows compares with them.
                ((code == 0)) && identities farm >before
            done
        done
        ((said)) || fail "no resume of part 2/4 under ulimit -n failed making its journal"
        bake "${base[@]}" --out farm --part 2/4 --resume 2>err || fail "resume of part 2/4: $(cat err)"
        unchanged "a part resumed after resumes without file descriptors"
        # A gathered folder resumed without file descriptors rebakes nothing.
        bake "${base[@]}" --out farm --gather 2>err || fail "gather: $(cat err)"
        identities farm >before
        for limit in 5 6 7; do
            (ulimit -n $limit && exec "$pelagon" bake "${base[@]}" --out farm --resume --jobs 8) 2>err
            code=$?
            [[ $code -le 1 && $(wc -l <err) -le 1 ]] || fail "resume of the gathered folder under ulimit -n $limit: exit $code: $(cat err)"
        done
        unchanged "a gathered folder resumed without file descriptors"
    fi
    ;;
file-size-limit)
    # Under a file size limit (ulimit -f, in KiB in bash) a write past it fails
    # (EFBIG, the program ignores SIGXFSZ): one line naming the file, exit 1, no
    # temporary, and what was recorded kept. A worker's frame (an OBJ of 7.3 KiB
    # under 4 KiB) and the gather's bake.json (12 KiB under 10 KiB).
    mkdir one whole farm
    reference one "${base[@]}"
    expect 1 "File too large" bash -c 'ulimit -f 4 && exec "$0" "$@"' "$pelagon" bake "${base[@]}" --out whole --jobs 2
    # The first file past the limit is a frame's, or the point cache the frames
    # go into, given its whole size first.
    grep -q 'cannot write "whole/\(ocean\.00[01][0-9]\.obj\|parts/ocean\.\(pc2\|mdd\)\)": File too large' expect.err ||
        fail "the bake said: $(cat expect.err)"
    [[ -n $(temporaries whole) ]] && fail "the limited bake left temporaries: $(temporaries whole)"
    bake "${base[@]}" --out whole --resume 2>err || fail "resume without the limit: $(cat err)"
    same_folder one whole "a bake stopped by the size limit, resumed"
    run_parts farm "1 2" "${base[@]}"
    expect 1 "File too large" bash -c 'ulimit -f 10 && exec "$0" "$@"' "$pelagon" bake "${base[@]}" --out farm --gather
    # The caches were written by the parts; bake.json (12 KiB) is the gather's.
    grep -q 'cannot write "farm/\(ocean\.\(pc2\|mdd\)\|bake\.json\)": File too large' expect.err ||
        fail "the gather said: $(cat expect.err)"
    [[ -n $(temporaries farm) ]] && fail "the limited gather left temporaries: $(temporaries farm)"
    bake "${base[@]}" --out farm --gather 2>err || fail "gather without the limit: $(cat err)"
    same_folder one farm "a gather stopped by the size limit, gathered again"
    ;;
process-limit)
    # Under a limit on the user's processes (ulimit -u, which counts threads)
    # a worker that cannot start the threads of its EXR pool compresses alone:
    # the same bytes. Root is not held to the limit, so the bake runs as a user
    # id of its own that has no other process, under a limit that lets the
    # program and its workers start and no thread more.
    (($(id -u) == 0)) || { echo "SKIPPED: needs root, to run the bake as a user of its own" >&2; exit 77; }
    command -v setpriv >/dev/null || { echo "SKIPPED: no setpriv" >&2; exit 77; }
    (($(nproc) >= 2)) || { echo "SKIPPED: one CPU, so no thread pool to refuse" >&2; exit 77; }
    chmod 755 "$scratch"
    mkdir -m 777 limited
    uid=$((200000 + $$ % 100000))
    # The build may lie in a folder that user cannot enter (a clone in /root):
    # it runs a copy of the program and its libraries, laid out as built.
    mkdir -p -m 755 program/bin program/lib
    cp "$pelagon" program/bin/
    cp "$(dirname "$pelagon")"/../lib/*.so program/lib/
    chmod -R a+rX program
    own_program=$PWD/program/bin/$(basename "$pelagon")
    small=(--grid-subs 4 --frames 0-5 --format exr,obj --quiet)
    mkdir one
    reference one "${small[@]}"
    for jobs in 1 2; do
        (($(nproc) >= 2 * jobs)) || continue
        setpriv --reuid="$uid" --regid="$uid" --clear-groups \
            env LD_LIBRARY_PATH="$PWD/program/lib" bash -c 'ulimit -u "$1" && shift && exec "$@"' _ $((jobs + 1)) \
            "$own_program" bake "${small[@]}" --jobs "$jobs" --out "limited/$jobs" >out 2>err
        status=$?
        [[ $status -eq 0 && ! -s err ]] || fail "--jobs $jobs under ulimit -u $((jobs + 1)): exit $status: $(cat err)"
        same_folder one "limited/$jobs" "--jobs $jobs without threads"
    done
    ;;
closed-stderr)
    # Standard error a pipe whose reader has gone (descriptor 4: the FIFO's one
    # reader closed before anything runs). Its lines (what a part bakes, the
    # summary, a warning) are lost and change nothing: parts, the gather, a
    # whole bake and its resume exit 0 with the reference's bytes, a bake that
    # fails exits as it would. Standard output is a command's result: a closed
    # pipe there fails it (exit 1).
    mkfifo pipe
    exec 3<>pipe 4>pipe 3<&-
    mkdir one farm whole
    reference one "${base[@]}"
    for k in 1 2 3; do
        bake "${base[@]}" --out farm --part "$k/3" >&4 2>&4 || fail "part $k/3 with standard error closed: exit $?"
    done
    bake "${base[@]}" --out farm --gather 2>&4 || fail "gather with standard error closed: exit $?"
    same_folder one farm "parts and gather with standard error closed"
    bake "${base[@]}" --out whole 2>&4 || fail "bake with standard error closed: exit $?"
    same_folder one whole "a bake with standard error closed"
    bake "${base[@]}" --out whole --resume 2>&4 || fail "resume with standard error closed: exit $?"
    bake --grid-subs 3 --loop --loop-time 2 --format exr --out frozen 2>&4 || fail "a bake that warns: exit $?"
    printf 'a file\n' >file
    bake "${base[@]}" --out file 2>err
    open=$?
    bake "${base[@]}" --out file 2>&4
    closed=$?
    [[ $open -ne 0 && $closed -eq $open ]] || fail "a failing bake: exit $closed with standard error closed, $open open"
    expect 1 "cannot write standard output: Broken pipe" bash -c 'exec "$@" >&4' _ "$pelagon" bake "${base[@]}" --dry-run
    expect 1 "Broken pipe" bash -c 'exec "$@" >&4' _ "$pelagon" mesh --grid-subs 3 --out -
    exec 4>&-
    ;;
jobs-default)
    # The default number of workers follows the CPUs the process may run on.
    command -v taskset >/dev/null || { echo "SKIPPED: no taskset" >&2; exit 77; }
    taskset -c 0 "$pelagon" bake --grid-subs 3 --frames 0-9 --dry-run >one || fail "dry run on one CPU"
    grep -q '^workers  1 process' one || fail "one CPU: $(grep workers one)"
    if (($(nproc --all) >= 2)); then
        taskset -c 0,1 "$pelagon" bake --grid-subs 3 --frames 0-9 --dry-run >two || fail "dry run on two CPUs"
        grep -q '^workers  2 processes' two || fail "two CPUs: $(grep workers two)"
    fi
    ;;
farm-status)
    # farm status from the records alone: the counts of each part against its
    # record, whether it runs (its lock held), the whole bake's frames, and the
    # exit code: 0 complete, 1 missing or damaged, 3 running.
    # JSON figures as "state done planned part:state:recorded/planned ...".
    status_of() {
        "$pelagon" farm status --json "$1" >status.json
        local code=$?
        python3 - status.json "$code" <<'EOF'
import json, sys
s = json.load(open(sys.argv[1]))
parts = " ".join("%s:%s:%d/%d" % (p["part"], p["state"], p["recorded"], p["planned"]) for p in s["partList"])
print(sys.argv[2], s["state"], s["frames"]["done"], s["frames"]["planned"], parts)
EOF
    }
    expect_status() {
        local got
        got=$(status_of "$1")
        [[ $got == "$2" ]] || fail "farm status $1: '$got', expected '$2'"
    }
    long=(--grid-subs 5 --frames 0-239 --format obj,exr)
    mkdir whole farm held run
    bake "${base[@]}" --out whole 2>/dev/null || fail "whole bake"
    expect_status whole "0 complete 12 12 "
    "$pelagon" farm status whole >status.txt || fail "farm status of a bake on one machine: exit $?"
    grep -qxF "\"$PWD/whole\": complete; gathered (bake.json)" status.txt || fail "status: $(cat status.txt)"
    # Parts 1 and 3 of 4 run by hand: 2 and 4 are missing.
    for k in 1 3; do bake "${base[@]}" --out farm --part "$k/4" 2>/dev/null || fail "part $k/4"; done
    expect_status farm "1 incomplete 6 12 1/4:finished:3/3 2/4:missing:0/3 3/4:finished:3/3 4/4:missing:0/3"
    # Part 1 of 2 of a longer bake held at frame 100 with frames recorded:
    # running, exit 3, the journal's frames counted (between the counts read
    # before and after, as the other worker goes on).
    hold run/ocean.0100.obj
    setsid "$pelagon" bake "${long[@]}" --out run --part 1/2 --jobs 2 2>/dev/null &
    pid=$!
    wait_held "$pid" run/ocean.0100.obj
    wait_recorded run 1-of-2 4 60 "$pid" || fail "part 1/2 recorded no frames before it was held"
    before=$(recorded_frames run 1-of-2)
    got=$(status_of run)
    after=$(recorded_frames run 1-of-2)
    n=$(sed -n 's|^3 running \([0-9]*\) 240 1/2:running:\1/120 2/2:missing:0/120$|\1|p' <<<"$got")
    if [[ -z $n ]] || ((n < before || n > after)); then
        fail "a part held: '$got' (recorded $before, then $after)"
    fi
    kill_session "$pid"
    release run/ocean.0100.obj
    rm run/ocean.0100.obj
    # Killed: its frames recorded, the part missing, nothing runs.
    n=$(recorded_frames run 1-of-2)
    expect_status run "1 incomplete $n 240 1/2:missing:$n/120 2/2:missing:0/120"
    # A byte of part 3's record changed: damaged, and the line says why.
    sed -i '0,/"frame": 6/s//"frame": 7/' farm/parts/part-3-of-4.json
    got=$(status_of farm)
    [[ $got == "1 incomplete 3 12 1/4:finished:3/3 2/4:missing:0/3 3/4:damaged:0/3 4/4:missing:0/3" ]] ||
        fail "a damaged record: '$got'"
    "$pelagon" farm status farm >status.txt
    grep -q "^part 3/4 (frames 6-8): 0 of 3 frames recorded, damaged (\"$PWD/farm/parts/part-3-of-4.json\": " \
        status.txt || fail "the damaged part's line: $(cat status.txt)"
    # A bake on one machine held: it runs; its one part's journal is counted.
    hold held/ocean.0100.obj
    setsid "$pelagon" bake "${long[@]}" --out held --jobs 2 2>/dev/null &
    pid=$!
    wait_held "$pid" held/ocean.0100.obj
    got=$(status_of held)
    [[ $got =~ ^3\ running\ [0-9]+\ 240\ 1/1:missing:[0-9]+/240$ ]] || fail "a bake held: '$got'"
    kill_session "$pid"
    release held/ocean.0100.obj
    expect 1 "pelagon farm status: there is no folder \"$PWD/nothing\"" "$pelagon" farm status nothing
    expect 2 "pelagon farm status: " "$pelagon" farm status
    ;;
farm-waits)
    # What the farm's scripts run waits while another process holds what it
    # needs (a node that stopped and went on): a part for its part's lock, a
    # gather for the folder's. The other process here is a holder of the lock
    # files' first byte, as the bake takes it beside its flock.
    lock_holder() {
        python3 - "$1" "$2" "$3" <<'EOF' &
import fcntl, os, signal, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o666)
fcntl.lockf(fd, fcntl.LOCK_EX if sys.argv[2] == "exclusive" else fcntl.LOCK_SH, 1, 0)
open(sys.argv[3], "w").close()
signal.pause()
EOF
        holder=$!
        await "the lock holder of $1" "$holder" test -e "$3"
    }
    mkdir one
    reference one "${base[@]}"
    for k in 1 3 4; do bake "${base[@]}" --out farm --part "$k/4" 2>/dev/null || fail "part $k/4"; done
    lock_holder farm/parts/part-2-of-4.lock exclusive part.held
    "$pelagon" farm part "${base[@]}" --out farm --part 2/4 >part.out 2>part.err &
    part=$!
    await "farm part saying it waits" "$part" grep -q "is held by another process" part.out
    [[ $(recorded_frames farm 2-of-4) -eq 0 ]] || fail "farm part baked while its part was held"
    kill "$holder"
    wait "$part" || fail "farm part after the wait: $(cat part.out part.err)"
    grep -qxF "pelagon farm part: part 2/4 of \"$PWD/farm\" is free again" part.out || fail "farm part: $(cat part.out)"
    # The gather waits while a part holds the folder shared.
    lock_holder farm/.pelagon.lock shared folder.held
    "$pelagon" farm gather "${base[@]}" --out farm >gather.out 2>gather.err &
    gather=$!
    await "farm gather saying it waits" "$gather" grep -q "is held by another process" gather.out
    [[ -e farm/bake.json ]] && fail "the gather wrote bake.json while a part held the folder"
    kill "$holder"
    wait "$gather" || fail "farm gather after the wait: $(cat gather.out gather.err)"
    same_folder one farm "parts and a gather that waited"
    ;;
farm-gather-fails)
    # farm gather with a part missing and no rounds left, or no sbatch to
    # submit it again with: one line naming the part and the one command that
    # finishes the bake, exit 1, and nothing gathered.
    finish="sbatch $PWD/farm.farm/gather.sbatch finishes the bake"
    for k in 1 3; do bake "${base[@]}" --out farm --part "$k/3" 2>/dev/null || fail "part $k/3"; done
    expect 1 "pelagon farm gather: part 2/3 (frames 4-7) is missing or damaged ($(printf 'their logs are in "%s"' "$PWD/farm.farm")); once what stops it is mended, $finish" \
        "$pelagon" farm gather --retries 0 "${base[@]}" --out farm
    expect 1 "pelagon farm gather: part 2/3 (frames 4-7) is missing or damaged after 2 rounds of submitting it again" \
        "$pelagon" farm gather --round 2 --retries 2 "${base[@]}" --out farm
    expect 1 "pelagon farm gather: part 2/3 (frames 4-7) is missing or damaged; submitting it again failed (cannot run sbatch: No such file or directory); $finish" \
        env PATH=/nonexistent "$pelagon" farm gather --retries 1 "${base[@]}" --out farm
    [[ -e farm/bake.json ]] && fail "a failed farm gather wrote bake.json"
    ;;
farm-paths)
    # Folders of any bytes but control characters go into the scripts quoted:
    # run as farm tasks would, they bake the bytes of the same bake on one
    # machine. A control character is refused, as it would start a line.
    small=(--grid-subs 3 --frames 0-5 --format obj,pc2)
    mkdir one
    reference one "${small[@]}"
    for name in "shot 010/it's \$HOME" "a\\b\"c%d\`e #f \$(g)" "-lead*?[x]"; do
        mkdir -p "./$name"
        rmdir "./$name"
        "$pelagon" farm submit --parts 2 --no-submit "${small[@]}" --out "./$name" >/dev/null 2>err ||
            { fail "--no-submit into $name: $(cat err)"; continue; }
        for k in 1 2; do
            (cd / && SLURM_ARRAY_TASK_ID=$k sh "$OLDPWD/$name.farm/parts.sbatch") ||
                fail "parts.sbatch of $name as task $k: $(cat "./$name.farm/part-$k-of-2.log")"
        done
        (cd / && sh "$OLDPWD/$name.farm/gather.sbatch") || fail "gather.sbatch of $name: $(cat "./$name.farm/gather.log")"
        same_folder one "./$name" "a farm bake into $name"
    done
    for name in $'tab\there' $'line\nbreak' $'bell\a'; do
        expect 2 "pelagon farm submit: --out: an #SBATCH line takes no control characters" \
            "$pelagon" farm submit --parts 2 --no-submit "${small[@]}" --out "$name"
    done
    ;;
cpus)
    # Every thread count follows the CPUs the scheduler gives the task
    # (SLURM_CPUS_PER_TASK), at most those of the affinity mask, else the mask:
    # a worker baking EXR runs 1 + floor(CPUs / workers) threads when that
    # share is 2 or more, else 1. Counted in the worker held at frame 10.
    command -v taskset >/dev/null || { echo "SKIPPED: no taskset" >&2; exit 77; }
    (($(nproc) >= 4)) || { echo "SKIPPED: fewer than 4 CPUs" >&2; exit 77; }
    # SLURM_CPUS_PER_TASK | workers | taskset CPUs | threads of the worker
    while read -r given workers cpus want; do
        rm -rf th
        mkdir th
        hold th/ocean.0010.obj
        command=("$pelagon" bake --grid-subs 3 --frames 0-20 --format obj,exr --out th --jobs "$workers")
        [[ $cpus != - ]] && command=(taskset -c "$cpus" "${command[@]}")
        [[ $given != - ]] && command=(env SLURM_CPUS_PER_TASK="$given" "${command[@]}")
        setsid "${command[@]}" 2>/dev/null &
        pid=$!
        wait_held "$pid" th/ocean.0010.obj
        most=0
        for p in $(ps -s "$pid" -o pid=); do
            n=$(find "/proc/$p/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
            ((n > most)) && most=$n
        done
        [[ $most -eq $want ]] || fail "SLURM_CPUS_PER_TASK=$given --jobs $workers on CPUs $cpus: $most threads, expected $want"
        release th/ocean.0010.obj
        wait "$pid" || fail "the bake with SLURM_CPUS_PER_TASK=$given"
    done <<'EOF'
1 1 - 1
4 1 - 5
3 2 - 1
8 1 0-1 3
x 1 0-2 4
0 1 0-2 4
- 1 0-2 4
- 2 0-3 3
EOF
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit $failed
