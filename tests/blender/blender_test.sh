#!/usr/bin/env bash
# A small looped bake in every format, a bake in every format that starts past
# frame 0 and one of OBJ files alone, checked inside Blender by CHECK_SCRIPT:
#   blender_test.sh PELAGON CHECK_SCRIPT [ARGUMENT...]
# The script gets the three folders and the arguments after Blender's "--".
# The Blender run is $PELAGON_BLENDER, else blender on the PATH.
set -u
pelagon=$(realpath "$1")
check=$(realpath "$2")
shift 2
blender=${PELAGON_BLENDER:-blender}

skip() { echo "SKIPPED: $*"; exit 77; }

command -v "$blender" >/dev/null || skip "$blender is not installed (scripts/setup.sh installs Debian's blender)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
# Blender keeps its preferences and caches under the home folder: a fresh one.
mkdir home
export HOME=$scratch/home

failed=0
bake() {
    "$pelagon" bake --quiet --jobs 2 "$@" 2>bake.err || { echo "FAIL: pelagon bake $*: $(cat bake.err)"; failed=1; }
}
# Eight seconds at 2 fps: 16 frames in which waves move (a loop stills every
# wave slower than one period per loop time).
bake --grid-subs 4 --loop-time 8 --loop --fps 2 --format obj,pc2,mdd,exr,png --out loop
bake --grid-subs 3 --frames 3-6 --fps 25 --format obj,pc2,mdd,exr,png --out later
bake --grid-subs 2 --frames 0 --format obj --out objonly
[[ $failed -eq 0 ]] || exit 1

# One Blender process: first a probe that it starts and has the OBJ importer of
# 3.2 and later (exit 77 without it), then the checks.
probe='import bpy, sys; print("probe:", bpy.app.version_string, flush=True); hasattr(bpy.ops.wm, "obj_import") or sys.exit(77)'
"$blender" -b --factory-startup --python-exit-code 1 --python-expr "$probe" --python "$check" -- loop later objonly "$@" \
    >blender.log 2>&1
status=$?
version=$(sed -n 's/^probe: //p' blender.log)
[[ -n $version ]] || skip "$blender does not start headless: $(grep -v '^$' blender.log | tail -1)"
[[ $status -ne 77 ]] || skip "Blender $version has no OBJ importer wm.obj_import (3.2 or later)"
grep -E '^(FAIL|checked)' blender.log
if [[ $status -ne 0 ]]; then
    echo "FAIL: blender exited with $status:"
    tail -20 blender.log
    exit 1
fi
grep -q '^checked' blender.log || { echo "FAIL: the checks did not run:"; tail -20 blender.log; exit 1; }
exit 0
