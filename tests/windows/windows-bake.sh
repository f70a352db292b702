#!/usr/bin/env bash
# pelagon.exe bake and preview under Wine, case by case, in the current folder:
#   windows-bake.sh CASE LINUX_BIN WINDOWS_BIN [TOLERANCE VALUE DERIVED_ULP]
# LINUX_BIN holds the Linux build's pelagon and the comparisons that read the
# Windows files back on this machine (bake_compare, picture_compare);
# WINDOWS_BIN holds pelagon.exe and interrupt_bake.exe. TOLERANCE VALUE is
# --max-ulp N or --max-relative R, the build's mesh tolerance.
set -euo pipefail
case_name=$1
linux_bin=$2
windows_bin=$3
tolerance=${4:-}
value=${5:-}
derived=${6:-0}
run=$(cd "$(dirname "$0")/../../cmake/toolchains" && pwd)/wine-run.sh
pelagon_exe=$windows_bin/pelagon.exe

fail() {
    echo "windows-bake $case_name: $*" >&2
    exit 1
}
give_up() { fail "$@"; }
# shellcheck source=tests/farm/hold_output.sh
. "$(dirname "$0")/../farm/hold_output.sh"
for program in pelagon bake_compare picture_compare; do
    [[ -x $linux_bin/$program ]] ||
        fail "the Linux build's $linux_bin/$program is missing: build the default preset first, or point PELAGON_LINUX_PELAGON at its pelagon"
done
windows() { "$run" "$pelagon_exe" "$@"; }

# The same bake by both builds, compared file by file; PNG codes within
# $max_codes of Linux's.
max_codes=1
matches_linux() {
    local name=$1
    shift
    rm -rf "$name.linux" "$name.windows"
    "$linux_bin/pelagon" bake "$@" --out "$name.linux" || fail "the Linux bake failed"
    windows bake "$@" --out "$name.windows" || fail "pelagon.exe bake failed"
    "$linux_bin/bake_compare" "$name.linux" "$name.windows" "$tolerance" "$value" --derived-ulp "$derived" \
        --max-codes "$max_codes" || fail "the bakes differ"
}

# Without terminal escapes: Wine draws its console on a terminal with them,
# spaces included.
plain() { sed -e 's/\x1b\[[0-9]*C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r/\n/g' "$1"; }

# A bake long enough to be caught midway, and what it leaves then: no sidecar,
# only files that are those of the whole bake (and its records, DIR/parts, for
# --resume), and --resume finishes it into the whole bake.
interrupt_options=(--frames 0-149 --format exr,pc2,obj --grid-subs 6 --jobs 2)
whole_files_only() {
    [[ ! -e $1/bake.json ]] || fail "an interrupted bake left a sidecar"
    [[ -n $(ls "$1") ]] || fail "the bake was interrupted before any file"
    windows bake "${interrupt_options[@]}" --out whole || fail "the whole bake failed"
    for f in "$1"/*; do
        [[ $f == "$1/parts" ]] && continue
        cmp -s "$f" "whole/${f#"$1"/}" || fail "$f is not the file the whole bake writes"
    done
    windows bake "${interrupt_options[@]}" --out "$1" --resume || fail "the resume failed"
    diff -r "$1" whole >/dev/null || fail "the resumed bake differs from the whole one"
}
# The Windows form of a path of this machine (Wine's drive Z:).
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
# The text between a row's bars, spaces around it gone, "\x20" a space.
trim() {
    local t=$1
    t=${t#"${t%%[! ]*}"} t=${t%"${t##*[! ]}"}
    echo "${t//\\x20/ }"
}
# Temporaries in a folder: hidden files but the folder's lock.
temporaries() { find "$1" -maxdepth 1 -name '.?*' ! -name .pelagon.lock; }

rm -rf "$case_name"
mkdir "$case_name"
cd "$case_name"
case "$case_name" in
range)
    matches_linux range --frames 0-9 --format obj,pc2,mdd,exr,png --grid-subs 5 --fps 3 --jobs 3
    ;;
loop-keys)
    matches_linux loop --loop --loop-time 1 --fps 8 --format obj,pc2,mdd,exr,png --grid-subs 6 --seed 7 \
        --key wave-height@0=150 --key wave-height@4800=260 --jobs 2
    ;;
whole-loop)
    # The default ocean's whole 300-frame loop. Over this many frames the mesh
    # difference reaches 4 ulp of the scale (the heights), and the finite
    # differences of the normals carry it to 3 PNG codes. The point caches
    # hold every frame's vertices, as the OBJ files would; the folders (about
    # 290 MB each) go once compared.
    max_codes=3
    matches_linux whole --loop --loop-time 10 --format pc2,mdd,exr,png --jobs 4
    rm -rf whole.linux whole.windows
    ;;
jobs-identical)
    # The same files from one process and from worker processes.
    for jobs in 1 3; do
        windows bake --frames 0-7 --format obj,pc2,mdd,exr,png --grid-subs 4 --jobs $jobs --out jobs$jobs ||
            fail "the bake with --jobs $jobs failed"
    done
    diff -r jobs1 jobs3 >/dev/null || fail "--jobs 3 wrote other files than --jobs 1"
    ;;
progress-on-a-console)
    # Redirected: the summary line alone.
    windows bake --grid-subs 3 --frames 0-5 --out a >out 2>err || fail "redirected bake failed"
    [[ ! -s out && $(wc -l <err) == 1 ]] && grep -q '^bake: 6 frames, 19 files, ' err ||
        fail "redirected bake printed: $(cat out err)"
    command -v script >/dev/null || { echo "no script(1) for a terminal"; exit 77; }
    script -qec "'$run' '$pelagon_exe' bake --grid-subs 3 --frames 0-5 --out c" /dev/null >tty 2>&1 ||
        fail "bake on a console"
    plain tty | grep -q "baking \[=*\] *6/6 frames" || fail "no progress bar on a console: $(plain tty)"
    script -qec "'$run' '$pelagon_exe' bake --grid-subs 3 --frames 0-5 --out d --quiet" /dev/null >quiet 2>&1 ||
        fail "quiet bake on a console"
    [[ -z $(plain quiet | tr -d ' \n') ]] || fail "--quiet printed on a console: $(plain quiet)"
    diff -r a c >/dev/null || fail "the files depend on the console"
    # With point caches (copied from the part's store and hashed by the
    # gather here) a bar of their bytes follows the frames' to its full
    # length, then the summary; no bar says 0:00 left.
    script -qec "'$run' '$pelagon_exe' bake --grid-subs 3 --frames 0-5 --format pc2,mdd --out e" /dev/null >caches 2>&1 ||
        fail "bake with caches on a console"
    mapfile -t lines < <(plain caches | sed 's/ *$//' | grep -v '^$')
    n=${#lines[@]}
    full='^writing ocean\.pc2, ocean\.mdd \[=+\] ([0-9.]+)/\1 kB$'
    [[ $n -ge 3 && ${lines[n - 1]} == "bake: 6 frames, 4 files, "* && ${lines[n - 2]} =~ $full ]] ||
        fail "no full writing bar before the summary on a console: $(plain caches)"
    plain caches | grep -q "baking \[=*\] *6/6 frames" || fail "no frames bar before the writing bar: $(plain caches)"
    ! grep -q '0:00 left' tty caches || fail "a bar claimed 0:00 left on a console"
    ;;
interrupted)
    # Terminated midway (TerminateProcess): what was committed stays whole,
    # nothing else is left.
    "$run" "$windows_bin/interrupt_bake.exe" "$pelagon_exe" cut 6 "${interrupt_options[@]}" || fail "temporaries left"
    whole_files_only cut
    ;;
ctrl-c)
    # Ctrl+C on the console, midway: the same.
    command -v script >/dev/null || { echo "no script(1) for a console"; exit 77; }
    mkfifo keys
    script -qec "'$run' '$pelagon_exe' bake ${interrupt_options[*]} --out cut" /dev/null <keys >tty 2>&1 &
    console=$!
    exec 3>keys
    # Once every worker runs (the bar counts frames) and files are committed.
    until [[ -d cut && $(find cut -maxdepth 1 -name '[!.]*' | wc -l) -ge 6 ]] &&
        plain tty | grep -q ' [1-9][0-9]*/150 frames'; do
        kill -0 $console 2>/dev/null || fail "the bake ended before it was interrupted"
        sleep 0.05
    done
    printf '\003' >&3
    status=0
    wait $console || status=$?
    exec 3>&-
    # The console's exit code is the low byte of the program's, 0xC000013A.
    [[ $status == 58 ]] || fail "exit code $status after Ctrl+C, not that of 0xC000013A: $(plain tty)"
    # The workers end on their own Ctrl+C, or when they see the bake gone, a
    # moment after it; a temporary goes only with the last process holding it.
    # A worker in the middle of committing a file ends once the file is
    # renamed, which on a disk busy with other writers' syncs has been seen
    # to take over 20 s: the wait is bounded at two minutes.
    for ((tries = 0; tries < 1200; ++tries)); do
        left=$(temporaries cut)
        [[ -n $left ]] || break
        sleep 0.1
    done
    [[ -z $left ]] || fail "temporaries left: $left"
    whole_files_only cut
    ;;
failed-frame)
    # A frame a worker cannot write fails the bake with the worker's one-line
    # error; the other workers stop, and leave whole files only.
    mkdir -p fail/ocean.0003.obj
    set +e
    windows bake --frames 0-11 --format obj,pc2 --grid-subs 4 --jobs 3 --out fail 2>err
    status=$?
    set -e
    [[ $status == 1 ]] || fail "exit code $status"
    [[ $(tr -d '\r' <err | wc -l) == 1 ]] && grep -q '^pelagon bake: cannot write "fail/ocean.0003.obj": ' err ||
        fail "not the worker's one-line error: $(cat err)"
    [[ -z $(temporaries fail) && ! -e fail/bake.json ]] || fail "a temporary or a sidecar left"
    windows bake --frames 0-11 --format obj,pc2 --grid-subs 4 --out whole || fail "the whole bake failed"
    for f in fail/*.obj; do
        [[ -d $f ]] || cmp -s "$f" "whole/${f#fail/}" || fail "$f is not the file the whole bake writes"
    done
    ;;
messages)
    # The same output and errors, exit codes and files as the Linux program.
    while IFS= read -r line; do
        read -ra args <<<"$line"
        rm -rf x
        set +e
        "$linux_bin/pelagon" "${args[@]}" >l.out 2>l.err
        lstatus=$?
        rm -rf x
        windows "${args[@]}" >w.out 2>w.err
        wstatus=$?
        set -e
        [[ $lstatus == "$wstatus" ]] || fail "$line: exit code $wstatus, Linux $lstatus"
        # The free space a dry run shows changes as others write the disk
        # between the two runs: its figure is left out of the comparison.
        free_space() { sed -E 's/\([0-9.]+ [kMGT]?B free on /(SPACE free on /' "$@"; }
        for stream in out err; do
            tr -d '\r' <"w.$stream" | free_space | cmp -s <(free_space "l.$stream") - ||
                fail "$line: standard $stream differs from Linux's: $(cat "w.$stream")"
        done
        [[ ! -e x ]] || fail "$line: a folder made"
    done <<'LINES'
bake --frames 5-2 --out x
bake --frames 0-3 --format gif --out x
bake --frames 0-3 --jobs 0 --out x
bake --loop --out x
bake --loop --loop-time 1.01 --fps 30 --out x
bake --frames 0-9 --format exr,png,pc2 --grid-subs 6 --jobs 2 --dry-run --out x
bake --help
preview --width 0
LINES
    ;;
plugin-search)
    # --plugin NAME loads the file named, a name without a folder being one in
    # the current folder (never one beside the program, in the system folder
    # or on PATH), as the Linux program does: its refusals are Linux's lines
    # for the same case; a file the loader refuses gets the system's reason.
    dlo=$(cd "$windows_bin" && ls ./*.dlo) dlo=${dlo#./}
    mkdir -p sub other
    cp "$windows_bin/$dlo" here.dlo
    cp "$windows_bin/$dlo" sub/inner.dlo
    cp "$windows_bin/$dlo" other/other.dlo
    echo "not a module" >notes.txt
    for name in here.dlo sub/inner.dlo 'sub\inner.dlo' ../plugin-search/other/other.dlo "Z:$PWD/other/other.dlo"; do
        windows info --plugin "$name" >w.out 2>w.err || fail "--plugin $name: $(cat w.err)"
    done
    while read -r wname lname; do
        set +e
        "$linux_bin/pelagon" info --plugin "$lname" >l.out 2>l.err
        lstatus=$?
        windows info --plugin "$wname" >w.out 2>w.err
        wstatus=$?
        set -e
        [[ $lstatus == 1 && $wstatus == 1 ]] || fail "--plugin $wname: exit code $wstatus, Linux $lstatus"
        sed "s|$lname|$wname|" l.err | cmp -s - <(tr -d '\r' <w.err) ||
            fail "--plugin $wname: $(cat w.err), Linux: $(cat l.err)"
    done <<LINES
kernel32.dll kernel32.dll
$dlo Pelagon9.so
pelagonsdk.dll libpelagonsdk.so
missing.dlo missing.so
sub sub
NUL /dev/null
LINES
    # What a file shows it is not, refused from its headers and exports before
    # the loader runs any of it.
    mkdir copies
    cp "$windows_bin/pelagonsdk.dll" copies/sdk.dll
    cp "$pelagon_exe" copies/program.exe
    head -c 4096 "$windows_bin/$dlo" >copies/cut.dlo
    head -c 300 "$windows_bin/$dlo" >copies/short.dlo
    while IFS='|' read -r name line; do
        if windows info --plugin "$name" >w.out 2>w.err; then fail "$name loaded"; fi
        [[ $(tr -d '\r' <w.err) == "pelagon info: $name: $line" ]] || fail "--plugin $name: $(cat w.err)"
    done <<'LINES'
notes.txt|cannot load the plug-in module: not a Windows module (no MZ header)
copies/program.exe|cannot load the plug-in module: not a DLL but a program
copies/cut.dlo|cannot load the plug-in module: truncated: section 1 ends past the end of the file (4096 bytes)
copies/short.dlo|cannot load the plug-in module: truncated or damaged: no optional header of this build's kind
copies/sdk.dll|not a plug-in module: export LibDescription is missing
LINES
    # The last as the Linux program says it of its own SDK library.
    cp "$linux_bin/../lib/libpelagonsdk.so" copies/sdk.so
    "$linux_bin/pelagon" info --plugin copies/sdk.so 2>l.err && fail "copies/sdk.so loaded"
    sed 's|copies/sdk.so|copies/sdk.dll|' l.err | cmp -s - <(tr -d '\r' <w.err) ||
        fail "copies/sdk.dll: $(cat w.err), Linux: $(cat l.err)"
    ;;
mixed-writers)
    # The Linux program and pelagon.exe writing one folder: the second writer,
    # whichever it is, exits 1 at once naming the folder; a part of each works
    # side by side (both hold the folder shared). The first writer is held at a
    # known point: the Linux one on a FIFO at one of its frames, pelagon.exe
    # stopped (SIGSTOP to each of its processes) once its lock is seen in
    # /proc/locks, where Wine's LockFileEx shows as a POSIX lock of the lock
    # file's first byte.
    [[ -r /proc/locks ]] || { echo "no /proc/locks to see pelagon.exe's lock in"; exit 77; }
    options=(--grid-subs 3 --frames 0-399 --format obj --jobs 1)
    started=
    # The process $started and its descendants, but Wine's server.
    session_processes() {
        ps -e -o pid=,ppid=,comm= | awk -v top="$started" '
            { parent[$1] = $2; name[$1] = $3 }
            END {
                for (p in parent) {
                    for (q = p; q != "" && q != top && q in parent; q = parent[q]) {}
                    if (q == top && name[p] !~ /^wineserver/) print p
                }
            }'
    }
    # Whether a POSIX lock of byte 0 of the file $1 is in /proc/locks.
    byte_locked() {
        local inode
        inode=$(stat -c %i "$1" 2>/dev/null) || return 1
        grep -Eq "^[0-9]+: POSIX +ADVISORY +(READ|WRITE) +[0-9]+ [0-9a-f]+:[0-9a-f]+:$inode 0 0\$" /proc/locks
    }
    start_first() {
        local program=$1 dir=$2
        shift 2
        if [[ $program == linux ]]; then
            hold "$dir/ocean.0010.obj"
            "$linux_bin/pelagon" bake "${options[@]}" "$@" --out "$dir" 2>first.err &
            started=$!
            wait_held "$started" "$dir/ocean.0010.obj"
        else
            "$run" "$pelagon_exe" bake "${options[@]}" "$@" --out "$dir" 2>first.err &
            started=$!
            await "pelagon.exe locking $dir" "$started" byte_locked "$dir/.pelagon.lock"
            # shellcheck disable=SC2046
            kill -STOP $(session_processes)
            byte_locked "$dir/.pelagon.lock" || fail "pelagon.exe ended before it was stopped"
        fi
    }
    finish_first() {
        local program=$1 dir=$2
        if [[ $program == linux ]]; then
            release "$dir/ocean.0010.obj"
        else
            # shellcheck disable=SC2046
            kill -CONT $(session_processes)
        fi
        wait "$started" || fail "the first writer of $dir failed: $(cat first.err)"
    }
    second() {
        local program=$1
        shift
        if [[ $program == linux ]]; then
            timeout 120 "$linux_bin/pelagon" bake "${options[@]}" "$@"
        else
            timeout 120 "$run" "$pelagon_exe" bake "${options[@]}" "$@"
        fi
    }
    row=0
    while read -r first first_mode second_program second_mode outcome; do
        dir=m$((row += 1))
        mkdir "$dir"
        [[ $first_mode == - ]] && first_mode=
        [[ $second_mode == - ]] && second_mode=
        read -ra first_args <<<"${first_mode//_/ }"
        read -ra second_args <<<"${second_mode//_/ }"
        what="$first ${first_mode//_/ } then $second_program ${second_mode//_/ }"
        start_first "$first" "$dir" "${first_args[@]}"
        status=0
        second "$second_program" "${second_args[@]}" --out "$dir" >second.out 2>second.err || status=$?
        tr -d '\r' <second.err >second.txt
        if [[ $outcome == refused ]]; then
            [[ $status == 1 ]] || fail "$what: exit code $status, not 1: $(cat second.txt)"
            [[ $(cat second.txt) == "pelagon bake: another bake is writing \"$dir\" (it holds \"$dir/.pelagon.lock\")" ]] ||
                fail "$what: not the refusal naming the folder: $(cat second.txt)"
        else
            [[ $status == 0 ]] || fail "$what: exit code $status: $(cat second.txt)"
        fi
        finish_first "$first" "$dir"
    done <<'ROWS'
linux   -            windows -            refused
windows -            linux   -            refused
linux   --part_1/2   windows --part_2/2   works
windows --part_1/2   linux   --part_2/2   works
linux   --part_1/2   windows -            refused
windows --part_1/2   linux   -            refused
linux   -            windows --part_2/2   refused
windows -            linux   --part_2/2   refused
linux   -            windows --gather     refused
windows -            linux   --resume     refused
ROWS
    ;;
preview)
    options=(--time 1.5 --grid-subs 8 --tile 2 --width 480 --height 270)
    "$linux_bin/pelagon" preview "${options[@]}" --out linux.png || fail "the Linux preview failed"
    windows preview "${options[@]}" --out windows.png || fail "pelagon.exe preview failed"
    "$linux_bin/picture_compare" linux.png windows.png --max-level 1 || fail "the pictures differ"
    ;;
path-forms)
    # Windows path forms, a row each: the command, pelagon.exe's --out, and
    # either the Linux program's --out for the same case, whose outcome must be
    # the same (exit code, standard error with the one path for the other, the
    # files made), or "!" and the line pelagon.exe refuses it with, as a
    # pattern, before anything is made. "@" stands for the row's folder (the
    # Windows one written as a \\?\ path).
    # A folder whose full path (Z:$PWD/rNN/w/$long) is 235 characters: it fits,
    # the 26 of /parts/part-1-of-1.journal and a temporary's 14 after it do not.
    long=$(printf '%0*d' $((235 - ${#PWD} - 9)) 0 | tr 0 d)
    row=0
    while IFS='|' read -r args wout lout line; do
        [[ -z $args || $args == '#'* ]] && continue
        read -ra a <<<"$args"
        wout=$(trim "$wout") lout=$(trim "$lout") line=$(trim "$line") command=$(trim "${args%% --*}")
        dir=r$((row += 1))
        mkdir -p "$dir/w" "$dir/l"
        wout=${wout//@/\\\\?\\$(windows_path "$PWD/$dir/w")}
        lout=${lout//@/$PWD/$dir/l}
        what="$command --out $wout"
        set +e
        (cd "$dir/w" && windows "${a[@]}" --out "$wout" >../w.out 2>../w.err)
        wstatus=$?
        set -e
        tr -d '\r' <"$dir/w.err" >"$dir/w.txt"
        if [[ $lout == '!' ]]; then
            [[ $wstatus == 1 ]] || fail "$what: exit code $wstatus, not 1: $(cat "$dir/w.txt")"
            # The line's "*" matches anything, its other characters themselves.
            pattern=${line//\\/\\\\} pattern=${pattern//\?/\\?}
            # shellcheck disable=SC2053
            [[ $(cat "$dir/w.txt") == "pelagon $command: "$pattern ]] || fail "$what: $(cat "$dir/w.txt")"
            [[ -z $(ls -A "$dir/w") ]] || fail "$what: made $(ls -A "$dir/w")"
            continue
        fi
        set +e
        (cd "$dir/l" && "$linux_bin/pelagon" "${a[@]}" --out "$lout" >../l.out 2>../l.err)
        lstatus=$?
        set -e
        [[ $lstatus == "$wstatus" ]] || fail "$what: exit code $wstatus, Linux $lstatus: $(cat "$dir/w.txt")"
        if ((lstatus != 0)); then
            cmp -s <(sed "s|$lout|$wout|" "$dir/l.err") "$dir/w.txt" ||
                fail "$what: $(cat "$dir/w.txt"), Linux: $(cat "$dir/l.err")"
        fi
        cmp -s <(cd "$dir/l" && find . | sort) <(cd "$dir/w" && find . | sort) ||
            fail "$what: made $(cd "$dir/w" && find . | sort | tr '\n' ' '), Linux $(cd "$dir/l" && find . | sort | tr '\n' ' ')"
    done <<ROWS
# devices: NUL discards as /dev/null does, and is no folder
mesh --grid-subs 3                                  | NUL             | /dev/null    |
preview --grid-subs 3 --width 32 --height 32        | NUL             | /dev/null    |
bake --frames 0-1 --grid-subs 3                     | NUL             | /dev/null    |
# \\\\?\\ paths, where only a backslash separates
mesh --grid-subs 3                                  | @\\v.obj        | @/v.obj      |
bake --frames 0-1 --grid-subs 3 --format obj,pc2,exr,png | @\\verb    | @/verb       |
preview --grid-subs 3 --width 32 --height 32        | @\\p.png        | @/p.png      |
# full-width characters are characters of the name, never separators or dots
mesh --grid-subs 3                                  | ．．＼x.obj     | ．．＼x.obj  |
mesh --grid-subs 3                                  | a＼b.obj        | a＼b.obj     |
bake --frames 0-1 --grid-subs 3                     | ．．／sea       | ．．／sea    |
# names outside any code page
mesh --grid-subs 3                                  | 日本 é 😀.obj   | 日本 é 😀.obj |
# what Windows would change or cannot hold, named before anything is made
bake --frames 0-1 --grid-subs 3                     | sea\x20         | !            | cannot make the folder "sea ": Windows drops the trailing space of a name
bake --frames 0-1 --grid-subs 3 --dry-run           | sea.            | !            | cannot make the folder "sea.": Windows drops the trailing dot of a name
mesh --grid-subs 3                                  | a\\b.\\c.obj    | !            | cannot write "a\\b.\\c.obj": Windows drops the trailing dot of a name ("b.")
mesh --grid-subs 3                                  | x.obj\x20       | !            | cannot write "x.obj ": Windows drops the trailing space of a name
mesh --grid-subs 3                                  | a?b.obj         | !            | cannot write "a?b.obj": a Windows name cannot hold the character ?
preview --grid-subs 3 --width 32 --height 32        | a<b.png         | !            | cannot write "a<b.png": a Windows name cannot hold the character <
bake --frames 0-1 --grid-subs 3                     | x"y\\z          | !            | cannot make the folder "x\\"y\\z": a Windows name cannot hold the character " ("x"y")
scene new                                           | a>b.json        | !            | cannot write "a>b.json": a Windows name cannot hold the character >
mesh --grid-subs 3                                  | R:\\b.obj       | !            | cannot write "R:\\b.obj": there is no drive R: on this machine
bake --frames 0-1 --grid-subs 3                     | Q:              | !            | cannot make the folder "Q:": there is no drive Q: on this machine
# a folder too long for its files: found by the dry run, before the folder, its lock or a point store is made;
# its files joined with the separator its name uses
bake --frames 0-1 --grid-subs 3 --format pc2        | $long           | !            | cannot make the folder "$long": "$long/parts/part-1-of-1.journal": its full path, * characters and 14 more for its temporary, is longer than the 259 Windows takes
bake --frames 0-1 --grid-subs 3 --dry-run           | $long           | !            | cannot make the folder "$long": "$long/parts/part-1-of-1.journal": its full path, * characters and 14 more for its temporary, is longer than the 259 Windows takes
bake --frames 0-1 --grid-subs 3                     | d\\${long:2}    | !            | cannot make the folder "d\\${long:2}": "d\\${long:2}\\parts\\part-1-of-1.journal": its full path, * characters and 14 more for its temporary, is longer than the 259 Windows takes
mesh --grid-subs 3                                  | $long/$long.obj | !            | cannot write "$long/$long.obj": its full path, * characters and 14 more for its temporary, is longer than the 259 Windows takes
ROWS
    ((row == 24)) || fail "$row rows ran"
    ;;
full-disk)
    # A disk that fills up, on a small tmpfs mounted for the case: pelagon.exe
    # refuses a bake too big for the free space as the Linux program does and,
    # told not to check, fails as it does and leaves what it leaves; the line is
    # Linux's ("=") or, where the disk may fill at another of a bake's files,
    # names the same reason ("~").
    mkdir w l
    if ! mount -t tmpfs -o size=256k pelagon-full w 2>/dev/null; then
        echo "cannot mount a small tmpfs (needs root)"
        exit 77
    fi
    if ! mount -t tmpfs -o size=256k pelagon-full l; then
        umount w
        fail "cannot mount a second tmpfs"
    fi
    trap 'umount w l' EXIT
    while read -r same line; do
        read -ra a <<<"$line"
        set +e
        (cd l && "$linux_bin/pelagon" "${a[@]}" >../l.out 2>../l.err)
        lstatus=$?
        (cd w && windows "${a[@]}" >../w.out 2>../w.err)
        wstatus=$?
        set -e
        [[ $lstatus == 1 && $wstatus == 1 ]] || fail "$line: exit code $wstatus, Linux $lstatus"
        tr -d '\r' <w.err >w.txt
        if [[ $same == = ]]; then
            cmp -s l.err w.txt || fail "$line: $(cat w.txt), Linux: $(cat l.err)"
        else
            for f in l.err w.txt; do
                grep -qx "pelagon ${a[0]}: cannot write \"[^\"]*\": No space left on device" "$f" || fail "$line: $(cat "$f")"
            done
        fi
        # What a failed bake leaves for its resume: the same files, but its
        # vertices as the platform keeps them (the Linux program writes them
        # in place into parts/ocean.pc2 on a local file system, pelagon.exe
        # into the part's store), so parts/ is compared as a folder only.
        left() { (cd "$1" && find . -path '*/parts/*' -prune -o -print | sort); }
        cmp -s <(left l) <(left w) || fail "$line: left $(left w | tr '\n' ' '), Linux $(left l | tr '\n' ' ')"
        rm -rf l/* w/*
    done <<'LINES'
= mesh --grid-subs 7 --out big.obj
= bake --frames 0-3 --grid-subs 6 --format obj,pc2 --out b
~ bake --frames 0-3 --grid-subs 6 --format obj,pc2 --out b --no-space-check
~ bake --frames 0-3 --grid-subs 7 --format pc2 --out c --no-space-check
LINES
    ;;
unicode-names)
    # A program folder and output folders named with characters of no code
    # page: the bake, the preview and info work (the plug-in named by
    # PELAGON_PLUGIN too), and the files are where the names say.
    program="prog é 日本 😀 bin"
    mkdir "$program"
    cp "$pelagon_exe" "$windows_bin"/*.dlo "$windows_bin"/*.dll "$program/"
    prefix=$(cd "$windows_bin/.." && pwd)/wine
    moved() { WINEPREFIX=$prefix "$run" "$PWD/$program/pelagon.exe" "$@"; }
    dlo=$(cd "$windows_bin" && ls ./*.dlo) dlo=${dlo#./}
    moved info >info.out 2>info.err || fail "info from \"$program\": $(cat info.err)"
    tr -d '\r' <info.out | grep -qxF "module:      $(windows_path "$PWD/$program")\\$dlo" ||
        fail "info from \"$program\" names another module: $(cat info.out)"
    PELAGON_PLUGIN="$program/$dlo" windows info >info.out 2>info.err || fail "PELAGON_PLUGIN: $(cat info.err)"
    tr -d '\r' <info.out | grep -qxF "module:      $program/$dlo" || fail "PELAGON_PLUGIN: $(cat info.out)"
    bake_options=(--frames 0-2 --format obj,pc2,mdd,exr,png --grid-subs 4 --jobs 2)
    "$linux_bin/pelagon" bake "${bake_options[@]}" --out linux || fail "the Linux bake failed"
    preview_options=(--grid-subs 4 --width 64 --height 48)
    windows preview "${preview_options[@]}" --out plain.png || fail "the preview failed"
    for out in "out é" "日本" "😀" "with  spaces" "é 日本 😀 mixed"; do
        moved bake "${bake_options[@]}" --out "$out" 2>err || fail "bake into \"$out\": $(cat err)"
        "$linux_bin/bake_compare" linux "$out" "$tolerance" "$value" --derived-ulp "$derived" ||
            fail "the bake into \"$out\" differs from Linux's"
        moved preview "${preview_options[@]}" --out "$out/view é.png" 2>err || fail "preview into \"$out\": $(cat err)"
        cmp -s plain.png "$out/view é.png" || fail "the preview into \"$out\" differs"
        moved info --plugin "$program/$dlo" >/dev/null 2>err ||
            fail "info --plugin from \"$program\": $(cat err)"
    done
    [[ $(ls | LC_ALL=C sort | tr '\n' '|') == "err|info.err|info.out|linux|out é|plain.png|prog é 日本 😀 bin|with  spaces|é 日本 😀 mixed|日本|😀|" ]] ||
        fail "files elsewhere than named: $(ls | tr '\n' '|')"
    ;;
*)
    fail "no such case"
    ;;
esac
