#!/usr/bin/env bash
# Preview benchmark: the product's Markdown preview on a page of its own,
# served by a program build whose asset table holds that page, timed in the
# real WebKitGTK through WebDriver; and the main script's size in the
# product's own build. Prints figures; never part of make test.
#   bench/preview/run.sh [RUNS]     (default 10)
#   BENCH_PREVIEW_BASE=REF          measures the preview of git revision REF
#                                   beside this one, in turns, in the same page
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
runs="${1:-10}"
out="$root/build/bench/preview"

if [[ "${NORVU_BENCH_INSIDE:-}" != 1 ]]; then
  cd "$root"
  npm run build >/dev/null
  node "$here/size.mjs" "$root/dist" "the product's build"
  if [[ -n "${BENCH_PREVIEW_BASE:-}" ]]; then
    # The other version's page code, whose imports resolve to this checkout's packages.
    rm -rf "$out/base" && mkdir -p "$out/base"
    git -C "$root" archive "$BENCH_PREVIEW_BASE" web/src | tar -x -C "$out/base"
    export NORVU_PREVIEW_BASE_DIR="$out/base/web/src/workspace/preview" NORVU_PREVIEW_BASE_LABEL="$BENCH_PREVIEW_BASE"
  fi
  npx vite build --config "$here/vite.config.ts" --logLevel warn >/dev/null
  node "$here/size.mjs" "$out/dist" "the benchmark page (the preview in its main script, as the panel will have it)"
  # The page's work runs in the system's WebKit web process whatever the
  # program's build type; Debug is the configuration the test build uses.
  cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVU_AUTOMATION=ON \
    -DNORVU_ASSET_DIR="$out/dist" >/dev/null
  cmake --build "$out/native" -j "${JOBS:-3}" >/dev/null
  NORVU_BENCH_INSIDE=1 NORVU_BINARY="$out/native/NV畅格" NORVU_PREVIEW_BASE_LABEL="${NORVU_PREVIEW_BASE_LABEL:-}" \
    exec "$root/scripts/desktop-session.sh" bash "${BASH_SOURCE[0]}" "$runs"
fi

node "$here/measure.mjs" "$runs" | tee "$out/report.txt"
