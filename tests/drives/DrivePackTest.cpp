#include "DriveFixture.h"

#include "drives/DriveSelectorClient.h"
#include "features/Geometry.h"
#include "features/Record.h"
#include "formats/vector/VectorMapTab.h"
#include "foundation/Base64.h"
#include "support/TestFiles.h"
#include "ui/files/FileSelector.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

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

PackResult PackOf(int kind, const char* id, const std::string& local, String& name, String& auth)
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

// A MAP/TAB pair of two points, by our writer.
bool WriteMapTab(const std::string& path)
{
    VectorMapTab layer;
    layer.Source.SetText(path.c_str());
    layer.geomType = GeometryPoint;
    layer.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    Record r;
    layer.table.Populate(r);
    for (int k = 0; k < 2; ++k) {
        r.Clear();
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(Point { 650000.0 + k, 240000.0 + k, 0 });
        r.values[0].SetText(k ? "tölgy" : "bükk");
        if (!layer.table.AddRecord(r, WriteUser))
            return false;
    }
    return layer.Save();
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
        SelectedFileList().Clear();
        SelectedFile job;
        job.progress = std::make_shared<ProgressEntry*>(nullptr);
        SelectedFileList().Add(job);
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            if (SelectedFileList().GetCount() > 0 && SelectedFileList()[0].progress)
                ProgressEntry::Finish(SelectedFileList()[0].progress.get());
            SelectedFileList().Clear();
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
    // The drive folder path holds these local files, each by its own bytes.
    void Serve(const std::string& path, const std::string& from, const std::vector<std::string>& names)
    {
        std::string items;
        for (const std::string& m : names) {
            const std::string bytes = ReadFile(from + m);
            String b64;
            Base64Encode(bytes.data(), int(bytes.size()), b64);
            Control("/control/file", "{\"id\":\"" + path + "/" + m + "\",\"base64\":\"" + b64.GetText() + "\"}");
            items += std::string(items.empty() ? "" : ",") + "[\"" + path + "/" + m + "\",\"file\",\"\",\"" +
                std::to_string(bytes.size()) + "\",\"" + m + "\"]";
        }
        Control("/control/items", "{\"path\":\"" + path + "\",\"items\":[" + items + "]}");
    }
};

TEST_F(DrivePack, FamiliesRenumberingAndMissingMembers)
{
    const PackResult whole = PackResult::Complete, missing = PackResult::MemberMissing;
    struct Case {
        std::vector<std::pair<std::string, int>> remote;
        std::vector<std::string> already; // local files before the call
        const char* requested;
        PackResult result;
        const char* name; // on return
        std::set<std::string> after;
    } cases[] = {
        { { { "Roads.MAP", 10 }, { "Roads.TAB", 11 } }, {}, "Roads.MAP", whole, "Roads.map",
            { "Roads.map", "Roads.tab" } },
        { { { "roads.map", 10 }, { "roads.tab", 11 } }, { "roads.tab" }, "roads.map", whole, "roads2.map",
            { "roads.tab", "roads2.map", "roads2.tab" } },
        { { { "area51.shp", 10 }, { "area51.dbf", 11 } }, { "area51.cpg" }, "area51.shp", whole, "area52.shp",
            { "area51.cpg", "area52.shp", "area52.dbf" } },
        { { { "99.tif", 10 } }, { "99.tfw" }, "99.tif", whole, "910.tif", { "99.tfw", "910.tif" } },
        { { { "7.jpg", 10 } }, { "7.jpg" }, "7.jpg", whole, "72.jpg", { "7.jpg", "72.jpg" } },
        // Every optional companion that is there comes along, in any listing order.
        { { { "r.cpg", 5 }, { "r.prj", 6 }, { "r.dbf", 7 }, { "r.shx", 8 }, { "r.shp", 9 },
              { "other.shp", 4 } },
            {}, "r.shp", whole, "r.shp", { "r.shp", "r.shx", "r.dbf", "r.prj", "r.cpg" } },
        { { { "r.shp", 9 }, { "r.shx", 8 }, { "r.prj", 6 } }, {}, "r.shp", missing, "r.shp", {} },
        { { { "r.shp", 9 }, { "r.dbf", 7 } }, {}, "r.shp", whole, "r.shp", { "r.shp", "r.dbf" } },
        { { { "plan.map", 9 } }, {}, "plan.map", missing, "plan.map", {} },
        { { { "plan.mif", 9 } }, {}, "plan.mif", missing, "plan.mif", {} },
        { { { "plan.MIF", 9 }, { "plan.mid", 3 } }, {}, "plan.MIF", whole, "plan.mif",
            { "plan.mif", "plan.mid" } },
        { { { "dem.bil", 9 } }, {}, "dem.bil", missing, "dem.bil", {} },
        { { { "dem.bil", 9 }, { "dem.hdr", 2 } }, {}, "dem.bil", whole, "dem.bil", { "dem.bil", "dem.hdr" } },
        { { { "photo.png", 9 } }, {}, "photo.png", whole, "photo.png", { "photo.png" } },
        { { { "dem.ers", 9 } }, {}, "dem.ers", missing, "dem.ers", {} },
        { { { "dem.ers", 9 }, { "dem", 4 } }, {}, "dem.ers", whole, "dem.ers", { "dem.ers", "dem" } },
        { {}, {}, "r.shp", missing, "r.shp", {} },
        // One name in two letter cases: the first is fetched, once.
        { { { "R.SHP", 9 }, { "r.shp", 5 }, { "r.dbf", 7 } }, {}, "r.shp", whole, "r.shp",
            { "r.shp", "r.dbf" } },
        // A path is accepted; only its last part names the file.
        { { { "r.tif", 9 } }, {}, "maps/r.tif", whole, "r.tif", { "r.tif" } },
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
    ASSERT_EQ(Dropbox::GetFilePack("hidden", "", local.c_str(), name, auth, 0), PackResult::Complete);
    EXPECT_TRUE(auth.IsEmpty());
    EXPECT_EQ(ReadFile(local + "notes.txt"), Pattern(30));
    // Taken: numbered, never overwritten.
    ASSERT_EQ(GoogleDrive::GetFilePack("hidden", "", local.c_str(), name, auth, 0), PackResult::Complete);
    EXPECT_STREQ(name.GetText(), "notes2.txt");

    const std::string before = Requests();
    const std::string longBase(63, 'x');
    WriteFile(local + longBase + ".tif", "mine");
    for (const std::string& bad : { std::string(), std::string(".."), std::string("a/.."), std::string("a/"),
             longBase + ".tif" }) {
        String badName(bad.c_str());
        EXPECT_EQ(OneDrive::GetFilePack("hidden", "", local.c_str(), badName, auth, 0), PackResult::Failed)
            << bad;
    }
    // No such job.
    String fine("notes.txt");
    EXPECT_EQ(OneDrive::GetFilePack("hidden", "", local.c_str(), fine, auth, 1), PackResult::Failed);
    EXPECT_EQ(OneDrive::GetFilePack("hidden", "", local.c_str(), fine, auth, -1), PackResult::Failed);
    EXPECT_EQ(Requests(), before);
    EXPECT_EQ(ReadFile(local + longBase + ".tif"), "mine");
}

TEST_F(DrivePack, ProgressShowsTheDrivesKindAndThePacksTotal)
{
    ProgressEntry** holder = SelectedFileList()[0].progress.get();
    for (int kind : { 3, 4, 5 }) {
        std::string local = folder.Slash() + std::to_string(kind) + "/";
        fs::create_directories(local);
        ASSERT_TRUE(ProgressEntry::Start(holder, "Downloading", 1, 82, 1, false));
        Listing({ { "a.shp", 100 }, { "a.dbf", 20 }, { "b.dbf", 1000 } });
        String name("a.shp");
        String auth;
        EXPECT_EQ(PackOf(kind, "", local, name, auth), PackResult::Complete) << kind;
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
    EXPECT_EQ(OneDrive::GetFilePack("", "", folder.Slash().c_str(), name, auth, 0), PackResult::Failed);
    EXPECT_EQ(ReadFile(folder.Slash() + "m.mif"), "abc");
    EXPECT_FALSE(fs::exists(folder.Slash() + "m.mid"));
    EXPECT_FALSE(messages.shown.empty());

    // A listing that wants a sign-in writes nothing.
    Script("dropbox", "[\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://sign/\\\"}\"]");
    String other("n.shp");
    EXPECT_EQ(Dropbox::GetFilePack("", "", folder.Slash().c_str(), other, auth, 0), PackResult::SignIn);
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
    EXPECT_EQ(
        Dropbox::UploadFilePack(String((src + "roads.SHP").c_str()), "/maps", auth), PackResult::Complete);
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
    EXPECT_EQ(Dropbox::GetFilePack("", "/maps", dst.c_str(), name, auth, 0), PackResult::Complete);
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
        PackResult result;
    } cases[] = { { "plan.map", PackResult::MemberMissing }, { "r.shp", PackResult::MemberMissing },
        { "dem.ers", PackResult::MemberMissing }, { "photo.jpg", PackResult::Complete },
        { "notes.txt", PackResult::Complete } };
    for (const Case& c : cases)
        EXPECT_EQ(OneDrive::UploadFilePack(String((src + c.file).c_str()), "F1", auth), c.result) << c.file;
    EXPECT_EQ(OneDrive::UploadFilePack(String("notes.txt"), "F1", auth), PackResult::Failed);
    EXPECT_EQ(OneDrive::UploadFilePack(String(""), "F1", auth), PackResult::Failed);
    std::string uploads = Control("/control/uploads");
    EXPECT_EQ(uploads.find("plan"), std::string::npos);
    EXPECT_EQ(uploads.find("r.shp"), std::string::npos);
    EXPECT_NE(uploads.find("photo.jpg 3 "), std::string::npos);
    EXPECT_NE(uploads.find("notes.txt 3 "), std::string::npos);

    // The second member's upload wants a sign-in: the first stays sent.
    WriteFile(src + "plan.tab", "tab");
    Script("google_drive", "[\"{\\\"success\\\":\\\"true\\\",\\\"resumeURI\\\":\\\"S9\\\",\\\"id\\\":\\\"x\\\"}\","
        "\"{\\\"success\\\":\\\"true\\\",\\\"authURL\\\":\\\"https://sign/\\\"}\"]");
    EXPECT_EQ(
        GoogleDrive::UploadFilePack(String((src + "plan.map").c_str()), "G1", auth), PackResult::SignIn);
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
    ProgressEntry** holder = SelectedFileList()[0].progress.get();
    EXPECT_EQ(
        client.GetFilePack(5, "", "", folder.Slash().c_str(), name, "", 0, holder), PackResult::Complete);
    EXPECT_EQ(ReadFile(folder.Slash() + "k.tab"), Pattern(6));
    EXPECT_EQ(
        client.GetFilePack(4, "", "", folder.Slash().c_str(), name, "", 0, holder), PackResult::Complete);
    EXPECT_STREQ(name.GetText(), "k2.map");
}

TEST_F(DrivePack, RealCompanionSetsGoUpAndComeBackWhole)
{
    const std::string src = folder.Slash() + "src/";
    fs::create_directories(src);
    WriteFile(src + "in.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"kút\"},"
        "\"geometry\":{\"type\":\"Point\",\"coordinates\":[19.05,47.5]}},{\"type\":\"Feature\",\"properties\":"
        "{\"name\":\"fa\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[19.06,47.51]}}]}");
    WriteFile(src + "in.asc", "ncols 4\nnrows 3\nxllcorner 650000\nyllcorner 240000\ncellsize 10\n"
                              "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    const std::string in = "'" + src + "in.geojson'";
    const std::string grid = "'" + src + "in.asc'";
    for (const std::string& made : {
             "ogr2ogr -f 'MapInfo File' '" + src + "plan.mif' " + in,
             "ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 '" + src + "bare.shp' " + in,
             "gdal_translate -q -of GTiff -co TFW=YES " + grid + " '" + src + "dem.tif'",
             "gdal_translate -q -of ERS " + grid + " '" + src + "height.ers'",
         })
        ASSERT_EQ(std::system((made + " > /dev/null 2>&1").c_str()), 0) << made;
    // A shapefile without its optional companions.
    fs::remove(src + "bare.prj");
    fs::remove(src + "bare.cpg");
    ASSERT_TRUE(WriteMapTab(src + "wells.map"));

    struct Case {
        int kind;
        const char* main;
        std::vector<std::string> members; // in the order they go up
        std::string reader; // reads the downloaded main file; "" for our own loader
    } cases[] = {
        { 5, "plan.mif", { "plan.mif", "plan.mid" }, "ogrinfo -ro -al -so" },
        { 4, "bare.shp", { "bare.shp", "bare.shx", "bare.dbf" }, "ogrinfo -ro -al -so" },
        { 3, "dem.tif", { "dem.tif", "dem.tfw" }, "gdalinfo" },
        { 5, "height.ers", { "height.ers", "height" }, "gdalinfo" },
        { 4, "wells.map", { "wells.map", "wells.tab" }, "" },
    };
    std::string expected;
    for (const Case& c : cases) {
        for (const std::string& m : c.members)
            expected += m + " " + std::to_string(fs::file_size(src + m)) + " " + Sha256Of(src + m) + "\n";
        String auth;
        const String path((src + c.main).c_str());
        const PackResult sent = c.kind == 3 ? GoogleDrive::UploadFilePack(path, "up", auth)
            : c.kind == 4            ? Dropbox::UploadFilePack(path, "/up", auth)
                                     : OneDrive::UploadFilePack(path, "up", auth);
        EXPECT_EQ(sent, PackResult::Complete) << c.main;
    }
    std::string got;
    const std::string uploads = Control("/control/uploads");
    for (size_t at = 0; at < uploads.size();) {
        const size_t end = uploads.find('\n', at);
        const std::string line = uploads.substr(at, end - at);
        got += line.substr(0, line.rfind(' ')) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(got, expected);

    for (const Case& c : cases) {
        const std::string drive = "/d" + std::to_string(&c - cases);
        Serve(drive, src, c.members);
        const std::string dst = folder.Slash() + "dst" + drive + "/";
        fs::create_directories(dst);
        String name(c.main);
        String auth;
        const PackResult got = c.kind == 3
            ? GoogleDrive::GetFilePack("", drive.c_str(), dst.c_str(), name, auth, 0)
            : c.kind == 4 ? Dropbox::GetFilePack("", drive.c_str(), dst.c_str(), name, auth, 0)
                          : OneDrive::GetFilePack("", drive.c_str(), dst.c_str(), name, auth, 0);
        ASSERT_EQ(got, PackResult::Complete) << c.main;
        EXPECT_EQ(FilesIn(dst), std::set<std::string>(c.members.begin(), c.members.end())) << c.main;
        for (const std::string& m : c.members)
            EXPECT_EQ(ReadFile(dst + m), ReadFile(src + m)) << m;
        if (c.reader.empty()) {
            VectorMapTab back;
            back.Source.SetText((dst + c.main).c_str());
            ASSERT_TRUE(back.Load(nullptr)) << c.main;
            EXPECT_EQ(back.table.GetRecordCount(), 2);
        } else {
            const std::string info = TestFiles::RunCommand(c.reader + " '" + dst + c.main + "' 2>&1");
            const bool read = info.find("Feature Count: 2") != std::string::npos ||
                info.find("Size is 4, 3") != std::string::npos;
            EXPECT_TRUE(read) << c.main << "\n" << info;
        }
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().title;
}

TEST_F(DrivePack, BadNamesVanishedMembersAndUnwritableFoldersWriteNothingOutside)
{
    const std::string root = folder.Slash() + "root/";
    const std::string local = root + "in/";
    fs::create_directories(local);
    // Names with "/" or ".." in the listing match no member, and the
    // requested name's folder part is dropped: only plain members, only in
    // the chosen folder.
    Listing({ { "../r.dbf", 4 }, { "x/r.dbf", 5 }, { "r.shp", 9 }, { "r.shx", 8 }, { "..", 3 }, { "r.dbf", 7 } });
    String name("../r.shp");
    String auth;
    EXPECT_EQ(OneDrive::GetFilePack("", "", local.c_str(), name, auth, 0), PackResult::Complete);
    EXPECT_STREQ(name.GetText(), "r.shp");
    EXPECT_EQ(FilesIn(local), (std::set<std::string> { "r.shp", "r.shx", "r.dbf" }));
    EXPECT_EQ(ReadFile(local + "r.dbf"), Pattern(7));
    EXPECT_EQ(FilesIn(root), (std::set<std::string> { "in" }));

    // Listed, then gone before its download: the drive refuses the member.
    // The main file is asked for first; nothing arrives.
    const std::string gone = root + "gone/";
    fs::create_directories(gone);
    std::string listing =
        "{\\\"success\\\":\\\"true\\\",\\\"content\\\":[[\\\"I1\\\",\\\"file\\\",\\\"\\\",\\\"3\\\",\\\"g.map\\\"],"
        "[\\\"I2\\\",\\\"file\\\",\\\"\\\",\\\"3\\\",\\\"g.tab\\\"]]}";
    Script("dropbox", "[\"" + listing + "\",\"{\\\"success\\\":\\\"false\\\",\\\"errorMsg\\\":\\\"not_found\\\"}\"]");
    String vanished("g.map");
    EXPECT_EQ(Dropbox::GetFilePack("", "", gone.c_str(), vanished, auth, 0), PackResult::Failed);
    EXPECT_TRUE(FilesIn(gone).empty());
    EXPECT_FALSE(messages.shown.empty());

    // A folder nothing may be written into: a read-only one, or (for a user
    // the mode does not hold back) a file standing where the folder should be.
    std::string locked = root + "locked/";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(locked.c_str(), W_OK) == 0) {
        WriteFile(root + "plain", "x");
        locked = root + "plain/";
    }
    Listing({ { "k.map", 5 }, { "k.tab", 6 } });
    for (int kind : { 3, 4, 5 }) {
        String k("k.map");
        EXPECT_EQ(PackOf(kind, "", locked, k, auth), PackResult::Failed) << kind;
    }
    fs::permissions(root + "locked", fs::perms::owner_all);
    EXPECT_TRUE(FilesIn(root + "locked").empty());
    std::set<std::string> left { "in", "gone", "locked" };
    if (locked == root + "plain/")
        left.insert("plain");
    EXPECT_EQ(FilesIn(root), left);
}

// A pack's members share one connection; bytes a relay sends past an answer
// (in the answer's own write or just after it) never become the next
// member's answer: that member goes over a connection of its own.
TEST_F(DrivePack, MembersShareAConnectionAndBytesPastAnAnswerReachNoOtherMember)
{
    const std::string src = folder.Slash();
    const std::vector<std::string> members { "r.shp", "r.shx", "r.dbf" };
    for (size_t i = 0; i < members.size(); ++i)
        WriteFile(src + members[i], Pattern(1000 + i));
    const auto peers = [&] {
        std::vector<std::string> out;
        std::string text = Control("/control/peers");
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    };
    // A whole answer of its own, refusing: read as the next member's, it
    // would fail the pack.
    const std::string forged = "{\"success\":\"false\",\"errorMsg\":\"forged\"}";
    const std::string excess = "HTTP/1.1 200 OK\\r\\nContent-Type: application/json\\r\\nContent-Length: "
        + std::to_string(forged.size()) + "\\r\\n\\r\\n{\\\"success\\\":\\\"false\\\",\\\"errorMsg\\\":\\\"forged\\\"}";
    struct Case {
        const char* excess; // "" none, else whether apart
        bool fresh;         // the second member on a new connection
    } cases[] = { { "", false }, { "false", true }, { "true", true } };
    for (const Case& c : cases) {
        const size_t before = peers().size();
        if (*c.excess)
            Control("/control/excess", "{\"text\":\"" + excess + "\",\"apart\":" + c.excess + "}");
        String auth;
        EXPECT_EQ(OneDrive::UploadFilePack(String((src + "r.shp").c_str()), "F1", auth), PackResult::Complete)
            << c.excess;
        const std::vector<std::string> all = peers();
        ASSERT_EQ(all.size(), before + members.size()) << c.excess;
        EXPECT_EQ(all[before + 1] != all[before], c.fresh) << c.excess;
        EXPECT_EQ(all[before + 2], all[before + 1]) << c.excess;
        const std::string uploads = Control("/control/uploads");
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_NE(uploads.find(members[i] + " " + std::to_string(1000 + i) + " " + Sha256Of(src + members[i])),
                std::string::npos)
                << members[i] << " " << c.excess;
    }
    EXPECT_TRUE(messages.shown.empty());
}
