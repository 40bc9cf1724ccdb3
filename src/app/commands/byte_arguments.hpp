#pragma once

// Documents of tens of MB arrive as JSON arrays of integers. Building one
// JSON value per byte costs far more than the save itself, so the top-level
// "bytes" array is scanned straight into a buffer and handed on as a binary
// JSON value. Anything the scan does not fully understand goes the ordinary
// way, so the answers (and the invalid-arguments texts) stay the same.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace norvu::app::commands {

// The arguments object of a request; with `scan_bytes`, a top-level "bytes"
// array of plain integers 0..255 becomes a binary value. Not an object (or
// not JSON): an empty object.
nlohmann::json parse_arguments_object(const std::string& args_json, bool scan_bytes);

// `args_json` (an object) with `key` set to `bytes` as a JSON array of
// integers, for readers that only take JSON.
std::string with_byte_array(const std::string& args_json, const std::string& key, std::span<const uint8_t> bytes);

// The bytes of a validated `bytes` argument (binary or array of integers).
Result<std::vector<uint8_t>> argument_bytes(const nlohmann::json& value);
// Zero-copy view when the argument is binary; empty span otherwise.
std::span<const uint8_t> binary_view(const nlohmann::json& value);

}  // namespace norvu::app::commands
