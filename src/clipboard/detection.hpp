#pragma once

// Is a clipboard text the share link of an AI conversation, an AI answer in
// Markdown, or neither? Cheap local tests on UTF-8 bytes: nothing is fetched,
// no URL or Markdown parser runs. Invalid UTF-8 never fails: a byte that
// starts no valid sequence counts as one character that is not white space.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"

namespace norvu::clipboard {

// The first share link in `text` whose host (ASCII-lower-cased) is byte for
// byte one of `hosts`; a piece of `text`. An empty host never matches.
std::optional<std::string_view> detect_share_link(std::string_view text, const std::vector<std::string>& hosts);

// `candidate` without the trailing punctuation a sentence puts after a link.
std::string_view trim_trailing_link_punctuation(std::string_view candidate);

bool detect_markdown(std::string_view text);

// Lines as Markdown sees them: split at LF, a CR right before the LF dropped,
// no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

bool has_markdown_table(const std::vector<std::string_view>& lines);

// The cells of a table row (at least two), or none.
std::optional<std::vector<std::string>> parse_table_row(std::string_view line);

using core::trim_white_space;

}  // namespace norvu::clipboard
