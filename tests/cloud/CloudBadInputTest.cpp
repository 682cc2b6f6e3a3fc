// Every kind of request against spoilt answers of the fake service: its
// reply cut at sample points of the status line, the headers and the body
// (after the service did the work), HTML, a 500, 100 MB, a drip of a byte a
// second, a redirect loop, a dropped connection. Each attempt fails with a
// message in words and changes nothing half-way; the next clean attempt
// ends with every record and file stored once.
#include "cloud/CloudFixture.h"
#include "cloud/CloudMedia.h"
#include "cloud/CloudTransfer.h"
#include "support/NewestLog.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace CloudTest;

struct Spoil {
    const char* what;
    std::string fault; // the fault's fields after path
};

const std::vector<Spoil>& Spoils()
{
    static const std::vector<Spoil> spoils = {
        {"cut before a byte", R"("mode":"cutat","from":"start","at":0)"},
        {"cut after one byte", R"("mode":"cutat","from":"start","at":1)"},
        {"cut in the status line", R"("mode":"cutat","from":"start","at":11)"},
        {"cut in the headers", R"("mode":"cutat","from":"start","at":40)"},
        {"cut after the headers", R"("mode":"cutat","from":"body","at":0)"},
        {"cut after the first body byte", R"("mode":"cutat","from":"body","at":1)"},
        {"cut in the middle of the body", R"("mode":"cutat","from":"middle","at":0)"},
        {"cut before the last byte", R"("mode":"cutat","from":"end","at":-1)"},
        {"HTML", R"("mode":"html")"},
        {"HTTP 500", R"("mode":"500")"},
        {"100 MB", R"("mode":"huge")"},
        {"a drip", R"("mode":"drip")"},
        {"a redirect loop", R"("mode":"redirect")"},
        {"dropped", R"("mode":"drop")"},
        {"reply lost", R"("mode":"lost")"},
    };
    return spoils;
}

// A message a user reads: words with a blank, no function name.
void ExpectWords(const std::string& text)
{
    EXPECT_NE(text.find(' '), std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(text, std::regex("::|^[A-Z][a-z]+([A-Z][a-z]+)+$"))) << text;
}

class CloudBadInputTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // A stall is a second without 64 bytes: the drip fails fast.
        SetHttpTimeouts(2000, 2000, 1000, 1000);
        Cloud::SetTransferPause(5);
    }
    void TearDown() override
    {
        Cloud::SetTransferPause(1000);
        CloudFixture::TearDown();
    }
    void Spoilt(const std::string& path, const Spoil& s)
    {
        Control("/control/faults_clear");
        Control("/control/fault", "{\"path\":\"" + path + "\"," + s.fault + "}");
    }
};

TEST_F(CloudBadInputTest, ALayerSaveKeepsItsEditsAndSendsEachRecordOnce)
{
    VectorShpDbf& layer = MakeLayer("bad.shp");
    for (int k = 0; k < 2; ++k)
        AddPointFor(layer, ("B" + std::to_string(k)).c_str(), "kept", k, k, WriteUser);
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    int n = 2;
    for (const char* path : {"cloud/update_data", "cloud/commit_data"}) {
        for (const Spoil& s : Spoils()) {
            SCOPED_TRACE(std::string(path) + ": " + s.what);
            const std::string id = "B" + std::to_string(n++);
            AddPointFor(layer, id.c_str(), "new", n, n, WriteUser);
            Spoilt(path, s);
            // Saved on this device, not sent, and said so.
            EXPECT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
            const std::string said = NewestLog().second;
            const std::string kept
                = "Your changes are saved on this device and will be sent at the next sync.";
            ASSERT_GE(said.size(), kept.size()) << said;
            EXPECT_EQ(said.substr(said.size() - kept.size()), kept);
            // Why, before it: a request of the save named in words.
            EXPECT_NE(said.find("cloud/"), std::string::npos) << said;
            ExpectWords(said);
            auto rows = Rows(layer);
            ASSERT_EQ(rows.size(), size_t(n));
            EXPECT_EQ(rows[id].action, "I");
            EXPECT_EQ(rows[id].name, "new");
            for (auto& [rid, row] : rows) {
                EXPECT_EQ(row.name, rid == id || row.number > 1 ? "new" : "kept") << rid;
            }
            // The file holds the point before anything was sent (ogrinfo).
            const std::string info = RunOutput("ogrinfo -ro -al -q '" + folder.Slash() + "bad.shp' 2>&1");
            EXPECT_NE(info.find("RVID (String) = " + id), std::string::npos) << info.substr(0, 300);
            // The next clean save sends it, once.
            Control("/control/faults_clear");
            ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
            rows = Rows(layer);
            for (auto& [rid, row] : rows)
                EXPECT_EQ(row.action, "O") << rid;
            const auto store = Store();
            EXPECT_EQ(store.size(), size_t(n));
            EXPECT_EQ(store.count(id), 1u);
        }
    }
    CheckedBodies();
}

TEST_F(CloudBadInputTest, AProjectRefreshKeepsTheProjectFileAndSaysWhy)
{
    const std::string path = folder.Slash() + "Project.rvp";
    const std::string text = "Begin Project\n\tName=Project\n\tID=P1\nEnd Project\n";
    WriteAll(path, text);
    Control("/control/project_put", R"({"id":"P1","name":"Project","owner":"anna","text":"Begin Project\n\tName=Other\nEnd Project\n"})");
    for (const Spoil& s : Spoils()) {
        SCOPED_TRACE(s.what);
        map->LastRefreshTime.SetReal(1.0);
        Spoilt("cloud/update", s);
        EXPECT_FALSE(Cloud::RefreshProject(path.c_str(), map.get()));
        ExpectWords(Cloud::LastFailure());
        EXPECT_EQ(ReadAll(path), text);
        EXPECT_DOUBLE_EQ(map->LastRefreshTime.GetReal(), 1.0);
    }
    // A clean refresh takes the service's text.
    Control("/control/faults_clear");
    EXPECT_TRUE(Cloud::RefreshProject(path.c_str(), map.get()));
    EXPECT_NE(ReadAll(path).find("Name=Other"), std::string::npos);
}

TEST_F(CloudBadInputTest, AMediaUploadFailsInWordsAndTheNextOneStoresTheFileOnce)
{
    const std::string photo = folder.Slash() + "photo.dat";
    std::string bytes(1048576 + 33, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 1000);
    WriteAll(photo, bytes);
    int k = 0;
    for (const Spoil& s : Spoils()) {
        for (int skip : {0, 1}) {
            SCOPED_TRACE(std::string(s.what) + " at chunk " + std::to_string(skip + 1));
            const std::string guid = "00000000-0000" + std::to_string(1000 + k++);
            Control("/control/faults_clear");
            Control("/control/fault", "{\"path\":\"media_upload\",\"skip\":" + std::to_string(skip) + "," + s.fault + "}");
            EXPECT_FALSE(Cloud::UploadMedia(photo.c_str(), "P1", "L1", guid.c_str()));
            EXPECT_EQ(NewestLog().first, "Media file upload error!");
            Control("/control/faults_clear");
            ASSERT_TRUE(Cloud::UploadMedia(photo.c_str(), "P1", "L1", guid.c_str()));
            EXPECT_EQ(Control("/control/media?project=P1&layer=L1&guid=" + guid + "&extension=.dat"), bytes);
        }
    }
    // One file on the service for each name.
    const std::string list = Control("/control/media_list");
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), k - 1) << list;
}

TEST_F(CloudBadInputTest, AFileTransferOverSpoiltRepliesArrivesWholeAndOnce)
{
    TestSupport::TempFolder sent, out;
    Control("/control/users", R"({"rows":[[11,"anna"],[12,"eva"]]})");
    std::string bytes(1048576 + 50, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + i / 777);
    WriteAll(sent.Slash() + "big.bin", bytes);
    Array<FileInfo> files;
    FileInfo f;
    f.name.Set("big.bin");
    f.size = int64_t(bytes.size());
    files.Add(f);
    auto receive = [&] {
        SetAccount("eva", "pw");
        const bool ok = Cloud::ReceiveFiles(11, out.Slash().c_str());
        SetAccount("anna", "5f4dcc3b5aa765d61d8327deb882cf99");
        return ok;
    };
    auto relayEmpty = [&] { return Control("/control/relay") == "{\"11-12\": 0}"; };
    for (const char* path : {"cloud/send_file", "cloud/receive_file"}) {
        for (const Spoil& s : Spoils()) {
            // Every cut is taken the same way: three of them stand for all.
            if (std::strstr(s.what, "cut") && !std::strstr(s.what, "headers") && !std::strstr(s.what, "middle")
                && !std::strstr(s.what, "before a byte"))
                continue;
            for (int skip : {0, 1}) {
                SCOPED_TRACE(std::string(path) + ": " + s.what + " at request " + std::to_string(skip + 1));
                fs::remove_all(out.Path());
                fs::create_directories(out.Path());
                Control("/control/relay_put", R"({"sender":11,"receiver":12,"chunks":[]})");
                Control("/control/faults_clear");
                Control("/control/fault", std::string("{\"path\":\"") + path + "\",\"skip\":" + std::to_string(skip)
                        + "," + s.fault + "}");
                // Each side repeats what failed; the receiver writes each
                // chunk once.
                EXPECT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", files));
                EXPECT_TRUE(receive());
                EXPECT_TRUE(relayEmpty());
                EXPECT_EQ(ReadAll(out.Slash() + "big.bin"), bytes);
                int entries = 0;
                for (const auto& e : fs::recursive_directory_iterator(out.Path()))
                    entries += e.is_regular_file();
                EXPECT_EQ(entries, 1);
            }
        }
    }
}

} // namespace
