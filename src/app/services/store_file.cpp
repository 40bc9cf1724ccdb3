#include "app/services/store_file.hpp"

#include <utility>
#include <vector>

namespace norvu::app::services {
namespace {

bool nests_too_deep(std::string_view text) {
    size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > k_max_nesting) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<nlohmann::ordered_json> read_store_text(std::string_view text) {
    if (nests_too_deep(text)) return std::nullopt;
    auto entries = nlohmann::ordered_json::parse(text, nullptr, false);
    if (entries.is_discarded() || !entries.is_object()) return std::nullopt;
    return entries;
}

bool nests_deeper_than(const nlohmann::json& value, size_t levels) {
    std::vector<std::pair<const nlohmann::json*, size_t>> open{{&value, 0}};
    while (!open.empty()) {
        auto [at, depth] = open.back();
        open.pop_back();
        if (!at->is_structured()) continue;
        if (depth + 1 > levels) return true;
        for (const auto& inner : *at) open.emplace_back(&inner, depth + 1);
    }
    return false;
}

std::string store_file_text(const nlohmann::ordered_json& entries, std::span<const char* const> left_out) {
    nlohmann::ordered_json on_disk = entries;
    for (const char* key : left_out) on_disk.erase(key);
    return on_disk.dump(2);
}

}  // namespace norvu::app::services
