#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "windows/main_panel.hpp"
#include "fixture.hpp"

using namespace norvu;

namespace {

int auto_parse_events(platform::headless::HeadlessWindow& window) {
    int count = 0;
    for (const auto& event : window.state().events) {
        if (event.event == "auto-parse-link") {
            EXPECT_EQ(event.payload_json, "null");
            ++count;
        }
    }
    return count;
}

TEST(OpenConvertPanel, WithoutAutoParseShowsAndFocusesOnly) {
    for (const char* args : {R"({"autoParseLink":false})", "{}", R"({"autoParseLink":null})"}) {
        test::TestApp t;
        windows::show_convert_panel(*t.app);
        auto panel = t.platform->window(windows::k_convert_panel);
        (void)panel->hide();
        auto answer = t.invoke("open_convert_panel", args);
        EXPECT_EQ(answer->json, "null") << args;
        EXPECT_TRUE(panel->state().visible) << args;
        EXPECT_TRUE(panel->state().focused) << args;
        EXPECT_EQ(auto_parse_events(*panel), 0) << args;
    }
}

TEST(OpenConvertPanel, AnExistingPanelGetsTheEventBeforeTheAnswer) {
    test::TestApp t;
    windows::show_convert_panel(*t.app);
    auto panel = t.platform->window(windows::k_convert_panel);
    (void)panel->hide();
    auto answer = t.invoke("open_convert_panel", R"({"autoParseLink":true})");
    EXPECT_EQ(answer->json, "null");
    EXPECT_TRUE(panel->state().visible);
    EXPECT_EQ(auto_parse_events(*panel), 1);
}

TEST(OpenConvertPanel, ANewPanelGetsTheEventFromTheDelayThread) {
    test::TestApp t;
    auto answer = t.invoke("open_convert_panel", R"({"autoParseLink":true})");
    EXPECT_EQ(answer->json, "null");
    auto panel = t.platform->window(windows::k_convert_panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->state().visible);
    // The answer does not wait for the delay.
    EXPECT_EQ(auto_parse_events(*panel), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (auto_parse_events(*panel) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(auto_parse_events(*panel), 1);
}

TEST(OpenConvertPanel, AnUnreadableFlagShowsNothing) {
    test::TestApp t;
    auto answer = t.invoke("open_convert_panel", R"({"autoParseLink":"yes"})");
    EXPECT_FALSE(answer->ok);
    EXPECT_NE(answer->json.find("invalid args `autoParseLink` for command `open_convert_panel`"), std::string::npos);
    EXPECT_EQ(t.platform->window(windows::k_convert_panel), nullptr);
}

TEST(HideConvertPanel, HidesWhatThereIsAndPassesFailuresOn) {
    test::TestApp t;
    EXPECT_EQ(t.invoke("hide_convert_panel")->json, "null");
    EXPECT_EQ(t.platform->window(windows::k_convert_panel), nullptr);

    windows::show_convert_panel(*t.app);
    auto panel = t.platform->window(windows::k_convert_panel);
    EXPECT_EQ(t.invoke("hide_convert_panel")->json, "null");
    EXPECT_EQ(t.invoke("hide_convert_panel")->json, "null");
    EXPECT_FALSE(panel->state().visible);
    EXPECT_EQ(t.platform->window(windows::k_convert_panel), panel);

    (void)panel->show();
    panel->fail_next("hide", "hide refused");
    auto failed = t.invoke("hide_convert_panel");
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->json, R"("hide refused")");
    EXPECT_TRUE(panel->state().visible);
}

}  // namespace
