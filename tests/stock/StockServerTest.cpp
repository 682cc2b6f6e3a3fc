#include "support/FinishWorkers.h"
#include "stock/Stock.h"
#include "stock/StockServer.h"
#include "stock/StockSync.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/HttpClient.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Stock;

namespace {

bool Online() { return true; }

// The fake service's password holds "&" and "#": the login query must carry
// them as data.
constexpr const char* kPassword = "5F4DCC3B&5AA#765D";

} // namespace

class StockServerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestSupport::TempFolder root;
        SetDataRoot(root.Slash().c_str());
        static TestSupport::TestCertificates made(root.Path());
        certs = &made;
    }

    void SetUp() override
    {
        ASSERT_TRUE(certs->ok);
        server = std::make_unique<TestSupport::LocalHttpServer>(certs->certFile, certs->keyFile,
            std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_stock_server.py");
        ASSERT_TRUE(server->Running());
        SetNetworkCheck(Online);
        SetHttpCaFile(certs->caFile.c_str());
        SettingsData& s = SettingsData::Get();
        SettingsData::StoreText(s.app.CloudBaseUrl, server->Url("/en/api/", "https").c_str());
        SettingsData::StoreText(s.stockCamera.StockBaseUrl, server->Url("/hu/api/", "https").c_str());
        SettingsData::StoreText(s.stockCamera.StockUser, "anna");
        SettingsData::StoreText(s.stockCamera.StockPassword, kPassword);
    }

    void TearDown() override
    {
        SettingsData& s = SettingsData::Get();
        SettingsData::StoreText(s.stockCamera.StockBaseUrl, "");
        SettingsData::StoreText(s.stockCamera.StockPassword, "");
        SettingsData::StoreText(s.app.CloudBaseUrl, "");
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
        server.reset();
    }

    // The next reply of an action, taken as it stands.
    void Queue(const char* action, const std::string& reply)
    {
        String body(reply.c_str()), answer;
        body.SetLength(body.GetLength());
        ASSERT_TRUE(HttpPost(server->Url(std::string("/control/reply/") + action, "https").c_str(), body, answer));
    }

    std::string ServerLog()
    {
        String log;
        HttpGetText(server->Url("/control/log", "https").c_str(), nullptr, nullptr, log, TransferLimits::kSmallText);
        return log.GetText();
    }

    static TestSupport::TestCertificates* certs;
    std::unique_ptr<TestSupport::LocalHttpServer> server;
};

TestSupport::TestCertificates* StockServerTest::certs = nullptr;

TEST_F(StockServerTest, OnlineAndLoginReplies)
{
    EXPECT_TRUE(StockServer::Online());
    EXPECT_EQ(StockServer::CheckLogin(), StockReply::Done); // "&" and "#" reached the service as data
    struct Case {
        const char* reply;
        StockReply result;
        const char* message;
    } cases[] = {
        { R"({"success":"TRUE"})", StockReply::Done, nullptr },
        { R"({"success":false,"message":"Bad user"})", StockReply::Refused, "Bad user" },
        { R"({"message":"nothing"})", StockReply::Refused, "nothing" },
        { "<html><body>502</body></html>", StockReply::NoAnswer, nullptr },
        { R"({"success":"true")", StockReply::Damaged, nullptr }, // cut short
        { "", StockReply::NoAnswer, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Queue("login", c.reply);
        const int before = LogCount();
        EXPECT_EQ(StockServer::CheckLogin(), c.result);
        if (c.message) {
            EXPECT_EQ(NewestLog().first, c.message);
        } else {
            EXPECT_EQ(LogCount(), before);
        }
    }
    EXPECT_EQ(ServerLog().find("\"ok\": false"), std::string::npos);
}

TEST_F(StockServerTest, PlainHttpIsRefusedBeyondLoopback)
{
    SettingsData::StoreText(SettingsData::Get().stockCamera.StockBaseUrl, "http://stock.example/hu/api/");
    EXPECT_EQ(StockServer::CheckLogin(), StockReply::NoAnswer);
    EXPECT_NE(NewestLog().first.find("https"), std::string::npos);
    EXPECT_EQ(ServerLog(), "[]");
}

TEST_F(StockServerTest, BaseDataReplies)
{
    struct Case {
        int kind;
        std::string reply;
        StockReply result;
        int rows;
        int firstId;
    } cases[] = {
        { kSpecies,
            R"({"data":{"species":[{"ID":"12","NEV":"Pine","ERDOTERVI_KOD":111},{"KOD":12.7,"NEV":"Oak"}]}})",
            StockReply::Done, 2, 12 },
        { kSpecies, R"({"species":[{"ID":1}]})", StockReply::Done, 0, 0 }, // the list is not deep enough
        { kProducts, R"({"success":"false","d":{"products":[{"ID":1}]}})", StockReply::Refused, 1, 1 },
        { kProducts, R"({"success":true,"success":false,"d":{"products":[{"ID":1}]}})", StockReply::Refused,
            1, 1 },
        { kStores, R"({"d":{"stockPlaces":[{"ID":1e30},{"ID":"abc"},{"ID":-7}]}})", StockReply::Done, 3, 1 },
        { kStores, R"({"d":{"stockPlaces":[{"ID":1},{"ID":2)", StockReply::Damaged, 1, 1 }, // cut short
        { kStores, "<html>error</html>", StockReply::NoAnswer, 0, 0 },
        { kStores, std::string(10000, '[') + std::string(10000, ']'), StockReply::NoAnswer, 0, 0 },
        { kStores, "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}", StockReply::Done, 0,
            0 },
    };
    static const char* const kActions[] = {"get_species", "get_products", "", "get_stock_places"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 80));
        Queue(kActions[c.kind], c.reply);
        Table table;
        PrepareBaseDataTable(table, c.kind);
        EXPECT_EQ(StockServer::GetBaseData(table, c.kind), c.result);
        ASSERT_EQ(table.GetRecordCount(), c.rows);
        if (c.rows > 0) {
            Record r;
            table.Populate(r);
            ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
            EXPECT_EQ(r.values[0].GetInt(), c.firstId);
        }
    }
    // The species rows, and the ids read as leading numbers.
    Queue("get_stock_places", R"({"d":{"stockPlaces":[{"ID":1e30},{"ID":"abc"},{"ID":-7,"NEV":"Yard"}]}})");
    Table table;
    PrepareBaseDataTable(table, kStores);
    ASSERT_EQ(StockServer::GetBaseData(table, kStores), StockReply::Done);
    StockData data;
    ASSERT_TRUE(FillBaseData(data, kStores, table));
    ASSERT_EQ(data.stores.GetCount(), 3);
    EXPECT_EQ(data.stores[0].id, 1);
    EXPECT_EQ(data.stores[1].id, 0);
    EXPECT_EQ(data.stores[2].id, -7);
    EXPECT_STREQ(data.stores[2].name.GetText(), "Yard");

    Table none;
    EXPECT_EQ(StockServer::GetBaseData(none, 2), StockReply::NoAnswer);
}

TEST_F(StockServerTest, PartnersAndJobSheets)
{
    Queue("get_partners", R"({"d":{"partners":[{"ID":5,"NEV":"Fa \"Kft\"","TELEPULES":"Győr","AKTIV":true},{"ID":6,"AKTIV":"1"}]}})");
    Table table;
    PrepareBaseDataTable(table, kPartners);
    ASSERT_EQ(StockServer::GetBaseData(table, kPartners), StockReply::Done);
    StockData data;
    ASSERT_TRUE(FillBaseData(data, kPartners, table));
    ASSERT_EQ(data.partners.GetCount(), 2);
    EXPECT_STREQ(data.partners[0].name.GetText(), "Fa \"Kft\"");
    EXPECT_STREQ(data.partners[0].city.GetText(), "Győr");
    EXPECT_FALSE(data.partners[0].active);
    EXPECT_TRUE(data.partners[1].active);

    Queue("get_job_sheets", R"({"d":{"jobSheets":[{"KOD":"3","AZONOSITO":"JS-1","EV":"2024","KESZLETEZESI_HELY_NEV":"Yard"}]}})");
    PrepareBaseDataTable(table, kJobSheets);
    ASSERT_EQ(StockServer::GetBaseData(table, kJobSheets), StockReply::Done);
    ASSERT_TRUE(FillBaseData(data, kJobSheets, table));
    ASSERT_EQ(data.jobSheets.GetCount(), 1);
    EXPECT_EQ(data.jobSheets[0].id, 3);
    EXPECT_EQ(data.jobSheets[0].auxInt, 2024);
    EXPECT_STREQ(data.jobSheets[0].auxText.GetText(), "Yard");
    EXPECT_NE(ServerLog().find("\"login\": true"), std::string::npos);
}

TEST_F(StockServerTest, UploadBodyLayoutAndCommit)
{
    StockData data;
    MovementHeader h;
    h.State = 0;
    h.PARTNER_NEV.Set("Fa \"Kft\"\\\t/");
    h.IDOPONT = MakeTime(2024, 3, 5, 7, 8, 9);
    MovementItem item;
    item.KESZLETMOZGAS_FEJ_GUID = h.GUID;
    item.FAFAJTA_ID = 3;
    item.MENNYISEG = 1.68;
    h.items.Add(item);
    h.items.Add(item);
    data.movements.Add(h);
    String out("kept");
    EXPECT_FALSE(Movements2Json(data, out, 0));
    data.movements[0].State = 2;
    EXPECT_FALSE(Movements2Json(data, out, 0));
    EXPECT_FALSE(Movements2Json(data, out, 1));
    EXPECT_STREQ(out.GetText(), "kept");
    data.movements[0].State = 1;
    ASSERT_TRUE(Movements2Json(data, out, 0));
    const std::string body = out.GetText();
    EXPECT_EQ(body.rfind("{\"username\":\"anna\",\"password\":\"5F4DCC3B&5AA#765D\",\"stockMovement\":{\"GUID\": \"", 0), 0u);
    EXPECT_NE(body.find("\"PARTNER_NEV\": \"Fa \\\"Kft\\\"\\\\\\t\\/\""), std::string::npos);
    EXPECT_NE(body.find("\"IDO\": \"07:08:09\"},\"stockMovementItems\":[{"), std::string::npos);
    EXPECT_NE(body.find("\"MENNYISEG\": \"1.68\"},{"), std::string::npos);
    EXPECT_EQ(StockServer::Commit(out), StockReply::Done);

    data.movements[0].IDOPONT = NoTime;
    ASSERT_TRUE(Movements2Json(data, out, 0));
    EXPECT_NE(std::string(out.GetText()).find("\"DATUM\": \"\", \"IDO\": \"\"}"), std::string::npos);
    EXPECT_EQ(StockServer::Commit(out), StockReply::Done);
    const std::string log = ServerLog();
    EXPECT_EQ(log.find("\"layout\": false"), std::string::npos);
    EXPECT_NE(log.find("\"layout\": true"), std::string::npos);

    // Refused login: nothing sent; refused upload: -1 and the service's message.
    Queue("login", R"({"success":false})");
    EXPECT_EQ(StockServer::Commit(out), StockReply::SignInRefused);
    Queue("record_stock_movement", R"({"success":false,"message":"Duplicate movement"})");
    EXPECT_EQ(StockServer::Commit(out), StockReply::Refused);
    EXPECT_EQ(NewestLog().first, "Duplicate movement");
}

TEST_F(StockServerTest, InitRefreshesBaseDataAndUploadSendsClosedMovementsOnly)
{
    const std::string root = TestFiles::TempFolder("stock", "sync");
    Queue("get_species", R"({"d":{"species":[{"ID":3,"NEV":"Pine","ERDOTERVI_KOD":111}]}})");
    Queue("get_products", R"({"d":{"products":[{"ID":7,"NEV":"Pine log","MERTEKEGYSEG":"m3"}]}})");
    Queue("get_stock_places", R"({"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"}]}})");
    Queue("get_partners", R"({"d":{"partners":[{"ID":5,"NEV":"Fa","AKTIV":1}]}})");
    Queue("get_job_sheets", R"({"d":{"jobSheets":[]}})");
    ::Stock::Stock stock;
    ASSERT_TRUE(stock.Init(root.c_str()));
    FinishWorkers();
    StockData& data = stock.data;
    EXPECT_TRUE(data.movementsRead);
    EXPECT_TRUE(HasBaseDataFiles(data));
    ASSERT_EQ(data.products.GetCount(), 1);
    EXPECT_STREQ(data.products[0].name.GetText(), "Pine log (m3)");

    // Offline, the stored tables give the same lists.
    StockData offline;
    offline.folder = data.folder;
    ASSERT_TRUE(LoadBaseData(offline, false));
    EXPECT_EQ(offline.partners.GetCount(), 1);

    for (int state : {1, 0, 1, 2}) {
        MovementHeader h;
        h.State = state;
        h.RENDSZAM.Set(std::to_string(state).c_str());
        data.movements.Add(h);
    }
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    // The last closed one (index 2) is refused: it stays for a later upload.
    Queue("record_stock_movement", R"({"success":false,"message":"Refused"})");
    ASSERT_TRUE(UploadMovements(data));
    EXPECT_EQ(NewestLog().first, "Uploading succeeded!");
    ASSERT_EQ(data.movements.GetCount(), 3);
    EXPECT_EQ(data.movements[0].State, 0);
    EXPECT_EQ(data.movements[1].State, 1);
    EXPECT_EQ(data.changes, 0);
    StockData back;
    back.folder = data.folder;
    ASSERT_TRUE(Load(back));
    EXPECT_EQ(back.movements.GetCount(), 3);

    // Stopped before its next movement: the ones left stay, said so.
    std::atomic<bool> stop { true };
    EXPECT_FALSE(UploadMovements(data, &stop));
    EXPECT_EQ(NewestLog().first, "Uploading stopped!");
    EXPECT_EQ(data.movements.GetCount(), 3);

    ASSERT_TRUE(UploadMovements(data));
    ASSERT_TRUE(UploadMovements(data));
    EXPECT_EQ(NewestLog().first, "There is nothing to upload!");
    EXPECT_EQ(data.movements.GetCount(), 2);
    std::filesystem::remove_all(root);
}

// The module over the same calls: its list-bound properties follow every
// base-data load, and an upload that empties places in the list leaves no
// actual movement pointing at another one.
TEST_F(StockServerTest, ModuleInitRefreshAndUploadKeepThePropertiesInStep)
{
    const std::string root = TestFiles::TempFolder("stock", "module");
    Queue("get_stock_places", R"({"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"}]}})");
    ::Stock::Stock stock;
    ASSERT_TRUE(stock.Init(root.c_str()));
    FinishWorkers();
    ASSERT_EQ(stock.storeId.GetEnumCount(), 1);
    EXPECT_EQ(stock.destinationId.GetEnumCount(), 1);
    EXPECT_EQ(stock.movementType.GetEnumCount(), 8);

    Queue("get_stock_places", R"({"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"},{"ID":3,"NEV":"Depot"}]}})");
    ASSERT_TRUE(stock.RefreshBaseData());
    EXPECT_EQ(NewestLog().first, "Refreshing of basedata is succeeded!");
    EXPECT_EQ(stock.storeId.GetEnumCount(), 2);
    // The menu's refresh: fetched on a worker, the lists taken on this thread.
    Queue("get_stock_places",
        R"({"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"},{"ID":3,"NEV":"Depot"},{"ID":4,"NEV":"Barn"}]}})");
    ASSERT_TRUE(stock.StartRefreshBaseData());
    FinishWorkers();
    EXPECT_EQ(stock.storeId.GetEnumCount(), 3);

    for (int state : {0, 1}) {
        MovementHeader h;
        h.State = state;
        stock.data.movements.Add(h);
    }
    stock.actualMovement = 0;
    // The menu's upload: on the busy worker, its result handed back.
    ASSERT_TRUE(stock.StartUploadMovements());
    FinishWorkers();
    EXPECT_EQ(stock.data.movements.GetCount(), 1);
    EXPECT_EQ(stock.actualMovement, -1);

    // A refused login: nothing sent, the list as it was.
    Queue("login", R"({"success":false})");
    ASSERT_TRUE(stock.StartUploadMovements());
    FinishWorkers();
    EXPECT_EQ(NewestLog().first, "Please check your login data!");
    EXPECT_EQ(stock.data.movements.GetCount(), 1);
    std::filesystem::remove_all(root);
}

// The module's start with its lists stored: a login the service refuses or
// does not answer is said, asks for no list and leaves every table byte for
// byte, the stored lists in the module; an accepted one stores the new lists.
TEST_F(StockServerTest, AStartWhoseLoginFailsKeepsTheStoredLists)
{
    const std::string root = TestFiles::TempFolder("stock", "startlogin");
    Queue("get_species", R"({"d":{"species":[{"ID":3,"NEV":"Pine","ERDOTERVI_KOD":111}]}})");
    Queue("get_stock_places", R"({"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"}]}})");
    {
        ::Stock::Stock first;
        ASSERT_TRUE(first.Init(root.c_str()));
        FinishWorkers();
        ASSERT_TRUE(HasBaseDataFiles(first.data));
    }
    const std::string folder = root + "ForestryData/Stock/";
    auto tables = [&folder] {
        std::string all;
        for (const char* name : {"species.tab", "products.tab", "stores.tab", "partners.tab", "jobSheets.tab"})
            all += TestFiles::ReadAll(folder + name) + "|";
        return all;
    };
    const std::string stored = tables();
    struct Case {
        const char* login;
        const char* detail;
    } cases[] = {
        {R"({"success":false})", ""},
        {"<html>busy</html>", "The wood-stock service did not answer."},
    };
    for (const Case& c : cases) {
        Queue("login", c.login);
        Queue("get_stock_places", R"({"d":{"stockPlaces":[{"ID":8,"NEV":"Depot"}]}})");
        ::Stock::Stock again;
        ASSERT_TRUE(again.Init(root.c_str())) << c.login;
        FinishWorkers();
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Please check your login data!"), std::string(c.detail)))
            << c.login;
        EXPECT_EQ(tables(), stored) << c.login;
        ASSERT_EQ(again.data.stores.GetCount(), 1) << c.login;
        EXPECT_STREQ(again.data.stores[0].name.GetText(), "Yard") << c.login;
        EXPECT_EQ(again.storeId.GetEnumCount(), 1) << c.login;
    }
    // The lists queued above were never asked for: the accepted login takes the first.
    ::Stock::Stock accepted;
    ASSERT_TRUE(accepted.Init(root.c_str()));
    FinishWorkers();
    ASSERT_EQ(accepted.data.stores.GetCount(), 1);
    EXPECT_STREQ(accepted.data.stores[0].name.GetText(), "Depot");
    EXPECT_NE(tables(), stored);
    std::filesystem::remove_all(root);
}

// Broken answers to an upload: the good answer cut at every byte, HTML, an
// answer past the size limit, a refusal. The movement stays in the tables
// (read back from the disk) and the user is told; the next clean upload
// takes it.
TEST_F(StockServerTest, BrokenUploadAnswersKeepTheMovementAndSaySo)
{
    const std::string root = TestFiles::TempFolder("stock", "broken");
    StockData data;
    ASSERT_TRUE(PrepareFolder(data, root.c_str()));
    data.movementsRead = true;
    MovementHeader h;
    h.State = 1;
    h.GUID.Set("G-BROKEN");
    data.movements.Add(h);
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    const std::string good = R"({"success":true})";
    std::vector<std::string> replies;
    for (size_t n = 0; n < good.size(); ++n)
        replies.push_back(good.substr(0, n));
    replies.push_back("<html><body>Proxy login</body></html>");
    replies.push_back("{\"success\":true," + std::string(5 << 20, ' ') + "}");
    replies.push_back(R"({"success":false,"message":"Refused"})");
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply.substr(0, 40));
        Queue("record_stock_movement", reply);
        EXPECT_FALSE(UploadMovements(data));
        EXPECT_EQ(NewestLog().first, "Uploading failed!");
        EXPECT_NE(NewestLog().second.find("stay on this device"), std::string::npos) << NewestLog().second;
        ASSERT_EQ(data.movements.GetCount(), 1);
        StockData back;
        back.folder = data.folder;
        ASSERT_TRUE(Load(back));
        ASSERT_EQ(back.movements.GetCount(), 1);
        EXPECT_STREQ(back.movements[0].GUID.GetText(), "G-BROKEN");
    }
    ASSERT_TRUE(UploadMovements(data));
    EXPECT_EQ(NewestLog().first, "Uploading succeeded!");
    EXPECT_EQ(data.movements.GetCount(), 0);
    std::filesystem::remove_all(root);
}

// An upload killed while the service holds its second movement: the first,
// accepted, has left the tables already, so the upload after the restart
// sends each movement once.
TEST_F(StockServerTest, KilledUploadSendsEachMovementOnce)
{
    const std::string root = TestFiles::TempFolder("stock", "kill");
    StockData data;
    ASSERT_TRUE(PrepareFolder(data, root.c_str()));
    data.movementsRead = true;
    for (const char* guid : {"G-A", "G-B", "G-C"}) {
        MovementHeader h;
        h.State = 1;
        h.GUID.Set(guid);
        data.movements.Add(h);
    }
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    {
        String body("1"), answer;
        body.SetLength(1);
        ASSERT_TRUE(HttpPost(server->Url("/control/hold/record_stock_movement", "https").c_str(), body, answer));
    }
    auto control = [&](const char* path) {
        String reply;
        HttpGetText(server->Url(path, "https").c_str(), nullptr, nullptr, reply, TransferLimits::kSmallText);
        return std::string(reply.GetText());
    };
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UploadMovements(data);
        _exit(0);
    }
    bool held = false;
    for (int k = 0; k < 3000 && !held; ++k) {
        held = control("/control/held") == "1";
        if (!held)
            usleep(20000);
    }
    ASSERT_TRUE(held);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    control("/control/release");

    StockData again;
    again.folder = data.folder;
    ASSERT_TRUE(Load(again));
    EXPECT_EQ(again.movements.GetCount(), 2);
    ASSERT_TRUE(UploadMovements(again));
    EXPECT_EQ(again.movements.GetCount(), 0);
    // Every movement accepted once, as the service's log holds them.
    const std::string log = ServerLog();
    for (const char* guid : {"G-A", "G-B", "G-C"}) {
        const std::string key = std::string("\"GUID\": \"") + guid + "\"";
        size_t first = log.find(key);
        EXPECT_NE(first, std::string::npos) << guid << log;
        EXPECT_EQ(log.find(key, first + 1), std::string::npos) << guid << " went twice";
    }
    StockData back;
    back.folder = data.folder;
    ASSERT_TRUE(Load(back));
    EXPECT_EQ(back.movements.GetCount(), 0);
    std::filesystem::remove_all(root);
}
