#!/usr/bin/env bash
# `make bench`: builds the release program, the test build (for benches that
# drive the page through WebDriver) and the floors, then runs every
# bench/NAME/run.sh in turn. Each prints its figures against its floor, in
# interleaved pairs, with the load average beside them. A bench that fails is
# reported and the others still run; the exit status says whether any failed.
#   BENCH_PAIRS (10)         pairs per figure
#   BENCH_IDLE_SECONDS (60)  the idle CPU window
#   BENCH_ONLY="startup http" runs only those benches
#   BENCH_AUTOMATION=optimized  the WebDriver benches drive an optimised
#                            automation build (build/bench-automation) instead
#                            of the Debug test build
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
logs="$root/build/bench/logs"

echo "== make bench: $(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "   $(nproc) cores, $(awk '{print $1, $2, $3}' /proc/loadavg) load, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo) memory"
echo "   BENCH_PAIRS=${BENCH_PAIRS:-10} BENCH_IDLE_SECONDS=${BENCH_IDLE_SECONDS:-60}"

make -C "$root" --no-print-directory build JOBS="$jobs" >/dev/null &&
  make -C "$root" --no-print-directory native-test JOBS="$jobs" >/dev/null &&
  make -C "$here/floors" --no-print-directory OUT="$root/build/bench/floors" >/dev/null ||
  { echo "!! the builds failed"; exit 1; }
if [[ "${BENCH_AUTOMATION:-}" == optimized ]]; then
  automation="$root/build/bench-automation"
  { cmake -S "$root" -B "$automation" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVU_AUTOMATION=ON &&
    cmake --build "$automation" -j "$jobs"; } >/dev/null || { echo "!! the automation build failed"; exit 1; }
  export NORVU_BINARY="$automation/NV畅格"
  echo "   programs: release build/release (start-up, memory, idle CPU), optimised automation build build/bench-automation (WebDriver benches)"
else
  echo "   programs: release build/release (start-up, memory, idle CPU), Debug test build build/test (WebDriver benches)"
fi
export NORVU_BENCH_BUILT=1
mkdir -p "$logs"

failed=()
for script in "$here"/*/run.sh; do
  name="$(basename "$(dirname "$script")")"
  if [[ -n "${BENCH_ONLY:-}" && " $BENCH_ONLY " != *" $name "* ]]; then continue; fi
  echo
  echo "== bench/$name (load $(awk '{print $1, $2, $3}' /proc/loadavg))"
  start=$SECONDS
  # The accessibility bus of each throwaway desktop announces itself on stdout.
  bash "$script" 2>"$logs/$name.stderr" | grep -v --line-buffered '^SpiRegistry daemon'
  status=${PIPESTATUS[0]}
  if ((status == 0)); then
    echo "   ($((SECONDS - start)) s)"
  else
    echo "!! bench/$name failed (exit $status) after $((SECONDS - start)) s; its last words:"
    grep -v 'dbus-daemon\|SpiRegistry' "$logs/$name.stderr" | tail -n 15 | sed 's/^/   /'
    failed+=("$name")
  fi
done

echo
if ((${#failed[@]})); then
  echo "== failed: ${failed[*]} (stderr in build/bench/logs/)"
  exit 1
fi
echo "== every bench ran (stderr in build/bench/logs/)"
