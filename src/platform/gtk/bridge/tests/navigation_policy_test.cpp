#include "platform/gtk/bridge/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvu::platform::gtk {
namespace {

// target is empty when the navigation names no frame; allowed is the expected answer.
struct NavigationCase {
    const char* name;
    const char* uri;
    std::optional<std::string> target;
    bool allowed;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, OwnPagesAndFrameDocumentsPassTheRestIsRefused) {
    const auto& c = GetParam();
    // The string_view points into the test parameter, which lives for the whole test.
    std::optional<std::string_view> target;
    if (c.target) target = *c.target;
    EXPECT_EQ(navigation_allowed(c.uri, target), c.allowed);
}

// "HTTPS" shows that the scheme is matched regardless of case; "pay" shows that a named frame
// other than "_top" or "_parent" does not block the navigation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(NavigationCase{"own_page", "app://localhost/float-notify", std::nullopt, true},
                      NavigationCase{"own_page_aimed_at_top", "app://localhost/", "_top", true},
                      NavigationCase{"product_page_in_a_frame", "https://www.norvu.cn/login", std::nullopt, true},
                      NavigationCase{"plain_http_frame", "http://127.0.0.1:8080/frame", std::nullopt, true},
                      NavigationCase{"about_blank", "about:blank", std::nullopt, true},
                      NavigationCase{"data_document", "data:text/html,<p>x</p>", std::nullopt, true},
                      NavigationCase{"upper_case_scheme", "HTTPS://www.norvu.cn/", std::nullopt, true},
                      NavigationCase{"named_frame", "https://www.norvu.cn/", "pay", true},
                      NavigationCase{"aimed_at_top", "https://www.norvu.cn/", "_top", false},
                      NavigationCase{"aimed_at_parent", "https://www.norvu.cn/", "_parent", false},
                      NavigationCase{"file_address", "file:///etc/passwd", std::nullopt, false},
                      NavigationCase{"javascript_address", "javascript:alert(1)", std::nullopt, false},
                      NavigationCase{"app_on_another_host", "app://evil/x", std::nullopt, false},
                      NavigationCase{"app_with_a_port", "app://localhost:1/x", std::nullopt, false},
                      NavigationCase{"no_scheme", "www.norvu.cn/login", std::nullopt, false},
                      NavigationCase{"empty", "", std::nullopt, false}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST(TopFrameResponse, OnlyOurOwnPages) {
    EXPECT_TRUE(top_frame_response_allowed("app://localhost/convert-panel"));
    // The bare origin without a slash counts as an own page; a host that only begins with
    // "localhost" does not.
    EXPECT_TRUE(top_frame_response_allowed("app://localhost"));
    EXPECT_FALSE(top_frame_response_allowed("https://www.norvu.cn/"));
    EXPECT_FALSE(top_frame_response_allowed("app://localhost.example/"));
}

}  // namespace
}  // namespace norvu::platform::gtk
