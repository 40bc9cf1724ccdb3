#!/usr/bin/env bash
# Conversion benchmark: from the start of a conversion in the page to the
# saved file for a 20 MB produced file through the stand-in server, beside
# curl downloading and writing the same file through the same proxy. Inside
# the hermetic network and a throwaway desktop (root). Never part of make test.
#   bench/convert/run.sh      (BENCH_PAIRS; the test build, or NORVU_BINARY)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."
out="$root/build/bench/convert"
mkdir -p "$out"
(cd "$root" && NORVU_BENCH=convert npx vite build --config bench/lib/vite.config.mjs)
"$root/tests/e2e/network/hermetic.sh" "$root/scripts/desktop-session.sh" \
  node "$here/measure.mjs" "$out/bundle/page-convert.js" | tee "$out/report.txt"
