#include <gtest/gtest.h>

#include "fixture.hpp"

#include <string>
#include <vector>

#include "clipboard/detection.hpp"
#include "context/context.hpp"

using namespace norvu::clipboard;

namespace {

using norvu::test::case_name;

const std::vector<std::string> k_hosts = {"chat.deepseek.com", "www.kimi.com", "chatglm.cn"};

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareLink,
    ::testing::Values(
        LinkCase{"plain", "https://chat.deepseek.com/share/abc", "https://chat.deepseek.com/share/abc"},
        LinkCase{"capitals in the host keep their case", "看这个 HTTPS://x https://Chat.DeepSeek.COM/share/A1 好",
                 "https://Chat.DeepSeek.COM/share/A1"},
        LinkCase{"user info and port", "https://me:pw@www.kimi.com:8443/share/1?x=2",
                 "https://me:pw@www.kimi.com:8443/share/1?x=2"},
        LinkCase{"bare host", "https://chatglm.cn", "https://chatglm.cn"},
        LinkCase{"host ended by a query", "https://chatglm.cn?s=1", "https://chatglm.cn?s=1"},
        LinkCase{"host ended by a fragment", "https://chatglm.cn#top", "https://chatglm.cn#top"},
        LinkCase{"subdomain", "https://m.chatglm.cn/share/1", std::nullopt},
        LinkCase{"parent domain", "https://deepseek.com/share/1", std::nullopt},
        LinkCase{"trailing dot on the host", "https://chatglm.cn./share/1", std::nullopt},
        LinkCase{"http is not looked for", "http://chatglm.cn/share/1", std::nullopt},
        LinkCase{"Chinese text glued to the link", "https://chatglm.cn/s/1看看这个。",
                 "https://chatglm.cn/s/1看看这个"},
        LinkCase{"ideographic full stop", "链接 https://chatglm.cn/s/1。", "https://chatglm.cn/s/1"},
        LinkCase{"exclamation then question mark", "https://chatglm.cn/s/1!?", "https://chatglm.cn/s/1"},
        LinkCase{"every trailing mark in one run", "https://chatglm.cn/s/1),;]}！，；？。",
                 "https://chatglm.cn/s/1"},
        LinkCase{"full-width closing parenthesis stays", "（https://chatglm.cn/s/1）", "https://chatglm.cn/s/1）"},
        LinkCase{"full stop stays", "https://chatglm.cn/s/1.", "https://chatglm.cn/s/1."},
        LinkCase{"corner bracket stays", "「https://chatglm.cn/s/1」", "https://chatglm.cn/s/1」"},
        LinkCase{"unlisted first, listed second", "https://example.com/a https://www.kimi.com/share/2",
                 "https://www.kimi.com/share/2"},
        LinkCase{"listed link nested in an unlisted one", "https://example.com/r=https://www.kimi.com/share/3",
                 "https://www.kimi.com/share/3"},
        LinkCase{"ends at ideographic space", "https://chatglm.cn/s/1\u3000后文", "https://chatglm.cn/s/1"},
        LinkCase{"ends at no-break space", "https://chatglm.cn/s/1\u00a0x", "https://chatglm.cn/s/1"},
        LinkCase{"surrounding white space trimmed", " \t\nhttps://chatglm.cn/s/1 \n", "https://chatglm.cn/s/1"},
        LinkCase{"empty", "", std::nullopt},
        LinkCase{"white space only", " \t\r\n\u3000\u2028", std::nullopt},
        LinkCase{"scheme only", "https://", std::nullopt},
        LinkCase{"invalid UTF-8 around the link", "\xff\xfe https://chatglm.cn/s/\xc3 \x80",
                 "https://chatglm.cn/s/\xc3"}),
    case_name<LinkCase>);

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

INSTANTIATE_TEST_SUITE_P(
    Cases, Markdown,
    ::testing::Values(
        MarkdownCase{"heading and bullet", "# 标题\n- 一项", true},
        MarkdownCase{"bold only", "这是 **重点** 内容\n还有 **另一个**", false},
        MarkdownCase{"numbered lines only", "1. 一\n2. 二\n3. 三", false},
        MarkdownCase{"bold and numbered", "1. **一**", true},
        MarkdownCase{"table with aligned delimiters", "| a | b |\n| :--- | ---: |", true},
        MarkdownCase{"table without outer bars", "a | b\n--- | ---", true},
        MarkdownCase{"single-column table", "| a |\n| --- |", false},
        MarkdownCase{"two-hyphen delimiter", "| a | b |\n| -- | --- |", false},
        MarkdownCase{"two colons", "| a | b |\n| ::--- | --- |", false},
        MarkdownCase{"centred delimiter", "| a | b |\n| :---: | --- |", true},
        MarkdownCase{"empty header row", "| | |\n| --- | --- |", false},
        MarkdownCase{"cell counts differ", "| a | b | c |\n| --- | --- |", false},
        MarkdownCase{"table lines with CRLF", "| a | b |\r\n| --- | --- |\r\n", true},
        MarkdownCase{"table split by CR only", "| a | b |\r| --- | --- |", false},
        MarkdownCase{"heading with ideographic space and fence", "#\u3000标题\n```", true},
        MarkdownCase{"hash at line end is no heading", "#\n- a", false},
        MarkdownCase{"seven hashes are no heading", "####### a\n- b", false},
        MarkdownCase{"six hashes are a heading", "###### a\n- b", true},
        MarkdownCase{"three hyphens are no bullet", "---\n# a", false},
        MarkdownCase{"star list item", "* * *\n# a", true},
        MarkdownCase{"indented bullet and heading", "  - a\n  # b", false},
        MarkdownCase{"table line and bullet", "|a|\n- b", true},
        MarkdownCase{"double bar is no table line", "||a|\n- b", false},
        MarkdownCase{"fence and ordered item", "```js\n1. x", true},
        MarkdownCase{"ordered item needs white space", "1.x\n- b", false},
        MarkdownCase{"CRLF lines", "# a\r\n- b\r\n", true},
        MarkdownCase{"CR-separated text is one line", "# a\r- b", false},
        MarkdownCase{"empty", "", false},
        MarkdownCase{"white space only", " \n\t\r\n\u3000", false},
        MarkdownCase{"invalid UTF-8 does not break the walk", "\xff# a\n- \xc3\n# b", true}),
    case_name<MarkdownCase>);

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

INSTANTIATE_TEST_SUITE_P(
    Cases, TableRow,
    ::testing::Values(RowCase{"outer bars", "| a | b |", Cells{"a", "b"}},
                      RowCase{"escaped bar stays in its cell", "a \\| b | c", Cells{"a | b", "c"}},
                      RowCase{"escaped bar at the end keeps the cell", "| a | b \\|", Cells{"a", "b |"}},
                      RowCase{"other escapes keep the backslash", "a\\b | c\\", Cells{"a\\b", "c\\"}},
                      RowCase{"empty inner cells kept", "| | x | |", Cells{"", "x", ""}},
                      RowCase{"trimmed with Unicode white space", "\u3000a\u00a0|\u2003b ", Cells{"a", "b"}},
                      RowCase{"no bar", "a b", std::nullopt},
                      RowCase{"one cell", "| a |", std::nullopt},
                      RowCase{"bar only", "|", std::nullopt}),
    case_name<RowCase>);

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
