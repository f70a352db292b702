#!/usr/bin/env bash
# Command lines that are wrong, one row each:
#   pelagon_misuse_test.sh PELAGON FOREIGN
# FOREIGN is a shared object that is not the plug-in, whose constructor writes
# the file PELAGON_TEST_MARK names (tests/host/ForeignModule.cpp).
#
# Every row gets its exit code (2 for a wrong command line, 1 for work that
# failed), exactly one line on standard error that begins "pelagon COMMAND: " and
# holds the row's fragment, nothing on standard output, and leaves the folder
# exactly as it was: no file made, none changed, not even a temporary.
set -u
pelagon=$1
foreign=$2

# The program runs in $work; its captured output goes beside it, in $logs.
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

# The folder every row starts from: a scene, a scene whose keys go backwards, a
# plain file, an empty folder, a FIFO (no writer), the first 4 KiB of the plug-in
# module, a shared object that is not the plug-in, and an old file of each kind a
# command writes.
"$pelagon" scene new --out "$logs/s.json" --key wave-height@0=100 --key wave-height@4800=300 ||
    { fail "cannot make the scene"; exit 1; }
sed 's/"tick": 4800/"tick": -4800/' "$logs/s.json" >"$logs/backwards.json"
module=$(sed -n 's/^module: *//p' < <("$pelagon" info))
head -c 4096 "$module" >"$logs/short.so" || { fail "cannot read the module $module"; exit 1; }
cp "$foreign" "$logs/foreign.so" || { fail "cannot read the foreign module $foreign"; exit 1; }
fixtures() {
    rm -rf "$work"/* "$work"/.[!.]* 2>/dev/null
    cp "$logs/s.json" "$logs/backwards.json" "$logs/short.so" "$logs/foreign.so" .
    printf 'a plain file\n' >file
    mkdir dir
    mkfifo fifo
    for name in old.obj old.json old.png; do printf 'precious %s\n' "$name" >"$name"; done
}
# Names, kinds and contents of everything below the folder, hidden files too.
snapshot() {
    find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort
    find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2
}
fixtures
snapshot >"$logs/before"

# bake and preview are in builds with the image libraries only.
with_bake=0
"$pelagon" --help | grep -q '^  bake ' && with_bake=1

trim() {
    local text=${1#"${1%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}
long=$(printf 'n%.0s' {1..300})  # longer than a file name may be
rows=0
while IFS='|' read -r code fragment line; do
    code=${code//[[:space:]]/}
    [[ -z $code || $code == \#* ]] && continue
    fragment=$(trim "$fragment")
    line=$(trim "$line")
    read -ra words <<<"$line"
    # NL stands for a newline inside an argument, LONG for an over-long name; a
    # leading NAME=VALUE word sets that variable for the run.
    args=()
    envs=()
    for w in "${words[@]}"; do
        w=${w//NL/$'\n'}
        w=${w//LONG/$long}
        if [[ ${#args[@]} -eq 0 && $w =~ ^[A-Z_]+= ]]; then envs+=("$w"); else args+=("$w"); fi
    done
    [[ ${args[0]} == bake || ${args[0]} == preview || ${args[0]} == farm ]] && ((with_bake == 0)) && continue
    command=${args[0]}
    [[ $command == scene || ($command == farm && ${args[1]:-} == submit) ]] && command="$command ${args[1]}"
    rows=$((rows + 1))

    env "${envs[@]}" "$pelagon" "${args[@]}" >"$logs/out" 2>"$logs/err"
    got=$?
    err=$(cat "$logs/err")
    [[ $got -eq $code ]] || fail "$line: exit code $got, expected $code ($err)"
    [[ $(wc -l <"$logs/err") -eq 1 && -z $(tail -n +2 "$logs/err") ]] || fail "$line: stderr is not one line: $err"
    [[ $err == "pelagon $command: "* ]] || fail "$line: the message does not begin with \"pelagon $command: \": $err"
    [[ $err == *"$fragment"* ]] || fail "$line: the message does not say '$fragment': $err"
    [[ -s $logs/out ]] && fail "$line: printed on standard output: $(head -c 200 "$logs/out")"
    snapshot >"$logs/after"
    if ! cmp -s "$logs/before" "$logs/after"; then
        fail "$line: the folder changed: $(diff "$logs/before" "$logs/after" | grep '^[<>]' | head -5 | tr '\n' ' ')"
        fixtures
    fi
done <<'ROWS'
# code | fragment of the message | command line
#
# parts, gathers and resumes of a bake, and farm submissions
2 | --part: expected part K/M, as 2/8                          | bake --frames 0-3 --part 2 --out dir
2 | --part: expected part K/M with 1 <= K <= M, got 5/4        | bake --frames 0-3 --part 5/4 --out dir
2 | --part: expected part K/M with 1 <= K <= M, got 0/4        | bake --frames 0-3 --part 0/4 --out dir
2 | --part 4/4: the bake has 3 frames, fewer than its parts    | bake --grid-subs 1 --frames 0-2 --part 4/4 --out dir
2 | --part: a part with png needs --png-scale                  | bake --frames 0-3 --format exr,png --part 1/2 --out dir
2 | --gather: not with --part                                  | bake --frames 0-3 --gather --part 1/2 --out dir
2 | --gather: not with --resume                                | bake --frames 0-3 --gather --resume --out dir
2 | --dry-run: not with --part                                 | bake --frames 0-3 --dry-run --part 1/2 --out dir
2 | --part: expected a non-empty value                         | bake --frames 0-3 --part= --out dir
2 | --verify: which folder? pelagon bake --verify DIR          | bake --verify
2 | --verify: not with --part                                  | bake --verify dir --part 1/2
2 | --verify: not with --resume                                | bake --verify dir --resume
2 | --gather --verify: the folder is --out DIR                 | bake --frames 0-3 --gather --verify dir
2 | unexpected argument "dir" (a folder goes after --verify)   | bake --frames 0-3 dir
1 | no bake to verify: there is no "missing/bake.json"         | bake --verify missing
1 | no parts to gather: there is no folder "missing"           | bake --grid-subs 1 --frames 0-3 --gather --out missing
1 | no parts to gather: there is no folder "dir/parts"         | bake --grid-subs 1 --frames 0-3 --gather --out dir
2 | give the number of parts: --parts M                        | farm submit --frames 0-3 --out dir
2 | --parts: expected an integer from 1                        | farm submit --parts 0 --frames 0-3 --out dir
2 | --jobs: the farm sets it                                   | farm submit --parts 2 --frames 0-3 --jobs 2 --out dir
2 | --resume: the farm sets it                                 | farm submit --parts 2 --frames 0-3 --resume --out dir
2 | --format: a farm bake with png needs --png-scale           | farm submit --parts 2 --frames 0-3 --format png --out dir
2 | --parts 5: the bake has 4 frames, fewer than its parts     | farm submit --parts 5 --grid-subs 1 --frames 0-3 --out dir
2 | --sbatch-arg: an #SBATCH line takes no control characters, got "a\x0Ab" | farm submit --parts 2 --frames 0-3 --sbatch-arg=aNLb --out dir
2 | --partition: an #SBATCH line takes no control characters, got "debug\x0Atouch"   | farm submit --parts 2 --frames 0-3 --partition debugNLtouch --out dir
2 | --time: an #SBATCH line takes no control characters, got "1:00\x0Atouch"       | farm submit --parts 2 --frames 0-3 --time 1:00NLtouch --out dir
2 | --out: an #SBATCH line takes no control characters                 | farm submit --parts 2 --frames 0-3 --out dirNLtouch
2 | --bogus: unknown option                                    | farm submit --parts 2 --frames 0-3 --bogus --out dir
2 | give the frames                                            | farm submit --parts 2 --out dir
2 | expected a subcommand                                      | farm
#
# unknown options and stray arguments
2 | --bogus: unknown option                    | mesh --bogus 1 --out old.obj
2 | --ticks: unknown option                    | scene new --out old.json --ticks 0
2 | --out: unknown option                      | scene show --out old.json s.json
2 | --bogus: unknown option                    | info --bogus
2 | --time: unknown option                     | bake --frames 0 --time 1 --out dir
2 | --bogus: unknown option                    | preview --bogus --out old.png
2 | unexpected argument "extra"                | mesh extra --out old.obj
2 | unexpected argument "extra"                | scene show s.json extra
2 | unexpected argument "extra"                | info extra
2 | --bo\x0Agus: unknown option                | mesh --boNLgus --out old.obj
# an unknown option names the nearest known ones, in every subcommand
2 | --frame: unknown option; did you mean --frames?    | bake --frame 0-3 --out dir
2 | --grid-sub: unknown option; did you mean --grid-subs? | mesh --grid-sub 3 --out old.obj
2 | --time: unknown option; did you mean --time-scale? | bake --frames 0 --time 1 --out dir
2 | --cpu: unknown option; did you mean --cpus?        | farm submit --parts 2 --cpu 2 --frames 0-3 --out dir
2 | --widht: unknown option; did you mean --width?     | preview --widht 20 --out old.png
2 | --seeds: unknown option; did you mean --seed?      | scene new --out old.json --seeds 2
2 | --plugn: unknown option; did you mean --plugin?    | info --plugn x.so
2 | --seed: given more than once               | scene new --out old.json --seed 1 --seed 2
#
# missing values
2 | --out: missing value                       | mesh --out
2 | --seed: missing value                      | mesh --seed --out old.obj
2 | --out: expected a non-empty value          | mesh --out=
2 | --out: the scene file to write is required | scene new --grid-subs 2
2 | --out: missing value                       | scene new --grid-subs 2 --out
2 | missing FILE                               | scene show
2 | --plugin: missing value                    | info --plugin
2 | give the frames                            | bake --out dir
2 | --frames: missing value                    | bake --frames --out dir
2 | --width: missing value                     | preview --out old.png --width
2 | --key: missing value                       | preview --out old.png --key
#
# not numbers
2 | --grid-subs: expected an integer from 1 to 14, got "seven" | mesh --grid-subs seven --out old.obj
2 | --seed: expected an integer from -2147483648 to 2147483647, got "1.5" | scene new --out old.json --seed 1.5
2 | --wave-height: expected a finite number, got "0x1p3"       | mesh --wave-height 0x1p3 --out old.obj
2 | --philips-a: expected a finite number, got "0.0008x"       | preview --philips-a 0.0008x --out old.png
2 | --jobs: expected an integer from 1 to 4096, got "many"     | bake --frames 0 --jobs many --out dir
2 | --frames: expected frames A-B                              | bake --frames one-two --out dir
2 | --uv: expected maps, object or none, got "UV"              | bake --frames 0 --uv UV --out dir
2 | --object: expected an integer from 0                       | mesh --scene s.json --object first --out old.obj
2 | --key: expected a finite number after "="                  | scene new --out old.json --key wave-height@0=high
2 | --width: expected an integer from 16 to 8192, got "wide"   | preview --width wide --out old.png
#
# not finite
2 | --wave-height: expected a finite number, got "nan"         | mesh --wave-height nan --out old.obj
2 | --chop-size: expected a finite number, got "inf"           | scene new --out old.json --chop-size inf
2 | --wind-speed: expected a finite number, got "-inf"         | bake --frames 0 --wind-speed -inf --out dir
2 | --time-scale: expected a finite number, got "NaN"          | preview --time-scale NaN --out old.png
2 | --small-wave-length: expected a finite number, got "1e39"  | mesh --small-wave-length 1e39 --out old.obj
2 | --fps: expected a positive number of frames per second, got "inf" | bake --frames 0 --fps inf --out dir
2 | --frame: expected a finite frame number, got "nan"         | mesh --frame nan --out old.obj
2 | --time: expected a finite number of seconds, got "inf"     | preview --time inf --out old.png
2 | --key: expected a finite number after "=" in "wind-speed@0=inf" | bake --frames 0 --key wind-speed@0=inf --out dir
2 | --png-scale: expected a finite number, got "nan"           | bake --frames 0 --png-scale nan --out dir
2 | --foam-gain: expected a finite number, got "inf"           | preview --foam-gain inf --out old.png
#
# words outside their lists
2 | --exr-type: expected float or half, got "double"           | bake --frames 0 --exr-type double --out dir
2 | --exr-compression: expected none, rle, zips, zip or piz, got "ZIP" | bake --frames 0 --exr-compression ZIP --out dir
#
# --grid-subs outside 1 to 14
2 | --grid-subs: expected an integer from 1 to 14, got "0"     | mesh --grid-subs 0 --out old.obj
2 | --grid-subs: expected an integer from 1 to 14, got "15"    | mesh --grid-subs 15 --out old.obj
2 | --grid-subs: expected an integer from 1 to 14, got "-1"    | scene new --out old.json --grid-subs -1
2 | --grid-subs: expected an integer from 1 to 14, got "15"    | bake --frames 0 --grid-subs 15 --out dir
2 | --grid-subs: expected an integer from 1 to 14, got "100"   | preview --grid-subs 100 --out old.png
#
# times outside the 32-bit tick range
2 | --ticks: expected an integer tick count from -2147483648 to 2147483647, got "2147483648" | mesh --ticks 2147483648 --out old.obj
2 | --ticks: expected an integer tick count from -2147483648 to 2147483647, got "-2147483649" | preview --ticks -2147483649 --out old.png
2 | --time: expected seconds within the tick range             | mesh --time 447392.43 --out old.obj
2 | --time: expected seconds within the tick range             | preview --time -447392.43 --out old.png
2 | --frame: expected a frame within the tick range            | mesh --frame 64424509.5 --out old.obj
2 | --frame: expected a frame within the tick range -2147483648 to 2147483647 at 0.0001 fps | mesh --frame 100 --fps 0.0001 --out old.obj
2 | --key: two keys of wave-height at tick 0: "wave-height@0=1" and "wave-height@0=2" | mesh --key wave-height@0=1 --key wave-height@0=2 --out old.obj
2 | --key: two keys of chop-size at tick 4800: "chop-size@4800=1" and "chop-size@4800=1" | scene new --out old.json --key chop-size@4800=1 --key wave-height@4800=2 --key chop-size@4800=1
2 | --key: two keys of wind-speed at tick -1                   | bake --frames 0 --key wind-speed@-1=900 --key wind-speed@-1=1000 --out dir
2 | --key: two keys of small-wave-length at tick 0             | preview --out old.png --key small-wave-length@0=1 --key small-wave-length@+0=2
2 | --key: expected a tick from -2147483648 to 2147483647      | scene new --out old.json --key wave-height@2147483648=1
2 | --key: expected a tick from -2147483648 to 2147483647      | mesh --key chop-size@-2147483649=1 --out old.obj
2 | --frames: frame 9999999 at 1 fps lies beyond the last host tick | bake --frames 9999999 --fps 1 --out dir
#
# paths that cannot be written
1 | cannot write "missing/a.obj": No such file or directory    | mesh --grid-subs 1 --out missing/a.obj
1 | cannot write "file/a.json": Not a directory                | scene new --out file/a.json
1 | cannot write "/proc/pelagon.png": No such file or directory | preview --grid-subs 1 --width 16 --height 16 --out /proc/pelagon.png
1 | : File name too long                                       | mesh --grid-subs 1 --out LONG.obj
1 | : File name too long                                       | scene new --out LONG.json
1 | cannot write "a\x0Ab/x.obj": No such file or directory     | mesh --grid-subs 1 --out aNLb/x.obj
1 | cannot make the folder "/proc/pelagon-bake"                | bake --frames 0 --grid-subs 1 --out /proc/pelagon-bake
1 | : File name too long                                       | bake --frames 0 --grid-subs 1 --out LONG
#
# paths that do not exist
1 | "missing.json": cannot open the scene file                 | mesh --scene missing.json --out old.obj
1 | "missing.json": cannot open the scene file                 | scene show missing.json
1 | "missing.json": cannot open the scene file                 | bake --frames 0 --scene missing.json --out dir
1 | "missing.json": cannot open the scene file                 | preview --scene missing.json --out old.png
1 | "a\x0Ab.json": cannot open the scene file                  | scene show aNLb.json
1 | missing.so: cannot load the plug-in module                 | info --plugin missing.so
1 | missing.so: cannot load the plug-in module                 | scene new --out old.json --plugin missing.so
1 | a\x0Ab.so: cannot load the plug-in module                  | mesh --plugin aNLb.so --out old.obj
1 | missing.so: cannot load the plug-in module                 | PELAGON_PLUGIN=missing.so mesh --grid-subs 1 --out old.obj
1 | missing.so: cannot load the plug-in module                 | PELAGON_PLUGIN=missing.so bake --frames 0 --grid-subs 1 --out dir
#
# a folder where a file is expected
1 | cannot write "dir": Is a directory                         | mesh --grid-subs 1 --out dir
1 | cannot write "dir": Is a directory                         | scene new --out dir
# a preview's file is named as PNG
2 | --out: a preview is written as PNG; give a name ending in .png, got "sea.jpg" | preview --grid-subs 1 --out sea.jpg
2 | --out: a preview is written as PNG; give a name ending in .png, got "old"     | preview --grid-subs 1 --heightmap --out old
2 | --out: a preview is written as PNG; give a name ending in .png, got "old.png.tmp" | preview --grid-subs 1 --out old.png.tmp
2 | --out: a preview is written as PNG; give a name ending in .png, got "old.obj" | preview --grid-subs 1 --out old.obj
2 | --out: a preview is written as PNG; give a name ending in .png, got ".png"    | preview --grid-subs 1 --out .png
1 | cannot write "dir": Is a directory                         | preview --grid-subs 1 --width 16 --height 16 --out dir
1 | cannot write "dir": Is a directory                         | preview --grid-subs 1 --heightmap --out dir
1 | "dir": is a folder, not a scene file                       | mesh --scene dir --out old.obj
1 | "dir": is a folder, not a scene file                       | scene show dir
1 | "dir": is a folder, not a scene file                       | bake --frames 0 --scene dir --out dir
1 | "dir": is a folder, not a scene file                       | preview --scene dir --out old.png
1 | "fifo": is a FIFO, not a scene file                        | scene show fifo
1 | "fifo": is a FIFO, not a scene file                        | mesh --scene fifo --out old.obj
1 | "/dev/zero": is a character device, not a scene file       | bake --frames 0 --scene /dev/zero --out dir
1 | "/dev/zero": is a character device, not a scene file       | preview --scene /dev/zero --out old.png
1 | dir: cannot load the plug-in module: is a folder           | info --plugin dir
1 | dir: cannot load the plug-in module                        | PELAGON_PLUGIN=dir scene new --out old.json
#
# a device or a FIFO that cannot take the output: never replaced
1 | cannot write "fifo": no process reads the FIFO             | mesh --grid-subs 1 --out fifo
1 | cannot write "fifo": no process reads the FIFO             | scene new --out fifo
1 | cannot write "fifo": no process reads the FIFO             | preview --grid-subs 1 --width 16 --height 16 --out fifo
1 | cannot write "fifo": no process reads the FIFO             | preview --grid-subs 1 --heightmap --out fifo
1 | cannot write "/dev/full": No space left on device          | mesh --grid-subs 1 --out /dev/full
#
# a file where a folder is expected
1 | cannot make the folder "old.obj": Not a directory          | bake --frames 0 --grid-subs 1 --format obj --out old.obj
1 | cannot make the folder "file/frames": Not a directory      | bake --frames 0 --grid-subs 1 --out file/frames
1 | cannot write "file/x.obj": Not a directory                 | mesh --grid-subs 1 --out file/x.obj
#
# files that are not what they should be
1 | "file": 1:1: not a valid scene file (JSON syntax error)    | scene show file
1 | "backwards.json": objects[0].block.parameters.waveHeight.keys[1].tick: key times must increase (tick -4800 after tick 0) | mesh --scene backwards.json --out old.obj
1 | "s.json": has 1 object(s); there is no object 1            | preview --scene s.json --object 1 --out old.png
1 | file: cannot load the plug-in module: not an ELF file      | info --plugin file
1 | short.so: cannot load the plug-in module: truncated: segment 0 (loadable, file bytes 0x0 to | info --plugin short.so
1 | short.so: cannot load the plug-in module: truncated        | mesh --plugin short.so --grid-subs 1 --out old.obj
1 | fifo: cannot load the plug-in module: not a regular file but a FIFO | info --plugin fifo
1 | /dev/zero: cannot load the plug-in module: not a regular file but a character device | PELAGON_PLUGIN=/dev/zero mesh --grid-subs 1 --out old.obj
# a shared object that is not the plug-in: refused before any of its code runs
# (its constructor would write "marked")
1 | foreign.so: not a plug-in module: export LibDescription is missing | PELAGON_TEST_MARK=marked info --plugin foreign.so
1 | foreign.so: not a plug-in module: export LibDescription is missing | PELAGON_TEST_MARK=marked PELAGON_PLUGIN=foreign.so mesh --grid-subs 1 --out old.obj
1 | foreign.so: not a plug-in module: export LibDescription is missing | PELAGON_TEST_MARK=marked bake --frames 0 --grid-subs 1 --plugin foreign.so --out dir
ROWS
((rows > 0)) || fail "no rows ran"

# Answers that cannot be written: standard output on a full disk.
if [[ -w /dev/full ]]; then
    for line in "scene show s.json" "info" "mesh --grid-subs 1 --out -" "scene new --out -" \
        "--help" "--version" "help" "help mesh" "mesh --help" "scene --help"; do
        # shellcheck disable=SC2086
        "$pelagon" $line >/dev/full 2>"$logs/err"
        got=$?
        err=$(cat "$logs/err")
        [[ $got -eq 1 ]] || fail "$line >/dev/full: exit code $got, expected 1 ($err)"
        [[ $(wc -l <"$logs/err") -eq 1 && $err == *": cannot write standard output: No space left on device" ]] ||
            fail "$line >/dev/full: the message: $err"
    done
fi
exit $failed
