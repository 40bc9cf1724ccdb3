#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "windows/main_panel.hpp"
#include "windows/float_notify.hpp"
#include "clipboard/watcher.hpp"
#include "fixture.hpp"

using namespace norvu;
using clipboard::ClipboardPayload;
using clipboard::ClipboardWatcher;
using platform::LogicalPosition;
using platform::Monitor;

namespace {

using norvu::test::case_name;

const std::string k_answer = "# 回答\n\n- 第一点\n- 第二点\n";
const std::string k_link = "分享 https://chat.deepseek.com/share/abc123 。";

// Two monitors side by side: a plain one with a 40-pixel panel at its
// bottom, and a scale-2 one whose work area leaves a 50-pixel bar on top.
std::vector<Monitor> two_monitors() {
    return {
        {"left", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0},
        {"right", {1920, 0}, {2880, 1800}, {1920, 50}, {2880, 1750}, 2.0},
    };
}

struct WatcherTest : ::testing::Test {
    WatcherTest() {
        t.platform->set_monitors(two_monitors());
        windows::show_convert_panel(*t.app);
        panel = t.platform->window(windows::k_convert_panel);
    }

    ClipboardWatcher& watcher() {
        if (!watcher_) {
            auto opened = t.platform->open_clipboard();
            watcher_ = std::make_unique<ClipboardWatcher>(t.app, clipboard::watched_states(*t.app), std::move(*opened),
                                                          [this](core::App& app, const ClipboardPayload& payload) {
                                                              stored_when_emitted.push_back(latest());
                                                              clipboard::emit_clipboard_detected(app, payload);
                                                          });
        }
        return *watcher_;
    }

    void copy_and_cycle(const std::optional<std::string>& text) {
        t.platform->set_clipboard(text);
        watcher().run_cycle();
    }

    std::optional<ClipboardPayload> latest() { return *t.app->state<clipboard::ClipboardState>().cell->lock(); }

    std::vector<std::string> detected_events(platform::headless::HeadlessWindow& window) {
        std::vector<std::string> payloads;
        for (const auto& event : window.state().events) {
            if (event.event == "clipboard-detected") payloads.push_back(event.payload_json);
        }
        return payloads;
    }

    void set_flags(bool listening, bool notify) {
        auto settings = t.app->state<core::AppSettingsState>().cell->lock();
        settings->clipboard_listening = listening;
        settings->float_notify = notify;
    }

    test::TestApp t;
    std::shared_ptr<platform::headless::HeadlessWindow> panel;
    std::vector<std::optional<ClipboardPayload>> stored_when_emitted;

private:
    std::unique_ptr<ClipboardWatcher> watcher_;
};

TEST(ClipboardPayloadJson, CompactContentThenKind) {
    EXPECT_EQ(clipboard::serialize_clipboard_payload({"a \"b\"\n中", "markdown"}),
              R"({"content":"a \"b\"\n中","kind":"markdown"})");
    // A raw clipboard byte that is no UTF-8 must not cost the event.
    EXPECT_EQ(clipboard::serialize_clipboard_payload({"x\xff", "markdown"}),
              "{\"content\":\"x\xef\xbf\xbd\",\"kind\":\"markdown\"}");
}

TEST_F(WatcherTest, MarkdownIsStoredThenEmittedThenRaisesANewReminder) {
    (void)panel->hide();
    t.platform->set_cursor({2500, 900});  // on the right monitor
    copy_and_cycle(k_answer);

    ClipboardPayload expected{k_answer, "markdown"};
    EXPECT_EQ(latest(), expected);
    ASSERT_EQ(stored_when_emitted.size(), 1u);
    EXPECT_EQ(stored_when_emitted[0], expected);
    // The hidden panel's page still hears of it.
    EXPECT_EQ(detected_events(*panel), std::vector<std::string>{clipboard::serialize_clipboard_payload(expected)});
    EXPECT_FALSE(panel->state().visible);

    auto reminder = t.platform->window("float-notify");
    ASSERT_NE(reminder, nullptr);
    const auto& s = reminder->settings();
    EXPECT_EQ(s.route, "/float-notify");
    EXPECT_EQ(s.title, "");
    EXPECT_EQ(s.inner_size, (platform::LogicalSize{360, 76}));
    // (1920/2 + 2880/2) - 360 - 16, (50/2 + 1750/2) - 76 - 72
    EXPECT_EQ(s.position, (LogicalPosition{2024, 752}));
    EXPECT_FALSE(s.resizable || s.decorations);
    EXPECT_TRUE(s.transparent && s.always_on_top && s.visible);
    // Out of task lists and pagers: the main panel is the one entry there.
    EXPECT_TRUE(s.skip_taskbar && s.utility);
    EXPECT_EQ(s.related_to, std::optional<std::string>("convert-panel"));
    // Built after the event: its page reads the stored item when it starts.
    EXPECT_TRUE(detected_events(*reminder).empty());
}

TEST_F(WatcherTest, EveryWindowGetsTheWholeItem) {
    windows::raise_float_notify(*t.app);
    auto reminder = t.platform->window("float-notify");
    ASSERT_NE(reminder, nullptr);
    std::vector<std::string> expected;
    for (std::string content : {std::string("# 短\n- 一\n"), "# 长\n" + std::string(300 * 1024, 'x') + "中文\n"}) {
        ClipboardPayload item{content, "markdown"};
        clipboard::emit_clipboard_detected(*t.app, item);
        expected.push_back(clipboard::serialize_clipboard_payload(item));
    }
    EXPECT_EQ(detected_events(*panel), expected);
    EXPECT_EQ(detected_events(*reminder), expected);
}

TEST_F(WatcherTest, LinkShowsThePanelAndNeverTheReminder) {
    (void)panel->hide();
    copy_and_cycle(k_link);
    EXPECT_EQ(latest(), (ClipboardPayload{"https://chat.deepseek.com/share/abc123", "link"}));
    EXPECT_TRUE(panel->state().visible);
    EXPECT_TRUE(panel->state().focused);
    EXPECT_EQ(t.platform->window("float-notify"), nullptr);
    EXPECT_EQ(detected_events(*panel).size(), 1u);
}

TEST_F(WatcherTest, WithTheReminderOffADetectionIsStillStoredAndEmitted) {
    set_flags(true, false);
    (void)panel->hide();
    copy_and_cycle(k_answer);
    copy_and_cycle(k_link);
    EXPECT_EQ(latest()->kind, "link");
    EXPECT_EQ(detected_events(*panel).size(), 2u);
    EXPECT_FALSE(panel->state().visible);
    EXPECT_EQ(t.platform->window("float-notify"), nullptr);
}

TEST_F(WatcherTest, NotListeningReadsNothingAndCatchesUpAfterwards) {
    set_flags(false, true);
    copy_and_cycle(k_answer);
    copy_and_cycle(k_answer);
    EXPECT_EQ(t.platform->clipboard_reads(), 0);
    EXPECT_FALSE(latest());
    set_flags(true, true);
    watcher().run_cycle();
    EXPECT_EQ(latest(), (ClipboardPayload{k_answer, "markdown"}));
}

TEST_F(WatcherTest, AnUnchangedTextIsNotDetectedAgain) {
    copy_and_cycle(k_answer);
    copy_and_cycle(k_answer);
    copy_and_cycle(k_answer);
    EXPECT_EQ(t.platform->clipboard_reads(), 3);
    EXPECT_EQ(detected_events(*panel).size(), 1u);
    // Plain text in between makes the same answer new again.
    copy_and_cycle("普通文字");
    copy_and_cycle(k_answer);
    EXPECT_EQ(detected_events(*panel).size(), 2u);
}

TEST_F(WatcherTest, HearingOfChangesACycleWithNothingCopiedReadsNothing) {
    t.platform->hear_clipboard_changes();
    copy_and_cycle(k_answer);
    watcher().run_cycle();
    watcher().run_cycle();
    EXPECT_EQ(t.platform->clipboard_reads(), 1);
    EXPECT_EQ(detected_events(*panel).size(), 1u);
    // A copy while not listening is still caught up once listening again.
    set_flags(false, true);
    copy_and_cycle(k_link);
    EXPECT_EQ(t.platform->clipboard_reads(), 1);
    set_flags(true, true);
    watcher().run_cycle();
    watcher().run_cycle();
    EXPECT_EQ(t.platform->clipboard_reads(), 2);
    EXPECT_EQ(latest(), (ClipboardPayload{"https://chat.deepseek.com/share/abc123", "link"}));
    // The same text copied again is read again, and still not detected twice.
    copy_and_cycle(k_link);
    EXPECT_EQ(t.platform->clipboard_reads(), 3);
    EXPECT_EQ(detected_events(*panel).size(), 2u);
}

TEST_F(WatcherTest, EmptyAndWhiteSpaceTextsAreNeverDetected) {
    for (const char* text : {"", "  \n\t", "\u3000"}) copy_and_cycle(std::string(text));
    EXPECT_FALSE(latest());
    EXPECT_TRUE(detected_events(*panel).empty());
}

TEST_F(WatcherTest, FailedReadsAreCountedAndLoggedSparingly) {
    copy_and_cycle(k_answer);
    // An image: no text. The run of failures keeps the last text.
    t.platform->set_clipboard(std::nullopt);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 45; ++i) watcher().run_cycle();
    t.platform->fail_clipboard_reads("owner gone");
    watcher().run_cycle();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[clipboard] 读取失败 (第1次): the clipboard holds no text\n"
              "[clipboard] 读取失败 (第20次): the clipboard holds no text\n"
              "[clipboard] 读取失败 (第40次): the clipboard holds no text\n");

    // The same answer again after the image: not new.
    t.platform->fail_clipboard_reads("");
    copy_and_cycle(k_answer);
    EXPECT_EQ(detected_events(*panel).size(), 1u);

    // A success starts the count again.
    t.platform->set_clipboard(std::nullopt);
    ::testing::internal::CaptureStderr();
    watcher().run_cycle();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[clipboard] 读取失败 (第1次): the clipboard holds no text\n");
}

TEST_F(WatcherTest, ATextPastTheBoundIsAFailedReadAndTheNextTextIsDetected) {
    std::string huge = k_answer;
    huge.resize(platform::k_clipboard_text_bound + 1, 'x');
    ::testing::internal::CaptureStderr();
    copy_and_cycle(huge);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[clipboard] 读取失败 (第1次): the clipboard text is over 64 MiB\n");
    EXPECT_FALSE(latest());
    EXPECT_TRUE(detected_events(*panel).empty());
    copy_and_cycle(k_answer);
    EXPECT_EQ(latest(), (ClipboardPayload{k_answer, "markdown"}));
    EXPECT_EQ(detected_events(*panel).size(), 1u);
}

TEST_F(WatcherTest, AnExistingReminderIsShownAndFocusedWhereItStands) {
    t.platform->set_cursor({100, 100});
    copy_and_cycle(k_answer);
    auto reminder = t.platform->window("float-notify");
    ASSERT_NE(reminder, nullptr);
    (void)reminder->set_position({300, 400});
    (void)reminder->hide();

    t.platform->set_cursor({2500, 900});
    copy_and_cycle(k_answer + "\n更多");
    EXPECT_EQ(t.platform->window("float-notify"), reminder);
    auto state = reminder->state();
    EXPECT_TRUE(state.visible);
    EXPECT_TRUE(state.focused);
    EXPECT_EQ(state.position, (platform::PhysicalPosition{300, 400}));
    EXPECT_EQ(detected_events(*reminder).size(), 1u);
    EXPECT_EQ(t.platform->windows().size(), 2u);
}

TEST_F(WatcherTest, ReminderFailuresAreLoggedAndTheNextDetectionTriesAgain) {
    t.platform->fail_next_create("no display");
    ::testing::internal::CaptureStderr();
    copy_and_cycle(k_answer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[window] 创建 float-notify 窗口失败: no display\n");
    EXPECT_EQ(t.platform->window("float-notify"), nullptr);

    copy_and_cycle(k_answer + "\n再来");
    auto reminder = t.platform->window("float-notify");
    ASSERT_NE(reminder, nullptr);
    (void)reminder->hide();
    reminder->fail_next("show", "show refused");
    reminder->fail_next("set_focus", "focus refused");
    ::testing::internal::CaptureStderr();
    copy_and_cycle(k_answer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[window] 显示 float-notify 失败: show refused\n"
              "[window] 聚焦 float-notify 失败: focus refused\n");
}

TEST_F(WatcherTest, PoisonedStatesFallBackAsTheWatcherPromises) {
    // Settings poisoned: all flags count as on, whatever is stored.
    set_flags(false, false);
    t.app->state<core::AppSettingsState>().cell->poison();
    // Hosts poisoned: no link can be found, Markdown still can.
    t.app->state<clipboard::ShareHostsState>().cell->poison();
    copy_and_cycle(k_link);
    EXPECT_FALSE(latest());
    copy_and_cycle(k_link + "\n\n# 标题\n- 一项");
    EXPECT_EQ(latest()->kind, "markdown");

    // Latest poisoned: not updated, but the event and the reminder still come.
    t.app->state<clipboard::ClipboardState>().cell->poison();
    copy_and_cycle(k_answer);
    EXPECT_EQ(latest()->kind, "markdown");
    EXPECT_NE(latest()->content, k_answer);
    auto reminder = t.platform->window("float-notify");
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(detected_events(*reminder).back(), clipboard::serialize_clipboard_payload({k_answer, "markdown"}));
    EXPECT_TRUE(reminder->state().focused);
}

TEST_F(WatcherTest, ANewHostListTakesEffectWithTheNextText) {
    *t.app->state<clipboard::ShareHostsState>().cell->lock() = {"example.com"};
    copy_and_cycle("https://example.com/s/1");
    EXPECT_EQ(latest(), (ClipboardPayload{"https://example.com/s/1", "link"}));
}

struct PlacementCase {
    const char* name;
    std::vector<Monitor> monitors;
    platform::PhysicalPosition pointer;
    LogicalPosition expected;
};

class DefaultPosition : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DefaultPosition, BottomRightOfThePointersMonitor) {
    const auto& c = GetParam();
    test::TestApp t;
    t.platform->set_monitors(c.monitors);
    t.platform->set_cursor(c.pointer);
    EXPECT_EQ(windows::default_float_notify_position(*t.app, 360, 76), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPosition,
    ::testing::Values(PlacementCase{"scale 2 with a bar on top",
                                    {{"m", {0, 0}, {2880, 1800}, {0, 50}, {2880, 1750}, 2.0}},
                                    {10, 10},
                                    {1064, 752}},
                      PlacementCase{"left monitor", two_monitors(), {1919, 1079}, {1544, 892}},
                      PlacementCase{"right monitor", two_monitors(), {1920, 0}, {2024, 752}},
                      // Full bounds decide: the pointer over the top bar is on that monitor.
                      PlacementCase{"pointer over the right monitor's bar", two_monitors(), {3000, 10}, {2024, 752}},
                      PlacementCase{"pointer off every monitor: the main one", two_monitors(), {-5, 5000}, {1544, 892}},
                      PlacementCase{"no monitor", {}, {0, 0}, {100, 100}},
                      // A platform that reports no usable scale factor must not give
                      // infinite positions.
                      PlacementCase{"zero scale factor read as 1",
                                    {{"m", {0, 0}, {1440, 900}, {0, 25}, {1440, 875}, 0.0}},
                                    {1, 1},
                                    {1064, 752}}),
    case_name<PlacementCase>);

TEST(Clamp, KeepsTheWindowInsideTheWorkArea) {
    Monitor retina{"r", {0, 0}, {3840, 2160}, {0, 50}, {3840, 2110}, 2.0};
    EXPECT_EQ(windows::clamp_to_work_area(retina, {3500, 1900}, {840, 368}), (platform::PhysicalPosition{2968, 1648}));
    EXPECT_EQ(windows::clamp_to_work_area(retina, {100, 60}, {840, 368}), (platform::PhysicalPosition{100, 82}));
    // Too narrow for window and margins: the left and top margins win.
    Monitor narrow{"n", {0, 0}, {300, 100}, {0, 0}, {300, 100}, 1.0};
    EXPECT_EQ(windows::clamp_to_work_area(narrow, {200, 150}, {360, 76}), (platform::PhysicalPosition{16, 16}));
    // Extremes neither wrap nor leave the screen.
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(windows::clamp_to_work_area(retina, {hi, lo}, {840, 368}), (platform::PhysicalPosition{2968, 82}));
    EXPECT_EQ(windows::clamp_to_work_area(retina, {lo, hi}, {UINT32_MAX, UINT32_MAX}),
              (platform::PhysicalPosition{32, 82}));
    Monitor far{"f", {hi - 100, hi - 100}, {100, 100}, {hi - 100, hi - 100}, {100, 100}, 1.0};
    EXPECT_EQ(windows::clamp_to_work_area(far, {0, 0}, {10, 10}), (platform::PhysicalPosition{hi - 84, hi - 84}));
}

TEST(Clamp, ScaledLengthsRoundAndStayInRange) {
    Monitor m{"m", {0, 0}, {100, 100}, {0, 0}, {100, 100}, 1.5};
    EXPECT_EQ(windows::scaled_length(m, 360), 540u);
    EXPECT_EQ(windows::scaled_length(m, 0.5), 1u);  // 0.75
    EXPECT_EQ(windows::scaled_length(m, -10), 0u);
    EXPECT_EQ(windows::scaled_length(m, 1e12), UINT32_MAX);
    Monitor half{"h", {0, 0}, {100, 100}, {0, 0}, {100, 100}, 0.5};
    EXPECT_EQ(windows::scaled_length(half, 5), 3u);  // 2.5 rounds away from zero
}

TEST(WatchClipboard, AClipboardThatCannotBeOpenedEndsTheThread) {
    test::TestApp t;
    t.platform->fail_clipboard_open("no display");
    ::testing::internal::CaptureStderr();
    clipboard::watch_clipboard(t.app, clipboard::watched_states(*t.app), std::chrono::milliseconds(1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[clipboard] 初始化失败: no display\n");
}

TEST(WatchClipboard, TheThreadDetectsAnAnswerAlreadyOnTheClipboard) {
    test::TestApp t;
    t.platform->set_clipboard(k_answer);
    std::atomic<bool> ended{false};
    std::jthread thread([&](std::stop_token stop) {
        clipboard::watch_clipboard(t.app, clipboard::watched_states(*t.app), std::chrono::milliseconds(1), stop);
        ended = true;
    });
    // The watcher's window work waits for this (main) thread.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!t.platform->window("float-notify") && std::chrono::steady_clock::now() < deadline) {
        t.platform->drain();
        std::this_thread::yield();
    }
    thread.request_stop();
    while (!ended) t.platform->drain();
    ASSERT_NE(t.platform->window("float-notify"), nullptr);
    EXPECT_EQ(*t.app->state<clipboard::ClipboardState>().cell->lock(), (ClipboardPayload{k_answer, "markdown"}));
}

TEST(WatchClipboard, ACopyWakesTheWatcherWithoutWaitingForThePause) {
    test::TestApp t;
    t.platform->hear_clipboard_changes();
    std::atomic<bool> ended{false};
    std::jthread thread([&](std::stop_token stop) {
        // A pause no test outlives: only the notice can start a cycle.
        clipboard::watch_clipboard(t.app, clipboard::watched_states(*t.app), std::chrono::hours(1), stop);
        ended = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!t.platform->window("float-notify") && std::chrono::steady_clock::now() < deadline) {
        // Copied until heard: the watcher listens only once it has opened the clipboard.
        t.platform->set_clipboard(k_answer);
        t.platform->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.request_stop();
    while (!ended) t.platform->drain();
    ASSERT_NE(t.platform->window("float-notify"), nullptr);
    EXPECT_EQ(*t.app->state<clipboard::ClipboardState>().cell->lock(), (ClipboardPayload{k_answer, "markdown"}));
}

// Runs the watcher thread while `body` runs on this (main) thread, which
// serves the watcher's window work; then stops it.
template <class Body>
void with_watcher_thread(test::TestApp& t, std::chrono::milliseconds interval, Body body) {
    std::atomic<bool> ended{false};
    std::jthread thread([&](std::stop_token stop) {
        clipboard::watch_clipboard(t.app, clipboard::watched_states(*t.app), interval, stop);
        ended = true;
    });
    body();
    thread.request_stop();
    while (!ended) t.platform->drain();
}

template <class Done>
void drain_until(test::TestApp& t, Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        t.platform->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(WatchClipboard, NothingNewOnAHeardClipboardLeavesTheWatcherAsleep) {
    test::TestApp t;
    t.platform->hear_clipboard_changes();
    t.platform->set_clipboard(k_answer);
    auto latest = [&] { return *t.app->state<clipboard::ClipboardState>().cell->lock(); };
    with_watcher_thread(t, std::chrono::milliseconds(1), [&] {
        drain_until(t, [&] { return t.platform->window("float-notify") != nullptr; });
        ASSERT_EQ(latest(), (ClipboardPayload{k_answer, "markdown"}));
        // A hundred pauses later the connection has still been asked only once.
        drain_until(
            t, [] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(t.platform->clipboard_asks(), 1);
        t.platform->set_clipboard(k_link);
        drain_until(t, [&] { return latest() && latest()->kind == "link"; });
        EXPECT_EQ(latest(), (ClipboardPayload{"https://chat.deepseek.com/share/abc123", "link"}));
        EXPECT_EQ(t.platform->clipboard_asks(), 2);
    });
}

TEST(WatchClipboard, FailedReadsSleptThroughAreStillCountedAndLogged) {
    test::TestApp t;
    t.platform->hear_clipboard_changes();
    t.platform->set_clipboard(std::nullopt);
    ::testing::internal::CaptureStderr();
    with_watcher_thread(t, std::chrono::milliseconds(2), [&] {
        drain_until(
            t, [] { return false; }, std::chrono::milliseconds(300));
    });
    std::string log = ::testing::internal::GetCapturedStderr();
    // The lines of a cycle every 2 ms: the 1st, 20th, 40th... failure.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));
    ASSERT_GE(lines.size(), 2u) << log;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], "[clipboard] 读取失败 (第" + std::to_string(i == 0 ? 1 : 20 * i) +
                                "次): the clipboard holds no text");
    }
    // Only the cycles that logged woke the thread; one read reached the owner.
    EXPECT_EQ(t.platform->clipboard_asks(), static_cast<int>(lines.size()));
    EXPECT_EQ(t.platform->clipboard_reads(), 1);
}

}  // namespace
