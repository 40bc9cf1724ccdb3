#pragma once

// The wire format between the bootstrap script and the native side, kept
// free of GTK and WebKit so it can be checked on its own. Everything a page
// sends is untrusted until it has passed parse_bridge_message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/linux/random_token.hpp"
#include "platform/platform.hpp"
#include "platform/result.hpp"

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

// None for anything that is not exactly one of our messages carrying `token`,
// which comes first in a message and is compared before anything else of it
// is read.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view token);

// The binary road: an invoke whose arguments hold a byte array is a POST to
// app://localhost/<k_ipc_path>. The body is the bytes themselves; the token
// and the rest of the request (percent-encoded JSON) travel in headers.
inline constexpr const char* k_ipc_path = "__norvu_ipc__";
inline constexpr const char* k_token_header = "X-Norvu-Token";
inline constexpr const char* k_request_header = "X-Norvu-Request";
inline constexpr std::size_t k_max_body_bytes = 512u * 1024u * 1024u;
inline constexpr std::size_t k_max_head_bytes = 1024u * 1024u;

// The request header of a POST: the command, its other arguments, and the
// name of the argument the body stands for.
struct BinaryInvokeHead {
    std::string command;
    std::string args_json;  // always a JSON object, never holding `bytes_name`
    std::string bytes_name;
};

// None unless `sent_token` is `token` and `encoded_head` is exactly one of
// our heads. Either header may be missing (null).
std::optional<BinaryInvokeHead> parse_binary_head(const char* sent_token, const char* encoded_head,
                                                  std::string_view token);

// The request header of a GET, whose answer is the result's bytes: the
// command and its arguments ({"c":..,"a":{..}}). None unless `sent_token` is
// `token` and the head is exactly that.
std::optional<InvokeMessage> parse_bytes_request_head(const char* sent_token, const char* encoded_head,
                                                      std::string_view token);

// Whether a request's token header (null when missing) is `token`, compared
// in a time that does not tell how much of a guess was right.
bool token_matches(const char* sent_token, std::string_view token);

// The content type of a GET answered with the result's bytes; any other
// 200 answer is a {"ok":..} reply.
inline constexpr const char* k_bytes_type = "application/octet-stream";

// A POST body gathered read by read, refused as soon as it grows past the
// cap, so an oversized body is never held whole.
class BodyBuffer {
public:
    explicit BodyBuffer(std::size_t cap = k_max_body_bytes) : cap_(cap) {}
    // A length the request declared (negative: none). False when it is
    // over the cap; otherwise room for it is set aside at once.
    bool expect(std::int64_t declared);
    // Where the next read goes: up to `chunk` bytes, never more than one
    // byte past the cap (so going over shows).
    std::span<std::uint8_t> room(std::size_t chunk);
    // Keeps the first `count` bytes of the last room; false once over the cap.
    bool commit(std::size_t count);
    std::size_t size() const { return filled_; }
    std::vector<std::uint8_t> take();

private:
    std::size_t cap_;
    std::size_t filled_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// The reply strings the bootstrap unpacks; `json` is passed through as is.
std::string ok_reply(std::string_view value_json);
// The same for a value whose strings are held apart.
JsonWithStrings ok_reply(JsonWithStrings value);
std::string error_reply(std::string_view error_json);

// 32 random bytes, hex encoded: without randomness the bridge has no
// secret, and it refuses to run open.
inline Result<std::string> make_bridge_token() { return linux::random_hex(32); }
// 16 of them: the id a body handed over as memory is taken by.
inline Result<std::string> make_body_id() { return linux::random_hex(16); }

// The bootstrap script with its token and window label bound.
std::string bootstrap_source(std::string_view token, std::string_view label);

// The origin the program's pages load from.
inline constexpr std::string_view k_app_origin = "app://localhost";

// The path of an app:// request address as sent, still percent-encoded (the
// asset lookup decodes it, once), without query or fragment; none when the
// address is not on k_app_origin (another host, a port, user information).
std::optional<std::string> app_request_path(std::string_view uri);

}  // namespace norvu::platform::gtk
