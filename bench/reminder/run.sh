#!/usr/bin/env bash
# Reminder benchmark: copy by xclip → the reminder card's first paint on
# screen in the test build (median and worst of 20 copies, the first of which
# builds the window), against the text read at the owner-change notice (the
# floor). Prints figures; never part of make test.
#   bench/reminder/run.sh [COPIES]   (default 20, at least BENCH_PAIRS; the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
copies="${1:-20}"
out="$root/build/bench/reminder"
mkdir -p "$out"
source "$here/../lib/desktop.sh"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  bench_build_unless_built
  bench_run_inside_desktop "${BASH_SOURCE[0]}" "$copies"
fi
node "$here/measure.mjs" "$copies" | tee "$out/report.txt"
