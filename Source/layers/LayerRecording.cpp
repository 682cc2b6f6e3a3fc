#include "layers/LayerRecording.h"

#include "coords/Grid.h"
#include "features/GnssSnapshot.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "settings/SettingsData.h"
#include "settings/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The vertex-count rule of lines and areas; areas are tested first.
bool HasEnoughVertices(int geomType, const Geometry& geometry)
{
    const int count = geometry.GetPointCount();
    if (geomType == GeometryArea && count < 3) {
        LogMessage(LogError, "Not enough vertices!", "Please record three or more vertices for a polygon!");
        return false;
    }
    if (geomType == GeometryLine && count < 2) {
        LogMessage(LogError, "Not enough vertices!", "Please record two or more vertices for a line!");
        return false;
    }
    return true;
}

bool HasFirstPoint(const Geometry& geometry)
{
    return geometry.parts.GetCount() > 0 && geometry.parts[0].GetCount() > 0;
}

bool IsFinitePoint(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool IsPointLayer(const LayerVector& layer)
{
    return layer.geomType == GeometryPoint || layer.geomType == kLayerGeomMulti;
}

// A receiver that went silent or a port that went away while a line was
// being recorded: the walk so far is on the disk, and the user hears so.
void TellPositionsLost(LayerVector& layer)
{
    const int count = layer.surveyGeometry.GetPointCount();
    if (IsPointLayer(layer) || layer.measureState != 1 || count == 0 || layer.positionsLostTold)
        return;
    layer.positionsLostTold = true;
    KeepSurveyJournal(layer);
    SyncSurveyJournal(layer);
    std::string detail = std::to_string(count) + " vertices are kept";
    if (!layer.journalFailed)
        detail += " in " + SurveyJournalPath(layer);
    detail += "; the survey goes on when positions come again.";
    LogMessage(LogWarning, "No position while recording!", detail.c_str());
}


// Starts the source the settings choose, unless one already runs.
bool StartLocationSource()
{
    // The GNSS subsystem lies above the layers: the core starts its input.
    CoreHost& host = GetCoreHost();
    if (host.LocationSourceRunning())
        return true;
    const SettingsData& settings = SettingsData::Get();
    const int source = settings.extDevices.locationSourceEnum.GetInt();
    LocationSourceKind kind;
    int port = 0;
    if (source == 2) {
        kind = LocationSourceKind::Geolocation;
    } else if (source == 1) {
        port = settings.comPort.input.COMport.GetInt();
        kind = port == 0 ? LocationSourceKind::Geolocation
            : port == 16 ? LocationSourceKind::NmeaReplay
                         : LocationSourceKind::ComPort;
    } else {
        return false;
    }
    return host.StartLocationSource(kind, port);
}

// Single, Average and Continuous each refuse what the settings do not accept.
bool PassesFilters(const LayerVector& layer, const GnssSnapshot& gnss)
{
    const SettingsData& settings = SettingsData::Get();
    const bool mock = gnss.mock;
    if (gnss.fix.gnssTime == layer.measureTime && !mock)
        return false;
    if (settings.extDevices.Fix3d.GetInt() != 0 && gnss.fixType < 3 && !mock)
        return false;
    if (gnss.fixType < 2 && !mock)
        return false;
    const double maxPdop = settings.extDevices.MaxPdop.GetReal();
    // A NaN compares false with everything: it is refused outright.
    if (!std::isfinite(gnss.fix.pdop) || !std::isfinite(gnss.fix.hrms))
        return false;
    if (gnss.fix.pdop > maxPdop && !mock)
        return false;
    const double minAccuracy = settings.extDevices.MinAccuracy.GetReal();
    if (gnss.fix.hrms != 0 && minAccuracy != 0 && gnss.fix.hrms >= minAccuracy)
        return false;
    return true;
}

// An average that has no sample yet tells which limit the positions are
// over, once per limit: otherwise its count would wait silently.
void TellAverageHeldBack(LayerVector& layer, const GnssSnapshot& gnss)
{
    if (layer.MeasureMode.GetInt() != 2 || layer.sampleCount != 0 || gnss.mock)
        return;
    const SettingsData& settings = SettingsData::Get();
    const double maxPdop = settings.extDevices.MaxPdop.GetReal();
    const double minAccuracy = settings.extDevices.MinAccuracy.GetReal();
    char text[96];
    const char* limit;
    if (std::isfinite(gnss.fix.hrms) && gnss.fix.hrms != 0 && minAccuracy != 0 && gnss.fix.hrms >= minAccuracy) {
        std::snprintf(text, sizeof text, "HRMS %.1f m is over the %g m limit", gnss.fix.hrms, minAccuracy);
        limit = "HRMS";
    } else if (std::isfinite(gnss.fix.pdop) && gnss.fix.pdop > maxPdop) {
        std::snprintf(text, sizeof text, "PDOP %.1f is over the %g limit", gnss.fix.pdop, maxPdop);
        limit = "PDOP";
    } else {
        return;
    }
    const char* before = layer.averageHeldBack.GetText();
    const bool told = before && std::strncmp(before, limit, 4) == 0;
    layer.averageHeldBack.Set(text);
    if (!told)
        LogMessage(LogWarning, text, "Averaging starts when the position is within the limit.");
}

} // namespace

void ResetRecordCells(Record& record)
{
    for (Property& cell : record.values) {
        cell.type = ValueNone;
        cell.integer = 0;
        cell.real = 0;
        if (!cell.text.IsAbsent())
            cell.text = String();
        if (!cell.message.IsAbsent())
            cell.message = String();
        cell.minimum = 0;
        cell.maximum = 0;
        cell.step = 0;
        if (cell.items.GetCount() > 0)
            cell.items = Array<EnumItem>();
        cell.multiSelect = false;
    }
    record.valueOffset = 0;
}

CalculationUnits CurrentCalculationUnits()
{
    UnitCodes codes;
    SettingsData::GetUnits(codes);
    CalculationUnits units;
    units.length = codes.length;
    units.area = codes.area;
    units.speed = codes.speed;
    return units;
}

bool LayerVector::CreateGeometry(const Geometry& geometry, Record& record, const CalculationUnits& units, int mode,
    bool skipCheck)
{
    CallTrace trace("LayerVector::CreateGeometry");
    if (!skipCheck) {
        if (!HasFirstPoint(geometry))
            return false;
        if (!HasEnoughVertices(geomType, geometry))
            return false;
    }
    if (mode == 1) {
        CallTrace clearing("LayerVector::CreateGeometry - actRecord.ClearData()");
        if (!table.Populate(record))
            return false;
        record.Clear();
    }
    const int count = table.GetRecordCount();
    record.recordNumber = count > 0 ? count + 1 : 0;
    record.geometry.CopyFrom(geometry);
    Grid* grid = GetGrid();
    if (!grid)
        return false;
    if (mode == 1) {
        table.RecordCalculate(record, 1, measureStat, units, grid, -1);
        AggregateRecord(record); // without Strata files beside the project it leaves the record
    } else {
        AggregateRecord(record); // without Strata files beside the project it leaves the record
        table.RecordCalculate(record, mode, measureStat, units, grid, -1);
    }
    measureStat.Reset();
    return true;
}

bool LayerVector::UpdateGeometry(int recordIndex, const Geometry& geometry, const CalculationUnits& units,
    const GnssSnapshot* gnss)
{
    CallTrace trace("LayerVector::UpdateGeometry");
    if (!HasFirstPoint(geometry))
        return false;
    if (!HasEnoughVertices(geomType, geometry))
        return false;
    Record record;
    if (!table.Populate(record) || recordIndex < 0 || recordIndex >= table.GetRecordCount()
        || !table.GetRecord(recordIndex, record, false, nullptr))
        return false;
    record.geometry.CopyFrom(geometry);
    AggregateRecord(record);
    if (gnss)
        measureStat.NewPos(gnss->fix);
    table.RecordCalculate(record, 2, measureStat, units, GetGrid(), -1);
    return table.UpdateRecord(recordIndex, record, WriteUser, true);
}

bool LayerVector::SurveyAddVertex(const Point& point)
{
    CallTrace trace("LayerVector::SurveyAddVertex");
    if (surveyPart < 0 || surveyPart >= surveyGeometry.parts.GetCount())
        surveyPart = 0;
    if (surveyGeometry.parts.GetCount() == 0) {
        surveyPart = 0;
        if (!surveyGeometry.parts.Add(GeometryPart()))
            return false;
    }
    return surveyGeometry.parts[surveyPart].Add(point);
}

bool LayerVector::StorePointInfo(const GnssSnapshot* gnss)
{
    CallTrace trace("LayerVector::StorePointInfo");
    if (!parent || geomType == GeometryPoint)
        return false;
    Layer* root = parent;
    while (root->parent)
        root = root->parent;
    Array<Layer*> infoLayers;
    root->GetPointInfoLayers(&infoLayers);
    if (infoLayers.GetCount() == 0)
        return false;
    const CalculationUnits units = CurrentCalculationUnits();
    const bool average = MeasureMode.GetInt() == 2;
    const Point position = average ? sampleSum : measurePosition;
    for (Layer* layer : infoLayers) {
        auto* info = dynamic_cast<LayerVector*>(layer);
        if (!info)
            continue;
        Record record;
        if (!info->table.Populate(record))
            continue;
        Geometry point;
        point.Init(GeometryPoint);
        point.AddPoint(position);
        if (average) {
            info->measureStat = pointStat;
        } else {
            info->measureStat.Reset();
            if (gnss)
                info->measureStat.NewPos(gnss->fix);
        }
        if (info->CreateGeometry(point, record, units, 1, false) && info->table.AddRecord(record, WriteUser))
            info->Save();
        pointStat.Reset();
    }
    return true;
}

namespace {

// Single and Average: the position Q joins the survey geometry.
bool TakePosition(LayerVector& layer, const Point& q, const GnssSnapshot& gnss, bool single)
{
    if (!IsPointLayer(layer)) {
        if (!layer.SurveyAddVertex(q))
            return false;
        layer.measureStat.NewPos(gnss.fix);
        layer.StorePointInfo(&gnss);
        layer.measureState = 2;
        GetCore().Speak("Vertex is surveyed", kSurveyVoiceLevel);
        return true;
    }
    if (!layer.SurveyAddVertex(q))
        return false;
    layer.measureStat.NewPos(gnss.fix);
    if (single)
        layer.measureState = 2;
    if (!GetCore().PostRequest(RequestExecToolCommand, kSurveyCreateGeomCommand))
        return false;
    static const char* const kAnnouncements[] = {"Surveyed", "Survey is finished", "Done"};
    const int step = layer.announceStep >= 0 && layer.announceStep < 3 ? layer.announceStep : 0;
    GetCore().Speak(kAnnouncements[step], kSurveyVoiceLevel);
    layer.announceStep = (step + 1) % 3;
    GetCore().ScheduleRedraw();
    return true;
}

} // namespace

bool LayerVector::Measure(const GnssSnapshot* gnss)
{
    CallTrace trace("LayerVector::Measure");
    LayerVector* layer = EditLayers().surveyLayer;
    if (!gnss || !layer)
        return false;
    if (!gnss->HasPosition()) {
        TellPositionsLost(*layer);
        return StartLocationSource();
    }
    LayerVector& L = *layer;
    L.positionsLostTold = false;
    if (L.measureStat.surveyStartTime == 0)
        L.measureStat.surveyStartTime = GetNowTime();
    Grid* grid = L.GetGrid();
    const bool geographic = grid && grid->projectionType == ProjGeographic;
    if (!PassesFilters(L, *gnss)) {
        TellAverageHeldBack(L, *gnss);
        return false;
    }
    // A position or fix that holds a NaN or an infinity would end up in a
    // stored record.
    if (!IsFinitePoint(L.measurePosition) || !gnss->IsFinite())
        return false;

    switch (L.MeasureMode.GetInt()) {
    case 1:
        if (!TakePosition(L, L.measurePosition, *gnss, true))
            return false;
        L.lastStoredPosition = L.measurePosition;
        break;
    case 2: {
        // Below 1 the mean would divide by zero, or mirror the position.
        const int wanted = std::max(1, static_cast<int>(L.AverageCount.GetInt()));
        if (L.sampleCount < wanted) {
            L.sampleSum.x += L.measurePosition.x;
            L.sampleSum.y += L.measurePosition.y;
            L.sampleSum.z += L.measurePosition.z;
            L.measureStat.NewPos(gnss->fix);
            L.pointStat.NewPos(gnss->fix);
            ++L.sampleCount;
            L.averageHeldBack.Clear();
            break;
        }
        // The mean of the positions summed, also when the count was lowered
        // while the average ran.
        const double n = L.sampleCount;
        L.sampleSum.x /= n;
        L.sampleSum.y /= n;
        L.sampleSum.z /= n;
        const Point mean = L.sampleSum;
        if (!IsPointLayer(L))
            L.pointStat.NewPos(gnss->fix);
        const bool taken = TakePosition(L, mean, *gnss, false);
        L.sampleCount = 0;
        L.sampleSum = Point();
        if (!taken)
            return false;
        break;
    }
    case 3: {
        L.measureDistance = Distance(L.measurePosition, L.lastStoredPosition, geographic);
        // The tolerance is a real: 2.5 m stays 2.5 m. A negative or NaN one
        // counts as 0.
        double tolerance = L.DistanceTolerance.GetReal();
        if (!std::isfinite(tolerance) || tolerance < 0)
            tolerance = 0;
        if (!(L.measureDistance > tolerance))
            break;
        if (IsPointLayer(L)) {
            L.surveyGeometry.Init(GeometryPoint);
            if (!L.SurveyAddVertex(L.measurePosition))
                return false;
            L.measureStat.NewPos(gnss->fix);
            Record record;
            if (!L.CreateGeometry(L.surveyGeometry, record, CurrentCalculationUnits(), 1, false))
                return false;
            if (!L.table.AddRecord(record, WriteUser))
                return false;
            if (++L.measureTicks >= 10) {
                L.Save();
                L.measureTicks = 0;
            }
            GetCore().ScheduleRedraw();
        } else {
            if (!L.SurveyAddVertex(L.measurePosition))
                return false;
            L.measureStat.NewPos(gnss->fix);
            L.StorePointInfo(gnss);
        }
        L.lastStoredPosition = L.measurePosition;
        break;
    }
    default:
        break;
    }
    if (!IsPointLayer(L))
        KeepSurveyJournal(L);
    L.measureTime = gnss->fix.gnssTime;
    return true;
}
