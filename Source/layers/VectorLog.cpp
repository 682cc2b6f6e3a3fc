#include "layers/VectorLog.h"

#include "features/GnssSnapshot.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerFactory.h"
#include "layers/LayerRecording.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"

#include <atomic>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

std::atomic<VectorLogStorage*> g_storage {nullptr};

constexpr int kTrailLength = 256;
constexpr uint32_t kTrailColour = 0xFFE6E6E6u;
// A line 2 points wide in the canvas's 1/256-pixel units, per millimetre
// of pixel size.
constexpr double kTrailWidthUnits = 180.6222222222222;
constexpr int kSavePositions = 10;
constexpr const char* kTextLogHeader = "rvExpGpsLog2";

struct LogField {
    const char* name;
    int type;
    int width;
    int decimals;
    const char* function;
    bool translated;
};

constexpr LogField kGeographicFields[] = {
    {"Lon", ValueReal, 12, 6, "Lon", false},
    {"Lat", ValueReal, 12, 6, "Lat", false},
    {"Height", ValueReal, 12, 6, "Height", false},
};
constexpr LogField kGridFields[] = {
    {"East", ValueReal, 12, 2, "East", true},
    {"North", ValueReal, 12, 2, "North", true},
    {"Elev", ValueReal, 12, 2, "Elev", true},
};
constexpr LogField kFixFields[] = {
    {"Pdop", ValueReal, 6, 2, "PDOP", false},
    {"Sats", ValueInt, 8, 0, "Sats", false},
    {"Hrms", ValueReal, 10, 2, "HRMS", false},
    {"Vrms", ValueReal, 10, 2, "VRMS", false},
    {"GnssTime", ValueTime, 20, 0, "GNSStime", false},
};

void AddLogField(Table& table, const LogField& f)
{
    const char* name = f.translated ? Translation::Lookup(f.name) : f.name;
    table.AddField(name, f.type, f.width, f.decimals, WriteUser, f.function, false);
}

Layer* MakeVectorLog(LayerGroup*)
{
    return new (std::nothrow) VectorLog();
}

// A name that stays inside the folder it is joined to.
bool IsPlainFileName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
        if (c == '.' && p[1] == '.')
            return false;
    }
    return true;
}

bool IsFinitePoint(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

void SetVectorLogStorage(VectorLogStorage* storage)
{
    g_storage.store(storage);
}

VectorLog::VectorLog()
{
    type = TypeVectorLog;
    geomType = GeometryPoint;
    // Tools do not snap to logged positions.
    SnapSwitch.SetInt(0);
}

VectorLog::~VectorLog() = default;

void VectorLog::Register()
{
    RegisterLayerClass("VectorLog", MakeVectorLog, TypeVectorLog);
}

bool VectorLog::Save(Table* other)
{
    VectorLogStorage* storage = g_storage.load();
    return storage && !loadFailed && storage->Save(*this, other);
}

bool VectorLog::Load(const double* extent)
{
    VectorLogStorage* storage = g_storage.load();
    return storage && storage->Load(*this, extent);
}

bool VectorLog::CreateDefaultFields(bool geographic)
{
    CallTrace trace("VectorLog::CreateDefaultFields");
    table.AddField("ID", ValueInt, 8, 0, WriteUser, "Inc", false);
    for (const LogField& f : geographic ? kGeographicFields : kGridFields)
        AddLogField(table, f);
    for (const LogField& f : kFixFields)
        AddLogField(table, f);
    return true;
}

bool VectorLog::CreateDefaultClass()
{
    CallTrace trace("VectorLog::CreateDefaultClass");
    if (classes.GetCount() > 0)
        return true;
    LayerClass* added = AddClass();
    if (!added)
        return false;
    added->Label.SetText("PositionLog");
    added->Symbol.SetInt(1010);
    return true;
}

int VectorLog::Draw(Canvas* canvas)
{
    CallTrace trace("VectorLog::Draw");
    Record record;
    if (!canvas || tableInUse || !table.Populate(record))
        return 0;
    const int count = table.GetRecordCount();
    int segments = 0;
    bool started = false;
    for (int i = count > kTrailLength ? count - kTrailLength : 0; i < count; ++i) {
        if (!table.GetRecord(i, record, false, nullptr) || !record.geometry.parts.GetCount()
            || !record.geometry.parts[0].GetCount())
            continue;
        const Point& p = record.geometry.parts[0][0];
        if (!started) {
            canvas->MapMoveTo(p);
            started = true;
        } else {
            canvas->MapLineTo(p);
            ++segments;
        }
    }
    if (segments > 0) {
        const double pixelSize = canvas->GetView() && canvas->GetView()->pixelSizeMm > 0
            ? canvas->GetView()->pixelSizeMm
            : canvas->pixelSizeMm;
        const int width = pixelSize > 0 ? static_cast<int>(kTrailWidthUnits / pixelSize) : 0;
        canvas->StrokePath(kTrailColour, width / 2, 1);
    }
    return segments + LayerVector::Draw(canvas);
}

int VectorLog::LogPosition(const Point& position, const GnssSnapshot& receiver)
{
    CallTrace trace("VectorLog::LogPosition");
    if (position.x == 0)
        return 0;
    // A NaN or an infinity would land in the record; a log that could not
    // be read must not be saved over.
    if (!IsFinitePoint(position) || !receiver.IsFinite() || loadFailed)
        return 0;
    measureStat.NewPos(receiver.fix);
    Geometry point;
    point.Init(GeometryPoint);
    Record& record = m_position;
    ResetRecordCells(record);
    if (!point.AddPoint(position) || !CreateGeometry(point, record, CurrentCalculationUnits(), 1, false)) {
        measureStat.Reset();
        return 0;
    }
    if (!table.AddRecord(record, WriteUser))
        return 0;
    if (++positionsSinceSave < kSavePositions)
        return 1;
    positionsSinceSave = 0;
    return Save() ? 1 : 0;
}

bool VectorLog::FormatPfLine(const Point& position, const GnssSnapshot& receiver, String& out)
{
    out.Clear();
    const double pdop = receiver.fix.pdop;
    if (!IsFinitePoint(position) || !std::isfinite(pdop) || !std::isfinite(receiver.utcTime)
        || receiver.utcTime < 0 || receiver.utcTime >= double(INT_MAX))
        return false;
    const int time = static_cast<int>(receiver.utcTime);
    // "%.8g" stays short, but "%.1f" of a huge PDOP runs to 310 digits.
    char line[1024];
    int n = std::snprintf(line, sizeof line, "%06d%06d\t%.8g\t%.8g\t%.8g\t%.1f\t%d\t%d", receiver.utcDate, time,
        position.x, position.y, position.z, pdop, receiver.fix.satellitesUsed, receiver.fix.quality);
    if (n <= 0 || n >= int(sizeof line) - 8)
        return false;
    unsigned checksum = 0;
    for (int k = 0; k < n; ++k)
        checksum ^= static_cast<unsigned char>(line[k]);
    std::snprintf(line + n, sizeof line - size_t(n), "\t*%x", checksum);
    out.Set(line);
    return true;
}

bool VectorLog::LogPfPosition(const Point& position, const GnssSnapshot& receiver, const char* path)
{
    CallTrace trace("VectorLog::LogPfPosition");
    String line;
    if (position.x == 0 || !path || !FormatPfLine(position, receiver, line))
        return false;
    File file;
    if (FileExists(path) == 1) {
        if (!file.Open(path, File::kAppend | File::kText, 1209))
            return false;
    } else {
        if (!file.Open(path, File::kWrite | File::kText, 1209))
            return false;
        if (!file.WriteLine(kTextLogHeader)) {
            file.Close();
            return false;
        }
    }
    const bool written = file.WriteLine(line.GetText());
    // Buffered bytes reach the disk only now.
    const bool closed = file.Close();
    return written && closed;
}

VectorLog* Map::GetPositionLogLayer(bool geographic)
{
    return GetPositionLogLayer(geographic, GetNowTime());
}

VectorLog* Map::GetPositionLogLayer(bool geographic, double now)
{
    CallTrace trace("Map::GetPositionLogLayer");
    String folder;
    // Without a project the day's file would land in the working folder.
    if (!GetProjectFolder(&folder) || folder.IsEmpty())
        return nullptr;
    String date;
    if (!FormatDateTime(now, date, 2, DateOrder(), '_'))
        date.Clear();
    String name("PositionLog_");
    name.Append(date.GetText());
    name.Append(".map");
    String path(folder);
    path.Append(name.GetText());

    if (auto* found = dynamic_cast<VectorLog*>(FindLayer(name.GetText()))) {
        const char* source = found->Source.GetText();
        if (!source || !(path == source)) {
            found->Source.SetText(path.GetText());
            found->table.FreeRecords();
        }
        return found;
    }

    auto* log = new (std::nothrow) VectorLog();
    if (!log)
        return nullptr;
    log->Source.SetText(path.GetText());
    log->Name.SetText(name.GetText());
    log->CreateDefaultClass();
    log->SetGeomDec(GeomDec.GetInt());
    // Appended even when it cannot be moved to the top: the map owns it.
    Insert(log, 0);
    if (FileExists(path.GetText()) != 0) {
        const int logged = LogEntryCount();
        if (!log->Load(nullptr)) {
            log->loadFailed = true;
            if (LogEntryCount() == logged)
                LogMessage(LogWarning, "Layer's loading failed!", path.GetText());
        }
    } else {
        log->CreateDefaultFields(geographic);
        log->Save();
    }

    const String& project = CurrentProjectPath();
    if (project.IsEmpty())
        LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
    else if (FileExists(project.GetText()) == 1)
        SaveProject(project.GetText(), 0);
    else
        LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
    return log;
}

bool Map::GetPositionTextLogPath(String* out)
{
    const char* name = Parlagfu.GetText();
    String folder;
    if (!out || !name || !*name || !GetProjectFolder(&folder) || folder.IsEmpty())
        return false;
    if (!IsPlainFileName(name))
        return false;
    *out = folder;
    out->Append(name);
    out->Append(".log");
    return true;
}

int Map::LogGnssPosition(const Point& position, const GnssSnapshot& gnss, bool geographic)
{
    if (SettingsData::Get().map.GnssLog.GetInt() == 0)
        return 0;
    VectorLog* log = GetPositionLogLayer(geographic);
    if (!log)
        return 0;
    const int logged = log->LogPosition(position, gnss);
    String path;
    const char* name = Parlagfu.GetText();
    if (name && *name && GetPositionTextLogPath(&path))
        VectorLog::LogPfPosition(position, gnss, path.GetText());
    return logged;
}
