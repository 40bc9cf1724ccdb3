#!/usr/bin/env bash
# The native units and the program built with the address and undefined-
# behaviour sanitizers (build/asan), then the native suite and the end-to-end
# smoke tests run under them. Every sanitized process writes its reports to
# build/asan/reports/; any error, and any leak of the program's own, fails
# the run (tests/sanitizers/triage.mjs).
#   scripts/test-asan.sh [e2e test files...]   (default: ASAN_E2E below)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
out="$root/build/asan"
reports="$out/reports"
e2e=("$@")
((${#e2e[@]})) || read -r -a e2e <<<"${ASAN_E2E:-tests/e2e/smoke.test.mjs tests/e2e/product-frame.test.mjs tests/e2e/hostile-frame.test.mjs tests/e2e/store-windows.test.mjs tests/e2e/bytes.test.mjs}"

[[ -d dist ]] || npm run build || exit 1
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVU_BUILD_TESTS=ON -DNORVU_AUTOMATION=ON \
  -DNORVU_SANITIZE=ON || exit 1
cmake --build "$out" -j "$jobs" || exit 1

rm -rf "$reports"
mkdir -p "$reports"
# Leaks are reported at exit. Suppressed are only those of libraries that
# never call back into the program (see the file for each one's reason);
# the triage sets aside what other system libraries allocated for
# themselves and counts everything else.
# Full stacks for leaks (GLib and WebKit are built without frame pointers),
# so the triage can tell the program's own from the libraries'.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=40:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
# With both sanitizers in one program, GCC's UBSan ignores log_path and
# reports on stderr, which the e2e harness keeps in each test's logs: those
# written during this run are read by the triage too.
export UBSAN_OPTIONS="suppressions=$root/tests/sanitizers/ubsan.supp:log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

status=0
ctest --test-dir "$out" --output-on-failure -j "$jobs" || status=1

# The runner enters the hermetic network itself as root.
touch "$out/e2e-started"
NORVU_BINARY="$out/NV畅格" node tests/e2e/run.mjs "${e2e[@]}" || status=1

echo "==== sanitizer reports ($reports)"
shopt -s nullglob
found=("$reports"/*)
mapfile -t logs < <(find "$root/build/e2e" -name '*.log' -newer "$out/e2e-started" \
  -exec grep -lE 'runtime error:|ERROR: AddressSanitizer' {} + 2>/dev/null)
found+=("${logs[@]}")
if ((${#found[@]})); then
  node tests/sanitizers/triage.mjs "$root" "${found[@]}" || status=1
else
  echo "sanitizers: no report from any process"
fi
exit "$status"
