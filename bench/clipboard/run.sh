#!/usr/bin/env bash
# Clipboard benchmark: copy by xclip → the page's "clipboard-detected" in the
# test build, against the text read at the owner-change notice (the floor),
# and the detection functions' throughput on a 1 MB answer (MB/s). Prints
# figures; never part of make test.
#   bench/clipboard/run.sh [COPIES]   (default 20, at least BENCH_PAIRS; the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
copies="${1:-20}"
out="$root/build/bench/clipboard"
mkdir -p "$out"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  if [[ "${NORVU_BENCH_BUILT:-}" != 1 ]]; then
    make -C "$root" --no-print-directory native-test
    make -C "$here/../floors" --no-print-directory OUT="$root/build/bench/floors" >/dev/null
  fi
  echo "-- clipboard detection throughput (native functions, no floor)"
  g++ -std=c++23 -O2 -Wall -Wextra -I"$root/src" -I"$root/bench/lib" -o "$out/detect" "$here/detect.cpp" "$root/src/clipboard/detection.cpp" "$root/src/core/text.cpp"
  "$out/detect" | tee "$out/detect.txt"
  wrap=()
  ((EUID == 0)) && wrap=("$root/tests/e2e/network/hermetic.sh")
  NORVU_BENCH_INSIDE=1 exec "${wrap[@]}" "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$copies"
fi
node "$here/measure.mjs" "$copies" | tee "$out/report.txt"
