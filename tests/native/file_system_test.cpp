#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fixture.hpp"
#include "platform/file_system.hpp"

namespace fs = std::filesystem;
using norvu::platform::FileKind;

namespace {

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSystem, FileKindTellsWhatANameIsWithoutFollowingLinks) {
    norvu::test::TempDir dir;
    fs::path root = dir.path;
    write(root / "file", "x");
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "file", root / "link");
    fs::create_symlink(root / "gone", root / "dangling");

    EXPECT_EQ(norvu::platform::file_kind((root / "file").string()), FileKind::regular);
    EXPECT_EQ(norvu::platform::file_kind((root / "folder").string()), FileKind::folder);
    EXPECT_EQ(norvu::platform::file_kind((root / "link").string()), FileKind::other);
    EXPECT_EQ(norvu::platform::file_kind((root / "dangling").string()), FileKind::other);
    EXPECT_EQ(norvu::platform::file_kind((root / "missing").string()), FileKind::missing);
    // A name beneath a file is not merely missing: the caller must not treat it as free.
    auto beneath = norvu::platform::file_kind((root / "file" / "inner").string());
    ASSERT_FALSE(beneath);
    EXPECT_EQ(beneath.error(), ENOTDIR);
}

TEST(FileSystem, ListFolderNamesEveryEntryButTheDotsAndFailsOnAMissingFolder) {
    norvu::test::TempDir dir;
    fs::path root = dir.path;
    write(root / ".hidden", "");
    write(root / "plain", "");
    fs::create_directory(root / "sub");

    auto names = norvu::platform::list_folder(root.string());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "plain", "sub"}));

    auto missing = norvu::platform::list_folder((root / "missing").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ENOENT);
}

TEST(FileSystem, RemoveFileTakesAFileAndRefusesAFolder) {
    norvu::test::TempDir dir;
    fs::path root = dir.path;
    write(root / "file", "x");
    fs::create_directory(root / "folder");

    EXPECT_TRUE(norvu::platform::remove_file((root / "file").string()));
    EXPECT_FALSE(fs::exists(root / "file"));
    EXPECT_FALSE(norvu::platform::remove_file((root / "folder").string()));
    EXPECT_TRUE(fs::is_directory(root / "folder"));
}

TEST(FileSystem, ExchangePathsSwapsTwoTreesAndLeavesBothWhenOneIsMissing) {
    norvu::test::TempDir dir;
    fs::path root = dir.path;
    fs::create_directory(root / "old");
    fs::create_directory(root / "new");
    write(root / "old" / "app", "old");
    write(root / "new" / "app", "new");

    ASSERT_TRUE(norvu::platform::exchange_paths((root / "new").string(), (root / "old").string()));
    EXPECT_EQ(read(root / "old" / "app"), "new");
    EXPECT_EQ(read(root / "new" / "app"), "old");

    auto failed = norvu::platform::exchange_paths((root / "missing").string(), (root / "old").string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ENOENT);
    EXPECT_EQ(read(root / "old" / "app"), "new");
}

TEST(FileSystem, TemporaryFolderIsFreshAndPrivate) {
    norvu::test::TempDir dir;
    std::string prefix = (fs::path(dir.path) / ".tree.update-").string();
    auto first = norvu::platform::make_temporary_folder(prefix);
    auto second = norvu::platform::make_temporary_folder(prefix);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->starts_with(prefix));
    EXPECT_EQ(first->size(), prefix.size() + 6);
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_all);

    auto nowhere = norvu::platform::make_temporary_folder((fs::path(dir.path) / "missing" / "x-").string());
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(), ENOENT);
}

TEST(FileSystem, ExecutableFileIsARunnableRegularFileItself) {
    norvu::test::TempDir dir;
    fs::path root = dir.path;
    write(root / "tool", "#!/bin/sh\n");
    write(root / "text", "");
    fs::create_directory(root / "folder");
    fs::permissions(root / "tool", fs::perms::owner_all);
    fs::create_symlink(root / "tool", root / "link");

    EXPECT_TRUE(norvu::platform::is_executable_file((root / "tool").string()));
    EXPECT_FALSE(norvu::platform::is_executable_file((root / "text").string()));
    EXPECT_FALSE(norvu::platform::is_executable_file((root / "folder").string()));
    EXPECT_FALSE(norvu::platform::is_executable_file((root / "link").string()));
    EXPECT_FALSE(norvu::platform::is_executable_file((root / "missing").string()));
}

}  // namespace
