#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Output size and speed of a text stamp with page fields ("Seite 3 von 100")
# on every page of a text PDF, against the size budget (input + 2 % + one
# stamp) and against the same text put on every page by `qpdf --overlay`
# (an overlay PDF with the stamp's text as PDF text, one page per page).
# The two are run in turn within each round, so machine load hits both
# alike; CPU times are printed too.
# Usage: bench/text_stamp_pages.sh [build-folder] [runs] [pages]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
pages=${3:-100}
out=bench/out/text_stamp_pages
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

cmake --build "$build" --target bench_export_inputs bench_text_stamp_pages >/dev/null
"$build/bench/bench_export_inputs" "$out" "$pages" >/dev/null 2>&1
tool="$build/bench/bench_text_stamp_pages"
"$tool" --one "$out/one.pdf" 2>/dev/null
"$tool" --overlay "$out/overlay.pdf" "$pages" 2>/dev/null

python3 - "$tool" "$out" "$runs" <<'PY'
import os, statistics, subprocess, sys

sys.path.insert(0, "bench")
import rounds

tool, out, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
path = lambda name: os.path.join(out, name)
commands = {
    "ours": [tool, path("in.pdf"), path("ours.pdf")],
    "qpdf": ["qpdf", "--overlay", path("overlay.pdf"), "--", path("in.pdf"), path("qpdf.pdf")],
}

wall, cpu = rounds.interleaved(commands, runs)

size = os.path.getsize
input_size = size(path("in.pdf"))
# One stamp: what a one-page blank copy with the stamp holds beyond an
# empty page (the overlay's blank page costs about 1 KB).
one = size(path("one.pdf"))
budget = input_size * 1.02 + one
print(f"{runs} rounds, medians")
for name in commands:
    grown = size(path(name + ".pdf")) - input_size
    print(f"{name:5s} {statistics.median(wall[name]) * 1000:8.1f} ms wall {statistics.median(cpu[name]) * 1000:8.1f} ms CPU"
          f"   output {size(path(name + '.pdf')):>10,d} bytes, {grown:,d} more than the input")
pages = int(subprocess.run(["qpdf", "--show-npages", path("in.pdf")], capture_output=True, text=True).stdout)
ours = size(path("ours.pdf"))
print(f"input {input_size:,d} bytes, {pages} pages; one stamp on a blank page {one:,d} bytes")
print(f"ours per page beyond the input: {(ours - input_size) / pages:,.0f} bytes; "
      f"qpdf overlay per page: {(size(path('qpdf.pdf')) - input_size) / pages:,.0f} bytes")
print(f"output budget (input + 2 % + one stamp) {budget:,.0f} bytes: ours {'within' if ours <= budget else 'OVER'}"
      f" ({ours / budget:.2f} x budget)")
print(f"CPU ratio vs qpdf overlay: {statistics.median(cpu['ours']) / statistics.median(cpu['qpdf']):.2f}")
print(f"ratio vs qpdf overlay: {statistics.median(wall['ours']) / statistics.median(wall['qpdf']):.2f}")
PY
