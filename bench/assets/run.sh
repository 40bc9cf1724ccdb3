#!/usr/bin/env bash
# bench/assets: scheme answers from the embedded table (median of 50) and the
# generator's run time on the front-end build. Run by hand: bash bench/assets/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/bench"
[[ -f "$root/dist/index.html" ]] || (cd "$root" && npm run build)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" norvu_bench_assets norvu_gen_asset_table >/dev/null
echo "== generator on dist/ (quality 11, window 22)"
for run in 1 2 3; do
  /usr/bin/time -f "run $run: %e s, %M KiB peak" "$build/tools/norvu_gen_asset_table" "$root/dist" \
    "$build/bench-assets-table.cpp" bench_table 11 2>&1 | sed 's/^gen_asset_table: //'
done
echo "== scheme"
"$build/bench/assets/norvu_bench_assets"
