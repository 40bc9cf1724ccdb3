#include "assets/table.hpp"

#include <brotli/decode.h>

#include <mutex>

#include "assets/siphash.hpp"

namespace norvu::assets {
namespace {

constexpr size_t k_piece = 4096;

// Each entry is decoded the first time it is asked for and kept decoded
// while the program runs: both windows load the same scripts, and a
// reload asks again (the decoded web interface is a few hundred KB).
class TableProvider final : public AssetProvider {
public:
    explicit TableProvider(const AssetTable& table)
        : table_(table), decoded_(std::make_unique<Decoded[]>(table.entries.size())) {}

    std::optional<std::string> get(std::string_view key) const override {
        const AssetEntry* entry = find(key);
        if (entry == nullptr) return std::nullopt;
        Decoded& decoded = decoded_[static_cast<size_t>(entry - table_.entries.data())];
        std::call_once(decoded.once, [&] { decoded.bytes = brotli_decode(entry->stored); });
        return decoded.bytes;
    }

    std::vector<std::pair<std::string_view, std::string_view>> list() const override {
        std::vector<std::pair<std::string_view, std::string_view>> out;
        for (const auto& entry : table_.entries) out.emplace_back(entry.key, entry.stored);
        return out;
    }

    std::vector<std::string_view> script_hashes(std::string_view) const override {
        // No page has hashes of its own.
        return {table_.script_hashes.begin(), table_.script_hashes.end()};
    }

private:
    const AssetEntry* find(std::string_view key) const {
        size_t pairs = table_.displacements.size() / 2;
        if (pairs == 0 || table_.entries.empty()) return nullptr;
        Placement p = place(table_.key, key);
        size_t bucket = p.g % pairs;
        uint32_t slot = slot_of(p, table_.displacements[2 * bucket], table_.displacements[2 * bucket + 1],
                                static_cast<uint32_t>(table_.entries.size()));
        const AssetEntry& entry = table_.entries[slot];
        return entry.key == key ? &entry : nullptr;
    }

    struct Decoded {
        std::once_flag once;
        std::optional<std::string> bytes;  // none: the entry does not decode
    };

    const AssetTable& table_;
    std::unique_ptr<Decoded[]> decoded_;
};

}  // namespace

std::optional<std::string> brotli_decode(std::string_view stored) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    out.reserve(stored.size());
    const auto* next_in = reinterpret_cast<const uint8_t*>(stored.data());
    size_t available_in = stored.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    uint8_t piece[k_piece];
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t* next_out = piece;
        size_t available_out = k_piece;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(piece), k_piece - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after the end of the stream make it unusable too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::unique_ptr<AssetProvider> make_table_provider(const AssetTable& table) {
    return std::make_unique<TableProvider>(table);
}

}  // namespace norvu::assets
