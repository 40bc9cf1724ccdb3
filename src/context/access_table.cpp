#include "context/access_table.hpp"

#include <algorithm>

#include "context/access_table_data.hpp"

namespace norvu::context {
namespace {

namespace gen = generated;

const std::span<const std::string_view> k_no_patterns{};

}  // namespace

AccessTable::AccessTable() {
    std::span<const std::string_view> labels(gen::k_window_labels, gen::k_window_label_count);
    entries_.reserve(gen::k_access_entry_count);
    for (std::size_t i = 0; i < gen::k_access_entry_count; ++i) {
        const auto& data = gen::k_access_entries[i];
        AccessEntry entry{data.key, std::nullopt, labels, k_no_patterns, true};
        if (data.scope_id != 0) entry.scope_id = data.scope_id;
        entries_.push_back(entry);
    }
}

const AccessTable& AccessTable::instance() {
    static const AccessTable table;
    return table;
}

const AccessEntry* AccessTable::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AccessEntry& entry, std::string_view k) { return entry.key < k; });
    if (it == entries_.end() || it->key != key) return nullptr;
    return &*it;
}

Result<std::vector<const AccessEntry*>> AccessTable::resolve(std::string_view key, const Caller& caller) const {
    const AccessEntry* entry = find(key);
    if (entry == nullptr) return fail(acl_refusal_text(key));
    std::vector<const AccessEntry*> matched;
    auto any_match = [](std::span<const std::string_view> patterns, std::string_view label) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](std::string_view pattern) { return glob_matches(pattern, label); });
    };
    bool label_ok = any_match(entry->window_patterns, caller.window_label) ||
                    (!caller.webview_label.empty() && any_match(entry->webview_patterns, caller.webview_label));
    bool context_ok = !entry->local_only || caller.origin == k_local_origin;
    if (label_ok && context_ok) matched.push_back(entry);
    if (matched.empty()) return fail(acl_refusal_text(key));
    return matched;
}

std::span<const std::string_view> AccessTable::refused_operations() const {
    return {gen::k_refused_operations, gen::k_refused_operation_count};
}

std::span<const std::string_view> AccessTable::scope_allow(uint64_t scope_id) const {
    for (const auto& entry : entries_) {
        if (entry.scope_id == scope_id) return {gen::k_url_scope_allow, gen::k_url_scope_allow_count};
    }
    return {};
}

std::string acl_refusal_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

bool glob_matches(std::string_view pattern, std::string_view text) {
    // Iterative match with one backtrack point, linear in practice.
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace norvu::context
