#!/usr/bin/env bash
# Start-up, memory and idle CPU: the release program against the floor window
# (bench/floors/window.c, same web settings), in interleaved pairs, under a
# private Xvfb (and a private network when run as root, so nothing the
# program asks for leaves the machine). Prints figures; never part of make test.
#   bench/startup/run.sh     BENCH_PAIRS (10), BENCH_IDLE_SECONDS (60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/../lib/desktop.sh"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  bench_build_unless_built build
  bench_run_inside_desktop "${BASH_SOURCE[0]}"
fi
exec node "$here/measure.mjs"
