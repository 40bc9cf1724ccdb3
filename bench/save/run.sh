#!/usr/bin/env bash
# Save benchmark: save_downloaded_file of 1, 20 and 50 MB documents, end to
# end from the page's invoke to the file on disk, beside a plain write of the
# same bytes (the floor). Prints MB/s; never part of make test.
#   bench/save/run.sh [RUNS]      (default 3; the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
runs="${1:-3}"
out="$root/build/bench/save"
mkdir -p "$out"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  NORVU_BENCH_INSIDE=1 exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$runs"
fi
node "$here/measure.mjs" "$runs" | tee "$out/report.txt"
