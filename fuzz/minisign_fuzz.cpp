// The minisign key and signature readers on any text: the message and the
// signature file come from the input, checked against a fixed key and
// against whatever key the input itself spells.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"

using namespace norvu::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    // Three parts split at NUL bytes: message, signature, key.
    auto first = all.find('\0');
    std::string_view message = all.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : all.substr(first + 1);
    auto second = rest.find('\0');
    std::string_view signature = rest.substr(0, second);
    std::string_view key_text = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

    static const PublicKey fixed = [] {
        PublicKey key;
        for (size_t i = 0; i < key.key.size(); ++i) key.key[i] = static_cast<uint8_t>(i * 7 + 1);
        return key;
    }();
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    (void)verify_signature(bytes, signature, fixed);
    (void)parse_public_key(signature);
    if (auto key = parse_public_key(key_text)) (void)verify_signature(bytes, signature, *key);
    return 0;
}
