#!/usr/bin/env bash
# The pelagon program as a process: pelagon_cli_test.sh PELAGON VERSION CASE
set -u
pelagon=$1
version=$2
case_name=$3

# The program runs in $work; its captured output goes beside it, in $logs.
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

# run ARGS...: sets code, out (stdout) and err (stderr).
run() {
    "$pelagon" "$@" >"$logs/out" 2>"$logs/err"
    code=$?
    out=$(cat "$logs/out")
    err=$(cat "$logs/err")
}

expect_code() { [[ $code -eq $1 ]] || fail "$2: exit code $code, expected $1 (stderr: $err)"; }
one_line() { [[ $(wc -l <"$logs/err") -eq 1 ]] || fail "$1: stderr is not one line: $err"; }
count() { grep -c "^$1 " "$2"; }
# Runs a command writing into a FIFO whose reader was just started in the
# background. Until that reader is inside its open of the FIFO, the program's
# open finds no reader and refuses at once with a known line (it never waits);
# the reader meanwhile stays blocked in its open, so running the command again
# is safe. Gives up after 100 tries.
run_into_fifo() {
    local tries=100
    while :; do
        run "$@"
        [[ $code -ne 0 && $err == *"no process reads the FIFO"* && $((--tries)) -gt 0 ]] || return 0
        sleep 0.05
    done
}

case $case_name in
help)
    run --help
    expect_code 0 "--help"
    [[ $out == *"mesh "* ]] || fail "--help does not list mesh"
    run mesh --help
    expect_code 0 "mesh --help"
    for option in --out --ticks --time --frame --fps --wave-height --chop-size --small-wave-length \
                  --wind-speed --seed --time-scale --loop-time --grid-subs --philips-a; do
        [[ $out == *"$option "* ]] || fail "mesh --help does not describe $option"
    done
    run --version
    expect_code 0 "--version"
    [[ $out == "pelagon $version" ]] || fail "--version printed '$out'"
    [[ ! -e ocean.obj ]] || fail "help wrote a file"
    ;;
unknown-subcommand)
    run frob
    expect_code 2 "frob"
    one_line "frob"
    [[ $err == *'"frob"'* ]] || fail "the message does not name the subcommand: $err"
    [[ -z $out ]] || fail "frob printed on stdout"
    run
    expect_code 2 "no subcommand"
    ;;
small-grid)
    run mesh --grid-subs 1 --out f.obj
    expect_code 0 "mesh --grid-subs 1"
    [[ -z $out && -z $err ]] || fail "mesh printed something: $out $err"
    [[ $(count v f.obj) -eq 9 && $(count vt f.obj) -eq 9 && $(count f f.obj) -eq 12 ]] ||
        fail "counts $(count v f.obj) v, $(count vt f.obj) vt, $(count f f.obj) f"
    [[ $(head -c 2 f.obj) == "# " ]] || fail "no comment line first"
    expected_faces="f 1 4 1
f 1 4 4
f 1 4 2
f 2 4 5
f 2 5 3
f 3 5 6
f 4 7 4
f 4 7 7
f 4 7 5
f 5 7 8
f 5 8 6
f 6 8 9"
    [[ $(grep '^f ' f.obj) == "$expected_faces" ]] || fail "faces differ: $(grep '^f ' f.obj)"
    # Vertices, then texture vertices, then faces, nothing else.
    [[ $(sed 1d f.obj | cut -d' ' -f1 | uniq | tr '\n' ' ') == "v vt f " ]] || fail "line order"
    [[ $(ls -A) == f.obj ]] || fail "files left: $(ls -A)"
    ;;
default-grid)
    run mesh
    expect_code 0 "mesh"
    [[ -f ocean.obj ]] || fail "no ocean.obj by default"
    [[ $(count v ocean.obj) -eq 16641 && $(count vt ocean.obj) -eq 16641 && $(count f ocean.obj) -eq 33024 ]] ||
        fail "counts $(count v ocean.obj) v, $(count vt ocean.obj) vt, $(count f ocean.obj) f"
    ;;
standard-output)
    run mesh --grid-subs 3 --ticks 777 --out file.obj
    expect_code 0 "to a file"
    "$pelagon" mesh --grid-subs 3 --ticks 777 --out - >piped.obj 2>"$logs/err"
    [[ $? -eq 0 ]] || fail "--out - failed: $(cat "$logs/err")"
    cmp -s file.obj piped.obj || fail "--out - differs from the file"
    [[ ! -e ocean.obj && ! -e - ]] || fail "--out - wrote a file"
    ;;
time-options)
    # The same tick, however it is given, gives the same file.
    "$pelagon" mesh --grid-subs 2 --ticks 4800 --out ticks.obj || fail "--ticks"
    for args in "--time 1" "--frame 30" "--frame 24 --fps 24" "--time 1.0001"; do
        "$pelagon" mesh --grid-subs 2 $args --out other.obj || fail "$args"
        cmp -s ticks.obj other.obj || fail "$args is not tick 4800"
    done
    "$pelagon" mesh --grid-subs 2 --ticks 1 --out one.obj || fail "--ticks 1"
    "$pelagon" mesh --grid-subs 2 --frame 1 --fps 9600 --out half.obj || fail "half a tick"
    cmp -s one.obj half.obj || fail "half a tick does not round up to tick 1"
    "$pelagon" mesh --grid-subs 2 --ticks -2147483648 --out low.obj || fail "lowest tick"
    "$pelagon" mesh --grid-subs 2 --ticks 2147483647 --out high.obj || fail "highest tick"
    head -1 high.obj | grep -q -- "--ticks 2147483647$" || fail "the comment does not give the tick"
    ;;
bad-options-keep-file)
    printf 'precious\n' >f.obj
    cp f.obj saved
    while IFS='|' read -r option args; do
        # shellcheck disable=SC2086
        run mesh $args --out f.obj
        expect_code 2 "$args"
        one_line "$args"
        [[ $err == "pelagon mesh: $option"* ]] || fail "$args: the message does not start with the option: $err"
        cmp -s f.obj saved || fail "$args changed the file"
        [[ $(ls -A | sort | tr '\n' ' ') == "f.obj saved " ]] || fail "$args left $(ls -A)"
    done <<'CASES'
--grid-subs|--grid-subs 15
--grid-subs|--grid-subs 0
--grid-subs|--grid-subs seven
--grid-subs|--grid-subs
--seed|--seed 2147483648
--seed|--seed 1.5
--wave-height|--wave-height nan
--chop-size|--chop-size inf
--wind-speed|--wind-speed 1e39
--philips-a|--philips-a 0.0008x
--ticks|--ticks 2147483648
--ticks|--ticks -2147483649
--time|--time 447392.43
--time|--time -447392.43
--frame|--frame 64424509.5
--fps|--frame 1 --fps 0
--time|--ticks 1 --time 1
--fps|--fps 24
--bogus|--bogus 1
--loop-time|--loop-time
CASES
    # A value that eats the --out that follows it is a missing value too.
    run mesh --seed --out f.obj
    expect_code 2 "--seed --out"
    cmp -s f.obj saved || fail "--seed --out changed the file"
    ;;
unwritable-output)
    run mesh --grid-subs 1 --out missing/f.obj
    expect_code 1 "a missing directory"
    one_line "a missing directory"
    [[ $err == 'pelagon mesh: cannot write "missing/f.obj": No such file or directory' ]] ||
        fail "the message: $err"
    mkdir taken
    run mesh --grid-subs 1 --out taken
    expect_code 1 "a directory in the way"
    [[ -d taken && -z $(ls -A taken) ]] || fail "the directory changed"
    [[ $(ls -A) == taken ]] || fail "files left: $(ls -A)"
    ;;
killed-mid-write)
    # pelagon mesh killed (SIGKILL) at delays from nothing to past its end, about
    # 0.2 s for this grid: the target is always the old file or the whole new
    # one. What a kill leaves is the temporary beside it, never a part of the
    # mesh at the target's name.
    printf 'precious\n' >f.obj
    cp f.obj saved
    "$pelagon" mesh --grid-subs 9 --out whole.obj || fail "the whole mesh"
    mid=0
    for delay in 0 0.02 0.05 0.08 0.1 0.12 0.14 0.16 0.2 0.3; do
        "$pelagon" mesh --grid-subs 9 --out f.obj 2>"$logs/err" &
        pid=$!
        sleep "$delay"
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        cmp -s f.obj saved || cmp -s f.obj whole.obj || fail "after $delay s the target is neither file ($(wc -c <f.obj) bytes)"
        for name in $(ls -A); do
            case $name in
            f.obj|saved|whole.obj) ;;
            .f.obj.??????) rm -f -- "$name"; mid=$((mid + 1)) ;;
            *) fail "after $delay s a stray file: $name" ;;
            esac
        done
        cp saved f.obj
    done
    echo "killed mid-write $mid times"
    ;;
out-of-memory)
    # Every command that makes a grid, under a 2 GiB address-space limit: one
    # line, exit 1, the folder as it was (an old file kept, no temporary, no bake
    # folder); never an abort. With bake and preview (builds with the image
    # libraries) also the picture, the height image, a bake in one process and
    # one on workers, and the dry run.
    printf 'precious\n' >f.obj
    cp f.obj "$logs/saved"
    rows=("mesh --grid-subs 14 --out f.obj" "mesh --grid-subs 13 --out g.obj")
    if "$pelagon" --help | grep -q '^  bake '; then
        rows+=("preview --grid-subs 12 --out p.png" "preview --grid-subs 12 --heightmap --tile 16 --out h.png"
               "bake --grid-subs 12 --frames 0-3 --format obj,pc2,mdd,exr,png --jobs 1 --out b"
               "bake --grid-subs 12 --frames 0-3 --format obj,pc2,mdd,exr,png --jobs 2 --out b"
               "bake --grid-subs 12 --frames 0-3 --dry-run --out b")
    fi
    for row in "${rows[@]}"; do
        read -ra args <<<"$row"
        (ulimit -v 2097152 && exec "$pelagon" "${args[@]}") >"$logs/out" 2>"$logs/err"
        code=$?
        err=$(cat "$logs/err")
        side=$((1 << ${args[2]}))
        expect_code 1 "$row under 2 GiB"
        one_line "$row under 2 GiB"
        [[ $err == "pelagon ${args[0]}: the grid ($side x $side) does not fit in memory"* ]] || fail "$row: $err"
        cmp -s f.obj "$logs/saved" || fail "$row: f.obj changed"
        [[ $(ls -A) == f.obj ]] || fail "$row: files left: $(ls -A | tr '\n' ' ')"
    done
    # Near the estimate of a command, where the allocator may still refuse what
    # the check let through: the same line or success, and nothing left.
    if "$pelagon" --help | grep -q '^  bake '; then
        for run in "520000 preview --grid-subs 11 --width 16 --height 16 --out p.png" \
                   "545000 preview --grid-subs 11 --width 16 --height 16 --out p.png" \
                   "570000 preview --grid-subs 11 --width 16 --height 16 --out p.png" \
                   "160000 bake --grid-subs 10 --frames 0-1 --format pc2,exr --jobs 2 --out b" \
                   "175000 bake --grid-subs 10 --frames 0-1 --format pc2,exr --jobs 2 --out b" \
                   "190000 bake --grid-subs 10 --frames 0-1 --format pc2,exr --jobs 2 --out b"; do
            kib=${run%% *}
            row=${run#* }
            read -ra args <<<"$row"
            (ulimit -v $kib && exec "$pelagon" "${args[@]}") >"$logs/out" 2>"$logs/err"
            code=$?
            err=$(cat "$logs/err")
            if [[ $code -ne 0 ]]; then
                expect_code 1 "$row under $kib KiB"
                side=$((1 << ${args[2]}))
                [[ $err == "pelagon ${args[0]}: the grid ($side x $side) does not fit in memory"* ]] ||
                    fail "$row under $kib KiB: $err"
                [[ $(ls -A) == f.obj ]] || fail "$row under $kib KiB: files left: $(ls -A | tr '\n' ' ')"
            fi
            rm -rf p.png b
        done
    fi
    ;;
control-group)
    # A memory limit of 1 GiB on a control group of its own, nested in this
    # process's (cgroup v1 memory controller or cgroup v2 with memory delegated),
    # or a transient systemd scope: what a farm job gets.
    [[ $(id -u) -eq 0 ]] || { echo "skipped: making a control group needs root"; exit 77; }
    limit=$((1 << 30))
    group=""
    v1=$(awk '$3 == "cgroup" && $4 ~ /(^|,)memory(,|$)/ {print $2; exit}' /proc/self/mounts)
    v2=$(awk '$3 == "cgroup2" {print $2; exit}' /proc/self/mounts)
    mine=$(awk -F: '$2 == "memory" {print $3}' /proc/self/cgroup)
    if [[ -n $v1 && -n $mine ]] && mkdir "$v1$mine/pelagon-test.$$" 2>/dev/null; then
        group=$v1$mine/pelagon-test.$$
        echo $limit >"$group/memory.limit_in_bytes" || fail "cannot set memory.limit_in_bytes"
    else
        mine=$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup)
        if [[ -n $v2 ]] && grep -qw memory "$v2$mine/cgroup.subtree_control" 2>/dev/null &&
            mkdir "$v2$mine/pelagon-test.$$" 2>/dev/null; then
            group=$v2$mine/pelagon-test.$$
            echo $limit >"$group/memory.max" || fail "cannot set memory.max"
        fi
    fi
    inside() {
        if [[ -n $group ]]; then
            sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' inside "$group" "$@"
        else
            systemd-run --scope --quiet -p MemoryMax=$limit "$@"
        fi
    }
    if [[ -z $group ]] && ! systemd-run --scope --quiet -p MemoryMax=$limit true 2>/dev/null; then
        echo "skipped: no control group with a memory limit can be made here (no writable memory controller, no systemd)"
        exit 77
    fi
    inside "$pelagon" mesh --grid-subs 12 --out m.obj >"$logs/out" 2>"$logs/err"
    code=$?
    err=$(cat "$logs/err")
    expect_code 1 "mesh --grid-subs 12 in 1 GiB"
    [[ $err == "pelagon mesh: the grid (4096 x 4096) does not fit in memory (about 1.7 GB needed, 1.1 GB allowed by the control group's memory limit)" ]] ||
        fail "the message: $err"
    inside "$pelagon" mesh --grid-subs 10 --out m.obj >"$logs/out" 2>"$logs/err"
    code=$?
    expect_code 0 "mesh --grid-subs 10 in 1 GiB"
    if "$pelagon" --help | grep -q '^  bake '; then
        # Workers that would not fit side by side: fewer of them.
        inside "$pelagon" bake --grid-subs 11 --frames 0-7 --jobs 8 --dry-run --out b >"$logs/out" 2>"$logs/err"
        code=$?
        expect_code 0 "bake --dry-run in 1 GiB"
        grep -q '^workers  1 process (as many as fit in memory)' "$logs/out" || fail "the dry run: $(cat "$logs/out")"
    fi
    [[ -z $group ]] || rmdir "$group" || fail "cannot remove $group"
    ;;
scenes)
    # A scene made from options evaluates to the same bits as the options.
    keys=(--key wave-height@0=100 --key wave-height@4800=300 --key wind-speed@-4800=900)
    run scene new --out s.json --grid-subs 4 --seed 7 --loop-time -2.5 "${keys[@]}"
    expect_code 0 "scene new"
    run scene show s.json
    expect_code 0 "scene show"
    [[ $out == *"1 object"* && $out == *"waveHeight"*"keys: 0=100 4800=300"* && $out == *"seed"*"7"* \
       && $out == *"loopTime"*"-2.5"* && $out == *"windSpeed"*"keys: -4800=900"* ]] || fail "scene show printed: $out"
    for t in -9600 0 2400 4800 100000; do
        run mesh --scene s.json --ticks $t --out a.obj
        expect_code 0 "mesh --scene at $t"
        run mesh --grid-subs 4 --seed 7 --loop-time -2.5 "${keys[@]}" --ticks $t --out b.obj
        expect_code 0 "mesh with keys at $t"
        cmp -s <(tail -n +2 a.obj) <(tail -n +2 b.obj) || fail "scene and options differ at tick $t"
    done
    # Keys in any order give the scene of the same keys in order.
    run scene new --out r.json --grid-subs 4 --seed 7 --loop-time -2.5 --key wind-speed@-4800=900 \
        --key wave-height@4800=300 --key wave-height@0=100
    expect_code 0 "scene new with keys out of order"
    cmp -s s.json r.json || fail "keys out of order made another scene: $(diff s.json r.json | head -5)"
    # Keys only on the four animatable parameters; --scene excludes the options.
    for bad in "scene new --out x.json --key seed@0=1" "scene new --out x.json --key loop-time@0=1" \
               "mesh --scene s.json --seed 3" "mesh --scene s.json --key wave-height@0=1" \
               "mesh --object 1" "scene new"; do
        run $bad
        expect_code 2 "$bad"
        one_line "$bad"
    done
    [[ ! -e x.json ]] || fail "a refused scene new wrote a file"
    # Damaged scenes and missing objects: one line, exit 1, no output.
    head -c 100 s.json >broken.json
    for bad in "mesh --scene broken.json" "mesh --scene nothere.json" "mesh --scene s.json --object 1" \
               "scene show broken.json"; do
        run $bad --out c.obj
        [[ $bad == "scene show"* ]] && run $bad
        expect_code 1 "$bad"
        one_line "$bad"
    done
    [[ ! -e c.obj ]] || fail "a failed mesh wrote its output"
    ;;
plugin-module)
    run info
    expect_code 0 "info"
    [[ $out == *'description: "Vantrel Pelagon plugin"'* && $out == *"host release 9000, API 21, SDK revision 0"* \
       && $out == *'"Pelagon", category "Vantrel"'* && $out == *"0xB847A421 0xA474B204"* ]] || fail "info printed: $out"
    module=$(sed -n 's/^module: *//p' <<<"$out")
    run info --plugin /nonexistent/module.so
    expect_code 1 "info with a missing module"
    one_line "info with a missing module"
    [[ $err == *"/nonexistent/module.so"* ]] || fail "the message does not name the module: $err"
    PELAGON_PLUGIN=/nonexistent/env.so run mesh --out e.obj
    expect_code 1 "PELAGON_PLUGIN to a missing module"
    [[ $err == *"/nonexistent/env.so"* ]] || fail "PELAGON_PLUGIN was not used: $err"
    PELAGON_PLUGIN=/nonexistent/env.so run mesh --plugin "$module" --grid-subs 2 --out e.obj
    expect_code 0 "--plugin over PELAGON_PLUGIN"
    ;;
special-targets)
    # A device or a FIFO at the output path is written into and stays what it
    # was: /dev/null discards, a FIFO streams to its reader.
    run mesh --grid-subs 2 --out /dev/null
    expect_code 0 "mesh --out /dev/null"
    [[ -c /dev/null ]] || fail "/dev/null is no longer a character device"
    run mesh --grid-subs 2 --seed 5 --out -
    printf '%s\n' "$out" >"$logs/expected.obj"
    mkfifo stream
    cat stream >"$logs/streamed.obj" &
    reader=$!
    run_into_fifo mesh --grid-subs 2 --seed 5 --out stream
    expect_code 0 "mesh --out FIFO with a reader"
    wait "$reader"
    cmp -s "$logs/expected.obj" "$logs/streamed.obj" || fail "the FIFO did not carry the mesh"
    [[ -p stream ]] || fail "the FIFO was replaced"
    # A reader that stops early: one line, exit 1, no death by SIGPIPE.
    head -c 100 stream >/dev/null &
    reader=$!
    run_into_fifo mesh --grid-subs 8 --out stream
    wait "$reader"
    expect_code 1 "mesh --out FIFO whose reader leaves"
    one_line "mesh --out FIFO whose reader leaves"
    [[ $err == 'pelagon mesh: cannot write "stream": Broken pipe' ]] || fail "reader left: $err"
    [[ $(ls -A) == stream ]] || fail "files left beside the FIFO: $(ls -A | tr '\n' ' ')"
    # A bake's frame files that are /dev/null (a link to it) and a FIFO with a
    # reader: written into, listed in the sidecar, left as they were.
    if "$pelagon" --help | grep -q '^  bake '; then
        mkdir b
        ln -s /dev/null b/ocean.0000.obj
        mkfifo b/ocean.0001.obj
        cat b/ocean.0001.obj >"$logs/frame1.obj" &
        reader=$!
        run_into_fifo bake --grid-subs 2 --frames 0-1 --format obj --jobs 1 --quiet --out b
        wait "$reader"
        expect_code 0 "bake into /dev/null and a FIFO"
        [[ -L b/ocean.0000.obj && -c b/ocean.0000.obj && -p b/ocean.0001.obj ]] || fail "the bake replaced them"
        [[ $(head -c 14 "$logs/frame1.obj") == "# pelagon mesh" ]] || fail "the FIFO did not carry frame 1"
        grep -q '"file": "ocean.0001.obj"' b/bake.json || fail "the sidecar does not list frame 1"
    fi
    ;;
*)
    fail "no case $case_name"
    ;;
esac
exit $failed
