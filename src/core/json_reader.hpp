#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::core {

// Readers for command arguments. Their error texts are the JSON reader's
// messages that reach the page inside the invalid-arguments error.
std::string describe_value(const nlohmann::json& value);  // `string "x"`, `integer 3`...
std::string invalid_type(const nlohmann::json& value, const std::string& expected);

Result<bool> read_bool(const nlohmann::json& value);
Result<std::string> read_string(const nlohmann::json& value);
Result<int32_t> read_i32(const nlohmann::json& value);
Result<uint64_t> read_u64(const nlohmann::json& value);
Result<std::vector<std::string>> read_string_list(const nlohmann::json& value);
// Integers 0..255 only; fractions, exponents and other values refused.
Result<std::vector<uint8_t>> read_bytes(const nlohmann::json& value);

}  // namespace norvu::core
