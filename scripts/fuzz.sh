#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz build (cmake --preset fuzz; cmake --build
# --preset fuzz) side by side for a bounded time, and fails if any of them finds
# a crash, a sanitizer report, a broken promise or an input that hangs.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default 60 s each; scene cli block record module
# Inputs that add coverage go to build/fuzz/work/TARGET (the committed corpus in
# fuzz/corpus/TARGET is only read); what a failure found is written to
# build/fuzz/artifacts/, its log to build/fuzz/TARGET.log.
set -Eeuo pipefail
# A step that fails stops the script, and says which one.
trap 'status=$?; echo "fuzz.sh: line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(scene cli block record module)
build=$root/build/fuzz
mkdir -p "$build/artifacts"

pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build/work/$t"
    dict=()
    [[ -f fuzz/$t.dict ]] && dict=("-dict=$root/fuzz/$t.dict")
    "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" "${dict[@]}" "$build/work/$t" "$root/fuzz/corpus/$t" \
        >"$build/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        result=clean
    else
        result="FAILED, see $build/$t.log"
        status=1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
    echo "fuzz_$t: ${execs:-?} executions in $seconds s, $result"
done
exit $status
