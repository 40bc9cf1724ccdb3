#!/usr/bin/env bash
# Clipboard benchmark: detection latency from xclip to the page's
# "clipboard-detected" (median and worst of 20 copies), the program's idle
# CPU over 60 s while the clipboard stays unchanged (per cent of one core,
# whole program and the watcher thread), and the detection functions'
# throughput on a 1 MB answer (MB/s). Prints figures; never part of make test.
#   bench/clipboard/run.sh [COPIES] [IDLE_SECONDS]   (default 20 60; the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
copies="${1:-20}"
idle="${2:-60}"
out="$root/build/bench/clipboard"
mkdir -p "$out"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  g++ -std=c++23 -O2 -Wall -Wextra -I"$root/src" -o "$out/detect" "$here/detect.cpp" "$root/src/clipboard/detection.cpp"
  "$out/detect" | tee "$out/detect.txt"
  NORVU_BENCH_INSIDE=1 exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$copies" "$idle"
fi
node "$here/measure.mjs" "$copies" "$idle" | tee "$out/report.txt"
