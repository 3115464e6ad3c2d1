#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time to the first painted window: Markwell (built-in stamps
# included) against an empty Qt Widgets window, side by side in one run.
# Usage: bench/startup.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target markwell bench_empty_window >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen MARKWELL_QUIT_WHEN_SHOWN=1
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# One --prepare per command; only the first-start case wipes the library.
hyperfine --warmup 3 --runs 30 --style basic --export-json "$work/startup.json" \
  --prepare ":" --prepare ":" --prepare "rm -rf '$work/data/Markwell' '$work/config/Markwell'" \
  -n "empty Qt window" -n "Markwell (library present)" -n "Markwell (first start)" \
  "$build/bench/bench_empty_window" "$build/markwell" "$build/markwell"

python3 - "$work/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
floor = results["empty Qt window"]["median"]
for name, r in results.items():
    print(f"{name:28s} median {r['median']*1000:7.1f} ms  ratio {r['median']/floor:5.2f}")
print(f"ratio vs empty window: {results['Markwell (library present)']['median']/floor:.2f}")
PY
