#include "DriveFixture.h"

#include "drives/DriveSelectorClient.h"
#include "foundation/Base64.h"
#include "ui/files/FileSelector.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

using namespace DriveTest;
namespace fs = std::filesystem;

namespace {

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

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

int PackOf(int kind, const char* id, const std::string& local, String& name, String& auth)
{
    switch (kind) {
    case 3:
        return GoogleDrive::GetFilePack(id, "", local.c_str(), name, auth, 0);
    case 4:
        return Dropbox::GetFilePack(id, "", local.c_str(), name, auth, 0);
    default:
        return OneDrive::GetFilePack(id, "", local.c_str(), name, auth, 0);
    }
}

} // namespace

class DrivePack : public DriveFixture {
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        WriteFile(Cred(DriveRelay::kDropboxFile), "A-0");
        WriteFile(Cred(DriveRelay::kOneDriveFile), "R-0");
        WriteFile(Cred(DriveRelay::kGoogleDriveFile), "G-0");
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        SelectedFileList.Clear();
        SelectedFile job;
        job.progress = std::make_shared<ProgressEntry*>(nullptr);
        SelectedFileList.Add(job);
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            if (SelectedFileList.GetCount() > 0 && SelectedFileList[0].progress)
                ProgressEntry::Finish(SelectedFileList[0].progress.get());
            SelectedFileList.Clear();
        }
        DriveFixture::TearDown();
    }
    // The drive's root folder: each name becomes a file of pattern bytes
    // whose size tells which entry it came from.
    void Listing(const std::vector<std::pair<std::string, int>>& files, const std::string& drive = "")
    {
        std::string items;
        for (const auto& [name, size] : files) {
            std::string id = drive + "ID-" + name + "-" + std::to_string(size);
            Control("/control/file", "{\"id\":\"" + id + "\",\"size\":" + std::to_string(size) + "}");
            items += std::string(items.empty() ? "" : ",") + "[\"" + id + "\",\"file\",\"2024-01-02 03:04:05Z\",\"" +
                std::to_string(size) + "\",\"" + name + "\"]";
        }
        Control("/control/items", "{\"path\":\"\",\"items\":[" + items + "]}");
    }
};

TEST_F(DrivePack, FamiliesRenumberingAndMissingMembers)
{
    struct Case {
        std::vector<std::pair<std::string, int>> remote;
        std::vector<std::string> already; // local files before the call
        const char* requested;
        int result;
        const char* name; // on return
        std::set<std::string> after;
    } cases[] = {
        { { { "Roads.MAP", 10 }, { "Roads.TAB", 11 } }, {}, "Roads.MAP", 3, "Roads.map", { "Roads.map", "Roads.tab" } },
        { { { "roads.map", 10 }, { "roads.tab", 11 } }, { "roads.tab" }, "roads.map", 3, "roads2.map",
            { "roads.tab", "roads2.map", "roads2.tab" } },
        { { { "area51.shp", 10 }, { "area51.dbf", 11 } }, { "area51.cpg" }, "area51.shp", 3, "area52.shp",
            { "area51.cpg", "area52.shp", "area52.dbf" } },
        { { { "99.tif", 10 } }, { "99.tfw" }, "99.tif", 3, "910.tif", { "99.tfw", "910.tif" } },
        { { { "7.jpg", 10 } }, { "7.jpg" }, "7.jpg", 3, "72.jpg", { "7.jpg", "72.jpg" } },
        // Every optional companion that is there comes along, in any listing order.
        { { { "r.cpg", 5 }, { "r.prj", 6 }, { "r.dbf", 7 }, { "r.shx", 8 }, { "r.shp", 9 }, { "other.shp", 4 } }, {},
            "r.shp", 3, "r.shp", { "r.shp", "r.shx", "r.dbf", "r.prj", "r.cpg" } },
        { { { "r.shp", 9 }, { "r.shx", 8 }, { "r.prj", 6 } }, {}, "r.shp", 2, "r.shp", {} },
        { { { "r.shp", 9 }, { "r.dbf", 7 } }, {}, "r.shp", 3, "r.shp", { "r.shp", "r.dbf" } },
        { { { "plan.map", 9 } }, {}, "plan.map", 2, "plan.map", {} },
        { { { "plan.mif", 9 } }, {}, "plan.mif", 2, "plan.mif", {} },
        { { { "plan.MIF", 9 }, { "plan.mid", 3 } }, {}, "plan.MIF", 3, "plan.mif", { "plan.mif", "plan.mid" } },
        { { { "dem.bil", 9 } }, {}, "dem.bil", 2, "dem.bil", {} },
        { { { "dem.bil", 9 }, { "dem.hdr", 2 } }, {}, "dem.bil", 3, "dem.bil", { "dem.bil", "dem.hdr" } },
        { { { "photo.png", 9 } }, {}, "photo.png", 3, "photo.png", { "photo.png" } },
        { { { "dem.ers", 9 } }, {}, "dem.ers", 2, "dem.ers", {} },
        { { { "dem.ers", 9 }, { "dem", 4 } }, {}, "dem.ers", 3, "dem.ers", { "dem.ers", "dem" } },
        { {}, {}, "r.shp", 2, "r.shp", {} },
        // One name in two letter cases: the first is fetched, once.
        { { { "R.SHP", 9 }, { "r.shp", 5 }, { "r.dbf", 7 } }, {}, "r.shp", 3, "r.shp", { "r.shp", "r.dbf" } },
        // A path is accepted; only its last part names the file.
        { { { "r.tif", 9 } }, {}, "maps/r.tif", 3, "r.tif", { "r.tif" } },
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string local = folder.Slash() + "case" + std::to_string(n++) + "/";
        fs::create_directories(local);
        for (const std::string& f : c.already)
            WriteFile(local + f, "mine");
        Listing(c.remote);
        String name(c.requested);
        String auth;
        EXPECT_EQ(OneDrive::GetFilePack("unused", "", local.c_str(), name, auth, 0), c.result) << c.requested;
        EXPECT_STREQ(name.GetText(), c.name) << c.requested;
        std::set<std::string> after = c.after;
        for (const std::string& f : c.already)
            after.insert(f);
        EXPECT_EQ(FilesIn(local), after) << c.requested;
        for (const std::string& f : c.already)
            EXPECT_EQ(ReadFile(local + f), "mine") << c.requested << " " << f;
    }
    // The members arrive whole, the first of two spellings winning.
    EXPECT_EQ(ReadFile(folder.Slash() + "case5/r.prj"), Pattern(6));
    EXPECT_EQ(ReadFile(folder.Slash() + "case17/r.shp"), Pattern(9));
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().title;
}

TEST_F(DrivePack, SingleFilesGoByTheirIdAndBadNamesFetchNothing)
{
    Listing({ { "notes.txt", 12 } });
    Control("/control/file", "{\"id\":\"hidden\",\"size\":30}");
    String name("notes.txt");
    String auth("stale");
    std::string local = folder.Slash();
    ASSERT_EQ(Dropbox::GetFilePack("hidden", "", local.c_str(), name, auth, 0), 3);
    EXPECT_TRUE(auth.IsEmpty());
    EXPECT_EQ(ReadFile(local + "notes.txt"), Pattern(30));
    // Taken: numbered, never overwritten.
    ASSERT_EQ(GoogleDrive::GetFilePack("hidden", "", local.c_str(), name, auth, 0), 3);
    EXPECT_STREQ(name.GetText(), "notes2.txt");

    const std::string before = Requests();
    const std::string longBase(63, 'x');
    WriteFile(local + longBase + ".tif", "mine");
    for (const std::string& bad : { std::string(), std::string(".."), std::string("a/.."), std::string("a/"),
             longBase + ".tif" }) {
        String badName(bad.c_str());
        EXPECT_EQ(OneDrive::GetFilePack("hidden", "", local.c_str(), badName, auth, 0), 0) << bad;
    }
    // No such job.
    String fine("notes.txt");
    EXPECT_EQ(OneDrive::GetFilePack("hidden", "", local.c_str(), fine, auth, 1), 0);
    EXPECT_EQ(OneDrive::GetFilePack("hidden", "", local.c_str(), fine, auth, -1), 0);
    EXPECT_EQ(Requests(), before);
    EXPECT_EQ(ReadFile(local + longBase + ".tif"), "mine");
}

TEST_F(DrivePack, ProgressShowsTheDrivesKindAndThePacksTotal)
{
    ProgressEntry** holder = SelectedFileList[0].progress.get();
    for (int kind : { 3, 4, 5 }) {
        std::string local = folder.Slash() + std::to_string(kind) + "/";
        fs::create_directories(local);
        ASSERT_TRUE(ProgressEntry::Start(holder, "Downloading", 1, 82, 1, false));
        Listing({ { "a.shp", 100 }, { "a.dbf", 20 }, { "b.dbf", 1000 } });
        String name("a.shp");
        String auth;
        EXPECT_EQ(PackOf(kind, "", local, name, auth), 3) << kind;
        ASSERT_NE(*holder, nullptr);
        EXPECT_EQ((*holder)->icon, kind == 3 ? 100 : kind == 4 ? 103 : 106);
        EXPECT_EQ((*holder)->total, 120);
        EXPECT_EQ((*holder)->mode, 0);
        EXPECT_STREQ((*holder)->title.GetText(), "a.shp");
        EXPECT_EQ((*holder)->current.load(), 120);
        ProgressEntry::Finish(holder);
        *holder = nullptr;
    }
}

TEST_F(DrivePack, AFailureMidwayKeepsWhatArrivedAndSignInStops)
{
    // The second member's download is refused by the drive.
    std::string listing =
        "{\\\"success\\\":\\\"true\\\",\\\"content\\\":[[\\\"I1\\\",\\\"file\\\",\\\"\\\",\\\"3\\\",\\\"m.mif\\\"],"
        "[\\\"I2\\\",\\\"file\\\",\\\"\\\",\\\"3\\\",\\\"m.mid\\\"]]}";
    Script("one_drive", "[\"" + listing + "\",\"{\\\"success\\\":\\\"true\\\"}abc\","
        "\"{\\\"success\\\":\\\"false\\\",\\\"errorMsg\\\":\\\"gone\\\"}\"]");
    String name("m.mif");
    String auth;
    EXPECT_EQ(OneDrive::GetFilePack("", "", folder.Slash().c_str(), name, auth, 0), 0);
    EXPECT_EQ(ReadFile(folder.Slash() + "m.mif"), "abc");
    EXPECT_FALSE(fs::exists(folder.Slash() + "m.mid"));
    EXPECT_FALSE(messages.shown.empty());

    // A listing that wants a sign-in writes nothing.
    Script("dropbox", "[\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://sign/\\\"}\"]");
    String other("n.shp");
    EXPECT_EQ(Dropbox::GetFilePack("", "", folder.Slash().c_str(), other, auth, 0), 1);
    EXPECT_STREQ(auth.GetText(), "https://sign/");
    EXPECT_FALSE(fs::exists(folder.Slash() + "n.shp"));
}

TEST_F(DrivePack, RealShapefileGoesUpAndComesBackWhole)
{
    const std::string src = folder.Slash() + "src/";
    fs::create_directories(src);
    WriteFile(src + "in.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"út 1\"},"
        "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[19.05,47.5],[19.06,47.51]]}}]}");
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 '" + src + "roads.shp' '" + src +
                              "in.geojson' 2>/dev/null")
                              .c_str()),
        0);
    const std::vector<std::string> members { "roads.shp", "roads.shx", "roads.dbf", "roads.prj", "roads.cpg" };
    for (const std::string& m : members)
        ASSERT_TRUE(fs::exists(src + m)) << m;

    String auth;
    EXPECT_EQ(Dropbox::UploadFilePack(String((src + "roads.SHP").c_str()), "/maps", auth), 3);
    // Sent in the table's order, each whole.
    std::string uploads = Control("/control/uploads");
    std::string expected;
    for (const std::string& m : members)
        expected += m + " " + std::to_string(fs::file_size(src + m)) + " " + Sha256Of(src + m);
    std::string got;
    size_t at = 0;
    while (at < uploads.size()) {
        size_t end = uploads.find('\n', at);
        std::string line = uploads.substr(at, end - at);
        got += line.substr(0, line.rfind(' '));
        at = end + 1;
    }
    EXPECT_EQ(got, expected);

    // Back down: the drive serves the same bytes.
    std::string items;
    for (const std::string& m : members) {
        std::string bytes = ReadFile(src + m);
        String b64;
        Base64Encode(bytes.data(), int(bytes.size()), b64);
        Control("/control/file", "{\"id\":\"/maps/" + m + "\",\"base64\":\"" + b64.GetText() + "\"}");
        items += std::string(items.empty() ? "" : ",") + "[\"/maps/" + m + "\",\"file\",\"\",\"" +
            std::to_string(bytes.size()) + "\",\"" + m + "\"]";
    }
    Control("/control/items", "{\"path\":\"/maps\",\"items\":[" + items + "]}");
    const std::string dst = folder.Slash() + "dst/";
    fs::create_directories(dst);
    String name("roads.shp");
    EXPECT_EQ(Dropbox::GetFilePack("", "/maps", dst.c_str(), name, auth, 0), 3);
    for (const std::string& m : members)
        EXPECT_EQ(ReadFile(dst + m), ReadFile(src + m)) << m;
    std::string info;
    if (FILE* p = popen(("ogrinfo -ro -al -so '" + dst + "roads.shp' 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            info += buf;
        pclose(p);
    }
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
}

TEST_F(DrivePack, UploadChecksRequiredMembersFirstAndStopsAtTheFirstRefusal)
{
    const std::string src = folder.Slash();
    WriteFile(src + "plan.map", "map");
    WriteFile(src + "r.shp", "shp");
    WriteFile(src + "photo.jpg", "jpg");
    WriteFile(src + "dem.ers", "ers");
    WriteFile(src + "notes.txt", "txt");
    String auth;
    struct Case {
        const char* file;
        int result;
    } cases[] = { { "plan.map", 2 }, { "r.shp", 2 }, { "dem.ers", 2 }, { "photo.jpg", 3 }, { "notes.txt", 3 } };
    for (const Case& c : cases)
        EXPECT_EQ(OneDrive::UploadFilePack(String((src + c.file).c_str()), "F1", auth), c.result) << c.file;
    EXPECT_EQ(OneDrive::UploadFilePack(String("notes.txt"), "F1", auth), 0);
    EXPECT_EQ(OneDrive::UploadFilePack(String(""), "F1", auth), 0);
    std::string uploads = Control("/control/uploads");
    EXPECT_EQ(uploads.find("plan"), std::string::npos);
    EXPECT_EQ(uploads.find("r.shp"), std::string::npos);
    EXPECT_NE(uploads.find("photo.jpg 3 "), std::string::npos);
    EXPECT_NE(uploads.find("notes.txt 3 "), std::string::npos);

    // The second member's upload wants a sign-in: the first stays sent.
    WriteFile(src + "plan.tab", "tab");
    Script("google_drive", "[\"{\\\"success\\\":\\\"true\\\",\\\"resumeURI\\\":\\\"S9\\\",\\\"id\\\":\\\"x\\\"}\","
        "\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://sign/\\\"}\"]");
    EXPECT_EQ(GoogleDrive::UploadFilePack(String((src + "plan.map").c_str()), "G1", auth), 1);
    EXPECT_STREQ(auth.GetText(), "https://sign/");
    std::string sent = Requests();
    EXPECT_NE(sent.find("name=plan.map"), std::string::npos);
    EXPECT_NE(sent.find("name=plan.tab"), std::string::npos);
}

TEST_F(DrivePack, SelectorClientFetchesByDriveKind)
{
    DriveSelectorClient client;
    Listing({ { "k.map", 5 }, { "k.tab", 6 } });
    String name("k.map");
    ProgressEntry** holder = SelectedFileList[0].progress.get();
    EXPECT_EQ(client.GetFilePack(5, "", "", folder.Slash().c_str(), name, "", 0, holder), 3);
    EXPECT_EQ(ReadFile(folder.Slash() + "k.tab"), Pattern(6));
    EXPECT_EQ(client.GetFilePack(4, "", "", folder.Slash().c_str(), name, "", 0, holder), 3);
    EXPECT_STREQ(name.GetText(), "k2.map");
}
