#!/usr/bin/env bash
# Start-up benchmark: NV畅格 (release build) against a bare WebKitGTK window
# loading a blank page. Prints figures and their ratio; never part of make test.
#   bench/startup/run.sh [RUNS]     (default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
runs="${1:-5}"
out="$root/build/bench/startup"
mkdir -p "$out"

if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  make -C "$root" --no-print-directory build
  cc -O2 -Wall -Wextra -o "$out/floor" "$here/floor.c" \
    $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
  # Same conditions for both, whatever this machine's screen: a private Xvfb.
  NORVU_BENCH_INSIDE=1 exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$runs"
fi

node "$here/measure.mjs" "$out/program.json" "NV畅格" "$runs" "$root/build/release/NV畅格"
node "$here/measure.mjs" "$out/floor.json" floor "$runs" "$out/floor"
node "$here/report.mjs" "$out/program.json" "$out/floor.json" | tee "$out/report.txt"
