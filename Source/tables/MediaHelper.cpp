#include "tables/MediaHelper.h"

#include "cloud/Cloud.h"
#include "cloud/EditSave.h"
#include "cloud/CloudMedia.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/Translation.h"
#include "foundation/WholeFileSave.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "platform/FileSystem.h"
#include "raster/JpegDecoder.h"
#include "raster/JpegWriter.h"
#include "settings/SettingsData.h"
#include "settings/WorkingFolder.h"
#include "foundation/UiTasks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

namespace {

// Messages of workers reach the message list on the interface thread.
void Tell(int kind, const char* title, const char* detail)
{
    std::string t(title), d(detail ? detail : "");
    if (!PostUiTask([kind, t, d] { LogMessage(kind, t.c_str(), d.c_str()); }))
        LogMessage(kind, title, detail);
}

Layer* TopOf(Layer* layer)
{
    Layer* top = layer;
    while (top && top->parent)
        top = top->parent;
    return top;
}

bool HasDocumentField(LayerVector& layer)
{
    for (Field* f : layer.table.fields)
        if (f && f->Type == ValueDocument)
            return true;
    return false;
}

const char kSharedFolder[] = "Media/Shared/";

// The real path of a file or of a place to write one: links resolved in the
// part that exists. Empty when the path cannot be resolved.
std::string RealPlace(const char* path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    return error ? std::string() : real.string();
}

bool IsUnder(const std::string& place, const std::string& root)
{
    if (place.empty() || root.empty())
        return false;
    const std::string folder = root.back() == '/' ? root : root + "/";
    return place.compare(0, folder.size(), folder) == 0;
}

// The files the user picked in this session, by their real paths. The
// media workers read it while the interface adds to it.
std::mutex& ChosenLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& ChosenFiles()
{
    static std::set<std::string> files;
    return files;
}

// What a source file is noted by beside its shared copy: its real place,
// size and time, so that a file replaced under the same name is a new one.
std::string SourceNote(const char* path)
{
    Platform::PathStat stat;
    if (!Platform::StatPath(path, stat))
        return std::string();
    char when[64];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", stat.year, stat.month, stat.day, stat.hour,
        stat.minute, stat.second);
    return RealPlace(path) + "\n" + std::to_string(stat.size) + "\n" + when + "\n";
}

const char kNoteSuffix[] = ".source";

// The shared copy an earlier run made of the same source and noted: its
// path, empty when there is none.
std::string NotedCopy(const std::string& shared, const std::string& note)
{
    std::string found;
    if (note.empty())
        return found;
    const size_t suffix = sizeof kNoteSuffix - 1;
    Platform::ListFolder(shared, [&](const Platform::FolderEntry& entry) {
        const std::string& name = entry.name;
        if (!found.empty() || entry.stat.folder || name.size() <= suffix
            || name.compare(name.size() - suffix, suffix, kNoteSuffix) != 0)
            return;
        const std::string copy = shared + name.substr(0, name.size() - suffix);
        File file;
        char text[4096];
        if (FileExists(copy.c_str()) != 1 || !file.Open((shared + name).c_str(), File::kRead, 0))
            return;
        const int n = file.Read(text, int(sizeof text));
        file.Close();
        if (n > 0 && note == std::string(text, size_t(n)))
            found = copy;
    });
    return found;
}

} // namespace

namespace DocList {

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> out;
    if (!text || CompareText(text, "0", false) == 0)
        return out;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == ';' || !*p) {
            if (p - start >= 2)
                out.emplace_back(start, size_t(p - start));
            if (!*p)
                break;
            start = p + 1;
        }
    }
    return out;
}

bool IsWebAddress(const char* entry)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(entry ? entry : "");
    while (*p && *p <= 0x20)
        ++p;
    return (p[0] | 0x20) == 'h' && (p[1] | 0x20) == 't' && (p[2] | 0x20) == 't' && (p[3] | 0x20) == 'p';
}

std::string Title(const char* path)
{
    const char* name = path ? path : "";
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    const char* dot = std::strrchr(name, '.');
    return std::string(name, dot ? size_t(dot - name) : std::strlen(name));
}

bool IsCloudMediaName(const char* entry)
{
    const std::string title = Title(entry);
    // Counted in UTF-8 characters; the ninth must be the plain "-".
    int chars = 0;
    bool ninth = false;
    for (size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        ++chars;
        if (chars == 9)
            ninth = c == '-';
    }
    return chars == 17 && ninth;
}

bool IsSafeEntry(const char* entry)
{
    if (!entry || !*entry || entry[0] == '/')
        return false;
    const size_t n = std::strlen(entry);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(entry[i]);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':')
            return false;
    }
    for (size_t start = 0; start <= n;) {
        size_t end = start;
        while (end < n && entry[end] != '/')
            ++end;
        if (end - start == 2 && entry[start] == '.' && entry[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace DocList

String ProjectIdOf(LayerVector* layer)
{
    Layer* top = TopOf(layer);
    return String(top && top != layer ? top->ID.GetText() : "");
}

String BaseFolderOf(LayerVector* layer)
{
    String folder;
    if (auto* map = dynamic_cast<Map*>(TopOf(layer)); map && map->GetProjectFolder(&folder) && !folder.IsEmpty()
        && FileExists(folder.GetText()) == 2)
        return folder;
    folder.Clear();
    if (GetCoreHost().GetProjectFolder(folder) && !folder.IsEmpty() && FileExists(folder.GetText()) == 2)
        return folder;
    folder = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (!folder.IsEmpty() && folder.GetText()[folder.GetLength() - 1] != '/')
        folder.AppendChar('/');
    return folder;
}

bool MediaHelper::GetDocPath(LayerVector* layer, const char* baseFolder, const char* entry, String& out)
{
    out.Clear();
    if (!layer || !entry || !*entry)
        return false;
    const std::string base = baseFolder ? baseFolder : "";
    const std::string candidates[] = {base + entry, base + "Media/" + entry,
        base + "Media/" + layer->Name.GetText() + "/" + entry};
    for (const std::string& c : candidates) {
        if (FileExists(c.c_str()) == 1) {
            out.Set(c.c_str());
            return true;
        }
    }
    return false;
}

bool MediaHelper::MayTransfer(const char* path, const char* projectFolder)
{
    if (!path || !*path)
        return false;
    const std::string place = RealPlace(path);
    if (place.empty())
        return false;
    if (IsUnder(place, RealPlace(WorkingFolder().GetText()))
        || (projectFolder && *projectFolder && IsUnder(place, RealPlace(projectFolder))))
        return true;
    std::lock_guard<std::mutex> hold(ChosenLock());
    return ChosenFiles().count(place) != 0;
}

void MediaHelper::NoteChosenFile(const char* path)
{
    const std::string place = RealPlace(path ? path : "");
    if (place.empty())
        return;
    std::lock_guard<std::mutex> hold(ChosenLock());
    ChosenFiles().insert(place);
}

void MediaHelper::CollectPaths(Property& cell, Array<String>& out, bool upload)
{
    for (const std::string& entry : DocList::Split(cell.GetText())) {
        if (upload) {
            String path;
            if (DocList::IsWebAddress(entry.c_str()) || !GetDocPath(layer, projectFolder.GetText(), entry.c_str(), path))
                continue;
            // Lists come from other devices too: no file from elsewhere on
            // the disk goes up unless the user picked it. The entry stays.
            if (!MayTransfer(path.GetText(), projectFolder.GetText())) {
                Tell(LogNote, "Document entry skipped", PeerText(entry.c_str()).GetText());
                continue;
            }
            out.Add(path);
            continue;
        }
        // Nothing lands outside the project, through a link neither.
        String path(projectFolder.GetText());
        path.Append(entry.c_str());
        if (!DocList::IsSafeEntry(entry.c_str()) || !MayTransfer(path.GetText(), projectFolder.GetText())) {
            if (DocList::IsCloudMediaName(entry.c_str()))
                Tell(LogNote, "Document entry skipped", PeerText(entry.c_str()).GetText());
            continue;
        }
        out.Add(path);
    }
}

bool MediaHelper::Init(LayerVector* newLayer, Record* newRecord, bool upload)
{
    if (SettingsData::Get().app.SyncMedia.GetInt() == 0)
        return false;
    layer = newLayer;
    record = newRecord;
    items.clear();
    projectFolder.Clear();
    if (!IsNetworkAvailable() || !layer || layer->LastRefreshTime.GetReal() == 0 || !record)
        return false;
    auto* map = dynamic_cast<Map*>(TopOf(layer));
    if (!map || !map->GetProjectFolder(&projectFolder) || projectFolder.IsEmpty())
        return false;
    int count = 0;
    for (int i = 0; i < record->values.GetCount(); ++i) {
        Property& cell = record->values[i];
        if (cell.type != ValueDocument)
            continue;
        Array<String> paths;
        CollectPaths(cell, paths, upload);
        for (int k = 0; k < paths.GetCount(); ++k) {
            MediaItem item;
            item.cell = &cell;
            item.path = paths[k];
            item.cloudNamed = DocList::IsCloudMediaName(item.path.GetText()) ? 1 : 0;
            if (upload) {
                count += item.cloudNamed ? 0 : 1;
            } else {
                if (!item.cloudNamed || FileExists(item.path.GetText()) != 0)
                    continue;
                ++count;
            }
            items.push_back(item);
        }
    }
    return count > 0;
}

int MediaHelper::UploadShared()
{
    CallTrace trace("MediaHelper::UploadShared");
    if (!layer || !record)
        return 0;
    const String projectId = ProjectIdOf(layer);
    const String layerId(layer->ID.GetText());
    String shared(projectFolder.GetText());
    shared.Append(kSharedFolder);
    int uploaded = 0;
    bool resizeFailed = false;
    // The new entry of each collected file, by the entry its cell held.
    std::map<std::string, std::string> renamed;
    auto relative = [&](const char* path) {
        String r;
        r.MakeRelativePath(projectFolder.GetText(), path);
        return std::string(r.GetText());
    };
    auto rewrite = [&](Property* cell) {
        // Every entry keeps its place; web addresses and entries not found
        // stay as they were.
        std::string list;
        for (const std::string& entry : DocList::Split(cell->GetText())) {
            String path;
            std::string now = entry;
            if (!DocList::IsWebAddress(entry.c_str()) && GetDocPath(layer, projectFolder.GetText(), entry.c_str(), path)) {
                auto found = renamed.find(path.GetText());
                if (found != renamed.end())
                    now = found->second;
            }
            if (!list.empty())
                list += ';';
            list += now;
        }
        if (!list.empty())
            cell->SetText(list.c_str());
    };
    for (size_t i = 0; i < items.size(); ++i) {
        MediaItem& item = items[i];
        std::string entry;
        if (item.cloudNamed) {
            entry = relative(item.path.GetText());
        } else {
            const char* extension = Cloud::MediaExtension(item.path.GetText());
            if (CreateFolders(shared.GetText()) < 0)
                return 0;
            const std::string note = SourceNote(item.path.GetText());
            std::string noted = NotedCopy(shared.GetText(), note);
            String id, target;
            bool made = true;
            if (!noted.empty()) {
                // An earlier run made and perhaps sent this copy: it goes
                // again under its own name.
                target.Set(noted.c_str());
                id.Set(DocList::Title(noted.c_str()).c_str());
            } else {
                // A name already taken (a copy left by an earlier try) is
                // never written over: another one is drawn.
                for (int tries = 0; tries < 8 && (target.IsEmpty() || FileExists(target.GetText()) != 0); ++tries) {
                    NewShortId(id);
                    target.Set(shared.GetText());
                    target.Append(id.GetText());
                    target.Append(extension);
                }
                if (CompareText(extension, ".jpg", false) == 0 || CompareText(extension, ".jpeg", false) == 0) {
                    made = ResizeJpegPhoto(item.path.GetText(), target.GetText());
                    resizeFailed = resizeFailed || !made;
                } else {
                    made = CopyPath(item.path.GetText(), target.GetText()) && FileExists(target.GetText()) == 1;
                }
                // Noted before the first request; without a note the copy
                // is made anew next time, which costs only disk.
                const std::string notePath = std::string(target.GetText()) + kNoteSuffix;
                if (made && !note.empty())
                    SaveWholeFile(notePath.c_str(), note.data(), note.size());
            }
            if (made && Cloud::UploadMedia(target.GetText(), projectId.GetText(), layerId.GetText(), id.GetText())) {
                entry = relative(target.GetText());
                sentNotes.push_back(std::string(target.GetText()) + kNoteSuffix);
                ++uploaded;
            } else {
                entry = relative(item.path.GetText());
                ++failedUploads;
            }
        }
        renamed[item.path.GetText()] = entry;
        if (i + 1 == items.size() || items[i + 1].cell != item.cell) {
            rewrite(item.cell);
            renamed.clear();
        }
    }
    if (resizeFailed)
        Tell(LogWarning, "Jpeg resize is not succeed!", nullptr);
    return uploaded;
}

int MediaHelper::DownLoadShared()
{
    CallTrace trace("MediaHelper::DownLoadShared");
    if (!layer)
        return 0;
    const String projectId = ProjectIdOf(layer);
    const String layerId(layer->ID.GetText());
    int downloaded = 0;
    for (const MediaItem& item : items) {
        String folder;
        GetFolderOfPath(item.path.GetText(), folder);
        if (CreateFolders(folder.GetText()) < 0) {
            // The worker that holds the busy flag clears it.
            Tell(LogNote, "Unable to create folder!", folder.GetText());
            break;
        }
        const std::string title = DocList::Title(item.path.GetText());
        if (Cloud::DownloadMedia(item.path.GetText(), projectId.GetText(), layerId.GetText(), title.c_str()))
            ++downloaded;
    }
    return downloaded;
}

void MediaHelper::ForgetSent()
{
    for (const std::string& note : sentNotes)
        Platform::RemoveFile(note);
    sentNotes.clear();
}

MediaHelper::LayerUpload MediaHelper::UploadLayer(LayerVector* vector)
{
    if (!vector || vector->LastRefreshTime.GetReal() == 0 || !HasDocumentField(*vector))
        return {};
    Table& table = vector->table;
    Record row;
    if (!table.Populate(row))
        return {};
    sentNotes.clear();
    int count = 0;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, row, false, nullptr) || !Init(vector, &row, true))
            continue;
        const int n = UploadShared();
        if (n > 0 && table.UpdateRecord(i, row, WriteUser, false))
            count += n;
    }
    if (count == 0)
        return {};
    if (!Saved(SaveEditedLayer(*vector)))
        return {count, false};
    ForgetSent();
    return {count, true};
}

bool MediaHelper::RefreshAll(LayerGroup* group, int& count, bool upload)
{
    CallTrace trace("MediaHelper::RefreshAll");
    count = 0;
    if (!group)
        return false;
    Array<Layer*> layers;
    group->EnumLayers(&layers);
    bool saved = true;
    for (int k = 0; k < layers.GetCount(); ++k) {
        auto* vector = dynamic_cast<LayerVector*>(layers[k]);
        if (!vector || vector->LastRefreshTime.GetReal() == 0 || !HasDocumentField(*vector))
            continue;
        if (upload) {
            const LayerUpload sent = UploadLayer(vector);
            saved = sent.saved && saved;
            if (sent.saved)
                count += sent.uploaded;
            continue;
        }
        Table& table = vector->table;
        Record row;
        if (!table.Populate(row))
            continue;
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (table.GetRecord(i, row, false, nullptr) && Init(vector, &row, upload))
                count += DownLoadShared();
        }
    }
    return saved;
}

void MediaHelper::RefreshMedia(LayerGroup* group)
{
    CallTrace trace("MediaHelper::RefreshMedia");
    std::string text;
    failedUploads = 0;
    int n = 0;
    RefreshAll(group, n, true);
    const int failed = failedUploads;
    if (n > 0)
        text = std::string(Translation::Lookup("Uploaded:")) + " " + std::to_string(n);
    // Said beside what went: a file left behind is no refresh that worked.
    if (failed > 0)
        text += std::string(text.empty() ? "" : " - ") + Translation::Lookup("Not uploaded:") + " "
            + std::to_string(failed);
    int m = 0;
    RefreshAll(group, m, false);
    if (m > 0)
        text += std::string(text.empty() ? "" : " - ") + Translation::Lookup("Downloaded:") + " " + std::to_string(m);
    if (!text.empty())
        Tell(failed > 0 ? LogWarning : LogInformation, "Media files refreshed", text.c_str());
}

MediaHelper& GetAppMediaHelper()
{
    static MediaHelper helper;
    return helper;
}

namespace {

// A photo decoded whole, once, at the coarsest level the decoder's reduced
// transforms give that still keeps 1024 pixels on the long side, sampled in
// the full picture's pixel units. The resampler then reads memory, not the
// file's blocks again and again.
class DecodedPhoto final : public RgbSampleSource {
public:
    bool Open(const char* path)
    {
        if (!decoder.Open(path) || decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
            return false;
        const int longSide = std::max(decoder.GetWidth(), decoder.GetHeight());
        for (level = 3; level > 0 && (longSide + (1 << level) - 1) >> level < 1024;)
            --level;
        for (; level >= 0; --level) {
            const int step = 1 << level;
            columns = (decoder.GetWidth() + step - 1) / step;
            rows = (decoder.GetHeight() + step - 1) / step;
            // A picture too big to hold is refused, not half read.
            if (int64_t(columns) * rows * 3 > (int64_t(256) << 20))
                return false;
            // The decode writes every pixel: clearing 9 MB first only costs.
            pixels = std::make_unique_for_overwrite<uint8_t[]>(size_t(columns) * size_t(rows) * 3);
            JpegBlockRequest q;
            q.level = level;
            q.endX = decoder.GetWidth();
            q.endY = decoder.GetHeight();
            q.data = pixels.get();
            q.dataSize = size_t(columns) * size_t(rows) * 3;
            q.stride = columns * 3;
            q.colorMode = kModeRgb;
            if (decoder.LoadBlock(q))
                return true;
        }
        return false;
    }
    int GetWidth() const override { return decoder.GetWidth(); }
    int GetHeight() const override { return decoder.GetHeight(); }
    bool SampleBilinearRgb(double x, double y, uint8_t out[3]) override
    {
        const double step = double(1 << level);
        const double u = std::max(0.0, x / step - 0.5), v = std::max(0.0, y / step - 0.5);
        const int c0 = std::min(columns - 1, int(u)), r0 = std::min(rows - 1, int(v));
        const int c1 = std::min(columns - 1, c0 + 1), r1 = std::min(rows - 1, r0 + 1);
        const double fx = std::min(1.0, u - c0), fy = std::min(1.0, v - r0);
        const uint8_t* a = &pixels[(size_t(r0) * columns + c0) * 3];
        const uint8_t* b = &pixels[(size_t(r0) * columns + c1) * 3];
        const uint8_t* c = &pixels[(size_t(r1) * columns + c0) * 3];
        const uint8_t* d = &pixels[(size_t(r1) * columns + c1) * 3];
        for (int k = 0; k < 3; ++k) {
            const double top = a[k] + (b[k] - a[k]) * fx, bottom = c[k] + (d[k] - c[k]) * fx;
            out[k] = uint8_t(std::clamp(int(top + (bottom - top) * fy + 0.5), 0, 255));
        }
        return true;
    }
    // The same bilinear weights as above in 8-bit fixed point, worked out
    // once per column and per row rather than per pixel.
    bool ResampleRgbx(int outW, int outH, uint8_t* out, size_t stride) override
    {
        struct Tap {
            int first, second, weight;
        };
        auto taps = [this](int count, int full, int cells) {
            std::vector<Tap> list(static_cast<size_t>(count));
            const double step = double(1 << level);
            for (int i = 0; i < count; ++i) {
                const double u = std::max(0.0, (i + 0.5) * full / count / step - 0.5);
                const int a = std::min(cells - 1, int(u)), b = std::min(cells - 1, a + 1);
                list[size_t(i)] = { a, b, int(std::lround(std::min(1.0, u - a) * 256)) };
            }
            return list;
        };
        const std::vector<Tap> across = taps(outW, GetWidth(), columns), down = taps(outH, GetHeight(), rows);
        const uint8_t* base = pixels.get();
        for (int i = 0; i < outH; ++i) {
            const Tap& t = down[size_t(i)];
            const uint8_t* top = base + size_t(t.first) * columns * 3;
            const uint8_t* bottom = base + size_t(t.second) * columns * 3;
            const int fy = t.weight;
            uint8_t* px = out + size_t(i) * stride;
            for (int j = 0; j < outW; ++j, px += 4) {
                const Tap& s = across[size_t(j)];
                const uint8_t *a = top + s.first * 3, *b = top + s.second * 3;
                const uint8_t *c = bottom + s.first * 3, *d = bottom + s.second * 3;
                const int fx = s.weight;
                for (int k = 0; k < 3; ++k) {
                    const int upper = a[k] * (256 - fx) + b[k] * fx, lower = c[k] * (256 - fx) + d[k] * fx;
                    px[k] = uint8_t((upper * (256 - fy) + lower * fy + 32768) >> 16);
                }
                px[3] = 255;
            }
        }
        return true;
    }

private:
    JpegDecoder decoder;
    std::unique_ptr<uint8_t[]> pixels;
    int level = 0, columns = 0, rows = 0;
};

} // namespace

bool ResizeJpegPhoto(const char* source, const char* target)
{
    CallTrace trace("ResizeJpegPhoto");
    DecodedPhoto photo;
    if (!photo.Open(source))
        return false;
    JpegWriter::InitColorTables();
    WholeFileOptions options;
    options.codePage = 0;
    options.tempSuffix = ".part";
    return Saved(SaveWholeFile(target, [&photo, target](File& sink) {
        JpegWriter writer;
        // A file put under the name meanwhile is the user's: never replaced.
        return JpegWriter::EncodePhoto(&writer, &photo, &sink) && FileExists(target) == 0;
    }, options));
}
