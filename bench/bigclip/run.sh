#!/usr/bin/env bash
# bench/bigclip: a 50 MB Markdown item on the clipboard, in a throwaway
# desktop. While it is detected and read, the longest get_app_version answer
# of the main panel asking every 200 ms; then get_latest_clipboard of it
# against a page taking the same number of bytes from a bare custom-scheme
# GET and decoding them (bench/floors/window.c). The test build, or
# NORVU_BINARY (an automation-enabled release build). Prints figures; never
# part of make test.
#   bench/bigclip/run.sh [ROUNDS]   (default 3 copies of the item)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/build/bench/bigclip"
mkdir -p "$out"
source "$here/../lib/desktop.sh"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  bench_build_unless_built
  bench_run_inside_desktop "${BASH_SOURCE[0]}" "$@"
fi
node "$here/measure.mjs" "${1:-3}" | tee "$out/report.txt"
