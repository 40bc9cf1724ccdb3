// The store file reader on any bytes: it either refuses the text or gives an
// object whose every entry store.set would take; what it gives is written
// and read back unchanged (no throw on the way, the same keys in the same
// order), and the written form of "auth.json" never carries the session pair.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/services/store_file.hpp"

using namespace norvu::app::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = read_store_text(text);
    if (!entries) return 0;
    if (!entries->is_object()) __builtin_trap();
    // Whatever a file that reads holds, store.set takes too: its bound and the reader's agree.
    for (const auto& [key, value] : entries->items())
        if (nests_deeper_than(nlohmann::json(value), k_max_entry_nesting)) __builtin_trap();

    std::string written = store_file_text(*entries);
    auto again = read_store_text(written);
    if (!again || *again != *entries) __builtin_trap();
    if (store_file_text(*again) != written) __builtin_trap();

    static constexpr const char* secrets[] = {"token", "refresh_token"};
    auto kept = read_store_text(store_file_text(*entries, secrets));
    if (!kept || kept->contains("token") || kept->contains("refresh_token")) __builtin_trap();
    if (kept->size() + entries->contains("token") + entries->contains("refresh_token") != entries->size())
        __builtin_trap();
    return 0;
}
