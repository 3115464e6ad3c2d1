#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stamp library construction time: empty library and a large one, medians.
# Usage: bench/library_startup.sh [build-folder] [entries] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target bench_library_startup >/dev/null
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_library_startup" --entries "${2:-1000}" --runs "${3:-15}"
"$build/bench/bench_library_startup" --entries "$(( ${2:-1000} * 2 ))" --runs 5 | tail -2
