#include "app/commands/byte_arguments.hpp"

#include <optional>

#include "core/json_reader.hpp"

namespace norvu::app::commands {

using core::read_bytes;
namespace {

using nlohmann::json;

struct Scanner {
    const std::string& text;
    size_t pos = 0;

    bool done() const { return pos >= text.size(); }
    char peek() const { return done() ? '\0' : text[pos]; }
    void skip_space() {
        while (!done() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    }
    // At a '"': past the closing quote. False when unterminated.
    bool skip_string(bool* escaped = nullptr) {
        ++pos;
        while (!done()) {
            char c = text[pos++];
            if (c == '"') return true;
            if (c == '\\') {
                if (escaped) *escaped = true;
                ++pos;
            }
        }
        return false;
    }
    // Past one value of valid JSON; the full parse judges validity later.
    bool skip_value() {
        char c = peek();
        if (c == '"') return skip_string();
        if (c == '[' || c == '{') {
            int depth = 0;
            while (!done()) {
                char d = text[pos];
                if (d == '"') {
                    if (!skip_string()) return false;
                    continue;
                }
                ++pos;
                if (d == '[' || d == '{') ++depth;
                if (d == ']' || d == '}') {
                    if (--depth == 0) return true;
                }
            }
            return false;
        }
        size_t start = pos;
        while (!done() && text[pos] != ',' && text[pos] != '}' && text[pos] != ']' && text[pos] != ' ' &&
               text[pos] != '\t' && text[pos] != '\n' && text[pos] != '\r')
            ++pos;
        return pos > start;
    }
    // At a '[': reads an array of plain decimal integers 0..255 (no sign,
    // fraction, exponent or leading zero); none for anything else.
    std::optional<std::vector<uint8_t>> read_byte_array() {
        ++pos;
        std::vector<uint8_t> out;
        out.reserve((text.size() - pos) / 4);
        skip_space();
        if (peek() == ']') {
            ++pos;
            return out;
        }
        for (;;) {
            skip_space();
            size_t start = pos;
            unsigned value = 0;
            while (!done() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4) {
                value = value * 10 + static_cast<unsigned>(text[pos] - '0');
                ++pos;
            }
            size_t digits = pos - start;
            if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
            out.push_back(static_cast<uint8_t>(value));
            skip_space();
            char next = peek();
            ++pos;
            if (next == ']') return out;
            if (next != ',') return std::nullopt;
        }
    }
};

struct Found {
    size_t begin = 0;
    size_t end = 0;
    std::vector<uint8_t> bytes;
};

std::optional<Found> find_byte_array(const std::string& text) {
    Scanner scan{text};
    scan.skip_space();
    if (scan.peek() != '{') return std::nullopt;
    ++scan.pos;
    std::optional<Found> found;
    scan.skip_space();
    if (scan.peek() == '}') return std::nullopt;
    for (;;) {
        scan.skip_space();
        if (scan.peek() != '"') return std::nullopt;
        size_t key_start = scan.pos + 1;
        bool escaped = false;
        if (!scan.skip_string(&escaped) || escaped) return std::nullopt;
        bool is_bytes = std::string_view(text).substr(key_start, scan.pos - 1 - key_start) == "bytes";
        scan.skip_space();
        if (scan.peek() != ':') return std::nullopt;
        ++scan.pos;
        scan.skip_space();
        if (is_bytes) {
            // A repeated key is left to the ordinary parse, which keeps the last.
            if (found || scan.peek() != '[') return std::nullopt;
            size_t begin = scan.pos;
            auto bytes = scan.read_byte_array();
            if (!bytes) return std::nullopt;
            found = Found{begin, scan.pos, std::move(*bytes)};
        } else if (!scan.skip_value()) {
            return std::nullopt;
        }
        scan.skip_space();
        char next = scan.peek();
        ++scan.pos;
        if (next == '}') return found;
        if (next != ',') return std::nullopt;
    }
}

json parse_object(const std::string& text) {
    json args = json::parse(text, nullptr, false);
    if (!args.is_object()) return json::object();
    return args;
}

}  // namespace

json parse_arguments_object(const std::string& args_json, bool scan_bytes) {
    if (scan_bytes) {
        if (auto found = find_byte_array(args_json)) {
            // The rest goes through the full parser with a stand-in value, so
            // malformed JSON elsewhere is refused exactly as before.
            std::string rest = args_json.substr(0, found->begin) + "0" + args_json.substr(found->end);
            json args = json::parse(rest, nullptr, false);
            if (!args.is_object()) return json::object();
            args["bytes"] = json::binary(std::move(found->bytes));
            return args;
        }
    }
    return parse_object(args_json);
}

std::string with_byte_array(const std::string& args_json, const std::string& key, std::span<const uint8_t> bytes) {
    std::size_t open = args_json.find('{');
    if (open == std::string::npos) return args_json;
    std::string out;
    out.reserve(args_json.size() + key.size() + 4 * bytes.size() + 8);
    out.append(args_json, 0, open + 1);
    out += json(key).dump();
    out += ":[";
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        unsigned value = bytes[i];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (count) out.push_back(digits[--count]);
    }
    out.push_back(']');
    std::size_t next = args_json.find_first_not_of(" \t\n\r", open + 1);
    if (next != std::string::npos && args_json[next] != '}') out.push_back(',');
    out.append(args_json, open + 1);
    return out;
}

Result<std::vector<uint8_t>> argument_bytes(const json& value) {
    if (value.is_binary()) return std::vector<uint8_t>(value.get_binary().begin(), value.get_binary().end());
    return read_bytes(value);
}

std::span<const uint8_t> binary_view(const json& value) {
    if (!value.is_binary()) return {};
    const auto& bytes = value.get_binary();
    return {bytes.data(), bytes.size()};
}

}  // namespace norvu::app::commands
