#include "layers/VectorLog.h"

#include "features/GnssSnapshot.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "layers/LayerFactory.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include "../support/RecordingCore.h"
#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The MAP/TAB storage in memory: each save keeps the fields' names, types
// and rules and every record's geometry and cell texts under the layer's
// Source; a load puts them back. A path can be made unreadable.
class MemoryLogStorage final : public VectorLogStorage {
public:
    struct StoredField {
        std::string name;
        int type;
        std::string defaultText, calculate;
    };
    struct Stored {
        std::vector<StoredField> fields;
        std::vector<std::pair<std::string, std::vector<std::string>>> records;
    };
    bool Save(VectorLog& layer, Table*) override
    {
        ++saves;
        Stored& s = files[layer.Source.GetText()];
        s = Stored();
        for (const Field* f : layer.table.fields)
            s.fields.push_back({f->Name.GetText(), f->Type, f->Default.GetText(), f->Calculate.GetText()});
        Record r;
        layer.table.Populate(r);
        for (int i = 0; i < layer.table.GetRecordCount(); ++i) {
            if (!layer.table.GetRecord(i, r, true, nullptr))
                return false;
            String geometry;
            r.geometry.ToText(geometry);
            std::vector<std::string> cells;
            for (int k = 0; k < r.GetCount(); ++k)
                cells.push_back(r.values[k].GetText() ? r.values[k].GetText() : "");
            s.records.push_back({geometry.GetText(), cells});
        }
        return true;
    }
    bool Load(VectorLog& layer, const double*) override
    {
        auto it = files.find(layer.Source.GetText());
        if (it == files.end() || unreadable.count(it->first))
            return false;
        layer.table.FreeRecords();
        layer.table.FreeFields();
        for (const StoredField& f : it->second.fields) {
            Field* added = layer.table.AddField(f.name.c_str(), f.type, 0, 2, WriteLoad, f.defaultText.c_str(), false);
            if (added)
                added->Calculate.Set(f.calculate.c_str());
        }
        for (const auto& stored : it->second.records) {
            Record r;
            layer.table.Populate(r);
            r.geometry.FromText(stored.first.c_str());
            for (size_t k = 0; k < stored.second.size(); ++k)
                r.values[int(k)].SetText(stored.second[k].c_str());
            layer.table.AddRecord(r, WriteLoad);
        }
        return true;
    }
    int saves = 0;
    std::map<std::string, Stored> files;
    std::map<std::string, bool> unreadable;
};

GnssSnapshot Receiver(int date, double time, double pdop, int sats, int quality)
{
    GnssSnapshot s;
    s.longitude = 19;
    s.latitude = 47;
    s.utcDate = date;
    s.utcTime = time;
    s.fix.pdop = pdop;
    s.fix.satellitesUsed = sats;
    s.fix.quality = quality;
    s.fix.hrms = 0.02;
    s.fix.vrms = 0.03;
    s.fix.height = 101.75;
    s.fix.gnssTime = 8000;
    return s;
}

std::vector<std::string> FieldNames(const LayerVector& layer)
{
    std::vector<std::string> out;
    for (const Field* f : layer.table.fields)
        out.push_back(f->Name.GetText());
    return out;
}

class PositionLog : public LayerFolderTest {
protected:
    void SetUp() override
    {
        LayerFolderTest::SetUp();
        SetVectorLogStorage(&storage);
        savedProject = CurrentProjectPath();
        savedOrder = DateOrder();
        SetDateOrder(0);
        map.projection.grid.projectionType = 1;
    }
    void TearDown() override
    {
        SetVectorLogStorage(nullptr);
        CurrentProjectPath() = savedProject;
        SetDateOrder(savedOrder);
        SettingsData::Get().map.GnssLog.SetInt(0);
        LayerFolderTest::TearDown();
    }
    // A project file in the test folder, made the open project.
    void OpenProject()
    {
        WriteTextFile(Path("job.rvp"), "Begin Project\r\nEnd Project\r\n");
        CurrentProjectPath().Set(Path("job.rvp").c_str());
    }

    RecordingCore core;
    MemoryLogStorage storage;
    Map map;
    String savedProject;
    int savedOrder = 0;
};

} // namespace

TEST(PositionLogLine, WorkedLinesByteForByte)
{
    String line;
    ASSERT_TRUE(VectorLog::FormatPfLine(Point {650000.5, 240000.25, 101.75}, Receiver(150424, 93512.4, 1.4, 12, 4),
        line));
    EXPECT_STREQ(line.GetText(), "150424093512\t650000.5\t240000.25\t101.75\t1.4\t12\t4\t*3d");
    ASSERT_TRUE(VectorLog::FormatPfLine(Point {19.0402371234, 47.4979123456, 112.345}, Receiver(0, 0, 0.8, 7, 1),
        line));
    EXPECT_STREQ(line.GetText(), "000000000000\t19.040237\t47.497912\t112.345\t0.8\t7\t1\t*7");
}

TEST(PositionLogLine, NumbersThatCannotBePrintedGiveNoLine)
{
    String line;
    const Point good {1, 2, 3};
    EXPECT_FALSE(VectorLog::FormatPfLine(Point {kNaN, 2, 3}, Receiver(1, 1, 1, 1, 1), line));
    EXPECT_FALSE(VectorLog::FormatPfLine(good, Receiver(1, kNaN, 1, 1, 1), line));
    EXPECT_FALSE(VectorLog::FormatPfLine(good, Receiver(1, -5, 1, 1, 1), line));
    EXPECT_FALSE(VectorLog::FormatPfLine(good, Receiver(1, 1e300, 1, 1, 1), line));
    EXPECT_FALSE(VectorLog::FormatPfLine(good, Receiver(1, 1, kNaN, 1, 1), line));
    // Huge finite coordinates fit "%.8g".
    EXPECT_TRUE(VectorLog::FormatPfLine(Point {1e300, -1e300, 0}, Receiver(1, 1, 1e300, 1, 1), line));
}

TEST_F(PositionLog, TextLogStartsWithItsHeaderAndAppends)
{
    const std::string path = Path("ragweed.log");
    const Point p {650000.5, 240000.25, 101.75};
    ASSERT_TRUE(VectorLog::LogPfPosition(p, Receiver(150424, 93512.4, 1.4, 12, 4), path.c_str()));
    EXPECT_EQ(ReadTextFile(path),
        "\xEF\xBB\xBFrvExpGpsLog2\r\n150424093512\t650000.5\t240000.25\t101.75\t1.4\t12\t4\t*3d\r\n");
    ASSERT_TRUE(VectorLog::LogPfPosition(p, Receiver(150424, 93512.4, 1.4, 12, 4), path.c_str()));
    EXPECT_EQ(ReadTextFile(path),
        "\xEF\xBB\xBFrvExpGpsLog2\r\n150424093512\t650000.5\t240000.25\t101.75\t1.4\t12\t4\t*3d\r\n"
        "150424093512\t650000.5\t240000.25\t101.75\t1.4\t12\t4\t*3d\r\n");

    // No fix, no line; nor in a folder that cannot be written.
    EXPECT_FALSE(VectorLog::LogPfPosition(Point {0, 1, 2}, Receiver(1, 1, 1, 1, 1), Path("zero.log").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("zero.log")));
    EXPECT_FALSE(VectorLog::LogPfPosition(p, Receiver(1, 1, 1, 1, 1), Path("missing/dir/x.log").c_str()));
    std::filesystem::create_directories(Path("locked"));
    chmod(Path("locked").c_str(), 0500);
    if (access(Path("locked").c_str(), W_OK) != 0) { // root writes anyway
        EXPECT_FALSE(VectorLog::LogPfPosition(p, Receiver(1, 1, 1, 1, 1), Path("locked/x.log").c_str()));
    }
    chmod(Path("locked").c_str(), 0700);
    // A failing disk loses the line and says so.
    File::FailNth(File::FaultFlush, 1);
    EXPECT_FALSE(VectorLog::LogPfPosition(p, Receiver(1, 1, 1, 1, 1), path.c_str()));
    File::ClearFaults();
}

TEST_F(PositionLog, DefaultFieldsAndClass)
{
    VectorLog geographic;
    EXPECT_EQ(geographic.type, TypeVectorLog);
    EXPECT_EQ(geographic.geomType, GeometryPoint);
    EXPECT_EQ(geographic.SnapSwitch.GetInt(), 0);
    ASSERT_TRUE(geographic.CreateDefaultFields(true));
    EXPECT_EQ(FieldNames(geographic),
        (std::vector<std::string> {"ID", "Lon", "Lat", "Height", "Pdop", "Sats", "Hrms", "Vrms", "GnssTime"}));
    EXPECT_EQ(geographic.table.fields[1]->Decimals, 6);
    EXPECT_EQ(geographic.table.fields[8]->Type, ValueTime);
    EXPECT_EQ(geographic.table.fields[8]->Decimals, 0);
    EXPECT_FALSE(geographic.table.fields[4]->Hidden);

    VectorLog grid;
    ASSERT_TRUE(grid.CreateDefaultFields(false));
    EXPECT_EQ(FieldNames(grid),
        (std::vector<std::string> {"ID", "East", "North", "Elev", "Pdop", "Sats", "Hrms", "Vrms", "GnssTime"}));
    EXPECT_EQ(grid.table.fields[1]->Decimals, 2);

    ASSERT_TRUE(grid.CreateDefaultClass());
    ASSERT_TRUE(grid.CreateDefaultClass());
    ASSERT_EQ(grid.classes.GetCount(), 1);
    EXPECT_STREQ(grid.classes[0]->Label.GetText(), "PositionLog");
    EXPECT_EQ(grid.classes[0]->Symbol.GetInt(), 1010);

    std::unique_ptr<Layer> made(CreateLayer("VectorLog", &map));
    ASSERT_TRUE(made);
    EXPECT_NE(dynamic_cast<VectorLog*>(made.get()), nullptr);
}

TEST_F(PositionLog, EveryTenthPositionSaves)
{
    auto* log = new VectorLog();
    map.Append(log);
    log->Source.SetText(Path("PositionLog_x.map").c_str());
    log->CreateDefaultFields(false);
    for (int k = 1; k <= 21; ++k) {
        const int answer = log->LogPosition(Point {650000.0 + k, 240000, 100}, Receiver(1, 1, 1.2, 8, 4));
        EXPECT_EQ(answer, 1) << k;
        EXPECT_EQ(storage.saves, k / 10) << k;
    }
    EXPECT_EQ(log->positionsSinceSave, 1);
    EXPECT_EQ(storage.files[log->Source.GetText()].records.size(), 20u);

    // The record takes this one position's numbers.
    Record r;
    log->table.Populate(r);
    ASSERT_TRUE(log->table.GetRecord(20, r, false, nullptr));
    EXPECT_EQ(r.GetInt(0), 21);
    EXPECT_DOUBLE_EQ(r.GetReal(1), 650021);
    EXPECT_DOUBLE_EQ(r.GetReal(4), 1.2);
    EXPECT_EQ(r.GetInt(5), 8);
    EXPECT_DOUBLE_EQ(r.GetReal(6), 0.02);
    EXPECT_EQ(log->measureStat.pdop.count, 0);

    // A failed save answers 0 and the count starts again.
    SetVectorLogStorage(nullptr);
    for (int k = 0; k < 8; ++k)
        log->LogPosition(Point {1, 1, 1}, Receiver(1, 1, 1, 1, 1));
    EXPECT_EQ(log->LogPosition(Point {1, 1, 1}, Receiver(1, 1, 1, 1, 1)), 0);
    EXPECT_EQ(log->positionsSinceSave, 0);
}

TEST_F(PositionLog, FieldsChangedWhileLoggingShapeTheNextRecord)
{
    auto* log = new VectorLog();
    map.Append(log);
    log->Source.SetText(Path("PositionLog_f.map").c_str());
    log->CreateDefaultFields(false);
    Table& table = log->table;
    int logged = 0;
    // Each position has its own satellite count, so a value left over from
    // the position before would show.
    auto logNext = [&] {
        ++logged;
        return log->LogPosition(Point {650000.0 + logged, 240000, 100}, Receiver(1, 1, 1.5, 4 + logged, 4));
    };
    // The last row, read through a record shaped afresh for today's fields.
    auto last = [&](const char* field) -> std::string {
        Record r;
        const int at = table.FindField(field);
        if (at < 0 || !table.Populate(r) || !table.GetRecord(table.GetRecordCount() - 1, r, false, nullptr))
            return "missing";
        return r.values[at].GetText() ? r.values[at].GetText() : "";
    };
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(logNext(), 1);

    struct Case {
        const char* change;
        std::function<void()> apply;
        const char* field;
        std::function<std::string()> expected;
    } cases[] = {
        {"a calculated field added",
            [&] { table.AddField("Twice", ValueInt, 8, 0, WriteUser, nullptr, false)->Calculate.Set("[Sats] * 2"); },
            "Twice", [&] { return std::to_string(2 * (4 + logged)); }},
        {"the field it reads renamed",
            [&] {
                ASSERT_TRUE(table.ModifyField(table.FindField("Sats"), "Satellites", ValueInt, 8, 0));
                table.fields[table.FindField("Twice")]->Calculate.Set("[Satellites] * 2");
            },
            "Twice", [&] { return std::to_string(2 * (4 + logged)); }},
        {"a field before it removed", [&] { ASSERT_TRUE(table.DeleteField(table.FindField("Hrms"))); }, "Vrms",
            [] { return std::string("0.03"); }},
        {"a field moved to the front", [&] { ASSERT_TRUE(table.MoveField(table.FindField("Satellites"), 0, WriteUser)); },
            "Satellites", [&] { return std::to_string(4 + logged); }},
        {"the log read back from its file",
            [&] {
                ASSERT_TRUE(log->Save());
                ASSERT_TRUE(log->Load(nullptr));
            },
            "ID", [&] { return std::to_string(logged); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        ASSERT_EQ(logNext(), 1);
        EXPECT_EQ(last(c.field), c.expected());
        EXPECT_EQ(last("East"), std::to_string(650000 + logged));
        EXPECT_EQ(table.GetRecordCount(), logged);
    }
}

TEST_F(PositionLog, PositionsThatCannotBeStoredAreSkipped)
{
    auto* log = new VectorLog();
    map.Append(log);
    log->CreateDefaultFields(true);
    GnssSnapshot nanHeight = Receiver(1, 1, 1, 1, 1);
    nanHeight.fix.height = kNaN;
    GnssSnapshot nanTime = Receiver(1, 1, 1, 1, 1);
    nanTime.fix.gnssTime = kNaN;
    struct Case {
        Point p;
        GnssSnapshot s;
    } cases[] = {
        {Point {0, 5, 5}, Receiver(1, 1, 1, 1, 1)},
        {Point {kNaN, 5, 5}, Receiver(1, 1, 1, 1, 1)},
        {Point {5, std::numeric_limits<double>::infinity(), 5}, Receiver(1, 1, 1, 1, 1)},
        {Point {5, 5, 5}, Receiver(1, 1, kNaN, 1, 1)},
        {Point {5, 5, 5}, nanHeight},
        {Point {5, 5, 5}, nanTime},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log->LogPosition(c.p, c.s), 0);
    EXPECT_EQ(log->table.GetRecordCount(), 0);
    EXPECT_EQ(log->positionsSinceSave, 0);

    // Without a grid the record cannot be made.
    VectorLog orphan;
    orphan.CreateDefaultFields(true);
    EXPECT_EQ(orphan.LogPosition(Point {5, 5, 5}, Receiver(1, 1, 1, 1, 1)), 0);
}

TEST_F(PositionLog, TrailRunsThroughTheLast256Positions)
{
    constexpr int kWidth = 400, kHeight = 300;
    struct Case {
        int positions;
        int segments;
    } cases[] = {{300, 255}, {3, 2}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positions);
        auto* log = new VectorLog();
        map.Insert(log, 0);
        log->CreateDefaultFields(false);
        log->CreateDefaultClass();
        for (int k = 0; k < c.positions; ++k)
            ASSERT_EQ(log->LogPosition(Point {5000.0 + k % 50, 5000.0 + k / 50, 0}, Receiver(1, 1, 1, 1, 1)), 1);
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(kWidth, kHeight));
        canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        ViewTransform view;
        view.pixelSizeMm = 0.2;
        view.SetScreenSize(kWidth, kHeight);
        view.mapCentreX = 5025;
        view.mapCentreY = 5003;
        view.SetScale(500, false);
        double extent[4];
        view.GetViewExtent(extent);
        canvas.SetView(&view);
        const int symbols = log->LayerVector::Draw(&canvas);
        EXPECT_EQ(log->Draw(&canvas), c.segments + symbols);
        EXPECT_EQ(log->Draw(nullptr), 0);
        map.Delete(log);
    }
}

TEST_F(PositionLog, TheTrailIsLightGrey)
{
    constexpr int kWidth = 200, kHeight = 200;
    auto* log = new VectorLog();
    map.Append(log);
    log->CreateDefaultFields(false);
    log->CreateDefaultClass();
    log->classes[0]->Symbol.SetInt(0); // no symbols over the trail
    log->LogPosition(Point {4990, 5000, 0}, Receiver(1, 1, 1, 1, 1));
    log->LogPosition(Point {5010, 5000, 0}, Receiver(1, 1, 1, 1, 1));
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(kWidth, kHeight));
    canvas.FillRect(0, 0, kWidth, kHeight, 0xFF000000u);
    ViewTransform view;
    view.pixelSizeMm = 0.2;
    view.SetScreenSize(kWidth, kHeight);
    view.mapCentreX = 5000;
    view.mapCentreY = 5000;
    view.SetScale(100, false);
    double extent[4];
    view.GetViewExtent(extent);
    canvas.SetView(&view);
    log->Draw(&canvas);
    double sx, sy;
    view.MapToScreen(5000, 5000, sx, sy);
    EXPECT_EQ(canvas.RowPixels(int(sy))[int(sx)] & 0xFFFFFFu, 0xE6E6E6u);
    // The line is 2 points (about 3.5 pixels) wide: 8 pixels away is black.
    EXPECT_EQ(canvas.RowPixels(int(sy) + 8)[int(sx)] & 0xFFFFFFu, 0u);
}

TEST_F(PositionLog, TheDaysLayerIsFoundOrMade)
{
    // No project: no layer, nothing written in the working folder.
    CurrentProjectPath().Clear();
    EXPECT_EQ(map.GetPositionLogLayer(false, MakeTime(2026, 12, 17, 10, 0, 0)), nullptr);
    EXPECT_EQ(map.GetCount(), 0);

    OpenProject();
    const double day1 = MakeTime(2026, 12, 17, 10, 0, 0);
    VectorLog* log = map.GetPositionLogLayer(true, day1);
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->Name.GetText(), "PositionLog_2026_12_17.map");
    EXPECT_EQ(std::string(log->Source.GetText()), Path("PositionLog_2026_12_17.map"));
    EXPECT_EQ(map.GetAt(0), log);
    EXPECT_EQ(FieldNames(*log)[1], "Lon");
    EXPECT_EQ(storage.saves, 1); // the new empty file
    EXPECT_EQ(log->classes.GetCount(), 1);
    EXPECT_NE(ReadTextFile(Path("job.rvp")).find("PositionLog_2026_12_17"), std::string::npos);

    log->LogPosition(Point {19, 47, 100}, Receiver(1, 1, 1, 1, 1));
    EXPECT_EQ(map.GetPositionLogLayer(true, day1 + 3600), log);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(log->table.GetRecordCount(), 1);

    VectorLog* next = map.GetPositionLogLayer(true, day1 + 86400);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, log);
    EXPECT_STREQ(next->Name.GetText(), "PositionLog_2026_12_18.map");
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetAt(0), next);

    // A project moved elsewhere: the layer follows and drops its records.
    log->Source.SetText("/elsewhere/PositionLog_2026_12_17.map");
    EXPECT_EQ(map.GetPositionLogLayer(true, day1), log);
    EXPECT_EQ(std::string(log->Source.GetText()), Path("PositionLog_2026_12_17.map"));
    EXPECT_EQ(log->table.GetRecordCount(), 0);
}

TEST_F(PositionLog, AnExistingDayFileIsLoadedAndAnUnreadableOneKept)
{
    OpenProject();
    const double day = MakeTime(2026, 3, 1, 8, 0, 0);
    const std::string path = Path("PositionLog_2026_03_01.map");
    {
        Map earlier;
        earlier.projection.grid.projectionType = 1;
        VectorLog* log = earlier.GetPositionLogLayer(false, day);
        ASSERT_NE(log, nullptr);
        for (int k = 0; k < 10; ++k)
            log->LogPosition(Point {650000.0 + k, 240000, 100}, Receiver(1, 1, 1, 1, 1));
    }
    WriteTextFile(path, "stands for the MAP file");
    VectorLog* log = map.GetPositionLogLayer(false, day);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->table.GetRecordCount(), 10);
    EXPECT_EQ(FieldNames(*log)[1], "East");
    map.Delete(log);

    storage.unreadable[path] = true;
    const int saves = storage.saves;
    log = map.GetPositionLogLayer(false, day);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->loadFailed);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(log->LogPosition(Point {1, 1, 1}, Receiver(1, 1, 1, 1, 1)), 0);
    EXPECT_EQ(storage.saves, saves);
    EXPECT_EQ(storage.files[path].records.size(), 10u);
}

TEST_F(PositionLog, TextLogPathIsAPlainNameInTheProjectFolder)
{
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"ragweed", true}, {"Parlagfű 2024", true}, {"", false}, {"../ragweed", false}, {"a/b", false},
        {"a\\b", false}, {"x\ty", false}, {"..", false}, {"/etc/passwd", false},
    };
    String path;
    map.Parlagfu.SetText("ragweed");
    CurrentProjectPath().Clear();
    EXPECT_FALSE(map.GetPositionTextLogPath(&path));
    OpenProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.Parlagfu.SetText(c.name);
        EXPECT_EQ(map.GetPositionTextLogPath(&path), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(path.GetText()), Path(std::string(c.name) + ".log"));
        }
    }
}

TEST_F(PositionLog, TheGnssRefreshLogsIntoBothLogs)
{
    OpenProject();
    map.Parlagfu.SetText("ragweed");
    const Point p {650000.5, 240000.25, 101.75};
    EXPECT_EQ(map.LogGnssPosition(p, Receiver(150424, 93512.4, 1.4, 12, 4), false), 0); // logging is off
    EXPECT_EQ(map.GetCount(), 0);
    SettingsData::Get().map.GnssLog.SetInt(1);
    EXPECT_EQ(map.LogGnssPosition(p, Receiver(150424, 93512.4, 1.4, 12, 4), false), 1);
    auto* log = dynamic_cast<VectorLog*>(map.GetAt(0));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->table.GetRecordCount(), 1);
    EXPECT_EQ(ReadTextFile(Path("ragweed.log")),
        "\xEF\xBB\xBFrvExpGpsLog2\r\n150424093512\t650000.5\t240000.25\t101.75\t1.4\t12\t4\t*3d\r\n");
    map.Parlagfu.SetText("../escape");
    EXPECT_EQ(map.LogGnssPosition(p, Receiver(150424, 93512.4, 1.4, 12, 4), false), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("../escape.log")));
}
