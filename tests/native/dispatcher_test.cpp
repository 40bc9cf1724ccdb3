#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/commands/dispatcher.hpp"
#include "fixture.hpp"

using norvu::app::commands::command_table;
using norvu::app::commands::find_command;
using norvu::app::commands::find_entry;
using norvu::app::commands::read_arguments;

TEST(CommandTable, HoldsTheNineteenCommandsOnce) {
    std::set<std::string> names;
    for (const auto& spec : command_table()) names.insert(spec.name);
    EXPECT_EQ(command_table().size(), 19u);
    EXPECT_EQ(names.size(), 19u);
    for (const auto& name : names) {
        EXPECT_GE(name.size(), 9u) << name;
        EXPECT_LE(name.size(), 29u) << name;
    }
}

TEST(Dispatcher, NamesOutsideTheTableAreNotFound) {
    norvu::test::TestApp app;
    for (std::string name : {"Get_App_Version", "get_app_version ", " get_app_version", "get_app", "",
                             "GET_APP_VERSION", "get_app_version\n"}) {
        auto answer = app.invoke(name);
        EXPECT_EQ(answer->answers, 1) << name;
        EXPECT_FALSE(answer->ok) << name;
        EXPECT_EQ(answer->json, nlohmann::json("command " + name + " not found").dump()) << name;
    }
}

TEST(Dispatcher, VersionIgnoresUnknownArguments) {
    norvu::test::TestApp app;
    auto answer = app.invoke("get_app_version", R"({"x": 1, "settings": "junk", "path": null})");
    EXPECT_EQ(answer->answers, 1);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json, "\"1.0.4\"");
}

struct ArgumentCase {
    const char* command;
    const char* args;
    const char* error;  // nullptr: readable
};

class ReadArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ReadArguments, FollowsTheTable) {
    const auto& c = GetParam();
    const auto* spec = find_entry(c.command);
    ASSERT_NE(spec, nullptr);
    auto args = read_arguments(*spec, c.args);
    if (c.error == nullptr) {
        EXPECT_TRUE(args.has_value()) << args.error();
    } else {
        ASSERT_FALSE(args.has_value());
        EXPECT_EQ(args.error(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadArguments,
    ::testing::Values(
        ArgumentCase{"open_convert_panel", R"({"autoParseLink": "true"})",
                     "invalid args `autoParseLink` for command `open_convert_panel`: invalid type: string \"true\", "
                     "expected a boolean"},
        ArgumentCase{"open_convert_panel", R"({})", nullptr},
        ArgumentCase{"open_convert_panel", R"({"autoParseLink": null})", nullptr},
        ArgumentCase{"set_float_notify_expanded", R"({"preservePosition": 7})",
                     "invalid args `expanded` for command `set_float_notify_expanded`: command "
                     "set_float_notify_expanded missing required key expanded"},
        ArgumentCase{"set_float_notify_expanded", R"({"expanded": true, "preservePosition": "no"})",
                     "invalid args `preservePosition` for command `set_float_notify_expanded`: invalid type: string "
                     "\"no\", expected a boolean"},
        ArgumentCase{"select_download_dir", R"({})", nullptr},
        ArgumentCase{"select_download_dir", R"({"currentDir": null})", nullptr},
        ArgumentCase{"restore_float_notify_position", R"({"x": 3000000000, "y": 0})",
                     "invalid args `x` for command `restore_float_notify_position`: invalid value: integer "
                     "`3000000000`, expected i32"},
        ArgumentCase{"restore_float_notify_position", R"({"x": 10.0, "y": 0})",
                     "invalid args `x` for command `restore_float_notify_position`: invalid type: floating point "
                     "`10.0`, expected i32"},
        ArgumentCase{"restore_float_notify_position", R"({"x": -2147483648, "y": 2147483647})", nullptr},
        ArgumentCase{"restore_float_notify_position", R"({"x": 1, "y": null})",
                     "invalid args `y` for command `restore_float_notify_position`: invalid type: null, expected i32"},
        ArgumentCase{"save_downloaded_file", R"({"fileName": "a.pdf", "bytes": [0, 255, 256]})",
                     "invalid args `bytes` for command `save_downloaded_file`: invalid value: integer `256`, "
                     "expected u8"},
        ArgumentCase{"save_downloaded_file", R"({"fileName": "a.pdf", "bytes": [1.5]})",
                     "invalid args `bytes` for command `save_downloaded_file`: invalid type: floating point `1.5`, "
                     "expected u8"},
        ArgumentCase{"save_downloaded_file", R"({"fileName": "a.pdf", "bytes": [-1]})",
                     "invalid args `bytes` for command `save_downloaded_file`: invalid value: integer `-1`, expected "
                     "u8"},
        ArgumentCase{"save_downloaded_file", R"({"bytes": "x", "downloadDir": 3})",
                     "invalid args `fileName` for command `save_downloaded_file`: command save_downloaded_file "
                     "missing required key fileName"},
        ArgumentCase{"save_downloaded_file", R"({"fileName": "a", "bytes": [], "downloadDir": null})", nullptr},
        ArgumentCase{"save_downloaded_file", R"({"fileName": "a", "bytes": {"fetchedBody": 4}})",
                     "invalid args `bytes` for command `save_downloaded_file`: invalid type: map, expected a "
                     "sequence"},
        ArgumentCase{"http.fetch_save_body", R"({"fileName": "a", "rid": 4, "downloadDir": null})", nullptr},
        ArgumentCase{"http.fetch_save_body", R"({"rid": 4, "downloadDir": 3})",
                     "invalid args `fileName` for command `http.fetch_save_body`: command http.fetch_save_body "
                     "missing required key fileName"},
        ArgumentCase{"http.fetch_save_body", R"({"fileName": "a", "rid": -1})",
                     "invalid args `rid` for command `http.fetch_save_body`: invalid value: integer `-1`, expected "
                     "u64"},
        ArgumentCase{"http.fetch_save_body", R"({"fileName": "a", "rid": 4.0})",
                     "invalid args `rid` for command `http.fetch_save_body`: invalid type: floating point `4.0`, "
                     "expected u64"},
        ArgumentCase{"http.fetch_save_body", R"({"fileName": "a", "rid": 4, "downloadDir": 3})",
                     "invalid args `downloadDir` for command `http.fetch_save_body`: invalid type: integer `3`, "
                     "expected a string"},
        ArgumentCase{"set_ai_share_hosts", R"({"hosts": ["a.com", 1]})",
                     "invalid args `hosts` for command `set_ai_share_hosts`: invalid type: integer `1`, expected a "
                     "string"},
        ArgumentCase{"apply_convert_shortcuts", R"({"bindings": [{"format": "pdf"}]})",
                     "invalid args `bindings` for command `apply_convert_shortcuts`: missing field `accelerator`"},
        ArgumentCase{"apply_convert_shortcuts", R"({"bindings": [{"format": "pdf", "accelerator": ""}]})", nullptr},
        ArgumentCase{"set_app_settings", R"({"settings": {"clipboardListening": true}})",
                     "invalid args `settings` for command `set_app_settings`: missing field `floatNotify`"},
        ArgumentCase{"set_app_settings", R"({"settings": "on"})",
                     "invalid args `settings` for command `set_app_settings`: invalid type: string \"on\", expected "
                     "struct AppSettings"},
        ArgumentCase{"set_app_settings", R"({"settings": [true]})",
                     "invalid args `settings` for command `set_app_settings`: invalid length 1, expected struct "
                     "AppSettings with 3 elements"},
        ArgumentCase{"set_app_settings", R"({"settings": {"clipboardListening": true, "floatNotify": false}})",
                     nullptr},
        ArgumentCase{"install_update", R"({"anything": [1, 2]})", nullptr}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) {
        std::string name = info.param.command;
        std::replace(name.begin(), name.end(), '.', '_');
        return name + "_" + std::to_string(info.index);
    });
