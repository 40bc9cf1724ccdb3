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
source "$here/../lib/desktop.sh"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  bench_build_unless_built
  echo "-- clipboard detection throughput (native functions, no floor)"
  g++ -std=c++23 -O2 -Wall -Wextra -I"$root/src" -I"$root/bench/lib" -o "$out/detect" "$here/detect.cpp" "$root/src/clipboard/detection.cpp" "$root/src/core/text.cpp"
  "$out/detect" | tee "$out/detect.txt"
  bench_run_inside_desktop "${BASH_SOURCE[0]}" "$copies"
fi
node "$here/measure.mjs" "$copies" | tee "$out/report.txt"
