#include "stock/StockTables.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "foundation/File.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(NewestLog().first, "Base data loading error!");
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
