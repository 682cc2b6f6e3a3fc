#include "app/AppUpdate.h"

#include "app/App.h"
#include "foundation/AppGlobals.h"
#include "foundation/Base64.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/Downloads.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "platform/UpdateSignature.h"
#include "settings/SettingsData.h"
#include "foundation/BusyWorker.h"
#include "ui/controls/Input.h"
#include "ui/controls/UiState.h"
#include "ui/files/FileSelector.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const char kInstallerName[] = "RavolinSetup.exe";
// An installer larger than this is never read for its signature.
constexpr long long kInstallerLimit = TransferLimits::kInstaller.maxBytes;

std::atomic<UpdateCheck> updateCheck {UpdateCheck::NotChecked};

bool StartsWithUpdate(const char* t)
{
    static const char word[] = "update:";
    for (int i = 0; i < 7; ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == 0 || (c >= 'A' && c <= 'Z' ? c + 32 : c) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

std::string WithSlash(std::string s)
{
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

bool ReadWhole(const char* path, std::string& out, size_t limit)
{
    File file;
    if (!file.Open(path, File::kRead, 0))
        return false;
    char buffer[256];
    out.clear();
    for (int n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
        out.append(buffer, size_t(n));
        if (out.size() > limit)
            return false;
    }
    return true;
}

} // namespace

const char* AppVersion()
{
    return RAVOLIN_VERSION;
}

void SetUpdateCheck(UpdateCheck answer)
{
    updateCheck = answer;
}

UpdateCheck GetUpdateCheck()
{
    return updateCheck;
}

std::string UpdateWorkFolder()
{
    std::string folder(SettingsData::Get().WorkingFolder.GetText());
    if (folder.empty() || FileExists(folder.c_str()) != 2)
        folder = DataRoot().GetText();
    return WithSlash(folder);
}

// Panel ----------------------------------------------------------------------

DesktopUpdaterPanel::DesktopUpdaterPanel(const char* requestText)
{
    text.Set(requestText ? requestText : "");
}

DesktopUpdaterPanel::~DesktopUpdaterPanel() = default;

bool DesktopUpdaterPanel::Build(DesktopUpdaterPanel* panel, int)
{
    CallTrace trace("DesktopUpdaterPanel::Build");
    std::string t(panel->text.GetText());
    const bool updated = StartsWithUpdate(t.c_str());
    String version;
    std::string message;
    if (updated) {
        t.erase(0, 7);
        message = std::string("Ravolin ") + Translation::Lookup("was updated to:") + " " + AppVersion() + "("
            + GetBuildDate(false) + ")";
    } else {
        PublishedVersion(t.c_str(), version);
        const size_t hash = t.find('#');
        if (hash != std::string::npos && hash >= 3)
            t.erase(0, hash - 3);
        message = std::string(Translation::Lookup("New version is available.")) + "\n"
            + Translation::Lookup("Please upgrade your application!");
    }
    auto* note = new Accordion;
    panel->Add(note, 12, Translation::Lookup("Software update"), 2);
    note->expandable = 0;
    note->expandedSize = 2;
    note->detailText.Set(message.c_str());
    panel->AddButton(new OpenChangeLogButton(version.GetText(), t.c_str()), 37, "What is new?", 1,
        version.GetText(), 0, nullptr, 0, 1);
    if (!updated) {
        auto* now = new UpdateNowButton;
        now->version = version;
        panel->AddButton(now, 9, "Update now", 1, "", 0, nullptr, 0, 1);
    }
    panel->AddInput(new Input, 0, 1, &SettingsData::Get().app.desktopupdate, false, false);
    panel->AddButton(new CloseButton, 18, "Close", 1, "", 0, nullptr, 0, 1);
    return true;
}

bool App::OpenDesktopUpdater(const char* requestText)
{
    if (!requestText || !*requestText)
        return false;
    auto* panel = new DesktopUpdaterPanel(requestText);
    DesktopUpdaterPanel::Build(panel, int(std::strlen(requestText)));
    return Open(panel, ControlFlag::Popup, 8, requestText[0] == 'U' ? 5 : 6, 0, 0);
}

DesktopUpdaterPanel::OpenChangeLogButton::OpenChangeLogButton(const char* versionText, const char* changeLogText)
{
    version.Set(versionText ? versionText : "");
    changeLog.Set(changeLogText ? changeLogText : "");
}

DesktopUpdaterPanel::OpenChangeLogButton::~OpenChangeLogButton() = default;

bool DesktopUpdaterPanel::OpenChangeLogButton::Click(int, int)
{
    CallTrace trace("OpenChangeLogButton::Click");
    OpenChangelog();
    return true;
}

bool DesktopUpdaterPanel::OpenChangeLogButton::OpenChangelog()
{
    CallTrace trace("OpenChangeLogButton::OpenChangelog");
    Panel* host = nullptr;
    for (Control* c = parent; c && !host; c = c->parent)
        host = dynamic_cast<DesktopUpdaterPanel*>(c);
    if (!host)
        return false;
    auto* panel = new Panel;
    panel->name.Set("ChangelogPanel");
    panel->AddButton(new CloseButton, 18, "What is new?", 1, version.GetText(), 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    reader->SetText(changeLog.GetText(), 4);
    panel->Add(reader, 0, "ChangelogTextReader", 100);
    return host->Open(panel, ControlFlag::Popup, 20, 12, 0, 0);
}

// Installer ------------------------------------------------------------------

bool DesktopUpdaterPanel::UpdateNowButton::Click(int, int)
{
    CallTrace trace("UpdateNowButton::Click");
    GetCore().Invoke(ShellSaveProjectQuietly, 0, 0, nullptr);
    Job job;
    job.version = version.GetText();
    job.workFolder = UpdateWorkFolder();
    job.siteUrl = UpdateSiteUrl();
    job.publisherKey = SettingsData::CopyText(SettingsData::Get().app.UpdatePublisherKey).GetText();
    StartUpdateDownload(job);
    // The panel goes with this button: nothing of it is touched after.
    if (auto* host = dynamic_cast<Panel*>(parent))
        host->Destroy(false, true);
    return true;
}

bool DecodePublisherKey(const char* text, std::string& key)
{
    key.clear();
    std::string t(text ? text : "");
    while (!t.empty() && std::strchr(" \t\r\n", t.back()))
        t.pop_back();
    while (!t.empty() && std::strchr(" \t\r\n", t.front()))
        t.erase(0, 1);
    if (t.size() == 64 && t.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        for (size_t i = 0; i < 64; i += 2)
            key.push_back(char(std::stoi(t.substr(i, 2), nullptr, 16)));
        return true;
    }
    if ((t.size() != 44 && t.size() != 60)
        || t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") != std::string::npos)
        return false;
    String bytes;
    const int n = Base64Decode(t.c_str(), int(t.size()), bytes);
    // The DER form of an Ed25519 public key: a fixed 12-byte prefix, the key.
    static const unsigned char der[12] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
    if (n == 32) {
        key.assign(bytes.GetData(), 32);
        return true;
    }
    if (n == 44 && std::memcmp(bytes.GetData(), der, sizeof der) == 0) {
        key.assign(bytes.GetData() + 12, 32);
        return true;
    }
    return false;
}

bool CheckDownloadedInstaller(const char* installerPath, const char* signaturePath, const char* publisherKey)
{
    std::string key, signature;
    const bool valid = DecodePublisherKey(publisherKey, key)
        && ReadWhole(signaturePath, signature, Platform::kSignatureBytes)
        && Platform::VerifyFileSignature(installerPath, signature, key, kInstallerLimit);
    if (!valid)
        DeletePath(installerPath);
    // The signature has done its work either way.
    DeletePath(signaturePath);
    return valid;
}

bool DesktopUpdaterPanel::UpdateNowButton::StartUpdateDownload(const Job& job)
{
    // The user may stop the download from its progress entry.
    const std::string text = "Downloading Update: " + job.version;
    BusyWorker::Progress progress = BusyWorker::Stoppable(text.c_str(), ProgressIconCloud);
    auto stop = progress.cancel;
    const BusyWorker::Outcome started
        = BusyWorker::Start(progress, [job, stop] { return UpdateSoftwareAsync(job, *stop), true; });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Update failed", "Please wait while all background jobs are finished.");
    else if (started == BusyWorker::NotStarted)
        LogMessage(LogInformation, "Update failed", "Please manually update your application!");
    return started == BusyWorker::Started;
}

unsigned DesktopUpdaterPanel::UpdateNowButton::UpdateSoftwareAsync(const Job& job, const std::atomic<bool>& stop)
{
    InstallCrashHandler();
    CallTrace trace("UpdateNowButton::UpdateSoftwareAsync");
    const std::string folder = job.workFolder + "SoftwareUpdate";
    if (FileExists(folder.c_str()) != 2)
        CreateFolders(folder.c_str());
    const std::string installer = folder + "/RavolinSetup." + "exe";
    const std::string signature = installer + ".sig";
    for (const std::string& left : {installer, signature})
        if (FileExists(left.c_str()) == 1)
            DeletePath(left.c_str());
    const std::string url = job.siteUrl + "update/ravolin/" + kInstallerName;
    const std::string into = folder + "/";
    TransferLimit installerLimit = TransferLimits::kInstaller;
    TransferLimit signatureLimit = TransferLimits::kSignature;
    installerLimit.cancel = signatureLimit.cancel = &stop;
    bool ok = DownloadFile(url.c_str(), "", "", into.c_str(), kInstallerName, false, installerLimit);
    ok = ok
        && DownloadFile(
            (url + ".sig").c_str(), "", "", into.c_str(), "RavolinSetup.exe.sig", false, signatureLimit);
    if (stop.load()) {
        // A stopped download keeps nothing, even a file that had arrived.
        DeletePath(installer.c_str());
        DeletePath(signature.c_str());
        LogMessage(LogInformation, "Update cancelled", "The download was stopped; nothing was kept.");
        return 0;
    }
    // Nothing downloaded is ever started: a verified installer is kept for
    // the user to run.
    if (!ok) {
        DeletePath(installer.c_str());
        DeletePath(signature.c_str());
    } else if (CheckDownloadedInstaller(installer.c_str(), signature.c_str(), job.publisherKey.c_str())) {
        const std::string where
            = "The verified installer lies at " + installer + ". Run it to update the application.";
        LogMessage(LogInformation, "Update downloaded", where.c_str());
        return 0;
    }
    LogMessage(LogInformation, "Update failed", "Please manually update your application!");
    return 0;
}

// Change log -----------------------------------------------------------------

bool UpdateAppButton::Click(int, int)
{
    CallTrace trace("UpdateAppButton::Click");
    if (!IsNetworkAvailable()) {
        LogMessage(LogWarning, "Update failed", "Please check your internet connection!");
        return true;
    }
    if (DownloadBusy().load()) {
        LogMessage(LogWarning, "Update failed", "Please wait while all background jobs are finished.");
        return true;
    }
    GetCore().Invoke(ShellSaveProjectQuietly, 0, 0, nullptr);
    SettingsData& settings = SettingsData::Get();
    Job job;
    job.language = settings.language.LangEnum.GetInt();
    job.workFolder = UpdateWorkFolder();
    job.siteUrl = UpdateSiteUrl();
    auto request = std::make_shared<std::string>();
    BusyWorker::Progress progress;
    progress.text = "Preparing Update";
    progress.icon = ProgressIconCloud;
    progress.prepare = [&settings] { settings.app.desktopupdate.SetInt(1); };
    const BusyWorker::Outcome started = BusyWorker::Start(progress,
        [job, request] { return GetChangelogAsync(job, *request); },
        [request](bool) { GetCore().PostRequest(RequestDesktopSoftwareUpdate, request->c_str()); });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Update failed", "Please wait while all background jobs are finished.");
    else if (started == BusyWorker::NotStarted)
        LogMessage(LogInformation, "Update failed", "Please manually update your application!");
    return true;
}

bool ReadChangeLog(const char* path, std::string& requestText)
{
    // The one change-log reader, so that a damaged log is said here as at
    // the start's version check.
    std::string version;
    std::string notes;
    requestText.clear();
    if (!Cloud::ReadChangeLogNotes(path, notes, &version))
        return false;
    requestText = ":\"v" + version + "\"})" + notes;
    return true;
}

bool UpdateAppButton::GetChangelogAsync(const Job& job, std::string& request)
{
    InstallCrashHandler();
    CallTrace trace("UpdateAppButton::GetChangelogAsync");
    const char* name = ChangeLogFileName(job.language);
    const std::string local = job.workFolder + name;
    const std::string url = job.siteUrl + "downloads/documents/" + name;
    if (!DownloadFile(url.c_str(), "", "", job.workFolder.c_str(), name, false, TransferLimits::kSmallText)
        || !ReadChangeLog(local.c_str(), request)) {
        request.clear();
        return false;
    }
    return true;
}
