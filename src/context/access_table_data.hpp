#pragma once

// The data tools/gen_access_table.cpp writes at build time.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvu::context::generated {

struct AccessEntryData {
    std::string_view key;  // "<service>.<operation>"
    uint64_t scope_id;     // 0: the operation has no scope
};

extern const std::string_view k_window_labels[];
extern const std::size_t k_window_label_count;
extern const AccessEntryData k_access_entries[];
extern const std::size_t k_access_entry_count;
extern const std::string_view k_refused_operations[];
extern const std::size_t k_refused_operation_count;
extern const std::string_view k_url_scope_allow[];
extern const std::size_t k_url_scope_allow_count;

}  // namespace norvu::context::generated
