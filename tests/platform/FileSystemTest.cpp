#include "platform/FileSystem.h"
#include "support/LocalHttpServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlatformFileSystem, CopyNeverOverwritesAndKeepsBytesAndTime)
{
    TestSupport::TempFolder dir;
    fs::path src = dir.Path() / "a.bin", dst = dir.Path() / "b.bin";
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    Write(src, bytes);
    fs::last_write_time(src, fs::file_time_type::clock::now() - std::chrono::hours(50));

    ASSERT_TRUE(Platform::CopyFileNoReplace(src, dst));
    EXPECT_EQ(Read(dst), bytes);
    EXPECT_EQ(fs::last_write_time(dst), fs::last_write_time(src));

    Write(dst, "keep");
    EXPECT_FALSE(Platform::CopyFileNoReplace(src, dst));
    EXPECT_EQ(Read(dst), "keep");

    // Not a regular file: refused, and no empty destination is left behind.
    EXPECT_FALSE(Platform::CopyFileNoReplace(dir.Path(), dir.Path() / "c"));
    EXPECT_FALSE(fs::exists(dir.Path() / "c"));
    EXPECT_FALSE(Platform::CopyFileNoReplace(dir.Path() / "missing", dir.Path() / "d"));
    EXPECT_FALSE(fs::exists(dir.Path() / "d"));
}

TEST(PlatformFileSystem, MoveNeverReplacesATarget)
{
    TestSupport::TempFolder dir;
    fs::path a = dir.Path() / "a", b = dir.Path() / "b";
    Write(a, "A");
    Write(b, "B");
    EXPECT_FALSE(Platform::MoveNoReplace(a, b));
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");

    fs::create_directories(dir.Path() / "f1/inner");
    fs::create_directories(dir.Path() / "f2");
    EXPECT_FALSE(Platform::MoveNoReplace(dir.Slash() + "f1/", dir.Slash() + "f2/"));
    EXPECT_TRUE(fs::exists(dir.Path() / "f1/inner"));

    EXPECT_TRUE(Platform::MoveNoReplace(dir.Slash() + "f1/", dir.Slash() + "f3/"));
    EXPECT_TRUE(fs::exists(dir.Path() / "f3/inner"));
    EXPECT_TRUE(Platform::MoveNoReplace(a, dir.Path() / "c"));
    EXPECT_EQ(Read(dir.Path() / "c"), "A");
    EXPECT_FALSE(fs::exists(a));
}

TEST(PlatformFileSystem, TreeRemovalNeverFollowsLinks)
{
    TestSupport::TempFolder dir;
    fs::path outside = dir.Path() / "outside";
    fs::create_directories(outside / "sub");
    Write(outside / "precious.txt", "x");
    Write(outside / "sub/deep.txt", "y");

    fs::path tree = dir.Path() / "tree";
    fs::create_directories(tree / "a/b");
    Write(tree / "a/b/f.txt", "z");
    fs::create_directory_symlink(outside, tree / "a/linkdir");
    fs::create_symlink(outside / "precious.txt", tree / "a/linkfile");

    EXPECT_TRUE(Platform::RemoveTree(dir.Slash() + "tree/"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(Read(outside / "precious.txt"), "x");
    EXPECT_EQ(Read(outside / "sub/deep.txt"), "y");

    // A path that is itself a link, even written with a trailing slash, only
    // loses the link.
    fs::create_directory_symlink(outside, dir.Path() / "alias");
    EXPECT_TRUE(Platform::RemoveTree(dir.Slash() + "alias/"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "alias")));
    EXPECT_TRUE(fs::exists(outside / "sub/deep.txt"));
    EXPECT_FALSE(Platform::RemoveTree(dir.Slash() + "alias/"));
}

TEST(PlatformFileSystem, ListsEntriesWithTheirKind)
{
    TestSupport::TempFolder dir;
    fs::create_directory(dir.Path() / "folder");
    Write(dir.Path() / "file.txt", "12345");
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");

    std::set<std::string> names;
    ASSERT_TRUE(Platform::ListFolder(dir.Slash(), [&](const Platform::FolderEntry& e) {
        names.insert(e.name);
        if (e.name == "folder") {
            EXPECT_TRUE(e.stat.folder);
        }
        if (e.name == "file.txt") {
            EXPECT_FALSE(e.stat.folder);
            EXPECT_EQ(e.stat.size, 5);
            EXPECT_GT(e.stat.year, 2000);
        }
    }));
    EXPECT_EQ(names, (std::set<std::string> { "folder", "file.txt", "dangling" }));
    EXPECT_FALSE(Platform::ListFolder(dir.Slash() + "nothing/", [](const Platform::FolderEntry&) {}));
}

// Files and folders are offered by name and type before they are examined;
// links are always examined and listed as what they point to.
TEST(PlatformFileSystem, ListingOffersTypedEntriesFirst)
{
    TestSupport::TempFolder dir;
    fs::create_directory(dir.Path() / "folder");
    Write(dir.Path() / "keep.txt", "12345");
    Write(dir.Path() / "drop.txt", "1");
    fs::create_directory_symlink(dir.Path() / "folder", dir.Path() / "drop-link");

    std::map<std::string, bool> offered;
    std::map<std::string, Platform::PathStat> listed;
    ASSERT_TRUE(Platform::ListFolder(
        dir.Slash(), [&](const Platform::FolderEntry& e) { listed[e.name] = e.stat; },
        [&](const char* name, bool folder) {
            offered[name] = folder;
            return std::string(name).rfind("drop", 0) != 0;
        }));
    EXPECT_EQ(offered, (std::map<std::string, bool> { { "folder", true }, { "keep.txt", false }, { "drop.txt", false } }));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed["folder"].folder);
    EXPECT_EQ(listed["keep.txt"].size, 5);
    EXPECT_TRUE(listed["drop-link"].folder);
}

// Kinds alone: a link counts as what it leads to, a dangling one as a file.
TEST(PlatformFileSystem, ListsKindsOfEntries)
{
    TestSupport::TempFolder dir;
    fs::create_directory(dir.Path() / "folder");
    Write(dir.Path() / "file.txt", "1");
    fs::create_directory_symlink(dir.Path() / "folder", dir.Path() / "folder-link");
    fs::create_symlink(dir.Path() / "file.txt", dir.Path() / "file-link");
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");

    std::map<std::string, bool> kinds;
    ASSERT_TRUE(
        Platform::ListFolderKinds(dir.Slash(), [&](const char* name, bool folder) { kinds[name] = folder; }));
    EXPECT_EQ(kinds,
        (std::map<std::string, bool> { { "folder", true }, { "file.txt", false }, { "folder-link", true },
            { "file-link", false }, { "dangling", false } }));
    EXPECT_FALSE(Platform::ListFolderKinds(dir.Slash() + "nothing/", [](const char*, bool) {}));
}

} // namespace
