#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvu::app::services {

std::string base64_encode(std::string_view bytes);
// None for text that is not canonical padded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace norvu::app::services
