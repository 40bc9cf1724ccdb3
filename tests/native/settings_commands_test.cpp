#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/services/autostart_service.hpp"
#include "windows/main_panel.hpp"
#include "app/main_tray.hpp"
#include "clipboard/states.hpp"
#include "core/settings.hpp"
#include "fixture.hpp"

using namespace norvu;
using core::AppSettings;
using platform::TrayIconEvent;

namespace {

AppSettings stored(test::TestApp& t) { return *t.app->state<core::AppSettingsState>().cell->lock(); }
std::vector<std::string> hosts(test::TestApp& t) { return *t.app->state<clipboard::ShareHostsState>().cell->lock(); }

struct SettingsCase {
    const char* name;
    const char* args;
    std::optional<AppSettings> stored;  // none: refused, nothing changes
    const char* error_part;
};

class SetAppSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SetAppSettings, ReadsBothShapesAndRefusesTheRest) {
    const auto& c = GetParam();
    test::TestApp t;
    *t.app->state<core::AppSettingsState>().cell->lock() = {false, false, false};
    auto answer = t.invoke("set_app_settings", c.args);
    auto& trays = t.platform->headless_trays();
    if (c.stored) {
        EXPECT_TRUE(answer->ok) << c.name << ": " << answer->json;
        EXPECT_EQ(answer->json, "null");
        EXPECT_EQ(stored(t), *c.stored) << c.name;
        EXPECT_EQ(trays.icon("main-tray") != nullptr, c.stored->minimize_to_tray) << c.name;
    } else {
        EXPECT_FALSE(answer->ok) << c.name;
        EXPECT_NE(answer->json.find("invalid args `settings` for command `set_app_settings`"), std::string::npos)
            << answer->json;
        EXPECT_NE(answer->json.find(c.error_part), std::string::npos) << c.name << ": " << answer->json;
        EXPECT_EQ(stored(t), (AppSettings{false, false, false})) << c.name;
        EXPECT_EQ(trays.created(), 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetAppSettings,
    ::testing::Values(
        SettingsCase{"object without minimizeToTray", R"({"settings":{"clipboardListening":true,"floatNotify":false}})",
                     AppSettings{true, false, true}, ""},
        SettingsCase{"object with all three",
                     R"({"settings":{"minimizeToTray":false,"floatNotify":true,"clipboardListening":false}})",
                     AppSettings{false, true, false}, ""},
        SettingsCase{
            "extra keys ignored",
            R"({"settings":{"clipboardListening":true,"floatNotify":true,"autostart":"x","MinimizeToTray":1}})",
            AppSettings{true, true, true}, ""},
        SettingsCase{"array of two", R"({"settings":[false,true]})", AppSettings{false, true, true}, ""},
        SettingsCase{"array of three", R"({"settings":[true,false,false]})", AppSettings{true, false, false}, ""},
        SettingsCase{"array of one", R"({"settings":[true]})", std::nullopt, "struct AppSettings with 3 elements"},
        SettingsCase{"empty array", R"({"settings":[]})", std::nullopt, "struct AppSettings with 3 elements"},
        SettingsCase{"array of four", R"({"settings":[true,true,true,true]})", std::nullopt, "fewer elements"},
        SettingsCase{"non-boolean in the array", R"({"settings":[true,1]})", std::nullopt, "a boolean"},
        SettingsCase{"null flag",
                     R"({"settings":{"clipboardListening":true,"floatNotify":true,"minimizeToTray":null}})",
                     std::nullopt, "invalid type: null"},
        SettingsCase{"missing floatNotify", R"({"settings":{"clipboardListening":true}})", std::nullopt,
                     "missing field `floatNotify`"},
        SettingsCase{"missing clipboardListening first", R"({"settings":{}})", std::nullopt,
                     "missing field `clipboardListening`"},
        SettingsCase{"a text", R"({"settings":"on"})", std::nullopt, "expected struct AppSettings"},
        SettingsCase{"no settings", R"({})", std::nullopt, "missing required key settings"}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(SetAppSettingsTray, OneIconWhileOnGoneWhenOff) {
    test::TestApp t;
    auto& trays = t.platform->headless_trays();
    const char* on = R"({"settings":[true,true,true]})";
    const char* off = R"({"settings":[true,true,false]})";
    EXPECT_TRUE(t.invoke("set_app_settings", on)->ok);
    EXPECT_TRUE(t.invoke("set_app_settings", on)->ok);
    EXPECT_EQ(trays.created(), 1);
    EXPECT_EQ(trays.shown(), 1);
    EXPECT_TRUE(t.invoke("set_app_settings", off)->ok);
    EXPECT_EQ(trays.shown(), 0);
    EXPECT_TRUE(t.invoke("set_app_settings", off)->ok);
    EXPECT_EQ(stored(t), (AppSettings{true, true, false}));
    EXPECT_TRUE(t.invoke("set_app_settings", on)->ok);
    EXPECT_EQ(trays.created(), 2);
    EXPECT_EQ(trays.shown(), 1);
}

TEST(SetAppSettingsTray, AFailedIconIsLoggedAnsweredAndKeepsTheFlags) {
    test::TestApp t;
    t.platform->headless_trays().fail_create("no status notifier watcher on the session bus");
    ::testing::internal::CaptureStderr();
    auto answer = t.invoke("set_app_settings", R"({"settings":[false,false,true]})");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[tray] 创建托盘图标失败: no status notifier watcher on the session bus\n");
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, R"("no status notifier watcher on the session bus")");
    EXPECT_EQ(stored(t), (AppSettings{true, true, true}));

    t.platform->headless_trays().fail_create("");
    EXPECT_TRUE(t.invoke("set_app_settings", R"({"settings":[false,false,true]})")->ok);
    EXPECT_NE(t.platform->headless_trays().icon("main-tray"), nullptr);
}

TEST(SetAppSettingsTray, APoisonedLockKeepsTheTrayChangeButNotTheFlags) {
    test::TestApp t;
    t.app->state<core::AppSettingsState>().cell->poison();
    auto answer = t.invoke("set_app_settings", R"({"settings":[false,false,true]})");
    EXPECT_EQ(answer->json, R"("设置状态锁定失败")");
    EXPECT_FALSE(answer->ok);
    EXPECT_NE(t.platform->headless_trays().icon("main-tray"), nullptr);
    EXPECT_EQ(stored(t), (AppSettings{true, true, true}));
}

TEST(MainTray, IconMenuAndTooltip) {
    test::TestApp t;
    ASSERT_TRUE(app::create_main_tray(*t.app));
    auto icon = t.platform->headless_trays().icon("main-tray");
    ASSERT_NE(icon, nullptr);
    const auto& s = icon->settings();
    EXPECT_EQ(s.tooltip, "NV畅格");
    EXPECT_FALSE(s.menu_on_left_click);
    EXPECT_FALSE(s.image_is_template);
    ASSERT_EQ(s.menu.size(), 2u);
    EXPECT_EQ(s.menu[0].id, "tray-show");
    EXPECT_EQ(s.menu[0].text, "打开主面板");
    EXPECT_EQ(s.menu[1].id, "tray-quit");
    EXPECT_EQ(s.menu[1].text, "退出");
    EXPECT_TRUE(s.menu[0].enabled && s.menu[1].enabled);
    ASSERT_TRUE(s.image);
    EXPECT_EQ(s.image->width, 32u);
    EXPECT_EQ(s.image->height, 32u);
    EXPECT_EQ(s.image->rgba, t.app->context().window_icon.rgba);
}

TEST(MainTray, OnlyTheReleaseOfALeftClickShowsThePanel) {
    test::TestApp t;
    ASSERT_TRUE(app::create_main_tray(*t.app));
    auto& trays = t.platform->headless_trays();
    using K = TrayIconEvent::Kind;
    using B = platform::MouseButton;
    using S = platform::MouseButtonState;
    for (TrayIconEvent ignored :
         {TrayIconEvent{K::click, B::left, S::down}, TrayIconEvent{K::click, B::right, S::up},
          TrayIconEvent{K::click, B::middle, S::up}, TrayIconEvent{K::double_click, B::left, S::up},
          TrayIconEvent{K::enter, B::left, S::up}, TrayIconEvent{K::move, B::left, S::up}}) {
        trays.click("main-tray", ignored);
    }
    trays.choose("main-tray", "open-norvu-website");
    EXPECT_EQ(t.platform->window(windows::k_convert_panel), nullptr);

    trays.click("main-tray", {K::click, B::left, S::up});
    auto panel = t.platform->window(windows::k_convert_panel);
    ASSERT_NE(panel, nullptr);
    (void)panel->hide();
    trays.choose("main-tray", "tray-show");
    EXPECT_TRUE(panel->state().visible);
    EXPECT_TRUE(panel->state().focused);
    EXPECT_FALSE(t.platform->exit_code());
    trays.choose("main-tray", "tray-quit");
    EXPECT_EQ(t.platform->exit_code(), 0);
}

TEST(SetAiShareHosts, ReplacesTheListLowerCasedAsGiven) {
    test::TestApp t;
    auto defaults = hosts(t);
    EXPECT_EQ(t.invoke("set_ai_share_hosts", R"({"hosts":[]})")->json, "null");
    EXPECT_EQ(hosts(t), defaults);

    auto answer = t.invoke("set_ai_share_hosts",
                           R"({"hosts":["Chat.DeepSeek.COM"," Kimi.com","ÄB.cn","a.cn","a.cn",""]})");
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(hosts(t), (std::vector<std::string>{"chat.deepseek.com", " kimi.com", "Äb.cn", "a.cn", "a.cn", ""}));
}

TEST(SetAiShareHosts, RefusesWrongArgumentsAndAPoisonedLock) {
    test::TestApp t;
    auto defaults = hosts(t);
    for (const char* args : {R"({})", R"({"hosts":"a.cn"})", R"({"hosts":["a.cn",1]})", R"({"hosts":null})"}) {
        auto answer = t.invoke("set_ai_share_hosts", args);
        EXPECT_FALSE(answer->ok) << args;
        EXPECT_NE(answer->json.find("invalid args `hosts` for command `set_ai_share_hosts`"), std::string::npos)
            << args;
    }
    t.app->state<clipboard::ShareHostsState>().cell->poison();
    EXPECT_EQ(t.invoke("set_ai_share_hosts", R"({"hosts":["a.cn"]})")->json, R"("分享域名状态锁定失败")");
    EXPECT_EQ(hosts(t), defaults);
}

// Answered from a worker (the owner may take its time): the test waits.
TEST(ReadClipboardText, TheTextOrNull) {
    using nlohmann::json;
    test::TestApp t;
    auto paste = [&t] { return t.call("read_clipboard_text", json::object()); };
    t.platform->set_clipboard(std::string("复制的 \"文字\""));
    EXPECT_EQ(paste(), std::make_pair(true, json("复制的 \"文字\"")));
    t.platform->set_clipboard(std::string(""));
    EXPECT_EQ(paste(), std::make_pair(true, json("")));
    t.platform->set_clipboard(std::nullopt);  // an image
    EXPECT_EQ(paste(), std::make_pair(true, json(nullptr)));
    t.platform->set_clipboard(std::string("x"));
    t.platform->fail_clipboard_reads("owner gone");
    EXPECT_EQ(paste(), std::make_pair(true, json(nullptr)));
    t.platform->fail_clipboard_reads("");
    t.platform->fail_clipboard_open("no display");
    EXPECT_EQ(paste(), std::make_pair(true, json(nullptr)));
}

// Answered from a worker (the item may be tens of MB): the test waits.
TEST(GetLatestClipboard, NullThenTheSameItemEveryTime) {
    test::TestApp t;
    auto latest = [&t] {
        auto responder = std::make_shared<test::WaitingResponder>();
        t.platform->send_ipc({"convert-panel", "get_latest_clipboard", "{}", responder});
        return responder->wait();
    };
    EXPECT_EQ(latest(), std::make_pair(true, nlohmann::json(nullptr)));
    *t.app->state<clipboard::ClipboardState>().cell->lock() = clipboard::ClipboardPayload{"# 答\n- 一", "markdown"};
    const auto expected = std::make_pair(true, nlohmann::json::parse(R"({"content":"# 答\n- 一","kind":"markdown"})"));
    EXPECT_EQ(latest(), expected);
    EXPECT_EQ(latest(), expected);
    t.app->state<clipboard::ClipboardState>().cell->poison();
    EXPECT_EQ(latest(), std::make_pair(true, nlohmann::json(nullptr)));
}

// A window that can carry long strings on their own gets the item's text
// as it is, never escaped into JSON on the worker to be read back.
TEST(GetLatestClipboard, AnswersTheTextHeldApart) {
    struct StringsApart : test::WaitingResponder {
        void resolve_with_strings(platform::JsonWithStrings value) override {
            strings = value.strings;
            WaitingResponder::resolve_with_strings(std::move(value));
        }
        std::vector<std::string> strings;
    };
    test::TestApp t;
    const std::string text = "# 答\n- \"一\"\n";
    *t.app->state<clipboard::ClipboardState>().cell->lock() = clipboard::ClipboardPayload{text, "markdown"};
    auto responder = std::make_shared<StringsApart>();
    t.platform->send_ipc({"convert-panel", "get_latest_clipboard", "{}", responder});
    EXPECT_EQ(responder->wait(), std::make_pair(true, nlohmann::json({{"content", text}, {"kind", "markdown"}})));
    EXPECT_EQ(responder->strings, (std::vector<std::string>{text, "markdown"}));
}

TEST(Autostart, SwitchedOnThePlatformsEntryWithItsErrorsPassedOn) {
    test::TestApp t;
    t.app->add_service("autostart", app::services::init_autostart_plugin(*t.app, {}));
    auto& entry = t.platform->memory_autostart();
    EXPECT_EQ(entry.options().bundle_id, t.app->context().app_config.identifier);
    EXPECT_TRUE(entry.options().args.empty()) << "the login session starts the program as it is";
    EXPECT_EQ(t.invoke("is_autostart_enabled")->json, "false");
    EXPECT_EQ(t.invoke("set_autostart_enabled", R"({"enabled":true})")->json, "null");
    EXPECT_EQ(t.invoke("is_autostart_enabled")->json, "true");
    EXPECT_EQ(t.invoke("set_autostart_enabled", R"({"enabled":false})")->json, "null");
    EXPECT_EQ(t.invoke("is_autostart_enabled")->json, "false");
    EXPECT_FALSE(t.invoke("set_autostart_enabled", R"({"enabled":"yes"})")->ok);

    // An entry the desktop cannot keep: its own text reaches the page.
    entry.fail_with("autostart: Not a directory");
    auto failed = t.invoke("set_autostart_enabled", R"({"enabled":true})");
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->json, R"("autostart: Not a directory")");
    EXPECT_FALSE(t.invoke("is_autostart_enabled")->ok);
}

}  // namespace
