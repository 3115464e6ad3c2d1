#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Export speed against its peers: one transparent stamp on every page of a
# 1,000-page text PDF, by our exporter, by `qpdf --overlay` and by a short
# `mutool run` script. Prints medians, ratios, output sizes and peak memory;
# the last line is the ratio against qpdf.
# Usage: bench/export.sh [build-folder] [runs] [pages]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
pages=${3:-1000}
out=bench/out
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

cmake --build "$build" --target bench_export_inputs bench_export_run >/dev/null
read -r x y w h < <("$build/bench/bench_export_inputs" "$out" "$pages" 2>/dev/null)

ours=("$build/bench/bench_export_run" "$out/in.pdf" "$out/stamp.png" "$out/ours.pdf" "$x" "$y" "$w" "$h")
qpdf_cmd=(qpdf --overlay "$out/stamp.pdf" --repeat=1 -- "$out/in.pdf" "$out/qpdf.pdf")
mutool_cmd=(mutool run bench/export_stamp.js "$out/in.pdf" "$out/stamp.png" "$out/mutool.pdf" "$x" "$y" "$w" "$h")

quote() { printf '%q ' "$@"; }
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/export.json" \
  -n ours "$(quote "${ours[@]}")" \
  -n qpdf "$(quote "${qpdf_cmd[@]}")" \
  -n mutool "$(quote "${mutool_cmd[@]}")" >/dev/null 2>&1

# Peak resident memory of our exporter, measured inside the process.
read -r peak_kib baseline_kib < <("${ours[@]}" --memory)

python3 - "$out" "$peak_kib" "$baseline_kib" <<'PY'
import json, os, sys
out, peak_kib, baseline_kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
results = {r["command"]: r for r in json.load(open(os.path.join(out, "export.json")))["results"]}
median = {name: results[name]["median"] for name in ("ours", "qpdf", "mutool")}
size = lambda name: os.path.getsize(os.path.join(out, name))
input_size, png_size = size("in.pdf"), size("stamp.png")
stamp_pdf = size("stamp.pdf")
for name in ("ours", "qpdf", "mutool"):
    print(f"{name:7s} median {median[name] * 1000:8.1f} ms   output {size(name + '.pdf'):>10,d} bytes")
print(f"input   {input_size:,d} bytes, stamp PNG {png_size:,d} bytes, overlay page {stamp_pdf:,d} bytes")
# The stamp's image XObject in our file is at most the overlay page's size.
budget = input_size * 1.02 + stamp_pdf
print(f"output budget (input + 2 % + one stamp) {budget:,.0f} bytes: ours {'within' if size('ours.pdf') <= budget else 'OVER'}")
grown = peak_kib - baseline_kib
print(f"peak memory ours {peak_kib / 1024:.1f} MiB, of which {baseline_kib / 1024:.1f} MiB before opening (libraries); "
      f"open + export {grown / 1024:.1f} MiB = {grown * 1024 / input_size:.1f} x input")
print(f"ratio vs mutool: {median['ours'] / median['mutool']:.2f}")
print(f"ratio vs qpdf overlay: {median['ours'] / median['qpdf']:.2f}")
PY
