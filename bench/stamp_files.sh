#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stamping a folder of one-page scans from the command line: one
# `markwell stamp ... --output-dir` call over every file, against a shell
# loop of `qpdf --overlay` over the same files with the same stamp, and
# against one `mutool run` process stamping all of them (bench/stamp_files.js)
# at the place our dry run names. All run in turn within each round; prints
# files per second, CPU seconds (the process and its children) and the
# ratios of our time to each peer's (below 1: faster).
# Usage: bench/stamp_files.sh [build-folder] [files] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-1000}
rounds=${3:-3}
out=bench/out/stamp_files
rm -rf "$out"
mkdir -p "$out/in"
export QT_QPA_PLATFORM=offscreen
# The stamp command keeps its library in the benchmark's own folder.
export XDG_DATA_HOME="$PWD/$out/data" XDG_CONFIG_HOME="$PWD/$out/config"

cmake --build "$build" --target markwell bench_export_inputs >/dev/null
# One text page with embedded fonts, a transparent stamp PNG, and the
# overlay page holding that stamp for qpdf.
"$build/bench/bench_export_inputs" "$out" 1 >/dev/null 2>&1
for i in $(seq -w 1 "$files"); do cp "$out/in.pdf" "$out/in/scan-$i.pdf"; done

python3 - "$build" "$out" "$rounds" "$files" <<'PY'
import glob, json, os, shutil, statistics, subprocess, sys

sys.path.insert(0, "bench")
import rounds

build, out, runs, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
inputs = sorted(glob.glob(os.path.join(out, "in", "*.pdf")))
markwell = os.path.join(build, "markwell")
stamp_png = os.path.join(out, "stamp.png")
options = ["--stamp", stamp_png, "--position", "top-right", "--width", "236"]

def fresh(name):
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder

# Where our command puts the stamp, so mutool draws the same rectangle.
plan = subprocess.run([markwell, "stamp", "--json", "--dry-run", *options, inputs[0], "-o", "/dev/null/x.pdf"],
                      check=True, capture_output=True, text=True)
rect = [f"{v:.4f}" for v in json.loads(plan.stdout.splitlines()[0])["placements"][0]["rect"]]

def ours():
    subprocess.run([markwell, "stamp", *options, *inputs, "--output-dir", fresh("ours")],
                   check=True, stdout=subprocess.DEVNULL)

def qpdf():
    target = fresh("qpdf")
    stamp = os.path.join(out, "stamp.pdf")
    for path in inputs:
        subprocess.run(["qpdf", "--overlay", stamp, "--", path, os.path.join(target, os.path.basename(path))],
                       check=True)

def mutool():
    subprocess.run(["mutool", "run", "bench/stamp_files.js", stamp_png, fresh("mutool"), *rect, *inputs],
                   check=True)

jobs = {"ours": ours, "qpdf": qpdf, "mutool": mutool}
wall, cpu = rounds.interleaved(jobs, runs)
wall = {name: statistics.median(values) for name, values in wall.items()}
cpu = {name: statistics.median(values) for name, values in cpu.items()}
for name in jobs:
    written = len(glob.glob(os.path.join(out, name, "*.pdf")))
    assert written == files, f"{name} wrote {written} of {files} files"
print(f"{files} one-page files, {runs} rounds, medians")
labels = {"ours": "markwell stamp (one call)", "qpdf": "qpdf --overlay (shell loop)", "mutool": "mutool run (one process)"}
for name, label in labels.items():
    print(f"{label:29s}{wall[name]:7.2f} s  {files / wall[name]:7.1f} files/s  {cpu[name]:7.2f} s CPU")
print(f"CPU ratio vs qpdf overlay loop: {cpu['ours'] / cpu['qpdf']:.2f}, vs one mutool process: {cpu['ours'] / cpu['mutool']:.2f}")
print(f"ratio vs one mutool process: {wall['ours'] / wall['mutool']:.2f}")
print(f"ratio vs qpdf overlay loop: {wall['ours'] / wall['qpdf']:.2f}")
PY
