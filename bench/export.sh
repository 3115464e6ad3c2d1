#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Export speed against its peers: one transparent stamp on every page of a
# 1,000-page text PDF, by our exporter, by `qpdf --overlay` and by a short
# `mutool run` script. Prints medians, ratios, output sizes and peak memory;
# the last line is the ratio against qpdf.
# The three are run in turn within each round, so a change in machine load
# hits all of them alike; CPU times are printed too, being less sensitive
# to load on a shared machine.
# Usage: bench/export.sh [build-folder] [runs] [pages]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
pages=${3:-1000}
out=bench/out
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

cmake --build "$build" --target bench_export_inputs bench_export_run >/dev/null
read -r x y w h < <("$build/bench/bench_export_inputs" "$out" "$pages" 2>/dev/null)

python3 - "$build" "$out" "$runs" "$x" "$y" "$w" "$h" <<'PY'
import os, statistics, subprocess, sys

sys.path.insert(0, "bench")
import rounds

build, out, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
rect = sys.argv[4:8]
path = lambda name: os.path.join(out, name)
commands = {
    "ours": [os.path.join(build, "bench", "bench_export_run"), path("in.pdf"), path("stamp.png"), path("ours.pdf"), *rect],
    "qpdf": ["qpdf", "--overlay", path("stamp.pdf"), "--repeat=1", "--", path("in.pdf"), path("qpdf.pdf")],
    "mutool": ["mutool", "run", "bench/export_stamp.js", path("in.pdf"), path("stamp.png"), path("mutool.pdf"), *rect],
}

wall, cpu = rounds.interleaved(commands, runs)
median = {name: statistics.median(values) for name, values in wall.items()}
median_cpu = {name: statistics.median(values) for name, values in cpu.items()}

# Peak resident memory of our exporter, measured inside the process, and
# what the process held before opening the document (libraries, Qt).
peak_kib, baseline_kib = map(int, subprocess.run(commands["ours"] + ["--memory"], check=True, capture_output=True,
                                                 text=True).stdout.split())

size = os.path.getsize
input_size, png_size, stamp_pdf = size(path("in.pdf")), size(path("stamp.png")), size(path("stamp.pdf"))
print(f"{runs} rounds, medians")
for name in commands:
    print(f"{name:7s} {median[name] * 1000:8.1f} ms wall {median_cpu[name] * 1000:8.1f} ms CPU"
          f"   output {size(path(name + '.pdf')):>10,d} bytes")
print(f"input   {input_size:,d} bytes, stamp PNG {png_size:,d} bytes, overlay page {stamp_pdf:,d} bytes")
# The overlay page holds little more than the stamp image, so it bounds
# one copy of the image.
budget = input_size * 1.02 + stamp_pdf
print(f"output budget (input + 2 % + one stamp) {budget:,.0f} bytes: ours {'within' if size(path('ours.pdf')) <= budget else 'OVER'}")
grown = peak_kib - baseline_kib
print(f"peak memory ours {peak_kib / 1024:.1f} MiB, of which {baseline_kib / 1024:.1f} MiB before opening (libraries); "
      f"open + export {grown / 1024:.1f} MiB = {grown * 1024 / input_size:.1f} x input")
print(f"CPU ratio vs qpdf overlay: {median_cpu['ours'] / median_cpu['qpdf']:.2f}, vs mutool: {median_cpu['ours'] / median_cpu['mutool']:.2f}")
print(f"ratio vs mutool: {median['ours'] / median['mutool']:.2f}")
print(f"ratio vs qpdf overlay: {median['ours'] / median['qpdf']:.2f}")
PY
