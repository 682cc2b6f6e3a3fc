#include "app/AppEntry.h"

#include "app/App.h"
#include "app/AppWindow.h"
#include "cloud/CloudVersion.h"
#include "features/CodeList.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/MainThread.h"
#include "foundation/SystemServices.h"
#include "foundation/Workers.h"
#include "layers/Map.h"
#include "platform/FileSystem.h"
#include "platform/SpeechVoice.h"
#include "platform/WindowHost.h"
#include "selftests/UnitTest.h"
#include "ui/controls/UiState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace AppEntry {

namespace {

constexpr int kWindowX = 100;
constexpr int kWindowY = 100;
constexpr int kWindowWidth = 1340;
constexpr int kWindowHeight = 860;
constexpr double kStartScale = 0.2;
// The splash follows the clock, not the number of frames: frames faster
// than a screen shows them would only spend the processor.
constexpr int kSplashFrameMs = 16;
// Deeper trees than this are not part of what the program ships.
constexpr int kMaxSeedDepth = 32;

std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

void CopyMissing(const std::string& from, const std::string& to, int depth)
{
    if (depth > kMaxSeedDepth)
        return;
    Platform::PathStat target;
    if (!Platform::StatPath(to, target))
        CreateFolders(to.c_str());
    Platform::ListFolder(from, [&](const Platform::FolderEntry& entry) {
        const std::string src = from + entry.name;
        const std::string dst = to + entry.name;
        // A link could point anywhere; only what is really there is shipped.
        if (Platform::IsSymbolicLink(src))
            return;
        if (entry.stat.folder) {
            CopyMissing(src + "/", dst + "/", depth + 1);
            return;
        }
        if (!Platform::IsSymbolicLink(dst) && FileExists(dst.c_str()) == 0)
            Platform::CopyFileNoReplace(src, dst);
    });
}

} // namespace

void SeedDataRoot(const char* userdir, const char* dataRoot)
{
    if (!userdir || !dataRoot || FileExists(userdir) != 2 || !*dataRoot)
        return;
    const std::string from = WithSlash(userdir);
    const std::string root = WithSlash(dataRoot);
    const struct {
        const char* source;
        const char* target;
    } parts[] = {
        {"AppFiles/", ""},
        {"SampleProject/", "SampleProject/"},
        {"Projection/", "Projection/"},
        {"Templates/", "Templates/"},
        {"ForestryData/", "ForestryData/"},
    };
    for (const auto& part : parts) {
        const std::string source = from + part.source;
        if (Platform::IsSymbolicLink(source.substr(0, source.size() - 1)) || FileExists(source.c_str()) != 2)
            continue;
        CopyMissing(source, root + part.target, 0);
    }
}

bool InitApplication(App& app, const char* appFolder, const char* dataRoot, const char* deviceId,
    const char* driveList)
{
    if (app.map)
        return true;
    RecordMainThread();
    String os;
    GetOsName(os);
    if (!InitAppGlobals(appFolder, dataRoot, deviceId, driveList, os.GetText()))
        return false;
    app.map = new Map;
    InstallCrashHandler();
    CallTrace trace("MainThread");
    String crashLog(DataRoot().GetText());
    crashLog.Append("crash.log");
    if (FileExists(crashLog.GetText()) == 1)
        Cloud::StartCrashLogSend(crashLog.GetText());
    SetCore(&app, &app);
    String sample(DataRoot().GetText());
    sample.Append("sample.general.cdt");
    String general(DataRoot().GetText());
    general.Append("general.cdt");
    if (FileExists(sample.GetText()) == 1 && FileExists(general.GetText()) == 0)
        CopyPath(sample.GetText(), general.GetText());
    if (FileExists(general.GetText()) == 1 && GetGlobalEnums().Load(general.GetText()))
        app.map->CdtFile.SetText(general.GetText());
    app.gnss.rawDataPath.Set(DataRoot().GetText());
    app.gnss.rawDataPath.Append("GnssRawData.raw");
    return true;
}

String CommandLineProject(const char* commandLine)
{
    String project;
    if (!commandLine || !*commandLine)
        return project;
    std::string line(commandLine);
    size_t dot = line.rfind('.');
    if (dot == std::string::npos)
        return project;
    std::string ext = line.substr(dot);
    if (CompareText(ext.c_str(), ".rvp", false) != 0 && CompareText(ext.c_str(), ".rvj", false) != 0)
        return project;
    for (char& c : line)
        if (c == '\\')
            c = '/';
    project.Set(line.c_str());
    return project;
}

String ChooseDataRoot()
{
    const char* chosen = std::getenv("RAVOLIN_DATA_ROOT");
    String root = chosen && *chosen ? String(chosen) : GetDefaultDataRoot();
    if (root.IsEmpty() || root.GetText()[root.GetLength() - 1] != '/')
        root.Append("/");
    return root;
}

// Sites with an authority of their own (the loopback sites of the
// end-to-end tests): its trust anchors, where crash logs go and where the map
// key is checked (https only).
static void ReadSiteOverrides()
{
    if (const char* ca = std::getenv("RAVOLIN_CA_FILE"); ca && *ca)
        SetHttpCaFile(ca);
    if (const char* crash = std::getenv("RAVOLIN_CRASH_REPORT_URL"); crash && std::strncmp(crash, "https://", 8) == 0)
        Cloud::SetCrashReportAddress(crash);
    if (const char* keySite = std::getenv("RAVOLIN_MAP_KEY_CHECK_URL"); keySite && *keySite)
        Settings::SetKeyTestSite(keySite);
}

int Run(App& app, const char* commandLine)
{
    ReadSiteOverrides();
    String appFolder = GetDefaultAppFolder();
    String dataRoot = ChooseDataRoot();
    CreateFolders(dataRoot.GetText());
    String userdir(appFolder.GetText());
    userdir.Append("Userdir/");
    SeedDataRoot(userdir.GetText(), dataRoot.GetText());

    String device;
    SetSerialNumber(device);
    String drives;
    ListDrives(drives);
    InitApplication(app, appFolder.GetText(), dataRoot.GetText(), device.GetText(), drives.GetText());
    app.commandLineProject = CommandLineProject(commandLine);

    const char* error = nullptr;
    if (!Platform::CreateMainWindowAt("Ravolin", kWindowX, kWindowY, kWindowWidth, kWindowHeight, true,
            AppWindow::Proc, &app, &error)) {
        std::fprintf(stderr, "ravolin-win: cannot open the window: %s\n", error ? error : "unknown reason");
        return 0;
    }
    AppWindow::RestorePlacement();

    int w = 0;
    int h = 0;
    Platform::GetClientSize(w, h);
    if (w > 0 && h > 0 && app.Resize(w, h, nullptr, kStartScale)) {
        const int start = ProcessClockMs();
        app.mapDrawingSuppressed = true;
        while (app.DrawSplashFrame(start, ProcessClockMs())) {
            Platform::PresentBackBuffer(app.canvas.pixels, app.canvas.width, app.canvas.height, app.canvas.stride);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSplashFrameMs));
        }
        Platform::PresentBackBuffer(app.canvas.pixels, app.canvas.width, app.canvas.height, app.canvas.stride);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        app.mapDrawingSuppressed = false;
    }

    app.voice = Platform::SpeechVoice::Create(2);

    // The first failed check is shown; the start goes on either way.
    const int checksStart = ProcessClockMs();
    const int failed = UnitTest::RunStartupChecks(DataRoot().GetText());
    std::printf("Self checks: %d ms%s%s\n", ProcessClockMs() - checksStart, failed >= 0 ? ", " : "",
        failed >= 0 ? UnitTest::StartupCheckText(failed) : "");
    std::fflush(stdout);
    if (failed >= 0)
        LogMessage(LogWarning, UnitTest::StartupCheckTitle(failed), UnitTest::StartupCheckText(failed));

    Platform::InvalidateWindow();
    Platform::RunMessageLoop();
    Workers::JoinAll();
    app.voice.reset();
    return 0;
}

} // namespace AppEntry
