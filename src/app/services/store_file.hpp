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

// Copying and writing a value recurse once per level; a file nested a
// hundred thousand levels deep would overflow the stack at its next save.
// The pages' own files are a few levels deep.
inline constexpr size_t k_max_nesting = 128;
// The file's object is one of those levels: what an entry may nest.
inline constexpr size_t k_max_entry_nesting = k_max_nesting - 1;

// The entries a store file's text holds; none when the text is not exactly
// one JSON object, or nests deeper than any file of ours (k_max_nesting).
std::optional<nlohmann::ordered_json> read_store_text(std::string_view text);

// Whether `value` has arrays or objects more than `levels` deep. Walks
// without recursing, so a value of any depth can be asked about before it
// is copied.
bool nests_deeper_than(const nlohmann::json& value, size_t levels);

// The text written for `entries`, without the keys of `left_out` (the
// secrets that live in the keychain).
std::string store_file_text(const nlohmann::ordered_json& entries, std::span<const char* const> left_out = {});

}  // namespace norvu::app::services
