#pragma once

// One service operation call as its handler sees it: the access check has
// admitted it, its arguments are a JSON object, and `reply` answers it once.

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "app/names.hpp"
#include "app/commands/dispatcher.hpp"

namespace norvu::app::services {

struct OperationCall {
    App& app;
    std::string_view key;
    std::string window_label;
    nlohmann::json args;
    commands::Reply reply;
    std::optional<uint64_t> scope_id;
};

using OperationHandler = void (*)(OperationCall& call);

struct OperationRow {
    std::string_view key;  // "<service>.<operation>"
    OperationHandler handler;
};

// Each service's operations (its own .cpp file).
std::span<const OperationRow> event_operations();
std::span<const OperationRow> store_operations();
std::span<const OperationRow> http_operations();
std::span<const OperationRow> shell_operations();
std::span<const OperationRow> path_operations();
std::span<const OperationRow> window_operations();
std::span<const OperationRow> app_operations();

// The answer for an admitted operation this platform has nothing for.
inline constexpr const char* k_not_supported = "not supported on this platform";

// "invalid args `key` for command `op`: reason", as the dispatcher words it.
std::string invalid_arg(const OperationCall& call, std::string_view key, std::string_view reason);

// Argument readers: absent keys and wrong types give the invalid-args text.
Result<std::string> string_arg(const OperationCall& call, const char* key);
Result<std::optional<std::string>> optional_string_arg(const OperationCall& call, const char* key);
Result<int64_t> integer_arg(const OperationCall& call, const char* key);
Result<double> number_arg(const OperationCall& call, const char* key);

}  // namespace norvu::app::services
