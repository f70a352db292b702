#!/usr/bin/env bash
# How a bake scales with its workers on this machine, run by hand (not by CI).
#
# Each round bakes the same frames twice, with one job pinned to one CPU and
# with JOBS jobs pinned to JOBS CPUs (taskset), and prints the ratio of the two
# wall times. Beside it, the machine's own scaling for the work that dominates
# an EXR bake: JOBS independent processes of deflate at its fastest level
# (gzip -1 of the same text, from memory) against one, on the same CPUs, as
# JOBS x (time of one) / (time of JOBS). A bake cannot scale further than the
# machine does for its compression: CPUs that are hyperthreads of one core, or
# that share their caches with other guests, give well under JOBS x.
#
#   bench/bake_scaling.sh [PELAGON]        (default build/default/bin/pelagon)
#   JOBS=8 ROUNDS=5 GRID_SUBS=7 FRAMES=600 FORMAT=exr FIRST_CPU=0   the defaults
#   CPUS=0,2,4,6,8,10,12,14                JOBS CPUs of your choice instead
#
# The CPUs used are FIRST_CPU to FIRST_CPU + JOBS - 1, or those CPUS lists; the
# one job runs on the first of them. Prints each round and the median ratios.
set -euo pipefail

pelagon=${1:-build/default/bin/pelagon}
jobs=${JOBS:-8}
rounds=${ROUNDS:-5}
subs=${GRID_SUBS:-7}
frames=${FRAMES:-600}
format=${FORMAT:-exr}
first=${FIRST_CPU:-0}
if [[ ! -x $pelagon ]]; then
  echo "no pelagon program at $pelagon (give its path)" >&2
  exit 2
fi
cpus=$(nproc)
if [[ ! $jobs =~ ^[0-9]+$ ]] || (( jobs < 2 )); then
  echo "JOBS must be a number of at least 2: $jobs" >&2
  exit 2
fi
if [[ -n ${CPUS:-} ]]; then
  IFS=, read -r -a chosen <<<"$CPUS"
  for c in "${chosen[@]}"; do
    [[ $c =~ ^[0-9]+$ ]] || { echo "CPUS must list CPU numbers, as 0,2,4: $CPUS" >&2; exit 2; }
  done
  (( ${#chosen[@]} == jobs )) || { echo "CPUS lists ${#chosen[@]} CPUs for JOBS=$jobs" >&2; exit 2; }
else
  if (( first < 0 || first + jobs > cpus )); then
    echo "JOBS=$jobs from FIRST_CPU=$first needs CPUs $first to $((first + jobs - 1)); this process may use $cpus" >&2
    exit 2
  fi
  chosen=()
  for ((c = first; c < first + jobs; ++c)); do chosen+=("$c"); done
fi
one_cpu=${chosen[0]}
cpu_list=$(IFS=,; echo "${chosen[*]}")
if ! command -v gzip >/dev/null; then
  echo "gzip is not installed" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Some 50 MB of float text for deflate (the mesh of a 1024 x 1024 grid), read
# from memory by every process.
"$pelagon" mesh --grid-subs 10 --out "$work/deflate-input" >/dev/null

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
bake() {  # CPUS JOBS FOLDER
  rm -rf "$3"
  seconds taskset -c "$1" "$pelagon" bake --frames "0-$((frames - 1))" --grid-subs "$subs" --format "$format" \
    --jobs "$2" --out "$3"
}
deflate_many() {
  for c in "${chosen[@]}"; do
    taskset -c "$c" gzip -1 -c "$work/deflate-input" >/dev/null &
  done
  wait
}

model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
flags=$(grep -m1 '^flags' /proc/cpuinfo)
vector="AVX2"
[[ $flags == *avx512f* ]] && vector="AVX-512"
echo "machine: ${model:-unknown CPU} ($vector), $cpus CPUs; $("$pelagon" --version 2>/dev/null | head -1)"
echo "$frames frames, --grid-subs $subs, --format $format; 1 job on CPU $one_cpu, $jobs jobs on CPUs $cpu_list"
printf '%-6s %10s %10s %8s %14s\n' round "1 job s" "$jobs jobs s" ratio "deflate ratio"
bake_ratios=() deflate_ratios=()
for ((r = 1; r <= rounds; ++r)); do
  one=$(bake "$one_cpu" 1 "$work/one")
  many=$(bake "$cpu_list" "$jobs" "$work/many")
  rm -rf "$work/one" "$work/many"
  d1=$(seconds taskset -c "$one_cpu" gzip -1 -c "$work/deflate-input")
  dn=$(seconds deflate_many)
  ratio=$(echo "$one / $many" | bc -l)
  dratio=$(echo "$jobs * $d1 / $dn" | bc -l)
  bake_ratios+=("$ratio")
  deflate_ratios+=("$dratio")
  printf '%-6d %10.2f %10.2f %8.2f %14.2f\n' "$r" "$one" "$many" "$ratio" "$dratio"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf 'median: bake %.2f x, deflate %.2f x (the machine'"'"'s own for %d processes)\n' \
  "$(median "${bake_ratios[@]}")" "$(median "${deflate_ratios[@]}")" "$jobs"
