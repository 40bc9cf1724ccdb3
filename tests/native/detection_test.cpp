#include <gtest/gtest.h>

#include "fixture.hpp"

#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "clipboard/detection.hpp"
#include "context/context.hpp"

using namespace norvu::clipboard;

namespace {

using nlohmann::json;
using norvu::test::case_name;

// The cases shared with the page's detection; a row's "native" result, where
// the two rules differ, wins over the common "expect".
const json& shared_cases() {
    static const json cases = [] {
        std::ifstream in(NORVU_DETECTION_CASES);
        return in ? json::parse(in, nullptr, false) : json();
    }();
    return cases;
}

const json& native_expect(const json& row) { return row.contains("native") ? row["native"] : row["expect"]; }

// Case names outlive the parameter copies gtest makes.
const char* keep_name(const json& row) {
    static std::deque<std::string> names;
    return names.emplace_back(row.value("name", "")).c_str();
}

std::vector<std::string> shared_hosts() {
    const json& hosts = shared_cases().value("hosts", json::array());
    return {hosts.begin(), hosts.end()};
}

const std::vector<std::string> k_hosts = shared_hosts();

struct LinkCase {
    const char* name;
    std::string text;
    std::optional<std::string> link;
};

class ShareLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ShareLink, FindsTheFirstListedLink) {
    const auto& c = GetParam();
    auto found = detect_share_link(c.text, k_hosts);
    if (c.link) {
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(std::string(*found), *c.link) << c.name;
    } else {
        EXPECT_FALSE(found.has_value()) << c.name << ": " << std::string(found.value_or(""));
    }
}

std::vector<LinkCase> link_cases() {
    std::vector<LinkCase> out;
    for (const json& row : shared_cases().value("shareLink", json::array())) {
        const json& link = native_expect(row);
        out.push_back({keep_name(row), row["text"].get<std::string>(),
                       link.is_null() ? std::nullopt : std::optional<std::string>(link.get<std::string>())});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareLink, ::testing::ValuesIn(link_cases()), case_name<LinkCase>);

TEST(SharedCases, FixtureIsRead) {
    ASSERT_TRUE(shared_cases().is_object()) << NORVU_DETECTION_CASES;
    EXPECT_FALSE(k_hosts.empty());
    EXPECT_FALSE(link_cases().empty());
}

TEST(ShareLinkText, InvalidUtf8AroundTheLink) {
    auto found = detect_share_link("\xff\xfe https://chatglm.cn/s/\xc3 \x80", k_hosts);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(*found), "https://chatglm.cn/s/\xc3");
}

TEST(ShareLinkHosts, EmptyListOrEmptyHostNeverMatches) {
    EXPECT_FALSE(detect_share_link("https://chatglm.cn/s/1", {}));
    // An empty host must not make a link of "https:///x" or "https://@:1/x".
    for (const char* text : {"https:///x", "https://@:1/x", "https://?x"}) {
        EXPECT_FALSE(detect_share_link(text, {""})) << text;
        EXPECT_FALSE(detect_share_link(text, {"", "chatglm.cn"})) << text;
    }
}

TEST(ShareLinkHosts, ComparedLowerCaseByteForByte) {
    // The list is lower-case; an upper-case non-ASCII letter is not folded.
    EXPECT_TRUE(detect_share_link("https://ÄB.cn/x", {"Äb.cn"}));
    EXPECT_FALSE(detect_share_link("https://ÄB.cn/x", {"äb.cn"}));
}

TEST(ShareLinkHosts, EveryDefaultHostIsFound) {
    for (const auto& host : norvu::context::default_share_hosts()) {
        std::string link = "https://" + host + "/share/1";
        std::string text = "复制：" + link + "，";
        auto found = detect_share_link(text, norvu::context::default_share_hosts());
        ASSERT_TRUE(found) << host;
        EXPECT_EQ(std::string(*found), link);
    }
}

TEST(ShareLinkText, HugeTextsOfNestedSchemesStayCheap) {
    // Without white space every occurrence shares one run: must not go
    // quadratic (this would take minutes if it did).
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "https://";
    text += "chatglm.cn!!!";
    auto found = detect_share_link(text, k_hosts);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(*found), "https://chatglm.cn");
}

TEST(TrailingPunctuation, RemovesWholeCharactersOnly) {
    EXPECT_EQ(trim_trailing_link_punctuation("https://a/b?!"), "https://a/b");
    EXPECT_EQ(trim_trailing_link_punctuation("https://a/b。"), "https://a/b");
    EXPECT_EQ(trim_trailing_link_punctuation("!?"), "");
    // The last byte of "。" alone is no punctuation.
    EXPECT_EQ(trim_trailing_link_punctuation("x\x82"), "x\x82");
    EXPECT_EQ(trim_trailing_link_punctuation("https://a/b:>\""), "https://a/b:>\"");
}

struct MarkdownCase {
    const char* name;
    std::string text;
    bool markdown;
};

class Markdown : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(Markdown, Classifies) {
    const auto& c = GetParam();
    EXPECT_EQ(detect_markdown(c.text), c.markdown) << c.name;
}

std::vector<MarkdownCase> markdown_cases() {
    std::vector<MarkdownCase> out;
    for (const json& row : shared_cases().value("markdown", json::array()))
        out.push_back({keep_name(row), row["text"].get<std::string>(), native_expect(row).get<bool>()});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Markdown, ::testing::ValuesIn(markdown_cases()), case_name<MarkdownCase>);

TEST(MarkdownText, InvalidUtf8DoesNotBreakTheWalk) { EXPECT_TRUE(detect_markdown("\xff# a\n- \xc3\n# b")); }

TEST(MarkdownText, VeryLongAnswer) {
    std::string answer = "# 回答\n\n";
    for (int i = 0; i < 20000; ++i) answer += "这是一段很长的普通文字，没有任何标记。\n";
    std::string plain = answer.substr(answer.find("\n\n") + 2);
    EXPECT_TRUE(detect_markdown(answer + "- 最后一项\n"));
    EXPECT_FALSE(detect_markdown(plain));
}

struct RowCase {
    const char* name;
    std::string line;
    std::optional<std::vector<std::string>> cells;
};

class TableRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(TableRow, Splits) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_table_row(c.line), c.cells) << c.name;
}

using Cells = std::vector<std::string>;

std::vector<RowCase> row_cases() {
    std::vector<RowCase> out;
    for (const json& row : shared_cases().value("tableRow", json::array())) {
        const json& cells = native_expect(row);
        out.push_back({keep_name(row), row["line"].get<std::string>(),
                       cells.is_null() ? std::nullopt : std::optional<Cells>(cells.get<Cells>())});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TableRow, ::testing::ValuesIn(row_cases()), case_name<RowCase>);

TEST(Lines, SplitAsMarkdownSeesThem) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a\n"), V{"a"});
    EXPECT_EQ(split_lines("a\r\n\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\rb\r"), V{"a\rb\r"});
    EXPECT_EQ(split_lines("\n"), V{""});
    EXPECT_FALSE(has_markdown_table(split_lines("| a | b |")));
    EXPECT_TRUE(has_markdown_table(split_lines("x\n| a | b |\n|---|---|")));
}

}  // namespace
