#include "foundation/WholeFileSave.h"

#include "support/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Fault {
    File::FaultStep step;
    int nth;
    SaveResult expected;
};

// A body of several buffers, so that a failing later write is reached too.
bool WriteBig(File& f)
{
    const std::string block(48 * 1024, 'n');
    for (int k = 0; k < 4; ++k) {
        if (!f.WriteExact(block.data(), int(block.size())))
            return false;
    }
    return true;
}

TEST(WholeFileSave, EveryFailedStepKeepsTheOldFileAndNoTemporary)
{
    const std::string dir = TestFiles::TempFolder("wholefile", "faults");
    const std::string path = dir + "layer.dat";
    const Fault faults[] = {
        {File::FaultWrite, 1, SaveResult::WriteFailed},
        {File::FaultWrite, 3, SaveResult::WriteFailed},
        {File::FaultFlush, 1, SaveResult::WriteFailed},
        {File::FaultRename, 1, SaveResult::RenameFailed},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(testing::Message() << "step " << int(f.step) << " nth " << f.nth);
        TestFiles::WriteAll(path, "old content");
        File::FailNth(f.step, f.nth);
        EXPECT_EQ(SaveWholeFile(path.c_str(), WriteBig), f.expected);
        File::ClearFaults();
        EXPECT_EQ(TestFiles::ReadAll(path), "old content");
        EXPECT_FALSE(fs::exists(path + ".rvtmp"));
        // The retry after the cause is gone saves the whole new file.
        EXPECT_EQ(SaveWholeFile(path.c_str(), WriteBig), SaveResult::Saved);
        EXPECT_EQ(TestFiles::ReadAll(path), std::string(4 * 48 * 1024, 'n'));
    }
}

TEST(WholeFileSave, TargetsAndLeftoversAreJudgedBeforeWriting)
{
    const std::string dir = TestFiles::TempFolder("wholefile", "targets");
    const std::string path = dir + "a.txt";
    // A failed body is a failed save; nothing appears.
    EXPECT_EQ(SaveWholeFile(path.c_str(), [](File&) { return false; }), SaveResult::WriteFailed);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".rvtmp"));

    const std::string bytes("a\0b", 3);
    ASSERT_EQ(SaveWholeFile(path.c_str(), bytes.data(), bytes.size()), SaveResult::Saved);
    EXPECT_EQ(TestFiles::ReadAll(path), bytes);

    // A crash's leftover is replaced, or kept when it may be another writer's.
    TestFiles::WriteAll(path + ".part", "busy");
    WholeFileOptions careful;
    careful.tempSuffix = ".part";
    careful.refuseStale = true;
    EXPECT_EQ(SaveWholeFile(path.c_str(), "x", 1, careful), SaveResult::StaleTemporary);
    EXPECT_EQ(TestFiles::ReadAll(path + ".part"), "busy");
    careful.refuseStale = false;
    EXPECT_EQ(SaveWholeFile(path.c_str(), "x", 1, careful), SaveResult::Saved);
    EXPECT_EQ(TestFiles::ReadAll(path), "x");
    EXPECT_FALSE(fs::exists(path + ".part"));

    // A folder where the file should be is never replaced.
    fs::create_directory(dir + "folder");
    EXPECT_EQ(SaveWholeFile((dir + "folder").c_str(), "x", 1), SaveResult::BadTarget);
    EXPECT_TRUE(fs::is_directory(dir + "folder"));
    EXPECT_EQ(SaveWholeFile("", "x", 1), SaveResult::BadTarget);
    // A missing folder: the temporary file cannot be made.
    EXPECT_EQ(SaveWholeFile((dir + "none/a.txt").c_str(), "x", 1), SaveResult::CannotCreate);

    // A folder under the temporary name is somebody's and stays; a link
    // planted there goes without its target being written.
    fs::create_directory(path + ".rvtmp");
    EXPECT_EQ(SaveWholeFile(path.c_str(), "y", 1), SaveResult::CannotCreate);
    EXPECT_TRUE(fs::is_directory(path + ".rvtmp"));
    fs::remove(path + ".rvtmp");
    TestFiles::WriteAll(dir + "elsewhere", "theirs");
    fs::create_symlink(dir + "elsewhere", path + ".rvtmp");
    EXPECT_EQ(SaveWholeFile(path.c_str(), "y", 1), SaveResult::Saved);
    EXPECT_EQ(TestFiles::ReadAll(dir + "elsewhere"), "theirs");
    EXPECT_EQ(TestFiles::ReadAll(path), "y");
    EXPECT_FALSE(fs::is_symlink(path + ".rvtmp"));

    // The file replaced by a folder while the new content was written: the
    // folder stays, the save fails and leaves no temporary file.
    EXPECT_EQ(SaveWholeFile(path.c_str(), [&](File& f) {
        fs::remove(path);
        fs::create_directory(path);
        return f.WriteText("z");
    }), SaveResult::RenameFailed);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path + ".rvtmp"));
    fs::remove(path);

    // "\" in the path names the same file as "/", the temporary one too.
    fs::create_directory(dir + "sub");
    EXPECT_EQ(SaveWholeFile((dir + "sub\\b.txt").c_str(), "b", 1), SaveResult::Saved);
    EXPECT_EQ(TestFiles::ReadAll(dir + "sub/b.txt"), "b");
    EXPECT_FALSE(fs::exists(dir + "sub/b.txt.rvtmp"));

    // Keys written relative to another file see that file's path.
    WholeFileOptions seen;
    seen.pathSeen = "/projects/p.rvp";
    EXPECT_EQ(SaveWholeFile(path.c_str(), [](File& f) { return f.GetPath() == "/projects/p.rvp"; }, seen),
        SaveResult::Saved);

    // Text mode writes the mark and CR LF; private files are the owner's only.
    WholeFileOptions text;
    text.flags = File::kText | File::kPrivate;
    ASSERT_EQ(SaveWholeFile(path.c_str(), [](File& f) { return f.WriteLine("k=v"); }, text), SaveResult::Saved);
    EXPECT_EQ(TestFiles::ReadAll(path), "\xEF\xBB\xBFk=v\r\n");
    EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    fs::remove_all(dir);
}

// A writer filled over several calls: unfinished or refused, it leaves the
// old file and no temporary one; finished, the file sought back into.
TEST(WholeFileSave, AWriterOverSeveralCallsIsSavedOnlyWhenFinished)
{
    const std::string dir = TestFiles::TempFolder("wholefile", "writer");
    const std::string path = dir + "grid.bin";
    TestFiles::WriteAll(path, "old");
    {
        File file;
        WholeFileWriter writer;
        ASSERT_EQ(writer.Start(file, path.c_str()), SaveResult::Saved);
        EXPECT_TRUE(file.WriteText("half"));
    }
    EXPECT_EQ(TestFiles::ReadAll(path), "old");
    EXPECT_FALSE(fs::exists(path + ".rvtmp"));

    File file;
    WholeFileWriter writer;
    ASSERT_EQ(writer.Start(file, path.c_str()), SaveResult::Saved);
    EXPECT_EQ(writer.Finish(false), SaveResult::WriteFailed);
    EXPECT_EQ(TestFiles::ReadAll(path), "old");
    EXPECT_FALSE(fs::exists(path + ".rvtmp"));

    ASSERT_EQ(writer.Start(file, path.c_str()), SaveResult::Saved);
    bool ok = file.WriteText("body") && file.Seek(0, 0) && file.WriteText("B");
    EXPECT_EQ(writer.Finish(ok), SaveResult::Saved);
    EXPECT_EQ(TestFiles::ReadAll(path), "Body");
    EXPECT_FALSE(writer.Started());
    fs::remove_all(dir);
}

} // namespace
