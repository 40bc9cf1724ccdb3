#pragma once

#include <string>
#include <vector>

namespace norvu::clipboard {

// ASCII capitals become small letters; nothing else changes, nothing is
// trimmed, dropped or merged.
inline void normalize_share_hosts(std::vector<std::string>& hosts) {
    for (auto& host : hosts) {
        for (char& c : host) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace norvu::clipboard
