#include "stock/StockTables.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "foundation/File.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Stock;

class StockTables : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("stock", testing::UnitTest::GetInstance()->current_test_info()->name());
        data.folder.Set(dir.c_str());
    }
    void TearDown() override
    {
        File::ClearFaults();
        std::filesystem::remove_all(dir);
    }

    MovementHeader& AddHeader(const char* partner, int items)
    {
        MovementHeader h;
        h.KESZLETMOZGAS_KOD = kSale;
        h.PARTNER_NEV.Set(partner);
        h.IDOPONT = 63113731200; // the table's times hold whole seconds
        h.IDOBELYEG = -9999;
        for (int i = 0; i < items; ++i) {
            MovementItem item;
            item.KESZLETMOZGAS_FEJ_GUID = h.GUID;
            item.FAFAJTA_ID = i + 1;
            item.FATERMEKFAJTA_ID = 7;
            item.MENNYISEG = 1.125 + i;
            h.items.Add(item);
        }
        data.movements.Add(h);
        return data.movements[data.movements.GetCount() - 1];
    }

    std::string dir;
    StockData data;
};

TEST_F(StockTables, SaveAndReloadKeepEveryField)
{
    data.movementsRead = true;
    AddHeader("Fa \"Kft\"\tTab\\", 2).State = 1;
    AddHeader("Second", 0).RENDSZAM.Set("ABC-123");
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    EXPECT_EQ(data.changes, 0);
    EXPECT_FALSE(Save(data)); // nothing changed: nothing written

    StockData back;
    back.folder = data.folder;
    ASSERT_TRUE(Load(back));
    ASSERT_EQ(back.movements.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const MovementHeader& a = data.movements[i];
        const MovementHeader& b = back.movements[i];
        EXPECT_STREQ(a.GUID.GetText(), b.GUID.GetText());
        EXPECT_STREQ(a.PARTNER_NEV.GetText(), b.PARTNER_NEV.GetText());
        EXPECT_STREQ(a.RENDSZAM.GetText(), b.RENDSZAM.GetText());
        EXPECT_EQ(a.State, b.State);
        EXPECT_EQ(a.EV, b.EV);
        EXPECT_EQ(a.KESZLETMOZGAS_KOD, b.KESZLETMOZGAS_KOD);
        EXPECT_DOUBLE_EQ(a.IDOPONT, b.IDOPONT);
        EXPECT_EQ(b.IDOBELYEG, -9999);
        ASSERT_EQ(a.items.GetCount(), b.items.GetCount());
        for (int k = 0; k < a.items.GetCount(); ++k) {
            EXPECT_STREQ(a.items[k].GUID.GetText(), b.items[k].GUID.GetText());
            EXPECT_EQ(a.items[k].FAFAJTA_ID, b.items[k].FAFAJTA_ID);
            EXPECT_DOUBLE_EQ(a.items[k].MENNYISEG, b.items[k].MENNYISEG);
        }
    }
}

TEST_F(StockTables, EmptyListWritesEmptyTables)
{
    data.movementsRead = true;
    data.changes = 3;
    ASSERT_TRUE(Save(data));
    EXPECT_EQ(data.changes, 0);
    StockData back;
    back.folder = data.folder;
    EXPECT_TRUE(Load(back));
    EXPECT_EQ(back.movements.GetCount(), 0);
}

TEST_F(StockTables, SaveRefusedBeforeTheStoredMovementsWereRead)
{
    AddHeader("x", 1);
    data.changes = 1;
    EXPECT_FALSE(Save(data));
    EXPECT_FALSE(std::filesystem::exists(dir + "MovementHeaders.tab"));
    EXPECT_EQ(data.changes, 1);
    StockData none;
    none.changes = 1;
    none.movementsRead = true;
    EXPECT_FALSE(Save(none)); // no folder
}

TEST_F(StockTables, ItemsAttachCaseInsensitivelyAndOrphansDrop)
{
    data.movementsRead = true;
    MovementHeader& h = AddHeader("a", 2);
    // Lower case the first item's header reference; point the second nowhere.
    String lower(h.GUID.GetText());
    for (int i = 0; i < lower.GetLength(); ++i)
        if (lower[i] >= 'A' && lower[i] <= 'F')
            lower[i] = char(lower[i] + 32);
    h.items[0].KESZLETMOZGAS_FEJ_GUID = lower;
    h.items[1].KESZLETMOZGAS_FEJ_GUID.Set("00000000-00000000-00000000-00000000");
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    StockData back;
    back.folder = data.folder;
    ASSERT_TRUE(Load(back));
    ASSERT_EQ(back.movements.GetCount(), 1);
    EXPECT_EQ(back.movements[0].items.GetCount(), 1);
}

TEST_F(StockTables, MissingOrCutItemsFileKeepsTheHeaders)
{
    data.movementsRead = true;
    AddHeader("a", 3);
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    const std::string items = dir + "MovementItems.tab";
    const std::string whole = TestFiles::ReadAll(items);
    for (int cut : {-1, int(whole.size()) / 2}) {
        if (cut < 0)
            std::filesystem::remove(items);
        else
            TestFiles::WriteAll(items, whole.substr(0, size_t(cut)));
        StockData back;
        back.folder = data.folder;
        EXPECT_FALSE(Load(back));
        // A missing items file may be created by the next save; a cut one
        // keeps saves refused, as they would drop the items it still holds.
        EXPECT_EQ(back.movementsRead, cut < 0);
        ASSERT_EQ(back.movements.GetCount(), 1);
        EXPECT_EQ(back.movements[0].items.GetCount(), 0);
        if (cut >= 0) {
            EXPECT_FALSE(NewestLog().first.empty());
        }
    }
}

TEST_F(StockTables, CutHeadersFileIsRefusedWithAMessageAndNotOverwritten)
{
    data.movementsRead = true;
    // Without movements the file is where its rows would begin.
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    const size_t rowsStart = TestFiles::ReadAll(dir + "MovementHeaders.tab").size();
    AddHeader("a", 1);
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    const std::string headers = dir + "MovementHeaders.tab";
    const std::string whole = TestFiles::ReadAll(headers);
    TestFiles::WriteAll(headers, whole.substr(0, whole.size() - 7));
    const int before = LogCount();
    StockData back;
    back.folder = data.folder;
    EXPECT_FALSE(Load(back));
    EXPECT_GT(LogCount(), before);
    // What failed and where: the path and how far its whole rows reach.
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is damaged!"),
        "Please check the content of the file " + headers + ", its whole rows end at byte "
            + std::to_string(rowsStart) + " of " + std::to_string(whole.size() - 7) + "!"));
    EXPECT_FALSE(back.movementsRead);
    back.changes = 1;
    EXPECT_FALSE(Save(back));
    EXPECT_EQ(TestFiles::ReadAll(headers).size(), whole.size() - 7);
}

TEST_F(StockTables, FailedWriteKeepsTheOldFileAndTheCounter)
{
    data.movementsRead = true;
    AddHeader("a", 1);
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    const std::string old = TestFiles::ReadAll(dir + "MovementHeaders.tab");
    AddHeader("b", 1);
    data.changes = 1;
    File::FailNth(File::FaultRename, 1);
    EXPECT_FALSE(Save(data));
    File::ClearFaults();
    EXPECT_EQ(data.changes, 1);
    EXPECT_EQ(TestFiles::ReadAll(dir + "MovementHeaders.tab"), old);
    ASSERT_TRUE(Save(data));
    StockData back;
    back.folder = data.folder;
    ASSERT_TRUE(Load(back));
    EXPECT_EQ(back.movements.GetCount(), 2);
}

namespace {

void WriteBase(const std::string& path, int kind, std::initializer_list<std::pair<int, const char*>> rows,
    const char* aux, int auxInt)
{
    Table table;
    PrepareBaseDataTable(table, kind);
    Record r;
    table.Populate(r);
    for (const auto& row : rows) {
        r.Clear();
        r.values[0].SetInt(row.first);
        r.values[1].SetText(row.second);
        if (kind == kPartners) {
            r.values[11].SetInt(auxInt);
        } else {
            r.values[2].SetInt(auxInt);
            r.values[4].SetText(aux);
        }
        ASSERT_TRUE(table.AddRecord(r, WriteUser));
    }
    VectorMapTab layer(TypeTableTab);
    layer.Source.SetText(path.c_str());
    ASSERT_TRUE(layer.Save(&table));
}

} // namespace

TEST_F(StockTables, BaseDataFilesFillTheLists)
{
    WriteBase(dir + "species.tab", kSpecies, {{3, "Pine"}}, "", 111);
    WriteBase(dir + "products.tab", kProducts, {{7, "Pine log"}, {0, "None"}}, "m3", 0);
    WriteBase(dir + "stores.tab", kStores, {{2, "Yard"}}, "", 0);
    WriteBase(dir + "partners.tab", kPartners, {{5, "Active"}}, "", 1);
    // jobSheets.tab missing: the first four lists are rebuilt, then the load fails.
    EXPECT_FALSE(LoadBaseDataFiles(data));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Base data loading error!"), dir + "jobSheets.tab"));
    ASSERT_EQ(data.products.GetCount(), 2);
    EXPECT_STREQ(data.products[0].name.GetText(), "Pine log (m3)");
    EXPECT_STREQ(data.products[1].name.GetText(), "None");
    EXPECT_STREQ(data.products[0].auxText.GetText(), "m3");
    ASSERT_EQ(data.species.GetCount(), 1);
    EXPECT_EQ(data.species[0].auxInt, 111);
    ASSERT_EQ(data.partners.GetCount(), 1);
    EXPECT_TRUE(data.partners[0].active);

    WriteBase(dir + "partners.tab", kPartners, {{5, "Inactive"}}, "", 2);
    WriteBase(dir + "jobSheets.tab", kJobSheets, {{9, "JS-1"}}, "Yard", 2024);
    EXPECT_TRUE(LoadBaseDataFiles(data));
    EXPECT_FALSE(data.partners[0].active);
    ASSERT_EQ(data.jobSheets.GetCount(), 1);
    EXPECT_EQ(data.jobSheets[0].auxInt, 2024);
    EXPECT_STREQ(data.jobSheets[0].auxText.GetText(), "Yard");
}

TEST_F(StockTables, APairFailingAnywhereLeavesTheOldPairWhole)
{
    data.movementsRead = true;
    AddHeader("old", 1);
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    const std::string headers = dir + "MovementHeaders.tab", items = dir + "MovementItems.tab";
    const std::string oldHeaders = TestFiles::ReadAll(headers), oldItems = TestFiles::ReadAll(items);
    AddHeader("new", 2);
    // The second rename is the items file's: the headers were already in
    // place and must go back.
    struct Fault {
        File::FaultStep step;
        int nth;
    } faults[] = {{File::FaultRename, 1}, {File::FaultRename, 2}, {File::FaultWrite, 2}, {File::FaultFlush, 1}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(testing::Message() << "step " << f.step << " nth " << f.nth);
        data.changes = 1;
        File::FailNth(f.step, f.nth);
        EXPECT_FALSE(Save(data));
        File::ClearFaults();
        EXPECT_EQ(data.changes, 1);
        EXPECT_EQ(TestFiles::ReadAll(headers), oldHeaders);
        EXPECT_EQ(TestFiles::ReadAll(items), oldItems);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find(".commit") == std::string::npos)
                << name;
        }
    }
    ASSERT_TRUE(Save(data));
    StockData back;
    back.folder = data.folder;
    ASSERT_TRUE(Load(back));
    ASSERT_EQ(back.movements.GetCount(), 2);
    EXPECT_EQ(back.movements[1].items.GetCount(), 2);
}

namespace {

// A list of version v: v headers (plate "v"), each with v items of quantity v.
void FillVersion(StockData& data, int v)
{
    data.movements.Clear();
    for (int h = 0; h < v; ++h) {
        MovementHeader header;
        header.RENDSZAM.Set(std::to_string(v).c_str());
        for (int i = 0; i < v; ++i) {
            MovementItem item;
            item.KESZLETMOZGAS_FEJ_GUID = header.GUID;
            item.MENNYISEG = v;
            header.items.Add(item);
        }
        data.movements.Add(header);
    }
    data.changes = 1;
}

// "" when the pair read back is one version whole, else what is wrong.
std::string CheckVersion(const StockData& back, int& version)
{
    version = back.movements.GetCount();
    for (const MovementHeader& h : back.movements) {
        if (std::to_string(version) != h.RENDSZAM.GetText())
            return "headers of two saves";
        if (h.items.GetCount() != version)
            return "items of another save";
        for (const MovementItem& item : h.items)
            if (item.MENNYISEG != version)
                return "an item of another save";
    }
    return "";
}

} // namespace

// A child saves versions 1, 2, ... (cycling) until it is killed at a random
// moment; the pair read back must be one save's, headers and items alike.
TEST_F(StockTables, AKilledSaveLeavesOnePairWhole)
{
    data.movementsRead = true;
    FillVersion(data, 1);
    ASSERT_TRUE(Save(data));
    std::mt19937 random(99);
    for (int run = 0; run < 12; ++run) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            StockData child;
            child.folder = data.folder;
            child.movementsRead = true;
            for (int v = 2;; v = v % 9 + 1) {
                FillVersion(child, v);
                if (!Save(child))
                    _exit(4);
                if (write(pipeFds[1], "s", 1) != 1)
                    _exit(5);
            }
        }
        close(pipeFds[1]);
        char byte;
        // One save finished first, so every run kills a child that is saving.
        ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 20000)(random)));
        kill(pid, SIGKILL);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped with " << status;
        StockData back;
        back.folder = data.folder;
        ASSERT_TRUE(Load(back)) << "run " << run;
        int version = 0;
        EXPECT_EQ(CheckVersion(back, version), "") << "run " << run;
        EXPECT_GE(version, 1);
        EXPECT_FALSE(std::filesystem::exists(dir + "MovementHeaders.tab.commit"));
    }
}

// The python reader written from the format's description reads the seven
// tables as the module wrote them.
TEST_F(StockTables, ThePythonReaderReadsTheSevenTables)
{
    data.movementsRead = true;
    AddHeader("Fa \"Kft\"\tTab\\", 2).State = 1;
    AddHeader("Second", 0);
    data.changes = 1;
    ASSERT_TRUE(Save(data));
    WriteBase(dir + "species.tab", kSpecies, {{3, "Kocsányos tölgy"}}, "", 111);
    WriteBase(dir + "products.tab", kProducts, {{7, "Pine log"}}, "m3", 0);
    WriteBase(dir + "stores.tab", kStores, {{2, "Yard"}}, "", 0);
    WriteBase(dir + "partners.tab", kPartners, {{5, "Active"}}, "", 1);
    WriteBase(dir + "jobSheets.tab", kJobSheets, {{9, "JS-1"}}, "Yard", 2024);
    const std::string out = TestFiles::RunCommand(
        "python3 " RAVOLIN_SOURCE_DIR "/tests/stock/stock_tables.py '" + dir + "' 2>&1");
    for (const char* file : {"MovementHeaders.tab", "MovementItems.tab", "species.tab", "products.tab",
             "stores.tab", "partners.tab", "jobSheets.tab"})
        EXPECT_NE(out.find(std::string("\"") + file + "\": {\"fields\""), std::string::npos) << file;
    const std::string expected[] = {
        "\"PARTNER_NEV\": \"Fa \\\"Kft\\\"\\tTab\\\\\"",
        std::string("\"GUID\": \"") + data.movements[0].GUID.GetText() + "\"",
        std::string("\"KESZLETMOZGAS_FEJ_GUID\": \"") + data.movements[0].GUID.GetText() + "\"",
        "\"MENNYISEG\": \"1.125\"",
        "\"MENNYISEG\": \"2.125\"",
        "\"IDOPONT\": \"63113731200\"",
        "\"IDOBELYEG\": \"-9999\"",
        "\"State\": 1",
        "\"NEV\": \"Kocsányos tölgy\", \"auxINt\": 111",
        "\"NEV\": \"JS-1\", \"auxINt\": 2024, \"auxDouble\": \"0.000\", \"auxStr\": \"Yard\"",
        "\"AKTIV\": 1",
        "\"orphan_items\": 0",
    };
    for (const std::string& e : expected)
        EXPECT_NE(out.find(e), std::string::npos) << e << "\nin " << out;
    EXPECT_EQ(out.find("\"torn\": true"), std::string::npos);
}
