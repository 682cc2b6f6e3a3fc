#include "tables/DocumentShare.h"
#include "tables/DocumentPanel.h"

#include "features/Field.h"
#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/Core.h"
#include "foundation/HttpClient.h"
#include "layers/Map.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool Online()
{
    return true;
}

void Write(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kId = "5F3A9C1E-00000001";

} // namespace

class DocumentShareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestSupport::TempFolder root;
        static TestSupport::TestCertificates made(root.Path());
        certs = &made;
    }

    void SetUp() override
    {
        ASSERT_TRUE(certs->ok);
        server = std::make_unique<TestSupport::LocalHttpServer>(certs->certFile, certs->keyFile,
            std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_cloud_server.py");
        ASSERT_TRUE(server->Running());
        SetNetworkCheck(Online);
        SetHttpCaFile(certs->caFile.c_str());
        base = folder.Slash() + "project/";
        layer.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
        layer.table.AddField("RVID", ValueString, 40, 0, 0, nullptr, false);
        layer.table.Populate(record);
        record.values[1].SetText(kId);
        layer.LastRefreshTime.SetReal(45000.5);
    }

    void TearDown() override
    {
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
        server.reset();
        ReleaseBusyFlag();
    }

    std::string Control(const std::string& path, const std::string& json = {})
    {
        String response;
        String body(json.c_str());
        body.SetLength(body.GetLength());
        const std::string url = server->Url(path, "https");
        const bool ok = json.empty() ? HttpGet(url.c_str(), "", "", response, TransferLimits::kCloudReply)
                                     : HttpPost(url.c_str(), body, response, TransferLimits::kCloudReply);
        EXPECT_TRUE(ok) << path;
        return std::string(response.GetData() ? response.GetData() : "", size_t(response.GetCount()));
    }
    // The names the service holds, in the order they arrived.
    std::string Uploaded()
    {
        std::string dump = folder.Slash() + "documents.json";
        Write(dump, Control("/control/documents"));
        return TestFiles::RunCommand("jq -r '[.[] | .name] | join(\",\")' '" + dump + "' | tr -d '\\n'");
    }

    DocumentShare::Job MakeJob(const std::vector<std::pair<std::string, int>>& items)
    {
        DocumentShare::Job job;
        job.baseFolder.Set(base.c_str());
        job.recordId = DocumentShare::RecordId(&layer, record);
        job.serviceUrl.Set(server->Url("/en/api/", "https").c_str());
        for (const auto& [text, mark] : items) {
            DocumentShare::Item item;
            item.text.Set(text.c_str());
            item.mark = mark;
            job.items.push_back(item);
        }
        return job;
    }

    // Runs the interface thread's tasks until the share has handed back.
    static bool WaitForShare()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (BusyFlagHeld() && std::chrono::steady_clock::now() < deadline) {
            RunUiTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !BusyFlagHeld();
    }

    static TestSupport::TestCertificates* certs;
    std::unique_ptr<TestSupport::LocalHttpServer> server;
    TestSupport::TempFolder folder;
    std::string base;
    VectorShpDbf layer;
    Record record;
};

TestSupport::TestCertificates* DocumentShareTest::certs = nullptr;

TEST_F(DocumentShareTest, LocalDocumentsTakeTheRecordsNameAndReachTheService)
{
    const std::string id = kId;
    Write(base + "docs/a.jpg", "aaa");
    Write(base + "docs/b.jpg", "bbbb");
    Write(base + "docs/" + id + "_7.png", "named");
    Write(base + "docs/m.jpg", "marked");
    Write(base + "notes", "no extension");
    Write(base + "my.folder/c", "dot in the folder");
    Write(folder.Slash() + "outside.jpg", "outside");
    DocumentShare::Job job = MakeJob({ { "docs/a.jpg", 0 }, { "http://example.com/y.jpg", 0 },
        { "docs/" + id + "_7.png", 0 }, { "docs/b.jpg", 0 }, { "docs/m.jpg", 1 }, { "../outside.jpg", 0 },
        { "docs/../docs/a.jpg", 0 }, { "missing.jpg", 0 }, { "notes", 0 }, { "my.folder/c", 0 }, { "", 0 } });
    ASSERT_EQ(job.recordId, kId);
    const String list = DocumentShare::ShareItems(job);

    const std::string expected = "docs/" + id + "_1.jpg;http://example.com/y.jpg;docs/" + id + "_7.png;docs/" + id +
        "_2.jpg;docs/m.jpg;../outside.jpg;docs/../docs/a.jpg;missing.jpg;" + id + "_1;my.folder/" + id + "_1;";
    EXPECT_STREQ(list.GetText(), expected.c_str());
    EXPECT_EQ(Read(base + "docs/" + id + "_1.jpg"), "aaa");
    EXPECT_EQ(Read(base + "docs/" + id + "_2.jpg"), "bbbb");
    EXPECT_EQ(Read(base + "docs/m.jpg"), "marked");
    EXPECT_EQ(Read(folder.Slash() + "outside.jpg"), "outside");
    EXPECT_FALSE(fs::exists(base + "docs/a.jpg"));
    EXPECT_EQ(Uploaded(), id + "_1.jpg," + id + "_2.jpg," + id + "_1," + id + "_1");
    const bool named[] = { true, false, false, true, false, false, false, false, true, true, false };
    for (size_t i = 0; i < job.items.size(); ++i)
        EXPECT_EQ(job.items[i].named, named[i]) << i;
}

// A link inside the folder that leads out of it is neither renamed nor sent:
// what it leads to is no document of this project.
TEST_F(DocumentShareTest, ALinkOutOfTheFolderIsNotShared)
{
    Write(folder.Slash() + "outside.jpg", "outside");
    fs::create_directories(base + "docs");
    fs::create_symlink(folder.Slash() + "outside.jpg", base + "docs/l.jpg");
    DocumentShare::Job job = MakeJob({ { "docs/l.jpg", 0 } });
    EXPECT_STREQ(DocumentShare::ShareItems(job).GetText(), "docs/l.jpg");
    EXPECT_TRUE(fs::is_symlink(base + "docs/l.jpg"));
    EXPECT_EQ(Uploaded(), "");
    EXPECT_FALSE(job.items[0].named);
}

TEST_F(DocumentShareTest, AFailedUploadPutsTheFileBack)
{
    Write(base + "a.jpg", "aaa");
    Write(base + "b.jpg", "bbb");
    Control("/control/fault", R"({"path":"file_postupload_test","mode":"500"})");
    DocumentShare::Job job = MakeJob({ { "a.jpg", 0 }, { "b.jpg", 0 } });
    const String list = DocumentShare::ShareItems(job);
    // The first failed and kept its name; the second took the free name.
    EXPECT_STREQ(list.GetText(), (std::string("a.jpg;") + kId + "_1.jpg").c_str());
    EXPECT_EQ(Read(base + "a.jpg"), "aaa");
    EXPECT_EQ(Read(base + kId + "_1.jpg"), "bbb");
    EXPECT_FALSE(job.items[0].named);
    // A later share retries it.
    EXPECT_STREQ(DocumentShare::ShareItems(job).GetText(), (std::string(kId) + "_2.jpg;" + kId + "_1.jpg").c_str());
    EXPECT_EQ(Uploaded(), std::string(kId) + "_1.jpg," + kId + "_2.jpg");
}

// The walk's documents share one connection: one the service drops fails
// its document alone, no request goes out twice, and the next document
// arrives whole on a fresh connection. A "100 Continue" before the drop is
// no answer either.
TEST_F(DocumentShareTest, ADroppedConnectionFailsOneDocumentAndTheWalkGoesOn)
{
    struct Case {
        const char* step; // the request of the first document that is dropped
        const char* mode;
        const char* sent; // every request, in order: Pre-, Main-, Post-upload
    } cases[] = {
        { "file_preupload_test", "drop", "P PMMQ" },
        { "file_mainupload_test", "drop", "PM PMMQ" },
        { "file_postupload_test", "drop", "PMQ PMMQ" },
        { "file_mainupload_test", "interim", "PM PMMQ" },
    };
    std::string all;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.mode);
        const std::string dir = "walk" + std::to_string(n++) + "/";
        std::string second(1500000, '\0');
        for (size_t i = 0; i < second.size(); ++i)
            second[i] = char((i * 7 + size_t(n)) % 251);
        Write(base + dir + "a.jpg", "aaa");
        Write(base + dir + "b.jpg", second);
        const std::string before = Control("/control/steps");
        Control("/control/fault", std::string(R"({"path":")") + c.step + R"(","mode":")" + c.mode + R"("})");
        DocumentShare::Job job = MakeJob({ { dir + "a.jpg", 0 }, { dir + "b.jpg", 0 } });
        EXPECT_STREQ(DocumentShare::ShareItems(job).GetText(), (dir + "a.jpg;" + dir + kId + "_1.jpg").c_str());
        EXPECT_TRUE(job.items[0].failed);
        EXPECT_FALSE(job.items[1].failed);
        EXPECT_EQ(Read(base + dir + "a.jpg"), "aaa");
        EXPECT_TRUE(Read(base + dir + kId + "_1.jpg") == second); // 1.5 MB: no dump of it

        const std::string dump = folder.Slash() + "steps.json";
        Write(dump, Control("/control/steps"));
        // "[[step, size], ...]": one bracket more than steps.
        const std::string skip = std::to_string(std::count(before.begin(), before.end(), '[') - 1);
        EXPECT_EQ(TestFiles::RunCommand("jq -r '.[" + skip + ":] | map(.[0] | if . == \"file_preupload_test\" then "
                      "\" P\" elif . == \"file_mainupload_test\" then \"M\" else \"Q\" end) | join(\"\")' '" +
                      dump + "' | tr -d '\\n'"),
            std::string(" ") + c.sent);
        // What the service put together is the file (sha256sum).
        Write(dump, Control("/control/documents"));
        EXPECT_EQ(TestFiles::RunCommand("jq -r '.[-1].sha256' '" + dump + "' | tr -d '\\n'"),
            TestFiles::RunCommand(
                "sha256sum '" + base + dir + kId + "_1.jpg' | cut -c1-64 | tr -d '\\n'"));
        all += (all.empty() ? "" : ",") + std::string(kId) + "_1.jpg";
    }
    EXPECT_EQ(Uploaded(), all);
}

TEST_F(DocumentShareTest, RecordsThatCannotNameFilesShareNothing)
{
    Write(base + "a.jpg", "aaa");
    struct Case {
        const char* value;
        double refreshed;
        const char* fieldName;
        const char* alias;
        bool shared;
    } cases[] = {
        { kId, 0, "RVID", "", false }, // never synchronised
        { "", 1, "RVID", "", false },
        { "a/b", 1, "RVID", "", false },
        { "..", 1, "RVID", "", false },
        { kId, 1, "Other", "", false },
        { kId, 1, "Azonosito", "rvid", true },
        { kId, 1, "rvid", "", true },
    };
    for (const Case& c : cases) {
        VectorShpDbf other;
        other.table.AddField(c.fieldName, ValueString, 40, 0, 0, nullptr, false)->Alias.Set(c.alias);
        other.LastRefreshTime.SetReal(c.refreshed);
        Record r;
        other.table.Populate(r);
        r.values[0].SetText(c.value);
        const String id = DocumentShare::RecordId(&other, r);
        EXPECT_EQ(!id.IsEmpty(), c.shared) << c.value << " " << c.fieldName;
    }
    EXPECT_TRUE(DocumentShare::RecordId(nullptr, record).IsEmpty());
    DocumentShare::Job job = MakeJob({ { "a.jpg", 0 } });
    job.recordId.Clear();
    EXPECT_STREQ(DocumentShare::ShareItems(job).GetText(), "a.jpg");
    EXPECT_EQ(Read(base + "a.jpg"), "aaa");
    EXPECT_EQ(Uploaded(), "");
}

TEST_F(DocumentShareTest, TheWorkerHoldsTheBusyFlagAndHandsResultsBack)
{
    RecordingCore core;
    Write(base + "a.jpg", "aaa");
    bool done = false;
    String got;
    bool busyInDone = false;
    auto finish = [&](const DocumentShare::Job& job, const String& list) {
        done = true;
        got = list;
        busyInDone = BusyFlagHeld();
        EXPECT_TRUE(job.items[0].named);
    };
    // Held by another job: nothing starts.
    ASSERT_TRUE(TakeBusyFlag());
    EXPECT_FALSE(DocumentShare::StartShare(MakeJob({ { "a.jpg", 0 } }), finish));
    ReleaseBusyFlag();
    EXPECT_TRUE(fs::exists(base + "a.jpg"));

    ASSERT_TRUE(DocumentShare::StartShare(MakeJob({ { "a.jpg", 0 } }), finish));
    EXPECT_TRUE(BusyFlagHeld());
    // The interface thread's side: the results come as a task.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        RunUiTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done);
    // The results land in the task that frees the flag.
    EXPECT_FALSE(busyInDone);
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_STREQ(got.GetText(), (std::string(kId) + "_1.jpg").c_str());
    const std::vector<std::string> calls = core.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StartSyncProgress Uploading documents ...  1 12"), calls.end());
}

namespace {

DocumentPanel::ToolButton* FindTool(Panel* parent, int kind)
{
    for (::Control* c = parent->firstChild; c; c = c->next) {
        if (auto* tool = dynamic_cast<DocumentPanel::ToolButton*>(c); tool && tool->kind == kind)
            return tool;
        if (auto* panel = dynamic_cast<Panel*>(c))
            if (DocumentPanel::ToolButton* inner = FindTool(panel, kind))
                return inner;
    }
    return nullptr;
}

} // namespace

TEST_F(DocumentShareTest, ThePanelsShareButtonRenamesItsRows)
{
    RecordingCore core;
    core.webApiUrl = server->Url("/en/api/", "https");
    Map map;
    Write(base + "Project.rvp", "Begin Project\nEnd Project\n");
    map.SetProjectPath((base + "Project.rvp").c_str());
    auto* trees = new VectorShpDbf;
    map.Append(trees);
    trees->Edit.SetInt(1);
    trees->table.AddField("RVID", ValueString, 40, 0, 0, nullptr, false);
    trees->table.Populate(trees->activeRecord);
    trees->activeRecord.values[0].SetText(kId);
    trees->LastRefreshTime.SetReal(45000.5);
    Write(base + "a.jpg", "aaa");
    Write(base + "m.jpg", "marked");
    Write(base + "b.jpg", "bbb");
    const std::string id = kId;

    DocumentPanel panel;
    panel.SetDocumentPanel("a.jpg;m.jpg;http://example.com/y.jpg", trees, false, 200);
    static_cast<DocumentPanel::ItemContent*>(panel.itemList->firstChild->next)->marked = 1;
    DocumentPanel::ToolButton* share = FindTool(&panel, 6);
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(share->Click(0, 0));
    // Held: a second press starts nothing.
    EXPECT_FALSE(share->Click(0, 0));
    // An address typed while the worker runs stays in the list.
    panel.AddUrl("http://example.com/z.jpg");
    // Saved mid-share, the record would name files being renamed: refused.
    Property cell;
    cell.DefineText(ValueDocument, "before", "Docs", "Docs", "", nullptr);
    EXPECT_FALSE(panel.Save(&cell));
    EXPECT_STREQ(cell.GetText(), "before");
    ASSERT_TRUE(WaitForShare());
    ASSERT_TRUE(panel.Save(&cell));
    EXPECT_STREQ(cell.GetText(), panel.listText.GetText());
    EXPECT_STREQ(panel.listText.GetText(),
        (id + "_1.jpg;m.jpg;http://example.com/y.jpg;http://example.com/z.jpg;").c_str());
    std::vector<std::string> rows;
    for (::Control* c = panel.itemList->firstChild; c; c = c->next)
        rows.push_back(static_cast<DocumentPanel::ItemContent*>(c)->name.GetText());
    EXPECT_EQ(rows, (std::vector<std::string> { id + "_1.jpg", "m.jpg", "http://example.com/y.jpg",
                        "http://example.com/z.jpg" }));
    EXPECT_EQ(Read(base + id + "_1.jpg"), "aaa");
    EXPECT_EQ(Read(base + "m.jpg"), "marked");

    // Closed unsaved before the hand-back: the file is shared, then takes its
    // old name back, the one the record still holds.
    auto* closed = new DocumentPanel;
    closed->SetDocumentPanel("b.jpg", trees, false, 200);
    ASSERT_TRUE(FindTool(closed, 6)->Click(0, 0));
    delete closed;
    ASSERT_TRUE(WaitForShare());
    EXPECT_EQ(Read(base + "b.jpg"), "bbb");
    EXPECT_FALSE(fs::exists(base + id + "_2.jpg"));
    EXPECT_EQ(Uploaded(), id + "_1.jpg," + id + "_2.jpg");
}
