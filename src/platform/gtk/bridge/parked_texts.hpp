#pragma once

// Large answers and event payloads for one window's page. Carried inside a
// script reply or a script call, a text of tens of MB is copied, converted
// and parsed on the main threads of both processes; instead its long strings
// (or, failing that, the whole text) are parked here under one-time ids
// nobody can guess, the page gets a small stand-in, and it takes the parked
// texts with the token-checked byte GET. Kept free of GTK and WebKit.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace norvu::platform::gtk {

// A reply or payload at least this long travels parked.
inline constexpr std::size_t k_park_above = 256u * 1024u;
// Strings at least this long (as written in JSON) are taken out on their own.
inline constexpr std::size_t k_park_string_above = 64u * 1024u;
inline constexpr const char* k_parked_header = "X-Norvu-Parked";
// The page takes a parked text a piece at a time, asking for the next once
// it has the last: what is queued for its process at any moment stays small,
// so its other answers never wait behind tens of MB.
inline constexpr std::size_t k_parked_piece = 1u << 20;

struct ParkedLimits {
    std::size_t max_items = 32;
    std::chrono::milliseconds max_age{std::chrono::minutes(2)};
    // Two of the longest clipboard texts: an event's and an answer's.
    std::size_t max_bytes = std::size_t{128} << 20;
};

class ParkedTexts {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit ParkedTexts(ParkedLimits limits = {}, Clock clock = std::chrono::steady_clock::now);

    // Any thread. The id the text can be taken by once; none when the kernel
    // has no randomness to make one. Parking drops what is too old, then the
    // oldest while there are more than the limit or more bytes than the
    // budget; the text just parked stays, even alone past the budget.
    std::optional<std::string> park(std::string text);
    // The text, removed; none for an id unknown, already taken or dropped.
    std::optional<std::string> take(std::string_view id);
    // The next at most `size` bytes of the text; the one shorter than
    // `size` (empty, when the text ends exactly) is the last, and the text
    // is released with it: into `spent` when given, so that the caller frees
    // it where tens of MB may take their time. None as for take.
    std::optional<std::string> take_piece(std::string_view id, std::size_t size, std::string* spent = nullptr);
    // Everything parked (the page went away).
    void clear();
    std::size_t size() const;

private:
    struct Item {
        std::string id;
        std::chrono::steady_clock::time_point parked_at;
        std::string text;
        std::size_t taken = 0;  // bytes handed out as pieces
    };
    void drop_stale();  // with the lock held

    ParkedLimits limits_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::vector<Item> items_;  // oldest first
    std::size_t bytes_ = 0;    // of the texts in items_
};

// What the page gets instead of `json` (a valid JSON text) when it is at
// least k_park_above long; none when it is shorter or could not be parked.
// Either {"parked":{"v":<json with each long string replaced by its id>,
// "s":[ids]}}, each id's text being that string's UTF-8, or, when what is
// left is itself long, {"parked":{"j":id}}, the id's text being `json`.
std::optional<std::string> park_large_json(std::string_view json, ParkedTexts& parked);

// The same for a value whose strings are held apart: each long one that is
// valid UTF-8 is parked as it is, never escaped and read back; none when the
// whole is short, or when it has to go the way of park_large_json (too many
// long strings, a long text left besides them). The strings parked are moved
// out of `value`; when none is given back, `value` is as it was.
std::optional<std::string> park_strings(JsonWithStrings& value, ParkedTexts& parked);

// The UTF-8 of a JSON string literal's inside (between the quotes); none
// for an escape of half a surrogate pair, which UTF-8 cannot carry.
std::optional<std::string> unescape_json_string(std::string_view inside);

}  // namespace norvu::platform::gtk
