#pragma once

// Which page may call which service operation: the compiled-in access table
// and the HTTP URL scope. Read-only after start; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace norvu::context {

// The origin of the pages the program serves itself.
inline constexpr std::string_view k_local_origin = "app://localhost";

struct AccessEntry {
    std::string_view key;
    std::optional<uint64_t> scope_id;
    std::span<const std::string_view> window_patterns;
    std::span<const std::string_view> webview_patterns;
    bool local_only = true;  // admits only pages loaded from our own assets
};

// Who is calling: the window that received the message (never a label the
// message claims), its web view, and the origin of the page.
struct Caller {
    std::string_view window_label;
    std::string_view webview_label;
    std::string_view origin;
};

class AccessTable {
public:
    // The entry for `key`, or nullptr when the table has none.
    const AccessEntry* find(std::string_view key) const;
    // The entries that admit `caller` for `key`, or the refusal text.
    Result<std::vector<const AccessEntry*>> resolve(std::string_view key, const Caller& caller) const;

    std::span<const AccessEntry> entries() const { return entries_; }
    std::span<const std::string_view> refused_operations() const;
    // The allow list (URL patterns) of a scope id; empty for an unknown id.
    std::span<const std::string_view> scope_allow(uint64_t scope_id) const;

    static const AccessTable& instance();

private:
    AccessTable();
    std::vector<AccessEntry> entries_;
};

// "Command {} not allowed by ACL".
std::string acl_refusal_text(std::string_view key);

// A glob over labels: "*" any run, "?" one character, all else literal.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace norvu::context
