#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "support/LocalHttpServer.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <vector>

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

class FileOps : public ::testing::Test {
protected:
    std::string P(const std::string& rel) const { return dir.Slash() + rel; }
    TestSupport::TempFolder dir;
};

TEST_F(FileOps, ExistsTellsFilesFromFolders)
{
    Write(P("f.txt"), "x");
    fs::create_directory(P("d"));
    fs::create_symlink(P("f.txt"), P("link"));
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        { nullptr, 0 },
        { "", 0 },
        { "missing", 0 },
        { "f.txt", 1 },
        { "d", 2 },
        { "d/", 2 },
        { "link", 1 },
        { "d\\inner.txt", 1 }, // "\\" counts as "/", as in File::Open
        { "d\\", 2 },
    };
    Write(P("d/inner.txt"), "y");
    for (const Case& c : cases) {
        std::string path = c.path && *c.path ? P(c.path) : (c.path ? "" : std::string());
        EXPECT_EQ(FileExists(c.path ? path.c_str() : nullptr), c.expected) << (c.path ? c.path : "(none)");
    }
}

TEST_F(FileOps, CreateFoldersMakesEveryMissingLevel)
{
    EXPECT_EQ(CreateFolders(P("a/b/").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(P("a/b")));
    EXPECT_EQ(CreateFolders(P("a/b/").c_str()), 0);
    EXPECT_EQ(CreateFolders(""), 0);
    EXPECT_EQ(CreateFolders(nullptr), 0);

    // The last segment is always a folder.
    EXPECT_EQ(CreateFolders(P("x/y.txt").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(P("x/y.txt")));

    Write(P("file"), "in the way");
    EXPECT_EQ(CreateFolders(P("file/sub/").c_str()), -1);
    EXPECT_EQ(CreateFolders(P("file").c_str()), 0);
    EXPECT_EQ(Read(P("file")), "in the way");
}

TEST_F(FileOps, CopyNeverOverwrites)
{
    Write(P("src.txt"), "new");
    Write(P("dst.txt"), "old");
    EXPECT_FALSE(CopyPath(P("src.txt").c_str(), P("dst.txt").c_str()));
    EXPECT_EQ(Read(P("dst.txt")), "old");
    EXPECT_TRUE(CopyPath(P("src.txt").c_str(), P("copy.txt").c_str()));
    EXPECT_EQ(Read(P("copy.txt")), "new");
    EXPECT_TRUE(CopyPath(P("missing").c_str(), P("nothing").c_str()));
    EXPECT_TRUE(CopyPath("", P("nothing").c_str()));
    EXPECT_FALSE(fs::exists(P("nothing")));
}

TEST_F(FileOps, CopyFolderTreeCopiesNestedFoldersAndStopsAtAnExistingFile)
{
    fs::create_directories(P("src/inner/deeper"));
    fs::create_directories(P("src/.hidden"));
    Write(P("src/a.txt"), "a");
    Write(P("src/b.txt"), "b");
    Write(P("src/c.txt"), "c");
    Write(P("src/inner/deeper/d.txt"), "d");
    Write(P("src/.hidden/h.txt"), "h");

    EXPECT_TRUE(CopyPath(P("src/").c_str(), P("copy/").c_str()));
    for (const char* rel : { "a.txt", "b.txt", "c.txt", "inner/deeper/d.txt", ".hidden/h.txt" })
        EXPECT_EQ(Read(P("copy/") + rel), Read(P("src/") + rel)) << rel;

    fs::create_directories(P("partial"));
    Write(P("partial/b.txt"), "mine");
    EXPECT_FALSE(CopyFolderTree(P("src/").c_str(), P("partial/").c_str()));
    EXPECT_EQ(Read(P("partial/a.txt")), "a");
    EXPECT_EQ(Read(P("partial/b.txt")), "mine");
    EXPECT_FALSE(fs::exists(P("partial/c.txt")));

    // An empty or unreadable source copies nothing and succeeds.
    EXPECT_TRUE(CopyFolderTree(P("nowhere/").c_str(), P("made/").c_str()));
    EXPECT_TRUE(fs::is_directory(P("made")));
}

TEST_F(FileOps, MoveResultsFollowTheirOwnRulesForFilesAndFolders)
{
    fs::create_directories(P("f1/inside"));
    fs::create_directories(P("f2"));
    Write(P("a.txt"), "A");
    Write(P("b.txt"), "B");

    // A folder that moves reports false; one that cannot reports true.
    EXPECT_TRUE(MovePath(P("f1/").c_str(), P("f2/").c_str()));
    EXPECT_TRUE(fs::exists(P("f1/inside")));
    EXPECT_TRUE(fs::is_empty(P("f2")));
    EXPECT_FALSE(MovePath(P("f1/").c_str(), P("f1_/").c_str()));
    EXPECT_TRUE(fs::exists(P("f1_/inside")));
    EXPECT_FALSE(fs::exists(P("f1")));

    EXPECT_FALSE(MovePath(P("a.txt").c_str(), P("b.txt").c_str()));
    EXPECT_EQ(Read(P("b.txt")), "B");
    EXPECT_TRUE(MovePath(P("a.txt").c_str(), P("c.txt").c_str()));
    EXPECT_EQ(Read(P("c.txt")), "A");
    EXPECT_TRUE(MovePath(P("a.txt").c_str(), P("d.txt").c_str())); // gone already
    EXPECT_TRUE(MovePath("", P("d.txt").c_str()));
}

TEST_F(FileOps, DeleteRemovesTreesButNothingBehindLinks)
{
    fs::create_directories(P("keep"));
    Write(P("keep/precious"), "p");
    fs::create_directories(P("tree/a/b"));
    Write(P("tree/a/b/f"), "f");
    fs::create_directory_symlink(P("keep"), P("tree/a/to-keep"));
    fs::create_directory_symlink(P("keep"), P("alias"));

    EXPECT_TRUE(DeletePath(P("tree/").c_str()));
    EXPECT_FALSE(fs::exists(P("tree")));
    EXPECT_TRUE(DeletePath(P("alias/").c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("alias"))));
    EXPECT_EQ(Read(P("keep/precious")), "p");

    EXPECT_TRUE(DeletePath(P("keep/precious").c_str()));
    EXPECT_FALSE(fs::exists(P("keep/precious")));
    EXPECT_TRUE(DeletePath(P("missing").c_str()));
    EXPECT_TRUE(DeletePath(""));
    EXPECT_TRUE(DeletePath(nullptr));
}

TEST_F(FileOps, StagedBackupsKeepTheFileInPlace)
{
    std::string layer = P("layer.shp");
    for (const char* version : {"v1", "v2", "v3", "v4"}) {
        // A new version comes in by rename after the stage, as a save brings it.
        EXPECT_TRUE(StageBackupFiles(layer.c_str()));
        Write(P("next"), version);
        fs::rename(P("next"), layer);
        EXPECT_TRUE(PromoteStagedBackups(layer.c_str()));
        EXPECT_EQ(Read(layer), version);
    }
    EXPECT_EQ(Read(layer + ".bk1"), "v3");
    EXPECT_EQ(Read(layer + ".bk2"), "v2");
    EXPECT_EQ(Read(layer + ".bk3"), "v1");
    EXPECT_TRUE(StageBackupFiles(P("never-written").c_str()));
    EXPECT_FALSE(fs::exists(P("never-written.bk1.next")));
}

// The whole folder, name by bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = Read(entry.path());
    return files;
}

TEST_F(FileOps, AStageChangesNoGenerationUntilItIsPromoted)
{
    std::string layer = P("t.tab");
    const std::map<std::string, std::string> old = {
        {"t.tab", "v3"}, {"t.tab.bk1", "v2"}, {"t.tab.bk2", "v1"}, {"t.tab.bk3", "v0"}};
    for (const auto& [name, text] : old)
        Write(P(name), text);
    // A leftover of a stage a crash cut short, holding the wrong bytes.
    Write(P("t.tab.bk2.next"), "stale");

    ASSERT_TRUE(StageBackupFiles(layer.c_str()));
    ASSERT_TRUE(StageBackupFiles(layer.c_str())); // again, as a resumed commit does
    std::map<std::string, std::string> staged = Snapshot(dir.Slash());
    for (const auto& [name, text] : old)
        EXPECT_EQ(staged[name], text) << name;
    EXPECT_EQ(staged["t.tab.bk1.next"], "v3");
    EXPECT_EQ(staged["t.tab.bk2.next"], "v2");
    EXPECT_EQ(staged["t.tab.bk3.next"], "v1");

    DropStagedBackups(layer.c_str());
    EXPECT_EQ(Snapshot(dir.Slash()), old);

    ASSERT_TRUE(StageBackupFiles(layer.c_str()));
    Write(P("next"), "v4");
    fs::rename(P("next"), layer);
    ASSERT_TRUE(PromoteStagedBackups(layer.c_str()));
    ASSERT_TRUE(PromoteStagedBackups(layer.c_str())); // again, as after a crash
    const std::map<std::string, std::string> rotated = {
        {"t.tab", "v4"}, {"t.tab.bk1", "v3"}, {"t.tab.bk2", "v2"}, {"t.tab.bk3", "v1"}};
    EXPECT_EQ(Snapshot(dir.Slash()), rotated);
}

TEST_F(FileOps, AMissingGenerationIsFilledAndTheOlderOnesStay)
{
    std::string layer = P("t.tab");
    for (const auto& [name, text] : std::map<std::string, std::string>{
             {"t.tab", "v3"}, {"t.tab.bk2", "v1"}, {"t.tab.bk3", "v0"}, {"t.tab.bk3.next", "stale"}})
        Write(P(name), text);
    ASSERT_TRUE(StageBackupFiles(layer.c_str()));
    Write(P("next"), "v4");
    fs::rename(P("next"), layer);
    ASSERT_TRUE(PromoteStagedBackups(layer.c_str()));
    const std::map<std::string, std::string> filled = {
        {"t.tab", "v4"}, {"t.tab.bk1", "v3"}, {"t.tab.bk2", "v1"}, {"t.tab.bk3", "v0"}};
    EXPECT_EQ(Snapshot(dir.Slash()), filled);
}

TEST_F(FileOps, APromotionThatCannotRenameLeavesTheRestStaged)
{
    std::string layer = P("t.tab");
    for (const auto& [name, text] : std::map<std::string, std::string>{
             {"t.tab", "v3"}, {"t.tab.bk1", "v2"}, {"t.tab.bk2", "v1"}})
        Write(P(name), text);
    ASSERT_TRUE(StageBackupFiles(layer.c_str()));
    // A folder where the oldest generation should go cannot be replaced.
    fs::create_directory(P("t.tab.bk3"));
    Write(P("next"), "v4");
    fs::rename(P("next"), layer);
    EXPECT_FALSE(PromoteStagedBackups(layer.c_str()));
    EXPECT_EQ(Read(layer + ".bk1"), "v2");
    EXPECT_EQ(Read(layer + ".bk2"), "v1");
    EXPECT_EQ(Read(layer + ".bk1.next"), "v3");
    fs::remove(P("t.tab.bk3"));
    EXPECT_TRUE(PromoteStagedBackups(layer.c_str()));
    EXPECT_EQ(Read(layer + ".bk1"), "v3");
    EXPECT_EQ(Read(layer + ".bk2"), "v2");
    EXPECT_EQ(Read(layer + ".bk3"), "v1");
    EXPECT_FALSE(fs::exists(layer + ".bk1.next"));
}

std::vector<std::string> Names(const Array<FileInfo>& list)
{
    std::vector<std::string> out;
    for (const FileInfo& f : list)
        out.push_back(std::string(f.name.GetText()) + (f.folder ? "/" : ""));
    return out;
}

TEST_F(FileOps, ListingFiltersByExtensionAndSortsWithoutCase)
{
    fs::create_directories(P("list/sub"));
    fs::create_directories(P("list/.git"));
    for (const char* name : { "b.shp", "A.SHP", "c.tab", "d.sh", "noext", "f.txt", "Zeta.txt", "alpha.txt", "ALPHA2.txt" })
        Write(P("list/") + name, "12345");
    std::string folder = P("list/");
    Array<FileInfo> list;

    struct Case {
        const char* filter;
        std::vector<std::string> expected;
    } cases[] = {
        { ".shp;.tab", { "A.SHP", "b.shp", "c.tab", "d.sh", "sub/" } },
        { "", { "sub/" } },
        { ".git", { ".git", "sub/" } },
        { nullptr,
            { ".git", "A.SHP", "alpha.txt", "ALPHA2.txt", "b.shp", "c.tab", "d.sh", "f.txt", "noext", "sub/",
                "Zeta.txt" } },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ListFolderFiles(folder.c_str(), list, c.filter));
        EXPECT_EQ(Names(list), c.expected) << (c.filter ? c.filter : "(none)");
    }

    ASSERT_TRUE(ListFolderFiles(folder.c_str(), list, ".txt"));
    for (const FileInfo& f : list) {
        EXPECT_STREQ(f.sortName.GetText(), f.name.GetText());
        EXPECT_TRUE(f.text3.IsEmpty());
        EXPECT_EQ(f.flags, 1);
        EXPECT_EQ(f.size, f.folder ? 0 : 5);
    }
    EXPECT_FALSE(ListFolderFiles(P("absent/").c_str(), list, nullptr));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(FileOps, CompareFileInfoPutsEntriesWithoutNameLast)
{
    FileInfo a, b, empty;
    a.sortName.Set("abc");
    b.sortName.Set("ABD");
    EXPECT_LT(CompareFileInfo(&a, &b), 0);
    EXPECT_GT(CompareFileInfo(&b, &a), 0);
    EXPECT_EQ(CompareFileInfo(&a, &empty), -1);
    EXPECT_EQ(CompareFileInfo(&empty, &a), 1);
    EXPECT_EQ(CompareFileInfo(&empty, &empty), 0);
}

TEST_F(FileOps, SizeAndModifiedTime)
{
    std::string big = P("big.bin");
    Write(big, "");
    fs::resize_file(big, 5LL << 30); // sparse: no real disk use
    EXPECT_EQ(GetFileSize(big.c_str()), 5LL << 30);
    EXPECT_EQ(GetFileSize(P("missing").c_str()), -1);
    EXPECT_EQ(GetFileModifiedTime(P("missing").c_str()), -1);

    // 2021-06-15 10:20:30 local time.
    std::tm local {};
    local.tm_year = 121;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    fs::last_write_time(big, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    EXPECT_DOUBLE_EQ(GetFileModifiedTime(big.c_str()), MakeTime(2021, 6, 15, 10, 20, 30));

    Array<FileInfo> list;
    ASSERT_TRUE(ListFolderFiles(dir.Slash().c_str(), list, ".bin"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_DOUBLE_EQ(list[0].modified, MakeTime(2021, 6, 15, 10, 20, 30));
    EXPECT_EQ(list[0].size, 5LL << 30);
}

} // namespace

TEST_F(FileOps, LinesReplacingWriteWholeOrLeaveTheOldFile)
{
    const std::string path = P("list.txt");
    Write(path, "old\n");
    ASSERT_TRUE(WriteLinesReplacing(path.c_str(), "a\r\nb\nc", 0, ".tmp", true));
    EXPECT_EQ(Read(path), "a\nb\nc\n");
    ASSERT_TRUE(WriteLinesReplacing(path.c_str(), "x\ny\n", File::kText, ".tmp", true));
    EXPECT_EQ(Read(path), "\xEF\xBB\xBFx\r\ny\r\n");

    // Another writer's temporary file is left alone; a crash's leftover goes.
    Write(path + ".tmp", "busy");
    EXPECT_FALSE(WriteLinesReplacing(path.c_str(), "z", 0, ".tmp", true));
    EXPECT_EQ(Read(path + ".tmp"), "busy");
    EXPECT_EQ(Read(path), "\xEF\xBB\xBFx\r\ny\r\n");
    ASSERT_TRUE(WriteLinesReplacing(path.c_str(), "z", 0, ".tmp", false));
    EXPECT_EQ(Read(path), "z\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A failing rename keeps the old file and removes the temporary one.
    File::FailNth(File::FaultRename, 1);
    EXPECT_FALSE(WriteLinesReplacing(path.c_str(), "lost", 0, ".tmp", true));
    File::ClearFaults();
    EXPECT_EQ(Read(path), "z\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}
