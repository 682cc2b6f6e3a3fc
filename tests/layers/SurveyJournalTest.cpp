#include "layers/LayerRecording.h"

#include "features/Geometry.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace {

int CountMessages(const std::string& title)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    int n = 0;
    for (LogBaseEntry* entry : GetLogEntries())
        n += entry->title.GetText() && title == entry->title.GetText();
    return n;
}

// A line layer being surveyed, its file in a fresh folder.
class SurveyJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFiles::TempFolder("layers", "journal");
        layer.geomType = GeometryLine;
        TestFiles::WriteAll(folder + "Walk.shp", "");
        layer.Source.SetText((folder + "Walk.shp").c_str());
        layer.surveyGeometry.Init(GeometryLine);
        layer.measureState = 1;
        path = SurveyJournalPath(layer);
    }
    void TearDown() override
    {
        File::ClearFaults();
        std::filesystem::remove_all(folder);
    }
    // The journal read back must be the survey geometry, digit for digit.
    void ExpectJournalHoldsTheSurvey()
    {
        Geometry read;
        std::string why;
        ASSERT_TRUE(ReadSurveyJournal(layer, read, why)) << why;
        const Geometry& want = layer.surveyGeometry;
        ASSERT_EQ(read.parts.GetCount(), want.parts.GetCount());
        for (int p = 0; p < want.parts.GetCount(); ++p) {
            ASSERT_EQ(read.parts[p].GetCount(), want.parts[p].GetCount()) << "part " << p;
            for (int k = 0; k < want.parts[p].GetCount(); ++k) {
                EXPECT_EQ(read.parts[p][k].x, want.parts[p][k].x);
                EXPECT_EQ(read.parts[p][k].y, want.parts[p][k].y);
                EXPECT_EQ(read.parts[p][k].z, want.parts[p][k].z);
            }
        }
    }
    void Add(double x, double y, double z = 0)
    {
        ASSERT_TRUE(layer.SurveyAddVertex(Point {x, y, z}));
        KeepSurveyJournal(layer);
    }

    std::string folder;
    std::string path;
    LayerVector layer;
};

} // namespace

TEST_F(SurveyJournal, FollowsEveryChangeOfTheWalk)
{
    // Digits that a short decimal text would lose.
    Add(547131.40000000002, 5264250.2000000002, 0.1 + 0.2);
    Add(-1e-9, 1.0 / 3.0, -12.5);
    Add(4503599627370497.0, 2.5e-300, 1e300);
    ExpectJournalHoldsTheSurvey();

    // An undo and a second part rewrite it; vertices after them append.
    GeometryPart& first = layer.surveyGeometry.parts[0];
    first.Remove(first.GetCount() - 1, 1);
    KeepSurveyJournal(layer);
    ExpectJournalHoldsTheSurvey();
    ASSERT_TRUE(layer.surveyGeometry.parts.Add(GeometryPart()));
    layer.surveyPart = 1;
    Add(10, 20, 30);
    Add(11, 21, 31);
    layer.surveyPart = 0;
    Add(12, 22, 32);
    ExpectJournalHoldsTheSurvey();

    // A survey no longer under way, or emptied, has no journal.
    layer.measureState = 2;
    KeepSurveyJournal(layer);
    EXPECT_TRUE(std::filesystem::exists(path));
    layer.measureState = 0;
    KeepSurveyJournal(layer);
    EXPECT_FALSE(std::filesystem::exists(path));
    layer.measureState = 1;
    Add(1, 2, 3);
    layer.surveyGeometry.Init(GeometryLine);
    KeepSurveyJournal(layer);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Points are not journaled: each becomes a record at once. A layer that
    // is no file of its own has no journal either.
    layer.geomType = GeometryPoint;
    Add(1, 2, 3);
    EXPECT_FALSE(std::filesystem::exists(path));
    layer.geomType = GeometryLine;
    layer.Source.SetText("https://wfs.invalid/walks");
    Add(4, 5, 6);
    EXPECT_TRUE(SurveyJournalPath(layer).empty());
    EXPECT_FALSE(layer.journalFailed);
}

TEST_F(SurveyJournal, ReadingTakesWhatACrashLeftAndNamesWhatIsBroken)
{
    struct Case {
        const char* text;
        int vertices; // -1: refused
        const char* where;
    } cases[] = {
        {"Ravolin walk 1\nType 2\nPart\n1 2 3\n4 5 6\n", 2, ""},
        // The append the crash cut short is left out.
        {"Ravolin walk 1\nType 2\nPart\n1 2 3\n4 5", 1, ""},
        {"Ravolin walk 1\nType 2\nPart\n1 2 3\nPart\n4 5 6\n", 2, ""},
        {"Ravolin walk 1\nType 2\nPart\n1 2 3\n4 x 6\n7 8 9\n", -1, "line 6"},
        {"Ravolin walk 1\nType 2\nPart\n1 2 nan\n", -1, "no vertex"},
        {"Ravolin walk 1\nType 3\nPart\n1 2 3\n", -1, "line 2"},
        {"Some other file\n", -1, "line 1"},
        {"Ravolin walk 1\nType 2\n", -1, "no vertex"},
        {"Ravolin walk 1\nType 2\n1 2 3\n", -1, "no vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestFiles::WriteAll(path, c.text);
        Geometry read;
        std::string why;
        const bool ok = ReadSurveyJournal(layer, read, why);
        EXPECT_EQ(ok, c.vertices >= 0) << why;
        if (ok) {
            EXPECT_EQ(read.GetPointCount(), c.vertices);
        } else {
            EXPECT_NE(why.find(c.where), std::string::npos) << why;
            EXPECT_NE(why.find(path), std::string::npos) << why;
        }
    }
    std::filesystem::remove(path);
    Geometry read;
    std::string why;
    EXPECT_FALSE(ReadSurveyJournal(layer, read, why));
    EXPECT_TRUE(why.empty()) << why;
}

TEST_F(SurveyJournal, AFailedWriteIsToldOnceAndTheNextVertexWritesItWhole)
{
    const std::string title = "The walk cannot be kept on the disk!";
    const int before = CountMessages(title);
    Add(1, 1, 1);
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush}) {
        SCOPED_TRACE(step);
        File::FailNth(step, 1);
        Add(2, 2, 2);
        EXPECT_TRUE(layer.journalFailed);
        File::FailNth(step, 1);
        Add(3, 3, 3); // a second failure in a row is not told again
        EXPECT_TRUE(layer.journalFailed);
        File::ClearFaults();
        Add(4, 4, 4);
        EXPECT_FALSE(layer.journalFailed);
        ExpectJournalHoldsTheSurvey();
    }
    EXPECT_EQ(CountMessages(title), before + 2);
}
