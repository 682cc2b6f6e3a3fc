// The version check and the crash-log upload against a loopback HTTPS site
// with a test CA: the version reply, both change logs, the crash-report POST.
#include "cloud/CloudVersion.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "foundation/Workers.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "support/UpdateSite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using TestSupport::TempFolder;

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Reply(const std::string& version)
{
    return "showVolinVersion({\"version\":\"" + version + "\"})";
}

TEST(CloudVersion, RepliesAreNewerOnlyInTheirFormAndByNumber)
{
    const std::string own = "v1.24.04.15";
    const struct {
        std::string reply;
        bool newer;
    } cases[] = {
        {Reply("v1.24.05.02"), true},
        {Reply("v1.24.04.15"), false},
        {Reply("v1.24.04.01"), false},
        {Reply("v1.24.04.15.1"), true},
        {Reply("v1.24.04.15.0"), false},
        {Reply("v1.100.01.01"), true}, // by number, not by letter
        {Reply("v2"), true},
        {Reply("V1.25.01.01"), true},
        {"SHOWVOLINVERSION({\"version\":\"v1.25.01.01\"})", true},
        // Anything beside the form announces nothing.
        {Reply("v1.25.01.01") + "\n", false},
        {Reply("v1.25.01.01") + " ", false},
        {"\n" + Reply("v1.25.01.01"), false},
        {"", false},
        {"<html><body>Not found</body></html>", false},
        {"The service is down for maintenance", false},
        {Reply("v1.25..01"), false},
        {Reply("v1.25.01."), false},
        {Reply("1.25.01.01"), false},
        {Reply("v1.2x"), false},
        {Reply("v-1.25"), false},
        {Reply("v99999999999.1"), false},
        {Reply("v1.1.1.1.1.1.1.1.1"), false},
        {std::string("showVolinVersion({\"version\":\"v1.25\0\"})", 37), false},
    };
    for (const auto& c : cases) {
        // As the transfer hands it over: the bytes, no terminator.
        String reply;
        ASSERT_TRUE(reply.SetLength(int(c.reply.size())));
        if (!c.reply.empty())
            std::memcpy(reply.GetData(), c.reply.data(), c.reply.size());
        std::string version;
        const bool formed = Cloud::ReplyVersion(reply, version);
        EXPECT_EQ(formed && Cloud::IsNewerVersion(version, own), c.newer) << c.reply;
    }
    EXPECT_EQ(Cloud::OwnVersion(), std::string("v1.") + GetBuildDate(false));
    EXPECT_FALSE(Cloud::IsNewerVersion(Cloud::OwnVersion(), Cloud::OwnVersion()));
}

class CloudVersionSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        certs = std::make_unique<TestSupport::TestCertificates>(scratch.Path());
        ASSERT_TRUE(certs->ok);
        site = std::make_unique<TestSupport::UpdateSite>(root.Path().string(), *certs);
        ASSERT_GT(site->port, 0);
        SetHttpCaFile(certs->caFile.c_str());
        SetNetworkCheck([] { return true; });
        SettingsData& s = SettingsData::Get();
        savedSite = SettingsData::CopyText(s.app.UpdateSiteUrl).GetText();
        savedBuild = SettingsData::CopyText(s.app.Appbuildnumber).GetText();
        savedLanguage = s.language.LangEnum.GetInt();
        savedWork = s.WorkingFolder.GetText();
        SettingsData::StoreText(s.app.UpdateSiteUrl, site->Url().c_str());
        SettingsData::StoreText(s.app.Appbuildnumber, GetBuildDate(true));
        s.WorkingFolder.Set(work.Slash().c_str());
        Cloud::SetCrashReportAddress(site->Url("hu/api/crash_report").c_str());
    }
    void TearDown() override
    {
        Workers::JoinAll();
        SettingsData& s = SettingsData::Get();
        SettingsData::StoreText(s.app.UpdateSiteUrl, savedSite.c_str());
        SettingsData::StoreText(s.app.Appbuildnumber, savedBuild.c_str());
        s.language.LangEnum.SetInt(savedLanguage);
        s.WorkingFolder.Set(savedWork.c_str());
        Cloud::SetCrashReportAddress(nullptr);
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
    }
    // The texts of the requests 11 posted, in order.
    std::vector<std::string> Updates(const RecordingCore& core) const
    {
        std::vector<std::string> out;
        for (const std::string& c : core.Calls())
            if (c.rfind("PostRequest 11 ", 0) == 0)
                out.push_back(c.substr(15));
        return out;
    }
    void Publish(const std::string& reply) { Write(root.Path() / "php/get_volin_version.php", reply); }
    int Posted() const
    {
        int n = 0;
        while (fs::exists(root.Path() / ("hu/api/crash_report.posted." + std::to_string(n + 1))))
            ++n;
        return n;
    }

    TempFolder scratch, root, work;
    std::unique_ptr<TestSupport::TestCertificates> certs;
    std::unique_ptr<TestSupport::UpdateSite> site;
    std::string savedSite, savedBuild, savedWork;
    int savedLanguage = 1;
};

TEST_F(CloudVersionSite, ANewerVersionIsAnnouncedWithTheNotesOfTheLanguage)
{
    Write(root.Path() / "downloads/documents/ravolin_changelog_hu.txt",
        "v1.99 build\n2099-01-01\nGyorsabb t\xC3\xA9rk\xC3\xA9p\nKisebb hib\xC3\xA1k\n\nbels\xC5\x91\n");
    Write(root.Path() / "downloads/documents/ravolin_changelog_en.txt", "v1.99\n2099\nFaster maps\n");
    const std::string reply = Reply("v1.99.01.01");
    Publish(reply);
    {
        RecordingCore core;
        SettingsData::Get().language.LangEnum.SetInt(2);
        Cloud::GetVolinVersionAsync();
        EXPECT_EQ(Updates(core),
            std::vector<std::string> {reply + "Gyorsabb t\xC3\xA9rk\xC3\xA9p\n\nKisebb hib\xC3\xA1k\n\n"});
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("New Ravolin version is available."),
                                   std::string("Please upgrade your application!")));
        EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
    }
    {
        // English, through the thread the shell starts.
        RecordingCore core;
        SettingsData::Get().language.LangEnum.SetInt(1);
        ASSERT_TRUE(Cloud::StartVersionCheck());
        Workers::JoinAll();
        EXPECT_EQ(Updates(core), std::vector<std::string> {reply + "Faster maps\n\n"});
    }
    {
        // No change log on the site: the announcement alone.
        fs::remove_all(root.Path() / "downloads");
        RecordingCore core;
        Cloud::GetVolinVersionAsync();
        EXPECT_EQ(Updates(core), std::vector<std::string> {reply});
    }
}

TEST_F(CloudVersionSite, NothingIsAnnouncedForTheSameAnOlderOrABadReply)
{
    Write(root.Path() / "downloads/documents/ravolin_changelog_en.txt", "v\n\nnote\n");
    for (const std::string& reply : {Reply(Cloud::OwnVersion()), Reply("v1.00.01.01"), std::string(),
             std::string("<html>moved</html>"), std::string("The site is down"), Reply("v1.99.01.01") + "\n",
             std::string(5 << 20, 's')}) {
        Publish(reply);
        RecordingCore core;
        Cloud::GetVolinVersionAsync();
        EXPECT_TRUE(Updates(core).empty()) << reply.substr(0, 40);
    }
    // No site at all.
    site.reset();
    RecordingCore core;
    Cloud::GetVolinVersionAsync();
    EXPECT_TRUE(Updates(core).empty());
}

TEST_F(CloudVersionSite, AChangedBuildShowsItsNotesOnceBesideAnAnnouncement)
{
    Write(root.Path() / "downloads/documents/ravolin_changelog_en.txt", "v1.99\n2099\nFaster maps\n\nold\n");
    SettingsData::Get().language.LangEnum.SetInt(1);
    Publish(Reply("v1.99.01.01"));
    SettingsData::StoreText(SettingsData::Get().app.Appbuildnumber, "24.01.01.0000");
    {
        RecordingCore core;
        Cloud::GetVolinVersionAsync();
        EXPECT_EQ(Updates(core),
            (std::vector<std::string> {Reply("v1.99.01.01") + "Faster maps\n\n", "Update:Faster maps\n\n"}));
    }
    // A change log whose third line is empty: "Update:" alone.
    Write(root.Path() / "downloads/documents/ravolin_changelog_en.txt", "v1.99\n2099\n\nlater\n");
    Publish(Reply(Cloud::OwnVersion()));
    RecordingCore core;
    Cloud::GetVolinVersionAsync();
    EXPECT_EQ(Updates(core), std::vector<std::string> {"Update:"});
}

TEST_F(CloudVersionSite, ACrashLogIsDeletedOnlyOnceTheServiceTookIt)
{
    const fs::path log = work.Path() / "crash.log";
    const struct {
        std::string content;
        const char* answer; // null: no answer file, a 404
        bool posted;
        bool kept;
    } cases[] = {
        {"", "1", false, false},
        {"x", "1", false, false},
        {"crash at Map::Draw\nv1.26\n", "1", true, false},
        {"crash\n", "1 accepted", true, false},
        {"crash\n", "0", true, true},
        {"crash\n", "", true, true},
        {"crash\n", "<html>1</html>", true, true},
        {"crash\n", nullptr, true, true},
        {std::string(300000, 'c') + "\nend", "1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 20));
        fs::remove_all(root.Path() / "hu");
        if (c.answer)
            Write(root.Path() / "hu/api/crash_report", c.answer);
        Write(log, c.content);
        Cloud::SendCrashlogAsync(new String(log.string().c_str()));
        EXPECT_EQ(fs::exists(log), c.kept);
        EXPECT_EQ(Posted(), c.posted ? 1 : 0);
        if (c.posted) {
            EXPECT_EQ(TestFiles::ReadAll((root.Path() / "hu/api/crash_report.posted.1").string()), c.content);
        }
    }
    // No log, or no service: nothing changes.
    fs::remove(log);
    Cloud::SendCrashlogAsync(new String(log.string().c_str()));
    Write(log, "crash\n");
    Cloud::SetCrashReportAddress("https://127.0.0.1:1/hu/api/crash_report");
    ASSERT_TRUE(Cloud::StartCrashLogSend(log.string().c_str()));
    Workers::JoinAll();
    EXPECT_TRUE(fs::exists(log));
    EXPECT_FALSE(Cloud::StartCrashLogSend(""));
}

// A change log that cannot be read gives no notes and a message naming the
// file and the line (and byte) where reading stopped.
TEST(CloudVersion, DamagedChangeLogsSayTheFileAndTheLine)
{
    TempFolder folder;
    const std::string head = "v1.99\n2099\n";
    const struct {
        const char* name;
        std::string bytes;
        bool missing;
        std::string notes; // read
        std::string said;  // empty: read
    } cases[] = {
        {"whole", head + "Faster\r\nSmaller\n\nold\x01\n", false, "Faster\n\nSmaller\n\n", ""},
        {"to its end", head + "Faster", false, "Faster\n\n", ""},
        {"missing", "", true, "", "File cannot be opened!|"},
        {"empty", "", false, "", "File is damaged!|, empty"},
        {"cut before the notes", head, false, "", "File is damaged!|, ends at line 2, before the notes"},
        {"zero byte", head + std::string("Fas\0ter\n", 8), false, "", "File is damaged!|, line 3, byte 14 is no text"},
        {"broken UTF-8", head + "ok\nt\xC3rk\xC3\xA9p\n", false, "", "File is damaged!|, line 4, byte 15 is no text"},
        {"escape in the date", "v1\n20\x1B[2J\nnote\n", false, "", "File is damaged!|, line 2, byte 5 is no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.Path() / (std::string(c.name) + ".txt");
        if (!c.missing)
            Write(path, c.bytes);
        const int start = LogCount();
        std::string notes = "stale";
        EXPECT_EQ(Cloud::ReadChangeLogNotes(path.string().c_str(), notes), c.said.empty());
        const std::string said = MessagesSince(start);
        if (c.said.empty()) {
            EXPECT_EQ(notes, c.notes);
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(notes, "");
        const size_t bar = c.said.find('|');
        EXPECT_EQ(said.substr(0, bar + 1), c.said.substr(0, bar + 1)) << said;
        EXPECT_NE(said.find(path.string() + c.said.substr(bar + 1)), std::string::npos) << said;
    }
}

// A crash log that cannot be read whole is said with the file and the byte,
// not sent and kept for the user.
TEST_F(CloudVersionSite, ADamagedCrashLogIsSaidAndKept)
{
    Write(root.Path() / "hu/api/crash_report", "1");
    const fs::path log = work.Path() / "crash.log";
    const std::string zeros = std::string("crash at Map::Draw\n") + std::string(4096, '\0');
    {
        Write(log, zeros);
        const int start = LogCount();
        Cloud::SendCrashlogAsync(new String(log.string().c_str()));
        const std::string said = MessagesSince(start);
        EXPECT_NE(said.find("File is damaged!|"), std::string::npos) << said;
        EXPECT_NE(said.find(log.string() + ", byte 19 is 0, not sent"), std::string::npos) << said;
        EXPECT_EQ(TestFiles::ReadAll(log.string()), zeros);
    }
    {
        // One byte past the limit the upload keeps.
        {
            std::ofstream out(log, std::ios::binary | std::ios::trunc);
            out.seekp((int64_t(32) << 20));
            out.put('x');
        }
        const int start = LogCount();
        Cloud::SendCrashlogAsync(new String(log.string().c_str()));
        const std::string said = MessagesSince(start);
        EXPECT_NE(said.find(log.string() + ", larger than " + std::to_string(int64_t(32) << 20) + " bytes"),
            std::string::npos) << said;
        EXPECT_EQ(fs::file_size(log), (uintmax_t(32) << 20) + 1);
    }
    {
        fs::remove(log);
        const int start = LogCount();
        Cloud::SendCrashlogAsync(new String(log.string().c_str()));
        const std::string said = MessagesSince(start);
        EXPECT_NE(said.find("File cannot be opened!|"), std::string::npos) << said;
        EXPECT_NE(said.find(log.string()), std::string::npos) << said;
    }
    EXPECT_EQ(Posted(), 0);
}

TEST(CloudVersion, CrashLogsGoToTheWebApiHostOfTheBuiltInService)
{
    Cloud::SetCrashReportAddress(nullptr);
    EXPECT_EQ(Cloud::CrashReportAddress(), "https://cloud.ravolin.example/hu/api/crash_report");
}

} // namespace
