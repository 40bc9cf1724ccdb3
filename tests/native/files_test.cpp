/*
 * Tests the native file commands by sending them through TestApp as page requests and then
 * checking the replies and the files on disk. The commands covered are saving a download under a
 * free name, reading byte arguments, finding and picking the download folder, and opening or
 * revealing a path. Helpers here swap environment variables for a scope, build save arguments with
 * raw byte text, and place an `xdg-open` script first on PATH so the opener's arguments and exit
 * status are under the test's control. Pure naming rules are checked directly through
 * `name_candidate` and `requested_name`.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commands/byte_arguments.hpp"
#include "app/commands/dispatcher.hpp"
#include "core/json_reader.hpp"
#include "app/commands/saving.hpp"
#include "fixture.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using norvu::app::commands::name_candidate;
using norvu::app::commands::requested_name;

namespace {

// Sets or unsets one environment variable for its lifetime, then puts back the earlier value, or
// removes the variable if it had none.
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    EnvGuard(std::string key, const std::optional<std::string>& value) : name(std::move(key)) {
        // The old value is copied into a string before `setenv`, because a later `setenv` may
        // invalidate the pointer that `getenv` returned.
        if (const char* was = std::getenv(name.c_str())) old = was;
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    ~EnvGuard() {
        if (old) {
            setenv(name.c_str(), old->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

// Returns the whole file as raw bytes, or "" when the file cannot be opened, because the iterator
// then starts at end.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted, so comparisons do not depend on the order the directory lists its entries in.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `bytes` is spliced in as raw text after the opening brace, so tests can send arrays that
// nlohmann would never produce. For example, `save_args("a", "/d")` gives `{"bytes": [104, 105],
// "downloadDir":"/d","fileName":"a"}`. The default bytes are the ASCII codes of "hi", which the
// save tests read back.
std::string save_args(const std::string& name, const std::string& dir, const std::string& bytes = "[104, 105]") {
    return json::object({{"fileName", name}, {"downloadDir", dir}}).dump().insert(1, "\"bytes\": " + bytes + ", ");
}

}  // namespace

// `n` is the number to add (0 keeps the name as given), `limit` is the longest allowed name in
// bytes, and `expected` is nullopt when no name is produced.
struct CandidateCase {
    const char* name;
    uint64_t n;
    size_t limit;
    std::optional<std::string> expected;
};

class NameCandidate : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(NameCandidate, FollowsTheFreeNameRule) {
    const auto& c = GetParam();
    EXPECT_EQ(name_candidate(c.name, c.n, c.limit), c.expected) << c.name << " n=" << c.n;
}

// The cases show these rules. The number goes before the last dot ("archive.tar (1).gz"). A
// leading-dot name such as ".env" is all stem. A trailing dot is dropped once a number is added.
// "", "." and ".." give nothing at n=0 and a fixed fallback stem from n=1 on. Lengths count UTF-8
// bytes: "畅 (1).md" is 3+4+3=10 bytes, so a limit of 12 leaves room for one 畅 but not two (13
// bytes). "a (1).very" shows the extension being cut once the stem is down to one letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameCandidate,
    ::testing::Values(
        CandidateCase{"report.docx", 0, 255, "report.docx"}, CandidateCase{"report.docx", 1, 255, "report (1).docx"},
        CandidateCase{"report.docx", 12, 255, "report (12).docx"},
        CandidateCase{"report (1).docx", 1, 255, "report (1) (1).docx"},
        CandidateCase{"archive.tar.gz", 1, 255, "archive.tar (1).gz"}, CandidateCase{"notes", 1, 255, "notes (1)"},
        CandidateCase{".env", 0, 255, ".env"}, CandidateCase{".env", 1, 255, ".env (1)"},
        CandidateCase{"memo.", 0, 255, "memo."}, CandidateCase{"memo.", 1, 255, "memo (1)"},
        CandidateCase{"..x", 1, 255, ". (1).x"}, CandidateCase{"", 0, 255, std::nullopt},
        CandidateCase{".", 0, 255, std::nullopt}, CandidateCase{"..", 0, 255, std::nullopt},
        CandidateCase{"", 1, 255, "NV畅格 (1)"}, CandidateCase{"..", 3, 255, "NV畅格 (3)"},
        // Near the name limit the stem gives way, never inside a character.
        CandidateCase{"abcdefgh.pdf", 1, 12, "abcd (1).pdf"}, CandidateCase{"abcdefgh.pdf", 0, 10, "abcdef.pdf"},
        CandidateCase{"畅畅畅.md", 1, 12, "畅 (1).md"}, CandidateCase{"畅畅畅.md", 1, 13, "畅畅 (1).md"},
        CandidateCase{"a.verylongextension", 1, 10, "a (1).very"}));

struct RequestedCase {
    std::string file_name;
    std::string expected;
};

class RequestedName : public ::testing::TestWithParam<RequestedCase> {};

// The cases show that only the text after the last "/" counts, and a trailing "/" is ignored
// ("dir/" gives "dir"). The NUL cases use an explicit length so the NUL and what follows it stay
// in the string: the name after the last "/" is kept and the NUL is not.
TEST_P(RequestedName, IsTheLastComponent) { EXPECT_EQ(requested_name(GetParam().file_name), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, RequestedName,
                         ::testing::Values(RequestedCase{"report.docx", "report.docx"},
                                           RequestedCase{"sub/report.docx", "report.docx"},
                                           RequestedCase{"/other/report.docx", "report.docx"},
                                           RequestedCase{"a/../../b", "b"}, RequestedCase{"../..", ".."},
                                           RequestedCase{"dir/", "dir"}, RequestedCase{"/", ""},
                                           RequestedCase{std::string("evil\0/../x.pdf", 14), "x.pdf"},
                                           RequestedCase{std::string("../\0.bashrc", 11), ".bashrc"}));

// Saves into one folder over and over, so each step sees the files left by the steps before it.
// "sub/report.docx" loses its folder part and takes the next free number (3). "" starts at (1),
// because at n=0 it has no name.
TEST(SaveDownloadedFile, PicksFreeNamesAndWritesTheBytes) {
    norvu::test::TempDir dir;
    norvu::test::TestApp app;
    struct Step {
        std::string name;
        std::string expected;
    };
    for (const Step& step :
         {Step{"report.docx", "report.docx"}, Step{"report.docx", "report (1).docx"},
          Step{"report.docx", "report (2).docx"}, Step{"sub/report.docx", "report (3).docx"}, Step{"", "NV畅格 (1)"},
          Step{".", "NV畅格 (2)"}, Step{"..", "NV畅格 (3)"}, Step{".env", ".env"}, Step{".env", ".env (1)"},
          Step{"memo.", "memo."}, Step{"memo.", "memo (1)"}, Step{"a/../../b", "b"}}) {
        // `invoke` returns at once, and the reply is read from the recording responder straight
        // after.
        auto answer = app.invoke("save_downloaded_file", save_args(step.name, dir.str()));
        ASSERT_TRUE(answer->ok) << step.name << ": " << answer->json;
        json saved = json::parse(answer->json);
        EXPECT_EQ(saved["fileName"], step.expected) << step.name;
        EXPECT_EQ(saved["path"], dir.str() + "/" + step.expected);
        EXPECT_EQ(read_file(dir / step.expected), "hi");
        // Index 2 is just past `{"`, so the reply's first key must be fileName.
        EXPECT_EQ(answer->json.find("fileName"), 2u) << "fileName comes first";
    }
    // Nothing outside the folder.
    EXPECT_FALSE(fs::exists(fs::path(dir.path).parent_path() / "b"));
    // The lowest free number is taken again once a file is gone.
    fs::remove(dir / "report (1).docx");
    // With report.docx, (2) and (3) still present and (1) removed, the search from 1 upward stops
    // at (1).
    auto again = app.invoke("save_downloaded_file", save_args("report.docx", dir.str()));
    EXPECT_EQ(json::parse(again->json)["fileName"], "report (1).docx");
}

// The link dangles into another folder. Its name still counts as taken, so the save goes to
// "report (1).pdf", and the link target must never come into being.
TEST(SaveDownloadedFile, NeverFollowsALinkOutOfTheFolder) {
    norvu::test::TempDir dir, outside;
    fs::create_symlink(outside / "target.pdf", dir / "report.pdf");
    norvu::test::TestApp app;
    auto answer = app.invoke("save_downloaded_file", save_args("report.pdf", dir.str()));
    ASSERT_TRUE(answer->ok) << answer->json;
    EXPECT_EQ(json::parse(answer->json)["fileName"], "report (1).pdf");
    EXPECT_FALSE(fs::exists(outside / "target.pdf"));
}

// HOME points at the temp folder, and XDG_CONFIG_HOME at a folder with no user-dirs file in it.
// With XDG_DOWNLOAD_DIR unset, the default folder is HOME/Downloads.
TEST(SaveDownloadedFile, ChoosesAndCreatesTheFolder) {
    norvu::test::TempDir dir;
    EnvGuard home("HOME", dir.str());
    EnvGuard config("XDG_CONFIG_HOME", dir.str() + "/config");
    EnvGuard variable("XDG_DOWNLOAD_DIR", std::nullopt);
    norvu::test::TestApp app;

    // Blanks around a folder ending in "/": trimmed, joined with one "/".
    auto spaced = app.invoke("save_downloaded_file", save_args("a.md", "  " + dir.str() + "/deep/er/  "));
    ASSERT_TRUE(spaced->ok) << spaced->json;
    // "deep/er" did not exist before this call, so missing folders are created on the way down.
    EXPECT_EQ(json::parse(spaced->json)["path"], dir.str() + "/deep/er/a.md");

    // Blank or absent folder: the Downloads folder, created on demand.
    auto blank = app.invoke("save_downloaded_file", save_args("a.md", " \t "));
    ASSERT_TRUE(blank->ok) << blank->json;
    EXPECT_EQ(json::parse(blank->json)["path"], dir.str() + "/Downloads/a.md");
    // With no downloadDir and an empty byte array, a.md already exists from the call above, so the
    // save takes a (1).md.
    auto absent = app.invoke("save_downloaded_file", R"({"fileName": "a.md", "bytes": []})");
    EXPECT_EQ(json::parse(absent->json)["path"], dir.str() + "/Downloads/a (1).md");
    // An empty byte array still writes a file, of zero length.
    EXPECT_EQ(fs::file_size(dir / "Downloads/a (1).md"), 0u);

    // A relative folder is refused rather than resolved against wherever we run.
    auto relative = app.invoke("save_downloaded_file", save_args("a.md", "docs/out"));
    EXPECT_FALSE(relative->ok);
    // The refusal reaches the page as a JSON string.
    EXPECT_EQ(relative->json, json("下载文件夹必须是绝对路径").dump());

    // A file in the folder's place: the system's text, nothing written.
    std::ofstream(dir / "plain") << "x";
    auto blocked = app.invoke("save_downloaded_file", save_args("a.md", dir.str() + "/plain"));
    EXPECT_FALSE(blocked->ok);
    // os error 17 is EEXIST: a regular file stands where the folder would be created.
    EXPECT_EQ(blocked->json, json("File exists (os error 17)").dump());
    auto below = app.invoke("save_downloaded_file", save_args("a.md", dir.str() + "/plain/sub"));
    // os error 20 is ENOTDIR: a path component below a regular file.
    EXPECT_EQ(below->json, json("Not a directory (os error 20)").dump());
    EXPECT_EQ(read_file(dir / "plain"), "x");
}

// Each value is out of byte range, in float or exponent form, negative, a string or not an array.
// Each must be refused with the argument-error text.
TEST(SaveDownloadedFile, UnreadableBytesWriteNothing) {
    norvu::test::TempDir dir;
    norvu::test::TestApp app;
    for (std::string bytes : {"[1, 256]", "[1.0]", "[-1]", "[\"1\"]", "[1e2]", "{}", "null", R"({"fetchedBody": 1})"}) {
        auto answer = app.invoke("save_downloaded_file", save_args("a.bin", dir.str() + "/new", bytes));
        EXPECT_FALSE(answer->ok) << bytes;
        EXPECT_TRUE(answer->json.starts_with("\"invalid args `bytes` for command `save_downloaded_file`"))
            << answer->json;
    }
    // "new" is never created, so the arguments are checked before the folder is made.
    EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(SaveDownloadedFile, AFailedWriteLeavesNoPartialFile) {
    norvu::test::TempDir dir;
    norvu::test::TestApp app;
    // Builds `[65,65,...,65 ]` with 10000 entries. Each four-character slot after "[" becomes
    // "65,", or "65 " for the last, giving 10000 bytes against the 4096-byte limit below.
    std::string big = "[" + std::string(10000 * 4 - 1, ' ') + "]";
    for (size_t i = 0; i < 10000; ++i) big.replace(1 + i * 4, 3, i + 1 < 10000 ? "65," : "65 ");
    // Declared outside the block so the reply outlives the limit, which is lifted when the block
    // ends.
    std::shared_ptr<norvu::test::RecordingResponder> answer;
    {
        norvu::test::FileSizeLimit limit(4096);
        // Without the limit this test would prove nothing, so it stops here.
        ASSERT_TRUE(limit.in_force());
        answer = app.invoke("save_downloaded_file", save_args("big.pdf", dir.str(), big));
    }
    EXPECT_FALSE(answer->ok);
    // os error 27 is EFBIG. The limit turns the oversize write into this error instead of a
    // signal.
    EXPECT_EQ(answer->json, json("File too large (os error 27)").dump());
    // The folder is empty: no partial file and no other leftover.
    EXPECT_TRUE(names_in(dir.path).empty());
}

// A full volume and a read-only one, mounted in a private mount namespace of
// a child process (needs CAP_SYS_ADMIN; skipped without it).
TEST(SaveDownloadedFile, FullAndReadOnlyVolumes) {
    norvu::test::TempDir dir;
    fs::create_directories(dir / "full");
    fs::create_directories(dir / "ro");
    std::ofstream(dir / "ro" / "kept.txt") << "kept";
    // The child cannot report through gtest, so it sends its results to the parent as lines over
    // this pipe.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // The `(void)!` discards write's result without a warn_unused_result warning.
        auto say = [&](const std::string& line) { (void)!write(report[1], (line + "\n").data(), line.size() + 1); };
        // A private mount namespace is made, and "/" is marked private recursively so these mounts
        // stay inside the child. "full" gets a 64 KiB tmpfs. "ro" is bind-mounted onto itself and
        // then remounted read-only. Any failure sends "skip".
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, "size=64k") != 0 ||
            mount((dir / "ro").c_str(), (dir / "ro").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, (dir / "ro").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            say("skip");
            // `_exit` skips destructors and atexit handlers, so the child's copy of `dir` does not
            // delete the folder the parent still uses.
            _exit(0);
        }
        // 1 MiB of data cannot fit on the 64 KiB tmpfs.
        std::vector<uint8_t> bytes(1 << 20, 7);
        auto full = norvu::app::commands::save_downloaded_file((dir / "full").string(), "big.pdf", bytes);
        say(full ? "saved" : full.error());
        // "clean" means the failed save left no file behind.
        say(fs::exists(dir / "full" / "big.pdf") ? "left" : "clean");
        // The name kept.txt is taken, so a new name would be chosen, but the read-only mount
        // refuses any write.
        auto ro = norvu::app::commands::save_downloaded_file((dir / "ro").string(), "kept.txt", bytes);
        say(ro ? "saved" : ro.error());
        say(read_file(dir / "ro" / "kept.txt"));
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // end of file.
    close(report[1]);
    std::string lines;
    char buffer[256];
    // Reads until end of file, which comes when the child exits and its write end closes.
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, got);
    close(report[0]);
    waitpid(child, nullptr, 0);
    // A lone "skip" means the child could not set up its mounts.
    if (lines == "skip\n") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(lines, "No space left on device (os error 28)\nclean\nRead-only file system (os error 30)\nkept\n");
}

// The scan of large byte arrays must read exactly what the plain JSON road
// reads, and refuse exactly what it refuses.
TEST(ByteArguments, ScanAgreesWithThePlainReader) {
    const auto* spec = norvu::app::commands::find_command("save_downloaded_file");
    ASSERT_NE(spec, nullptr);
    // The cases cover the forms the scanner must treat exactly as the plain parser does: spacing,
    // leading zeros, floats, out-of-range values, a trailing comma, a repeated key, an escaped
    // key, "bytes" nested in another object, brackets inside a string, trailing text, a missing
    // comma, a bad value, a non-object and an unclosed array.
    for (std::string args : {
             R"({"fileName": "a", "bytes": [0, 1, 255, 9]})",
             R"({"bytes":[ 7 ,8 ],"fileName":"a"})",
             R"({"fileName": "a", "bytes": []})",
             R"({"fileName": "a", "bytes": [01]})",
             R"({"fileName": "a", "bytes": [1.0]})",
             R"({"fileName": "a", "bytes": [1e2]})",
             R"({"fileName": "a", "bytes": [256]})",
             R"({"fileName": "a", "bytes": [1000]})",
             R"({"fileName": "a", "bytes": [-0]})",
             R"({"fileName": "a", "bytes": [1,]})",
             R"({"fileName": "a", "bytes": [1] , "bytes": [2]})",
             R"({"fileName": "a", "byt\u0065s": [3]})",
             R"({"fileName": "a", "x": {"bytes": [300]}, "bytes": [4]})",
             R"({"fileName": "a", "x": "]\"}", "bytes": [5]})",
             R"({"fileName": "a", "bytes": [6]} trailing)",
             R"({"fileName": "a" "bytes": [6]})",
             R"({"fileName": nope, "bytes": [6]})",
             R"([1, 2])",
             R"({"fileName": "a", "bytes": [1, 2)",
         }) {
        auto scanned = norvu::app::commands::read_arguments(*spec, args);
        // Parsed without exceptions. Invalid text becomes a discarded value, which is not an
        // object.
        json plain = json::parse(args, nullptr, false);
        // `expected` stays empty when the plain reader gives no byte result at all: the text is
        // invalid, fileName is missing or not a string, or "bytes" is absent.
        std::optional<norvu::Result<std::vector<uint8_t>>> expected;
        if (plain.is_object() && plain.contains("fileName") && plain["fileName"].is_string()) {
            if (plain.contains("bytes")) expected = norvu::core::read_bytes(plain["bytes"]);
        }
        if (!expected) {
            EXPECT_FALSE(scanned.has_value()) << args;
            continue;
        }
        if (!*expected) {
            ASSERT_FALSE(scanned.has_value()) << args;
            // The scan's error carries a prefix, so only its end has to match the reader's text.
            EXPECT_TRUE(scanned.error().ends_with(expected->error())) << args << ": " << scanned.error();
            continue;
        }
        ASSERT_TRUE(scanned.has_value()) << args << ": " << scanned.error();
        EXPECT_EQ(norvu::app::commands::argument_bytes((*scanned)["bytes"]), **expected) << args;
    }
}

// 100000 values, each `i % 256`, in one array.
TEST(ByteArguments, LargeArraysBecomeABuffer) {
    std::string array = "[";
    for (int i = 0; i < 100000; ++i) array += std::to_string(i % 256) + (i + 1 < 100000 ? "," : "]");
    auto args = norvu::app::commands::parse_arguments_object(R"({"fileName": "a", "bytes": )" + array + "}", true);
    // A large array arrives as a binary value, not as an array of numbers.
    ASSERT_TRUE(args["bytes"].is_binary());
    auto view = norvu::app::commands::binary_view(args["bytes"]);
    ASSERT_EQ(view.size(), 100000u);
    // Index 273 holds 273 % 256 = 17.
    EXPECT_EQ(view[256 + 17], 17);
    EXPECT_EQ(args["fileName"], "a");
}

// No user-dirs file at first, so the default is HOME/Downloads.
TEST(DefaultDownloadDir, FollowsTheUserDirs) {
    norvu::test::TempDir dir;
    EnvGuard home("HOME", dir.str());
    EnvGuard config("XDG_CONFIG_HOME", dir.str() + "/config");
    EnvGuard variable("XDG_DOWNLOAD_DIR", std::nullopt);
    norvu::test::TestApp app;
    EXPECT_EQ(app.invoke("get_default_download_dir")->json, json(dir.str() + "/Downloads").dump());

    fs::create_directories(dir / "config");
    std::ofstream(dir / "config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n";
    // $HOME in the user-dirs entry is expanded to the HOME set above.
    EXPECT_EQ(app.invoke("get_default_download_dir")->json, json(dir.str() + "/下载").dump());
    EXPECT_FALSE(fs::exists(dir / "下载")) << "named, not created";

    // The ofstream truncates the file, so this entry replaces the old one. An absolute path is
    // taken as written.
    std::ofstream(dir / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n";
    EXPECT_EQ(app.invoke("get_default_download_dir")->json, json("/srv/dl").dump());

    // Set to the home folder itself: turned off, so the usual fallback.
    std::ofstream(dir / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/\"\n";
    EXPECT_EQ(app.invoke("get_default_download_dir")->json, json(dir.str() + "/Downloads").dump());
}

// Only the first pick is given an answer, so the later picks return null. `starts` records where
// each picker opened.
TEST(SelectDownloadDir, StartsInTheCurrentOrDefaultFolder) {
    norvu::test::TempDir dir;
    EnvGuard home("HOME", dir.str());
    EnvGuard config("XDG_CONFIG_HOME", dir.str() + "/config");
    norvu::test::TestApp app;
    auto& picker = app.platform->headless_folder_picker();

    picker.answer_next("/chosen/folder");
    EXPECT_EQ(app.invoke("select_download_dir", R"({"currentDir": "  /data/out  "})")->json, "\"/chosen/folder\"");
    EXPECT_EQ(app.invoke("select_download_dir", R"({"currentDir": "   "})")->json, "null");
    EXPECT_EQ(app.invoke("select_download_dir", R"({})")->json, "null");
    auto starts = picker.starts();
    ASSERT_EQ(starts.size(), 3u);
    // currentDir is trimmed before use.
    EXPECT_EQ(starts[0], "/data/out");
    // A blank or absent currentDir opens the picker in the default folder.
    EXPECT_EQ(starts[1], dir.str() + "/Downloads");
    EXPECT_EQ(starts[2], dir.str() + "/Downloads");
}

// A stand-in `xdg-open` on PATH records its arguments and exits with the
// status a test asks for.
struct FakeOpener {
    norvu::test::TempDir bin;
    std::string log = bin.str() + "/calls";
    EnvGuard path{"PATH", bin.str() + ":/usr/bin:/bin"};
    explicit FakeOpener(int status) {
        std::ofstream script(bin / "xdg-open");
        // The script appends each argument on its own line, then exits with `status`.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log << "'\nexit " << status << "\n";
        script.close();
        // Makes the script executable for its owner.
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }
    std::string calls() const { return read_file(log); }
};

TEST(OpenPath, AnswersByTheOpenersExitStatus) {
    norvu::test::TempDir dir;
    std::string file = dir.str() + "/报告 1.pdf";
    std::ofstream(file) << "x";
    norvu::test::TestApp app;
    {
        FakeOpener opener(0);
        // Exit status 0 gives success with a null answer, and the opener got the path as one
        // argument, spaces included.
        EXPECT_EQ(app.call("open_path", {{"path", file}}), std::make_pair(true, json(nullptr)));
        EXPECT_EQ(opener.calls(), file + "\n");
    }
    {
        FakeOpener opener(4);
        // A non-zero exit status gives the command's own failure text.
        EXPECT_EQ(app.call("open_path", {{"path", file}}), std::make_pair(false, json("打开文件失败")));
    }
    {
        EnvGuard empty("PATH", dir.str());
        // With no `xdg-open` on PATH the opener cannot start, and the system's ENOENT text is
        // returned.
        EXPECT_EQ(app.call("open_path", {{"path", file}}),
                  std::make_pair(false, json("No such file or directory (os error 2)")));
    }
}

// An opener that runs until the test opens its gate (at most 5 s), then
// records its arguments and exits with `status`.
struct GatedOpener {
    norvu::test::TempDir bin;
    std::string gate = bin.str() + "/gate";
    std::string log = bin.str() + "/calls";
    EnvGuard path{"PATH", bin.str() + ":/usr/bin:/bin"};
    explicit GatedOpener(int status) {
        std::ofstream script(bin / "xdg-open");
        // Waits at most 100 rounds of 0.05 s, which is 5 s, for the gate file.
        script << "#!/bin/sh\ni=0\nwhile [ ! -e '" << gate << "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
               << "printf '%s\\n' \"$@\" >> '" << log << "'\nexit " << status << "\n";
        script.close();
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }
    // Creating the gate file lets the waiting script go on.
    void open() const { std::ofstream(gate) << "open"; }
    std::string calls() const { return read_file(log); }
};

// Answers once, from any thread; the test looks whether it has been.
class PromisedResponder : public norvu::platform::Responder {
public:
    // A second answer would make `set_value` throw, so each responder must be answered only once.
    void resolve(const std::string& json) override { promise_.set_value({true, json::parse(json)}); }
    void reject(const std::string& json) override { promise_.set_value({false, json::parse(json)}); }
    // A zero-length wait only checks whether the answer is in, without blocking.
    bool answered() { return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The answer can be taken only once.
    std::pair<bool, json> wait() { return answer_.get(); }

private:
    std::promise<std::pair<bool, json>> promise_;
    // Declared after `promise_`, so the promise exists when its future is taken.
    std::future<std::pair<bool, json>> answer_ = promise_.get_future();
};

// Where the desktop's opener does not know the desktop it runs the viewer in
// the foreground, so it may run for as long as the file stays open: the
// request is answered when it ends, with its outcome, and the thread that
// brought the request (the window's) goes on at once.
TEST(OpenPath, TheOpenerIsWaitedForOffTheRequestsThread) {
    norvu::test::TempDir dir;
    std::string file = dir.str() + "/报告 1.pdf";
    std::ofstream(file) << "x";
    norvu::test::TestApp app;
    app.platform->headless_file_manager().set_failure("org.freedesktop.DBus.Error.ServiceUnknown");
    struct Case {
        const char* command;
        int status;
        std::pair<bool, json> answer;
        std::string opened;
    };
    for (const Case& c :
         {Case{"open_path", 0, {true, nullptr}, file}, Case{"open_path", 3, {false, "打开文件失败"}, file},
          Case{"reveal_path", 0, {true, nullptr}, dir.str()},
          Case{"reveal_path", 3, {false, "打开所在文件夹失败"}, dir.str()}}) {
        GatedOpener opener(c.status);
        auto responder = std::make_shared<PromisedResponder>();
        // Sent straight to the platform so this test's own responder gets the answer.
        app.platform->send_ipc({"convert-panel", c.command, json{{"path", file}}.dump(), responder});
        // The script is still waiting at its gate, so an answer here would mean it was not waited
        // for.
        EXPECT_FALSE(responder->answered()) << c.command << ": answered while the opener still ran";
        opener.open();
        EXPECT_EQ(responder->wait(), c.answer) << c.command;
        // reveal_path opens the folder that holds the file, not the file itself.
        EXPECT_EQ(opener.calls(), c.opened + "\n") << c.command;
    }
}

// The file manager's call is checked first, then the fallback to the opener.
TEST(RevealPath, AsksTheFileManagerThenFallsBackToTheFolder) {
    norvu::test::TempDir dir;
    std::string file = dir.str() + "/报告 1.pdf";
    std::ofstream(file) << "x";
    norvu::test::TestApp app;
    auto& manager = app.platform->headless_file_manager();
    FakeOpener opener(0);

    manager.set_failure("");
    EXPECT_EQ(app.call("reveal_path", {{"path", file}}), std::make_pair(true, json(nullptr)));
    ASSERT_EQ(manager.calls().size(), 1u);
    // The file manager gets a file URI in which the space and the non-ASCII bytes are
    // percent-encoded.
    EXPECT_EQ(manager.calls()[0], std::vector<std::string>{"file://" + dir.str() + "/%E6%8A%A5%E5%91%8A%201.pdf"});
    // A file manager that answers means the opener is never run.
    EXPECT_EQ(opener.calls(), "");

    manager.set_failure("org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(app.call("reveal_path", {{"path", file}}), std::make_pair(true, json(nullptr)));
    // When the file manager fails, the file's folder is opened instead.
    EXPECT_EQ(opener.calls(), dir.str() + "\n");

    // A file that no longer exists gives the reveal failure text.
    EXPECT_EQ(app.call("reveal_path", {{"path", dir.str() + "/gone.pdf"}}),
              std::make_pair(false, json("打开所在文件夹失败")));
}
