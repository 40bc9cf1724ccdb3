/*
 * Tests the floating reminder's commands on a headless platform with two fixed monitors.
 * `set_float_notify_expanded` switches the window between 360x76 and 420x184 logical size, then
 * either keeps its place, pulled inside the monitor, or moves it to the bottom-right corner of the
 * work area. `restore_float_notify_position` clamps a saved point to the work area of the monitor
 * under the point, or else of the window's monitor. In the cases, the margins are 16 logical units
 * at the sides and top and 72 at the bottom, scaled to pixels by the monitor's scale. Window
 * failures are injected one at a time with `fail_next`.
 */
#include <gtest/gtest.h>

#include <limits>

#include "windows/float_notify.hpp"
#include "fixture.hpp"

using namespace norvu;
using platform::LogicalSize;
using platform::Monitor;
using platform::PhysicalPosition;

namespace {

// As the test arithmetic uses them: the scale-2 monitor's work area starts at y 50 and is 2110
// pixels tall, and the scale-1 monitor to its right has a work area at 3840,25 of size 1440x875.
const Monitor k_retina{"retina", {0, 0}, {3840, 2160}, {0, 50}, {3840, 2110}, 2.0};
const Monitor k_plain{"plain", {3840, 0}, {1440, 900}, {3840, 25}, {1440, 875}, 1.0};

// `t` is a member, so it is built before this body runs and installs the monitors on its platform.
struct Reminder {
    explicit Reminder(std::vector<Monitor> monitors, PhysicalPosition at) {
        t.platform->set_monitors(std::move(monitors));
        platform::WindowSettings settings;
        settings.label = "float-notify";
        settings.inner_size = {360, 76};
        auto built = t.platform->create_window(settings);
        window = t.platform->window("float-notify");
        (void)window->set_position(at);
    }
    PhysicalPosition position() { return window->state().position; }
    LogicalSize size() { return window->state().size; }

    test::TestApp t;
    std::shared_ptr<platform::headless::HeadlessWindow> window;
};

TEST(FloatNotifyCommands, WithoutTheWindowNothingHappens) {
    test::TestApp t;
    EXPECT_EQ(t.invoke("set_float_notify_expanded", R"({"expanded":true})")->json, "null");
    EXPECT_EQ(t.invoke("restore_float_notify_position", R"({"x":1,"y":2})")->json, "null");
    EXPECT_TRUE(t.platform->windows().empty());
}

struct ExpandCase {
    const char* name;
    const char* args;
    PhysicalPosition start;
    LogicalSize size;
    PhysicalPosition end;
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, SizesAndPlaces) {
    const auto& c = GetParam();
    Reminder r({k_retina, k_plain}, c.start);
    auto answer = r.t.invoke("set_float_notify_expanded", c.args);
    EXPECT_EQ(answer->json, "null") << c.name;
    EXPECT_EQ(r.size(), c.size) << c.name;
    EXPECT_EQ(r.position(), c.end) << c.name << ": " << r.position().x << "," << r.position().y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    ::testing::Values(
        // Kept corner, pulled back inside: 840 x 368 pixels on scale 2.
        ExpandCase{
            "kept and clamped", R"({"expanded":true,"preservePosition":true})", {3500, 1900}, {420, 184}, {2968, 1648}},
        ExpandCase{
            "kept, top margin", R"({"expanded":true,"preservePosition":true})", {100, 60}, {420, 184}, {100, 82}},
        // Bottom right in logical units of the window's own monitor.
        ExpandCase{"expanded to the corner", R"({"expanded":true})", {4000, 300}, {420, 184}, {3840 + 1004, 644}},
        ExpandCase{"collapsed to the corner",
                   R"({"expanded":false,"preservePosition":null})",
                   {4000, 300},
                   {360, 76},
                   {3840 + 1064, 752}},
        ExpandCase{"corner on scale 2",
                   R"({"expanded":false,"preservePosition":false})",
                   {10, 100},
                   {360, 76},
                   {3840 - 720 - 32, 50 + 2110 - 152 - 144}},
        // Off every monitor: the corner of the pointer's monitor (the
        // pointer is at 0,0 on the retina one).
        ExpandCase{"window off-screen goes to the pointer's monitor",
                   R"({"expanded":false})",
                   {-5000, -5000},
                   {360, 76},
                   {3840 - 720 - 32, 50 + 2110 - 152 - 144}},
        ExpandCase{"kept off-screen: pulled onto the main monitor",
                   R"({"expanded":true,"preservePosition":true})",
                   {-5000, 99999},
                   {420, 184},
                   {32, 1648}}),
    [](const auto& info) {
        // Characters other than letters and digits become '_' so each case name is a valid gtest
        // name.
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(FloatNotifyCommands, AnUnreadablePositionCountsAsNotKept) {
    Reminder r({k_plain}, {3900, 100});
    // With the position unreadable, preservePosition has no effect and the window goes to the
    // corner, as the expanded case above shows.
    r.window->fail_next("outer_position", "no answer");
    EXPECT_EQ(r.t.invoke("set_float_notify_expanded", R"({"expanded":true,"preservePosition":true})")->json, "null");
    EXPECT_EQ(r.position(), (PhysicalPosition{3840 + 1004, 644}));
}

TEST(FloatNotifyCommands, FailuresAreAnsweredWithTheWindowsText) {
    Reminder r({k_plain}, {3900, 100});
    r.window->fail_next("set_size", "resize refused");
    auto resized = r.t.invoke("set_float_notify_expanded", R"({"expanded":true})");
    EXPECT_EQ(resized->json, R"("resize refused")");
    EXPECT_FALSE(resized->ok);
    // A failed resize stops the command before anything moves.
    EXPECT_EQ(r.position(), (PhysicalPosition{3900, 100}));
    EXPECT_EQ(r.size(), (LogicalSize{360, 76}));

    r.window->fail_next("set_position", "move refused");
    EXPECT_EQ(r.t.invoke("set_float_notify_expanded", R"({"expanded":true})")->json, R"("move refused")");
    // The resize came before the failed move, so the new size stays.
    EXPECT_EQ(r.size(), (LogicalSize{420, 184}));

    // The fake's outer size is its inner size.
    r.window->fail_next("inner_size", "size unknown");
    EXPECT_EQ(r.t.invoke("restore_float_notify_position", R"({"x":4000,"y":200})")->json, R"("size unknown")");
    // Without a size nothing can be clamped, so the window does not move.
    EXPECT_EQ(r.position(), (PhysicalPosition{3900, 100}));
    r.window->fail_next("set_position", "move refused");
    EXPECT_EQ(r.t.invoke("restore_float_notify_position", R"({"x":4000,"y":200})")->json, R"("move refused")");
}

TEST(RestoreFloatNotifyPosition, ClampedToTheScreenOfThePointOrOfTheWindow) {
    Reminder r({k_retina, k_plain}, {100, 100});
    // On the second screen: its own work area and scale (360 x 76 pixels).
    EXPECT_EQ(r.t.invoke("restore_float_notify_position", R"({"x":5270,"y":880})")->json, "null");
    // 3840+1440-360-16 = 4904 and 25+875-76-72 = 752 on the scale-1 monitor.
    EXPECT_EQ(r.position(), (PhysicalPosition{3840 + 1440 - 360 - 16, 25 + 875 - 76 - 72}));
    // Outside every screen: the window's current screen pulls it in.
    EXPECT_EQ(r.t.invoke("restore_float_notify_position", R"({"x":2147483647,"y":-2147483648})")->json, "null");
    // The window is now on the scale-1 monitor, so the extreme point is clamped to its right edge
    // and to its top margin, 25+16.
    EXPECT_EQ(r.position(), (PhysicalPosition{3840 + 1440 - 360 - 16, 25 + 16}));
    // A place inside the margins stays as it is.
    EXPECT_EQ(r.t.invoke("restore_float_notify_position", R"({"x":500,"y":400})")->json, "null");
    EXPECT_EQ(r.position(), (PhysicalPosition{500, 400}));
}

TEST(RestoreFloatNotifyPosition, WithoutMonitorsThePointIsTakenAsItIs) {
    Reminder r({}, {0, 0});
    EXPECT_EQ(r.t.invoke("restore_float_notify_position", R"({"x":-70000,"y":90000})")->json, "null");
    // With no monitors there is nothing to clamp to.
    EXPECT_EQ(r.position(), (PhysicalPosition{-70000, 90000}));
}

TEST(RestoreFloatNotifyPosition, RefusesPositionsThatAreNotI32) {
    Reminder r({k_plain}, {3900, 100});
    // Refused: a fraction, 10.0 even though it is whole, 2^31 (past the i32 range), a string, and
    // a missing y.
    for (const char* args : {R"({"x":1.5,"y":0})", R"({"x":10.0,"y":0})", R"({"x":2147483648,"y":0})",
                             R"({"x":"1","y":0})", R"({"x":1})"}) {
        auto answer = r.t.invoke("restore_float_notify_position", args);
        EXPECT_FALSE(answer->ok) << args;
        EXPECT_NE(answer->json.find("invalid args"), std::string::npos) << args;
    }
    // None of the refused calls moved the window.
    EXPECT_EQ(r.position(), (PhysicalPosition{3900, 100}));
}

}  // namespace
