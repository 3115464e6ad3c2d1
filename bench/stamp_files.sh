#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stamping a folder of one-page scans from the command line: one
# `markwell stamp ... --output-dir` call over every file, against a shell
# loop of `qpdf --overlay` over the same files with the same stamp. Both run
# in turn within each round; prints files per second and, on the last line,
# the ratio of our time to qpdf's (below 1: faster).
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
import glob, os, shutil, statistics, subprocess, sys, time

build, out, rounds, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
inputs = sorted(glob.glob(os.path.join(out, "in", "*.pdf")))

def fresh(name):
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder

def ours():
    target = fresh("ours")
    subprocess.run([os.path.join(build, "markwell"), "stamp", "--stamp", os.path.join(out, "stamp.png"),
                    "--position", "top-right", "--width", "236", *inputs, "--output-dir", target],
                   check=True, stdout=subprocess.DEVNULL)

def qpdf():
    target = fresh("qpdf")
    stamp = os.path.join(out, "stamp.pdf")
    for path in inputs:
        subprocess.run(["qpdf", "--overlay", stamp, "--", path, os.path.join(target, os.path.basename(path))],
                       check=True)

def timed(job):
    start = time.perf_counter()
    job()
    return time.perf_counter() - start

timed(ours), timed(qpdf)  # warm-up
times = {"ours": [], "qpdf": []}
for _ in range(rounds):
    times["ours"].append(timed(ours))
    times["qpdf"].append(timed(qpdf))
median = {name: statistics.median(values) for name, values in times.items()}
written = len(glob.glob(os.path.join(out, "ours", "*.pdf")))
assert written == files, f"ours wrote {written} of {files} files"
print(f"{files} one-page files, {rounds} rounds, medians")
print(f"markwell stamp (one call)    {median['ours']:7.2f} s  {files / median['ours']:7.1f} files/s")
print(f"qpdf --overlay (shell loop)  {median['qpdf']:7.2f} s  {files / median['qpdf']:7.1f} files/s")
print(f"ratio vs qpdf overlay loop: {median['ours'] / median['qpdf']:.2f}")
PY
