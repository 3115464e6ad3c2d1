#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up to the first painted window, side by side in one run: Markwell
# (library present, and first start) against two floors, a same-widget floor
# (Markwell's window rebuilt as plain widgets with the same texts, fonts and
# icons, no library, no PDF: bench/same_widget_floor.cpp) and an empty Qt
# Widgets window. Commands run in turn within each round; CPU time (user +
# system) is steadier than wall time on a shared machine and is what the
# ratios compare. Prints medians, then "ratio vs same-widget floor: X" and,
# last, the ratio against the empty window.
# Usage: bench/startup.sh [build-folder] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-30}
cmake --build "$build" --target markwell bench_empty_window bench_widget_tree bench_same_widget_floor >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
"$build/bench/bench_widget_tree" "$work/tree.json" >/dev/null

python3 - "$build" "$work" "$rounds" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
build, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
quit_env = {**os.environ, "MARKWELL_QUIT_WHEN_SHOWN": "1"}

def first_start():
    shutil.rmtree(os.path.join(work, "data", "Markwell"), ignore_errors=True)
    shutil.rmtree(os.path.join(work, "config", "Markwell"), ignore_errors=True)

commands = {
    "empty Qt window": ([os.path.join(build, "bench", "bench_empty_window")], None),
    "same-widget floor": ([os.path.join(build, "bench", "bench_same_widget_floor"), os.path.join(work, "tree.json")], None),
    "Markwell (library present)": ([os.path.join(build, "markwell")], None),
    "Markwell (first start)": ([os.path.join(build, "markwell")], first_start),
}

def run(command, prepare):
    if prepare:
        prepare()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, env=quit_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

for _ in range(3):  # warm-up
    for command, prepare in commands.values():
        run(command, prepare)
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
for _ in range(rounds):
    for name, (command, prepare) in commands.items():
        w, c = run(command, prepare)
        wall[name].append(w)
        cpu[name].append(c)
median_cpu = {name: statistics.median(v) for name, v in cpu.items()}
median_wall = {name: statistics.median(v) for name, v in wall.items()}
print(f"{rounds} rounds, medians")
for name in commands:
    print(f"{name:28s} {median_cpu[name] * 1000:7.1f} ms CPU {median_wall[name] * 1000:7.1f} ms wall")
ours = median_cpu["Markwell (library present)"]
print(f"first start vs same-widget floor: {median_cpu['Markwell (first start)'] / median_cpu['same-widget floor']:.2f}")
print(f"ratio vs same-widget floor: {ours / median_cpu['same-widget floor']:.2f}")
print(f"ratio vs empty window: {ours / median_cpu['empty Qt window']:.2f}")
PY
