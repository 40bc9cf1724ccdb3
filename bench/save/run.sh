#!/usr/bin/env bash
# Save benchmark: save_downloaded_file of 20 and 50 MiB documents, end to end
# from the page's invoke to the file on disk, against a bare custom-scheme
# POST of the same bytes and a plain write(). Prints figures; never part of
# make test.   bench/save/run.sh   (the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/build/bench/save"
mkdir -p "$out"
source "$here/../lib/desktop.sh"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  bench_build_unless_built
  bench_run_inside_desktop "${BASH_SOURCE[0]}"
fi
node "$here/measure.mjs" | tee "$out/report.txt"
