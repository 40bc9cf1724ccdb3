#!/usr/bin/env bash
# Page benchmark: the main panel's time from its window's creation to the
# first paint and to the settings pushed to the native side, and the size of
# the page bundle (raw and Brotli). Never part of make test.
#   bench/page/run.sh [RUNS]     (default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
runs="${1:-5}"
out="$root/build/bench/page"
mkdir -p "$out"

if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  make -C "$root" --no-print-directory build
  # Same conditions whatever this machine's screen: a private Xvfb.
  NORVU_BENCH_INSIDE=1 exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$runs"
fi

node "$here/measure.mjs" "$runs" "$root/build/release/NV畅格" "$root/dist" | tee "$out/report.txt"
