/*
 * Holds parked texts for one window under a mutex, oldest first, with a running byte count that
 * park, take, take_piece, drop_stale and clear keep in step with items_. Park, take and take_piece
 * first drop entries older than max_age. park_large_json scans a JSON text for long string values,
 * unescapes each to UTF-8 and parks it, leaving a skeleton that holds ids in their place.
 * park_strings does the same for a value whose strings are held apart. Both fall back to parking
 * the whole text when splitting does not pay. The page then reads each text through take_piece.
 */
#include "platform/gtk/bridge/parked_texts.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/gtk/bridge/bridge_protocol.hpp"

namespace norvu::platform::gtk {
namespace {

// Where the string literal opening at `open` (a quote) closes, in text
// known to be valid JSON: the first quote after it not escaped by an odd
// run of backslashes. Found with memchr, so a long text costs little.
std::size_t string_end(std::string_view text, std::size_t open) {
    // The search starts past the opening quote, and each quote found is checked against the run of
    // backslashes before it. In a\"b the quote follows one backslash and is escaped, so the search
    // goes on. In a\\" it follows two, so it closes the literal.
    std::size_t at = open + 1;
    for (;;) {
        const void* found = std::memchr(text.data() + at, '"', text.size() - at);
        std::size_t quote = static_cast<const char*>(found) - text.data();
        std::size_t backslashes = 0;
        while (text[quote - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote;
        at = quote + 1;
    }
}

constexpr std::size_t k_max_parked_strings = 8;

struct Span {
    std::size_t begin;  // the opening quote
    std::size_t end;    // just past the closing quote
};

// Long string values (never keys) of a valid JSON text.
std::vector<Span> long_strings(std::string_view text) {
    std::vector<Span> found;
    // Every literal, key or value, is jumped over whole by setting at to its closing quote, so a
    // quote inside a string is never taken for an opening one.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '"') continue;
        std::size_t close = string_end(text, at);
        std::size_t next = close + 1;
        while (next < text.size() &&
               (text[next] == ' ' || text[next] == '\n' || text[next] == '\r' || text[next] == '\t'))
            ++next;
        // A literal followed, after optional JSON whitespace, by a colon is a key. In {"k" :
        // "..."} the literal "k" is skipped this way.
        bool key = next < text.size() && text[next] == ':';
        // close - at - 1 is the length between the quotes as written, escapes included, so \n
        // counts as two bytes toward k_park_string_above.
        if (!key && close - at - 1 >= k_park_string_above) found.push_back({at, close + 1});
        at = close;
    }
    return found;
}

void append_utf8(std::string& out, char32_t code) {
    // Each code point is written as one to four bytes depending on its range. For example, U+00E9
    // becomes 0xC3 0xA9 and U+1F600 becomes 0xF0 0x9F 0x98 0x80.
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::optional<char32_t> hex4(std::string_view text, std::size_t at) {
    // Reads four hex digits of either case starting at at, so 00e9 gives 0xE9. Fewer than four
    // characters left, or any non-hex one, gives none.
    if (at + 4 > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

bool is_high_surrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool is_low_surrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

std::string stub_with_json(const std::string& id) { return R"({"parked":{"j":")" + id + "\"}}"; }

// {"parked":{"v":skeleton,"s":[ids]}}
std::string stub_with_strings(const std::string& skeleton, const std::vector<std::string>& ids) {
    std::string stub = R"({"parked":{"v":)";
    stub.append(skeleton).append(R"(,"s":[)");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) stub.push_back(',');
        stub.append("\"").append(ids[i]).append("\"");
    }
    stub.append("]}}");
    return stub;
}

// UTF-8 as the page's decoder takes it without replacing anything.
bool is_utf8(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            // A byte with its top bit set anywhere in the eight ends the fast path. That byte is
            // then decoded on its own below.
            if (word & 0x8080808080808080ull) break;
            at += 8;
        }
        if (at == end) break;
        unsigned char c = *at;
        if (c < 0x80) {
            ++at;
            continue;
        }
        // The lead bytes 0xC0, 0xC1 and any above 0xF4 get length 0 and fail, as they can only
        // begin overlong forms or code points past U+10FFFF.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || end - at < static_cast<std::ptrdiff_t>(length)) return false;
        unsigned char second = at[1];
        unsigned char low = 0x80, high = 0xBF;
        // The second byte's range narrows for four leads. After 0xE0 and 0xF0 it must be high
        // enough to rule out overlong forms. After 0xF4 it must be low enough to stay at or below
        // U+10FFFF.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
        if (second < low || second > high) return false;
        // Bytes after the second need only be continuation bytes of the form 10xxxxxx.
        for (std::size_t i = 2; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

ParkedTexts::ParkedTexts(ParkedLimits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {}

std::optional<std::string> ParkedTexts::park(std::string text) {
    // The id is made before the lock is taken. Without one, nothing is stored and the text is not
    // counted.
    auto id = make_bridge_token();
    if (!id) return std::nullopt;
    std::lock_guard lock(mutex_);
    drop_stale();
    bytes_ += text.size();
    // The new item is appended last, which keeps items_ ordered oldest first for the trimming
    // below.
    items_.push_back({*id, clock_(), std::move(text)});
    // The oldest go first, never the one just parked.
    auto keep = items_.begin();
    while (keep + 1 != items_.end() &&
           (bytes_ > limits_.max_bytes || static_cast<std::size_t>(items_.end() - keep) > limits_.max_items)) {
        bytes_ -= keep->text.size();
        ++keep;
    }
    // All dropped items are erased in one call on the front range.
    items_.erase(items_.begin(), keep);
    return std::move(*id);
}

std::optional<std::string> ParkedTexts::take(std::string_view id) {
    std::lock_guard lock(mutex_);
    drop_stale();
    // A linear search by id. The text is moved out before the erase, so the caller gets it without
    // a copy.
    auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& item) { return item.id == id; });
    if (found == items_.end()) return std::nullopt;
    bytes_ -= found->text.size();
    std::string text = std::move(found->text);
    items_.erase(found);
    return text;
}

std::optional<std::string> ParkedTexts::take_piece(std::string_view id, std::size_t size, std::string* spent) {
    std::lock_guard lock(mutex_);
    drop_stale();
    auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& item) { return item.id == id; });
    if (found == items_.end()) return std::nullopt;
    // substr clamps at the end of the text. A 2.5 MiB text taken in 1 MiB pieces gives 1, 1 and
    // 0.5 MiB, and the short last piece is final. A text of exactly 2 MiB gives 1, 1 and then an
    // empty third piece.
    std::string piece = found->text.substr(found->taken, size);
    found->taken += piece.size();
    // Only a short piece ends the text. Until then bytes_ still counts the whole text, even though
    // part of it has been handed out.
    if (piece.size() < size) {
        bytes_ -= found->text.size();
        if (spent) *spent = std::move(found->text);
        items_.erase(found);
    }
    return piece;
}

void ParkedTexts::clear() {
    std::vector<Item> gone;
    {
        std::lock_guard lock(mutex_);
        // The swap empties items_ under the lock. The old items are destroyed when gone goes out
        // of scope, which is after the lock is released.
        gone.swap(items_);
        bytes_ = 0;
    }
    // Freed outside the lock: tens of MB take a moment to give back.
}

std::size_t ParkedTexts::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void ParkedTexts::drop_stale() {
    // Ages are measured with the clock given to the constructor.
    auto now = clock_();
    std::erase_if(items_, [&](const Item& item) {
        // The test is strict, so an item exactly max_age old is kept. bytes_ is lowered for each
        // erased item.
        bool stale = now - item.parked_at > limits_.max_age;
        if (stale) bytes_ -= item.text.size();
        return stale;
    });
}

std::optional<std::string> unescape_json_string(std::string_view inside) {
    std::string out;
    out.reserve(inside.size());
    std::size_t at = 0;
    while (at < inside.size()) {
        // Runs between backslashes are found with memchr and copied in bulk. Only the escapes
        // themselves are decoded one by one.
        const void* found = std::memchr(inside.data() + at, '\\', inside.size() - at);
        std::size_t slash = found ? static_cast<const char*>(found) - inside.data() : inside.size();
        out.append(inside.substr(at, slash - at));
        // When slash + 1 reaches the end, either no backslash was left, so slash equals the size
        // and copying is done, or the last character is a backslash with nothing after it.
        if (slash + 1 >= inside.size()) {
            if (slash < inside.size()) return std::nullopt;  // a lone backslash at the end
            break;
        }
        char kind = inside[slash + 1];
        at = slash + 2;
        switch (kind) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto code = hex4(inside, at);
                if (!code) return std::nullopt;
                at += 4;
                if (is_low_surrogate(*code)) return std::nullopt;
                if (is_high_surrogate(*code)) {
                    if (inside.substr(at, 2) != "\\u") return std::nullopt;
                    auto low = hex4(inside, at + 2);
                    if (!low || !is_low_surrogate(*low)) return std::nullopt;
                    at += 6;
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                }
                append_utf8(out, *code);
                break;
            }
            // Any other escape letter is rejected.
            default: return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> park_large_json(std::string_view json, ParkedTexts& parked) {
    // Texts shorter than k_park_above stay inline: none tells the caller to send json as it is.
    if (json.size() < k_park_above) return std::nullopt;
    std::vector<Span> strings = long_strings(json);
    // left is what would stay inline, namely the text minus every long literal and its quotes. The
    // estimate adds 66 bytes for each string taken out. A 300 KiB text with one 200 KiB string
    // leaves about 100 KiB and is split. 300 KiB made only of short strings leaves 300 KiB and is
    // parked whole.
    std::size_t left = json.size();
    for (const Span& span : strings) left -= span.end - span.begin;
    // A long text made of many short pieces is parked whole; the page parses
    // it. So is one with many long strings: each would be a request of its own.
    if (left + strings.size() * 66 >= k_park_above || strings.size() > k_max_parked_strings) {
        auto id = parked.park(std::string(json));
        if (!id) return std::nullopt;
        return stub_with_json(*id);
    }

    std::vector<std::string> ids;
    // Takes back every string parked so far, so an abandoned split leaves none of its texts
    // behind.
    auto give_back = [&] {
        for (const auto& id : ids) parked.take(id);
        return std::nullopt;
    };
    std::string skeleton;
    skeleton.reserve(left + strings.size() * 66);
    std::size_t copied = 0;
    for (const Span& span : strings) {
        // Only the inside between the quotes is unescaped, so the page receives the string's own
        // UTF-8 rather than its JSON form.
        auto text = unescape_json_string(json.substr(span.begin + 1, span.end - span.begin - 2));
        if (!text) {
            // Half a surrogate pair: only the page's JSON reader keeps that as it was.
            give_back();
            auto id = parked.park(std::string(json));
            if (!id) return std::nullopt;
            return stub_with_json(*id);
        }
        auto id = parked.park(std::move(*text));
        if (!id) return give_back();
        // Everything between the previous long literal and this one is copied as it stands. The
        // literal is then replaced by its id in quotes, and copied moves past its closing quote.
        skeleton.append(json.substr(copied, span.begin - copied));
        skeleton.append("\"").append(*id).append("\"");
        copied = span.end;
        ids.push_back(std::move(*id));
    }
    // The tail after the last long literal is copied unchanged.
    skeleton.append(json.substr(copied));

    return stub_with_strings(skeleton, ids);
}

std::optional<std::string> park_strings(JsonWithStrings& value, ParkedTexts& parked) {
    std::size_t whole = 0;
    // whole counts the raw string bytes, not their escaped length, against k_park_above.
    for (const auto& part : value.parts) whole += part.size();
    for (const auto& text : value.strings) whole += text.size();
    if (whole < k_park_above) return std::nullopt;
    // What stays in the stand-in: the parts and the short or unusual strings.
    std::vector<bool> apart(value.strings.size());
    std::size_t left = 0, count = 0;
    for (std::size_t i = 0; i < value.strings.size(); ++i) {
        // A long string that is not valid UTF-8 stays in the skeleton, escaped by
        // json_string_literal like a short one.
        apart[i] = value.strings[i].size() >= k_park_string_above && is_utf8(value.strings[i]);
        if (apart[i]) {
            ++count;
        } else {
            left += value.strings[i].size();
        }
    }
    for (const auto& part : value.parts) left += part.size();
    // With no long string, too many of them, or too much text left over, the value is joined into
    // one JSON text and handled by park_large_json.
    if (count == 0 || count > k_max_parked_strings || left + count * 66 >= k_park_above) {
        return park_large_json(joined_json(value), parked);
    }

    std::vector<std::string> ids;
    std::vector<std::size_t> taken;
    std::string skeleton;
    // String i follows part i. A part whose index has no string gets nothing after it.
    for (std::size_t i = 0; i < value.parts.size(); ++i) {
        skeleton.append(value.parts[i]);
        if (i >= value.strings.size()) continue;
        if (!apart[i]) {
            skeleton.append(json_string_literal(value.strings[i]));
            continue;
        }
        auto id = parked.park(std::move(value.strings[i]));
        if (!id) {
            // The value goes back as it came, for the caller to send whole.
            for (std::size_t j = 0; j < ids.size(); ++j) value.strings[taken[j]] = parked.take(ids[j]).value_or("");
            return std::nullopt;
        }
        // The id stands in the skeleton as a quoted literal, in the same way as in
        // park_large_json.
        skeleton.append("\"").append(*id).append("\"");
        ids.push_back(std::move(*id));
        taken.push_back(i);
    }
    return stub_with_strings(skeleton, ids);
}

}  // namespace norvu::platform::gtk
