#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start to the first page painted, for a long PDF given on the command line:
# `markwell FILE.pdf` (ending once page 1 is painted sharp) against a minimal
# poppler-qt6 viewer doing the same (bench/minimal_viewer.cpp). Runs
# alternate; prints medians of the time to the first page painted (which
# each program measures against a start mark the script gives it) and of
# the whole run's CPU time, and on the last line the ratio of the first.
# Usage: bench/first_page.sh [build-folder] [pages] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pages=${2:-10000}
runs=${3:-9}
cmake --build "$build" --target markwell markwell-render bench_page_memory bench_minimal_viewer >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Qt's offscreen screen is 800 px wide by default, which would squeeze
# Markwell's window and its page to a fraction of the viewer's; a desktop
# screen lets both show page 1 at about the same size.
cat >"$work/screen.json" <<'JSON'
{ "screens": [ { "name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" XDG_RUNTIME_DIR="$work"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
"$build/bench/bench_page_memory" make "$work/long.pdf" "$pages"

python3 - "$build" "$work/long.pdf" "$runs" "$pages" <<'PY'
import os, resource, statistics, subprocess, sys, time
build, pdf, runs, pages = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
commands = {
    "markwell": ([os.path.join(build, "markwell"), pdf], {"MARKWELL_QUIT_WHEN_PAGE_SHOWN": "1"}),
    "viewer": ([os.path.join(build, "bench", "bench_minimal_viewer"), "first", pdf], {}),
}

# Wall time to the first page painted, as the program itself reports it
# against the start mark taken here just before it is started; CPU time of
# the whole run (the render worker's included), which for Markwell includes
# preparing the rest of the document.
def run(command, extra):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    mark = str(time.monotonic_ns())
    out = subprocess.run(command, check=True, env={**os.environ, **extra, "MARKWELL_BENCH_T0": mark},
                         capture_output=True, text=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    shown = [line for line in out.splitlines() if line.startswith("first page: ")]
    if not shown:
        sys.exit(f"{command[0]} did not report its first page")
    wall = float(shown[-1].split()[2]) / 1000
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

for command, extra in commands.values():  # warm-up; the first start also sets up the library
    run(command, extra)
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
for _ in range(runs):
    for name, (command, extra) in commands.items():
        w, c = run(command, extra)
        wall[name].append(w)
        cpu[name].append(c)
print(f"first page of a {pages:,d}-page PDF, {runs} alternating runs, medians")
for name in commands:
    print(f"{name:9s} first page after {statistics.median(wall[name]) * 1000:8.1f} ms;"
          f" whole run {statistics.median(cpu[name]) * 1000:8.1f} ms CPU")
print(f"ratio vs minimal viewer: {statistics.median(wall['markwell']) / statistics.median(wall['viewer']):.2f}")
PY
