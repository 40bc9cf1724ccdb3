#!/usr/bin/env bash
# bench/bigclip: 50 MB Markdown items on the clipboard, in a throwaway
# desktop, one shape after the other (a long list, ordinary sections). While
# each is detected, and while it is read, the longest get_app_version answer
# of the main panel asking every 10 ms; then get_latest_clipboard of it
# against a page taking the same number of bytes from a bare custom-scheme
# GET and decoding them (bench/floors/window.c). The test build, or
# NORVU_BINARY (an automation-enabled release build). Prints figures; never
# part of make test.
#   bench/bigclip/run.sh [ROUNDS [SHAPES...]]   (default 3 copies of each shape)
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
node "$here/measure.mjs" "${1:-3}" "${@:2}" | tee "$out/report.txt"
