#pragma once

// The text of a store file: one JSON object whose keys keep their order.
// Reading and writing it are kept apart from the file system so the reader
// can be tried on any bytes.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvu::app::services {

// The entries a store file's text holds; none when the text is not exactly
// one JSON object, or nests deeper than any file of ours (128 levels).
std::optional<nlohmann::ordered_json> read_store_text(std::string_view text);

// The text written for `entries`, without the keys of `left_out` (the
// secrets that live in the keychain).
std::string store_file_text(const nlohmann::ordered_json& entries, std::span<const char* const> left_out = {});

}  // namespace norvu::app::services
