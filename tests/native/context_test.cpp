#include <gtest/gtest.h>

#include "context/build_settings.hpp"
#include "context/context.hpp"

using norvu::context::parse_version;

TEST(Version, ParsesSemanticVersions) {
    struct Case {
        const char* text;
        const char* back;  // nullptr: refused
    };
    for (Case c : {Case{"1.0.4", "1.0.4"}, Case{"10.20.30", "10.20.30"}, Case{"2.0.0-beta.1+7", "2.0.0-beta.1+7"},
                   Case{"1.0", nullptr}, Case{"1.0.4.5", nullptr}, Case{"01.0.4", nullptr}, Case{"1..4", nullptr},
                   Case{"v1.0.4", nullptr}, Case{"1.0.4-", nullptr}, Case{"", nullptr}}) {
        auto version = parse_version(c.text);
        if (c.back == nullptr) {
            EXPECT_FALSE(version.has_value()) << c.text;
        } else {
            ASSERT_TRUE(version.has_value()) << c.text;
            EXPECT_EQ(version->text(), c.back);
        }
    }
}

TEST(GeneratedContext, CarriesTheProductIdentityAndUpdaterSettings) {
    auto context = norvu::context::generated_context(nullptr);
    EXPECT_EQ(context.product_identity.name, "NV畅格");
    EXPECT_EQ(context.product_identity.version.text(), "1.0.4");
    EXPECT_EQ(context.product_identity.package_name, "norvu-desktop");
    EXPECT_EQ(context.app_config.identifier, "com.norvu.desktop");
    ASSERT_EQ(context.app_config.updater.endpoints.size(), 1u);
    EXPECT_EQ(context.app_config.updater.endpoints[0],
              std::string("https://") + norvu::context::build::k_site_host +
                  "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(context.app_config.updater.pubkey.size(), 152u);
    EXPECT_EQ(context.window_icon.width, 32u);
    EXPECT_EQ(context.window_icon.rgba.size(), 4096u);
    EXPECT_EQ(context.about_icon.rgba.size(), 256u * 256u * 4u);
    EXPECT_EQ(context.hosts.site_origin.rfind("https://", 0), 0u);
    EXPECT_NE(context.hosts.site_origin.back(), '/');
}
