#include "cloud/FileSync.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/Downloads.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/TransferLists.h"
#include "foundation/WholeFileSave.h"
#include "foundation/Workers.h"
#include "layers/LayerVector.h"
#include "raster/LayerRaster.h"
#include "foundation/UiTasks.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

std::atomic<bool>& FileSyncBusy()
{
    static std::atomic<bool> value {false};
    return value;
}

namespace {

// The longest name a catalogue line may give.
constexpr int kLongestName = 511;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An unsigned decimal number, as the catalogue scan reads it.
bool ReadUnsigned(const char*& p, const char* end, unsigned& out)
{
    while (p < end && IsSpace(*p))
        ++p;
    if (p < end && *p == '+')
        ++p;
    const char* start = p;
    unsigned long long n = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        n = n * 10 + unsigned(*p - '0');
        if (n > 0xFFFFFFFFull)
            return false;
        ++p;
    }
    if (p == start)
        return false;
    out = unsigned(n);
    return true;
}

bool ReadReal(const char*& p, const char* end, double& out)
{
    while (p < end && IsSpace(*p))
        ++p;
    const char* start = p;
    double n = 0;
    while (p < end && *p >= '0' && *p <= '9')
        n = n * 10 + (*p++ - '0');
    if (p < end && *p == '.') {
        ++p;
        double scale = 0.1;
        while (p < end && *p >= '0' && *p <= '9') {
            n += (*p++ - '0') * scale;
            scale /= 10;
        }
    }
    if (p == start)
        return false;
    out = n;
    return true;
}

// One character of separation, whatever it is.
bool Skip(const char*& p, const char* end)
{
    if (p >= end)
        return false;
    ++p;
    return true;
}

// The part after the last "/", cut at its last ".".
std::string Title(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string t(slash ? slash + 1 : path);
    const size_t dot = t.rfind('.');
    if (dot != std::string::npos)
        t.erase(dot);
    return t;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    return text;
}

// The name a catalogue file takes beside the layer. Its own when its title
// is the layer's exactly; otherwise (a match by letter case alone) the
// layer's title with the extension as the folder already spells it, or in
// the case of the layer's own extension, so that it replaces the layer's
// file and is not saved as a new one beside it.
std::string LocalName(const std::string& fileName, const std::string& layerTitle, const std::string& source,
    const char* folder)
{
    const size_t dot = fileName.rfind('.');
    if (fileName.compare(0, dot == std::string::npos ? fileName.size() : dot, layerTitle) == 0
        && (dot == std::string::npos ? fileName.size() : dot) == layerTitle.size())
        return fileName;
    std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
    const std::string wanted = Lower(layerTitle + extension);
    Array<FileInfo> entries;
    if (folder && ListFolderFiles(folder, entries, nullptr)) {
        for (const FileInfo& entry : entries) {
            const char* name = entry.name.GetText() ? entry.name.GetText() : "";
            if (!entry.folder && Lower(name) == wanted)
                return name;
        }
    }
    const size_t own = source.rfind('.');
    const std::string ownExtension = own == std::string::npos ? "" : source.substr(own);
    if (ownExtension == Lower(ownExtension))
        extension = Lower(extension);
    return layerTitle + extension;
}

// What file sync fetched into a folder, one line a file: the local name,
// the catalogue's size and time of it (whole seconds) and its address. A
// file is "already here" by these, never by its own time: a catalogue whose
// clock runs ahead of the device's would offer the same file for ever.
constexpr const char* kFetchedNote = ".filesync-fetched";

struct FetchedFile {
    std::string name;
    long long size = 0;
    long long time = 0;
    std::string url;
};

// A line that does not read is skipped (its file is offered again); with
// say, the first such line is said.
std::vector<FetchedFile> ReadFetched(const std::string& folder, bool say = false)
{
    std::vector<FetchedFile> list;
    File file;
    const std::string path = folder + kFetchedNote;
    if (!file.Open(path.c_str(), File::kRead | File::kText, 1209))
        return list;
    String line;
    int number = 0;
    bool said = !say;
    while (file.ReadLine(line)) {
        ++number;
        const std::string text(line.GetText() ? line.GetText() : "");
        const size_t a = text.find('\t');
        const size_t b = a == std::string::npos ? a : text.find('\t', a + 1);
        const size_t c = b == std::string::npos ? b : text.find('\t', b + 1);
        FetchedFile f;
        char* stop = nullptr;
        bool read = c != std::string::npos && a != 0;
        if (read) {
            f.name = text.substr(0, a);
            f.size = std::strtoll(text.c_str() + a + 1, &stop, 10);
            read = stop == text.c_str() + b;
        }
        if (read) {
            f.time = std::strtoll(text.c_str() + b + 1, &stop, 10);
            read = stop == text.c_str() + c;
        }
        if (!read) {
            if (!said)
                Fail(FileError::Damaged, path.c_str(), "line " + std::to_string(number));
            said = true;
            continue;
        }
        f.url = text.substr(c + 1);
        list.push_back(std::move(f));
    }
    return list;
}

// A note that cannot be written costs only an offer too many.
void NoteFetched(const std::string& folder, FetchedFile fetched)
{
    std::vector<FetchedFile> list = ReadFetched(folder);
    std::string text;
    for (const FetchedFile& f : list) {
        if (f.name != fetched.name)
            text += f.name + "\t" + std::to_string(f.size) + "\t" + std::to_string(f.time) + "\t" + f.url + "\n";
    }
    text += fetched.name + "\t" + std::to_string(fetched.size) + "\t" + std::to_string(fetched.time) + "\t"
        + fetched.url + "\n";
    SaveWholeFile((folder + kFetchedNote).c_str(), text.data(), text.size());
}

const char* SourceOf(Layer* layer)
{
    if (auto* v = dynamic_cast<LayerVector*>(layer))
        return v->Source.GetText();
    if (auto* r = dynamic_cast<LayerRaster*>(layer))
        return r->Source.GetText();
    return nullptr;
}

} // namespace

namespace FileSync {

bool ReadCatalogLine(const char* line, int length, CatalogLine& out)
{
    out = CatalogLine();
    const char* p = line;
    const char* end = line + length;
    while (p < end && IsSpace(*p))
        ++p;
    const char* start = p;
    while (p < end && !IsSpace(*p) && *p != 0)
        ++p;
    if (p == start || p - start > kLongestName)
        return false;
    char name[kLongestName + 1];
    std::memcpy(name, start, size_t(p - start));
    name[p - start] = 0;
    out.name.Set(name);
    unsigned size = 0, year = 0, month = 0, day = 0;
    if (!Skip(p, end) || !ReadUnsigned(p, end, size) || !Skip(p, end) || !ReadUnsigned(p, end, year)
        || !Skip(p, end) || !ReadUnsigned(p, end, month) || !Skip(p, end) || !ReadUnsigned(p, end, day))
        return false;
    out.size = size;
    out.year = year < 50 ? int(year) + 2000 : year < 100 ? int(year) + 1900 : int(std::min(year, 9999u));
    out.month = int(std::min(month, 99u));
    out.day = int(std::min(day, 99u));
    unsigned hour = 0, minute = 0;
    double second = 0;
    if (ReadUnsigned(p, end, hour)) {
        out.hour = int(std::min(hour, 99u));
        if (Skip(p, end) && ReadUnsigned(p, end, minute)) {
            out.minute = int(std::min(minute, 99u));
            if (Skip(p, end) && ReadReal(p, end, second))
                out.second = second;
        }
    }
    return true;
}

void ScanCatalog(const char* text, int length, const char* title,
    const std::function<bool(const CatalogLine&, double time)>& visit)
{
    const char* end = text + length;
    CatalogLine entry;
    char own[kLongestName + 1];
    for (const char* line = text; line < end;) {
        const char* stop = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!stop)
            stop = end;
        // A line that does not read ends the catalogue.
        if (!ReadCatalogLine(line, int(stop - line), entry))
            return;
        line = stop + 1;
        // The name's last part up to its last ".", against the layer's.
        const char* name = entry.name.GetText();
        const char* slash = std::strrchr(name, '/');
        const char* part = slash ? slash + 1 : name;
        const char* dot = std::strrchr(part, '.');
        const size_t n = dot ? size_t(dot - part) : std::strlen(part);
        std::memcpy(own, part, n);
        own[n] = 0;
        if (CompareText(own, title, false) != 0)
            continue;
        if (!visit(entry, MakeTime(entry.year, entry.month, entry.day, entry.hour, entry.minute, entry.second)))
            return;
    }
}

std::string FileTitle(const char* path)
{
    return Title(path);
}

std::vector<LinkedLayer> LinkedLayers(const Array<Layer*>& layers)
{
    std::vector<LinkedLayer> linked;
    for (Layer* layer : layers) {
        const char* linkText = layer ? layer->RemoteFolderLink.GetText() : nullptr;
        if (!linkText || !*linkText)
            continue;
        const char* source = SourceOf(layer);
        if (!source)
            continue;
        linked.push_back({ layer->Name.GetText() ? layer->Name.GetText() : "", linkText, source });
    }
    return linked;
}

bool CollectRefreshableFiles(const Array<Layer*>& layers)
{
    CallTrace trace("FileSync::CollectRefreshableFiles");
    if (FileSyncBusy().load())
        return false;
    FileSyncItems().Clear();
    return CollectRefreshableFiles(LinkedLayers(layers), FileSyncItems());
}

bool CollectRefreshableFiles(const std::vector<LinkedLayer>& layers, Array<FileSyncItem>& out,
    const std::atomic<bool>* cancel)
{
    TransferLimit limit = TransferLimits::kCloudReply;
    limit.cancel = cancel;
    for (const LinkedLayer& layer : layers) {
        const char* source = layer.source.c_str();
        const std::string path(source);
        const double localTime = path.empty() ? -1 : GetFileModifiedTime(path.c_str());
        const std::string link(layer.link);
        String catalog;
        int status = 0;
        // An error page is no catalogue.
        if (!HttpGetText((link + "catalog.txt").c_str(), "", "", catalog, limit, &status)
            || status < 200 || status > 299)
            return false;
        // Downloads go beside the layer's file: without a full path to it
        // there is no folder to write into.
        if (path.empty() || path[0] != '/')
            return false;
        String folder;
        GetFolderOfPath(path.c_str(), folder);
        const std::string layerTitle = Title(path.c_str());
        const std::vector<FetchedFile> fetched = ReadFetched(folder.GetText(), true);
        // Each file by its exact name first; a match by letter case alone
        // only when it is the one candidate for that file.
        struct Candidate {
            CatalogLine entry;
            double time;
            std::string fileName;
            bool exact;
        };
        std::vector<Candidate> candidates;
        ScanCatalog(catalog.GetText(), catalog.GetLength(), layerTitle.c_str(), [&](const CatalogLine& entry,
                                                                                      double remoteTime) {
            const char* name = entry.name.GetText();
            const char* slash = std::strrchr(name, '/');
            std::string fileName(slash ? slash + 1 : name);
            const bool exact = Title(fileName.c_str()) == layerTitle;
            candidates.push_back({ entry, remoteTime, std::move(fileName), exact });
            return true;
        });
        for (size_t k = 0; k < candidates.size(); ++k) {
            const Candidate& c = candidates[k];
            bool taken = true;
            for (size_t j = 0; j < candidates.size() && taken; ++j) {
                if (j == k || Lower(candidates[j].fileName) != Lower(c.fileName))
                    continue;
                // Another spelling of the same file: the exact one wins, the
                // first of several exact ones; without one none is taken.
                taken = c.exact && !(candidates[j].exact && j < k);
            }
            if (!taken)
                continue;
            const std::string localName = LocalName(c.fileName, layerTitle, path, folder.GetText());
            const std::string url = link + c.entry.name.GetText();
            const int size = int(std::min(c.entry.size, 0x7FFFFFFFu));
            const long long time = static_cast<long long>(c.time);
            // Fetched before: here while the catalogue still gives the size
            // and time it gave then. Without a note only the times can tell.
            const FetchedFile* note = nullptr;
            for (const FetchedFile& f : fetched) {
                if (f.name == localName && f.url == url)
                    note = &f;
            }
            const bool here = note && FileExists((std::string(folder.GetText()) + localName).c_str()) == 1
                ? note->size == size && note->time == time
                : !(localTime < c.time);
            if (here)
                continue;
            FileSyncItem item;
            const char* dot = std::strrchr(c.fileName.c_str(), '.');
            std::string label = layer.name + " (" + (dot ? dot : "") + ")";
            item.text4.Set(label.c_str());
            item.folder = folder;
            item.fileName.Set(localName.c_str());
            item.url.Set(url.c_str());
            item.number = size;
            item.number64 = time;
            item.selected = 0;
            item.receivedBytes = -1;
            out.Add(item);
        }
    }
    return true;
}

void RefreshSelectedFiles()
{
    InstallCrashHandler();
    CallTrace trace("FileSync::RefreshSelectedFilesAsync");
    int refreshed = 0;
    int selected = 0;
    bool failed = false;
    for (int i = 0; i < FileSyncItems().GetCount(); ++i) {
        FileSyncItem& item = FileSyncItems()[i];
        if (!item.selected.load())
            continue;
        ++selected;
        item.receivedBytes = 0;
        if (FileExists(item.folder.GetText()) != 2 && CreateFolders(item.folder.GetText()) < 0)
            continue;
        if (!RefreshFile(i)) {
            failed = true;
            break;
        }
        NoteFetched(item.folder.GetText(), {item.fileName.GetText(), item.number, item.number64, item.url.GetText()});
        item.selected = 0;
        ++refreshed;
    }
    if (refreshed > 0) {
        // Files already replaced must reach the map before its old layers
        // are saved over them, a failure after them or not.
        if (failed)
            LogMessage(LogWarning, "Synchronization is not successful!", "Not every selected file was refreshed.");
        GetCore().PostRequest(RequestRefreshFileSync, refreshed);
        GetCore().PostRequest(RequestReloadMap, refreshed);
        GetCore().ScheduleRedraw();
    } else if (selected == 0) {
        LogMessage(LogInformation, "No file is selected!", "Tick the files to download, or press Select all.");
    } else if (!failed) {
        LogMessage(LogWarning, "Synchronization is not successful!", nullptr);
    }
}

bool StartRefresh()
{
    bool expected = false;
    if (!FileSyncBusy().compare_exchange_strong(expected, true))
        return true;
    const bool started = Workers::Start([] {
        // Cleared however the body leaves; on the worker only when no task can carry it.
        struct HandBack {
            ~HandBack()
            {
                bool posted = false;
                try {
                    posted = PostUiTask([] { FileSyncBusy() = false; });
                } catch (const std::bad_alloc&) {
                }
                if (!posted)
                    FileSyncBusy() = false;
            }
        } handBack;
        RefreshSelectedFiles();
    });
    if (!started)
        FileSyncBusy() = false;
    return started;
}

} // namespace FileSync
