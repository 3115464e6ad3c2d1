#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Memory after paging through 100 pages of a 1,000-page PDF: Markwell's
# window (main process, and its render worker) against a minimal viewer that
# renders with poppler in its own process. Runs alternate; prints medians and,
# on the last line, the ratio of Markwell's main process to the viewer.
# Usage: bench/page_memory.sh [build-folder] [runs] [pages-shown]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
shown=${3:-100}
cmake --build "$build" --target bench_page_memory bench_minimal_viewer markwell-render >/dev/null
bin="$build/bench/bench_page_memory"
viewer="$build/bench/bench_minimal_viewer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"
"$bin" make "$work/long.pdf" 1000

python3 - "$bin" "$viewer" "$work/long.pdf" "$runs" "$shown" <<'PY'
import statistics, subprocess, sys
binary, viewer_binary, pdf, runs, shown = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
figures = {"markwell": [], "worker": [], "viewer": []}
for _ in range(runs):
    main, worker = map(int, subprocess.run([binary, "markwell", pdf, shown], check=True, capture_output=True,
                                            text=True).stdout.split())
    figures["markwell"].append(main / 1024)
    figures["worker"].append(worker / 1024)
    viewer, _ = map(int, subprocess.run([viewer_binary, "page", pdf, shown], check=True, capture_output=True,
                                         text=True).stdout.split())
    figures["viewer"].append(viewer / 1024)
median = {k: statistics.median(v) for k, v in figures.items()}
print(f"after showing {shown} pages of 1,000, {runs} runs, medians (resident memory)")
print(f"Markwell main process {median['markwell']:7.1f} MiB (goal 100), render worker {median['worker']:6.1f} MiB")
print(f"minimal poppler viewer {median['viewer']:6.1f} MiB")
print(f"ratio vs minimal viewer: {median['markwell'] / median['viewer']:.2f}")
PY
