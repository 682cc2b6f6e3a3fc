// The settings inputs that act on the running program at once, the map API
// key test and the tile-cache deletion.
#include "app/Settings.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "foundation/BusyWorker.h"
#include "foundation/Workers.h"
#include "platform/SystemInfo.h"
#include "ui/controls/UiState.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

std::atomic<int>& MapApiKeyState()
{
    static std::atomic<int> value {0};
    return value;
}

std::atomic<bool>& RangeFinderConnected()
{
    static std::atomic<bool> value {false};
    return value;
}

namespace {

std::mutex refusalLock;
String refusalText;

// The leading integer of a text: blanks skipped, an optional sign, digits;
// none gives 0.
int LeadingInt(const char* text)
{
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long n = 0;
    while (*p >= '0' && *p <= '9' && n < 100000000)
        n = n * 10 + (*p++ - '0');
    return int(negative ? -n : n);
}

void AppendEncoded(String& out, const char* text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            out.AppendChar(char(c));
        } else {
            out.AppendChar('%');
            out.AppendChar(hex[c >> 4]);
            out.AppendChar(hex[c & 15]);
        }
    }
}

} // namespace

String GetMapApiKeyRefusal()
{
    std::lock_guard<std::mutex> hold(refusalLock);
    return refusalText;
}

bool Settings::MetricImperialInput::Change()
{
    CallTrace trace("Settings::MetricImperialInput::Change");
    SettingsData::Get().attributes.ApplyUnitType();
    return true;
}

bool Settings::MapSnappingInput::Change()
{
    CallTrace trace("Settings::MapSnappingInput::Change");
    if (owner && owner->actions && property)
        owner->actions->SetSnapping(property->GetInt() == 1);
    return true;
}

bool Settings::MapFPSInput::Change()
{
    CallTrace trace("Settings::MapFPSInput::Change");
    if (owner && owner->actions)
        owner->actions->RenderMapView();
    return true;
}

bool Settings::WorkDirInput::Change()
{
    CallTrace trace("Settings::WorkDirInput::Change");
    SettingsData& s = SettingsData::Get();
    String text = SettingsData::CopyText(s.app.workDir);
    if (!text.IsEmpty() && FileExists(text.GetText()) == 2) {
        s.WorkingFolder.Assign(text);
        return true;
    }
    s.WorkingFolder.Assign(DataRoot());
    return false;
}

bool Settings::GnssLogInput::Change()
{
    CallTrace trace("Settings::GnssLogInput::Change");
    if (!owner || !property)
        return true;
    Map* map = owner->map;
    if (property->GetInt()) {
        if (map)
            map->GetPositionLogLayer(map->projection.grid.projectionType == 100);
        if (owner->actions)
            owner->actions->RenderMapView();
        return true;
    }
    Layer* layer = map ? map->FindLayer("PositionLog.map") : nullptr;
    if (!layer)
        return true;
    map->Delete(layer);
    const String& path = CurrentProjectPath();
    if (path.IsEmpty())
        LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
    else if (FileExists(path.GetText()) == 1)
        map->SaveProject(path.GetText(), 0);
    else
        LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
    if (owner->actions)
        owner->actions->RenderMapView();
    return true;
}

namespace {
std::mutex g_keyTestSiteLock;
String g_keyTestSite("https://maps.googleapis.com");
} // namespace

void Settings::SetKeyTestSite(const char* site)
{
    if (!site || std::strncmp(site, "https://", 8) != 0)
        return;
    std::lock_guard<std::mutex> hold(g_keyTestSiteLock);
    g_keyTestSite.Set(site);
}

String Settings::KeyTestSite()
{
    std::lock_guard<std::mutex> hold(g_keyTestSiteLock);
    return g_keyTestSite;
}

String Settings::MakeKeyTestUrl(const char* key) const
{
    String url(keyTestBase);
    url.Append("/maps/api/staticmap?center=46.5,20.0&zoom=9&size=256x280&maptype=satellite"
               "&format=jpg-baseline&key=");
    // Encoded: a key holding '&' or '#' must not add query keys or cut the request.
    AppendEncoded(url, key);
    return url;
}

void Settings::TestMapApiKey(const char* key)
{
    if (!IsNetworkAvailable()) {
        MapApiKeyState() = 0;
        return;
    }
    auto answer = std::make_shared<String>();
    BusyWorker::Progress progress = BusyWorker::Stoppable("Checking the Google Maps API key", ProgressIconInfo);
    auto stop = progress.cancel;
    // The address holds the key: it is never logged.
    const String url = MakeKeyTestUrl(key);
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress,
        [url, answer, stop] {
            TransferLimit limit = TransferLimits::kSmallText;
            limit.cancel = stop.get();
            return HttpGet(url.GetText(), nullptr, nullptr, *answer, limit);
        },
        [this, answer, stop](bool ok) {
            if (stop->load()) {
                MapApiKeyState() = 0;
                LogMessage(LogWarning, "Google Maps API", "The key check was stopped: the key is not tested.");
            } else if (!ok) {
                MapApiKeyState() = 0;
                LogMessage(LogWarning, "Google Maps API", "The map service did not answer: the key is not tested.");
            } else {
                TakeMapApiKeyAnswer(*answer);
            }
        });
    if (started != BusyWorker::Started) {
        MapApiKeyState() = 0;
        LogMessage(LogWarning, "Google Maps API", "Please wait while all background jobs are finished.");
    }
}

void Settings::TakeMapApiKeyAnswer(const String& answer)
{
    if (answer.GetCount() > 16999) {
        MapApiKeyState() = 1;
        LogMessage(LogInformation, "Google Maps API", "Initialization succeded!");
        return;
    }
    // Shown as text: cut at the first NUL and at a sane length.
    String text;
    const char* bytes = answer.GetData();
    for (int i = 0; i < answer.GetCount() && i < 4096 && bytes[i]; ++i)
        text.AppendChar(bytes[i]);
    {
        std::lock_guard<std::mutex> hold(refusalLock);
        refusalText = text;
    }
    MapApiKeyState() = 2;
    LogMessage(LogError, "Google Maps API", text.GetText());
}

bool Settings::GoogleMapsApikeyInput::Change()
{
    CallTrace trace("Settings::GoogleMapsApikeyInput::Change");
    if (owner && property)
        owner->TestMapApiKey(SettingsData::CopyText(*property).GetText());
    return true;
}

bool Settings::FrameStyleInput::Change()
{
    CallTrace trace("Settings::FrameStyleInput::Change");
    if (owner && owner->actions && property)
        owner->actions->SetFrameStyle(property->GetInt());
    return true;
}

bool Settings::ColorStyleInput::Change()
{
    CallTrace trace("Settings::ColorStyleInput::Change");
    if (owner && owner->actions && property)
        owner->actions->SetColorTheme(property->GetInt());
    return true;
}

bool Settings::FontStyleInput::Change()
{
    CallTrace trace("Settings::FontStyleInput::Change");
    if (owner && owner->actions && property)
        owner->actions->SetFontFamily(property->GetInt());
    return true;
}

bool Settings::SettingsLangInput::Change()
{
    if (property && property->GetInt() == 6 && owner && owner->actions) {
        SettingsData::Get().ui.FontStyle.SetInt(5);
        owner->actions->SetFontFamily(5);
    }
    return LangInput::Change();
}

bool Settings::CodePageInput::Change()
{
    CallTrace trace("Settings::CodePageInput::Change");
    if (!property)
        return true;
    const int page = property->GetKind() == ValueKind::Text ? LeadingInt(property->GetText()) : property->GetInt();
    if (page != DefaultCodePage() && page >= 0 && page <= 65535)
        SetDefaultCodePage(uint16_t(page));
    return true;
}

bool Settings::DateFormatInput::Change()
{
    CallTrace trace("Settings::DateFormatInput::Change");
    if (property)
        SetDateOrder(property->GetInt());
    return true;
}

bool Settings::GeoidFileInput::Change()
{
    CallTrace trace("Settings::GeoidFileInput::Change");
    return GetCore().Invoke(ShellOpenGeoid, 0, 0, nullptr);
}

bool Settings::BtRangeFinderInput::Click(int x, int y)
{
    CallTrace trace("Settings::BtRangeFinderInput::Click");
    if (property) {
        remembered.Set(property->GetText());
        property->SetText("");
        property->FillEnum("<None>;");
    }
    return Input::Click(x, y);
}

bool Settings::BtRangeFinderInput::Change()
{
    CallTrace trace("Settings::BtRangeFinderInput::Change");
    if (!property)
        return false;
    String chosen(property->GetText());
    if (property->GetEnumValueByName(chosen.GetText()) == 1 || chosen == "<None>") {
        RangeFinderConnected() = false;
        return false;
    }
    LogMessage(LogWarning, "Bt device cannot be opened!", chosen.GetText());
    property->SetText(remembered.GetText());
    return false;
}

bool Settings::DeleteCacheButton::Click(int, int)
{
    CallTrace trace("Settings::DeleteCacheButton::Click");
    Control* root = GetRoot();
    Panel* rootPanel = dynamic_cast<Panel*>(root);
    if (!rootPanel)
        return false;
    auto* confirm = new DeleteCacheConfirmPanel;
    confirm->Build("Clear cached data?", "", 18, 9, 18);
    if (!rootPanel->Open(confirm, ControlFlag::Popup, 6, 2, 0, 0)) {
        delete confirm;
        return false;
    }
    return true;
}

bool Settings::DeleteCacheButton::DeleteCacheConfirmPanel::PressOk()
{
    String folder(DataRoot());
    folder.Append("Background/");
    BusyWorker::Start(
        "Deleting cached files", ProgressIconInfo, [folder] { return DeleteWorker(folder), true; },
        [](bool) { GetCore().ScheduleRedraw(); });
    return true;
}

namespace {

// The folders of one cache deletion, taken in turn by this thread and its
// helpers; shared, so a helper joined by someone else never outlives it.
struct CacheDeletion {
    std::vector<std::string> folders;
    std::atomic<size_t> next { 0 };
    std::atomic<bool> allDeleted { true };
    std::mutex lock;
    std::condition_variable done;
    int helpersRunning = 0;

    void Drain()
    {
        for (size_t k; (k = next.fetch_add(1)) < folders.size();) {
            if (!DeletePath(folders[k].c_str()))
                allDeleted = false;
        }
    }
};

} // namespace

bool Settings::DeleteCacheFolders(const char* cacheFolder)
{
    Array<FileInfo> list;
    if (!ListFolderFiles(cacheFolder, list, nullptr))
        return false;
    auto run = std::make_shared<CacheDeletion>();
    for (const FileInfo& entry : list) {
        // Files directly in the cache folder stay. Without the final "/": a
        // link is removed as a link, never followed.
        if (entry.folder)
            run->folders.push_back(std::string(cacheFolder) + entry.name.GetText());
    }
    if (run->folders.empty())
        return false;
    // Nearly all the time goes to the system deleting files, and it deletes
    // in folders apart at once: one helper per further processor.
    const size_t helpers
        = std::min({ size_t(std::max(Platform::UsableProcessorCount() - 1, 0)), run->folders.size() - 1, size_t(3) });
    std::vector<uint64_t> started;
    for (size_t h = 0; h < helpers; ++h) {
        {
            std::lock_guard<std::mutex> hold(run->lock);
            ++run->helpersRunning;
        }
        uint64_t id = 0;
        const bool ok = Workers::Start(
            [run] {
                run->Drain();
                std::lock_guard<std::mutex> hold(run->lock);
                --run->helpersRunning;
                run->done.notify_all();
            },
            &id);
        if (!ok) {
            std::lock_guard<std::mutex> hold(run->lock);
            --run->helpersRunning;
            break; // this thread deletes what is left
        }
        started.push_back(id);
    }
    run->Drain();
    {
        std::unique_lock<std::mutex> hold(run->lock);
        run->done.wait(hold, [&] { return run->helpersRunning == 0; });
    }
    for (uint64_t id : started)
        Workers::Join(id);
    return run->allDeleted;
}

void Settings::DeleteCacheButton::DeleteCacheConfirmPanel::DeleteWorker(String cacheFolder)
{
    CallTrace trace("Settings::DeleteCacheButton::DeleteCacheConfirmPanel::DeleteWorker");
    InstallCrashHandler();
    if (DeleteCacheFolders(cacheFolder.GetText()))
        LogMessage(LogInformation, "Cached files deleted.", nullptr);
    else
        LogMessage(LogError, "Failed to delete cached files.", nullptr);
}
