// The media files of a cloud layer's records against the fake service over
// HTTPS: local files copied or re-encoded into the shared folder, uploaded
// and the lists rewritten (web addresses and missing entries kept); refused
// uploads left local and sent again; cloud files fetched into the project
// and nothing outside it. Photos are made and measured by ImageMagick.
#include "tables/MediaHelper.h"
#include "tables/DocumentPanel.h"

#include "cloud/CloudFixture.h"
#include "cloud/CloudMedia.h"
#include "foundation/LogWriter.h"
#include "tables/LastMessage.h"
#include "support/NewestLog.h"
#include "foundation/UiTasks.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace CloudTest;

class MediaHelperTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        SettingsData::Get().app.SyncMedia.SetInt(1);
        std::ofstream(folder.Slash() + "Project.rvp") << "Begin Project\nEnd Project\n";
        map->SetProjectPath((folder.Slash() + "Project.rvp").c_str());
        auto* made = new VectorShpDbf();
        map->Append(made);
        made->geomType = GeometryPoint;
        made->table.AddField("Docs", ValueDocument, 254, 0, 0, nullptr, false);
        made->table.AddField("Docs2", ValueDocument, 254, 0, 0, nullptr, false);
        made->Source.SetText((folder.Slash() + "Trees.shp").c_str());
        made->Name.SetText("Trees");
        made->ID.SetText("L1");
        ASSERT_TRUE(made->PrepareForCloud());
        made->LastRefreshTime.SetReal(1.0);
        layer = made;
        layer->table.Populate(record);
    }
    void TearDown() override
    {
        if (movedWork)
            SettingsData::StoreText(SettingsData::Get().app.workDir, savedWork.c_str());
        SettingsData::Get().app.SyncMedia.SetInt(0);
        RunUiTasks();
        CloudFixture::TearDown();
    }
    std::string Path(const std::string& relative) { return folder.Slash() + relative; }
    void Make(const std::string& relative, const std::string& how)
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        ASSERT_EQ(std::system(("convert " + how + " '" + Path(relative) + "' 2>/dev/null").c_str()), 0) << how;
    }
    std::string Stored(const std::string& entry)
    {
        const std::string title = DocList::Title(entry.c_str());
        const std::string out = Path("stored" + std::string(Cloud::MediaExtension(entry.c_str())));
        WriteAll(out, Control("/control/media?project=P1&layer=L1&guid=" + title + "&extension="
                          + Cloud::MediaExtension(entry.c_str())));
        return out;
    }
    static std::vector<std::string> Entries(const char* text) { return DocList::Split(text); }
    const char* Cell(const char* name) { return record.values[layer->table.FindField(name)].GetText(); }
    void SetCell(const char* name, const char* text) { record.values[layer->table.FindField(name)].SetText(text); }

    // The project in Work/Proj/ of the temporary folder, Work/ the working
    // folder the user's data lives in.
    std::string InWorkingFolder()
    {
        const std::string work = Path("Work/");
        fs::create_directories(work + "Proj");
        std::ofstream(work + "Proj/Project.rvp") << "Begin Project\nEnd Project\n";
        map->SetProjectPath((work + "Proj/Project.rvp").c_str());
        savedWork = SettingsData::CopyText(SettingsData::Get().app.workDir).GetText();
        movedWork = true;
        SettingsData::StoreText(SettingsData::Get().app.workDir, work.c_str());
        return work;
    }

    VectorShpDbf* layer = nullptr;
    Record record;
    MediaHelper helper;
    std::string savedWork;
    bool movedWork = false;
};

TEST_F(MediaHelperTest, LocalFilesGoUpAsSharedCopiesAndTheListsPointAtThem)
{
    Make("Media/p1.jpg", "-size 1600x1000 radial-gradient:yellow-navy -swirl 120");
    Make("photo.png", "-size 40x30 gradient:red-blue");
    Make("b.png", "-size 20x20 xc:green");
    Make("Media/Shared/00A1B2C3-00D4E5F6.jpg", "-size 8x8 xc:white");
    SetCell("Docs", "p1.jpg;photo.png;http://x/y;gone.pdf;Media/Shared/00A1B2C3-00D4E5F6.jpg;");
    SetCell("Docs2", "b.png");
    ASSERT_TRUE(helper.Init(layer, &record, true));
    EXPECT_EQ(helper.UploadShared(), 3);

    const std::regex shared("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.(jpg|png)");
    const std::vector<std::string> docs = Entries(Cell("Docs"));
    ASSERT_EQ(docs.size(), 5u) << Cell("Docs");
    EXPECT_TRUE(std::regex_match(docs[0], shared)) << docs[0];
    EXPECT_TRUE(std::regex_match(docs[1], shared)) << docs[1];
    EXPECT_EQ(docs[2], "http://x/y");
    EXPECT_EQ(docs[3], "gone.pdf");
    EXPECT_EQ(docs[4], "Media/Shared/00A1B2C3-00D4E5F6.jpg");
    const std::vector<std::string> docs2 = Entries(Cell("Docs2"));
    ASSERT_EQ(docs2.size(), 1u);
    EXPECT_TRUE(std::regex_match(docs2[0], shared)) << docs2[0];

    // The PNG goes unchanged; the photo as 1024 pixels on its long side,
    // close to ImageMagick's own resize.
    EXPECT_EQ(std::system(("cmp -s '" + Path("photo.png") + "' '" + Stored(docs[1]) + "'").c_str()), 0);
    const std::string photo = Stored(docs[0]);
    EXPECT_EQ(RunOutput("identify -format '%w %h' '" + photo + "'"), "1024 640");
    RunOutput("convert '" + Path("Media/p1.jpg") + "' -resize 1024x1024 '" + Path("ref.png") + "'");
    const std::string psnr = RunOutput("compare -metric PSNR '" + photo + "' '" + Path("ref.png") + "' null: 2>&1");
    EXPECT_GT(std::atof(psnr.c_str()), 30.0) << psnr;
    // Already in the cloud: nothing more to send.
    EXPECT_FALSE(helper.Init(layer, &record, true));
}

TEST_F(MediaHelperTest, RefusedUploadsStayLocalAndGoNextTime)
{
    Make("Media/p1.png", "-size 20x20 xc:red");
    SetCell("Docs", "p1.png");
    for (const char* mode : {"refuse", "500", "cut", "drop"}) {
        SCOPED_TRACE(mode);
        Fault("media_upload", mode);
        ASSERT_TRUE(helper.Init(layer, &record, true));
        EXPECT_EQ(helper.UploadShared(), 0);
        EXPECT_STREQ(Cell("Docs"), "Media/p1.png");
    }
    ASSERT_TRUE(helper.Init(layer, &record, true));
    EXPECT_EQ(helper.UploadShared(), 1);
    EXPECT_NE(std::string(Cell("Docs")).rfind("Media/Shared/", 0), std::string::npos);
    // An undecodable photo keeps its entry and says so.
    std::ofstream(Path("bad.jpg")) << "not a jpeg";
    SetCell("Docs2", "bad.jpg");
    ASSERT_TRUE(helper.Init(layer, &record, true));
    EXPECT_EQ(helper.UploadShared(), 0);
    EXPECT_STREQ(Cell("Docs2"), "bad.jpg");
    RunUiTasks();
    EXPECT_EQ(LastMessage(), "Jpeg resize is not succeed!");
}

TEST_F(MediaHelperTest, CloudFilesComeIntoTheProjectAndNowhereElse)
{
    Control("/control/media_put?project=P1&layer=L1&guid=00A1B2C3-00D4E5F7&extension=.jpg", "photo bytes");
    for (const char* guid : {"00A1B2C3-00D4E5F8", "00A1B2C3-00D4E5F9"})
        Control(std::string("/control/media_put?project=P1&layer=L1&guid=") + guid + "&extension=.jpg", "evil");
    SetCell("Docs", "00A1B2C3-00D4E5F7.jpg;../00A1B2C3-00D4E5F8.jpg;/tmp/00A1B2C3-00D4E5F9.jpg;local.jpg");
    ASSERT_TRUE(helper.Init(layer, &record, false));
    EXPECT_EQ(helper.items.size(), 1u);
    EXPECT_EQ(helper.DownLoadShared(), 1);
    EXPECT_EQ(ReadAll(Path("00A1B2C3-00D4E5F7.jpg")), "photo bytes");
    EXPECT_FALSE(fs::exists(fs::path(folder.Path()).parent_path() / "00A1B2C3-00D4E5F8.jpg"));
    EXPECT_FALSE(fs::exists("/tmp/00A1B2C3-00D4E5F9.jpg"));
    // Present now: nothing to fetch; and nothing at all with the setting off.
    EXPECT_FALSE(helper.Init(layer, &record, false));
    SettingsData::Get().app.SyncMedia.SetInt(0);
    Make("x.png", "-size 4x4 xc:red");
    SetCell("Docs2", "x.png");
    EXPECT_FALSE(helper.Init(layer, &record, true));
}

TEST_F(MediaHelperTest, RefreshStoresTheRewrittenRecordsAndTellsWhatMoved)
{
    Make("a.png", "-size 4x4 xc:red");
    SetCell("Docs", "a.png;00A1B2C3-00D4E5F7.png");
    Control("/control/media_put?project=P1&layer=L1&guid=00A1B2C3-00D4E5F7&extension=.png", "cloud bytes");
    ASSERT_TRUE(layer->table.AddRecord(record, 3));
    helper.RefreshMedia(map.get());
    RunUiTasks();
    EXPECT_EQ(LastMessage(), "Media files refreshed");
    EXPECT_EQ(LastMessage(true), "Uploaded: 1 - Downloaded: 1");
    Record stored;
    layer->table.Populate(stored);
    ASSERT_TRUE(layer->table.GetRecord(0, stored, false, nullptr));
    EXPECT_TRUE(std::regex_match(std::string(stored.values[layer->table.FindField("Docs")].GetText()),
        std::regex("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.png;00A1B2C3-00D4E5F7\\.png")));
    EXPECT_EQ(ReadAll(Path("00A1B2C3-00D4E5F7.png")), "cloud bytes");
}

// A chunk the service refuses in the middle of a file, however it refuses
// it, fails that file alone: its entry stays local, one message says so, no
// chunk goes twice, and the walk sends the next record's file. The next
// refresh sends the file whole.
TEST_F(MediaHelperTest, ARefusedChunkFailsItsFileAloneAndTheWalkGoesOn)
{
    const std::string big(1048576 + 10, 'a'); // two chunks
    struct Case {
        const char* mode;
        const char* body;
    } cases[] = {
        { "raw", R"({"success":false})" }, // HTTP 200, JSON false
        { "refuse", "" },                  // HTTP 200, "false" and a message
        { "drop", "" }, // the kept connection closed unanswered
    };
    const std::regex shared("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.dat");
    auto chunks = [&](size_t from) {
        const std::string dump = Path("bodies.json");
        WriteAll(dump, Control("/control/bodies"));
        return RunOutput("jq -r '[.[] | select(.path == \"media_upload\") | .body | fromjson | .chunk] | .["
            + std::to_string(from) + ":] | join(\" \")' '" + dump + "' | tr -d '\\n'");
    };
    auto docs = [&] {
        std::vector<std::string> out;
        Record row;
        layer->table.Populate(row);
        for (int i = 0; i < layer->table.GetRecordCount(); ++i)
            if (layer->table.GetRecord(i, row, false, nullptr))
                out.push_back(row.values[layer->table.FindField("Docs")].GetText());
        return out;
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string a = std::string("a_") + c.mode + ".dat";
        const std::string b = std::string("b_") + c.mode + ".dat";
        WriteAll(Path(a), big);
        WriteAll(Path(b), std::string("bytes of ") + b);
        for (const std::string& name : { a, b }) {
            SetCell("Docs", name.c_str());
            ASSERT_TRUE(layer->table.AddRecord(record, 3));
        }
        const int n = layer->table.GetRecordCount();
        Control("/control/fault", std::string(R"({"path":"media_upload","mode":")") + c.mode
                + R"(","skip":1,"body":)" + Quoted(c.body) + "}");
        const int start = LogCount();
        helper.RefreshMedia(map.get());
        RunUiTasks();
        EXPECT_EQ(chunks(sent), "1-2 2-2 1-1");
        sent += 3;
        std::vector<std::string> lists = docs();
        ASSERT_EQ(int(lists.size()), n);
        EXPECT_EQ(lists[n - 2], a);
        EXPECT_TRUE(std::regex_match(lists[n - 1], shared)) << lists[n - 1];
        const std::string told = "\n" + MessagesSince(start);
        int errors = 0;
        for (size_t at = told.find("\nMedia file upload error!|"); at != std::string::npos;
             at = told.find("\nMedia file upload error!|", at + 1))
            ++errors;
        EXPECT_EQ(errors, 1) << told;
        // The card says a file was left behind, and waits to be read.
        EXPECT_EQ(LastMessage(true), "Uploaded: 1 - Not uploaded: 1");
        EXPECT_EQ(LastKind(), LogWarning);

        helper.RefreshMedia(map.get());
        RunUiTasks();
        EXPECT_EQ(LastMessage(true), "Uploaded: 1");
        EXPECT_EQ(LastKind(), LogInformation);
        EXPECT_EQ(chunks(sent), "1-2 2-2");
        sent += 2;
        lists = docs();
        ASSERT_TRUE(std::regex_match(lists[n - 2], shared)) << lists[n - 2];
        EXPECT_TRUE(ReadAll(Stored(lists[n - 2])) == big); // 1 MiB: no dump of it
    }
}

TEST_F(MediaHelperTest, AKilledRefreshLeavesTheEntriesLocalAndTheNextOneSendsThem)
{
    Make("a.png", "-size 4x4 xc:red");
    Make("b.png", "-size 4x4 xc:blue");
    for (const char* name : {"a.png", "b.png"}) {
        SetCell("Docs", name);
        ASSERT_TRUE(layer->table.AddRecord(record, 3));
    }
    ASSERT_TRUE(layer->Save());
    // The second file's upload is held, and its process killed there.
    Control("/control/fault", "{\"path\":\"media_upload\",\"mode\":\"hold\",\"skip\":1}");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        helper.RefreshMedia(map.get());
        _exit(0);
    }
    bool held = false;
    for (int k = 0; k < 3000 && !held; ++k) {
        held = Control("/control/held") == "1";
        if (!held)
            usleep(20000);
    }
    ASSERT_TRUE(held);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    Control("/control/release");
    for (int k = 0; k < 3000 && Control("/control/held") == "1"; ++k)
        usleep(20000);

    // The restart: the layer as its file holds it, its lists still local.
    auto restarted = MakeMap();
    restarted->SetProjectPath((folder.Slash() + "Project.rvp").c_str());
    auto* again = new VectorShpDbf();
    restarted->Append(again);
    again->Source.SetText(layer->Source.GetText());
    again->ID.SetText("L1");
    again->Name.SetText("Trees");
    again->LastRefreshTime.SetReal(1.0);
    ASSERT_TRUE(again->Load(nullptr));
    const int docs = again->table.FindField("Docs");
    ASSERT_GE(docs, 0);
    again->table.fields[docs]->Type = ValueDocument;
    auto lists = [&] {
        std::vector<std::string> out;
        Record row;
        again->table.Populate(row);
        for (int i = 0; i < again->table.GetRecordCount(); ++i)
            if (again->table.GetRecord(i, row, false, nullptr))
                out.push_back(row.values[docs].GetText());
        return out;
    };
    EXPECT_EQ(lists(), (std::vector<std::string> {"a.png", "b.png"}));
    MediaHelper next;
    next.RefreshMedia(restarted.get());
    for (const std::string& list : lists())
        EXPECT_TRUE(std::regex_match(list, std::regex("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.png"))) << list;
}

// A refresh killed (SIGKILL) while the service holds each upload request in
// turn: the restart sends the same copies under the same names, so the
// service, the shared folder and the layer file (ogrinfo) hold each file
// once, whole (cmp).
TEST_F(MediaHelperTest, KilledAtEveryUploadEachFileIsStoredOnce)
{
    WriteAll(Path("a.dat"), std::string(1048576 + 10, 'a'));
    WriteAll(Path("b.dat"), "bytes of b");
    // Requests: the two chunks of a.dat, then the one of b.dat.
    for (int skip = 0; skip < 3; ++skip) {
        const std::string id = "K" + std::to_string(skip);
        SCOPED_TRACE(id);
        fs::remove_all(Path("Media/Shared"));
        const std::string source = Path(id + ".shp");
        auto made = MakeMap();
        made->ID.SetText("P1");
        made->SetProjectPath((folder.Slash() + "Project.rvp").c_str());
        auto* killed = new VectorShpDbf();
        made->Append(killed);
        killed->geomType = GeometryPoint;
        killed->table.AddField("Docs", ValueDocument, 254, 0, 0, nullptr, false);
        killed->Source.SetText(source.c_str());
        killed->Name.SetText(id.c_str());
        killed->ID.SetText(id.c_str());
        ASSERT_TRUE(killed->PrepareForCloud());
        killed->LastRefreshTime.SetReal(1.0);
        Record row;
        killed->table.Populate(row);
        for (const char* name : {"a.dat", "b.dat"}) {
            row.values[killed->table.FindField("Docs")].SetText(name);
            ASSERT_TRUE(killed->table.AddRecord(row, 3));
        }
        ASSERT_TRUE(killed->Save());
        Control("/control/fault", "{\"path\":\"media_upload\",\"mode\":\"hold\",\"skip\":" + std::to_string(skip) + "}");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            MediaHelper helper;
            helper.RefreshMedia(made.get());
            _exit(0);
        }
        bool held = false;
        for (int k = 0; k < 3000 && !held; ++k) {
            held = Control("/control/held") == "1";
            if (!held)
                usleep(20000);
        }
        EXPECT_TRUE(held);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // The held chunk is stored after its sender died.
        Control("/control/release");
        for (int k = 0; k < 3000 && Control("/control/held") == "1"; ++k)
            usleep(20000);

        auto restarted = MakeMap();
        restarted->ID.SetText("P1");
        restarted->SetProjectPath((folder.Slash() + "Project.rvp").c_str());
        auto* again = new VectorShpDbf();
        restarted->Append(again);
        again->Source.SetText(source.c_str());
        again->ID.SetText(id.c_str());
        again->Name.SetText(id.c_str());
        again->LastRefreshTime.SetReal(1.0);
        ASSERT_TRUE(again->Load(nullptr));
        const int docs = again->table.FindField("Docs");
        ASSERT_GE(docs, 0);
        again->table.fields[docs]->Type = ValueDocument;
        MediaHelper next;
        next.RefreshMedia(restarted.get());

        const std::string info = RunOutput("ogrinfo -ro -al -q '" + source + "' | sed -n 's/^ *Docs (String) = //p'");
        std::vector<std::string> lists;
        for (size_t at = 0, end; (end = info.find('\n', at)) != std::string::npos; at = end + 1)
            lists.push_back(info.substr(at, end - at));
        ASSERT_EQ(lists.size(), 2u) << info;
        const std::string stored = Control("/control/media_list");
        for (size_t k = 0; k < 2; ++k) {
            const std::string& entry = lists[k];
            ASSERT_TRUE(std::regex_match(entry, std::regex("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.dat"))) << entry;
            const std::string title = DocList::Title(entry.c_str());
            WriteAll(Path("got.dat"), Control("/control/media?project=P1&layer=" + id + "&guid=" + title
                                          + "&extension=.dat"));
            EXPECT_EQ(std::system(("cmp -s '" + Path("got.dat") + "' '" + Path(k == 0 ? "a.dat" : "b.dat") + "'").c_str()), 0)
                << entry;
            EXPECT_NE(stored.find("P1/" + id + "/" + title + ".dat"), std::string::npos) << stored;
        }
        // Each file once on the service and once in the shared folder.
        size_t mine = 0;
        for (size_t at = stored.find("P1/" + id + "/"); at != std::string::npos; at = stored.find("P1/" + id + "/", at + 1))
            ++mine;
        EXPECT_EQ(mine, 2u) << stored;
        std::vector<std::string> shared;
        for (const auto& e : fs::directory_iterator(Path("Media/Shared")))
            shared.push_back(e.path().filename().string());
        EXPECT_EQ(shared.size(), 2u) << ::testing::PrintToString(shared);
    }
}

} // namespace

// Lists come from other devices too: an entry reaches the service only when
// its file, links resolved, lies in the data tree the user works in, unless
// the user picked the file in this session. Other entries stay as they were
// and are named in the message list.
TEST_F(MediaHelperTest, UploadsOnlyFilesOfTheDataTreeOrPickedByTheUser)
{
    const std::string work = InWorkingFolder();
    Make("Work/Photos/p1.png", "-size 4x4 xc:red");
    Make("Work/Proj/Media/in.png", "-size 4x4 xc:blue");
    Make("secret.png", "-size 4x4 xc:black");
    Make("chosen.png", "-size 4x4 xc:green");
    fs::create_symlink(Path("secret.png"), work + "Proj/Media/link.png");
    SetCell("Docs", "../Photos/p1.png;in.png;../../secret.png;link.png");
    ASSERT_TRUE(helper.Init(layer, &record, true));
    EXPECT_EQ(helper.items.size(), 2u);
    EXPECT_EQ(helper.UploadShared(), 2);
    const std::regex shared("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.png");
    const std::vector<std::string> docs = Entries(Cell("Docs"));
    ASSERT_EQ(docs.size(), 4u) << Cell("Docs");
    EXPECT_TRUE(std::regex_match(docs[0], shared)) << docs[0];
    EXPECT_TRUE(std::regex_match(docs[1], shared)) << docs[1];
    EXPECT_EQ(docs[2], "../../secret.png");
    EXPECT_EQ(docs[3], "link.png");
    RunUiTasks();
    EXPECT_EQ(LastMessage(), "Document entry skipped");
    EXPECT_EQ(LastMessage(true), "link.png");

    // Browsed to by the user: the choice is theirs, wherever the file is.
    DocumentPanel panel;
    panel.baseFolder.Set((work + "Proj/").c_str());
    ASSERT_TRUE(panel.AddFromBrowse(Path("chosen.png").c_str()));
    EXPECT_STREQ(panel.listText.GetText(), "../../chosen.png");
    SetCell("Docs2", panel.listText.GetText());
    ASSERT_TRUE(helper.Init(layer, &record, true));
    EXPECT_EQ(helper.UploadShared(), 1);
    const std::vector<std::string> docs2 = Entries(Cell("Docs2"));
    ASSERT_EQ(docs2.size(), 1u);
    EXPECT_TRUE(std::regex_match(docs2[0], shared)) << docs2[0];
    EXPECT_EQ(Entries(Cell("Docs"))[2], "../../secret.png");
}

// A download lands where a link inside the project leads only when that is
// still inside the data tree.
TEST_F(MediaHelperTest, DownloadsNeverFollowALinkOutOfTheDataTree)
{
    const std::string work = InWorkingFolder();
    fs::create_directories(Path("outside"));
    fs::create_symlink(Path("outside"), work + "Proj/Media");
    fs::create_directories(work + "Photos");
    fs::create_symlink(work + "Photos", work + "Proj/Pictures");
    Control("/control/media_put?project=P1&layer=L1&guid=00A1B2C3-00D4E5F7&extension=.jpg", "photo bytes");
    Control("/control/media_put?project=P1&layer=L1&guid=00A1B2C3-00D4E5F8&extension=.jpg", "photo bytes");
    SetCell("Docs", "Media/00A1B2C3-00D4E5F7.jpg;Pictures/00A1B2C3-00D4E5F8.jpg");
    ASSERT_TRUE(helper.Init(layer, &record, false));
    EXPECT_EQ(helper.items.size(), 1u);
    EXPECT_EQ(helper.DownLoadShared(), 1);
    EXPECT_EQ(ReadAll(work + "Photos/00A1B2C3-00D4E5F8.jpg"), "photo bytes");
    EXPECT_FALSE(fs::exists(Path("outside/00A1B2C3-00D4E5F7.jpg")));
    RunUiTasks();
    EXPECT_EQ(LastMessage(), "Document entry skipped");
}
