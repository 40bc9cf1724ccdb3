#pragma once

// The web interface compiled into the executable: a perfect-hash map (CHD,
// SipHash-1-3) from URL path to one Brotli stream per file, and the SHA-256
// hashes of the scripts. tools/gen_asset_table.cpp writes the data.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "assets/provider.hpp"

namespace norvu::assets {

struct AssetEntry {
    std::string_view key;     // "/index.html"
    std::string_view stored;  // the Brotli stream
};

struct AssetTable {
    uint64_t key = 0;
    std::span<const uint32_t> displacements;  // d1, d2 pairs, flattened
    std::span<const AssetEntry> entries;      // in slot order
    std::span<const std::string_view> script_hashes;
};

// The table of the front-end build, generated at build time.
const AssetTable& embedded_assets();

// A provider over `table`; the table must outlive it.
std::unique_ptr<AssetProvider> make_table_provider(const AssetTable& table);

// Decodes one whole Brotli stream; none when it does not decode.
std::optional<std::string> brotli_decode(std::string_view stored);

}  // namespace norvu::assets
