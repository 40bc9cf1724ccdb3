#!/usr/bin/env bash
# bench/assets: the generator's run time on the front-end build, scheme
# answers from the embedded table (native, median of 50), and the main script
# fetched by the page from the table (test build) against the same bytes from
# memory (the floor window). Prints figures; never part of make test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/../lib/desktop.sh"
if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  bench_build_unless_built build native-test
  build="$root/build/release"
  ninja -C "$build" norvu_bench_assets norvu_gen_asset_table >/dev/null
  echo "-- assets: generator on dist/ (quality 11, window 22; release build)"
  for run in 1 2 3; do
    /usr/bin/time -f "   run $run: %e s, %M KiB peak" "$build/tools/norvu_gen_asset_table" "$root/dist" \
      "$build/bench-assets-table.cpp" bench_table 11 2>&1 | sed 's/^gen_asset_table: //; s/^/   /'
  done
  echo "-- assets: scheme answers from the table (native, release build, no floor)"
  "$build/bench/assets/norvu_bench_assets" | sed 's/^/   /'
  bench_run_inside_desktop "${BASH_SOURCE[0]}"
fi
node "$here/page.mjs"
