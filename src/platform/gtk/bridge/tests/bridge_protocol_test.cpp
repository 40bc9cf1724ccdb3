#include "platform/gtk/bridge/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

namespace norvu::platform::gtk {
namespace {

// A fixed token of 64 'a' characters, the length make_bridge_token produces, so "wrong token"
// differs only in content and "token prefix" only by its last character.
const std::string k_token(64, 'a');

// Fields in the order given, as the bootstrap writes them (token first).
std::string message(const nlohmann::ordered_json& fields) { return fields.dump(); }

struct AddressCase {
    const char* name;
    const char* uri;
    std::optional<std::string> path;  // none: not one of ours
};

class AppRequestPath : public ::testing::TestWithParam<AddressCase> {};

// The path reaches the asset lookup as sent: an escape that is not valid
// UTF-8, or an escaped "%", is the lookup's to decode, once.
TEST_P(AppRequestPath, KeepsThePathEncodedAndRefusesOtherOrigins) {
    // A kept path keeps its escapes ("%20", "%FF%FE", "%2525") and loses query and fragment. A
    // bare origin or a query-only address gives an empty path, which is distinct from nullopt, the
    // refusal.
    EXPECT_EQ(app_request_path(GetParam().uri), GetParam().path);
}

// Refused are any port, any user information, a host that only begins with "localhost", another
// host and any scheme but app; the lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppRequestPath,
    ::testing::Values(AddressCase{"root", "app://localhost/", "/"}, AddressCase{"bare_origin", "app://localhost", ""},
                      AddressCase{"query_and_fragment", "app://localhost/assets/a%20b.js?v=1#top", "/assets/a%20b.js"},
                      AddressCase{"invalid_utf8_escape", "app://localhost/%FF%FE", "/%FF%FE"},
                      AddressCase{"broken_escape", "app://localhost/%zz", "/%zz"},
                      AddressCase{"escaped_percent", "app://localhost/%2525", "/%2525"},
                      AddressCase{"query_only", "app://localhost?x=1", ""},
                      AddressCase{"port", "app://localhost:8080/x", std::nullopt},
                      AddressCase{"user_information", "app://user@localhost/x", std::nullopt},
                      AddressCase{"longer_host", "app://localhost.example/x", std::nullopt},
                      AddressCase{"other_host", "app://example.com/x", std::nullopt},
                      AddressCase{"other_scheme", "https://localhost/x", std::nullopt}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(BridgeProtocol, RefusesAnythingButOurMessages) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The cases come in three groups: text that is not a JSON object; objects whose token is
    // absent, wrong, shortened, empty or not a string; and correctly tokened objects whose kind,
    // command, args or extra members break the shape. The raw-string cases build what ordered_json
    // cannot: repeated keys, malformed nested args, trailing text and invalid UTF-8.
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
        {"mark with a command", message({{"t", k_token}, {"k", "mark"}, {"n", "x"}, {"c", "ping"}})},
        {"invoke with a mark name", message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}, {"n", "x"}})},
        {"repeated token", R"({"t":")" + k_token + R"(","t":")" + k_token + R"(","k":"invoke","c":"ping"})"},
        {"repeated command", R"({"t":")" + k_token + R"(","k":"invoke","c":"ping","c":"pong"})"},
        {"malformed args", R"({"t":")" + k_token + R"(","k":"invoke","c":"ping","a":{"bytes":[1,2,}})"},
        {"trailing text", message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}}) + " x"},
        {"bad UTF-8 in args", R"({"t":")" + k_token + "\",\"k\":\"invoke\",\"c\":\"ping\",\"a\":{\"s\":\"\xff\"}}"},
        // The token is read where the bootstrap puts it, first, before any
        // other part of a message: a page's megabytes after a wrong one are
        // never looked at.
        {"token last", message({{"k", "invoke"}, {"c", "ping"}, {"a", {{"n", 1}}}, {"t", k_token}})},
        {"token after the kind", message({{"k", "invoke"}, {"t", k_token}, {"c", "ping"}})},
        {"space before the token", R"( {"t":")" + k_token + R"(","k":"invoke","c":"ping"})"},
        {"space inside the token member", R"({"t" : ")" + k_token + R"(","k":"invoke","c":"ping"})"},
        {"token key escaped", R"({"\u0074":")" + k_token + R"(","k":"invoke","c":"ping"})"},
        {"token escaped", R"({"t":"\u0061)" + k_token.substr(1) + R"(","k":"invoke","c":"ping"})"},
        {"token alone", R"({"t":")" + k_token + R"("})"},
        {"cut after the token", R"({"t":")" + k_token + R"(",)"},
    };
    // Each case must be refused on its own; the streamed `what` names the failing case.
    for (const auto& item : cases) {
        EXPECT_FALSE(parse_bridge_message(item.text, k_token).has_value()) << item.what;
    }
}

TEST(BridgeProtocol, RefusesOversizedMessagesBeforeParsing) {
    // k_max_message_bytes + 1 is the smallest length past the limit.
    std::string huge(k_max_message_bytes + 1, ' ');
    EXPECT_FALSE(parse_bridge_message(huge, k_token).has_value());
}

TEST(BridgeProtocol, ReadsInvokeAndMark) {
    // The argument value is non-ASCII; args_json is compared after reparsing, so only its meaning
    // is checked here.
    auto invoke = parse_bridge_message(
        message({{"t", k_token}, {"k", "invoke"}, {"c", "store.get"}, {"a", {{"key", "主题"}}}}), k_token);
    ASSERT_TRUE(invoke.has_value());
    const auto& request = std::get<InvokeMessage>(*invoke);
    EXPECT_EQ(request.command, "store.get");
    EXPECT_EQ(nlohmann::json::parse(request.args_json), (nlohmann::json{{"key", "主题"}}));

    // Without an "a" member the arguments come back as the text "{}".
    auto bare = parse_bridge_message(message({{"t", k_token}, {"k", "invoke"}, {"c", "ping"}}), k_token);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(std::get<InvokeMessage>(*bare).args_json, "{}");

    // std::get throws on the other alternative, so these lines also check that the kind picked the
    // right message type.
    auto mark = parse_bridge_message(message({{"t", k_token}, {"k", "mark"}, {"n", "first-paint"}}), k_token);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(std::get<MarkMessage>(*mark).name, "first-paint");
}

TEST(BridgeProtocol, InvokeArgumentsPassAsThePageWroteThem) {
    struct Case {
        const char* what;
        std::string args;
    };
    // Odd spacing, key order and a string holding brackets and an escaped quote must come back
    // byte for byte, so the "a" value is cut out of the message text rather than written again.
    const Case cases[] = {
        {"spacing and order kept", R"({ "b" : [1, 2, 255] , "a" : {"x": "]}\"{["} })"},
        {"nested", R"({"a":[[],{}],"s":"中文"})"},
        {"empty", "{}"},
    };
    for (const auto& item : cases) {
        // "a" is tried both after and before "k", with a space after its comma or before its
        // colon, so the cut cannot depend on member order or spacing.
        for (bool args_before_kind : {false, true}) {
            std::string text = args_before_kind
                                   ? R"({"t":")" + k_token + R"(", "a":)" + item.args + R"(,"k":"invoke","c":"x"})"
                                   : R"({"t":")" + k_token + R"(","k":"invoke","c":"x", "a" :)" + item.args + "}";
            auto parsed = parse_bridge_message(text, k_token);
            ASSERT_TRUE(parsed.has_value()) << item.what;
            EXPECT_EQ(std::get<InvokeMessage>(*parsed).args_json, item.args) << item.what;
        }
    }
    // A key written with escapes is still read as the key it spells.
    auto escaped = parse_bridge_message(R"({"t":")" + k_token + R"(","k":"invoke","c":"x","\u0061":{"n":1}})", k_token);
    ASSERT_TRUE(escaped.has_value());
    // The escaped key spells "a", so its object becomes the arguments.
    EXPECT_EQ(nlohmann::json::parse(std::get<InvokeMessage>(*escaped).args_json), (nlohmann::json{{"n", 1}}));
}

// Every alphanumeric byte passes through and every other byte, each byte of a UTF-8 sequence
// included, becomes %XX in upper-case hex; for example '{' gives "%7B" and '"' gives "%22".
std::string encoded(const nlohmann::json& head) {
    std::string out;
    for (unsigned char c : head.dump()) {
        char escape[4];
        // Four bytes hold '%', two hex digits and the terminator.
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escape);
    }
    return out;
}

// `head` with `key` set to `value`, encoded.
std::string encoded_with(nlohmann::json head, const char* key, const nlohmann::json& value) {
    head[key] = value;
    return encoded(head);
}

// A head a byte endpoint refuses: the token and the encoded head sent, either
// one missing.
struct RefusedHead {
    const char* what;
    // An empty optional is passed on as a null pointer.
    std::optional<std::string> token;
    std::optional<std::string> head;
};

TEST(BridgeProtocol, ReadsTheHeadOfAPostWithBytes) {
    // A POST head has the command in "c", the arguments in "a" and in "b" the name of the argument
    // the body bytes fill; the token is passed apart as its own C string.
    auto head = parse_binary_head(
        k_token.c_str(),
        encoded({{"c", "save_downloaded_file"}, {"a", {{"fileName", "报告.pdf"}}}, {"b", "bytes"}}).c_str(), k_token);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->command, "save_downloaded_file");
    EXPECT_EQ(nlohmann::json::parse(head->args_json), (nlohmann::json{{"fileName", "报告.pdf"}}));
    EXPECT_EQ(head->bytes_name, "bytes");
}

TEST(BridgeProtocol, RefusesPostsThatAreNotOurs) {
    // Every case below changes one thing in this otherwise accepted head.
    const nlohmann::json good{{"c", "save"}, {"a", nlohmann::json::object()}, {"b", "bytes"}};
    auto with = [&](const char* key, const nlohmann::json& value) { return encoded_with(good, key, value); };
    auto without = [&](const char* key) {
        nlohmann::json head = good;
        head.erase(key);
        return encoded(head);
    };
    // "bytes named twice" means the arguments already hold a member with the name "b" gives. In
    // "head too long", one argument string of k_max_head_bytes alone pushes the encoded head past
    // the limit.
    const RefusedHead cases[] = {
        {"no token", std::nullopt, encoded(good)},
        {"wrong token", std::string(64, 'b'), encoded(good)},
        {"token prefix", k_token.substr(0, 63), encoded(good)},
        {"no head", k_token, std::nullopt},
        {"head not percent-encoded JSON", k_token, "%7Bc%22"},
        {"broken escape", k_token, "%7"},
        {"malformed JSON", k_token, encoded(good).substr(0, 20)},
        {"head not an object", k_token, encoded(nlohmann::json::array({1}))},
        {"no command", k_token, without("c")},
        {"empty command", k_token, with("c", "")},
        {"no byte argument name", k_token, without("b")},
        {"byte argument name not a string", k_token, with("b", 1)},
        {"no arguments", k_token, without("a")},
        {"arguments not an object", k_token, with("a", nlohmann::json::array())},
        {"bytes named twice", k_token, with("a", {{"bytes", {1, 2}}})},
        {"extra field", k_token, with("t", k_token)},
        {"head too long", k_token,
         encoded({{"c", "save"}, {"a", {{"s", std::string(k_max_head_bytes, 'x')}}}, {"b", "bytes"}})},
    };
    for (const auto& item : cases) {
        EXPECT_FALSE(parse_binary_head(item.token ? item.token->c_str() : nullptr,
                                       item.head ? item.head->c_str() : nullptr, k_token)
                         .has_value())
            << item.what;
    }
}

TEST(BridgeProtocol, ReadsTheHeadOfAGetForBytesAndRefusesOthers) {
    // A GET head has "c" and "a" but no "b"; a head with "b" is a POST head and is refused here,
    // so the two kinds are never mistaken for each other.
    const nlohmann::json good{{"c", "http.fetch_read_body"}, {"a", {{"rid", 3}}}};
    auto head = parse_bytes_request_head(k_token.c_str(), encoded(good).c_str(), k_token);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->command, "http.fetch_read_body");
    EXPECT_EQ(nlohmann::json::parse(head->args_json), (nlohmann::json{{"rid", 3}}));

    auto with = [&](const char* key, const nlohmann::json& value) { return encoded_with(good, key, value); };
    const RefusedHead cases[] = {
        {"no token", std::nullopt, encoded(good)},
        {"wrong token", std::string(64, 'b'), encoded(good)},
        {"no head", k_token, std::nullopt},
        {"broken escape", k_token, "%7"},
        {"malformed JSON", k_token, encoded(good).substr(0, 20)},
        {"head not an object", k_token, encoded(nlohmann::json::array({1}))},
        {"no arguments", k_token, encoded({{"c", "x"}, {"n", 1}})},
        {"empty command", k_token, with("c", "")},
        {"arguments not an object", k_token, with("a", nlohmann::json::array())},
        {"a byte argument name (a POST head)", k_token, with("b", "bytes")},
        {"head too long", k_token, encoded({{"c", "x"}, {"a", {{"s", std::string(k_max_head_bytes, 'x')}}}})},
    };
    for (const auto& item : cases) {
        EXPECT_FALSE(parse_bytes_request_head(item.token ? item.token->c_str() : nullptr,
                                              item.head ? item.head->c_str() : nullptr, k_token)
                         .has_value())
            << item.what;
    }
}

// Feeds `chunks` as reads would; the answer of the last commit and the size kept.
std::pair<bool, std::size_t> gather(BodyBuffer& body, std::initializer_list<std::size_t> chunks) {
    bool kept = true;
    for (std::size_t chunk : chunks) {
        std::span<std::uint8_t> room = body.room(chunk);
        std::fill(room.begin(), room.end(), static_cast<std::uint8_t>(chunk));
        kept = body.commit(room.size());
        if (!kept) break;
    }
    return {kept, body.size()};
}

TEST(BridgeProtocol, BodiesStopAtTheCap) {
    BodyBuffer fits(10);
    // 4 + 6 = 10 fills the cap exactly and is kept; take returns the bytes in order, each chunk's
    // bytes set to its own size.
    EXPECT_EQ(gather(fits, {4, 6}), (std::pair<bool, std::size_t>{true, 10}));
    EXPECT_EQ(fits.take(), (std::vector<std::uint8_t>{4, 4, 4, 4, 6, 6, 6, 6, 6, 6}));

    // One byte past the cap is refused, and no room is ever given beyond it.
    BodyBuffer over(10);
    // After 4 bytes, a request for 100 gets a room of only 7, ending at 11 = cap + 1, so the
    // commit sees one byte past the cap and refuses.
    EXPECT_FALSE(gather(over, {4, 100}).first);
    EXPECT_EQ(over.size(), 11u);

    BodyBuffer declared(10);
    // expect checks a declared length against the cap: 11 is over 10 and refused, 10 is accepted,
    // and -1 declares none.
    EXPECT_FALSE(declared.expect(11));
    EXPECT_TRUE(declared.expect(10));
    EXPECT_TRUE(BodyBuffer(10).expect(-1));  // no length declared: read and see

    BodyBuffer empty(10);
    // Taking from a buffer that never gathered anything gives an empty vector.
    EXPECT_TRUE(empty.take().empty());
}

TEST(BridgeProtocol, RepliesCarryTheValueUntouched) {
    // ok_reply puts the value text under "v" as given and an empty text becomes null; error_reply
    // takes JSON text, here a quoted string, and puts it under "e".
    EXPECT_EQ(nlohmann::json::parse(ok_reply(R"({"a":[1,2]})")),
              (nlohmann::json{{"ok", true}, {"v", {{"a", {1, 2}}}}}));
    EXPECT_EQ(nlohmann::json::parse(ok_reply("")), (nlohmann::json{{"ok", true}, {"v", nullptr}}));
    EXPECT_EQ(nlohmann::json::parse(error_reply("\"nope\"")), (nlohmann::json{{"ok", false}, {"e", "nope"}}));
}

TEST(BridgeProtocol, TokensAreFreshHex) {
    // Both calls must succeed; the first must be 64 lower-case hex characters and the two must
    // differ.
    auto made_first = make_bridge_token();
    auto made_second = make_bridge_token();
    ASSERT_TRUE(made_first && made_second);
    const std::string& first = *made_first;
    const std::string& second = *made_second;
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
