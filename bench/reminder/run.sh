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
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  if [[ "${NORVU_BENCH_BUILT:-}" != 1 ]]; then
    make -C "$root" --no-print-directory native-test
    make -C "$here/../floors" --no-print-directory OUT="$root/build/bench/floors" >/dev/null
  fi
  wrap=()
  ((EUID == 0)) && wrap=("$root/tests/e2e/network/hermetic.sh")
  NORVU_BENCH_INSIDE=1 exec "${wrap[@]}" "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$copies"
fi
node "$here/measure.mjs" "$copies" | tee "$out/report.txt"
