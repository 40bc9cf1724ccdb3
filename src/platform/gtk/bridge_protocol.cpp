#include "platform/gtk/bridge_protocol.hpp"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/gtk/bridge_bootstrap_js.hpp"

namespace norvu::platform::gtk {
namespace {

using nlohmann::json;

bool same_token(std::string_view a, std::string_view b) {
    // No early exit: how far a guess matched must not show in the time taken.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

const std::string* string_field(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// Milliseconds since boot at which this process started, from /proc; the
// kernel counts in clock ticks, precise enough for start-up figures.
std::optional<double> process_start_boot_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 22 (starttime); fields after the command name start at 3.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return std::nullopt;
    }
    long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return std::nullopt;
    return std::stod(field) * 1000.0 / static_cast<double>(ticks_per_second);
}

}  // namespace

std::optional<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view token) {
    if (text.size() > k_max_message_bytes) return std::nullopt;
    json message = json::parse(text.begin(), text.end(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;

    const std::string* sent_token = string_field(message, "t");
    const std::string* kind = string_field(message, "k");
    if (!sent_token || !kind || !same_token(*sent_token, token)) return std::nullopt;

    if (*kind == "invoke") {
        const std::string* command = string_field(message, "c");
        if (!command || command->empty()) return std::nullopt;
        std::size_t known = 3;
        std::string args_json = "{}";
        if (auto args = message.find("a"); args != message.end()) {
            if (!args->is_object()) return std::nullopt;
            args_json = args->dump();
            ++known;
        }
        if (message.size() != known) return std::nullopt;
        return InvokeMessage{*command, std::move(args_json)};
    }
    if (*kind == "mark") {
        const std::string* name = string_field(message, "n");
        if (!name || message.size() != 3) return std::nullopt;
        return MarkMessage{*name};
    }
    return std::nullopt;
}

std::string ok_reply(std::string_view value_json) {
    std::string reply = R"({"ok":true,"v":)";
    reply.append(value_json.empty() ? std::string_view("null") : value_json);
    reply.push_back('}');
    return reply;
}

std::string error_reply(std::string_view error_json) {
    std::string reply = R"({"ok":false,"e":)";
    reply.append(error_json.empty() ? std::string_view("null") : error_json);
    reply.push_back('}');
    return reply;
}

std::string make_bridge_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without randomness the bridge has no secret; refuse to run open.
            throw std::runtime_error("getrandom failed");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex.push_back(k_hex[byte >> 4]);
        hex.push_back(k_hex[byte & 0xf]);
    }
    return hex;
}

std::string bootstrap_source(std::string_view token, std::string_view label) {
    // Both values go in as JSON string literals, never spliced as raw text.
    std::string source = "(";
    source.append(k_bridge_bootstrap_js);
    source.append(")(");
    source.append(json(std::string(token)).dump());
    source.append(", ");
    source.append(json(std::string(label)).dump());
    source.append(");\n");
    return source;
}

std::string bench_mark_line(std::string_view name) {
    static const std::optional<double> start = process_start_boot_ms();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    double elapsed = start ? now_ms - *start : 0.0;
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", elapsed);
    std::string line = "[bench] mark ";
    line.append(name);
    line.push_back(' ');
    line.append(figure);
    return line;
}

}  // namespace norvu::platform::gtk
