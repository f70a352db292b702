#!/usr/bin/env bash
# Set-up, build and every test: the command CI runs.
set -Eeuo pipefail
# A step that fails stops the script, and says which one.
trap 'status=$?; echo "test.sh: line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# The build the Debian packages are made from (no allocation-failure hooks):
# the install tree moved elsewhere, a project built against the installed CMake
# package, and the .deb installed into a minimal Debian 12 (debootstrap).
cmake --preset package
cmake --build --preset package -j "$jobs"
ctest --preset package -j "$jobs"

# The same suite built with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer; any report fails its test. Tests that need an
# address-space limit (label address-space) run only in the default build.
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The fuzz targets (Clang and libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer) side by side for a minute each: a crash, a report,
# a broken promise or a hang fails the run (scripts/fuzz.sh).
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
./scripts/fuzz.sh 60

# The two Windows deliverables, cross-built with MinGW-w64 from the same
# sources: Pelagon9.dlo (64-bit, release 9) and Pelagon.dlo (32-bit, release
# 6). Their suites run under Wine (a fresh prefix in each build folder, booted
# headless, and a virtual display) and compare their meshes with those of the
# default build's pelagon.
./scripts/setup.sh --windows
for preset in win64 win32; do
  # Configuring compiles libpng, Imath and OpenEXR from Debian's sources once.
  CMAKE_BUILD_PARALLEL_LEVEL="$jobs" cmake --preset "$preset" -DPELAGON_LINUX_PELAGON="$PWD/build/default/bin/pelagon"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
