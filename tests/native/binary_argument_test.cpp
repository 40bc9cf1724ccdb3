// Byte arrays that arrive as bytes beside the JSON arguments (the bridge's
// binary road): every command and service must answer exactly as it would to
// the same bytes sent as a JSON array of integers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "app/commands/byte_arguments.hpp"
#include "app/commands/dispatcher.hpp"
#include "fixture.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Sends one request from the "convert-panel" window, with the JSON arguments as text and the bytes
// beside them under `name`; the recording responder keeps the answer and how many times it came.
std::shared_ptr<norvu::test::RecordingResponder> invoke_with_bytes(norvu::test::TestApp& app,
                                                                   const std::string& command, const json& args,
                                                                   const std::string& name,
                                                                   std::vector<uint8_t> bytes) {
    auto responder = std::make_shared<norvu::test::RecordingResponder>();
    norvu::platform::IpcRequest request{"convert-panel", command, args.dump(), responder};
    request.binary = std::make_shared<norvu::platform::IpcBinaryArgument>(
        norvu::platform::IpcBinaryArgument{name, std::move(bytes)});
    app.platform->send_ipc(std::move(request));
    return responder;
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BinaryArgument, SavesTheBytesAsSent) {
    norvu::test::TempDir dir;
    norvu::test::TestApp app;
    // The bytes are i*31 + (i >> 8); the shift makes each 256-byte block differ from the one
    // before it (byte 0 is 0, byte 256 is 1), so a block written in the wrong place is caught.
    std::vector<uint8_t> bytes(300000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    auto answer = invoke_with_bytes(app, "save_downloaded_file", {{"fileName", "报告.pdf"}, {"downloadDir", dir.path}},
                                    "bytes", bytes);
    ASSERT_TRUE(answer->ok) << answer->json;
    EXPECT_EQ(answer->answers, 1);
    // With the name free, the saved path is the requested name in the requested folder.
    EXPECT_EQ(json::parse(answer->json)["path"], (dir / "报告.pdf").string());
    EXPECT_EQ(read_file(dir / "报告.pdf"), std::string(bytes.begin(), bytes.end()));
}

TEST(BinaryArgument, AnswersAsTheEqualJsonArrayDoes) {
    struct Case {
        const char* what;
        const char* command;
        json args;  // without the byte argument
        const char* name;
    };
    // Each case leaves out the byte argument, which is added either way below; the cases cover a
    // failure beside the bytes, bytes under a key read as another type, a key nobody reads, a
    // service operation and an unknown command.
    const Case cases[] = {
        {"a required key missing beside the bytes", "save_downloaded_file", json::object(), "bytes"},
        {"a wrong type beside the bytes", "save_downloaded_file", {{"fileName", 3}}, "bytes"},
        {"bytes where a string is read", "save_downloaded_file", {{"bytes", {1}}}, "fileName"},
        {"bytes where a boolean is read", "set_autostart_enabled", json::object(), "enabled"},
        {"a key the command does not read", "get_app_version", json::object(), "bytes"},
        {"a service operation", "app.version", json::object(), "bytes"},
        {"an unknown command", "no_such_command", json::object(), "bytes"},
    };
    const std::vector<uint8_t> bytes{0, 1, 127, 255};
    for (const auto& item : cases) {
        // A fresh app per case, so nothing one case saves or changes reaches the next.
        norvu::test::TestApp app;
        json as_array = item.args;
        // The same bytes as a JSON array of integers give the expected answer; the binary request
        // must match its success and text and answer once.
        as_array[item.name] = bytes;
        auto expected = app.invoke(item.command, as_array.dump());
        auto answer = invoke_with_bytes(app, item.command, item.args, item.name, bytes);
        EXPECT_EQ(answer->answers, 1) << item.what;
        EXPECT_EQ(answer->ok, expected->ok) << item.what;
        EXPECT_EQ(answer->json, expected->json) << item.what;
    }
}

TEST(BinaryArgument, ServicesSeeTheArrayOfIntegers) {
    norvu::test::TestApp app;
    norvu::platform::WindowSettings panel;
    panel.label = "convert-panel";
    ASSERT_TRUE(app.platform->create_window(panel).has_value());
    // The bytes reach event.emit's payload as the JSON array [0, 200, 255]; the window is created
    // first so the event is recorded in its state.
    auto answer = invoke_with_bytes(app, "event.emit", {{"event", "norvu:bytes"}}, "payload", {0, 200, 255});
    ASSERT_TRUE(answer->ok) << answer->json;
    const auto& events = app.platform->window("convert-panel")->state().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::parse(events[0].payload_json), (json{0, 200, 255}));
}

TEST(BinaryArgument, SplicedArraysKeepTheRestOfTheObject) {
    using norvu::app::commands::with_byte_array;
    const std::vector<uint8_t> bytes{0, 9, 10, 99, 100, 255};
    // with_byte_array adds the key to the JSON text itself. Spaces around the braces, a string
    // holding "{]" and a nested object must all survive, and the quote in the key must come out
    // escaped; comparing the parsed objects checks all of it.
    for (const std::string args : {"{}", " { } ", R"({"a": 1, "s": "{]"})", R"( {"x":{"y":[]}} )"}) {
        json expected = json::parse(args);
        expected["k\"ey"] = bytes;
        EXPECT_EQ(json::parse(with_byte_array(args, "k\"ey", bytes)), expected) << args;
    }
}

}  // namespace

namespace {

// Like invoke_with_bytes, but the byte argument holds no bytes, only a stream the test feeds
// afterwards; the waiting responder's wait() blocks until the answer comes.
std::shared_ptr<norvu::test::WaitingResponder> invoke_arriving(norvu::test::TestApp& app, const json& args,
                                                               std::shared_ptr<norvu::platform::BodyStream> body) {
    auto responder = std::make_shared<norvu::test::WaitingResponder>();
    norvu::platform::IpcRequest request{"convert-panel", "save_downloaded_file", args.dump(), responder};
    request.binary = std::make_shared<norvu::platform::IpcBinaryArgument>(
        norvu::platform::IpcBinaryArgument{"bytes", {}, std::move(body)});
    app.platform->send_ipc(std::move(request));
    return responder;
}

}  // namespace

TEST(BinaryArgument, BytesStillArrivingAreWrittenAsTheyComeAndNamedOnlyWhenWhole) {
    norvu::test::TempDir dir;
    norvu::test::TestApp app;
    // streams_bytes says which command and argument pairs take their bytes as they arrive;
    // event.emit's payload is not one of them.
    EXPECT_TRUE(norvu::app::commands::streams_bytes("save_downloaded_file", "bytes"));
    EXPECT_FALSE(norvu::app::commands::streams_bytes("event.emit", "bytes"));
    // 3 MiB and 5 bytes in 64 KiB pieces make 48 full pieces and a last one of 5 bytes; the folder
    // is checked empty after the first and the last append.
    std::string bytes(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 8));
    auto body = std::make_shared<norvu::platform::BodyStream>();
    auto answer = invoke_arriving(app, {{"fileName", "报告.pdf"}, {"downloadDir", dir.path}}, body);
    for (std::size_t at = 0; at < bytes.size(); at += 65536) {
        body->append(std::string_view(bytes).substr(at, 65536));
        // Nothing is seen under any name while the bytes arrive.
        if (at == 0 || at + 65536 >= bytes.size()) {
            EXPECT_TRUE(fs::is_empty(dir.path));
        }
    }
    // Someone else takes the name meanwhile: theirs stays, and the save takes the next number.
    int theirs = open((dir / "报告.pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(theirs, 0);
    ASSERT_EQ(write(theirs, "theirs", 6), 6);
    close(theirs);
    body->finish();
    EXPECT_EQ(answer->wait(),
              std::make_pair(true, json({{"fileName", "报告 (1).pdf"}, {"path", (dir / "报告 (1).pdf").string()}})));
    EXPECT_TRUE(read_file(dir / "报告 (1).pdf") == bytes);
    EXPECT_EQ(read_file(dir / "报告.pdf"), "theirs");
    // Exactly two files remain, theirs and the save, so nothing partial or temporary is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), 2);
}

TEST(BinaryArgument, ArrivingBytesThatAreCutOrNotTakenLeaveNoFile) {
    norvu::test::TempDir dir;
    norvu::test::TestApp app;
    auto cut = std::make_shared<norvu::platform::BodyStream>();
    auto answer = invoke_arriving(app, {{"fileName", "a.pdf"}, {"downloadDir", dir.path}}, cut);
    cut->append("part");
    // A stream that fails after some bytes answers with its own message and leaves the folder
    // empty.
    cut->fail("message refused");
    EXPECT_EQ(answer->wait(), std::make_pair(false, json("message refused")));
    EXPECT_TRUE(fs::is_empty(dir.path));

    // A write that fails: its text, nothing left under the name.
    std::pair<bool, json> outcome;
    {
        // The limit holds only inside this block, so later saves are not cut short. Four appends
        // of 3000 bytes (12000) pass 4096, the write fails with the system's too-large text, and
        // no file remains.
        norvu::test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.in_force());
        auto big = std::make_shared<norvu::platform::BodyStream>();
        auto too_large = invoke_arriving(app, {{"fileName", "big.pdf"}, {"downloadDir", dir.path}}, big);
        for (int i = 0; i < 4; ++i) big->append(std::string(3000, 'A'));
        big->finish();
        outcome = too_large->wait();
    }
    EXPECT_EQ(outcome, std::make_pair(false, json("File too large (os error 27)")));
    EXPECT_TRUE(fs::is_empty(dir.path));

    // Refused before any byte is taken: the answer the whole body would get,
    // and what still comes is let go.
    std::ofstream(dir / "plain") << "x";
    // A download folder that is a plain file and a file name of the wrong type are both refused
    // before the body is read. The message need only start with the expected text, and the unread
    // body must end up abandoned.
    for (const auto& [args, error] :
         {std::pair<json, std::string>{{{"fileName", "a.pdf"}, {"downloadDir", (dir / "plain").string()}},
                                       "File exists (os error 17)"},
          {{{"fileName", 7}, {"downloadDir", dir.path}}, "invalid args `fileName`"}}) {
        auto body = std::make_shared<norvu::platform::BodyStream>();
        auto [ok, refusal] = invoke_arriving(app, args, body)->wait();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(refusal.get<std::string>().starts_with(error)) << refusal;
        EXPECT_TRUE(body->abandoned());
    }
    // Only "plain" remains: neither refusal created a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), 1);
}
