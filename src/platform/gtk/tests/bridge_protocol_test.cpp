#include "platform/gtk/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace norvu::platform::gtk {
namespace {

const std::string k_token(64, 'a');

std::string message(const nlohmann::json& fields) { return fields.dump(); }

TEST(BridgeProtocol, RefusesAnythingButOurMessages) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{t:"},
        {"not an object", "[1,2]"},
        {"a JSON string", "\"invoke\""},
        {"no token", message({{"k", "invoke"}, {"c", "ping"}})},
        {"wrong token", message({{"t", std::string(64, 'b')}, {"k", "invoke"}, {"c", "ping"}})},
        {"token prefix", message({{"t", k_token.substr(0, 63)}, {"k", "invoke"}, {"c", "ping"}})},
        {"empty token", message({{"t", ""}, {"k", "invoke"}, {"c", "ping"}})},
        {"token not a string", message({{"t", 1}, {"k", "invoke"}, {"c", "ping"}})},
        {"unknown kind", message({{"t", k_token}, {"k", "eval"}, {"c", "ping"}})},
        {"no command", message({{"t", k_token}, {"k", "invoke"}})},
        {"empty command", message({{"t", k_token}, {"k", "invoke"}, {"c", ""}})},
        {"command not a string", message({{"t", k_token}, {"k", "invoke"}, {"c", 7}})},
        {"array args", message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}, {"a", {1, 2}}})},
        {"null args", message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}, {"a", nullptr}})},
        {"extra field", message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}, {"w", "main"}})},
        {"mark without name", message({{"t", k_token}, {"k", "mark"}})},
        {"mark name not a string", message({{"t", k_token}, {"k", "mark"}, {"n", 3}})},
    };
    for (const auto& item : cases) {
        EXPECT_FALSE(parse_bridge_message(item.text, k_token).has_value()) << item.what;
    }
}

TEST(BridgeProtocol, RefusesOversizedMessagesBeforeParsing) {
    std::string huge(k_max_message_bytes + 1, ' ');
    EXPECT_FALSE(parse_bridge_message(huge, k_token).has_value());
}

TEST(BridgeProtocol, ReadsInvokeAndMark) {
    auto invoke = parse_bridge_message(
        message({{"t", k_token}, {"k", "invoke"}, {"c", "store.get"}, {"a", {{"key", "主题"}}}}), k_token);
    ASSERT_TRUE(invoke.has_value());
    const auto& request = std::get<InvokeMessage>(*invoke);
    EXPECT_EQ(request.command, "store.get");
    EXPECT_EQ(nlohmann::json::parse(request.args_json), (nlohmann::json{{"key", "主题"}}));

    auto bare = parse_bridge_message(message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}}), k_token);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(std::get<InvokeMessage>(*bare).args_json, "{}");

    auto mark = parse_bridge_message(message({{"t", k_token}, {"k", "mark"}, {"n", "first-paint"}}), k_token);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(std::get<MarkMessage>(*mark).name, "first-paint");
}

TEST(BridgeProtocol, RepliesCarryTheValueUntouched) {
    EXPECT_EQ(nlohmann::json::parse(ok_reply(R"({"a":[1,2]})")), (nlohmann::json{{"ok", true}, {"v", {{"a", {1, 2}}}}}));
    EXPECT_EQ(nlohmann::json::parse(ok_reply("")), (nlohmann::json{{"ok", true}, {"v", nullptr}}));
    EXPECT_EQ(nlohmann::json::parse(error_reply("\"nope\"")), (nlohmann::json{{"ok", false}, {"e", "nope"}}));
}

TEST(BridgeProtocol, TokensAreFreshHex) {
    std::string first = make_bridge_token();
    std::string second = make_bridge_token();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

TEST(BridgeProtocol, BootstrapBindsLabelAsAStringLiteral) {
    // A label that would break out of a naively quoted literal stays data.
    std::string source = bootstrap_source(k_token, "x\");alert(1);(\"");
    EXPECT_NE(source.find(R"("x\");alert(1);(\"")"), std::string::npos);
    EXPECT_NE(source.find('"' + k_token + '"'), std::string::npos);
}

}  // namespace
}  // namespace norvu::platform::gtk
