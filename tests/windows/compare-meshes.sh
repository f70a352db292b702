#!/bin/sh
# One mesh of the Windows build against the Linux build's:
#   compare-meshes.sh LINUX_PELAGON WINDOWS_BIN NAME TOLERANCE VALUE [MESH OPTIONS...]
# Both programs write the mesh with the same options ("pelagon mesh OPTIONS"),
# the Windows one under Wine through its own deliverable; mesh_compare then
# measures the difference (TOLERANCE is --max-ulp or --max-relative). Files go
# to the current folder as NAME.linux.obj and NAME.windows.obj.
set -eu
linux=$1
bin=$2
name=$3
tolerance=$4
value=$5
shift 5
if [ ! -x "$linux" ]; then
  echo "compare-meshes: the Linux program $linux is missing: build the default preset first," >&2
  echo "or point PELAGON_LINUX_PELAGON at it" >&2
  exit 1
fi
run=$(dirname "$0")/../../cmake/toolchains/wine-run.sh
rm -f "$name.linux.obj" "$name.windows.obj"
"$linux" mesh "$@" --out "$name.linux.obj"
"$run" "$bin/pelagon.exe" mesh "$@" --out "$name.windows.obj"
exec "$run" "$bin/mesh_compare.exe" "$name.linux.obj" "$name.windows.obj" "$tolerance" "$value"
