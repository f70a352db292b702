#!/usr/bin/env bash
# Blender's Ocean modifier as a peer of pelagon bake, run by hand (not by CI).
#
# Both bake the displacement (chop on), normal and foam maps of the same grid
# for the same frames, as half-float EXR files with ZIP compression, using
# every core: Blender with its threads (headless, blender -b), pelagon with
# one worker process per core (--format exr --exr-type half). Blender's
# resolution R simulates an R^2 x R^2 grid: 16 and 32 give 256^2 and 1024^2,
# pelagon's --grid-subs 8 and 10. Blender's ocean time is keyed to run at 30
# frames a second, so every frame is a new one, as pelagon's are.
#
# Frames per second count the frames after the first: each program is run for
# one frame and for all of them, and the difference of the wall times (best
# of RUNS) divides FRAMES - 1, so start-up, the spectrum and the first frame
# are left out of both.
#
#   bench/peers/blender_ocean_bake.sh [PELAGON]     (default build/default/bin/pelagon)
#   FRAMES=120 RUNS=3 JOBS=$(nproc)                 the defaults
#   CPUS=LIST                                       both pinned to these CPUs (taskset -c LIST),
#                                                   Blender with as many threads, pelagon jobs
#   CPUS=14                                         per core: one thread, one job, one CPU
#
# Exits 77 (skipped) when blender is not installed (Debian: apt-get install blender).
set -euo pipefail

pelagon=${1:-build/default/bin/pelagon}
frames=${FRAMES:-120}
runs=${RUNS:-3}
jobs=${JOBS:-$(nproc)}
pin=()
threads=()
if [[ -n ${CPUS:-} ]]; then
  pin=(taskset -c "$CPUS")
  jobs=$(taskset -c "$CPUS" nproc)
  threads=(-t "$jobs")
fi
if ! command -v blender >/dev/null; then
  echo "blender is not installed: skipped" >&2
  exit 77
fi
if [[ ! -x $pelagon ]]; then
  echo "no pelagon program at $pelagon (give its path)" >&2
  exit 2
fi
(( frames >= 2 )) || { echo "FRAMES must be at least 2" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Blender side: an empty scene, one plane with an Ocean modifier, baked.
# In background mode the bake runs as a job that Blender stops when the
# script ends, so the script waits for the last frame's three files; Blender
# then finishes the frame it is writing before it quits.
cat >"$work/ocean.py" <<'PY'
import os, time
import bpy

resolution = int(os.environ["OCEAN_RESOLUTION"])
last = int(os.environ["OCEAN_FRAMES"])
folder = os.environ["OCEAN_FOLDER"]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_plane_add()
plane = bpy.context.active_object
ocean = plane.modifiers.new("Ocean", "OCEAN")
ocean.resolution = resolution
ocean.choppiness = 1.0
ocean.use_normals = True
ocean.use_foam = True
ocean.frame_start = 1
ocean.frame_end = last
ocean.filepath = folder
for frame in (1, last + 1):
    ocean.time = frame / 30.0
    ocean.keyframe_insert("time", frame=frame)
for curve in plane.animation_data.action.fcurves:
    for key in curve.keyframe_points:
        key.interpolation = "LINEAR"
with bpy.context.temp_override(object=plane, active_object=plane):
    bpy.ops.object.ocean_bake(modifier="Ocean")
files = [os.path.join(folder, "%s_%04d.exr" % (name, last)) for name in ("disp", "normal", "foam")]
while not all(os.path.exists(f) for f in files):
    time.sleep(0.002)
PY

# Wall seconds of the fastest of RUNS runs of a command.
best_seconds() {
  local best="" start end t
  for ((r = 0; r < runs; ++r)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    best=$(awk -v t="$t" -v best="$best" 'BEGIN { print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

blender_bake() {  # resolution frames
  rm -rf "$work/blender"
  OCEAN_RESOLUTION=$1 OCEAN_FRAMES=$2 OCEAN_FOLDER="$work/blender" \
    "${pin[@]}" blender -b --factory-startup -noaudio "${threads[@]}" --python "$work/ocean.py"
  [[ $(ls "$work/blender" | wc -l) -eq $((3 * $2)) ]]
}

pelagon_bake() {  # grid-subs frames
  rm -rf "$work/pelagon"
  "${pin[@]}" "$pelagon" bake --grid-subs "$1" --frames "0-$(($2 - 1))" --format exr --exr-type half \
    --jobs "$jobs" --quiet --out "$work/pelagon"
}

fps() {  # one-frame seconds, all-frames seconds
  awk -v n="$frames" -v one="$1" -v all="$2" 'BEGIN { print (n - 1) / (all - one) }'
}

model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
echo "machine: $model, $(nproc) cores; $(blender --version 2>/dev/null | head -n 1); $("$pelagon" --version 2>/dev/null | head -n 1)"
echo "$frames frames, best of $runs runs, $jobs pelagon jobs${CPUS:+, both on CPUs $CPUS}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %16s %16s %8s\n' grid "blender fps" "pelagon fps" ratio
for pair in "16 8" "32 10"; do
  read -r resolution subs <<<"$pair"
  side=$((resolution * resolution))
  b1=$(best_seconds blender_bake "$resolution" 1)
  bn=$(best_seconds blender_bake "$resolution" "$frames")
  p1=$(best_seconds pelagon_bake "$subs" 1)
  pn=$(best_seconds pelagon_bake "$subs" "$frames")
  bf=$(fps "$b1" "$bn")
  pf=$(fps "$p1" "$pn")
  printf '%-10s %16.1f %16.1f %8.2f\n' "${side}x${side}" "$bf" "$pf" "$(awk -v p="$pf" -v b="$bf" 'BEGIN { print p / b }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
