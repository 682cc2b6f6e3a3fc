#include "selftests/UnitTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A data root of its own with the projection catalogue the folder check
// looks for, removed at the end.
class SelfTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ravolin-selftests-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Projection");
        std::ofstream(root / "Projection" / "Grid.txt") << "catalogue\n";
        dataRoot = root.string() + "/";
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(root))
            names.push_back(fs::relative(e.path(), root).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    std::string dataRoot;
};

TEST_F(SelfTests, EveryCheckPassesTwiceAndLeavesNothingBehind)
{
    const auto before = Entries();
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(UnitTest::ArrayTest());
        EXPECT_TRUE(UnitTest::StringTest());
        EXPECT_TRUE(UnitTest::DateTimeTest());
        EXPECT_TRUE(UnitTest::BasicGridTest());
        EXPECT_TRUE(UnitTest::FileTest(dataRoot.c_str()));
        EXPECT_TRUE(UnitTest::PaletteTest());
        EXPECT_TRUE(UnitTest::TableTest());
        EXPECT_TRUE(UnitTest::GeometryTest());
        EXPECT_TRUE(UnitTest::FolderTest(dataRoot.c_str()));
        EXPECT_TRUE(UnitTest::ExpressionTest());
        EXPECT_EQ(UnitTest::RunStartupChecks(dataRoot.c_str()), -1);
        EXPECT_EQ(Entries(), before);
    }
}

// Broken data roots and what a crash left behind: the disk checks fail, the
// start-up chain names the File check, and nothing of the data root is lost.
TEST_F(SelfTests, BadDataRootsFailWithoutTouchingWhatIsThere)
{
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& root, std::string& dataRoot);
        bool fileCheckFails;
        bool folderCheckFails = true;
    };
    const Case cases[] = {
        {"missing root", [](const fs::path& root, std::string& d) { d = (root / "missing").string() + "/"; }, true},
        // Not writable even for a privileged user: a plain file on the way.
        {"root through a file", [](const fs::path& root, std::string& d) {
             std::ofstream(root / "plain") << "x";
             d = (root / "plain").string() + "/";
         }, true},
        {"path too long", [](const fs::path& root, std::string& d) {
             d = root.string() + "/";
             while (d.size() < 4090)
                 d += std::string(200, 'd') + "/";
         }, true},
        {"no projection catalogue", [](const fs::path& root, std::string&) { fs::remove(root / "Projection" / "Grid.txt"); },
            false},
        {"folder left by a crash", [](const fs::path& root, std::string&) {
             fs::create_directory(root / "Folder1234");
             std::ofstream(root / "Folder1234" / "keep.txt") << "x";
         }, false},
        {"moved folder left by a crash", [](const fs::path& root, std::string&) {
             fs::create_directory(root / "Folder12345");
         }, false},
        // A folder in the way of the check's file cannot be opened as a file.
        {"unitTest.dat in the way", [](const fs::path& root, std::string&) {
             fs::create_directory(root / "unitTest.dat");
             std::ofstream(root / "unitTest.dat" / "keep.txt") << "x";
         }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string d = dataRoot;
        c.prepare(root, d);
        const auto before = Entries();
        EXPECT_EQ(UnitTest::FileTest(d.c_str()), !c.fileCheckFails);
        EXPECT_EQ(UnitTest::FolderTest(d.c_str()), !c.folderCheckFails);
        EXPECT_EQ(UnitTest::RunStartupChecks(d.c_str()), c.fileCheckFails ? 4 : -1);
        EXPECT_EQ(Entries(), before);
    }
}

// A folder check that fails half-way removes what it made, so the next run
// with the cause gone passes.
TEST_F(SelfTests, FailedFolderCheckCleansUpForTheNextRun)
{
    fs::remove(root / "Projection" / "Grid.txt");
    const auto before = Entries();
    EXPECT_FALSE(UnitTest::FolderTest(dataRoot.c_str()));
    EXPECT_EQ(Entries(), before);
    std::ofstream(root / "Projection" / "Grid.txt") << "catalogue\n";
    EXPECT_TRUE(UnitTest::FolderTest(dataRoot.c_str()));
}

struct PanelRow {
    int check;
    int expected;
};

// The panel's rows by check number: the ones built here answer, the others
// say they are not available.
TEST_F(SelfTests, ChecksByNumber)
{
    const PanelRow rows[] = {
        {UnitTest::ArrayCheck, 1}, {UnitTest::StringCheck, 1}, {UnitTest::DateTimeCheck, 1},
        {UnitTest::GeometryCheck, 1}, {UnitTest::BasicGridCheck, 1}, {UnitTest::ExpressionCheck, 1},
        {UnitTest::FolderCheck, 1}, {UnitTest::TableCheck, 1}, {UnitTest::MapTabCheck, -1},
        {UnitTest::PngCheck, -1}, {UnitTest::DropboxCheck, -1}, {UnitTest::CheckCount, -1}, {-1, -1},
    };
    for (const PanelRow& r : rows)
        EXPECT_EQ(UnitTest::RunCheck(r.check, dataRoot.c_str()), r.expected) << r.check;
    EXPECT_STREQ(UnitTest::StartupCheckTitle(4), "File Test");
    EXPECT_STREQ(UnitTest::StartupCheckText(2), "DateTime test failed");
    EXPECT_EQ(UnitTest::StartupCheckTitle(7), nullptr);
}

// The File check's Windows-1250 and UTF-16LE files, kept and read by iconv:
// the bytes on disk are what another program reads, not only what our own
// reader gives back.
TEST_F(SelfTests, CodePageFilesReadTheSameThroughIconv)
{
    const struct {
        int codePage;
        const char* label;
        const char* iconvName;
        std::string head; // the bytes the file must begin with
    } files[] = {
        {1250, "Win1250", "WINDOWS-1250", "Win1250\r\nAa\xC1\xE9\xED\xF5\xFB"},
        {1200, "Unicode", "UTF-16", std::string("\xFF\xFEU\0n\0", 6)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.label);
        const std::string path = dataRoot + f.label + ".txt";
        ASSERT_TRUE(UnitTest::WriteCodePageFile(path.c_str(), f.codePage, f.label));
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.substr(0, f.head.size()), f.head);
        std::string out;
        const std::string command = std::string("iconv -f ") + f.iconvName + " -t UTF-8 '" + path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        ASSERT_EQ(pclose(pipe), 0) << command;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        EXPECT_EQ(out, std::string(f.label) + "\n" + UnitTest::kCodePageText);
    }
}

} // namespace
