#include "formats/vector/VectorSave.h"

#include "features/Table.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "layers/LayerVector.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string TempFolder(const char* name) { return TestFiles::TempFolder("save", name); }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct FaultCase {
    File::FaultStep step;
    int nth;
};

// The whole folder, name by bytes ("/" for a folder).
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_directory() ? "/" : ReadText(entry.path().string());
    return files;
}

// Two files, each with three earlier generations.
std::map<std::string, std::string> WriteGenerations(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const char* name : {"a.x", "a.y"}) {
        const std::string base = name;
        files[base] = base + " v3";
        files[base + ".bk1"] = base + " v2";
        files[base + ".bk2"] = base + " v1";
        files[base + ".bk3"] = base + " v0";
    }
    for (const auto& [name, text] : files)
        WriteText(dir + name, text);
    return files;
}

// The folder after one rotation: every generation one step down.
std::map<std::string, std::string> Rotated(std::map<std::string, std::string> files)
{
    for (const char* name : {"a.x", "a.y"}) {
        const std::string base = name;
        files[base + ".bk3"] = files[base + ".bk2"];
        files[base + ".bk2"] = files[base + ".bk1"];
        files[base + ".bk1"] = files[base];
        files[base] = base + " v4";
    }
    return files;
}

bool SaveVersion4(const std::string& dir)
{
    SaveFiles files;
    return files.Write(dir + "a.x", std::string("a.x v4").data(), 6)
        && files.Write(dir + "a.y", std::string("a.y v4").data(), 6) && files.Commit();
}

} // namespace

TEST(SaveFiles, ReplacesEveryFileAndKeepsTheOldOnesAsBackups)
{
    std::string dir = TempFolder("ok");
    WriteText(dir + "a.x", "old a");
    SaveFiles files;
    ASSERT_TRUE(files.Write(dir + "a.x", std::string("new a").data(), 5));
    ASSERT_TRUE(files.Write(dir + "a.y", std::string("new b").data(), 5));
    ASSERT_TRUE(files.Commit());
    EXPECT_EQ(ReadText(dir + "a.x"), "new a");
    EXPECT_EQ(ReadText(dir + "a.y"), "new b");
    EXPECT_EQ(ReadText(dir + "a.x.bk1"), "old a");
    EXPECT_FALSE(fs::exists(dir + "a.x.tmp"));
    EXPECT_FALSE(fs::exists(dir + "a.y.tmp"));
}

TEST(SaveFiles, AFailingDiskLeavesTheOldSetAndNoTemporaries)
{
    // The second write, the first flush, the second rename (after the first
    // file was already replaced) and the first rename.
    const FaultCase cases[] = {{File::FaultWrite, 2}, {File::FaultFlush, 1}, {File::FaultRename, 2},
        {File::FaultRename, 1}};
    for (const FaultCase& c : cases) {
        std::string dir = TempFolder("fault");
        WriteText(dir + "a.x", "old a");
        WriteText(dir + "a.y", "old b");
        File::FailNth(c.step, c.nth);
        bool ok;
        {
            SaveFiles files;
            ok = files.Write(dir + "a.x", std::string("new a").data(), 5)
                && files.Write(dir + "a.y", std::string("new b").data(), 5) && files.Commit();
        }
        File::ClearFaults();
        EXPECT_FALSE(ok) << c.step << " " << c.nth;
        EXPECT_EQ(ReadText(dir + "a.x"), "old a") << c.step << " " << c.nth;
        EXPECT_EQ(ReadText(dir + "a.y"), "old b") << c.step << " " << c.nth;
        EXPECT_FALSE(fs::exists(dir + "a.x.tmp"));
        EXPECT_FALSE(fs::exists(dir + "a.y.tmp"));
    }
}

TEST(SaveFiles, AFailedSaveKeepsEveryBackupGenerationAndTheRetryRotatesOnce)
{
    // Every write, flush and rename of the save in turn, until the armed
    // fault comes too late to stop it.
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        int failed = 0;
        for (int nth = 1; nth < 20; ++nth) {
            SCOPED_TRACE(testing::Message() << "step " << step << " nth " << nth);
            std::string dir = TempFolder("generations");
            const std::map<std::string, std::string> before = WriteGenerations(dir);
            File::FailNth(step, nth);
            const bool saved = SaveVersion4(dir);
            File::ClearFaults();
            if (saved) {
                EXPECT_EQ(Snapshot(dir), Rotated(before));
                break;
            }
            ++failed;
            EXPECT_EQ(Snapshot(dir), before);
            ASSERT_TRUE(SaveVersion4(dir));
            EXPECT_EQ(Snapshot(dir), Rotated(before));
        }
        EXPECT_GE(failed, 2) << "step " << step;
    }
}

// The undo mark cannot be written after the second rename failed, as when
// the program is killed there: the next reader finishes the commit, and the
// generations move once, each to its place.
TEST(SaveFiles, ACommitCutShortIsFinishedWithOneRotation)
{
    std::string dir = TempFolder("cut");
    const std::map<std::string, std::string> before = WriteGenerations(dir);
    // Writes: the two temporaries, the record, then the undo mark.
    File::FailNth(File::FaultRename, 2);
    File::FailNth(File::FaultWrite, 4);
    EXPECT_FALSE(SaveVersion4(dir));
    File::ClearFaults();
    ASSERT_TRUE(fs::exists(dir + "a.x.commit"));
    std::map<std::string, std::string> cut = Snapshot(dir);
    for (const char* generation : {"a.x.bk1", "a.x.bk2", "a.x.bk3", "a.y.bk1", "a.y.bk2", "a.y.bk3"})
        EXPECT_EQ(cut[generation], before.at(generation)) << generation;
    EXPECT_TRUE(FinishSaveSet(dir + "a.x"));
    EXPECT_EQ(Snapshot(dir), Rotated(before));
    EXPECT_TRUE(FinishSaveSet(dir + "a.x"));
    EXPECT_EQ(Snapshot(dir), Rotated(before));
}

// Once the new files are in place a backup that cannot move costs no save:
// the generations not moved stay the old ones, the rest wait staged for
// the next save.
TEST(SaveFiles, ABackupThatCannotMoveCostsNoSave)
{
    std::string dir = TempFolder("stuck");
    std::map<std::string, std::string> before = WriteGenerations(dir);
    fs::remove(dir + "a.x.bk3");
    before.erase("a.x.bk3");
    fs::create_directory(dir + "a.x.bk3");
    const int told = LogCount("Backups could not be renamed!", (dir + "a.x").c_str());
    ASSERT_TRUE(SaveVersion4(dir));
    EXPECT_EQ(LogCount("Backups could not be renamed!", (dir + "a.x").c_str()), told + 1);
    std::map<std::string, std::string> after = Snapshot(dir);
    std::map<std::string, std::string> rotated = Rotated(before);
    EXPECT_EQ(after["a.x"], "a.x v4");
    EXPECT_EQ(after["a.x.bk1"], before["a.x.bk1"]);
    EXPECT_EQ(after["a.x.bk2"], before["a.x.bk2"]);
    EXPECT_EQ(after["a.x.bk1.next"], before["a.x"]);
    for (const char* name : {"a.y", "a.y.bk1", "a.y.bk2", "a.y.bk3"})
        EXPECT_EQ(after[name], rotated[name]) << name;
    EXPECT_EQ(after["a.x.bk3"], "/");
    EXPECT_FALSE(fs::exists(dir + "a.x.commit"));
}

TEST(SaveFiles, PatchesGoInAsOneSetAndAFailedUpdateIsUndone)
{
    // Writes: the commit record, the two patches of a.x, the one of b.x.
    for (int nth : {0, 1, 2, 3, 4}) {
        std::string dir = TempFolder("patch");
        WriteText(dir + "a.x", "old");
        WriteText(dir + "a.y", "abc");
        {
            SaveFiles whole;
            ASSERT_TRUE(whole.Write(dir + "a.x", std::string("0123456789").data(), 10));
            ASSERT_TRUE(whole.Commit());
        }
        File::FailNth(File::FaultWrite, nth);
        bool ok;
        {
            SaveFiles files(dir + "a.x");
            ok = files.Patch(dir + "a.x", 2, "XY", 2) && files.Patch(dir + "a.y", 2, "CDEF", 4)
                && files.Patch(dir + "a.x", 9, "Z", 1) && files.Commit();
        }
        File::ClearFaults();
        EXPECT_EQ(ok, nth == 0) << nth;
        EXPECT_EQ(ReadText(dir + "a.x"), ok ? "01XY45678Z" : "0123456789") << nth;
        EXPECT_EQ(ReadText(dir + "a.y"), ok ? "abCDEF" : "abc") << nth;
        // The backup of the whole write is a file of its own.
        EXPECT_EQ(ReadText(dir + "a.x.bk1"), "old") << nth;
        EXPECT_FALSE(fs::exists(dir + "a.x.commit")) << nth;
    }
}

TEST(SaveFiles, ATornOrForeignCommitRecordIsDroppedAndTouchesNothing)
{
    const std::string records[] = {
        std::string("RVSETREC\0\1\0\0", 12),
        std::string("not a record at all"),
    };
    for (const std::string& record : records) {
        std::string dir = TempFolder("torn");
        WriteText(dir + "a.x", "old a");
        WriteText(dir + "a.y.tmp", "new y");
        WriteText(dir + "a.x.commit", record);
        EXPECT_TRUE(FinishSaveSet(dir + "a.x"));
        EXPECT_EQ(ReadText(dir + "a.x"), "old a");
        EXPECT_FALSE(fs::exists(dir + "a.y"));
        EXPECT_FALSE(fs::exists(dir + "a.x.commit"));
    }
}

// A set of files named apart (a pair of tables) gives the start their names
// share. A commit cut short after its first rename must be finished whole by
// the next reader; a name outside the start is refused before anything.
TEST(SaveFiles, FilesNamedApartAreFinishedAsOneSet)
{
    std::string dir = TempFolder("apart");
    WriteText(dir + "pairA.x", "old a");
    WriteText(dir + "pairB.y", "old b");
    // Writes: the two temporaries, the record, then the undo mark, which
    // fails as the crash would: the record stays, pointing forward.
    File::FailNth(File::FaultRename, 2);
    File::FailNth(File::FaultWrite, 4);
    bool ok;
    {
        SaveFiles files(dir + "pairA.x", "pair");
        ok = files.Write(dir + "pairA.x", std::string("new a").data(), 5)
            && files.Write(dir + "pairB.y", std::string("new b").data(), 5) && files.Commit();
    }
    File::ClearFaults();
    ASSERT_FALSE(ok);
    ASSERT_TRUE(fs::exists(dir + "pairA.x.commit"));
    EXPECT_EQ(ReadText(dir + "pairA.x"), "new a");
    EXPECT_TRUE(FinishSaveSet(dir + "pairA.x", "pair"));
    EXPECT_EQ(ReadText(dir + "pairA.x"), "new a");
    EXPECT_EQ(ReadText(dir + "pairB.y"), "new b");
    EXPECT_FALSE(fs::exists(dir + "pairA.x.commit"));
    EXPECT_FALSE(fs::exists(dir + "pairB.y.tmp"));

    {
        SaveFiles files(dir + "pairA.x");
        ok = files.Write(dir + "pairA.x", std::string("3rd a").data(), 5)
            && files.Write(dir + "pairB.y", std::string("3rd b").data(), 5) && files.Commit();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadText(dir + "pairA.x"), "new a");
    EXPECT_EQ(ReadText(dir + "pairB.y"), "new b");
    EXPECT_FALSE(fs::exists(dir + "pairA.x.tmp"));
    EXPECT_FALSE(fs::exists(dir + "pairA.x.commit"));
}

TEST(SaveFrame, RewriteRulesAndMarks)
{
    LayerVector layer;
    Table& table = layer.table;
    table.AddField("Name", ValueString, 10, 0, 0, nullptr, false);
    table.fieldsChanged = false;
    EXPECT_FALSE(NeedsWholeRewrite(table, nullptr, true));
    EXPECT_TRUE(NeedsWholeRewrite(table, nullptr, false));
    Table other;
    EXPECT_TRUE(NeedsWholeRewrite(table, &other, true));
    table.fieldsChanged = true;
    EXPECT_TRUE(NeedsWholeRewrite(table, nullptr, true));

    Record record;
    table.Populate(record);
    ASSERT_TRUE(table.AddRecord(record, WriteUser));
    ASSERT_TRUE(table.AddRecord(record, WriteUser));
    table.slots[1].sourceKey = 40;
    ASSERT_TRUE(table.DeleteRecord(1, WriteFlags));
    ClearSaveMarks(table);
    EXPECT_EQ(table.slots[0].flags & (RecordNew | RecordChanged), 0);
    EXPECT_EQ(table.slots[1].sourceKey, kNoStoredPosition);
    EXPECT_FALSE(table.fieldsChanged);
}

TEST(SaveFrame, ALoadWithoutFieldsGetsTheDefaultOnesAndAFailedOneLeavesNothing)
{
    LayerVector layer;
    layer.geomType = GeometryPoint;
    {
        LoadFrame frame(layer);
        EXPECT_TRUE(layer.table.busy);
        frame.Finish();
    }
    EXPECT_FALSE(layer.table.busy);
    EXPECT_GT(layer.table.GetFieldCount(), 0);
    EXPECT_FALSE(layer.table.fieldsChanged);
    {
        LoadFrame frame(layer);
        layer.table.AddField("Half", ValueInt, 4, 0, 0, nullptr, false);
    }
    EXPECT_EQ(layer.table.GetFieldCount(), 0);
    EXPECT_FALSE(layer.table.busy);
}
