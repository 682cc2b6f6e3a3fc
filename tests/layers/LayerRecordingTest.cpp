#include "layers/LayerRecording.h"

#include "features/GnssSnapshot.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"

#include "../support/RecordingCore.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string LastMessage()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    return list.GetCount() ? list[list.GetCount() - 1]->title.GetText() : "";
}

// A layer whose saves are counted instead of written.
class CountingLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

// A good fix: 3-D, PDOP 1.5, HRMS 1 m, a new time stamp on every call.
GnssSnapshot Fix(double time)
{
    GnssSnapshot s;
    s.longitude = 19.04;
    s.latitude = 47.49;
    s.fixType = 3;
    s.fix.pdop = 1.5;
    s.fix.hrms = 1.0;
    s.fix.satellitesUsed = 9;
    s.fix.quality = 4;
    s.fix.gnssTime = time;
    return s;
}

// A planar map with one survey layer (ID by "Inc", X by "East").
class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.projection.grid.projectionType = 1;
        layer = new CountingLayer();
        layer->geomType = GeometryPoint;
        layer->table.AddField("ID", ValueInt, 8, 0, 0, "Inc", false);
        layer->table.AddField("X", ValueReal, 12, 2, 0, "East", false);
        map.Append(layer);
        SetSurveyLayer(layer);
        layer->measureState = 1;
        auto& ext = SettingsData::Get().extDevices;
        ext.Fix3d.SetInt(0);
        ext.MaxPdop.SetReal(4);
        ext.MinAccuracy.SetReal(5);
    }
    void TearDown() override
    {
        ClearEditLayers();
        auto& settings = SettingsData::Get();
        settings.extDevices.Fix3d.SetInt(0);
        settings.extDevices.MaxPdop.SetReal(4);
        settings.extDevices.MinAccuracy.SetReal(5);
        settings.extDevices.locationSourceEnum.SetInt(0);
        settings.comPort.input.COMport.SetInt(0);
    }
    bool MeasureAt(double x, double y, double time)
    {
        layer->measurePosition = Point {x, y, 100};
        GnssSnapshot s = Fix(time);
        return LayerVector::Measure(&s);
    }
    double StoredX(int index)
    {
        Record r;
        layer->table.Populate(r);
        EXPECT_TRUE(layer->table.GetRecord(index, r, true, nullptr));
        return r.geometry.GetPoint(0).x;
    }

    RecordingCore core;
    Map map;
    CountingLayer* layer = nullptr; // owned by map
};

Geometry Line(int points)
{
    Geometry g;
    g.Init(GeometryLine);
    for (int k = 0; k < points; ++k)
        g.AddPoint(Point {double(k), double(k * 2), 0});
    return g;
}

} // namespace

TEST_F(Recording, CreateGeometryKeepsTheVertexCountRule)
{
    struct Case {
        int geomType;
        int points;
        bool skipCheck;
        bool ok;
        const char* message; // "" none
    } cases[] = {
        {GeometryLine, 1, false, false, "Not enough vertices!"},
        {GeometryLine, 1, true, true, ""},
        {GeometryLine, 2, false, true, ""},
        {GeometryArea, 2, false, false, "Not enough vertices!"},
        {GeometryArea, 3, false, true, ""},
        {GeometryPoint, 1, false, true, ""},
        {GeometryPoint, 0, false, false, ""}, // no first point: refused silently
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.geomType) + "/" + std::to_string(c.points));
        layer->geomType = c.geomType;
        const int before = LogCount();
        Record record;
        EXPECT_EQ(layer->CreateGeometry(Line(c.points), record, CurrentCalculationUnits(), 1, c.skipCheck), c.ok);
        if (*c.message) {
            EXPECT_EQ(LastMessage(), c.message);
        } else {
            EXPECT_EQ(LogCount(), before);
        }
    }
}

TEST_F(Recording, CreateGeometryNumbersAndCalculatesTheRecord)
{
    Geometry point;
    point.Init(GeometryPoint);
    point.AddPoint(Point {650000.5, 240000.25, 0});
    Record first;
    ASSERT_TRUE(layer->CreateGeometry(point, first, CurrentCalculationUnits(), 1, false));
    EXPECT_EQ(first.recordNumber, 0);
    EXPECT_DOUBLE_EQ(first.GetReal(1), 650000.5);
    ASSERT_TRUE(layer->table.AddRecord(first, WriteUser));
    Record second;
    ASSERT_TRUE(layer->CreateGeometry(point, second, CurrentCalculationUnits(), 1, false));
    EXPECT_EQ(second.recordNumber, 2); // record count 1, plus one
    EXPECT_EQ(second.GetInt(0), first.GetInt(0) + 1);

    // Without a grid the record is prepared but refused.
    LayerVector orphan;
    orphan.geomType = GeometryPoint;
    Record third;
    EXPECT_FALSE(orphan.CreateGeometry(point, third, CurrentCalculationUnits(), 1, false));
}

TEST_F(Recording, UpdateGeometryTestsAreasFirstAndStoresTheRecord)
{
    layer->geomType = GeometryArea;
    Record record;
    ASSERT_TRUE(layer->table.Populate(record));
    ASSERT_TRUE(record.geometry.FromText("area:[0,0 10,0 10,10]"));
    ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));

    EXPECT_FALSE(layer->UpdateGeometry(0, Line(2), CurrentCalculationUnits(), nullptr));
    EXPECT_EQ(LastMessage(), "Not enough vertices!");
    EXPECT_FALSE(layer->UpdateGeometry(5, Line(3), CurrentCalculationUnits(), nullptr));

    GnssSnapshot s = Fix(1);
    ASSERT_TRUE(layer->UpdateGeometry(0, Line(3), CurrentCalculationUnits(), &s));
    EXPECT_EQ(layer->table.slots[0].flags & RecordChanged, RecordChanged);
    Record back;
    layer->table.Populate(back);
    ASSERT_TRUE(layer->table.GetRecord(0, back, false, nullptr));
    EXPECT_EQ(back.geometry.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(back.geometry.GetPoint(2).y, 4);
}

TEST_F(Recording, SurveyAddVertexRepairsThePartIndex)
{
    layer->surveyGeometry.Init(GeometryLine);
    layer->surveyPart = 7;
    ASSERT_TRUE(layer->SurveyAddVertex(Point {1, 2, 3}));
    EXPECT_EQ(layer->surveyPart, 0);
    ASSERT_EQ(layer->surveyGeometry.parts.GetCount(), 1);
    layer->surveyPart = -1;
    ASSERT_TRUE(layer->SurveyAddVertex(Point {4, 5, 6}));
    EXPECT_EQ(layer->surveyGeometry.GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(layer->surveyGeometry.GetPoint(1).z, 6);
}

TEST_F(Recording, FiltersRefuseWhatTheSettingsDoNotAccept)
{
    struct Case {
        const char* name;
        int fix3d;
        double minAccuracy;
        int fixType;
        double pdop;
        double hrms;
        bool mock;
        bool accepted;
    } cases[] = {
        {"good", 0, 5, 3, 1.5, 1, false, true},
        {"2-D without the 3-D demand", 0, 5, 2, 1.5, 1, false, true},
        {"2-D with the 3-D demand", 1, 5, 2, 1.5, 1, false, false},
        {"simulated 2-D with the 3-D demand", 1, 5, 2, 1.5, 1, true, true},
        {"no fix", 0, 5, 1, 1.5, 1, false, false},
        {"PDOP above the limit", 0, 5, 3, 4.5, 1, false, false},
        {"simulated PDOP above the limit", 0, 5, 3, 4.5, 1, true, true},
        {"HRMS at the limit", 0, 5, 3, 1.5, 5.0, false, false},
        {"simulated HRMS at the limit", 0, 5, 3, 1.5, 5.0, true, false},
        {"no HRMS estimate", 0, 5, 3, 1.5, 0, false, true},
        {"accuracy test off", 0, 0, 3, 1.5, 50, false, true},
        {"NaN PDOP", 0, 5, 3, kNaN, 1, false, false},
        {"NaN HRMS", 0, 5, 3, 1.5, kNaN, false, false},
        {"NaN HRMS, test off", 0, 0, 3, 1.5, kNaN, false, false},
    };
    double time = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsData::Get().extDevices.Fix3d.SetInt(c.fix3d);
        SettingsData::Get().extDevices.MinAccuracy.SetReal(c.minAccuracy);
        layer->MeasureMode.SetInt(1);
        layer->measureState = 1;
        layer->measurePosition = Point {10, 20, 0};
        GnssSnapshot s = Fix(++time);
        s.fixType = c.fixType;
        s.fix.pdop = c.pdop;
        s.fix.hrms = c.hrms;
        s.mock = c.mock;
        core.Clear();
        EXPECT_EQ(LayerVector::Measure(&s), c.accepted);
        EXPECT_EQ(core.Count("PostRequest"), c.accepted ? 1 : 0);
    }
}

TEST_F(Recording, TheSameFixIsTakenOnceUnlessSimulated)
{
    layer->MeasureMode.SetInt(3);
    layer->DistanceTolerance.SetReal(0);
    EXPECT_TRUE(MeasureAt(1, 1, 50));
    EXPECT_FALSE(MeasureAt(2, 2, 50));
    EXPECT_EQ(layer->table.GetRecordCount(), 1);
    GnssSnapshot s = Fix(50);
    s.mock = true;
    layer->measurePosition = Point {3, 3, 0};
    EXPECT_TRUE(LayerVector::Measure(&s));
    EXPECT_EQ(layer->table.GetRecordCount(), 2);
    // A fix time going backwards is another fix.
    EXPECT_TRUE(MeasureAt(4, 4, 10));
    EXPECT_EQ(layer->table.GetRecordCount(), 3);
}

TEST_F(Recording, SinglePointPostsTheSurveyCommandAndAnnounces)
{
    layer->MeasureMode.SetInt(1);
    ASSERT_TRUE(MeasureAt(5, 6, 1));
    EXPECT_EQ(layer->measureState, 2);
    EXPECT_EQ(core.Calls(),
        (std::vector<std::string> {"PostRequest 3 135", "Speak Surveyed 2", "ScheduleRedraw"}));
    EXPECT_DOUBLE_EQ(layer->lastStoredPosition.x, 5);
    EXPECT_EQ(layer->surveyGeometry.GetPointCount(), 1);
    EXPECT_NE(layer->measureStat.surveyStartTime, 0);
    EXPECT_EQ(layer->measureTime, 1);

    core.Clear();
    for (int k = 0; k < 3; ++k) {
        layer->measureState = 1;
        ASSERT_TRUE(MeasureAt(5, 6, 2 + k));
    }
    EXPECT_EQ(core.Count("Speak Survey is finished 2"), 1);
    EXPECT_EQ(core.Count("Speak Done 2"), 1);
    EXPECT_EQ(core.Count("Speak Surveyed 2"), 1); // after "Done" the cycle starts again
    EXPECT_EQ(layer->announceStep, 1);
}

TEST_F(Recording, SingleVertexOfALineIsSpokenOnly)
{
    layer->geomType = GeometryLine;
    layer->MeasureMode.SetInt(1);
    ASSERT_TRUE(MeasureAt(5, 6, 1));
    EXPECT_EQ(layer->measureState, 2);
    EXPECT_EQ(core.Calls(), (std::vector<std::string> {"Speak Vertex is surveyed 2"}));
}

TEST_F(Recording, AverageTakesTheMeanOfTheFirstCountPositions)
{
    layer->MeasureMode.SetInt(2);
    layer->AverageCount.SetInt(10);
    for (int k = 1; k <= 10; ++k) {
        ASSERT_TRUE(MeasureAt(k, 2 * k, k));
        EXPECT_EQ(core.Count("PostRequest"), 0);
    }
    EXPECT_EQ(layer->sampleCount, 10);
    ASSERT_TRUE(MeasureAt(1000, 1000, 11)); // not part of the mean
    EXPECT_EQ(core.Count("PostRequest 3 135"), 1);
    ASSERT_EQ(layer->surveyGeometry.GetPointCount(), 1);
    EXPECT_DOUBLE_EQ(layer->surveyGeometry.GetPoint(0).x, 5.5);
    EXPECT_DOUBLE_EQ(layer->surveyGeometry.GetPoint(0).y, 11);
    EXPECT_EQ(layer->sampleCount, 0);
    EXPECT_EQ(layer->measureState, 1); // a point average goes on
}

// An average that cannot take its first sample says which limit holds it,
// once per limit, and forgets it once a sample comes.
TEST_F(Recording, AnAverageHeldBackByALimitSaysSo)
{
    layer->MeasureMode.SetInt(2);
    layer->AverageCount.SetInt(10);
    const struct {
        double hrms, pdop;
        const char* told; // the new message, or null for none
    } steps[] = {
        {13.3, 1.5, "HRMS 13.3 m is over the 5 m limit"},
        {13.4, 1.5, nullptr}, // the same limit: no second message
        {1.0, 6.3, "PDOP 6.3 is over the 4 limit"},
        {1.0, 1.5, nullptr}, // a sample: the average runs
        {13.3, 1.5, nullptr}, // refused with samples taken: the count shows
    };
    double time = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.hrms);
        const int messages = LogEntryCount();
        layer->measurePosition = Point {1, 2, 0};
        GnssSnapshot s = Fix(++time);
        s.fix.hrms = step.hrms;
        s.fix.pdop = step.pdop;
        LayerVector::Measure(&s);
        EXPECT_EQ(LogEntryCount(), messages + (step.told ? 1 : 0));
        if (step.told) {
            EXPECT_EQ(LastMessage(), step.told);
        }
    }
    EXPECT_EQ(layer->sampleCount, 1);
    EXPECT_TRUE(layer->averageHeldBack.IsEmpty());
    // Single positions are refused as before, without a word.
    layer->MeasureMode.SetInt(1);
    const int messages = LogEntryCount();
    GnssSnapshot s = Fix(++time);
    s.fix.hrms = 13.3;
    EXPECT_FALSE(LayerVector::Measure(&s));
    EXPECT_EQ(LogEntryCount(), messages);
}

TEST_F(Recording, AverageCountBelowOneCountsAsOne)
{
    for (int count : {0, -3}) {
        SCOPED_TRACE(count);
        layer->surveyGeometry.Init(GeometryPoint);
        layer->MeasureMode.SetInt(2);
        layer->AverageCount.SetInt(count);
        ASSERT_TRUE(MeasureAt(7, 8, 100 + count * 10));
        ASSERT_TRUE(MeasureAt(99, 99, 101 + count * 10));
        ASSERT_EQ(layer->surveyGeometry.GetPointCount(), 1);
        const Point p = layer->surveyGeometry.GetPoint(0);
        EXPECT_DOUBLE_EQ(p.x, 7);
        EXPECT_DOUBLE_EQ(p.y, 8);
        EXPECT_TRUE(std::isfinite(p.z));
    }
}

TEST_F(Recording, ContinuousComparesWithTheRealTolerance)
{
    struct Case {
        double tolerance;
        double move;
        bool stored;
    } cases[] = {
        {2.5, 2.2, false}, // 2.5 m stays 2.5 m
        {2.5, 2.6, true},
        {0.5, 0.4, false},
        {0.5, 0.6, true},
        {-1, 0.1, true}, // a negative tolerance counts as 0
        {kNaN, 0.1, true},
        {2.0, 2.0, false}, // only a greater distance stores
    };
    double time = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tolerance) + " " + std::to_string(c.move));
        layer->MeasureMode.SetInt(3);
        layer->DistanceTolerance.SetReal(c.tolerance);
        layer->lastStoredPosition = Point {100, 100, 0};
        const int before = layer->table.GetRecordCount();
        ASSERT_TRUE(MeasureAt(100 + c.move, 100, ++time));
        EXPECT_EQ(layer->table.GetRecordCount() - before, c.stored ? 1 : 0);
        EXPECT_NEAR(layer->measureDistance, c.move, 1e-9);
    }
}

TEST_F(Recording, ContinuousPointsSaveEveryTenth)
{
    layer->MeasureMode.SetInt(3);
    layer->DistanceTolerance.SetReal(1);
    for (int k = 1; k <= 25; ++k) {
        ASSERT_TRUE(MeasureAt(k * 10, 0, k));
        EXPECT_EQ(layer->saves, k / 10) << k;
    }
    EXPECT_EQ(layer->measureTicks, 5);
    EXPECT_EQ(layer->table.GetRecordCount(), 25);
    EXPECT_DOUBLE_EQ(StoredX(24), 250);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 25);
}

TEST_F(Recording, ContinuousLineGrowsTheSurveyGeometry)
{
    layer->geomType = GeometryLine;
    layer->MeasureMode.SetInt(3);
    layer->DistanceTolerance.SetReal(1);
    layer->surveyGeometry.Init(GeometryLine);
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(MeasureAt(k * 10, 0, k));
    EXPECT_EQ(layer->surveyGeometry.GetPointCount(), 3);
    EXPECT_EQ(layer->table.GetRecordCount(), 0);
    EXPECT_EQ(layer->measureState, 1);
}

TEST_F(Recording, NoPositionStartsASourceOnlyWhenNoneRuns)
{
    struct Case {
        int source;
        int port;
        bool running;
        bool result;
        int starts;
        LocationSourceKind kind;
        int startedPort;
    } cases[] = {
        {2, 0, false, true, 1, LocationSourceKind::Geolocation, 0},
        {1, 0, false, true, 1, LocationSourceKind::Geolocation, 0},
        {1, 16, false, true, 1, LocationSourceKind::NmeaReplay, 16},
        {1, 5, false, true, 1, LocationSourceKind::ComPort, 5},
        {1, 5, true, true, 0, LocationSourceKind::ComPort, 0},
        {0, 5, false, false, 0, LocationSourceKind::ComPort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + "/" + std::to_string(c.port));
        SettingsData::Get().extDevices.locationSourceEnum.SetInt(c.source);
        SettingsData::Get().comPort.input.COMport.SetInt(c.port);
        core.sourceRunning = c.running;
        core.sourceStarts.clear();
        GnssSnapshot s;
        EXPECT_EQ(LayerVector::Measure(&s), c.result);
        ASSERT_EQ(int(core.sourceStarts.size()), c.starts);
        if (c.starts) {
            EXPECT_EQ(core.sourceStarts[0].first, c.kind);
            EXPECT_EQ(core.sourceStarts[0].second, c.startedPort);
        }
    }
    EXPECT_FALSE(LayerVector::Measure(nullptr));
}

TEST_F(Recording, BadNumbersNeverReachARecord)
{
    layer->MeasureMode.SetInt(3);
    layer->DistanceTolerance.SetReal(0);
    layer->measurePosition = Point {kNaN, 5, 0};
    GnssSnapshot s = Fix(1);
    EXPECT_FALSE(LayerVector::Measure(&s));
    layer->measurePosition = Point {1e300, 5, std::numeric_limits<double>::infinity()};
    s = Fix(2);
    EXPECT_FALSE(LayerVector::Measure(&s));
    layer->measurePosition = Point {1, 5, 0};
    s = Fix(3);
    s.fix.vrms = kNaN;
    EXPECT_FALSE(LayerVector::Measure(&s));
    s = Fix(4);
    s.longitude = kNaN; // no position: a source is asked for instead
    EXPECT_FALSE(LayerVector::Measure(&s));
    EXPECT_EQ(layer->table.GetRecordCount(), 0);
    // Huge but finite numbers are stored as they are.
    layer->measurePosition = Point {1e15, -1e15, 1e9};
    s = Fix(5);
    EXPECT_TRUE(LayerVector::Measure(&s));
    EXPECT_EQ(layer->table.GetRecordCount(), 1);
}

TEST_F(Recording, PointInfoGoesToEveryInformationLayer)
{
    // A point layer and a line layer without information layers refuse.
    EXPECT_FALSE(layer->StorePointInfo(nullptr));
    layer->geomType = GeometryLine;
    EXPECT_FALSE(layer->StorePointInfo(nullptr));

    auto* info = new CountingLayer();
    info->geomType = GeometryPoint;
    info->MeasureMode.SetInt(4);
    info->table.AddField("Pdop", ValueReal, 6, 2, 0, "PDOP", false);
    map.Append(info);
    layer->MeasureMode.SetInt(1);
    layer->measurePosition = Point {12, 34, 5};
    GnssSnapshot s = Fix(1);
    s.fix.pdop = 2.5;
    ASSERT_TRUE(layer->StorePointInfo(&s));
    ASSERT_EQ(info->table.GetRecordCount(), 1);
    EXPECT_EQ(info->saves, 1);
    Record r;
    info->table.Populate(r);
    ASSERT_TRUE(info->table.GetRecord(0, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).y, 34);
    EXPECT_DOUBLE_EQ(r.GetReal(0), 2.5);

    // An average hands over its mean and its statistics.
    layer->MeasureMode.SetInt(2);
    layer->sampleSum = Point {7, 8, 9};
    layer->pointStat.Reset();
    GnssFix fix;
    fix.pdop = 3.25;
    layer->pointStat.NewPos(fix);
    ASSERT_TRUE(layer->StorePointInfo(&s));
    ASSERT_TRUE(info->table.GetRecord(1, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).x, 7);
    EXPECT_DOUBLE_EQ(r.GetReal(0), 3.25);
    EXPECT_EQ(layer->pointStat.pdop.count, 0);
}
