#!/usr/bin/env bash
# shellcheck disable=SC2054  # format lists are one word each
# The farm's per-unit costs, run by hand (bench/farm_model.md holds the
# figures and the model made from them):
#   bench/farm_costs.sh frames PELAGON DIR [REPEATS] [CPU]
#       for N = 512, 1024 and 2048 of exr,pc2: part 2 of a 60-frame bake as 1
#       frame (2/60) and as 5 frames (2/12), pinned to one CPU with one worker,
#       in turn REPEATS times (default 3); prints one line a run, "N FRAMES
#       WALL-S CPU-S BYTES" (BYTES: what the part wrote into its frames' files
#       and its slots of ocean.pc2)
#   bench/farm_costs.sh gather PELAGON OLD-PELAGON DIR [REPEATS] [CPUS]
#       400 frames at N = 512 of exr,pc2 in 4 parts, baked by each program;
#       each run copies a program's parts, syncs them and reads them into the
#       page cache, then times that program's gather pinned to CPUS (default
#       the last 4) with --jobs 4, the two programs in turn REPEATS times
#       (default 5); prints "PROGRAM WALL-S" a run, and whether the gathered
#       folders are the same bytes
#   bench/farm_costs.sh chain PELAGON DIR [REPEATS] [CPU]
#       the digest chain of ocean.pc2 carried through a whole bake by one part:
#       parts 2 to 100 of 200 frames at N = 1024 of pc2 baked first (no link),
#       then part 1 pinned to one CPU in a copy of that folder, which links all
#       100, and the same part alone in an empty folder, in turn REPEATS times
#       (default 5); prints "after|alone WALL-S CPU-S" a run
# DIR is made and left for a look; remove it after.
set -eu
mode=$1
shift
last=$(($(nproc) - 1))

# WALL CPU of a command, from GNU time's elapsed, user and system seconds.
timed() {
    /usr/bin/time -f '%e %U %S' -o "$dir/time" "$@" >/dev/null 2>"$dir/err" || { cat "$dir/err" >&2; exit 1; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$dir/time"
}

case $mode in
frames)
    pelagon=$1 dir=$2 repeats=${3:-3} cpu=${4:-$last}
    mkdir -p "$dir"
    for ((r = 1; r <= repeats; ++r)); do
        for subs in 9 10 11; do
            for part in 2/60 2/12; do
                out=$dir/sea
                rm -rf "$out"
                costs=$(timed taskset -c "$cpu" "$pelagon" bake --grid-subs "$subs" --frames 0-59 --format exr,pc2 \
                    --out "$out" --part "$part" --jobs 1 --quiet)
                frames=$((${part#*/} == 60 ? 1 : 5))
                exr=$(find "$out" -maxdepth 1 -name '*.exr' -printf '%s\n' | awk '{ s += $1 } END { print s }')
                n=$((1 << subs))
                echo "$n $frames $costs $((exr + frames * (n + 1) * (n + 1) * 12))"
            done
        done
    done
    ;;
gather)
    pelagon=$1 old=$2 dir=$3 repeats=${4:-5} cpus=${5:-$((last - 3))-$last}
    mkdir -p "$dir"
    bake=(--grid-subs 9 --frames 0-399 --format exr,pc2 --quiet)
    for name in new old; do
        program=$pelagon
        [[ $name == old ]] && program=$old
        rm -rf "$dir/$name.parts"
        for k in 1 2 3 4; do
            "$program" bake "${bake[@]}" --out "$dir/$name.parts" --part "$k/4" --jobs 2 &
        done
        wait
    done
    for ((r = 1; r <= repeats; ++r)); do
        for name in new old; do
            program=$pelagon
            [[ $name == old ]] && program=$old
            rm -rf "${dir:?}/$name"
            cp -a "$dir/$name.parts" "$dir/$name"
            sync
            find "$dir/$name" -type f -exec cat {} + >/dev/null
            echo "$name $(timed taskset -c "$cpus" "$program" bake "${bake[@]}" --out "$dir/$name" --gather --jobs 4 |
                cut -d' ' -f1)"
        done
    done
    if diff -r "$dir/new" "$dir/old" >/dev/null; then echo "folders: the same bytes"; else echo "folders: differ"; fi
    du -sb "$dir/new" | cut -f1
    ;;
chain)
    pelagon=$1 dir=$2 repeats=${3:-5} cpu=${4:-$last}
    mkdir -p "$dir"
    bake=(--grid-subs 10 --frames 0-199 --format pc2 --quiet)
    rm -rf "$dir/rest"
    seq 2 100 | xargs -P "$(nproc)" -I K "$pelagon" bake "${bake[@]}" --out "$dir/rest" --part K/100 --jobs 1
    for ((r = 1; r <= repeats; ++r)); do
        rm -rf "$dir/after" "$dir/alone"
        cp -a "$dir/rest" "$dir/after"
        sync
        cat "$dir/after/parts/ocean.pc2" >/dev/null
        echo "after $(timed taskset -c "$cpu" "$pelagon" bake "${bake[@]}" --out "$dir/after" --part 1/100 --jobs 1)"
        links=$(find "$dir/after/parts" -name '*.chain' | wc -l)
        [[ $links -eq 100 ]] || echo "part 1 left $links links, not 100" >&2
        echo "alone $(timed taskset -c "$cpu" "$pelagon" bake "${bake[@]}" --out "$dir/alone" --part 1/100 --jobs 1)"
    done
    ;;
*)
    echo "usage: farm_costs.sh frames PELAGON DIR [REPEATS] [CPU] | gather PELAGON OLD-PELAGON DIR [REPEATS] [CPUS] | chain PELAGON DIR [REPEATS] [CPU]" >&2
    exit 2
    ;;
esac
