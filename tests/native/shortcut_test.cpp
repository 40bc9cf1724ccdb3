#include <gtest/gtest.h>

#include "app/commands/dispatcher.hpp"
#include "windows/main_panel.hpp"
#include "fixture.hpp"
#include "shortcut/accelerator.hpp"
#include "shortcut/convert.hpp"
#include "shortcut/state.hpp"

using nlohmann::json;
using norvu::platform::Hotkey;
using norvu::platform::KeyState;
using norvu::shortcut::hotkey_text;
using norvu::shortcut::parse_accelerator;

struct AcceleratorCase {
    const char* text;
    const char* hotkey;  // nullptr: unparsable
};

class Accelerator : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(Accelerator, ParsesAsTheSettingsWriteIt) {
    auto parsed = parse_accelerator(GetParam().text);
    if (GetParam().hotkey == nullptr) {
        ASSERT_FALSE(parsed.has_value()) << GetParam().text << " gave " << hotkey_text(*parsed);
        EXPECT_FALSE(parsed.error().empty());
    } else {
        ASSERT_TRUE(parsed.has_value()) << GetParam().text << ": " << parsed.error();
        EXPECT_EQ(hotkey_text(*parsed), GetParam().hotkey);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accelerator,
    ::testing::Values(AcceleratorCase{"CmdOrCtrl+Alt+Digit1", "Control+Alt+Digit1"},
                      AcceleratorCase{"Control+Alt+Digit1", "Control+Alt+Digit1"},
                      AcceleratorCase{"cmdorctrl + ALT + digit1", "Control+Alt+Digit1"},
                      AcceleratorCase{"Alt+CmdOrCtrl+Digit1", "Control+Alt+Digit1"},
                      AcceleratorCase{"Super+Alt+Digit2", "Alt+Super+Digit2"},
                      AcceleratorCase{"Shift+KeyZ", "Shift+KeyZ"}, AcceleratorCase{"F12", "F12"},
                      AcceleratorCase{"Control+Shift+Numpad0", "Control+Shift+Numpad0"},
                      AcceleratorCase{"Super+Control+Alt+Shift+F1", "Control+Alt+Shift+Super+F1"},
                      AcceleratorCase{"Ctrl+a", "Control+KeyA"}, AcceleratorCase{"", nullptr},
                      AcceleratorCase{"CmdOrCtrl+Alt", nullptr}, AcceleratorCase{"Digit1+Alt", nullptr},
                      AcceleratorCase{"Alt+Digit1+Digit2", nullptr}, AcceleratorCase{"Alt+Alt+Digit1", nullptr},
                      AcceleratorCase{"CmdOrCtrl+Control+Digit1", nullptr},
                      AcceleratorCase{"CmdOrCtrl++Digit1", nullptr}, AcceleratorCase{"CmdOrCtrl+Alt+", nullptr},
                      AcceleratorCase{"CmdOrCtrl+Alt+Foo", nullptr}, AcceleratorCase{"F13", nullptr},
                      AcceleratorCase{"F0", nullptr}, AcceleratorCase{"Digit10", nullptr},
                      AcceleratorCase{"Hyper+KeyA", nullptr}));

namespace {

struct HotkeyApp : norvu::test::TestApp {
    HotkeyApp() { service = norvu::shortcut::build_shortcut_plugin(*app); }
    norvu::platform::headless::HeadlessHotkeys& hotkeys() { return platform->headless_hotkeys(); }
    std::shared_ptr<norvu::test::RecordingResponder> apply(const json& bindings) {
        return invoke("apply_convert_shortcuts", json{{"bindings", bindings}}.dump());
    }
    std::map<std::string, std::string> map() {
        return *app->state<norvu::shortcut::ConvertShortcutState>().cell->lock();
    }
    std::vector<std::string> events() {
        std::vector<std::string> seen;
        if (auto window = platform->window(norvu::windows::k_convert_panel)) {
            for (const auto& event : window->state().events) seen.push_back(event.event + " " + event.payload_json);
        }
        return seen;
    }
    std::shared_ptr<norvu::core::Service> service;
};

Hotkey key(const char* text) { return *parse_accelerator(text); }

const json k_defaults = json::array({{{"format", "word"}, {"accelerator", "CmdOrCtrl+Alt+Digit1"}},
                                     {{"format", "pdf"}, {"accelerator", "CmdOrCtrl+Alt+Digit2"}},
                                     {{"format", "image"}, {"accelerator", "CmdOrCtrl+Alt+Digit3"}},
                                     {{"format", "excel"}, {"accelerator", "CmdOrCtrl+Alt+Digit4"}},
                                     {{"format", "md"}, {"accelerator", "CmdOrCtrl+Alt+Digit5"}}});

}  // namespace

TEST(ConvertShortcuts, TheDefaultsRegisterAndAPressConverts) {
    HotkeyApp app;
    testing::internal::CaptureStderr();
    auto answer = app.apply(k_defaults);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[shortcut] 已注册 5 个转换热键\n");
    ASSERT_TRUE(answer->ok) << answer->json;
    EXPECT_EQ(json::parse(answer->json).size(), 5u);
    // Keys in the record's own order.
    EXPECT_TRUE(
        answer->json.starts_with(R"([{"format":"word","accelerator":"CmdOrCtrl+Alt+Digit1","ok":true,"error":null},)"))
        << answer->json;
    EXPECT_EQ(app.hotkeys().registered().size(), 5u);

    // No panel yet: the press builds it, then the event reaches it.
    ASSERT_EQ(app.platform->window(norvu::windows::k_convert_panel), nullptr);
    app.hotkeys().press(key("Control+Alt+Digit2"));
    EXPECT_EQ(app.events(), std::vector<std::string>{"convert-shortcut \"pdf\""});

    // A hidden panel is shown first; releases do nothing.
    (void)app.platform->window(norvu::windows::k_convert_panel)->hide();
    app.hotkeys().press(key("Control+Alt+Digit5"), KeyState::released);
    EXPECT_FALSE(app.platform->window(norvu::windows::k_convert_panel)->state().visible);
    app.hotkeys().press(key("Control+Alt+Digit5"));
    EXPECT_TRUE(app.platform->window(norvu::windows::k_convert_panel)->state().visible);
    EXPECT_EQ(app.events().back(), "convert-shortcut \"md\"");
    EXPECT_EQ(app.events().size(), 2u);
}

TEST(ConvertShortcuts, ReportsEachBindingInOrder) {
    HotkeyApp app;
    app.hotkeys().hold_elsewhere(key("Control+Alt+KeyH"));
    testing::internal::CaptureStderr();
    auto answer = app.apply(json::array({
        {{"format", "word"}, {"accelerator", " CmdOrCtrl+Alt+Digit1 "}, {"label", "ignored"}},
        {{"format", "pdf"}, {"accelerator", "Control+Alt+Digit1"}},
        {{"format", "image"}, {"accelerator", "Super+Alt+Digit1"}},
        {{"format", "excel"}, {"accelerator", ""}},
        {{"format", "md"}, {"accelerator", "CmdOrCtrl+Alt+Foo"}},
        {{"format", "word"}, {"accelerator", "Shift+F2"}},
        {{"format", "pptx"}, {"accelerator", "CmdOrCtrl+Alt+KeyH"}},
        json::array({"pptx", "Alt+KeyP"}),
    }));
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer->ok) << answer->json;
    json results = json::parse(answer->json);
    ASSERT_EQ(results.size(), 7u);
    struct Expect {
        const char* format;
        const char* accelerator;
        bool ok;
    };
    std::vector<Expect> expected = {{"word", "CmdOrCtrl+Alt+Digit1", true},
                                    {"pdf", "Control+Alt+Digit1", false},
                                    {"image", "Super+Alt+Digit1", true},
                                    {"md", "CmdOrCtrl+Alt+Foo", false},
                                    {"word", "Shift+F2", true},
                                    {"pptx", "CmdOrCtrl+Alt+KeyH", false},
                                    {"pptx", "Alt+KeyP", true}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(results[i]["format"], expected[i].format) << i;
        EXPECT_EQ(results[i]["accelerator"], expected[i].accelerator) << i;
        EXPECT_EQ(results[i]["ok"], expected[i].ok) << i;
        EXPECT_EQ(results[i]["error"].is_null(), expected[i].ok) << i;
    }
    EXPECT_NE(log.find("[shortcut] 注册 Control+Alt+Digit1 失败（多为被其他应用占用）: "), std::string::npos) << log;
    EXPECT_NE(log.find("[shortcut] 键位 CmdOrCtrl+Alt+Foo 无法解析: "), std::string::npos) << log;
    EXPECT_NE(log.find("[shortcut] 注册 CmdOrCtrl+Alt+KeyH 失败"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("[shortcut] 已注册 4 个转换热键\n")) << log;

    // The first binding of a combination keeps it; both "word" keys convert.
    app.hotkeys().press(key("Control+Alt+Digit1"));
    app.hotkeys().press(key("Shift+F2"));
    app.hotkeys().press(key("Alt+KeyP"));
    EXPECT_EQ(app.events(), (std::vector<std::string>{"convert-shortcut \"word\"", "convert-shortcut \"word\"",
                                                      "convert-shortcut \"pptx\""}));
}

TEST(ConvertShortcuts, EachCallStartsFromNothing) {
    HotkeyApp app;
    ASSERT_TRUE(app.apply(k_defaults)->ok);
    testing::internal::CaptureStderr();
    auto cleared = app.apply(json::array());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[shortcut] 已注册 0 个转换热键\n");
    EXPECT_EQ(cleared->json, "[]");
    EXPECT_TRUE(app.hotkeys().registered().empty());
    EXPECT_TRUE(app.map().empty());
    app.hotkeys().press(key("Control+Alt+Digit1"));
    EXPECT_EQ(app.platform->window(norvu::windows::k_convert_panel), nullptr) << "nothing registered, nothing shown";
}

TEST(ConvertShortcuts, FailuresKeepTheOldBindings) {
    HotkeyApp app;
    ASSERT_TRUE(app.apply(k_defaults)->ok);
    auto before = app.map();

    // Unreadable bindings: refused before anything is unregistered.
    for (const char* bad : {R"([{"format": "pdf"}])", R"([["pdf"]])", R"([["pdf", "F1", "x"]])", R"([[1, "F1"]])",
                            R"([{"format": "pdf", "accelerator": "F1"}, 7])"}) {
        auto answer = app.invoke("apply_convert_shortcuts", std::string(R"({"bindings": )") + bad + "}");
        EXPECT_FALSE(answer->ok) << bad;
    }
    EXPECT_EQ(app.hotkeys().registered().size(), 5u);

    // The old hotkeys cannot be released: the service's text, nothing changes.
    app.hotkeys().fail_next_unregister("X server gone");
    auto stuck = app.apply(json::array({{{"format", "pdf"}, {"accelerator", "F1"}}}));
    EXPECT_FALSE(stuck->ok);
    EXPECT_EQ(stuck->json, "\"X server gone\"");
    EXPECT_EQ(app.map(), before);

    // A poisoned map stays as it was, though the new keys are registered.
    app.app->state<norvu::shortcut::ConvertShortcutState>().cell->poison();
    auto poisoned = app.apply(json::array({{{"format", "pdf"}, {"accelerator", "F1"}}}));
    EXPECT_TRUE(poisoned->ok);
    EXPECT_EQ(app.map(), before);
    app.hotkeys().press(key("F1"));
    EXPECT_EQ(app.platform->window(norvu::windows::k_convert_panel), nullptr) << "a poisoned map answers no press";
}

TEST(ShortcutBindingReader, NamesTheRecordAsTheReaderDoes) {
    const auto* spec = norvu::app::commands::find_command("apply_convert_shortcuts");
    ASSERT_NE(spec, nullptr);
    struct Case {
        const char* bindings;
        const char* reason;
    };
    for (const Case& c :
         {Case{R"([["pdf"]])", "invalid length 1, expected struct ShortcutBinding with 2 elements"},
          Case{R"([[]])", "invalid length 0, expected struct ShortcutBinding with 2 elements"},
          Case{R"([["pdf", "F1", "x"]])", "invalid length 3, expected fewer elements in array"},
          Case{R"([[1]])", "invalid type: integer `1`, expected a string"},
          Case{R"([{"accelerator": 1, "format": "a"}])", "invalid type: integer `1`, expected a string"},
          Case{R"(["pdf"])", "invalid type: string \"pdf\", expected struct ShortcutBinding"}}) {
        auto args = norvu::app::commands::read_arguments(*spec, std::string(R"({"bindings": )") + c.bindings + "}");
        ASSERT_FALSE(args.has_value()) << c.bindings;
        EXPECT_EQ(args.error(),
                  std::string("invalid args `bindings` for command `apply_convert_shortcuts`: ") + c.reason);
    }
}
