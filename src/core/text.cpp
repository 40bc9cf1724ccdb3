#include "core/text.hpp"

#include <cstdint>

namespace norvu::core {
namespace {

uint8_t byte_at(std::string_view s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

}  // namespace

// Byte length of the white-space character starting at `i`, 0 when there is
// none. Every white-space encoding starts with a byte that is never a
// continuation byte, so a scan byte by byte finds the same characters as a
// decoder would, invalid sequences included.
size_t white_space_at(std::string_view s, size_t i) {
    uint8_t b = byte_at(s, i);
    if (i >= s.size()) return 0;
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return 1;
    uint8_t b1 = byte_at(s, i + 1);
    if (b == 0xC2) return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    uint8_t b2 = byte_at(s, i + 2);
    if (i + 2 >= s.size()) return 0;
    switch (b) {
        case 0xE1: return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
        case 0xE2:
            if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
            return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;         // U+205F
        case 0xE3: return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
        default: return 0;
    }
}

// Byte length of the white-space character that ends right before `end`.
size_t white_space_before(std::string_view s, size_t end) {
    for (size_t length : {size_t{1}, size_t{2}, size_t{3}}) {
        if (end >= length && white_space_at(s, end - length) == length) return length;
    }
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (size_t length = white_space_at(text, begin)) begin += length;
    size_t end = text.size();
    while (end > begin) {
        size_t length = white_space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace norvu::core
