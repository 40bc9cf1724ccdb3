#!/usr/bin/env bash
# Reminder benchmark: the time from starting xclip with a copied answer to the
# reminder card's first paint on screen (the page's "float-notify-shown"
# mark), median and worst of 20 copies; the first copy builds the window and
# loads its page, the others show the existing window. Prints figures; never
# part of make test.
#   bench/reminder/run.sh [COPIES]   (default 20; the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
copies="${1:-20}"
out="$root/build/bench/reminder"
mkdir -p "$out"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  NORVU_BENCH_INSIDE=1 exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$copies"
fi
node "$here/measure.mjs" "$copies" | tee "$out/report.txt"
