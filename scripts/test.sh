#!/usr/bin/env bash
# Builds the web front end and the test configuration, then runs every suite:
# the layer and format checks of the native code, lint (eslint), native units
# (ctest), the release build, web units (Vitest), end to end. All run even
# when one fails; the exit status is non-zero when any failed. Ends with the
# runners' own summary lines.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
logs="$root/build/logs"
mkdir -p "$logs"

declare -A status
summary=()

step() { echo; echo "==== $*"; }

step "layer and format checks"
python3 scripts/check_layers.py 2>&1 | tee "$logs/layers.log"
status[layers]=${PIPESTATUS[0]}
summary+=("$(tail -1 "$logs/layers.log")")
bash scripts/check_format.sh 2>&1 | tee "$logs/format.log"
status[format]=${PIPESTATUS[0]}
summary+=("$(tail -1 "$logs/format.log")")

step "web build"
npm run build 2>&1 | tee "$logs/web-build.log"
status[web-build]=${PIPESTATUS[0]}

step "lint (eslint)"
npm run lint 2>&1 | tee "$logs/lint.log"
status[lint]=${PIPESTATUS[0]}
lint_line="$(sed 's/\x1b\[[0-9;]*m//g' "$logs/lint.log" | grep -E '^✖ [0-9]+ problems?' | tail -1)"
if ((status[lint] == 0)); then
  summary+=("lint: no problems")
else
  summary+=("lint: ${lint_line:-eslint failed (exit ${status[lint]}, see build/logs/lint.log)}")
fi

step "native test build"
{
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DNORVU_BUILD_TESTS=ON -DNORVU_AUTOMATION=ON &&
    cmake --build build/test -j "$jobs"
} 2>&1 | tee "$logs/native-build.log"
status[native-build]=${PIPESTATUS[0]}

step "native units (ctest)"
if ((status[native-build] == 0)); then
  ctest --test-dir build/test --output-on-failure -j "$jobs" 2>&1 | tee "$logs/ctest.log"
  status[native]=${PIPESTATUS[0]}
  line="$(grep -E 'tests passed|No tests were found' "$logs/ctest.log" | tail -1)"
  summary+=("${line:-native units: ctest printed no summary (exit ${status[native]})}")
else
  status[native]=1
  summary+=("native units: not run, the test build failed (see build/logs/native-build.log)")
fi

# The release program that `make run` builds: its optimiser finds warnings
# (made errors) that the test build's never sees.
step "release build"
{
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build/release -j "$jobs"
} 2>&1 | tee "$logs/release-build.log"
status[release-build]=${PIPESTATUS[0]}
if ((status[release-build] == 0)); then
  summary+=("release build: built")
else
  summary+=("release build: failed (see build/logs/release-build.log)")
fi

step "web units (Vitest)"
npm run test:web 2>&1 | tee "$logs/vitest.log"
status[web]=${PIPESTATUS[0]}
lines="$(sed 's/\x1b\[[0-9;]*m//g' "$logs/vitest.log" | grep -E '^ *(Test Files|Tests) ' )"
summary+=("${lines:-web units: Vitest printed no summary (exit ${status[web]})}")

step "end to end"
if ((status[web-build] == 0 && status[native-build] == 0)); then
  # The runner enters the hermetic network itself as root (CI); elsewhere the
  # tests that need the stand-in server skip and say so.
  npm run test:e2e 2>&1 | tee "$logs/e2e.log"
  status[e2e]=${PIPESTATUS[0]}
  line="$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$logs/e2e.log" | tail -1)"
  summary+=("${line:-end to end: the runner printed no summary (exit ${status[e2e]})}")
else
  status[e2e]=1
  summary+=("end to end: not run, a build failed (see build/logs/)")
fi

failed=()
for name in layers format web-build lint native-build native release-build web e2e; do
  ((status[$name] == 0)) || failed+=("$name")
done

echo
echo "==== summary (logs in build/logs, end-to-end screenshots and logs in build/e2e)"
((${#failed[@]})) && echo "failed: ${failed[*]}"
printf '%s\n' "${summary[@]}"
((${#failed[@]} == 0))
