#include "DriveFixture.h"

#include "drives/DriveSelectorClient.h"
#include "foundation/File.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>


using namespace DriveTest;

namespace {

int Lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

std::string Line(const std::string& text, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace

class DriveCredentials : public DriveFixture {};

TEST_F(DriveCredentials, StoredSealedOwnerOnlyAndReadBack)
{
    std::string path = Cred(DriveRelay::kDropboxFile);
    ASSERT_TRUE(DriveRelay::WriteCredential(path.c_str(), "tok-SECRET-123"));
    EXPECT_EQ(ReadFile(path).find("tok-SECRET-123"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    String token;
    ASSERT_TRUE(DriveRelay::ReadCredential(path.c_str(), token));
    EXPECT_STREQ(token.GetText(), "tok-SECRET-123");

    // A token put there by hand is read as plain text.
    WriteFile(path, "plain-token");
    ASSERT_TRUE(DriveRelay::ReadCredential(path.c_str(), token));
    EXPECT_STREQ(token.GetText(), "plain-token");

    // Binary or huge content is no token; a missing file is no sign-in.
    for (const std::string& bad : { std::string("\x01\x02\0\xff", 4), std::string(1 << 20, 'a') }) {
        WriteFile(path, bad);
        EXPECT_FALSE(DriveRelay::ReadCredential(path.c_str(), token));
    }
    EXPECT_FALSE(DriveRelay::ReadCredential(Cred("missing.txt").c_str(), token));
}

TEST_F(DriveCredentials, RelayAddressMustBeHttpsOrLoopback)
{
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        { "https://relay.example/hu/api/", true },
        { "http://127.0.0.1:8080/hu/api/", true },
        { "http://localhost:9/hu/api", true },
        { "http://relay.example/hu/api/", false },
        { "http://127.0.0.1.evil.example/hu/api/", false },
        { "http://localhost:1@relay.example.invalid:8080/hu/api/", false },
        { "http://[::1]:8080/hu/api/", true },
        { "ftp://relay.example/", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SettingsData::StoreText(SettingsData::Get().app.DriveRelayUrl, c.url);
        String base = DriveRelay::BaseUrl();
        EXPECT_EQ(!base.IsEmpty(), c.accepted) << c.url;
        if (c.accepted) {
            EXPECT_EQ(base.GetText()[base.GetLength() - 1], '/') << c.url;
        }

    }
}

class DriveListing : public DriveFixture {};

TEST_F(DriveListing, SignInAskedWithoutCredentialThenCodeStoresToken)
{
    String auth;
    Array<FileInfo> list;
    Script("dropbox", "[\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://sign.in/x\\\"}\","
                      "\"{\\\"success\\\":\\\"TRUE\\\",\\\"accessToken\\\":\\\"A-1\\\",\\\"content\\\":[]}\"]");
    EXPECT_EQ(Dropbox::GetFileList(nullptr, "", auth, list), DriveResult::SignIn);
    EXPECT_STREQ(auth.GetText(), "https://sign.in/x");
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(Dropbox::GetFileList("co de/&", "/Docs", auth, list), DriveResult::Done);
    EXPECT_TRUE(auth.IsEmpty());
    String token;
    ASSERT_TRUE(DriveRelay::ReadCredential(Cred(DriveRelay::kDropboxFile).c_str(), token));
    EXPECT_STREQ(token.GetText(), "A-1");
    EXPECT_EQ(ReadFile(Cred(DriveRelay::kDropboxFile)).find("A-1"), std::string::npos);

    // With a code the stored token stays home.
    EXPECT_EQ(Dropbox::GetFileList("c2", "", auth, list), DriveResult::Done);
    std::string sent = Requests();
    ASSERT_EQ(Lines(sent), 3);
    EXPECT_EQ(Line(sent, 0), "GET dropbox path,access_token 1 - path=&access_token=");
    EXPECT_EQ(Line(sent, 1), "GET dropbox path,code 1 - path=%2FDocs&code=co%20de%2F%26");
    EXPECT_EQ(Line(sent, 2), "GET dropbox path,code 1 - path=&code=c2");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DriveListing, ItemsByPositionWithEachDrivesForms)
{
    std::string reply = "{\"success\":\"true\",\"content\":["
                        "[\"/x/a.map\",\"file\",\"\",\"\",\"a.map\"],"
                        "[\"/x/f\",\"Folder\",\"2024-03-05T10:20:30.5Z\",\" +12\",\"f\"],"
                        "{\"p\":\"id3\",\"t\":\"x\",\"m\":\"2024-03-05 10:20:30Z\",\"s\":\"-5\",\"n\":\"b\"},"
                        "[\"id4\",\"application/vnd.google-apps.folder\",\"bad\",\"1e30\",\"n1\",\"n2\",\"last\"],"
                        "[\"id5\"]]}";
    std::string body = "[" + std::string("\"") + [&] {
        std::string e;
        for (char c : reply)
            e += c == '"' ? std::string("\\\"") : std::string(1, c);
        return e;
    }() + "\"]";
    String auth;
    Array<FileInfo> list;
    struct Case {
        const char* drive;
        int kind;
        // folder flags of the items; whether item 2 and 3 have a time
        const char* folders;
        bool tTime, blankTime;
    } cases[] = {
        { "dropbox", 4, "01000", true, false },
        { "one_drive", 5, "01000", false, true },
        { "google_drive", 3, "00010", true, false },
    };
    for (const Case& c : cases) {
        Script(c.drive, body);
        DriveResult result = c.kind == 4 ? Dropbox::GetFileList(nullptr, "", auth, list)
            : c.kind == 5         ? OneDrive::GetFileList("", auth, list)
                                  : GoogleDrive::GetFileList(nullptr, "", auth, list);
        ASSERT_EQ(result, DriveResult::Done) << c.drive;
        ASSERT_EQ(list.GetCount(), 5) << c.drive;
        EXPECT_STREQ(list[0].name.GetText(), "/x/a.map");
        EXPECT_STREQ(list[0].sortName.GetText(), "a.map");
        EXPECT_EQ(list[0].size, 0);
        EXPECT_EQ(list[0].modified, 0);
        EXPECT_EQ(list[1].size, 12);
        EXPECT_EQ(list[1].modified != 0, c.tTime) << c.drive;
        EXPECT_EQ(list[2].modified != 0, c.blankTime) << c.drive;
        EXPECT_EQ(list[2].size, 0) << "negative size";
        EXPECT_EQ(list[3].size, 0) << "size out of range";
        EXPECT_STREQ(list[3].sortName.GetText(), "last");
        EXPECT_STREQ(list[4].name.GetText(), "id5");
        EXPECT_TRUE(list[4].sortName.IsEmpty());
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(list[i].folder, c.folders[i] - '0') << c.drive << " item " << i;
            EXPECT_EQ(list[i].flags, c.kind);
        }
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DriveListing, HostileRepliesSayWhatFailedAndWhere)
{
    // at: the byte where the reading stops; -1 for no place (an empty reply).
    struct Case {
        std::string body;
        const char* why;
        size_t at;
    };
    const std::string cut = "{\"success\":\"true\",\"content\":[[\"a\",\"b\"";
    const std::string spaces = "{\"success\":\"true\",\"content\":[" + std::string(1 << 20, ' ');
    const Case cases[] = {
        { "<html><body>502 Bad Gateway</body></html>", "is no JSON object", 0 },
        { "", "is empty", size_t(-1) },
        { "{", "is cut short or damaged", 1 },
        { "{\"success\":\"yes\"}", "does not say it succeeded", 17 },
        { "{\"errorMsg\":\"denied\"}", "does not say it succeeded", 21 },
        { cut, "is cut short or damaged", cut.size() },
        { spaces, "is cut short or damaged", spaces.size() },
    };
    std::string bodies = "[";
    for (const Case& c : cases) {
        std::string e;
        for (char ch : c.body)
            e += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        bodies += (bodies.size() > 1 ? ",\"" : "\"") + e + "\"";
    }
    Script("dropbox", bodies + "]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        String auth;
        Array<FileInfo> list;
        messages.shown.clear();
        EXPECT_EQ(Dropbox::GetFileList(nullptr, "", auth, list), DriveResult::Failed);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown.back().title, "Getting of file list failed!");
        const std::string place = c.at == size_t(-1)
            ? std::string()
            : " at byte " + std::to_string(c.at) + " of " + std::to_string(c.body.size());
        EXPECT_EQ(messages.shown.back().detail,
            std::string("The relay's answer to the Dropbox file list ") + c.why + place
                + ". Please send us an e-mail!");
    }
    // Nested past the reader's depth: damaged, somewhere inside.
    Script("dropbox", "[\"{\\\"success\\\":\\\"true\\\",\\\"content\\\":" + std::string(10000, '[') + "\"]");
    String deepAuth;
    Array<FileInfo> deepList;
    EXPECT_EQ(Dropbox::GetFileList(nullptr, "", deepAuth, deepList), DriveResult::Failed);
    EXPECT_NE(messages.shown.back().detail.find("Dropbox file list is cut short or damaged at byte "),
        std::string::npos)
        << messages.shown.back().detail;
    // A relay that cannot be reached.
    server.reset();
    String auth;
    Array<FileInfo> list;
    EXPECT_EQ(OneDrive::GetFileList("", auth, list), DriveResult::Failed);
    EXPECT_EQ(messages.shown.back().detail, "Please check your internet connection!");
}

class DriveDownload : public DriveFixture {};

TEST_F(DriveDownload, HeaderThenBytesBecomeTheTarget)
{
    WriteFile(Cred(DriveRelay::kOneDriveFile), "R-0");
    WriteFile(Cred(DriveRelay::kGoogleDriveFile), "G-0");
    WriteFile(Cred(DriveRelay::kDropboxFile), "A-0");
    struct Case {
        int kind;
        const char* id;
        size_t size;
    } cases[] = { { 4, "/x/a b.map", 2500 }, { 5, "ID1", 0 }, { 3, "G1", 300000 } };
    for (const Case& c : cases) {
        Control("/control/file", "{\"id\":\"" + std::string(c.id) + "\",\"size\":" + std::to_string(c.size) + "}");
        String auth;
        std::string base = folder.Slash() + "x";
        DriveResult result = c.kind == 4 ? Dropbox::GetFile(c.id, base.c_str(), "t.bin", auth, 0)
            : c.kind == 5         ? OneDrive::GetFile(c.id, base.c_str(), "t.bin", auth, 0)
                                  : GoogleDrive::GetFile(c.id, base.c_str(), "t.bin", auth, 0);
        ASSERT_EQ(result, DriveResult::Done)
            << c.id << (messages.shown.empty() ? "" : messages.shown.back().title);
        EXPECT_EQ(ReadFile(folder.Slash() + "t.bin"), Pattern(c.size)) << c.id;
        EXPECT_FALSE(std::filesystem::exists(folder.Slash() + "t.bin.temp"));
    }
    std::string sent = Requests();
    EXPECT_EQ(Line(sent, 0), "GET dropbox action,id,access_token 1 - action=get&id=%2Fx%2Fa%20b.map&access_token=A-0");
    EXPECT_EQ(Line(sent, 1), "GET one_drive action,id,token 1 - action=get&id=ID1&token=R-0");
    EXPECT_EQ(Line(sent, 2), "GET google_drive action,id,credential 1 - action=get&id=G1&credential=G-0");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DriveDownload, RefusalsAndBrokenHeadersLeaveNoTarget)
{
    String auth;
    std::string base = folder.Slash();
    // Without a credential file nothing is asked.
    EXPECT_EQ(OneDrive::GetFile("ID", base.c_str(), "t.bin", auth, 0), DriveResult::Failed);
    EXPECT_EQ(messages.shown.back().title, "Refresh token cannot be read!");
    EXPECT_EQ(messages.shown.back().detail, "Please login to the OneDrive!");
    WriteFile(Cred(DriveRelay::kDropboxFile), "A-0");
    WriteFile(Cred(DriveRelay::kGoogleDriveFile), "G-0");
    size_t before = messages.shown.size();
    for (const char* name : { "../t.bin", "a/b", "..", "", "c:x", "bad\x01name", "\xc3(", "a\\b" }) {
        EXPECT_EQ(Dropbox::GetFile("/t", base.c_str(), name, auth, 0), DriveResult::Failed) << name;
        EXPECT_EQ(GoogleDrive::GetFile("t", base.c_str(), name, auth, 0), DriveResult::Failed) << name;
    }
    EXPECT_EQ(messages.shown.size(), before);
    EXPECT_EQ(Requests(), "");

    // detail: what the card says after "The relay's answer to the Dropbox download ".
    struct Case {
        std::string body;
        DriveResult result;
        const char* detail;
    } cases[] = {
        { "{\"success\":\"true\",\"authURL\":\"https://s/\"}abc", DriveResult::SignIn, nullptr },
        { "<html>oops</html>", DriveResult::Failed, "starts with no header at byte 0 of 17" },
        { "{\"success\":\"false\"}abc", DriveResult::Failed, "does not say it succeeded at byte 19 of 22" },
        { "{\"success\":\"true\"", DriveResult::Failed, "has no whole header at byte 17 of 17" },
        { "{", DriveResult::Failed, "has no whole header at byte 1 of 1" },
        { std::string("{\"success\":\"tr\0ue\"}", 19), DriveResult::Failed,
            "holds a zero byte in its header at byte 14 of 19" },
    };
    for (const Case& c : cases) {
        std::string e;
        for (char ch : c.body)
            e += ch == '"' ? std::string("\\\"") : ch == 0 ? std::string("\\u0000") : std::string(1, ch);
        Script("dropbox", "[\"" + e + "\"]");
        EXPECT_EQ(Dropbox::GetFile("/t", base.c_str(), "t.bin", auth, 0), c.result) << c.body;
        EXPECT_FALSE(std::filesystem::exists(base + "t.bin")) << c.body;
        if (c.detail) {
            EXPECT_EQ(messages.shown.back().title, "Downloaded file cannot be loaded!") << c.body;
            EXPECT_EQ(messages.shown.back().detail,
                std::string("The relay's answer to the Dropbox download ") + c.detail
                    + ". Please send us an e-mail!");
        }
    }
    EXPECT_STREQ(auth.GetText(), "");
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find("t.bin.part"), std::string::npos);
}

// A disk that fills at any write, flush or rename of a download: failed,
// the storage message, and neither the target nor a piece of it on disk; an
// older target stays as it was.
TEST_F(DriveDownload, FullDiskAtAnyStepLeavesNoFile)
{
    WriteFile(Cred(DriveRelay::kOneDriveFile), "R-0");
    Control("/control/file", "{\"id\":\"ID1\",\"size\":300000}");
    const std::string base = folder.Slash() + "x";
    const std::string target = folder.Slash() + "t.bin";
    WriteFile(target, "older");
    int storeMessages = 0;
    for (File::FaultStep step : { File::FaultWrite, File::FaultFlush, File::FaultRename }) {
        // Each nth until the download gets through: every step of both the
        // downloaded copy and the target fails once.
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 200) << step;
            messages.shown.clear();
            File::FailNth(step, nth);
            String auth;
            DriveResult result = OneDrive::GetFile("ID1", base.c_str(), "t.bin", auth, 0);
            File::ClearFaults();
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                names.push_back(entry.path().filename().string());
            if (result == DriveResult::Done) {
                EXPECT_EQ(ReadFile(target), Pattern(300000)) << step << " " << nth;
                WriteFile(target, "older");
                break;
            }
            ASSERT_EQ(result, DriveResult::Failed) << step << " " << nth;
            ASSERT_FALSE(messages.shown.empty()) << step << " " << nth;
            const Shown& last = messages.shown.back();
            EXPECT_TRUE(last.title == "Cannot save downloaded file!" || last.title == "Cannot write downloaded file data!")
                << step << " " << nth << ": " << last.title;
            EXPECT_EQ(last.detail, "Make sure that the storage device is not full or write protected!");
            storeMessages += last.title == "Cannot write downloaded file data!";
            EXPECT_EQ(ReadFile(target), "older") << step << " " << nth;
            for (const std::string& name : names)
                EXPECT_TRUE(name == "t.bin" || name == DriveRelay::kOneDriveFile) << step << " " << nth << ": " << name;
        }
    }
    // The copy into the target failed at least once, not only the download.
    EXPECT_GT(storeMessages, 0);
}

class DriveUpload : public DriveFixture {};

TEST_F(DriveUpload, ChunksReassembleToTheSource)
{
    WriteFile(Cred(DriveRelay::kDropboxFile), "A-0");
    WriteFile(Cred(DriveRelay::kOneDriveFile), "R-0");
    WriteFile(Cred(DriveRelay::kGoogleDriveFile), "G-0");
    struct Case {
        int kind;
        size_t size;
        const char* chunks;
    } cases[] = {
        { 4, 250000, "102400,102400,45200" },
        { 4, 102400, "102400" },
        { 4, 102401, "102400,1" },
        { 5, 250000, "250000" },
        { 3, 600000, "262144,262144,75712" },
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "up" + std::to_string(n++) + ".bin";
        std::string bytes = Pattern(c.size + size_t(n));
        bytes.resize(c.size);
        WriteFile(folder.Slash() + name, bytes);
        String local((folder.Slash() + name).c_str());
        String auth;
        DriveResult result = c.kind == 4 ? Dropbox::UploadFile(local, "/dest", auth)
            : c.kind == 5         ? OneDrive::UploadFile(local, "P1", auth)
                                  : GoogleDrive::UploadFile(local, "P1", auth);
        EXPECT_EQ(result, DriveResult::Done) << name;
        std::string hex = TestFiles::RunCommand("sha256sum '" + folder.Slash() + name + "'").substr(0, 64);
        std::string uploads = Control("/control/uploads");
        EXPECT_NE(uploads.find(name + " " + std::to_string(c.size) + " " + hex + " " + c.chunks + "\n"),
            std::string::npos)
            << uploads;
    }
    // The first chunk opens a session, the later ones carry it; progress counts bytes.
    std::string sent = Requests();
    EXPECT_EQ(Line(sent, 0),
        "POST dropbox action,name,size,path,access_token,session_id,progress 1 102400 "
        "action=upload&name=up0.bin&size=250000&path=%2Fdest&access_token=A-0&session_id=&progress=0");
    EXPECT_EQ(Line(sent, 2),
        "POST dropbox action,name,size,path,access_token,session_id,progress 1 45200 "
        "action=upload&name=up0.bin&size=250000&path=%2Fdest&access_token=A-0&session_id=S1&progress=204800");
    EXPECT_NE(sent.find("POST one_drive action,name,size,parent,token,upload_url,progress 1 250000 "
                        "action=create&name=up3.bin&size=250000&parent=P1&token=R-0&upload_url=&progress=0"),
        std::string::npos);
    EXPECT_NE(sent.find("resume_uri=S5&progress=524288"), std::string::npos);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DriveUpload, SessionRulesSignInAndMissingCompletion)
{
    WriteFile(Cred(DriveRelay::kDropboxFile), "A-0");
    WriteFile(Cred(DriveRelay::kOneDriveFile), "R-0");
    std::string path = folder.Slash() + "f.bin";
    WriteFile(path, Pattern(250000));
    String local(path.c_str());
    String auth;

    // An empty session id keeps the held one; a sign-in request stops the upload.
    Script("dropbox", "[\"{\\\"success\\\":\\\"true\\\",\\\"sessionId\\\":\\\"K\\\"}\","
                      "\"{\\\"success\\\":\\\"true\\\",\\\"sessionId\\\":\\\"\\\",\\\"accessToken\\\":\\\"A-2\\\"}\","
                      "\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://s/\\\"}\"]");
    EXPECT_EQ(Dropbox::UploadFile(local, "", auth), DriveResult::SignIn);
    EXPECT_STREQ(auth.GetText(), "https://s/");
    std::string sent = Requests();
    ASSERT_EQ(Lines(sent), 3);
    EXPECT_NE(Line(sent, 2).find("access_token=A-0&session_id=K&progress=204800"), std::string::npos);
    String token;
    ASSERT_TRUE(DriveRelay::ReadCredential(Cred(DriveRelay::kDropboxFile).c_str(), token));
    EXPECT_STREQ(token.GetText(), "A-2");

    // OneDrive empties its address on an empty value; no completion key means 0, silently.
    WriteFile(path, Pattern(700000));
    Script("one_drive", "[\"{\\\"success\\\":\\\"true\\\",\\\"uploadUrl\\\":\\\"U1\\\"}\","
                        "\"{\\\"success\\\":\\\"true\\\",\\\"uploadUrl\\\":\\\"\\\"}\","
                        "\"{\\\"success\\\":\\\"true\\\"}\"]");
    EXPECT_EQ(OneDrive::UploadFile(local, "", auth), DriveResult::Failed);
    sent = Requests();
    ASSERT_EQ(Lines(sent), 6);
    EXPECT_NE(Line(sent, 4).find("upload_url=U1&progress=327680"), std::string::npos);
    EXPECT_NE(Line(sent, 5).find("upload_url=&progress=655360"), std::string::npos);
    EXPECT_TRUE(messages.shown.empty());

    // An empty file goes nowhere; a broken reply is an upload failure.
    WriteFile(path, "");
    EXPECT_EQ(Dropbox::UploadFile(local, "", auth), DriveResult::Failed);
    EXPECT_EQ(Lines(Requests()), 6);
    WriteFile(path, "x");
    Script("dropbox", "[\"<html/>\"]");
    EXPECT_EQ(Dropbox::UploadFile(local, "", auth), DriveResult::Failed);
    EXPECT_EQ(messages.shown.back().title, "File uploading failed!");
    EXPECT_EQ(messages.shown.back().detail,
        "The relay's answer to the Dropbox upload is no JSON object at byte 0 of 7. Please send us an "
        "e-mail!");
    String missing((folder.Slash() + "none.bin").c_str());
    EXPECT_EQ(Dropbox::UploadFile(missing, "", auth), DriveResult::Failed);
    EXPECT_EQ(messages.shown.back().title, "Cannot open the file you want to upload!");
    EXPECT_EQ(messages.shown.back().detail, "Please check if the file exists: " + folder.Slash() + "none.bin!");
}

class DriveCodeExchange : public DriveFixture {};

TEST_F(DriveCodeExchange, TokenStoredAsTheReplySays)
{
    std::string path = Cred(DriveRelay::kOneDriveFile);
    struct Case {
        const char* reply;
        bool result;
        const char* stored; // null: no file
        const char* why; // of a failure, after "the OneDrive sign-in "
    } cases[] = {
        { "{\\\"success\\\":\\\"true\\\",\\\"refreshToken\\\":\\\"\\\"}", true, nullptr, nullptr },
        { "{\\\"success\\\":\\\"true\\\",\\\"refreshToken\\\":\\\"R-1\\\"}", true, "R-1", nullptr },
        { "{\\\"success\\\":\\\"false\\\",\\\"refreshToken\\\":\\\"R-2\\\"}", false, "R-2",
            "does not say it succeeded at byte 40 of 40" },
        { "<html>error</html>", false, "R-2", "is no JSON object at byte 0 of 18" },
    };
    for (const Case& c : cases) {
        Script("one_drive", std::string("[\"") + c.reply + "\"]");
        EXPECT_EQ(OneDrive::GetRefreshToken("a b"), c.result) << c.reply;
        String token;
        EXPECT_EQ(DriveRelay::ReadCredential(path.c_str(), token), c.stored != nullptr) << c.reply;
        if (c.stored) {
            EXPECT_STREQ(token.GetText(), c.stored);
        }

        if (!c.result) {
            EXPECT_EQ(messages.shown.back().detail,
                std::string("The relay's answer to the OneDrive sign-in ") + c.why
                    + ". Please send us an e-mail!");
        }

    }
    EXPECT_EQ(Line(Requests(), 0), "GET one_drive action,code 1 - action=token&code=a%20b");
    EXPECT_EQ(ReadFile(path).find("R-2"), std::string::npos);
}

TEST_F(DriveCodeExchange, SelectorClientSignsInToOneDriveAndLists)
{
    DriveSelectorClient client;
    SetDriveClient(&client);
    Control("/control/items", "{\"path\":\"\",\"items\":[[\"F1\",\"folder\",\"2024-01-02 03:04:05Z\",\"0\",\"Maps\"]]}");
    Script("one_drive", "[\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://s/\\\"}\"]");
    String auth;
    Array<FolderEntry> list;
    EXPECT_EQ(GetDriveClient().GetFileList(5, "", "", auth, list), DriveResult::SignIn);
    EXPECT_STREQ(auth.GetText(), "https://s/");
    EXPECT_TRUE(GetDriveClient().GetRefreshToken("XY-1"));
    EXPECT_EQ(GetDriveClient().GetFileList(5, "", "", auth, list), DriveResult::Done);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].sortName.GetText(), "Maps");
    EXPECT_EQ(list[0].folder, 1);
    EXPECT_NE(Requests().find("action=list&parent=&token=R-XY-1"), std::string::npos);
    SetDriveClient(nullptr);
}

TEST_F(DriveCodeExchange, TokenGoesToTheWorkingFolderAndOneInTheDataRootIsStillRead)
{
    TestSupport::TempFolder dataRoot;
    String savedRoot(DataRoot().GetText());
    SetDataRoot(dataRoot.Slash().c_str());
    const std::string old = dataRoot.Slash() + DriveRelay::kOneDriveFile;
    ASSERT_TRUE(DriveRelay::WriteCredential(old.c_str(), "R-OLD"));
    Control("/control/items", "{\"path\":\"\",\"items\":[]}");
    String auth;
    Array<FileInfo> list;
    EXPECT_EQ(OneDrive::GetFileList("", auth, list), DriveResult::Done);
    EXPECT_NE(Requests().find("token=R-OLD"), std::string::npos);

    // A new sign-in lands in the working folder and wins from then on.
    EXPECT_TRUE(OneDrive::GetRefreshToken("XY-2"));
    String token;
    ASSERT_TRUE(DriveRelay::ReadCredential(Cred(DriveRelay::kOneDriveFile).c_str(), token));
    EXPECT_STREQ(token.GetText(), "R-XY-2");
    EXPECT_EQ(OneDrive::GetFileList("", auth, list), DriveResult::Done);
    EXPECT_NE(Requests().find("token=R-XY-2"), std::string::npos);

    // Without a working folder the data root is the working folder.
    SettingsData::StoreText(SettingsData::Get().app.workDir, "");
    EXPECT_TRUE(OneDrive::GetRefreshToken("XY-3"));
    ASSERT_TRUE(DriveRelay::ReadCredential(old.c_str(), token));
    EXPECT_STREQ(token.GetText(), "R-XY-3");
    SetDataRoot(savedRoot.GetText());
}

TEST_F(DriveCredentials, ReadersNeverSeeHalfAToken)
{
    std::string path = Cred(DriveRelay::kOneDriveFile);
    const std::string first(900, 'a');
    const std::string second(1500, 'b');
    ASSERT_TRUE(DriveRelay::WriteCredential(path.c_str(), first.c_str()));
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            DriveRelay::WriteCredential(path.c_str(), (i % 2 ? first : second).c_str());
        stop = true;
    });
    int reads = 0;
    while (!stop || reads == 0) {
        String token;
        ASSERT_TRUE(DriveRelay::ReadCredential(path.c_str(), token));
        std::string got = token.GetText();
        ASSERT_TRUE(got == first || got == second) << got.size();
        ++reads;
    }
    writer.join();
    // No temporary file is left beside the credential.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.path().filename().string().rfind(DriveRelay::kOneDriveFile, 0) == 0;
    EXPECT_EQ(files, 1);
}
