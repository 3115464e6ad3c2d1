#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cost of one drag step with 200 stamps on the page (see bench/drag_step.cpp).
# Usage: bench/drag_step.sh [build-folder] [steps]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target bench_drag_step >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/bench_drag_step" "${2:-2000}"
