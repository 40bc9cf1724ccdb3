#include "platform/gtk/bridge/bridge_protocol.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/gtk/bridge/bridge_bootstrap_js.hpp"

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

// Where the bootstrap writes the token: first, as `{"t":"<token>",`. Read
// there before any other byte of a message, so a page's megabytes after a
// wrong or missing token are never looked at.
bool starts_with_token(std::string_view text, std::string_view token) {
    constexpr std::string_view open = R"({"t":")";
    constexpr std::string_view close = R"(",)";
    if (!text.starts_with(open) || text.size() < open.size() + token.size() + close.size()) return false;
    return same_token(text.substr(open.size(), token.size()), token) &&
           text.substr(open.size() + token.size(), close.size()) == close;
}

const std::string* string_field(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

enum class Field : unsigned { token = 1, kind = 2, command = 4, args = 8, name = 16 };

// Checks a message's shape while the parser walks it, without building one
// JSON value per element: an invoke's arguments can be tens of MB. Stops at
// the first thing out of place, a wrong token included.
class MessageShape final : public nlohmann::json_sax<json> {
public:
    explicit MessageShape(std::string_view token) : token_(token) {}

    bool has(Field field) const { return (seen_ & static_cast<unsigned>(field)) != 0; }

    std::string kind;
    std::string command;
    std::string name;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return false; }
    bool string(string_t& text) override {
        if (depth_ != 1) return depth_ > 1;
        switch (current_) {
            case Field::token: return same_token(text, token_);
            case Field::kind: kind = std::move(text); return true;
            case Field::command: command = std::move(text); return true;
            case Field::name: name = std::move(text); return true;
            default: return false;
        }
    }
    bool start_object(std::size_t) override {
        if (depth_ == 1 && current_ != Field::args) return false;
        ++depth_;
        return true;
    }
    bool key(string_t& text) override {
        if (depth_ != 1) return true;
        Field field;
        if (text == "t")
            field = Field::token;
        else if (text == "k")
            field = Field::kind;
        else if (text == "c")
            field = Field::command;
        else if (text == "a")
            field = Field::args;
        else if (text == "n")
            field = Field::name;
        else
            return false;
        if (has(field)) return false;  // a repeated key: which one would count?
        seen_ |= static_cast<unsigned>(field);
        current_ = field;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ <= 1) return false;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception&) override { return false; }

private:
    // A scalar: only inside the arguments (every top-level field is a string
    // or, for the arguments, an object).
    bool scalar() const { return depth_ > 1; }

    std::string_view token_;
    unsigned seen_ = 0;
    Field current_ = Field::token;
    int depth_ = 0;
};

// Past one value of text already known to be valid JSON.
std::size_t skip_value(std::string_view text, std::size_t pos) {
    auto skip_string = [&](std::size_t at) {
        for (++at; text[at] != '"'; ++at) {
            if (text[at] == '\\') ++at;
        }
        return at + 1;
    };
    char first = text[pos];
    if (first == '"') return skip_string(pos);
    if (first == '{' || first == '[') {
        int depth = 0;
        do {
            char c = text[pos];
            if (c == '"') {
                pos = skip_string(pos);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++pos;
        } while (depth > 0);
        return pos;
    }
    while (pos < text.size() && std::string_view(",}] \t\n\r").find(text[pos]) == std::string_view::npos) ++pos;
    return pos;
}

// The text of top-level member `key` of an object already known to be
// valid JSON. None when a top-level key is written with escapes: that one is
// left to the full parser.
std::optional<std::string_view> raw_member(std::string_view text, std::string_view key) {
    auto skip_space = [&](std::size_t pos) {
        while (pos < text.size() && std::string_view(" \t\n\r").find(text[pos]) != std::string_view::npos) ++pos;
        return pos;
    };
    std::size_t pos = skip_space(0) + 1;  // past '{'
    for (;;) {
        pos = skip_space(pos);
        if (text[pos] == '}') return std::nullopt;
        std::size_t close = text.find('"', pos + 1);
        std::string_view name = text.substr(pos + 1, close - pos - 1);
        if (name.find('\\') != std::string_view::npos) return std::nullopt;
        pos = skip_space(skip_space(close + 1) + 1);  // past ':'
        std::size_t end = skip_value(text, pos);
        if (name == key) return text.substr(pos, end - pos);
        pos = skip_space(end);
        if (text[pos] == '}') return std::nullopt;
        ++pos;  // past ','
    }
}

// %XX escapes decoded; none for a broken escape or text longer than `limit`.
std::optional<std::string> percent_decoded(std::string_view text, std::size_t limit) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= limit) return std::nullopt;
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hex(text[i + 1]);
        int low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// The head of a request to the bridge's byte endpoints: sent with `token`,
// percent-encoded JSON within the bound, an object of `fields` members.
std::optional<json> decoded_head(const char* sent_token, const char* encoded_head, std::string_view token,
                                 std::size_t fields) {
    if (!sent_token || !encoded_head || !same_token(sent_token, token)) return std::nullopt;
    auto text = percent_decoded(encoded_head, k_max_head_bytes);
    if (!text) return std::nullopt;
    json head = json::parse(*text, nullptr, false);
    if (head.is_discarded() || !head.is_object() || head.size() != fields) return std::nullopt;
    return head;
}

}  // namespace

std::optional<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view token) {
    if (text.size() > k_max_message_bytes || !starts_with_token(text, token)) return std::nullopt;
    MessageShape shape(token);
    if (!json::sax_parse(text.begin(), text.end(), &shape)) return std::nullopt;
    if (!shape.has(Field::token) || !shape.has(Field::kind)) return std::nullopt;

    if (shape.kind == "invoke") {
        if (!shape.has(Field::command) || shape.command.empty() || shape.has(Field::name)) return std::nullopt;
        std::string args_json = "{}";
        if (shape.has(Field::args)) {
            // The arguments go on as the page wrote them: the whole text is
            // known to be valid JSON, so the object's own text is too.
            if (auto raw = raw_member(text, "a")) {
                args_json.assign(raw->data(), raw->size());
            } else {
                args_json = json::parse(text.begin(), text.end()).at("a").dump();
            }
        }
        return InvokeMessage{std::move(shape.command), std::move(args_json)};
    }
    if (shape.kind == "mark") {
        if (!shape.has(Field::name) || shape.has(Field::command) || shape.has(Field::args)) return std::nullopt;
        return MarkMessage{std::move(shape.name)};
    }
    return std::nullopt;
}

std::optional<BinaryInvokeHead> parse_binary_head(const char* sent_token, const char* encoded_head,
                                                  std::string_view token) {
    auto head = decoded_head(sent_token, encoded_head, token, 3);
    if (!head) return std::nullopt;
    const std::string* command = string_field(*head, "c");
    const std::string* bytes_name = string_field(*head, "b");
    auto args = head->find("a");
    if (!command || command->empty() || !bytes_name || bytes_name->empty()) return std::nullopt;
    // The bytes have one source: an argument of the same name beside them
    // would leave the command to guess.
    if (args == head->end() || !args->is_object() || args->contains(*bytes_name)) return std::nullopt;
    return BinaryInvokeHead{*command, args->dump(), *bytes_name};
}

std::optional<InvokeMessage> parse_bytes_request_head(const char* sent_token, const char* encoded_head,
                                                      std::string_view token) {
    auto head = decoded_head(sent_token, encoded_head, token, 2);
    if (!head) return std::nullopt;
    const std::string* command = string_field(*head, "c");
    auto args = head->find("a");
    if (!command || command->empty() || args == head->end() || !args->is_object()) return std::nullopt;
    return InvokeMessage{*command, args->dump()};
}

bool token_matches(const char* sent_token, std::string_view token) {
    return sent_token && same_token(sent_token, token);
}

bool BodyBuffer::expect(std::int64_t declared) {
    if (declared < 0) return true;
    if (static_cast<std::uint64_t>(declared) > cap_) return false;
    // One byte more, so the read that finds the end needs no new buffer.
    bytes_.reserve(static_cast<std::size_t>(declared) + 1);
    return true;
}

std::span<std::uint8_t> BodyBuffer::room(std::size_t chunk) {
    // Reads may return far less than asked: the room left from the last one
    // is used up before the buffer grows, so each byte is cleared only once.
    if (filled_ == bytes_.size()) {
        std::size_t want = std::min(chunk, cap_ + 1 - std::min(filled_, cap_ + 1));
        std::size_t spare = bytes_.capacity() - filled_;
        if (spare > 0) want = std::min(want, spare);
        bytes_.resize(filled_ + want);
    }
    return {bytes_.data() + filled_, std::min(chunk, bytes_.size() - filled_)};
}

bool BodyBuffer::commit(std::size_t count) {
    filled_ += std::min(count, bytes_.size() - filled_);
    return filled_ <= cap_;
}

std::vector<std::uint8_t> BodyBuffer::take() {
    bytes_.resize(filled_);
    filled_ = 0;
    return std::move(bytes_);
}

std::string ok_reply(std::string_view value_json) {
    std::string reply = R"({"ok":true,"v":)";
    reply.append(value_json.empty() ? std::string_view("null") : value_json);
    reply.push_back('}');
    return reply;
}

JsonWithStrings ok_reply(JsonWithStrings value) {
    if (value.parts.empty()) value = {{"null"}, {}};
    value.parts.front().insert(0, R"({"ok":true,"v":)");
    value.parts.back().push_back('}');
    return value;
}

std::string error_reply(std::string_view error_json) {
    std::string reply = R"({"ok":false,"e":)";
    reply.append(error_json.empty() ? std::string_view("null") : error_json);
    reply.push_back('}');
    return reply;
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

std::optional<std::string> app_request_path(std::string_view uri) {
    if (!uri.starts_with(k_app_origin)) return std::nullopt;
    std::string_view rest = uri.substr(k_app_origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
    return std::string(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace norvu::platform::gtk
