#!/usr/bin/env bash
# libFuzzer runs of the URL scope check and the asset lookup, each for a
# bounded time (FUZZ_SECONDS, default 60). Not part of `make test`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
mkdir -p "$out"
cxx="${FUZZ_CXX:-clang++-16}"
if ! command -v "$cxx" >/dev/null 2>&1; then
  # Debian 12's default clang (14) cannot compile std::expected.
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang-16 libclang-rt-16-dev
fi
# clang 16 has what std::expected needs but still reports the older concepts level.
flags=(-std=c++2b -Wno-builtin-macro-redefined -D__cpp_concepts=202002L -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src")

# The asset table of the test fixture, made by the real generator.
c++ -std=c++23 -O2 -I"$root/src" "$root/tools/gen_asset_table.cpp" -o "$out/gen_asset_table" $(pkg-config --cflags --libs libbrotlienc libcrypto)
"$out/gen_asset_table" "$root/tests/native/asset_fixture" "$out/fixture_assets.cpp" fixture_assets 5

"$cxx" "${flags[@]}" "$root/fuzz/url_scope_fuzz.cpp" "$root/src/platform/linux/url.cpp" -lcurl -o "$out/url_scope_fuzz"
"$cxx" "${flags[@]}" "$root/fuzz/asset_lookup_fuzz.cpp" "$root/src/assets/provider.cpp" "$root/src/assets/table.cpp" \
  "$out/fixture_assets.cpp" -lbrotlidec -o "$out/asset_lookup_fuzz"

for target in url_scope_fuzz asset_lookup_fuzz; do
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  echo "[fuzz] $target for ${seconds}s"
  (cd "$out" && "./$target" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 "$corpus" "$root/fuzz/seeds/${target%_fuzz}")
done
