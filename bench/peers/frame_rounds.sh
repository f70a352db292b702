#!/usr/bin/env bash
# The surface's frame against the FFTW peer, for two builds and two FFTWs in
# one run, run by hand (not by CI): an earlier build's pelagon_bench (its
# frame and Debian's FFTW as the peer) and this build's
# pelagon_bench_fftw_avx512 (its frame and bench/peers/fftw_avx512.sh's FFTW),
# each in a process of its own pinned to one CPU, the two taking turns (which
# goes first alternates from round to round), ROUNDS rounds per grid size.
# Every round gives the ratios of its own runs (CPU time per frame); the
# table shows their medians, and the range in brackets.
#
#   bench/peers/frame_rounds.sh BASE_BENCH [NEW_BENCH]
#       BASE_BENCH   an earlier build's pelagon_bench
#       NEW_BENCH    default build/default/bin/pelagon_bench_fftw_avx512
#   CPU=13 ROUNDS=9 SIZES="128 512 1024 2048" MIN_TIME=0.3   the defaults
#
# Ratios: frame/peer of each build against each FFTW, and new/base of the
# frames. The load average before and after is printed with the machine.
set -euo pipefail

base=${1:?give an earlier build\'s pelagon_bench}
new=${2:-build/default/bin/pelagon_bench_fftw_avx512}
cpu=${CPU:-13}
rounds=${ROUNDS:-9}
sizes=${SIZES:-128 512 1024 2048}
min_time=${MIN_TIME:-0.3}
for b in "$base" "$new"; do
  [[ -x $b ]] || { echo "frame_rounds.sh: no benchmark program at $b" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The CPU time in ms per frame of BM_Frame/N and BM_PeerFrame/N of one
# process, "frame peer": on a CPU that other work shares, the time the
# benchmark's thread ran, not the time it waited for its turn.
times() {
  taskset -c "$cpu" "$1" --benchmark_filter="^BM_(Peer)?Frame/$2\$" --benchmark_min_time="$min_time" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, -v n="$2" '
      $1 == "\"BM_Frame/" n "\"" { frame = $4 }
      $1 == "\"BM_PeerFrame/" n "\"" { peer = $4 }
      END { if (frame == "" || peer == "") exit 1; print frame, peer }'
}

model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
echo "machine: $model, $(nproc) CPUs; pinned to CPU $cpu; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "base: $base"
echo "new:  $new ($("$new" --benchmark_filter='^BM_PeerFrame/128$' --benchmark_min_time=0.01 --benchmark_format=csv 2>/dev/null | awk -F, 'NR == 2 { gsub(/"/, "", $8); print $8 }'))"
for n in $sizes; do
  : >"$work/$n"
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      b=$(times "$base" "$n"); w=$(times "$new" "$n")
    else
      w=$(times "$new" "$n"); b=$(times "$base" "$n")
    fi
    echo "$b $w" >>"$work/$n"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Columns of a round: base frame, Debian peer, new frame, AVX-512 peer.
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                      printf "%.3f [%.3f-%.3f]", m, v[1], v[NR] }'
}
printf '%-28s' "ratio (median [range])"
for n in $sizes; do printf '%24s' "$n"; done
echo
for ratio in "new frame / AVX-512 FFTW:\$3/\$4" "new frame / Debian FFTW:\$3/\$2" \
             "base frame / AVX-512 FFTW:\$1/\$4" "base frame / Debian FFTW:\$1/\$2" "new frame / base frame:\$3/\$1" \
             "Debian FFTW / AVX-512 FFTW:\$2/\$4"; do
  printf '%-28s' "${ratio%%:*}"
  for n in $sizes; do
    printf '%24s' "$(awk "{ print ${ratio#*:} }" "$work/$n" | median_of)"
  done
  echo
done
printf "%-36s" "medians (ms) base/Deb/new/AVX-512"
for n in $sizes; do
  printf '%24s' "$(for c in 1 2 3 4; do awk -v c=$c '{ print $c }' "$work/$n" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3g/", v[int((NR + 1) / 2)] }'; done | sed 's/\/$//')"
done
echo
