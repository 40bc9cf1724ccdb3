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
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  if [[ "${NORVU_BENCH_BUILT:-}" != 1 ]]; then
    make -C "$root" --no-print-directory native-test
    make -C "$here/../floors" --no-print-directory OUT="$root/build/bench/floors" >/dev/null
  fi
  wrap=()
  ((EUID == 0)) && wrap=("$root/tests/e2e/network/hermetic.sh")
  NORVU_BENCH_INSIDE=1 exec "${wrap[@]}" "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}"
fi
node "$here/measure.mjs" | tee "$out/report.txt"
