/*
 * Tests how large JSON replies are parked. A reply text over k_park_above becomes a short stub
 * whose "parked" member does one of two things. It names the whole text under "j", or it lists the
 * ids of parked strings under "s", with the value under "v" holding each id where its string was.
 * ParkedTexts keeps each text under a 64-character id until it is taken, whole or in pieces, and
 * drops texts past a count, a byte budget or an age. take_all and rebuild do what the page does
 * with a stub, and the tests compare the result with the value first given.
 */
#include "platform/gtk/bridge/parked_texts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

namespace norvu::platform::gtk {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// All of a parked text, taken as the page takes it: piece by piece.
std::optional<std::string> take_all(ParkedTexts& parked, const std::string& id) {
    std::string text;
    for (;;) {
        auto piece = parked.take_piece(id, k_parked_piece);
        if (!piece) return std::nullopt;
        text += *piece;
        if (piece->size() < k_parked_piece) return text;
    }
}

// What the page rebuilds from a stand-in.
json rebuild(const std::string& stub, ParkedTexts& parked) {
    // With "j", the whole text is taken and parsed. Otherwise every id in "s" is taken, and each
    // string in "v" equal to an id is replaced by its text. Iterating an object visits only its
    // values, so keys are never replaced.
    json parked_part = json::parse(stub).at("parked");
    if (parked_part.contains("j")) return json::parse(take_all(parked, parked_part["j"]).value());
    std::map<std::string, std::string> texts;
    for (const auto& id : parked_part.at("s")) texts[id] = take_all(parked, id).value();
    json value = parked_part.at("v");
    std::function<void(json&)> put_back = [&](json& at) {
        if (at.is_string() && texts.count(at.get<std::string>())) at = texts[at.get<std::string>()];
        if (at.is_structured())
            for (auto& item : at) put_back(item);
    };
    put_back(value);
    return value;
}

// Markdown-like text with everything JSON escapes: quotes, backslashes (one
// right before the end), control characters, CJK and a character outside
// the basic plane.
std::string awkward_text(std::size_t at_least) {
    // One line holds a quote, backslashes, a tab, a control byte, CJK text and a character outside
    // the basic plane.
    std::string line = "- 第二点 **\"重点\"** C:\\path\\ \t tab 😀 \x01 end\n";
    std::string text;
    while (text.size() < at_least) text += line;
    // The trailing backslash puts an escaped backslash right before the closing quote once dumped.
    return text + "\\";
}

struct ShapeCase {
    const char* name;
    json value;
    bool ascii;           // written with \u escapes only
    const char* mode;     // "v": long strings apart, "j": the whole text
    std::size_t strings;  // parked apart, for "v"
};

class ParkLargeJson : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ParkLargeJson, TheStandInAndWhatItNamesGiveBackTheSameValue) {
    const ShapeCase& c = GetParam();
    std::string text = c.value.dump(-1, ' ', c.ascii);
    ParkedTexts parked;
    auto stub = park_large_json(text, parked);
    ASSERT_TRUE(stub);
    EXPECT_LT(stub->size(), k_park_above);
    json parked_part = json::parse(*stub).at("parked");
    if (std::string(c.mode) == "j") {
        EXPECT_TRUE(parked_part.contains("j"));
        // In "j" mode exactly one text is parked; in "v" mode one per long string.
        EXPECT_EQ(parked.size(), 1u);
    } else {
        EXPECT_EQ(parked_part.at("s").size(), c.strings);
        EXPECT_EQ(parked.size(), c.strings);
    }
    EXPECT_EQ(rebuild(*stub, parked), c.value);
    // Everything was taken whole, so nothing may remain.
    EXPECT_EQ(parked.size(), 0u) << "taken whole, nothing stays parked";
}

json many_short_strings() {
    json list = json::array();
    // 40000 short strings make a long text with no long string; the case expects the whole text
    // under "j".
    for (int i = 0; i < 40000; ++i) list.push_back("item " + std::to_string(i));
    return list;
}

json many_long_strings() {
    json list = json::array();
    // Nine strings of 70000 characters each; the case still expects the whole text under "j", not
    // nine parked strings.
    for (int i = 0; i < 9; ++i) list.push_back(std::string(70000, static_cast<char>('a' + i)));
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParkLargeJson,
    ::testing::Values(ShapeCase{"clipboard_item",
                                {{"ok", true}, {"v", {{"content", awkward_text(3 << 20)}, {"kind", "markdown"}}}},
                                false,
                                "v",
                                1},
                      ShapeCase{
                          "escaped_as_ascii", {{"content", awkward_text(1 << 20)}, {"kind", "markdown"}}, true, "v", 1},
                      ShapeCase{"two_strings_in_an_array",
                                json::array({awkward_text(200000), 1, "short", awkward_text(100000)}), false, "v", 2},
                      // A long key stays in place; only values are taken apart.
                      ShapeCase{"long_key", {{std::string(100000, 'k'), awkward_text(300000)}}, false, "v", 1},
                      ShapeCase{"many_short_strings", many_short_strings(), false, "j", 0},
                      ShapeCase{"many_long_strings", many_long_strings(), false, "j", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The clipboard item's shape: a long text and a short one between parts.
JsonWithStrings item_with(std::string content) {
    // Parts and strings alternate, part first: {"content": , content, ,"kind": , "markdown", };
    // the strings are held raw and written as JSON strings when joined.
    return {{R"({"content":)", R"(,"kind":)", "}"}, {std::move(content), "markdown"}};
}

TEST(ParkStrings, ALongStringIsParkedAsItIsAndTheRestWrittenInPlace) {
    std::string content = awkward_text(3 << 20);
    JsonWithStrings value = item_with(content);
    ParkedTexts parked;
    auto stub = park_strings(value, parked);
    ASSERT_TRUE(stub);
    json parked_part = json::parse(*stub).at("parked");
    // Only the long content is parked; "kind" stays in "v" as written, and "content" in "v" holds
    // the id.
    ASSERT_EQ(parked_part.at("s").size(), 1u);
    EXPECT_EQ(parked_part.at("v").at("kind"), "markdown");
    std::string id = parked_part.at("s")[0];
    EXPECT_EQ(parked_part.at("v").at("content"), id);
    // The bytes the page takes are the text itself, never its JSON form.
    EXPECT_EQ(take_all(parked, id), content);
}

TEST(ParkStrings, WhatCannotGoApartGoesAsJsonGivingTheSameValue) {
    struct Case {
        const char* name;
        JsonWithStrings value;
        bool parks;
    };
    // 300000 'a's, two bytes that are not valid UTF-8, then ten 'b's.
    std::string broken = std::string(300000, 'a') + "\xff\xc3" + std::string(10, 'b');
    // "[" then a comma after each of the first eight strings and "]" after the ninth.
    JsonWithStrings nine = {{"["}, {}};
    for (int i = 0; i < 9; ++i) {
        nine.strings.push_back(std::string(70000, static_cast<char>('a' + i)));
        nine.parts.push_back(i < 8 ? "," : "]");
    }
    const Case cases[] = {
        {"short", item_with("# 答\n- 一"), false},
        // Invalid UTF-8 is replaced as the JSON road replaces it.
        {"invalid_utf8", item_with(broken), true},
        {"many_long_strings", nine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // park_strings gets a copy, since the next lines compare against c.value and check what is
        // left in the copy.
        JsonWithStrings value = c.value;
        ParkedTexts parked;
        auto stub = park_strings(value, parked);
        json expected = json::parse(joined_json(c.value));
        // When nothing is parked the result is empty, and the value handed in must still join into
        // the same JSON.
        if (!c.parks) {
            EXPECT_FALSE(stub);
            EXPECT_EQ(json::parse(joined_json(value)), expected) << "the value stays whole for the caller";
            continue;
        }
        ASSERT_TRUE(stub);
        EXPECT_EQ(rebuild(*stub, parked), expected);
    }
}

TEST(ParkLargeJson, LeavesShortTextsAsTheyAre) {
    ParkedTexts parked;
    // The dumped text is k_park_above - 100 characters of content plus 14 for {"content":""}, so
    // it stays under the threshold.
    std::string text = json{{"content", std::string(k_park_above - 100, 'x')}}.dump();
    EXPECT_EQ(park_large_json(text, parked), std::nullopt);
    EXPECT_EQ(parked.size(), 0u);
}

TEST(ParkLargeJson, ParksWholeAStringHalfASurrogatePairWouldBreak) {
    // UTF-8 cannot carry the lone half; the page's JSON reader keeps it.
    std::string text = "{\"content\":\"" + std::string(300000, 'x') + "\\ud800\"}";
    ParkedTexts parked;
    auto stub = park_large_json(text, parked);
    ASSERT_TRUE(stub);
    json parked_part = json::parse(*stub).at("parked");
    ASSERT_TRUE(parked_part.contains("j"));
    EXPECT_EQ(take_all(parked, parked_part["j"]), text);
    EXPECT_EQ(parked.size(), 0u);
}

struct EscapeCase {
    const char* inside;
    std::optional<std::string> text;
};

class UnescapeJsonString : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(UnescapeJsonString, DecodesEscapesIntoUtf8) {
    EXPECT_EQ(unescape_json_string(GetParam().inside), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnescapeJsonString,
                         ::testing::Values(EscapeCase{"plain 中文", "plain 中文"},
                                           EscapeCase{R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
                                           EscapeCase{R"(\u0041\u00e9\u4e2d)", "A\xc3\xa9\xe4\xb8\xad"},
                                           EscapeCase{R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
                                           EscapeCase{R"(\u0000)", std::string(1, '\0')},
                                           EscapeCase{R"(\ud83d)", std::nullopt}, EscapeCase{R"(\ude00)", std::nullopt},
                                           EscapeCase{R"(\ud83d\u0041)", std::nullopt},
                                           EscapeCase{R"(\u12)", std::nullopt}, EscapeCase{R"(\x)", std::nullopt}));

TEST(ParkedTexts, AParkedTextIsTakenOnceUnderAnIdNobodyCouldGuess) {
    ParkedTexts parked;
    // park gives an optional id; the two ids differ, and each text is taken once.
    auto first = parked.park("one");
    auto second = parked.park("two");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(parked.take(*second), "two");
    EXPECT_EQ(parked.take(*second), std::nullopt);
    EXPECT_EQ(parked.take("not-an-id"), std::nullopt);
    EXPECT_EQ(parked.take(*first), "one");
    EXPECT_EQ(parked.size(), 0u);
}

TEST(ParkedTexts, PiecesEndWithAShortOneAndReleaseTheText) {
    ParkedTexts parked;
    auto id = parked.park("abcdefgh");
    ASSERT_TRUE(id);
    // Each call hands out the next n bytes; "gh", shorter than 3, ends the text, and then the id
    // is gone.
    EXPECT_EQ(parked.take_piece(*id, 3), "abc");
    EXPECT_EQ(parked.take_piece(*id, 3), "def");
    EXPECT_EQ(parked.take_piece(*id, 3), "gh");
    EXPECT_EQ(parked.take_piece(*id, 3), std::nullopt);
    // A text of whole pieces ends with an empty one.
    auto even = parked.park("abcdef");
    EXPECT_EQ(parked.take_piece(*even, 3), "abc");
    EXPECT_EQ(parked.take_piece(*even, 3), "def");
    // A text of exactly two pieces needs an empty third to mark its end, which is how take_all
    // stops.
    EXPECT_EQ(parked.take_piece(*even, 3), "");
    EXPECT_EQ(parked.size(), 0u);
    // The released text goes to whoever asks for it, with the last piece only.
    auto handed = parked.park("abcdefgh");
    std::string spent;
    // The optional out string receives the whole text only when the last, short piece is handed
    // out.
    EXPECT_EQ(parked.take_piece(*handed, 5, &spent), "abcde");
    EXPECT_EQ(spent, "");
    EXPECT_EQ(parked.take_piece(*handed, 5, &spent), "fgh");
    EXPECT_EQ(spent, "abcdefgh");
    EXPECT_EQ(parked.take_piece(*handed, 5, &spent), std::nullopt);
}

TEST(ParkedTexts, ClearDropsEverything) {
    ParkedTexts parked;
    auto id = parked.park("one");
    parked.park("two");
    parked.clear();
    EXPECT_EQ(parked.size(), 0u);
    EXPECT_EQ(parked.take(*id), std::nullopt);
}

TEST(ParkedTexts, HoldsAtMostItsLimitDroppingTheOldestFirst) {
    // A count of 3: the fourth park drops "a", the oldest.
    ParkedTexts parked(ParkedLimits{3, std::chrono::minutes(2)});
    std::vector<std::string> ids;
    for (const char* text : {"a", "b", "c", "d"}) ids.push_back(*parked.park(text));
    EXPECT_EQ(parked.size(), 3u);
    EXPECT_EQ(parked.take(ids[0]), std::nullopt);
    EXPECT_EQ(parked.take(ids[3]), "d");
}

TEST(ParkedTexts, HoldsAtMostItsBytesDroppingTheOldestFirst) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;  // parked in this order
        std::vector<bool> kept;
    };
    // Budget of 10 bytes. "one_over": 4+4+2+1 = 11, so "aaaa" goes and 7 remain. "two_over": 4+2+9
    // = 15, dropping "aaaa" leaves 11, still over, so "bb" goes too. "alone_past_it": the 12-byte
    // text stays alone.
    const Case cases[] = {
        {"within", {"aaaa", "bbbb", "cc"}, {true, true, true}},
        {"one_over", {"aaaa", "bbbb", "cc", "d"}, {false, true, true, true}},
        {"two_over", {"aaaa", "bb", "ccccccccc"}, {false, false, true}},
        // The newest is kept even alone past the budget: the page asks for it next.
        {"alone_past_it", {"aaaa", "bbbbbbbbbbbb"}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParkedTexts parked(ParkedLimits{32, std::chrono::minutes(2), 10});
        std::vector<std::string> ids;
        for (const auto& text : c.texts) ids.push_back(*parked.park(text));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(parked.take(ids[i]), c.kept[i] ? std::optional(c.texts[i]) : std::nullopt) << i;
        }
    }
}

TEST(ParkedTexts, ATextCountsUntilItIsTakenWhole) {
    // Half taken, the 8-byte text still counts 8, so "xyz" makes 11 and pushes it out; after "xyz"
    // is taken, 7 + 3 = 10 fits exactly.
    ParkedTexts parked(ParkedLimits{32, std::chrono::minutes(2), 10});
    auto first = parked.park("abcdefgh");
    EXPECT_EQ(parked.take_piece(*first, 4), "abcd");
    // Half of it handed out still holds all its bytes: the next one pushes it out.
    auto second = parked.park("xyz");
    EXPECT_EQ(parked.take_piece(*first, 4), std::nullopt);
    // Taken, it counts no more: these two fill the budget exactly.
    EXPECT_EQ(parked.take(*second), "xyz");
    auto third = parked.park("0123456");
    auto fourth = parked.park("abc");
    EXPECT_EQ(parked.take(*third), "0123456");
    EXPECT_EQ(parked.take(*fourth), "abc");
}

TEST(ParkedTexts, DropsWhatWasNotTakenInTime) {
    auto now = std::chrono::steady_clock::time_point{};
    // The clock is injected as a lambda over `now`, so time moves only when the test adds to it;
    // texts older than 60 s are dropped.
    ParkedTexts parked(ParkedLimits{32, 60s, 1024}, [&] { return now; });
    auto old = parked.park("old");
    now += 45s;
    auto recent = parked.park("recent");
    // At this take "old" is 75 s old and dropped; "recent" is 30 s old and kept.
    now += 30s;  // "old" is 75 s old, "recent" 30 s
    EXPECT_EQ(parked.take(*old), std::nullopt);
    EXPECT_EQ(parked.take(*recent), "recent");
    auto forgotten = parked.park("forgotten");
    // After 61 s "forgotten" is dropped even for take_piece, and with "recent" taken nothing is
    // left.
    now += 61s;
    EXPECT_EQ(parked.take_piece(*forgotten, 10), std::nullopt);
    EXPECT_EQ(parked.size(), 0u);
}

}  // namespace
}  // namespace norvu::platform::gtk
