// A new file written where nobody sees it and named only once whole: the
// publish step, and what a killed save leaves behind on the hidden-name road.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fixture.hpp"
#include "platform/new_file.hpp"

namespace fs = std::filesystem;
using norvu::platform::NewFile;
using Hiding = NewFile::Hiding;

namespace {

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> visible_names(const std::string& folder) {
    auto names = names_in(folder);
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return names;
}

std::vector<std::string> hidden_save_names(const std::string& folder) {
    auto names = names_in(folder);
    std::erase_if(names,
                  [](const std::string& name) { return !name.starts_with(norvu::platform::k_hidden_save_prefix); });
    return names;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A save into `folder` that ends as a kill ends it: the process is gone
// without a word, whatever it held.
void killed_save(const std::string& folder, const std::string& record) {
    pid_t child = fork();
    if (child == 0) {
        auto file = NewFile::create(folder, record, Hiding::hidden_name);
        if (file) (void)file->write(bytes_of("half of it"));
        _exit(file ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class PublishStep : public ::testing::TestWithParam<Hiding> {};

TEST_P(PublishStep, NothingIsSeenUntilPublishedThenTheWholeFileIsThereUnderItsName) {
    norvu::test::TempDir dir;
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 8));
    auto file = NewFile::create(dir.path, {}, GetParam());
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write(bytes_of(bytes)));
    EXPECT_TRUE(visible_names(dir.path).empty());
    if (GetParam() == Hiding::unnamed) {
        EXPECT_TRUE(names_in(dir.path).empty());
    }
    ASSERT_TRUE(file->publish("报告.pdf"));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"报告.pdf"});
    EXPECT_TRUE(read_text(dir / "报告.pdf") == bytes);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(dir / "报告.pdf").permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_P(PublishStep, ATakenNameIsRefusedAndLeftAsItWasAndTheNextOneTakesTheFile) {
    norvu::test::TempDir dir;
    dir.write("file", "theirs");
    fs::create_symlink(dir / "gone", dir / "dangling");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_directory(dir / "folder");
    auto file = NewFile::create(dir.path, {}, GetParam());
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write(bytes_of("ours")));
    for (const char* name : {"file", "dangling", "link", "folder"}) {
        auto refused = file->publish(name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), EEXIST) << name;
    }
    EXPECT_EQ(dir.read("file"), "theirs");
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    ASSERT_TRUE(file->publish("file (1)"));
    EXPECT_EQ(dir.read("file (1)"), "ours");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"dangling", "file", "file (1)", "folder", "link"}));
}

TEST_P(PublishStep, ADroppedOrFailedFileLeavesNothing) {
    norvu::test::TempDir dir;
    {
        auto file = NewFile::create(dir.path, {}, GetParam());
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(bytes_of("part")));
    }
    EXPECT_TRUE(names_in(dir.path).empty());
    {
        norvu::test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.in_force());
        auto file = NewFile::create(dir.path, {}, GetParam());
        ASSERT_TRUE(file);
        auto wrote = file->write(bytes_of(std::string(8192, 'x')));
        ASSERT_FALSE(wrote);
        EXPECT_EQ(wrote.error(), EFBIG);
    }
    EXPECT_TRUE(names_in(dir.path).empty());
    dir.write("taken", "theirs");
    auto file = NewFile::create(dir.path, {}, GetParam());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->publish("taken"));
    file->discard();
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"taken"});
    EXPECT_FALSE(file->publish("free"));
}

INSTANTIATE_TEST_SUITE_P(Roads, PublishStep, ::testing::Values(Hiding::unnamed, Hiding::hidden_name),
                         [](const auto& info) { return info.param == Hiding::unnamed ? "Unnamed" : "HiddenName"; });

TEST(Leftovers, AKilledSavesHiddenFileGoesAtTheNextSaveThereAndNothingElseDoes) {
    norvu::test::TempDir dir;
    killed_save(dir.path, {});
    auto left = hidden_save_names(dir.path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].size(), norvu::platform::k_hidden_save_prefix.size() + 16);
    for (const char* other : {".norvu-save-0123", ".norvu-save-0123456789ABCDEF", ".hidden", "notes.txt"})
        dir.write(other, "kept");
    // A save still running here keeps its own hidden file.
    auto live = NewFile::create(dir.path, {}, Hiding::hidden_name);
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->write(bytes_of("live")));
    auto next = NewFile::create(dir.path, {}, Hiding::hidden_name);
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->publish("next.txt"));
    EXPECT_FALSE(fs::exists(dir / left[0]));
    EXPECT_EQ(hidden_save_names(dir.path).size(), 3u);  // the live one, and the two that only look alike
    ASSERT_TRUE(live->publish("live.txt"));
    EXPECT_EQ(dir.read("live.txt"), "live");
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{".hidden", ".norvu-save-0123", ".norvu-save-0123456789ABCDEF", "live.txt",
                                        "next.txt", "notes.txt"}));
}

TEST(Leftovers, AHiddenFileAnotherProcessHoldsStaysUntilItsSaveEnds) {
    norvu::test::TempDir dir;
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        auto file = NewFile::create(dir.path, {}, Hiding::hidden_name);
        char byte = file ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(go[0], &byte, 1);
        _exit(0);  // killed: the file stays, no longer held
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    ASSERT_TRUE(norvu::platform::remove_leftovers(dir.path));
    EXPECT_EQ(hidden_save_names(dir.path).size(), 1u);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(norvu::platform::remove_leftovers(dir.path));
    EXPECT_TRUE(names_in(dir.path).empty());
    for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
    EXPECT_EQ(norvu::platform::remove_leftovers(dir.path + "/missing").error(), ENOENT);
}

TEST(Leftovers, TheNextStartCleansEveryNotedFolderAndTheDefaultOneThenForgetsThem) {
    norvu::test::TempDir data, noted, gone, downloads;
    const std::string record = data.path + "/unfinished-saves";
    killed_save(noted.path, record);
    killed_save(gone.path + "/", record);
    killed_save(downloads.path, {});  // not noted: the Downloads folder is looked at anyway
    fs::remove_all(gone.path);
    ASSERT_TRUE(fs::exists(record));
    noted.write("notes.txt", "kept");
    norvu::platform::clean_recorded_folders(record, {downloads.path});
    EXPECT_EQ(names_in(noted.path), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(names_in(downloads.path).empty());
    EXPECT_FALSE(fs::exists(record));

    // A folder noted by a save of this run stays noted, for a kill still to come.
    auto live = NewFile::create(noted.path, record, Hiding::hidden_name);
    ASSERT_TRUE(live);
    norvu::platform::clean_recorded_folders(record, {});
    EXPECT_EQ(read_text(record), noted.path + std::string(1, '\0'));
    EXPECT_EQ(hidden_save_names(noted.path).size(), 1u);
    live->discard();
    EXPECT_EQ(names_in(noted.path), std::vector<std::string>{"notes.txt"});
}

}  // namespace
