#pragma once

// The wire format between the bootstrap script and the native side, kept
// free of GTK and WebKit so it can be checked on its own. Everything a page
// sends is untrusted until it has passed parse_bridge_message.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace norvu::platform::gtk {

inline constexpr std::size_t k_max_message_bytes = 256u * 1024u * 1024u;

struct InvokeMessage {
    std::string command;
    std::string args_json;  // always a JSON object
};

struct MarkMessage {
    std::string name;
};

using BridgeMessage = std::variant<InvokeMessage, MarkMessage>;

// None for anything that is not exactly one of our messages carrying `token`.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view token);

// The reply strings the bootstrap unpacks; `json` is passed through as is.
std::string ok_reply(std::string_view value_json);
std::string error_reply(std::string_view error_json);

// 32 random bytes from the kernel, hex encoded.
std::string make_bridge_token();

// The bootstrap script with its token and window label bound.
std::string bootstrap_source(std::string_view token, std::string_view label);

// "[bench] mark <name> <ms since process start>" text for stderr.
std::string bench_mark_line(std::string_view name);

}  // namespace norvu::platform::gtk
