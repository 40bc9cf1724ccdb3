/*
 * Runs window.create with one width and height per case and checks the result. A refused size must
 * give the exact "out of range" error naming the argument and leave no window with that label. An
 * accepted size must make a window whose inner size equals the requested one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "fixture.hpp"

using nlohmann::json;

namespace {

struct CreateCase {
    const char* name;
    json width;
    json height;
    const char* refused;  // the argument refused, or null: the window is made
};

// Makes a failing case print under its name instead of its raw bytes.
void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.name; }

class WindowCreate : public ::testing::TestWithParam<CreateCase> {};

// A size the desktop cannot make is refused before any window exists: the
// platform turns sizes into int, and a value past its range is undefined there.
TEST_P(WindowCreate, TakesOnlySizesADesktopCanMake) {
    const CreateCase& c = GetParam();
    norvu::test::TestApp t;
    json args = {{"label", "templates"}, {"width", c.width}, {"height", c.height}};
    auto [ok, answer] = t.call("window.create", args);
    if (c.refused) {
        EXPECT_EQ(std::make_pair(ok, answer),
                  std::make_pair(false, json(std::string("invalid args `") + c.refused +
                                             "` for command `window.create`: out of range")));
        // Refusal must happen before creation, so no window may exist under the label.
        EXPECT_EQ(t.platform->get_window("templates"), nullptr);
        return;
    }
    ASSERT_TRUE(ok) << answer;
    auto window = t.platform->get_window("templates");
    ASSERT_NE(window, nullptr);
    auto size = window->inner_size();
    ASSERT_TRUE(size);
    // Wrapping both pairs in json compares the platform's numbers with the case's json values as
    // numbers.
    EXPECT_EQ(json({size->width, size->height}), json({c.width, c.height}));
}

// The cases bracket the accepted range: 1 and 99999 pass, while 0, -1 and 100000 fail.
// 2147483648.0 is one past the largest 32-bit int.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowCreate,
                         ::testing::Values(CreateCase{"an ordinary size", 420, 640, nullptr},
                                           CreateCase{"the smallest and largest sizes", 1, 99999, nullptr},
                                           CreateCase{"a zero width", 0, 640, "width"},
                                           CreateCase{"a negative height", 420, -1, "height"},
                                           CreateCase{"a width at the bound", 100000, 640, "width"},
                                           CreateCase{"a height far past int", 420, 1e300, "height"},
                                           CreateCase{"a width far below int", -1e300, 640, "width"},
                                           CreateCase{"a width past int by one", 2147483648.0, 640, "width"}),
                         norvu::test::case_name<CreateCase>);

}  // namespace
