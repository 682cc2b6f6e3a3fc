#pragma once

#include "cloud/CloudVersion.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

#include <string>

// The program's version number: the project's, as --version prints it.
const char* AppVersion();

// What the update check answered. Nothing is claimed about updates before
// a check answered; the version check reports its answer here.
enum class UpdateCheck { NotChecked, UpToDate, NewVersion };
void SetUpdateCheck(UpdateCheck answer);
UpdateCheck GetUpdateCheck();

// The software-update pop-up that request 11 opens: the message, the change
// log, "Update now" for a published version, the notification switch.
class DesktopUpdaterPanel final : public Panel {
public:
    class OpenChangeLogButton;
    class UpdateNowButton;

    explicit DesktopUpdaterPanel(const char* requestText);
    ~DesktopUpdaterPanel() override;

    // Fills the empty panel from its request text; characters plays no part.
    static bool Build(DesktopUpdaterPanel* panel, int characters);

    String text;
};

class DesktopUpdaterPanel::OpenChangeLogButton final : public Button {
public:
    OpenChangeLogButton(const char* versionText, const char* changeLogText);
    ~OpenChangeLogButton() override;
    bool Click(int x, int y) override;
    // The change log in a reader, a pop-up of the update panel.
    bool OpenChangelog();

    String version;
    String changeLog;
};

class DesktopUpdaterPanel::UpdateNowButton final : public Button {
public:
    bool Click(int x, int y) override;

    // What the installer worker needs, copied on the interface thread.
    struct Job {
        std::string version;
        std::string workFolder; // ends with "/"
        std::string siteUrl; // ends with "/"
        std::string publisherKey; // the setting's text
    };
    // Starts the download on the busy worker; its progress entry has a stop
    // mark. False when the flag was held or no thread could start.
    static bool StartUpdateDownload(const Job& job);
    // Worker body, the busy flag held: downloads the installer and its
    // signature into "SoftwareUpdate/" of the working folder and keeps them
    // only when the signature is the publisher's; stop set ends it keeping
    // nothing. Never starts what it downloaded.
    static unsigned UpdateSoftwareAsync(const Job& job, const std::atomic<bool>& stop);

    String version;
};

// "Update Needed" of the application panel: fetches the change log and
// hands it to request 11.
class UpdateAppButton final : public Button {
public:
    bool Click(int x, int y) override;

    struct Job {
        int language = 1;
        std::string workFolder; // ends with "/"
        std::string siteUrl; // ends with "/"
    };
    // Worker body: the change log of the language as the text of request 11
    // (empty when it could not be read).
    static bool GetChangelogAsync(const Job& job, std::string& request);
};

// Pieces of the update that the tests check one by one.

// The change-log helpers live with the version check.
using Cloud::ChangeLogAddress;
using Cloud::ChangeLogFileName;
using Cloud::PublishedVersion;
using Cloud::UpdateSiteUrl;
// The working folder, with a closing "/".
std::string UpdateWorkFolder();
// Request 11's text of a downloaded change-log file; false, said with the
// file and the place, when it cannot be read whole as text.
bool ReadChangeLog(const char* path, std::string& requestText);
// The publisher key of the setting's text (64 hexadecimal digits, or base64
// of the 32 key bytes or of the key's DER form); false when it is none.
bool DecodePublisherKey(const char* text, std::string& key);
// Keeps the installer when signaturePath holds the publisher's signature of
// it; otherwise deletes both. True when kept.
bool CheckDownloadedInstaller(const char* installerPath, const char* signaturePath, const char* publisherKey);
