#!/usr/bin/env bash
# Installs every Debian package that building, testing (openexr: its tools read
# the EXR files back), packaging (dpkg-dev and
# file for cpack -G DEB, debootstrap and lintian for its test), benchmarking
# (dpkg-dev also unpacks the FFTW source bench/peers/fftw_avx512.sh builds),
# the Blender test (blender, run headless), the readers that check the PNG
# maps are read as linear (openimageio-tools, imagemagick), the farm tests' Slurm clusters
# (munge, slurmctld, slurmd, slurm-client, iproute2's ss and ip, util-linux's
# nsenter and unshare; for the share that keeps its locks on each node, sshfs
# and an ssh server) and the bake's process tests (procps's pgrep) need.
# Safe to run again; does nothing the machine already has.
#   scripts/setup.sh            native build, tests, benchmarks
#   scripts/setup.sh --windows  also the mingw-w64 cross compilers, Wine and Xvfb,
#                               and the sources of the image libraries the
#                               Windows builds compile (scripts/debian-sources.sh)
set -Eeuo pipefail
# A step that fails stops the script, and says which one.
trap 'status=$?; echo "setup.sh: line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libpng-dev libopenexr-dev libdeflate-dev libfftw3-dev libssl-dev
  clang libclang-rt-14-dev valgrind python3 openexr
  dpkg-dev file debootstrap lintian
  blender
  openimageio-tools imagemagick
  munge slurmctld slurmd slurm-client iproute2 util-linux procps sshfs openssh-server openssh-client
)
windows=0
if [[ "${1:-}" == "--windows" ]]; then
  windows=1
  # Cross compilers (posix thread model), zlib for both targets, llvm-rc for
  # the resource scripts, and Wine for 64-bit and 32-bit programs with a
  # virtual display to run them on.
  packages+=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
             llvm-14 xvfb wine wine64 wine32:i386)
fi

sudo_=""
if [[ $(id -u) -ne 0 ]]; then sudo_="sudo"; fi

# wine32 is an i386 package: the architecture must be known before the lists
# are read.
added_architecture=0
if [[ $windows -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_ dpkg --add-architecture i386
  added_architecture=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 || $added_architecture -eq 1 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian ships no MinGW-w64 build of libpng, Imath, OpenEXR and libdeflate: the Windows
# presets compile them from Debian's source packages (cmake/PelagonWindowsLibraries.cmake).
if [[ $windows -eq 1 ]]; then
  "$(dirname "$0")/debian-sources.sh"
fi
