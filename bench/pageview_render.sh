#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Page view speed against poppler alone, side by side in one process:
# (a) a page change to the sharp page painted, for pages not seen before,
# against poppler rendering the same page at the same pixel size; (b) the
# next page once it was rendered ahead. Three runs; the last line is the
# median of their ratios.
# Usage: bench/pageview_render.sh [build-folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
cmake --build "$build" --target bench_pageview_render >/dev/null
bin="$build/bench/bench_pageview_render"
[[ -x "$bin" ]] || bin="$build/bench_pageview_render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"

ratios=()
for ((i = 1; i <= runs; i++)); do
  echo "run $i"
  out=$("$bin" 2>/dev/null)
  echo "$out" | sed '$d'
  ratios+=("$(echo "$out" | tail -n 1 | sed 's/^ratio vs renderer: //')")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "ratio vs renderer: %s\n", r[int((NR + 1) / 2)] }'
