#!/usr/bin/env bash
# Cycles per second of two builds' kernel_bench on the same netlists, runs
# interleaved (base, new, base, new, ...) so that load on a shared machine
# hits both alike; prints each run and the median ratio.
#
#   bench/kernel/compare_builds.sh BASE_BUILD NEW_BUILD ROUNDS "BASE_ARGS" "NEW_ARGS" design.json ...
#
# e.g. compare the parent commit's activity-driven pass with this one's
# time-parallel settle:
#   bench/kernel/compare_builds.sh ../base/build build 5 "--sched-only" "--sched-only --waves" ../shared/bench/designs/*/*.gate.json
set -euo pipefail
base=$1 new=$2 rounds=$3 base_args=$4 new_args=$5
shift 5
rate() { "$1"/bench/kernel_bench $2 --seconds 1e9 --cycles "$CYCLES" "$3" | awk '{print $(NF-1)}'; }
printf "%-28s %12s %12s %8s   %s\n" design base new ratio "(ratios; load average after the design)"
for d in "$@"; do
    name=$(basename "$(dirname "$d")")/$(basename "$d" .json)
    ratios=() b_all=() n_all=()
    for ((r = 0; r < rounds; r++)); do
        b=$(rate "$base" "$base_args" "$d")
        n=$(rate "$new" "$new_args" "$d")
        b_all+=("$b") n_all+=("$n")
        ratios+=("$(awk -v b="$b" -v n="$n" 'BEGIN {printf "%.3f", n / b}')")
    done
    med() { printf "%s\n" "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
    printf "%-28s %12s %12s %7sx   (ratios: %s; load %s)\n" "$name" "$(med "${b_all[@]}")" "$(med "${n_all[@]}")" \
        "$(med "${ratios[@]}")" "${ratios[*]}" "$(cut -d' ' -f1 /proc/loadavg)"
done
