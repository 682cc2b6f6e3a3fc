#include "layers/LayerRecording.h"

#include "features/Geometry.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "layers/LayerVector.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kJournalHeader = "Ravolin walk 1";
// A crash of the program loses nothing appended; this bounds what a power
// loss can take.
constexpr double kSyncSeconds = 2.0;

double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Journaled(const LayerVector& layer)
{
    return layer.geomType == GeometryLine || layer.geomType == GeometryArea;
}

void AppendVertex(std::string& out, const Point& p)
{
    // Seventeen digits read back as the same double.
    char line[96];
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
    out += line;
}

std::string WholeText(const LayerVector& layer)
{
    std::string out = std::string(kJournalHeader) + "\nType " + std::to_string(layer.geomType) + "\n";
    for (const GeometryPart& part : layer.surveyGeometry.parts) {
        out += "Part\n";
        for (const Point& p : part)
            AppendVertex(out, p);
    }
    return out;
}

// The text that brings the written journal up to the geometry when only
// vertices at the end of the last written part, or new parts, came; false
// when something else changed.
bool TailText(const LayerVector& layer, std::string& out)
{
    const Array<int32_t>& written = layer.journalParts;
    const Array<GeometryPart>& parts = layer.surveyGeometry.parts;
    const int last = written.GetCount() - 1;
    if (last < 0 || parts.GetCount() <= last)
        return false;
    for (int i = 0; i < last; ++i)
        if (parts[i].GetCount() != written[i])
            return false;
    if (parts[last].GetCount() < written[last])
        return false;
    out.clear();
    for (int i = last; i < parts.GetCount(); ++i) {
        if (i > last)
            out += "Part\n";
        for (int k = i == last ? written[last] : 0; k < parts[i].GetCount(); ++k)
            AppendVertex(out, parts[i][k]);
    }
    return true;
}

void RememberWritten(LayerVector& layer)
{
    layer.journalParts.Clear();
    for (const GeometryPart& part : layer.surveyGeometry.parts)
        layer.journalParts.Add(part.GetCount());
}

bool AppendText(const std::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path.c_str(), File::kAppend, 1209))
        return false;
    const bool written = file.WriteExact(text.data(), int(text.size()));
    return file.Close() && written;
}

} // namespace

std::string SurveyJournalPath(const LayerVector& layer)
{
    // Only a layer in a file of its own has a folder to keep the walk in.
    const char* source = layer.Source.GetText();
    return source && *source && FileExists(source) == 1 ? std::string(source) + ".rvwalk" : std::string();
}

void KeepSurveyJournal(LayerVector& layer)
{
    if (!Journaled(layer))
        return;
    if (layer.measureState == 0 || layer.surveyGeometry.GetPointCount() == 0) {
        DropSurveyJournal(layer);
        return;
    }
    const std::string path = SurveyJournalPath(layer);
    if (path.empty())
        return;
    const double now = Seconds();
    std::string text;
    bool kept;
    const char* why = "the disk refused the write";
    if (FileExists(path.c_str()) == 1 && TailText(layer, text)) {
        if (text.empty())
            return;
        kept = AppendText(path, text);
        if (kept && now - layer.journalSynced >= kSyncSeconds) {
            Platform::SyncFile(path);
            layer.journalSynced = now;
        }
    } else {
        text = WholeText(layer);
        const SaveResult result = SaveWholeFile(path.c_str(), text.data(), text.size());
        kept = Saved(result);
        why = SaveResultText(result);
        layer.journalSynced = now;
    }
    if (kept) {
        RememberWritten(layer);
        layer.journalFailed = false;
        return;
    }
    // The next vertex tries a whole write again.
    layer.journalParts.Clear();
    if (!layer.journalFailed) {
        const std::string detail = path + ": " + why + ". The vertices stay in the program until the record is created.";
        LogMessage(LogWarning, "The walk cannot be kept on the disk!", detail.c_str());
    }
    layer.journalFailed = true;
}

void SyncSurveyJournal(LayerVector& layer)
{
    const std::string path = SurveyJournalPath(layer);
    if (!path.empty() && FileExists(path.c_str()) == 1 && Platform::SyncFile(path))
        layer.journalSynced = Seconds();
}

void DropSurveyJournal(LayerVector& layer)
{
    layer.journalParts.Clear();
    layer.journalFailed = false;
    const std::string path = SurveyJournalPath(layer);
    if (!path.empty() && FileExists(path.c_str()) == 1)
        DeletePath(path.c_str());
}

bool ReadSurveyJournal(const LayerVector& layer, Geometry& geometry, std::string& why)
{
    why.clear();
    geometry.Init(layer.geomType);
    const std::string path = SurveyJournalPath(layer);
    if (path.empty() || FileExists(path.c_str()) != 1)
        return false;
    File file;
    if (!file.Open(path.c_str(), File::kRead, 1209)) {
        why = path + ": the file cannot be opened.";
        return false;
    }
    String line;
    int number = 0;
    auto fail = [&](const char* what) {
        why = path + ", line " + std::to_string(number) + ": " + what;
        return false;
    };
    ++number;
    if (!file.ReadLine(line) || std::string(line.GetText() ? line.GetText() : "") != kJournalHeader)
        return fail("not a walk journal.");
    ++number;
    if (!file.ReadLine(line) || std::string(line.GetText() ? line.GetText() : "") != "Type " + std::to_string(layer.geomType))
        return fail("the journal is of another kind of layer.");
    bool broken = false;
    while (file.ReadLine(line)) {
        ++number;
        const char* text = line.GetText() ? line.GetText() : "";
        // Only the last line may be cut short, by a crash in its write.
        if (broken)
            return fail("the vertex before this line cannot be read.");
        if (std::string(text) == "Part") {
            if (!geometry.parts.Add(GeometryPart()))
                return fail("out of memory.");
            continue;
        }
        Point p;
        char* end = nullptr;
        p.x = std::strtod(text, &end);
        const char* rest = end;
        p.y = std::strtod(rest, &end);
        const bool twoRead = end != rest && rest != text;
        rest = end;
        p.z = std::strtod(rest, &end);
        const bool read = twoRead && end != rest && *end == 0;
        if (!read || geometry.parts.GetCount() == 0 || !std::isfinite(p.x) || !std::isfinite(p.y)
            || !std::isfinite(p.z)) {
            broken = true;
            continue;
        }
        if (!geometry.parts[geometry.parts.GetCount() - 1].Add(p))
            return fail("out of memory.");
    }
    if (geometry.GetPointCount() == 0) {
        why = path + ": the journal holds no vertex.";
        return false;
    }
    return true;
}
