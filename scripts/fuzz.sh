#!/usr/bin/env bash
# libFuzzer runs of the checks that read untrusted input, each for a bounded
# time (FUZZ_SECONDS, default 60), from its seed corpus in fuzz/seeds/<name>.
# Not part of `make test`. Each run's executions and corpus size go to
# build/fuzz/summary.txt; a crash stops the run with the input kept in
# build/fuzz/ (turn it into a unit test case).
#   scripts/fuzz.sh [target...]   (default: every target)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
mkdir -p "$out/gen/platform/gtk/bridge"
cxx="${FUZZ_CXX:-clang++-16}"
if ! command -v "$cxx" >/dev/null 2>&1; then
  # Debian 12's default clang (14) cannot compile std::expected.
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang-16 libclang-rt-16-dev
fi
# clang 16 has what std::expected needs but still reports the older concepts level.
flags=(-std=c++2b -Wno-builtin-macro-redefined -Wno-macro-redefined -D__cpp_concepts=202002L -g -O1 -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined -I"$root/src" -I"$out/gen")
src="$root/src"

# The asset table of the test fixture, made by the real generator.
if [[ ! -f "$out/fixture_assets.cpp" ]]; then
  c++ -std=c++23 -O2 -I"$src" "$root/tools/gen_asset_table.cpp" -o "$out/gen_asset_table" $(pkg-config --cflags --libs libbrotlienc libcrypto)
  "$out/gen_asset_table" "$root/tests/native/asset_fixture" "$out/fixture_assets.cpp" fixture_assets 5
fi
# The bridge's bootstrap header, as CMake makes it.
{
  printf '#pragma once\nnamespace norvu::platform::gtk {\ninline constexpr const char* k_bridge_bootstrap_js = R"norvu_js('
  cat "$src/platform/gtk/bridge/bridge_bootstrap.js"
  printf ')norvu_js";\n}\n'
} > "$out/gen/platform/gtk/bridge/bridge_bootstrap_js.hpp"

# name | sources besides fuzz/<name>_fuzz.cpp | libraries | max_len
targets=(
  "url_scope|$src/platform/linux/url.cpp|-lcurl|512"
  "asset_lookup|$src/assets/provider.cpp $src/assets/table.cpp $out/fixture_assets.cpp|-lbrotlidec|512"
  "bridge_message|$src/platform/gtk/bridge/bridge_protocol.cpp||4096"
  "arguments|$src/core/json_reader.cpp $src/app/commands/byte_arguments.cpp $src/core/settings_reader.cpp $src/shortcut/bindings.cpp $src/shortcut/accelerator.cpp||4096"
  "accelerator|$src/shortcut/accelerator.cpp||256"
  "minisign|$src/updater/minisign.cpp $src/platform/linux/file_system.cpp|-lsodium|2048"
  "detection|$src/clipboard/detection.cpp $src/core/text.cpp||8192"
  "store_file|$src/app/services/store_file.cpp||4096"
)
wanted=("$@")
summary="$out/summary.txt"
: > "$summary"
# Each target compiles and runs on one core; as many run at once as there
# are cores (FUZZ_JOBS), each for its full time.
jobs="${FUZZ_JOBS:-$(nproc)}"

# Compiles and runs one target; its lines go to $out/<name>.out, and it
# fails when the fuzzer wrote a crashing input.
fuzz_one() {
  local name="$1" sources="$2" libs="$3" max_len="$4"
  local corpus="$out/corpus-$name" log="$out/$name.log"
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "$root/fuzz/${name}_fuzz.cpp" $sources $libs -o "$out/${name}_fuzz" || return 2
  mkdir -p "$corpus"
  echo "[fuzz] $name for ${seconds}s"
  (cd "$out" && "./${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    "$corpus" "$root/fuzz/seeds/$name" 2>&1 | tee "$log" | grep -E '^(#[0-9]+ +DONE|==[0-9]+==|SUMMARY|stat::number_of_executed_units|artifact_prefix|Test unit written)' || true)
  local runs files
  runs="$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
  files="$(find "$corpus" -type f | wc -l)"
  if grep -q 'Test unit written' "$log"; then
    echo "$name: CRASH after $runs executions, corpus $files files (see $log)"
    return 1
  fi
  echo "$name: $runs executions, corpus $files files"
}

names=()
running=0
for entry in "${targets[@]}"; do
  IFS='|' read -r name sources libs max_len <<<"$entry"
  if ((${#wanted[@]})) && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  (
    rc=0
    fuzz_one "$name" "$sources" "$libs" "$max_len" > "$out/$name.out" 2>&1 || rc=$?
    echo "$rc" > "$out/$name.status"
  ) &
  names+=("$name")
  running=$((running + 1))
done
wait
status=0
for name in "${names[@]}"; do
  cat "$out/$name.out"
  tail -n 1 "$out/$name.out" | grep -E "^$name: " >> "$summary" || true
  [[ "$(cat "$out/$name.status")" == 0 ]] || status=1
done
exit "$status"
