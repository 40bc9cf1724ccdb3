/*
 * Tests the XDG autostart service: enable writes a desktop entry named after the application id
 * under $XDG_CONFIG_HOME/autostart, is_enabled reports whether that entry exists, and disable
 * removes it. Tests that touch the disk point XDG_CONFIG_HOME at their own temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/xdg_autostart.hpp"
#include "fixture.hpp"

using AutostartService = norvu::platform::linux::XdgAutostart;

namespace {

// A private XDG_CONFIG_HOME for one test.
struct ConfigHome {
    // Members initialise in declaration order, so the folder exists before the variable points at
    // it, and on destruction the variable is restored before the folder goes.
    norvu::test::TempDir dir{"norvu-autostart"};
    norvu::test::ScopedEnv env{"XDG_CONFIG_HOME", dir.path.c_str()};
    const std::string& path = dir.path;
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(Autostart, EnableWritesAValidEntryAndDisableRemovesIt) {
    ConfigHome home;
    AutostartService service("NV畅格", "com.norvu.desktop", "/opt/NV 畅格/bin/NV畅格", {});
    ASSERT_EQ(service.is_enabled(), false);
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(service.is_enabled(), true);

    std::string path = home.path + "/autostart/com.norvu.desktop.desktop";
    std::string entry = read(path);
    EXPECT_NE(entry.find("Name=NV畅格\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"/opt/NV 畅格/bin/NV畅格\"\n"), std::string::npos);
    // The validator runs only where it is installed; elsewhere only the Name and Exec lines are
    // checked.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + path + "'").c_str()), 0);
    }

    ASSERT_TRUE(service.disable());
    EXPECT_EQ(service.is_enabled(), false);
    EXPECT_TRUE(service.disable()) << "disabling twice is not an error";
}

TEST(Autostart, ReservedCharactersInThePathAreQuoted) {
    AutostartService service("NV畅格", "com.norvu.desktop", "/a/b$c\"d%e\\f", {});
    EXPECT_NE(service.desktop_entry().find("Exec=\"/a/b\\\\$c\\\\\"d%%e\\\\\\\\f\"\n"), std::string::npos)
        << service.desktop_entry();
}

TEST(Autostart, AFileInPlaceOfTheFolderIsAClearError) {
    ConfigHome home;
    // A plain file sits where the autostart folder must go, so enable fails and its error names
    // the folder.
    std::ofstream(home.path + "/autostart") << "not a folder";
    AutostartService service("NV畅格", "com.norvu.desktop", "/usr/bin/x", {});
    auto enabled = service.enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().find("autostart"), std::string::npos);
}
