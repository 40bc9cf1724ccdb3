// The bridge's two entry checks on page input: a script message and the
// request head of a POST to the byte endpoint. Whatever passes must carry
// the window's token exactly and a command with an arguments object, so a
// second look at the parts says the same.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/gtk/bridge/bridge_protocol.hpp"

using namespace norvu::platform::gtk;

namespace {
const std::string k_token(64, 'a');

void check_args(const std::string& args_json) {
    auto args = nlohmann::json::parse(args_json, nullptr, false);
    if (args.is_discarded() || !args.is_object()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the road; the rest is what the page sent.
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        auto message = parse_bridge_message(text, k_token);
        if (!message) return 0;
        auto raw = nlohmann::json::parse(text, nullptr, false);
        if (raw.is_discarded() || !raw.is_object() || raw.value("t", std::string()) != k_token) __builtin_trap();
        // Where the token was read: first, before anything else of the message.
        if (!text.starts_with(R"({"t":")" + k_token + R"(",)")) __builtin_trap();
        if (auto* invoke = std::get_if<InvokeMessage>(&*message)) {
            if (invoke->command.empty()) __builtin_trap();
            check_args(invoke->args_json);
        }
        // A wrong token never passes, whatever else the message holds.
        if (parse_bridge_message(text, std::string(64, 'b'))) __builtin_trap();
        return 0;
    }
    // Header texts: the token, a NUL, then the percent-encoded head.
    std::string all(text);
    auto split = all.find('\0');
    std::string sent = split == std::string::npos ? k_token : all.substr(0, split);
    std::string head = split == std::string::npos ? all : all.substr(split + 1);
    auto parsed = parse_binary_head(sent.c_str(), head.c_str(), k_token);
    if (!parsed) return 0;
    if (sent != k_token || parsed->command.empty() || parsed->bytes_name.empty()) __builtin_trap();
    check_args(parsed->args_json);
    if (nlohmann::json::parse(parsed->args_json).contains(parsed->bytes_name)) __builtin_trap();
    if (parse_binary_head(nullptr, head.c_str(), k_token)) __builtin_trap();
    return 0;
}
