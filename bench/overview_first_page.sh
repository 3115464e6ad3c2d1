#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The page overview against no overview: opening a 40-page PDF to its first
# page painted sharp, in two windows side by side in one process, the one
# with the overview open, the other with it closed. Three runs; the last
# line is the median of their ratios.
# Usage: bench/overview_first_page.sh [build-folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
cmake --build "$build" --target bench_overview_first_page >/dev/null
bin="$build/bench/bench_overview_first_page"
[[ -x "$bin" ]] || bin="$build/bench_overview_first_page"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

ratios=()
for ((i = 1; i <= runs; i++)); do
  echo "run $i"
  out=$("$bin" 2>/dev/null)
  echo "$out" | sed '$d'
  ratios+=("$(echo "$out" | tail -n 1 | sed 's/^ratio overview open vs closed: //; s/ .*//')")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "ratio overview open vs closed: %s\n", r[int((NR + 1) / 2)] }'
