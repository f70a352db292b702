#!/usr/bin/env bash
# The strongest FFTW this machine can have as the benchmark's peer, run by hand
# (not by CI): Debian 12's source package fftw3 (3.3.10, with Debian's
# patches), fetched by scripts/debian-sources.sh, configured in single
# precision with every x86-64 codelet family and fused multiply-add
# (--enable-float --enable-sse2 --enable-avx --enable-avx2 --enable-avx512
# --enable-fma) and installed as a static library into a folder of the build
# tree. Debian's own libfftw3 has the SSE2 and AVX codelets only.
#
#   bench/peers/fftw_avx512.sh [FOLDER]      (default build/fftw-avx512)
#   JOBS=4                                   make's jobs (the default)
#
# Then configure the benchmark against it; pelagon_bench_fftw_avx512 is the
# same benchmark as pelagon_bench with this FFTW as the peer:
#   cmake --preset default -DPELAGON_BENCH_FFTW=$PWD/build/fftw-avx512/prefix
#   cmake --build --preset default --target pelagon_bench_fftw_avx512
# A folder whose prefix already holds the library is kept: remove it to build
# again.
set -euo pipefail
cd "$(dirname "$0")/../.."

dest=${1:-build/fftw-avx512}
jobs=${JOBS:-4}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
prefix=$dest/prefix
if [[ -f $prefix/lib/libfftw3f.a && -f $prefix/include/fftw3.h ]]; then
  echo "fftw_avx512.sh: $prefix already holds libfftw3f.a (remove $dest to build again)"
  exit 0
fi

scripts/debian-sources.sh --package fftw3 "$dest/source"
src=$(find "$dest/source" -mindepth 1 -maxdepth 1 -type d -name 'fftw3-*' | head -n 1)
[[ -n $src && -x $src/configure ]] || { echo "fftw_avx512.sh: no unpacked fftw3 source in $dest/source" >&2; exit 1; }

rm -rf "$dest/objects"
mkdir -p "$dest/objects"
(
  cd "$dest/objects"
  "$src/configure" --prefix="$prefix" --enable-float --enable-sse2 --enable-avx --enable-avx2 \
    --enable-avx512 --enable-fma --disable-shared --enable-static --disable-fortran \
    --disable-doc --disable-dependency-tracking >configure.log 2>&1 ||
    { tail -n 20 configure.log >&2; echo "fftw_avx512.sh: configure failed ($dest/objects/configure.log)" >&2; exit 1; }
  make -j"$jobs" >make.log 2>&1 || { tail -n 20 make.log >&2; echo "fftw_avx512.sh: make failed ($dest/objects/make.log)" >&2; exit 1; }
  make install >install.log 2>&1 || { tail -n 20 install.log >&2; echo "fftw_avx512.sh: make install failed" >&2; exit 1; }
)
echo "fftw_avx512.sh: $(basename "$src") in $prefix ($(grep -E '^#define (HAVE_(SSE2|AVX|AVX2|AVX512)|ARCH_PREFERS_FMA) ' "$dest/objects/config.h" | awk '{print $2}' | tr '\n' ' '))"
