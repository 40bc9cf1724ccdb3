# Sourced by the benches that copy into a throwaway desktop (bench/NAME/run.sh).
bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Outside make bench: the program's builds (TARGETS of the Makefile, the test
# build unless named) and the floors are built first.
#   bench_build_unless_built [TARGETS...]
bench_build_unless_built() {
  if [[ "${NORVU_BENCH_BUILT:-}" != 1 ]]; then
    make -C "$bench_root" --no-print-directory "${@:-native-test}"
    make -C "$bench_root/bench/floors" --no-print-directory OUT="$bench_root/build/bench/floors" >/dev/null
  fi
}

# Runs SCRIPT ARGS... again with NORVU_BENCH_INSIDE=1 in a throwaway desktop,
# inside the hermetic network when root; never returns.
bench_run_inside_desktop() {
  local wrap=()
  ((EUID == 0)) && wrap=("$bench_root/tests/e2e/network/hermetic.sh")
  NORVU_BENCH_INSIDE=1 exec "${wrap[@]}" "$bench_root/scripts/desktop-session.sh" bash "$@"
}
