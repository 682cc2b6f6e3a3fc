// The software update: the request-11 pop-up, the change-log worker and the
// installer download, against a loopback HTTPS site with a test CA and an
// installer signed by openssl.
#include "app/AppUpdate.h"
#include "app/PanelsFixture.h"
#include "foundation/Base64.h"
#include "foundation/HttpClient.h"
#include "foundation/Workers.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/UpdateSite.h"
#include "support/RecordingCore.h"
#include "ui/controls/Input.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using TestSupport::RunQuiet;
using TestSupport::TempFolder;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using TestSupport::UpdateSite;

class UpdateTest : public PanelsFixture {
protected:
    void SetUp() override
    {
        PanelsFixture::SetUp();
        SettingsData& s = SettingsData::Get();
        savedUpdate = s.app.desktopupdate.GetInt();
        savedLanguage = s.language.LangEnum.GetInt();
        savedSite = SettingsData::CopyText(s.app.UpdateSiteUrl).GetText();
        savedKey = SettingsData::CopyText(s.app.UpdatePublisherKey).GetText();
        savedWork = s.WorkingFolder.GetText();
        s.app.desktopupdate.SetInt(1);
    }
    void TearDown() override
    {
        Workers::JoinAll();
        RunUiTasks();
        SettingsData& s = SettingsData::Get();
        s.app.desktopupdate.SetInt(savedUpdate);
        s.language.LangEnum.SetInt(savedLanguage);
        SettingsData::StoreText(s.app.UpdateSiteUrl, savedSite.c_str());
        SettingsData::StoreText(s.app.UpdatePublisherKey, savedKey.c_str());
        s.WorkingFolder.Set(savedWork.c_str());
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
        DownloadBusy() = 0;
        PanelsFixture::TearDown();
    }

    // Request 11 with the text; the pop-up it opened, or null.
    DesktopUpdaterPanel* Request(const std::string& text)
    {
        AppRequest r;
        r.kind = RequestDesktopSoftwareUpdate;
        r.argument.SetText(text.c_str(), true);
        Panel* before = LastPopup();
        EXPECT_TRUE(app->ProcessSingleRequest(r));
        Panel* after = LastPopup();
        return after != before ? dynamic_cast<DesktopUpdaterPanel*>(after) : nullptr;
    }

    int savedUpdate = 1;
    int savedLanguage = 1;
    std::string savedSite, savedKey, savedWork;
};

std::string ChangeLogShown(DesktopUpdaterPanel* panel)
{
    auto* button = dynamic_cast<DesktopUpdaterPanel::OpenChangeLogButton*>(panel->FindByName("What is new?"));
    if (!button || !button->Click(0, 0))
        return "<no pop-up>";
    Panel* popup = dynamic_cast<Panel*>(panel->lastChild);
    if (!popup || std::string(popup->name.GetText()) != "ChangelogPanel" || !(popup->flags & ControlFlag::Popup)
        || popup->sizeSpec != (20 << 8) + 12)
        return "<wrong pop-up>";
    auto* reader = dynamic_cast<TextReaderControl*>(popup->FindByName("ChangelogTextReader"));
    return reader ? reader->text : "<no reader>";
}

TEST_F(UpdateTest, RequestTextsGiveTheirFormVersionAndChangeLog)
{
    const std::string fragment = ":\"v24.04.16\"})";
    const std::string hashes = "0123456789#abc";
    const struct {
        std::string text;
        bool updated;
        int height;
        const char* version;
        std::string shown;
    } cases[] = {
        {"Update:", true, 5, "", ""},
        {"update:notes\n\n", true, 6, "", "notes\n\n"},
        {"UPDATE:x", true, 5, "", "x"},
        {fragment + "First note\n\n", false, 6, "v24.04.16", fragment + "First note\n\n"},
        {"no brace at all", false, 6, "", "no brace at all"},
        {"#ab#", false, 6, "", "#ab#"},
        {"ab#", false, 6, "", "ab#"},
        {hashes, false, 6, "", hashes.substr(7)},
        {"Up", false, 5, "", "Up"},
        {"}", false, 6, "", "}"},
        {":}", false, 6, "", ":}"},
    };
    for (const auto& c : cases) {
        DesktopUpdaterPanel* panel = Request(c.text);
        ASSERT_NE(panel, nullptr) << c.text;
        EXPECT_EQ(panel->sizeSpec, (8 << 8) + c.height) << c.text;
        std::vector<std::string> names = {"Software update", "What is new?", "Update now", "Software update", "Close"};
        if (c.updated)
            names.erase(names.begin() + 2);
        EXPECT_EQ(NamesOf(panel), names) << c.text;
        auto* note = dynamic_cast<Accordion*>(panel->firstChild);
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->expandable);
        const std::string message = note->detailText.GetText();
        EXPECT_EQ(message.rfind(c.updated ? "Ravolin was updated to: " RAVOLIN_PROJECT_VERSION "(" : "New version is available.\n", 0), 0u)
            << message;
        auto* input = dynamic_cast<Input*>(panel->FindByName("Software update") == note
                ? ChildrenOf(panel)[names.size() - 2]
                : nullptr);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->property, &SettingsData::Get().app.desktopupdate);
        auto* whatsNew = dynamic_cast<Button*>(panel->FindByName("What is new?"));
        EXPECT_EQ(std::string(whatsNew->secondText.GetText()), c.version) << c.text;
        if (!c.updated) {
            auto* now = dynamic_cast<DesktopUpdaterPanel::UpdateNowButton*>(panel->FindByName("Update now"));
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(std::string(now->version.GetText()), c.version);
        }
        EXPECT_EQ(ChangeLogShown(panel), c.shown) << c.text;
        panel->Destroy(false, false);
    }
    // Nothing for an empty text or with notifications off.
    EXPECT_EQ(Request(""), nullptr);
    SettingsData::Get().app.desktopupdate.SetInt(0);
    EXPECT_EQ(Request("Update:"), nullptr);
}

TEST_F(UpdateTest, HostileRequestTextsOpenAndDrawWithoutHarm)
{
    const std::string tenMegabytes(10 << 20, 'x');
    const std::string hashes(100000, '#');
    std::string broken;
    for (int i = 0; i < 3000; ++i)
        broken += "\xC3\x28\xFF\xFE\xE2\x82";
    for (const std::string& text : {tenMegabytes, hashes, broken, std::string("Update:") + broken}) {
        DesktopUpdaterPanel* panel = Request(text);
        ASSERT_NE(panel, nullptr);
        auto* whatsNew = dynamic_cast<DesktopUpdaterPanel::OpenChangeLogButton*>(panel->FindByName("What is new?"));
        ASSERT_NE(whatsNew, nullptr);
        ASSERT_TRUE(whatsNew->Click(0, 0));
        app->Layout();
        app->Draw(nullptr);
        panel->Destroy(false, false);
    }
}

TEST_F(UpdateTest, PublishedVersionRunsFromAfterTheColonToBeforeTheBrace)
{
    const struct {
        const char* text;
        const char* version;
    } cases[] = {{":\"v24.04.16\"})", "v24.04.16"}, {"{\"version\":\"v1.3\"}", "v1.3"}, {"xv2\"}", "v2"},
        {"no brace", ""}, {"}", ""}, {":\"}", ""}, {"", ""}, {"ab:cd", ""}};
    for (const auto& c : cases) {
        String v;
        PublishedVersion(c.text, v);
        EXPECT_EQ(std::string(v.GetText()), c.version) << c.text;
    }
}

TEST_F(UpdateTest, ChangeLogFilesBecomeRequestTextsOrAreSaidWhereDamaged)
{
    TempFolder folder;
    const fs::path path = folder.Path() / "log.txt";
    const std::string head = "24.04.16 build 7\n2024-04-16\n";
    const std::string escape = head + "Faster \x1B[2J maps\n\n";
    const std::string zero = head + "Faster maps\nNew" + std::string(1, '\0') + " icons\n";
    const std::string broken = head + "Gy\xC3" "rs\n";
    const struct {
        const char* name;
        std::string file;
        std::string request; // empty: refused
        std::string where;   // what the message says after the file's name
    } cases[] = {
        {"notes", head + "Faster maps\nNew icons\n\nInternal\n", ":\"v24.04.16\"})Faster maps\n\nNew icons\n\n", ""},
        {"no notes", "24.04.16\nsecond\n\nlater\n", ":\"v24.04.16\"})", ""},
        {"Windows lines", "\xEF\xBB\xBFv9 x\r\ndate\r\nWindows lines\r\n", ":\"vv9\"})Windows lines\n\n", ""},
        {"empty", "", "", ", empty"},
        {"cut after the title", "24.04.16\n", "", ", ends at line 1, before the notes"},
        {"terminal escape", escape, "", ", line 3, byte " + std::to_string(escape.find('\x1B')) + " is no text"},
        {"zero byte", zero, "", ", line 4, byte " + std::to_string(zero.find('\0')) + " is no text"},
        {"broken UTF-8", broken, "", ", line 3, byte " + std::to_string(broken.find('\xC3')) + " is no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.file);
        const int start = LogCount();
        std::string request = "stale";
        EXPECT_EQ(ReadChangeLog(path.string().c_str(), request), !c.request.empty());
        EXPECT_EQ(request, c.request);
        const std::string said = MessagesSince(start);
        if (c.request.empty()) {
            EXPECT_EQ(said.rfind("File is damaged!|", 0), 0u) << said;
            EXPECT_NE(said.find(path.string() + c.where + "!"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
    std::string request;
    EXPECT_FALSE(ReadChangeLog((folder.Path() / "missing.txt").string().c_str(), request));
}

// A key pair made by openssl, and a signer.
struct Publisher {
    explicit Publisher(const fs::path& folder)
        : key((folder / "key.pem").string())
    {
        const std::string der = (folder / "pub.der").string();
        ok = RunQuiet({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key})
            && RunQuiet({"openssl", "pkey", "-in", key, "-pubout", "-outform", "DER", "-out", der});
        const std::string bytes = ReadBytes(der);
        ok = ok && bytes.size() == 44;
        String text;
        Base64Encode(bytes.data(), int(bytes.size()), text);
        derBase64 = text.GetText();
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 12; i < bytes.size(); ++i) {
            hex.push_back(digits[(unsigned char)bytes[i] >> 4]);
            hex.push_back(digits[(unsigned char)bytes[i] & 15]);
        }
        if (bytes.size() == 44) {
            Base64Encode(bytes.data() + 12, 32, text);
            rawBase64 = text.GetText();
        }
    }
    bool Sign(const fs::path& file) const
    {
        return RunQuiet({"openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", file.string(), "-out",
            file.string() + ".sig"});
    }
    std::string key, derBase64, rawBase64, hex;
    bool ok = false;
};

TEST_F(UpdateTest, PublisherKeysDecodeFromHexOrBase64Only)
{
    TempFolder folder;
    Publisher publisher(folder.Path());
    ASSERT_TRUE(publisher.ok);
    std::string a, b, c, d;
    EXPECT_TRUE(DecodePublisherKey(publisher.derBase64.c_str(), a));
    EXPECT_TRUE(DecodePublisherKey((" " + publisher.rawBase64 + "\n").c_str(), b));
    EXPECT_TRUE(DecodePublisherKey(publisher.hex.c_str(), c));
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    for (const char* bad : {"", "abc", "zz", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(DecodePublisherKey(bad, d)) << bad;
    std::string wrongPrefix = publisher.derBase64;
    wrongPrefix[0] = wrongPrefix[0] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(DecodePublisherKey(wrongPrefix.c_str(), d));
}

// The site, its certificates, the publisher and a working folder.
class UpdateSiteTest : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        certs = std::make_unique<TestSupport::TestCertificates>(scratch.Path());
        publisher = std::make_unique<Publisher>(scratch.Path());
        ASSERT_TRUE(certs->ok);
        ASSERT_TRUE(publisher->ok);
        site = std::make_unique<UpdateSite>(root.Path().string(), *certs);
        ASSERT_GT(site->port, 0);
        SetHttpCaFile(certs->caFile.c_str());
        SetNetworkCheck([] { return true; });
        SettingsData& s = SettingsData::Get();
        SettingsData::StoreText(s.app.UpdateSiteUrl, site->Url().c_str());
        SettingsData::StoreText(s.app.UpdatePublisherKey, publisher->derBase64.c_str());
        s.WorkingFolder.Set(work.Slash().c_str());
        installer = root.Path() / "update/ravolin/RavolinSetup.exe";
        std::string program;
        for (int i = 0; i < 300000; ++i)
            program.push_back(char(i * 7 % 251));
        WriteBytes(installer, program);
        ASSERT_TRUE(publisher->Sign(installer));
        WriteBytes(root.Path() / "downloads/documents/ravolin_changelog_hu.txt",
            "24.04.16 build\n2024-04-16\nGyorsabb t\xC3\xA9rk\xC3\xA9p\n\nbels\xC5\x91\n");
    }

    DesktopUpdaterPanel::UpdateNowButton::Job Job(const std::string& prefix = "")
    {
        DesktopUpdaterPanel::UpdateNowButton::Job job;
        job.version = "v24.04.16";
        job.workFolder = work.Slash();
        job.siteUrl = site->Url(prefix);
        job.publisherKey = publisher->derBase64;
        return job;
    }
    fs::path Kept() const { return work.Path() / "SoftwareUpdate/RavolinSetup.exe"; }
    // The last two messages the update logged.
    std::vector<std::string> LastMessages()
    {
        auto titles = LoggedTitles();
        if (titles.size() > 2)
            titles.erase(titles.begin(), titles.end() - 2);
        return titles;
    }

    TempFolder scratch, root, work;
    std::unique_ptr<TestSupport::TestCertificates> certs;
    std::unique_ptr<Publisher> publisher;
    std::unique_ptr<UpdateSite> site;
    fs::path installer;
};

const std::string kFailed = "Update failed|Please manually update your application!";

TEST_F(UpdateSiteTest, UpdateNowKeepsOnlyAnInstallerWithThePublishersSignature)
{
    RecordingCore core;
    // A good signature: kept, never started, and the user told to install it.
    ASSERT_TRUE(DesktopUpdaterPanel::UpdateNowButton::StartUpdateDownload(Job()));
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_EQ(ReadBytes(Kept()), ReadBytes(installer));
    EXPECT_FALSE(fs::exists(Kept().string() + ".sig"));
    // Only where the installer lies, no failure after it.
    EXPECT_EQ(LastMessages().back(),
        "Update downloaded|The verified installer lies at " + Kept().string()
            + ". Run it to update the application.");
    EXPECT_NE(LastMessages().front(), kFailed);
    EXPECT_EQ(core.Count("StartStoppableProgress Downloading Update: v24.04.16 77"), 1);
    EXPECT_FALSE(BusyFlagHeld());

    const std::string good = ReadBytes(installer);
    const std::string goodSignature = ReadBytes(installer.string() + ".sig");
    const struct {
        const char* what;
        std::string program;
        std::string signature; // "-": none on the site
        std::string key;
        std::string prefix;
    } refused[] = {
        {"flipped byte", good.substr(0, 1000) + char(good[1000] ^ 1) + good.substr(1001), goodSignature,
            publisher->derBase64, ""},
        {"missing signature", good, "-", publisher->derBase64, ""},
        {"garbage signature", good, std::string(64, 'g'), publisher->derBase64, ""},
        {"short signature", good, goodSignature.substr(0, 63), publisher->derBase64, ""},
        {"long signature", good, goodSignature + "x", publisher->derBase64, ""},
        {"no publisher key", good, goodSignature, "", ""},
        {"another publisher", good, goodSignature, std::string(64, 'a'), ""},
        {"HTML page with status 200", good, goodSignature, publisher->derBase64, "html/"},
        {"truncated download", good, goodSignature, publisher->derBase64, "short/"},
    };
    // The body alone, as the worker runs it.
    const std::atomic<bool> running {false};
    for (const auto& c : refused) {
        // An installer of an earlier attempt goes first.
        WriteBytes(Kept(), "earlier attempt");
        WriteBytes(installer, c.program);
        fs::remove(installer.string() + ".sig");
        if (c.signature != "-")
            WriteBytes(installer.string() + ".sig", c.signature);
        auto job = Job(c.prefix);
        job.publisherKey = c.key;
        DesktopUpdaterPanel::UpdateNowButton::UpdateSoftwareAsync(job, running);
        EXPECT_FALSE(fs::exists(Kept())) << c.what;
        EXPECT_FALSE(fs::exists(Kept().string() + ".sig")) << c.what;
        EXPECT_EQ(LastMessages().back(), kFailed) << c.what;
        EXPECT_NE(LastMessages().front(), "Update downloaded|" + Kept().string()) << c.what;
    }
}

TEST_F(UpdateSiteTest, AStoppedDownloadEndsAndKeepsNoPartOfTheInstaller)
{
    RecordingCore core;
    // The site sends the installer slowly (some 15 s); the stop comes once
    // part of it is on the disk.
    ASSERT_TRUE(DesktopUpdaterPanel::UpdateNowButton::StartUpdateDownload(Job("drip/")));
    const fs::path partial = Kept().string() + ".tmp";
    bool arrived = false;
    for (int i = 0; i < 6000 && !arrived; ++i) {
        std::error_code error;
        arrived = core.StopFlag() && fs::exists(partial) && fs::file_size(partial, error) > 0 && !error;
        if (!arrived)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(arrived) << "no part of the installer arrived";
    ASSERT_NE(core.StopFlag(), nullptr);
    core.StopFlag()->store(true);
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_FALSE(fs::exists(Kept()));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(Kept().string() + ".sig"));
    EXPECT_EQ(LastMessages().back(), "Update cancelled|The download was stopped; nothing was kept.");
    EXPECT_FALSE(BusyFlagHeld());
}

TEST_F(UpdateSiteTest, UpdateNowSavesTheProjectClosesThePanelAndDownloadsInTheBackground)
{
    RecordingCore core;
    DesktopUpdaterPanel* panel = Request(":\"v24.04.16\"})note\n\n");
    ASSERT_NE(panel, nullptr);
    auto* now = dynamic_cast<DesktopUpdaterPanel::UpdateNowButton*>(panel->FindByName("Update now"));
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->Click(0, 0));
    EXPECT_EQ(dynamic_cast<DesktopUpdaterPanel*>(LastPopup()), nullptr);
    EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> {5});
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_EQ(ReadBytes(Kept()), ReadBytes(installer));
    EXPECT_EQ(LastMessages().back(),
        "Update downloaded|The verified installer lies at " + Kept().string() + ". Run it to update the application.");
}

TEST_F(UpdateSiteTest, UpdateButtonFetchesTheChangeLogOfTheLanguageIntoRequest11)
{
    RecordingCore core;
    SettingsData& s = SettingsData::Get();
    s.language.LangEnum.SetInt(2);
    s.app.desktopupdate.SetInt(0);
    UpdateAppButton button;
    EXPECT_TRUE(button.Click(0, 0));
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_EQ(s.app.desktopupdate.GetInt(), 1);
    const std::string request = ":\"v24.04.16\"})Gyorsabb t\xC3\xA9rk\xC3\xA9p\n\n";
    const auto calls = core.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Invoke 5 0 0 ");
    EXPECT_EQ(calls[1], "StartSyncProgress Preparing Update 1 77");
    EXPECT_EQ(calls[2], "PostRequest 11 " + request);
    EXPECT_FALSE(BusyFlagHeld());
    // The text opens the pop-up with the published version.
    DesktopUpdaterPanel* panel = Request(request);
    ASSERT_NE(panel, nullptr);
    auto* whatsNew = dynamic_cast<Button*>(panel->FindByName("What is new?"));
    EXPECT_EQ(std::string(whatsNew->secondText.GetText()), "v24.04.16");

    // No English change log on the site: an empty request, no panel.
    core.Clear();
    s.language.LangEnum.SetInt(1);
    EXPECT_TRUE(button.Click(0, 0));
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_EQ(core.Calls().back(), "PostRequest 11 ");
    EXPECT_EQ(Request(""), nullptr);
}

TEST_F(UpdateSiteTest, UpdateButtonRefusesWithoutNetworkOrWhileFilesTransfer)
{
    RecordingCore core;
    UpdateAppButton button;
    SetNetworkCheck([] { return false; });
    EXPECT_TRUE(button.Click(0, 0));
    SetNetworkCheck([] { return true; });
    DownloadBusy() = 1;
    EXPECT_TRUE(button.Click(0, 0));
    DownloadBusy() = 0;
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_TRUE(core.Calls().empty());
    EXPECT_EQ(LoggedTitles(), (std::vector<std::string> {"Update failed|Please check your internet connection!",
                                  "Update failed|Please wait while all background jobs are finished."}));
}

} // namespace
