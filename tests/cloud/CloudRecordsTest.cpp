// Record batches both ways against the fake service.
#include "CloudFixture.h"

#include "foundation/File.h"
#include "foundation/LogWriter.h"

#include <set>

namespace CloudTest {

namespace {

// Puts records changed by another device on the service.
std::string PutJson(const std::vector<std::pair<std::string, std::string>>& records, const char* name)
{
    std::string json = "{\"project\":\"P1\",\"layer\":\"L1\",\"fields\":\"Name,Number,RVOWNER\",\"records\":[";
    for (size_t k = 0; k < records.size(); ++k) {
        json += std::string(k ? "," : "") + "{\"id\":\"" + records[k].first + "\",\"action\":\"" + records[k].second
            + "\",\"values\":\"[\\\"" + name + "\\\",7,null]\",\"geometry\":\"point:[5,6]\"}";
    }
    return json + "]}";
}

void SetAction(VectorShpDbf& layer, const char* id, const char* name, const char* action)
{
    CloudFixture::AddPointFor(layer, id, name, 1, 1.0, WriteLoad);
    Table& t = layer.table;
    Record r;
    t.Populate(r);
    const int last = t.GetRecordCount() - 1;
    ASSERT_TRUE(t.GetRecord(last, r, true, nullptr));
    r.values[t.FindField("RVACTION")].SetText(action);
    ASSERT_TRUE(t.UpdateRecord(last, r, WriteLoad, false));
}

} // namespace

TEST_F(CloudFixture, RemoteChangesMeetLocalMarksByTheActionTable)
{
    // Local marks I, U, D, O on four records; the service sends one remote
    // action for all of them and for a record this device never had.
    struct Expect {
        const char* id;
        bool present;
        const char* name;
        const char* action;
    };
    struct Case {
        const char* remote;
        std::vector<Expect> rows;
    } cases[] = {
        {"I", {{"LI", true, "local", "I"}, {"LU", true, "local", "U"}, {"LD", true, "local", "D"},
                  {"LO", true, "local", "O"}, {"NEW", true, "remote", "O"}}},
        {"U", {{"LI", true, "remote", "O"}, {"LU", true, "local", "U"}, {"LD", true, "local", "D"},
                  {"LO", true, "remote", "O"}, {"NEW", true, "remote", "O"}}},
        {"D", {{"LI", false, "", ""}, {"LU", true, "local", "U"}, {"LD", false, "", ""}, {"LO", false, "", ""},
                  {"NEW", false, "", ""}}},
        {"", {{"LI", true, "remote", "O"}, {"LU", true, "remote", "O"}, {"LD", true, "remote", "O"},
                 {"LO", true, "remote", "O"}, {"NEW", true, "remote", "O"}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        auto owner = MakeMap();
        VectorShpDbf& layer = MakeLayer("table" + std::to_string(round++) + ".shp", "L1", owner.get());
        SetAction(layer, "LI", "local", "I");
        SetAction(layer, "lu", "local", "U"); // ids match ignoring case
        SetAction(layer, "LD", "local", "D");
        SetAction(layer, "LO", "local", "O");
        Control("/control/put",
            PutJson({{"LI", c.remote}, {"LU", c.remote}, {"LD", c.remote}, {"LO", c.remote}, {"NEW", c.remote}},
                "remote"));
        SyncFieldIndex index;
        String stamp;
        EXPECT_EQ(Cloud::DownloadRecords(index, "P1", "L1", "2030-01-01 00:00:00", &layer, stamp, false),
            Cloud::RecordsDownload::Done)
            << c.remote;
        EXPECT_FALSE(stamp.IsEmpty());
        auto rows = Rows(layer);
        for (const Expect& e : c.rows) {
            std::string key = e.id;
            if (key == "LU")
                key = rows.count("lu") ? "lu" : "LU";
            ASSERT_EQ(rows.count(key) == 1, e.present) << c.remote << " " << e.id;
            if (!e.present)
                continue;
            EXPECT_EQ(rows[key].name, e.name) << c.remote << " " << e.id;
            EXPECT_EQ(rows[key].action, e.action) << c.remote << " " << e.id;
        }
    }
    // A local edit the service overrode is named in the cloud log.
    std::string log = RunOutput("cat '" + std::string(DataRoot().GetText()) + "rvCloudLog.txt'");
    EXPECT_NE(log.find("LocalEditReplaced: table3.shp LU"), std::string::npos);
}

// The field editor's moves (up, down, to a chosen place) rewrite every row:
// the rows the service holds are sent again, and a row waiting for its
// deletion is still deleted on the service by the next upload.
TEST_F(CloudFixture, FieldMovesLeavePendingDeletionsToTheUpload)
{
    struct Move {
        const char* what;
        int from, to; // -1: the last place
    } moves[] = {{"up", 1, 0}, {"down", 0, 1}, {"to the end", 0, -1}};
    int round = 0;
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        const std::string id = "M" + std::to_string(round);
        auto owner = MakeMap();
        VectorShpDbf& layer = MakeLayer("moves" + std::to_string(round++) + ".shp", id.c_str(), owner.get());
        for (const char* rid : {"LIVE", "EDIT", "GONE"})
            AddPointFor(layer, rid, "first", 1, 1.0, WriteUser);
        ASSERT_TRUE(Cloud::UploadRecords("P1", id.c_str(), layer.table, false));
        Table& t = layer.table;
        Record r;
        t.Populate(r);
        ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
        r.values[t.FindField("Number")].SetInt(2);
        ASSERT_TRUE(t.UpdateRecord(1, r, WriteUser, false));
        ASSERT_TRUE(t.DeleteRecord(2, WriteAction));

        ASSERT_TRUE(layer.MoveField(m.from, m.to < 0 ? t.GetFieldCount() - 1 : m.to));
        auto rows = Rows(layer);
        EXPECT_EQ(rows["LIVE"].action, "U");
        EXPECT_EQ(rows["EDIT"].action, "U");
        EXPECT_EQ(rows["GONE"].action, "D");

        ASSERT_TRUE(Cloud::UploadRecords("P1", id.c_str(), layer.table, false));
        EXPECT_EQ(Store(id), (std::map<std::string, std::string>{{"EDIT", "U"}, {"GONE", "D"}, {"LIVE", "U"}}));
        rows = Rows(layer);
        EXPECT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows.count("GONE"), 0u);
        EXPECT_EQ(rows["EDIT"].number, 2);
        EXPECT_EQ(rows["LIVE"].action, "O");
    }
}

TEST_F(CloudFixture, RefusedSecondBatchKeepsTheRestMarkedAndARetrySendsEachOnce)
{
    VectorShpDbf& layer = MakeLayer("many.shp");
    const int count = 1500;
    for (int k = 0; k < count; ++k)
        AddPointFor(layer, ("ID" + std::to_string(k)).c_str(), "a name long enough to fill the batches quickly", k,
            k, WriteUser);
    Fault("cloud/commit_data", "refuse", 1);
    EXPECT_FALSE(Cloud::UploadRecords("P1", "L1", layer.table, false));
    auto rows = Rows(layer);
    int accepted = 0;
    for (auto& [id, row] : rows)
        accepted += row.action == "O";
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, count);
    EXPECT_EQ(Store().size(), size_t(accepted));

    EXPECT_TRUE(Cloud::UploadRecords("P1", "L1", layer.table, false));
    for (auto& [id, row] : Rows(layer))
        EXPECT_EQ(row.action, "O") << id;
    auto store = Store();
    EXPECT_EQ(store.size(), size_t(count));
    // Every batch kept near the limit; nothing left to send afterwards.
    auto paths = CheckedBodies();
    EXPECT_GE(paths.size(), 3u);
    EXPECT_TRUE(Cloud::UploadRecords("P1", "L1", layer.table, false));
    EXPECT_EQ(CheckedBodies().size(), paths.size());
}

TEST_F(CloudFixture, FailedExchangesLoseNoRecordAndARetryConverges)
{
    SetHttpTimeouts(2000, 2000, 2000, 1500);
    VectorShpDbf& layer = MakeLayer("faults.shp");
    const char* modes[] = {"refuse", "500", "html", "cut", "drop", "stall"};
    const char* paths[] = {"cloud/update_data", "cloud/commit_data"};
    int n = 0;
    std::set<std::string> ids;
    for (const char* path : paths) {
        for (const char* mode : modes) {
            std::string id = "F" + std::to_string(n++);
            ids.insert(id);
            AddPointFor(layer, id.c_str(), mode, n, n, WriteUser);
            const double before = layer.LastRefreshTime.GetReal();
            Fault(path, mode);
            SyncFieldIndex index;
            // The layer file is written all the same.
            EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved) << path << " " << mode;
            EXPECT_EQ(layer.LastRefreshTime.GetReal(), before) << path << " " << mode;
            EXPECT_EQ(Rows(layer)[id].action, "I") << path << " " << mode;
            if (std::string(mode) == "stall")
                Control("/control/release");
            EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
            EXPECT_GT(layer.LastRefreshTime.GetReal(), before) << path << " " << mode;
        }
    }
    auto store = Store();
    auto rows = Rows(layer);
    EXPECT_EQ(store.size(), ids.size());
    for (const std::string& id : ids) {
        EXPECT_EQ(store.count(id), 1u) << id;
        EXPECT_EQ(rows[id].action, "O") << id;
    }
    // The file holds each record once.
    std::string info = RunOutput("ogrinfo -al -q '" + folder.Slash() + "faults.shp' 2>&1");
    for (const std::string& id : ids) {
        const std::string line = "RVID (String) = " + id + "\n";
        size_t first = info.find(line);
        EXPECT_NE(first, std::string::npos) << id << "\n" << info;
        EXPECT_EQ(info.find(line, first + 1), std::string::npos) << id;
    }
    for (const std::string& p : CheckedBodies())
        EXPECT_NE(p.rfind("BAD", 0), 0u) << p;
}

TEST_F(CloudFixture, FailedLayerWriteKeepsTheOldFileAndTheMarks)
{
    VectorShpDbf& layer = MakeLayer("disk.shp");
    AddPointFor(layer, "A1", "first", 1, 1, WriteUser);
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    AddPointFor(layer, "A2", "second", 2, 2, WriteUser);
    // The disk fails: the edit is not on disk, so nothing goes to the
    // service either. The cloud log is kept out of the fault's count.
    CloseLogFiles();
    String root(DataRoot().GetText());
    SetDataRoot("");
    const size_t sent = CheckedBodies().size();
    File::FailNth(File::FaultFlush, 1);
    EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::LayerFailed);
    File::ClearFaults();
    SetDataRoot(root.GetText());
    EXPECT_EQ(CheckedBodies().size(), sent);
    EXPECT_EQ(Rows(layer)["A2"].action, "I");
    EXPECT_EQ(Store().count("A2"), 0u);
    EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    const std::string after = RunOutput("ogrinfo -al -q '" + folder.Slash() + "disk.shp' 2>&1");
    EXPECT_NE(after.find("RVID (String) = A2"), std::string::npos) << after;
    EXPECT_EQ(Store().count("A2"), 1u);
}

// The cloud log traces the exchanges with the service: a local layer's save
// has none and adds no line, while a cloud layer's save still does.
TEST_F(CloudFixture, ALocalLayerSaveWritesNothingToTheCloudLog)
{
    auto* local = new VectorShpDbf();
    map->Append(local);
    local->geomType = GeometryPoint;
    local->Coordinates3d.SetInt(0);
    local->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
    local->table.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
    local->Source.SetText((folder.Slash() + "local.shp").c_str());
    AddPointFor(*local, nullptr, "here", 1, 1, WriteUser);
    VectorShpDbf& cloud = MakeLayer("traced.shp");
    AddPointFor(cloud, "T1", "there", 2, 2, WriteUser);
    const std::string logPath = std::string(DataRoot().GetText()) + "rvCloudLog.txt";
    Cloud::Log("Mark"); // the log exists, with what came before
    const std::string before = ReadAll(logPath);
    const size_t sent = CheckedBodies().size();
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, local, nullptr), EditSave::Saved);
    EXPECT_EQ(ReadAll(logPath), before);
    EXPECT_EQ(CheckedBodies().size(), sent);
    const std::string info = RunOutput("ogrinfo -ro -al -q '" + folder.Slash() + "local.shp' 2>&1");
    EXPECT_NE(info.find("Name (String) = here"), std::string::npos) << info;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &cloud, nullptr), EditSave::Saved);
    const std::string after = ReadAll(logPath);
    ASSERT_GT(after.size(), before.size());
    EXPECT_NE(after.find("SaveVectorLayer Begin", before.size()), std::string::npos) << after.substr(before.size());
}

TEST_F(CloudFixture, TwoDevicesEditOneLayerAndConverge)
{
    VectorShpDbf& a = MakeLayer("deviceA.shp");
    auto otherMap = MakeMap();
    VectorShpDbf& b = MakeLayer("deviceB.shp", "L1", otherMap.get());
    SyncFieldIndex ia, ib;
    AddPointFor(a, "R1", "one", 1, 1, WriteUser);
    AddPointFor(a, "R2", "two", 2, 2, WriteUser);
    AddPointFor(a, "R3", "three", 3, 3, WriteUser);
    ASSERT_EQ(Cloud::SaveVectorLayer(ia, &a, nullptr), EditSave::Saved);
    ASSERT_EQ(Cloud::SaveVectorLayer(ib, &b, nullptr), EditSave::Saved);
    ASSERT_EQ(Rows(b).size(), 3u);

    // B edits R1 and deletes R2; A adds R4 and edits R3.
    auto edit = [](VectorShpDbf& layer, const char* id, const char* name) {
        Table& t = layer.table;
        Record r;
        t.Populate(r);
        for (int i = 0; i < t.GetRecordCount(); ++i) {
            if (t.GetRecord(i, r, false, nullptr) && std::string(r.GetText(t.FindField("RVID"))) == id) {
                if (name) {
                    r.values[t.FindField("Name")].SetText(name);
                    ASSERT_TRUE(t.UpdateRecord(i, r, WriteUser, false));
                } else {
                    ASSERT_TRUE(t.DeleteRecord(i, WriteAction));
                }
                return;
            }
        }
        FAIL() << id;
    };
    edit(b, "R1", "one by B");
    edit(b, "R2", nullptr);
    AddPointFor(a, "R4", "four", 4, 4, WriteUser);
    edit(a, "R3", "three by A");
    ASSERT_EQ(Cloud::SaveVectorLayer(ib, &b, nullptr), EditSave::Saved);
    ASSERT_EQ(Cloud::SaveVectorLayer(ia, &a, nullptr), EditSave::Saved);
    ASSERT_EQ(Cloud::SaveVectorLayer(ib, &b, nullptr), EditSave::Saved);

    auto ra = Rows(a), rb = Rows(b);
    ASSERT_EQ(ra.size(), 3u);
    ASSERT_EQ(rb.size(), 3u);
    for (auto& [id, row] : ra) {
        EXPECT_EQ(rb[id].name, row.name) << id;
        EXPECT_EQ(row.action, "O") << id;
        EXPECT_EQ(rb[id].action, "O") << id;
    }
    EXPECT_EQ(ra["R1"].name, "one by B");
    EXPECT_EQ(ra["R3"].name, "three by A");
    EXPECT_EQ(ra.count("R2"), 0u);
    auto store = Store();
    EXPECT_EQ(store["R2"], "D");
    EXPECT_EQ(store.size(), 4u);
    CheckedBodies();
}

} // namespace CloudTest

namespace CloudTest {

TEST_F(CloudFixture, ASaveMeetingARunningSynchronisationWaitsThenKeepsTheEdit)
{
    VectorShpDbf& layer = MakeLayer("busy.shp");
    AddPointFor(layer, "B1", "edited", 1, 1, WriteUser);
    // A worker holds the flag and the wait runs out.
    ASSERT_TRUE(TakeBusyFlag());
    core->answer = false;
    SyncFieldIndex index;
    EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, map.get()), EditSave::Busy);
    EXPECT_EQ(core->Count("WaitWhileBusy"), 1);
    ReleaseBusyFlag();
    EXPECT_EQ(Rows(layer)["B1"].action, "I");
    EXPECT_TRUE(CheckedBodies().empty());
    // Once the flag is clear the edit goes up.
    core->answer = true;
    EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    EXPECT_EQ(Rows(layer)["B1"].action, "O");
    EXPECT_EQ(Store().count("B1"), 1u);
}

} // namespace CloudTest

namespace CloudTest {

TEST_F(CloudFixture, FullPagesAskForMoreAndARepeatingServiceEndsTheDownload)
{
    // Exactly one full page of 16384 records.
    std::string json = "{\"project\":\"P1\",\"layer\":\"L1\",\"fields\":\"Name,Number\",\"records\":[";
    for (int k = 0; k < 16384; ++k)
        json += std::string(k ? "," : "") + "{\"id\":\"P" + std::to_string(k) + "\",\"action\":\"I\",\"values\":\"[\\\"n\\\","
            + std::to_string(k) + "]\",\"geometry\":\"point:[" + std::to_string(k) + ",1]\"}";
    Control("/control/put", json + "]}");
    auto count = [&](const char* path) {
        int n = 0;
        for (const std::string& p : CheckedBodies())
            n += p == path;
        return n;
    };
    SyncFieldIndex index;
    String stamp;
    VectorShpDbf& first = MakeLayer("paged.shp");
    EXPECT_EQ(
        Cloud::DownloadRecords(index, "P1", "L1", "", &first, stamp, true), Cloud::RecordsDownload::Done);
    EXPECT_EQ(count("cloud/check_out_data"), 2); // the full page, then an empty one
    EXPECT_EQ(Rows(first).size(), 16384u);

    // A service that answers every page with the first: the download stops
    // as failed, each record applied once.
    Control("/control/repeat", "{}");
    VectorShpDbf& second = MakeLayer("repeated.shp", "L1");
    EXPECT_EQ(
        Cloud::DownloadRecords(index, "P1", "L1", "", &second, stamp, true), Cloud::RecordsDownload::Refused);
    EXPECT_EQ(count("cloud/check_out_data"), 4);
    EXPECT_EQ(Rows(second).size(), 16384u);
}

} // namespace CloudTest
