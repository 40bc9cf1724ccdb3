#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/services/store.hpp"
#include "fixture.hpp"
#include "platform/atomic_file.hpp"

using nlohmann::json;
using norvu::app::services::StoreService;

namespace {

struct StoreApp {
    explicit StoreApp(const std::string& folder) { t.add_store(folder); }
    std::pair<bool, json> call(const std::string& op, const json& args, const std::string& label = "convert-panel") {
        return t.call(op, args, label);
    }
    norvu::test::TestApp t;
};

}  // namespace

TEST(Store, TwoWindowsShareOneStoreAndSavesKeepEachOthersKeys) {
    norvu::test::TempDir folder{"norvu-store"};
    StoreApp app(folder.path);
    EXPECT_EQ(app.call("store.load", {{"path", "settings.json"}}, "convert-panel"),
              std::make_pair(true, json("settings.json")));
    EXPECT_EQ(app.call("store.load", {{"path", "settings.json"}}, "float-notify").first, true);
    EXPECT_TRUE(app.call("store.set", {{"path", "settings.json"}, {"key", "a"}, {"value", 1}}, "convert-panel").first);
    EXPECT_TRUE(
        app.call("store.set", {{"path", "settings.json"}, {"key", "b"}, {"value", {{"x", true}}}}, "float-notify")
            .first);
    EXPECT_TRUE(app.call("store.save", {{"path", "settings.json"}}, "float-notify").first);
    EXPECT_TRUE(app.call("store.save", {{"path", "settings.json"}}, "convert-panel").first);
    EXPECT_EQ(json::parse(folder.read("settings.json")), json({{"a", 1}, {"b", {{"x", true}}}}));
    EXPECT_EQ(app.call("store.get", {{"path", "settings.json"}, {"key", "a"}}, "float-notify").second,
              json::array({1, true}));
    EXPECT_EQ(app.call("store.get", {{"path", "settings.json"}, {"key", "zz"}}).second, json::array({nullptr, false}));
    EXPECT_EQ(app.call("store.keys", {{"path", "settings.json"}}).second, json::array({"a", "b"}));
    EXPECT_EQ(app.call("store.entries", {{"path", "settings.json"}}).second,
              json::parse(R"([["a",1],["b",{"x":true}]])"));
    EXPECT_EQ(app.call("store.length", {{"path", "settings.json"}}).second, json(2));
    EXPECT_EQ(app.call("store.delete", {{"path", "settings.json"}, {"key", "a"}}).second, json(true));
    EXPECT_EQ(app.call("store.has", {{"path", "settings.json"}, {"key", "a"}}).second, json(false));
    // Unsaved changes are not on disk; a reload brings back the saved content.
    EXPECT_TRUE(app.call("store.reload", {{"path", "settings.json"}}).first);
    EXPECT_EQ(app.call("store.has", {{"path", "settings.json"}, {"key", "a"}}).second, json(true));

    // A fresh start reads what was saved.
    StoreService fresh(folder.path, nullptr);
    ASSERT_TRUE(fresh.load("settings.json"));
    EXPECT_EQ(*fresh.get("settings.json", "b"), json::array({{{"x", true}}, true}));
}

TEST(Store, RefusesBadNamesUnloadedStoresAndMalformedArguments) {
    norvu::test::TempDir folder{"norvu-store"};
    StoreApp app(folder.path);
    for (const char* name : {"", "../x.json", "a/b.json", ".hidden", "x..json", "/etc/passwd", "名字.json"}) {
        auto [ok, answer] = app.call("store.load", {{"path", name}});
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(answer, json(std::string("invalid store name: ") + name));
    }
    EXPECT_EQ(app.call("store.get", {{"path", "never.json"}, {"key", "a"}}),
              std::make_pair(false, json("store never.json is not loaded")));
    EXPECT_FALSE(app.call("store.get", {{"path", 3}, {"key", "a"}}).first);
    EXPECT_FALSE(app.call("store.set", {{"path", "x.json"}, {"key", "a"}}).first);
    EXPECT_EQ(app.call("store.load", {{"path", "x.json"}}, "intruder"),
              std::make_pair(false, json("Command store.load not allowed by ACL")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST(Store, UnreadableFilesAreReportedAndKeptAside) {
    struct Case {
        std::string content;
    };
    // Nested deeper than any file of ours: its next save would overflow the stack.
    std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (const Case& c : {Case{"{\"a\": 1"}, Case{"[1, 2]"}, Case{"not json"}, Case{"\"text\""}, Case{deep}}) {
        norvu::test::TempDir folder{"norvu-store"};
        folder.write("settings.json", c.content);
        StoreService service(folder.path, nullptr);
        auto loaded = service.load("settings.json");
        ASSERT_FALSE(loaded) << c.content.substr(0, 40);
        EXPECT_NE(loaded.error().find("is not a JSON object"), std::string::npos);
        // The old bytes survive under the backup name; the store starts empty next time.
        bool kept = false;
        for (const auto& item : std::filesystem::directory_iterator(folder.path)) {
            if (item.path().filename().string().starts_with("settings.json.corrupt-"))
                kept = folder.read(item.path().filename()) == c.content;
        }
        EXPECT_TRUE(kept) << c.content.substr(0, 40);
        ASSERT_TRUE(service.load("settings.json"));
        EXPECT_EQ(*service.length("settings.json"), 0u);
    }
    norvu::test::TempDir folder{"norvu-store"};
    std::filesystem::create_directory(folder.path + "/settings.json");
    StoreService service(folder.path, nullptr);
    auto loaded = service.load("settings.json");
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("is a folder"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path + "/settings.json"));
}

TEST(Store, ABackupNameAlreadyTakenGetsANumberInTheStoresOwnFolder) {
    norvu::test::TempDir outer{"norvu-store"};
    const std::string folder = outer.path + "/a~b";
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/settings.json") << "not json";
    // Both names a backup made during the next few seconds could take are in use.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    for (long long second = now.count(); second < now.count() + 3; ++second) {
        for (std::string suffix : {"", "~2"})
            std::ofstream(folder + "/settings.json.corrupt-" + std::to_string(second) + suffix) << "older";
    }
    StoreService service(folder, nullptr);
    auto loaded = service.load("settings.json");
    ASSERT_FALSE(loaded);

    std::vector<std::string> kept;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(item.path());
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content == "not json") kept.push_back(item.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with(folder + "/settings.json.corrupt-")) << kept[0];
    EXPECT_TRUE(kept[0].ends_with("~3")) << kept[0];
    EXPECT_NE(loaded.error().find(kept[0]), std::string::npos) << loaded.error();
    std::vector<std::string> beside;
    for (const auto& item : std::filesystem::directory_iterator(outer.path)) beside.push_back(item.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"a~b"});
}

TEST(Store, NestingUpToTheBoundLoadsAndSavesWhole) {
    // Brackets inside strings, escaped quotes among them, are text, not nesting.
    std::string text = "{\"a\": " + std::string(127, '[') + "\"\\\"" + std::string(300, '[') + "\"" +
                       std::string(127, ']') + "}";
    norvu::test::TempDir folder{"norvu-store"};
    folder.write("settings.json", text);
    StoreService service(folder.path, nullptr);
    ASSERT_TRUE(service.load("settings.json"));
    ASSERT_TRUE(service.save("settings.json"));
    EXPECT_EQ(json::parse(folder.read("settings.json")), json::parse(text));
}

// A value the store file could not hold back is refused at set: saved, it
// would make the next start set the whole file aside as corrupt.
TEST(Store, SetRefusesAValueNestedDeeperThanTheFileHolds) {
    norvu::test::TempDir folder{"norvu-store"};
    StoreApp app(folder.path);
    ASSERT_TRUE(app.call("store.load", {{"path", "settings.json"}}).first);
    ASSERT_TRUE(app.call("store.set", {{"path", "settings.json"}, {"key", "kept"}, {"value", "yes"}}).first);
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    auto set = [&](std::size_t levels) {
        auto responder = std::make_shared<norvu::test::WaitingResponder>();
        std::string args = R"({"path": "settings.json", "key": "deep", "value": )" + nested(levels) + "}";
        app.t.platform->send_ipc({"convert-panel", "store.set", args, responder});
        return responder->wait();
    };
    const json refused =
        "invalid args `value` for command `store.set`: nested deeper than 127 levels, more than a "
        "store file holds";
    for (std::size_t levels : {128u, 129u, 100000u}) {
        EXPECT_EQ(set(levels), std::make_pair(false, refused)) << levels;
        EXPECT_EQ(app.call("store.has", {{"path", "settings.json"}, {"key", "deep"}}).second, json(false));
    }
    EXPECT_TRUE(set(127).first);
    ASSERT_TRUE(app.call("store.save", {{"path", "settings.json"}}).first);

    // The next start reads the whole file back.
    StoreService fresh(folder.path, nullptr);
    ASSERT_TRUE(fresh.load("settings.json"));
    EXPECT_EQ(*fresh.get("settings.json", "kept"), json::array({"yes", true}));
    EXPECT_EQ(fresh.get("settings.json", "deep")->at(0), json::parse(nested(127)));
}

TEST(Store, ACrashBeforeTheRenameLeavesTheOldContent) {
    norvu::test::TempDir folder{"norvu-store"};
    folder.write("settings.json", R"({"old":true})");
    auto temp = norvu::platform::write_temporary_beside(folder.path + "/settings.json", R"({"new":true})");
    ASSERT_TRUE(temp);
    StoreService service(folder.path, nullptr);
    ASSERT_TRUE(service.load("settings.json"));
    EXPECT_EQ(*service.keys("settings.json"), json::array({"old"}));
    // A save replaces the file whole, never leaving a half-written one.
    ASSERT_TRUE(service.set("settings.json", "more", 1));
    ASSERT_TRUE(service.save("settings.json"));
    EXPECT_EQ(json::parse(folder.read("settings.json")), json({{"old", true}, {"more", 1}}));
    struct stat info {};
    ASSERT_EQ(stat((folder.path + "/settings.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Store, ConcurrentSavesKeepEveryKey) {
    norvu::test::TempDir folder{"norvu-store"};
    StoreService service(folder.path, nullptr);
    ASSERT_TRUE(service.load("track.json"));
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 25; ++i) {
                ASSERT_TRUE(service.set("track.json", "k" + std::to_string(w) + "-" + std::to_string(i), i));
                ASSERT_TRUE(service.save("track.json"));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(json::parse(folder.read("track.json")).size(), 100u);
}

TEST(Store, SessionTokensLiveInTheKeychainOnly) {
    norvu::test::TempDir folder{"norvu-store"};
    // The platform's in-memory keychain, kept across the service's restarts.
    norvu::test::TestApp t;
    auto keychain = t.platform->keychain("test");
    auto& memory = t.platform->memory_keychain();
    // A pair left in the file by an older version moves to the keychain.
    folder.write("auth.json", R"({"device_id":"d-1","token":"t-old","refresh_token":"r-old"})");
    {
        StoreService service(folder.path, keychain);
        ASSERT_TRUE(service.load("auth.json"));
        EXPECT_EQ(json::parse(folder.read("auth.json")), json({{"device_id", "d-1"}}));
        EXPECT_EQ(memory.items(), (std::map<std::string, std::string>{{"refresh_token", "r-old"}, {"token", "t-old"}}));
        EXPECT_EQ(*service.get("auth.json", "token"), json::array({"t-old", true}));
        ASSERT_TRUE(service.set("auth.json", "token", "t-new"));
        ASSERT_TRUE(service.save("auth.json"));
        EXPECT_EQ(folder.read("auth.json").find("t-new"), std::string::npos);
        EXPECT_EQ(memory.items().at("token"), "t-new");
    }
    {
        StoreService service(folder.path, keychain);
        ASSERT_TRUE(service.load("auth.json"));
        EXPECT_EQ(*service.keys("auth.json"), json::array({"device_id", "token", "refresh_token"}));
        ASSERT_TRUE(service.remove("auth.json", "refresh_token"));
        EXPECT_FALSE(memory.items().count("refresh_token"));
        ASSERT_TRUE(service.clear("auth.json"));
        EXPECT_TRUE(memory.items().empty());
    }
    // Only auth.json's two entries are secrets.
    StoreService service(folder.path, keychain);
    ASSERT_TRUE(service.load("settings.json"));
    ASSERT_TRUE(service.set("settings.json", "token", "plain"));
    ASSERT_TRUE(service.save("settings.json"));
    EXPECT_EQ(json::parse(folder.read("settings.json")), json({{"token", "plain"}}));
    EXPECT_TRUE(memory.items().empty());
}

TEST(Store, WithoutAKeychainTokensStayInMemory) {
    norvu::test::TempDir folder{"norvu-store"};
    // The platform's in-memory keychain, unreachable as without a Secret Service.
    norvu::test::TestApp t;
    auto keychain = t.platform->keychain("test");
    auto& memory = t.platform->memory_keychain();
    memory.reachable(false);
    folder.write("auth.json", R"({"device_id":"d-1","token":"t-old"})");
    testing::internal::CaptureStderr();
    StoreService service(folder.path, keychain);
    ASSERT_TRUE(service.load("auth.json"));
    ASSERT_TRUE(service.set("auth.json", "refresh_token", "r-1"));
    ASSERT_TRUE(service.save("auth.json"));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[store] 系统钥匙串不可用"), std::string::npos);
    EXPECT_EQ(log.find("t-old"), std::string::npos);
    EXPECT_EQ(json::parse(folder.read("auth.json")), json({{"device_id", "d-1"}}));
    EXPECT_EQ(*service.get("auth.json", "token"), json::array({"t-old", true}));
    EXPECT_EQ(*service.get("auth.json", "refresh_token"), json::array({"r-1", true}));
}

// A save killed between its temporary and the rename leaves the temporary;
// the next load removes exactly those of the store's own file.
TEST(Store, LoadingRemovesTheFilesOwnLeftoverTemporariesOnly) {
    norvu::test::TempDir folder{"norvu-store"};
    folder.write("settings.json", R"({"a":1})");
    const std::vector<std::string> leftovers = {".settings.json.tmp-Ab12Cd", ".settings.json.tmp-000000"};
    const std::vector<std::string> kept = {".settings.json.tmp-Ab12C",  ".settings.json.tmp-Ab12Cd7",
                                           ".settings.json.tmp-Ab-2Cd", ".other.json.tmp-Ab12Cd",
                                           "settings.json.tmp-Ab12Cd",  ".settings.json.corrupt-1"};
    for (const auto& file : leftovers) folder.write(file, "{\"torn\":");
    for (const auto& file : kept) folder.write(file, "x");
    std::filesystem::create_directory(folder.path + "/.settings.json.tmp-Dir123");
    std::filesystem::create_directory(folder.path + "/sub");
    folder.write("sub/.settings.json.tmp-Ab12Cd", "x");

    StoreService service(folder.path, nullptr);
    ASSERT_TRUE(service.load("settings.json"));
    for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(folder.path + "/" + file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(folder.path + "/" + file)) << file;
    EXPECT_TRUE(std::filesystem::is_directory(folder.path + "/.settings.json.tmp-Dir123"));
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/sub/.settings.json.tmp-Ab12Cd"));
    EXPECT_EQ(*service.get("settings.json", "a"), json::array({1, true}));
}
