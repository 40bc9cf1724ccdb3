// A hotkey text the parser takes has one spelling, and that spelling reads
// back as the same hotkey.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shortcut/accelerator.hpp"

using namespace norvu::shortcut;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto hotkey = parse_accelerator(text);
    if (!hotkey) return 0;
    if (hotkey->key.empty()) __builtin_trap();
    auto spelled = hotkey_text(*hotkey);
    auto again = parse_accelerator(spelled);
    if (!again || *again != *hotkey || hotkey_text(*again) != spelled) __builtin_trap();
    return 0;
}
