#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/window_events.hpp"
#include "windows/main_panel.hpp"
#include "clipboard/states.hpp"
#include "core/settings.hpp"
#include "fixture.hpp"

using norvu::core::AppSettingsState;
using norvu::test::TestApp;
using norvu::windows::show_convert_panel;

namespace {

void set_minimize_to_tray(TestApp& t, bool value) {
    auto settings = t.app->state<AppSettingsState>().cell->lock();
    settings->minimize_to_tray = value;
}

}  // namespace

TEST(MainPanel, FirstShowBuildsTheFramelessCentredPanel) {
    TestApp t;
    show_convert_panel(*t.app);
    auto panel = t.platform->window("convert-panel");
    ASSERT_NE(panel, nullptr);
    const auto& s = panel->settings();
    EXPECT_EQ(s.route, "/convert-panel");
    EXPECT_EQ(s.title, "NV畅格");
    EXPECT_EQ(s.inner_size, (norvu::platform::LogicalSize{900, 680}));
    EXPECT_EQ(s.min_inner_size, (norvu::platform::LogicalSize{900, 680}));
    EXPECT_TRUE(s.resizable && s.transparent && s.center && s.visible && s.focused);
    EXPECT_FALSE(s.decorations || s.always_on_top);
    EXPECT_TRUE(panel->state().visible);
}

TEST(MainPanel, ShowBringsAHiddenOrMinimisedPanelBackWithoutRebuilding) {
    TestApp t;
    show_convert_panel(*t.app);
    auto panel = t.platform->window("convert-panel");
    (void)panel->minimize();
    (void)panel->hide();
    show_convert_panel(*t.app);
    EXPECT_EQ(t.platform->window("convert-panel"), panel);
    auto state = panel->state();
    EXPECT_TRUE(state.visible);
    EXPECT_FALSE(state.minimized);
    EXPECT_TRUE(state.focused);
    EXPECT_EQ(t.platform->windows().size(), 1u);
}

TEST(MainPanel, EachFailedStepIsLoggedAndTheNextStillTried) {
    TestApp t;
    show_convert_panel(*t.app);
    auto panel = t.platform->window("convert-panel");
    (void)panel->minimize();
    panel->fail_next("unminimize", "boom-1");
    panel->fail_next("show", "boom-2");
    panel->fail_next("set_focus", "boom-3");
    ::testing::internal::CaptureStderr();
    show_convert_panel(*t.app);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[window] 还原 convert-panel 失败: boom-1\n"
              "[window] 显示 convert-panel 失败: boom-2\n"
              "[window] 聚焦 convert-panel 失败: boom-3\n");
}

TEST(MainPanel, AFailedMinimisedQuestionStillShowsAndFocuses) {
    TestApp t;
    show_convert_panel(*t.app);
    auto panel = t.platform->window("convert-panel");
    (void)panel->hide();
    panel->fail_next("is_minimized", "no answer");
    ::testing::internal::CaptureStderr();
    show_convert_panel(*t.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(panel->state().visible);
    EXPECT_TRUE(panel->state().focused);
}

TEST(MainPanel, AFailedBuildIsLoggedAlertedAndTriedAgainNextTime) {
    TestApp t;
    t.platform->fail_next_create("no display");
    ::testing::internal::CaptureStderr();
    show_convert_panel(*t.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[window] 创建 convert-panel 窗口失败: no display\n");
    auto alerts = t.platform->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "NV畅格 无法启动");
    EXPECT_EQ(alerts[0].message, "窗口创建失败：no display");
    EXPECT_EQ(alerts[0].style, norvu::platform::AlertStyle::critical);
    EXPECT_EQ(t.platform->window("convert-panel"), nullptr);

    show_convert_panel(*t.app);
    EXPECT_NE(t.platform->window("convert-panel"), nullptr);
}

TEST(MainPanel, CallsFromOtherThreadsRunOnTheMainThreadOneAfterAnother) {
    TestApp t;
    std::atomic<int> done{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            show_convert_panel(*t.app);
            ++done;
        });
    }
    // The test thread is the main thread: serve the callers until they return.
    while (done < 4) {
        t.platform->drain();
        std::this_thread::yield();
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(t.platform->windows().size(), 1u);
    EXPECT_TRUE(t.platform->alerts().empty());
}

TEST(MainPanel, SecondLaunchAndReopenShowTheHiddenPanel) {
    // A second launch focuses with its startup id, so the window manager
    // weighs the launch's time; without one, and on every other road, the
    // backend's plain focus.
    for (int road = 0; road < 3; ++road) {
        TestApp t;
        show_convert_panel(*t.app);
        auto panel = t.platform->window("convert-panel");
        (void)panel->hide();
        std::string expected_id;
        if (road == 0) {
            expected_id = "launcher-77-host-nv-0_TIME123456";
            norvu::app::on_second_instance(*t.app, {"NV畅格", "--x"}, "/", expected_id);
        } else if (road == 1) {
            norvu::app::on_second_instance(*t.app, {"NV畅格"}, "/", "");
        } else {
            t.platform->handlers().on_run_event({norvu::platform::RunEventKind::reopen, false});
        }
        auto state = panel->state();
        EXPECT_TRUE(state.visible) << road;
        EXPECT_TRUE(state.focused) << road;
        EXPECT_EQ(state.focus_startup_id, expected_id) << road;
    }
}

TEST(MainPanel, AFailedFocusOfASecondLaunchIsLogged) {
    TestApp t;
    show_convert_panel(*t.app);
    auto panel = t.platform->window("convert-panel");
    panel->fail_next("set_focus", "refused");
    ::testing::internal::CaptureStderr();
    norvu::app::on_second_instance(*t.app, {"NV畅格"}, "/", "id_TIME1");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[window] 聚焦 convert-panel 失败: refused\n");
}

TEST(CloseRule, HidesThePanelWhileMinimizeToTrayIsOn) {
    TestApp t;
    show_convert_panel(*t.app);
    t.platform->press_close("convert-panel");
    auto panel = t.platform->window("convert-panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->state().visible);
    EXPECT_FALSE(t.platform->exit_code().has_value());
}

TEST(CloseRule, AFailedHideStillKeepsThePanel) {
    TestApp t;
    show_convert_panel(*t.app);
    t.platform->window("convert-panel")->fail_next("hide", "cannot");
    ::testing::internal::CaptureStderr();
    t.platform->press_close("convert-panel");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(t.platform->window("convert-panel"), nullptr);
    EXPECT_FALSE(t.platform->exit_code().has_value());
}

TEST(CloseRule, QuitsWithZeroWhenOffOrWhenTheLockIsPoisoned) {
    for (int road = 0; road < 2; ++road) {
        TestApp t;
        show_convert_panel(*t.app);
        if (road == 0) {
            set_minimize_to_tray(t, false);
        } else {
            t.app->state<AppSettingsState>().cell->poison();
        }
        t.platform->press_close("convert-panel");
        EXPECT_EQ(t.platform->exit_code(), 0) << road;
    }
}

TEST(CloseRule, OtherWindowsAreLeftAlone) {
    TestApp t;
    set_minimize_to_tray(t, false);
    norvu::platform::WindowSettings reminder;
    reminder.label = "float-notify";
    ASSERT_TRUE(t.platform->create_window(reminder));
    t.platform->press_close("float-notify");
    EXPECT_FALSE(t.platform->exit_code().has_value());
}

TEST(ExitApp, EndsTheProcessWhenTheLoopCannotTakeTheRequest) {
    EXPECT_EXIT(
        {
            TestApp t;
            t.platform->set_loop_running(false);
            norvu::core::exit_app(*t.app, 3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(WindowMoves, EachWindowsPageHearsOfItsOwnMovesOnly) {
    TestApp t;
    show_convert_panel(*t.app);
    norvu::platform::WindowSettings reminder;
    reminder.label = "float-notify";
    ASSERT_TRUE(t.platform->create_window(reminder));

    // Left of the main monitor, as on a second screen placed to its left.
    t.platform->drag_window("float-notify", {-40, 700});
    t.platform->drag_window("float-notify", {1200, 31});

    auto moves = t.platform->window("float-notify")->state().events;
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].event, "window-moved");
    EXPECT_EQ(nlohmann::json::parse(moves[0].payload_json), (nlohmann::json{{"x", -40}, {"y", 700}}));
    EXPECT_EQ(nlohmann::json::parse(moves[1].payload_json), (nlohmann::json{{"x", 1200}, {"y", 31}}));
    EXPECT_TRUE(t.platform->window("convert-panel")->state().events.empty());
}
