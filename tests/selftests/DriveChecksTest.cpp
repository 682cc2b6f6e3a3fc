// The drive checks against the loopback relay that keeps what is uploaded:
// the sample pack goes up whole, comes down twice and leaves no local copy.
#include "drives/DriveFixture.h"

#include "selftests/UnitTest.h"
#include "ui/files/FileSelector.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

using namespace DriveTest;
namespace fs = std::filesystem;

namespace {

std::string Sha256Of(const std::string& path)
{
    std::string out;
    if (FILE* p = popen(("sha256sum '" + path + "'").c_str(), "r")) {
        char line[200] = {};
        if (fgets(line, sizeof line, p))
            out.assign(line, 64);
        pclose(p);
    }
    return out;
}

// Records where an authorisation panel would open.
class AuthRecorder final : public DriveClient {
public:
    bool OpenAuthPanel(int kind, const char* address, Input* codeInput, Property*, Panel* host) override
    {
        opened.push_back(std::to_string(kind) + " " + (address ? address : ""));
        delete codeInput;
        return host != nullptr;
    }
    std::vector<std::string> opened;
};

class DriveChecks : public DriveFixture {
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        WriteFile(Cred(DriveRelay::kDropboxFile), "A-0");
        WriteFile(Cred(DriveRelay::kGoogleDriveFile), "G-0");
        work = folder.Slash();
        fs::create_directories(work + "SampleProject");
        for (const char* name : {"osm_places_free.map", "osm_places_free.tab"})
            fs::copy_file(std::string(RAVOLIN_SOURCE_DIR "/Userdir/SampleProject/") + name,
                work + "SampleProject/" + name);
        Control("/control/keep", "{\"on\":true}");
        SetDriveClient(&recorder);
    }
    void TearDown() override
    {
        ResetHttpTimeouts();
        SetDriveClient(nullptr);
        DriveFixture::TearDown();
    }
    std::set<std::string> Left() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(work))
            names.insert(e.path().filename().string());
        return names;
    }
    bool Run(int kind)
    {
        return kind == 3 ? UnitTest::GoogleDriveTest(work.c_str(), "FolderOfTheCheck", &host)
                         : UnitTest::DropboxTest(work.c_str(), &host);
    }

    std::string work;
    AuthRecorder recorder;
    Panel host;
};

TEST_F(DriveChecks, PackGoesUpWholeAndComesDownTwice)
{
    const std::set<std::string> before = Left();
    for (int kind : {3, 4}) {
        ASSERT_TRUE(Run(kind)) << kind;
        EXPECT_EQ(Left(), before) << kind;
    }
    // Every member arrived with its own bytes.
    std::istringstream uploads(Control("/control/uploads"));
    std::map<std::string, std::string> sums;
    std::string name, size, sha, chunks;
    while (uploads >> name >> size >> sha >> chunks)
        sums[name] = sha;
    for (const char* member : {"osm_places_free.map", "osm_places_free.tab"})
        EXPECT_EQ(sums[member], Sha256Of(work + "SampleProject/" + member)) << member;
    // Per drive: the ".map" pack brought both members, the ".tab" itself.
    const std::string requests = Requests();
    for (const char* drive : {"google_drive", "dropbox"}) {
        int gets = 0;
        std::istringstream lines(requests);
        std::string line;
        while (std::getline(lines, line))
            if (line.find(std::string(" ") + drive + " ") != std::string::npos && line.find("action=get") != std::string::npos)
                ++gets;
        EXPECT_EQ(gets, 3) << drive;
    }
    EXPECT_TRUE(recorder.opened.empty());
    // The Google upload went into the folder the setting names.
    EXPECT_NE(requests.find("parents=FolderOfTheCheck"), std::string::npos);
}

TEST_F(DriveChecks, AuthorisationAnswerOpensTheDrivePanel)
{
    const char* sign = "[\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://sign.in/x\\\"}\"]";
    Script("google_drive", sign);
    Script("dropbox", sign);
    EXPECT_TRUE(Run(3));
    EXPECT_TRUE(Run(4));
    EXPECT_EQ(recorder.opened, (std::vector<std::string> {"3 https://sign.in/x", "4 https://sign.in/x"}));
    EXPECT_EQ(Control("/control/uploads"), "");
}

TEST_F(DriveChecks, BadAnswersAndMissingSampleFailLeavingNothing)
{
    const std::set<std::string> before = Left();
    // An HTML page instead of the relay's answer.
    Script("dropbox", "[\"<html>proxy login</html>\"]");
    EXPECT_FALSE(Run(4));
    // The listing lacks the uploaded pack.
    Control("/control/keep", "{\"on\":false}");
    EXPECT_FALSE(Run(3));
    EXPECT_EQ(Left(), before);
    // No sample layer: nothing is sent.
    fs::remove(work + "SampleProject/osm_places_free.tab");
    const std::string sent = Requests();
    EXPECT_FALSE(Run(3));
    EXPECT_FALSE(Run(4));
    EXPECT_EQ(Requests(), sent);
    EXPECT_TRUE(recorder.opened.empty());
}

// The relay takes the request and goes quiet, before answering or half way
// through a download: the client's stall limit, short here, ends the
// exchange and the check fails with the drive's message, keeping no part.
TEST_F(DriveChecks, StalledRelayFailsTheCheckLeavingNothing)
{
    const std::set<std::string> before = Left();
    struct Case {
        const char* action;
        bool half;
        int kind;
        const char* title;
    };
    for (const Case& c : { Case { "list", false, 4, "Getting of file list failed!" },
             Case { "get", true, 3, "File downloading failed!" } }) {
        Control("/control/stall",
            std::string("{\"action\":\"") + c.action + "\",\"half\":" + (c.half ? "true" : "false") + "}");
        messages.shown.clear();
        // Short, yet long enough for the relay's genuine answers on a busy machine.
        SetHttpTimeouts(2000, 2000, 2000, 2000);
        const bool passed = Run(c.kind);
        ResetHttpTimeouts();
        EXPECT_FALSE(passed) << c.action;
        EXPECT_EQ(Left(), before) << c.action;
        ASSERT_EQ(messages.shown.size(), 1u) << c.action;
        EXPECT_EQ(messages.shown[0].title, c.title);
        EXPECT_EQ(messages.shown[0].detail, "Please check your internet connection!");
    }
    EXPECT_TRUE(recorder.opened.empty());
}

} // namespace
