#include "stock/Stock.h"
#include "stock/StockSync.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "support/FinishWorkers.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

using namespace Stock;
using Module = ::Stock::Stock;

namespace {

CodeItem Code(int id, const char* name, int auxInt = 0, const char* auxText = "")
{
    CodeItem c;
    c.id = id;
    c.name.Set(name);
    c.auxInt = auxInt;
    c.auxText.Set(auxText);
    return c;
}

} // namespace

class StockModule : public testing::Test {
protected:
    void SetUp() override
    {
        stock.DefineProps();
        ASSERT_TRUE(stock.FillMovementTypes());
        stock.data.stores.Add(Code(2, "Yard"));
        stock.data.stores.Add(Code(3, "Depot"));
        stock.data.species.Add(Code(1, "Oak", 111));
        stock.data.products.Add(Code(7, "Oak log (m3)", 0, "m3"));
        stock.data.jobSheets.Add(Code(9, "JS-1", 2024, "yard"));
        stock.data.jobSheets.Add(Code(10, "JS-2", 2024, "Depot"));
        stock.data.jobSheets.Add(Code(11, "JS-3", 2024, ""));
        Partner p;
        p.id = 5;
        p.name.Set("Fa Kft");
        p.country.Set("HU");
        p.street.Set("Fo utca 1");
        stock.data.partners.Add(p);
        stock.FillPropertyEnums();
    }

    MovementHeader& NewMovement(int type)
    {
        MovementHeader h;
        h.KESZLETMOZGAS_KOD = type;
        h.KESZLETEZESI_HELY_KOD = 2;
        h.CEL_KESZLETEZESI_HELY_KOD = 3;
        MovementItem item;
        item.KESZLETMOZGAS_FEJ_GUID = h.GUID;
        item.FAFAJTA_ID = 1;
        item.FATERMEKFAJTA_ID = 7;
        item.MENNYISEG = 2.5;
        h.items.Add(item);
        stock.data.movements.Add(h);
        stock.actualMovement = stock.data.movements.GetCount() - 1;
        return stock.data.movements[stock.actualMovement];
    }

    // The labels of the properties that carry a message, with it.
    std::set<std::string> Messages()
    {
        std::set<std::string> out;
        for (Property* p = &stock.movementType; p; p = p->next)
            if (!p->message.IsEmpty())
                out.insert(std::string(p->label.GetText()) + ": " + p->message.GetText());
        return out;
    }

    Module stock;
};

TEST_F(StockModule, PropertiesAndTheirListItems)
{
    int chain = 0;
    for (Property* p = &stock.movementType; p; p = p->next)
        ++chain;
    EXPECT_EQ(chain, 18);
    EXPECT_EQ(stock.species.next, &stock.product);
    EXPECT_EQ(stock.product.next, &stock.quantity);
    EXPECT_EQ(stock.quantity.next, nullptr);
    EXPECT_EQ(stock.year.GetInt(), 2020);
    EXPECT_DOUBLE_EQ(stock.quantity.GetReal(), 1.0);
    EXPECT_EQ(stock.logDiameter.GetInt(), 18);
    EXPECT_DOUBLE_EQ(stock.logLength.GetReal(), 2.0);
    EXPECT_EQ(stock.time.type, ValueDate);
    EXPECT_EQ(stock.shipmentHeader.type, ValueHeader);
    // 20 and 23, 21 and 24 share names and lists.
    EXPECT_EQ(stock.species.name, stock.newSpecies.name);
    EXPECT_EQ(stock.product.name, stock.newProduct.name);
    EXPECT_STREQ(stock.newProduct.label.GetText(), "New product");

    const char* types[] = {"Income from logging", "Income from acquisition", "Sale", "Change product - outgo",
        "Change product - income", "Transfer - outgo", "Transfer - income", "Storno"};
    const int signs[] = {1, 1, -1, -1, 1, -1, 1, 0};
    ASSERT_EQ(stock.movementTypes.GetCount(), 8);
    ASSERT_EQ(stock.movementType.GetEnumCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(stock.movementTypes[i].id, i + 1);
        EXPECT_STREQ(stock.movementTypes[i].name.GetText(), types[i]);
        EXPECT_EQ(stock.movementTypes[i].auxInt, signs[i]);
    }
    ASSERT_EQ(stock.recordingType.GetEnumCount(), 3);
    EXPECT_EQ(stock.recordingType.items[0].extra, 143);
    EXPECT_EQ(stock.recordingType.items[1].extra, 118);
    EXPECT_EQ(stock.recordingType.items[2].extra, 120);
    EXPECT_STREQ(stock.recordingType.items[2].name.GetText(), "Groupped recording");

    EXPECT_EQ(stock.storeId.GetEnumCount(), 2);
    EXPECT_EQ(stock.destinationId.GetEnumCount(), 2);
    EXPECT_EQ(stock.newSpecies.GetEnumCount(), 1);
    EXPECT_EQ(stock.newProduct.GetEnumCount(), 1);
    ASSERT_EQ(stock.partnerId.GetEnumCount(), 1);
    // Empty parts keep their blanks.
    EXPECT_STREQ(stock.partnerId.items[0].label.GetText(), "HU  Fo utca 1");
    ASSERT_EQ(stock.permission.GetEnumCount(), 3);
    EXPECT_STREQ(stock.permission.items[0].label.GetText(), "yard (2024)");
    EXPECT_EQ(stock.permission.items[1].value, 10);
    // A refill replaces the items.
    stock.data.stores.Remove(0, 1);
    stock.FillPropertyEnums();
    EXPECT_EQ(stock.storeId.GetEnumCount(), 1);
    EXPECT_EQ(stock.movementType.GetEnumCount(), 8);
}

TEST_F(StockModule, VerifyCases)
{
    struct Case {
        const char* what;
        int type;
        std::function<void(Module&)> set;
        bool checkItems;
        Module::Verdict result;
        std::set<std::string> messages;
    };
    const std::string empty = "#EIs not filled!", wrong = "#EIncorrect value!";
    auto fillShipment = [](Module& s) {
        s.plateNumber.SetText("ABC-123");
        s.deliveryNumber.SetText("D1");
        s.shipmentId.SetText("E1");
    };
    const Case cases[] = {
        { "sale without a store: the store name only", kSale, [](Module& s) { s.storeId.SetInt(0); }, true,
            Module::Verdict::HeaderWrong, { "Store name: " + empty } },
        { "sale with a store, no shipment note, no customer", kSale, [](Module&) {}, false,
            Module::Verdict::HeaderWrong,
            { "Plate number: " + empty, "Delivery number: " + empty, "Shipment ID: " + empty,
                "Customer name: " + empty, "Customer country: " + empty, "ZIP code: " + empty,
                "City: " + empty, "Address: " + empty } },
        { "sale with a chosen customer", kSale,
            [&](Module& s) {
                fillShipment(s);
                s.partnerId.SetInt(5);
            },
            true, Module::Verdict::Valid, {} },
        { "sale with a store given by name only and any permission", kSale,
            [&](Module& s) {
                fillShipment(s);
                s.partnerId.SetInt(5);
                s.storeId.SetInt(0);
                s.storeName.SetText("Far yard");
                s.permission.SetInt(10);
            },
            true, Module::Verdict::Valid, {} },
        { "permission of the same store, letter case aside", kSale,
            [&](Module& s) {
                fillShipment(s);
                s.partnerId.SetInt(5);
                s.permission.SetInt(9);
                s.year.SetInt(2024);
            },
            true, Module::Verdict::Valid, {} },
        { "permission of another year", kSale,
            [&](Module& s) {
                fillShipment(s);
                s.partnerId.SetInt(5);
                s.permission.SetInt(9);
                s.year.SetInt(2023);
            },
            true, Module::Verdict::HeaderWrong, { "Permission id: " + wrong } },
        { "permission of another store", kTransferOut,
            [&](Module& s) {
                fillShipment(s);
                s.permission.SetInt(10);
                s.year.SetInt(2024);
            },
            true, Module::Verdict::HeaderWrong, { "Permission id: " + wrong } },
        { "permission without a store name", kSale,
            [&](Module& s) {
                fillShipment(s);
                s.partnerId.SetInt(5);
                s.permission.SetInt(11);
                s.year.SetInt(2024);
            },
            true, Module::Verdict::HeaderWrong, { "Permission id: " + wrong } },
        { "permission not in the list", kSale,
            [&](Module& s) {
                fillShipment(s);
                s.partnerId.SetInt(5);
                s.permission.SetInt(99);
            },
            true, Module::Verdict::Valid, {} },
        { "transfer to its own store", kTransferOut,
            [&](Module& s) {
                fillShipment(s);
                s.destinationId.SetInt(2);
            },
            true, Module::Verdict::HeaderWrong, { "Destination ID: " + wrong } },
        { "transfer without a destination", kTransferOut,
            [&](Module& s) {
                fillShipment(s);
                s.destinationId.SetInt(0);
            },
            true, Module::Verdict::HeaderWrong, { "Destination name: " + empty } },
        { "transfer to a store of the same name", kTransferOut,
            [&](Module& s) {
                fillShipment(s);
                s.storeId.SetInt(0);
                s.storeName.SetText("Far Yard");
                s.destinationId.SetInt(0);
                s.destinationName.SetText("far yard");
            },
            true, Module::Verdict::HeaderWrong, { "Destination name: " + wrong } },
        // Both stores chosen from the lists: both names empty, a sound transfer.
        { "transfer between listed stores", kTransferOut, fillShipment, true, Module::Verdict::Valid, {} },
        { "income from logging with a store alone, no items", kIncome, [](Module&) {}, true,
            Module::Verdict::ItemsWrong, {} },
        { "change of product without the new species", kChangeOut, [](Module&) {}, true,
            Module::Verdict::ItemsWrong, {} },
        { "change of product, header only", kChangeOut, [](Module&) {}, false, Module::Verdict::Valid, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stock.data.movements.Clear();
        MovementHeader& h = NewMovement(c.type);
        if (c.type == kIncome)
            h.items.Clear();
        stock.MovementHeader2Prop(false);
        stock.storeName.message.Set("#Eleft from before");
        c.set(stock);
        EXPECT_EQ(stock.Verify(c.checkItems), c.result);
        EXPECT_EQ(Messages(), c.messages);
    }
    stock.actualMovement = -1;
    EXPECT_EQ(stock.Verify(true), Module::Verdict::ItemsWrong);
}

TEST_F(StockModule, CopiesBetweenTheMovementAndTheProperties)
{
    MovementHeader& h = NewMovement(kSale);
    h.MUVELETI_LAP_AZONOSITO.Set("js-2");
    h.RENDSZAM.Set("ABC-123");
    h.IDOPONT = 63900000000;
    h.RecType = 2;
    h.PARTNER_ID = 5;
    stock.MovementHeader2Prop(false);
    EXPECT_EQ(stock.permission.GetInt(), 10);
    EXPECT_STREQ(stock.plateNumber.GetText(), "ABC-123");
    EXPECT_DOUBLE_EQ(stock.time.GetReal(), 63900000000);
    EXPECT_EQ(stock.recordingType.GetInt(), 2);
    EXPECT_EQ(stock.partnerId.GetInt(), 5);
    stock.year.SetInt(2031);
    stock.MovementHeader2Prop(true);
    MovementHeader& back = stock.data.movements[0];
    EXPECT_STREQ(back.MUVELETI_LAP_AZONOSITO.GetText(), "JS-2"); // the list's spelling
    EXPECT_EQ(back.EV, 2031);
    // A stored permission gone from the list reads -1 and is written back empty.
    back.MUVELETI_LAP_AZONOSITO.Set("JS-OLD");
    stock.MovementHeader2Prop(false);
    EXPECT_EQ(stock.permission.GetInt(), -1);
    stock.MovementHeader2Prop(true);
    EXPECT_STREQ(back.MUVELETI_LAP_AZONOSITO.GetText(), "");

    // Items: the new species and product only for a change of product.
    stock.newSpecies.SetInt(1);
    stock.newProduct.SetInt(7);
    stock.actualItem = 0;
    stock.Item2Prop(true);
    EXPECT_EQ(back.items[0].UJ_FAFAJTA_ID, 0);
    back.KESZLETMOZGAS_KOD = kChangeOut;
    stock.quantity.SetReal(4.25);
    stock.Item2Prop(true);
    EXPECT_EQ(back.items[0].UJ_FAFAJTA_ID, 1);
    EXPECT_EQ(back.items[0].UJ_FATERMEKFAJTA_ID, 7);
    EXPECT_DOUBLE_EQ(back.items[0].MENNYISEG, 4.25);
    back.KESZLETMOZGAS_KOD = kSale;
    stock.Item2Prop(false);
    EXPECT_EQ(stock.newSpecies.GetInt(), 0);
    EXPECT_DOUBLE_EQ(stock.quantity.GetReal(), 4.25);
    // No actual item or movement: nothing moves.
    stock.actualItem = 5;
    stock.quantity.SetReal(9);
    stock.Item2Prop(true);
    EXPECT_DOUBLE_EQ(back.items[0].MENNYISEG, 4.25);
}

TEST_F(StockModule, LinkedIncomesAreMadeUpdatedAndDeletedWithTheirOutgo)
{
    MovementHeader& sale = NewMovement(kSale);
    (void)sale;
    EXPECT_FALSE(stock.GenerateIncome());
    NewMovement(kTransferOut);
    const int transfer = stock.actualMovement;
    ASSERT_TRUE(stock.GenerateIncome());
    ASSERT_EQ(stock.data.movements.GetCount(), 3);
    const MovementHeader& income = stock.data.movements[2];
    EXPECT_EQ(income.KESZLETMOZGAS_KOD, kTransferIn);
    EXPECT_EQ(income.State, 2);
    EXPECT_EQ(income.KESZLETEZESI_HELY_KOD, 3);
    EXPECT_EQ(income.HIVATKOZOTT_GUID, stock.data.movements[transfer].GUID);
    // Again: the same income brought up to date, none added.
    stock.data.movements[transfer].State = 1;
    stock.data.movements[transfer].items[0].MENNYISEG = 6;
    ASSERT_TRUE(stock.GenerateIncome());
    ASSERT_EQ(stock.data.movements.GetCount(), 3);
    EXPECT_EQ(stock.data.movements[2].State, 1);
    EXPECT_DOUBLE_EQ(stock.data.movements[2].items[0].MENNYISEG, 6);

    // Deleting the income takes the transfer too, and the other way round.
    for (int which : {2, 1}) {
        while (stock.data.movements.GetCount() > 1)
            stock.data.movements.Remove(1, 1);
        NewMovement(kChangeOut);
        ASSERT_TRUE(stock.GenerateIncome());
        EXPECT_EQ(stock.data.movements[2].KESZLETMOZGAS_KOD, kChangeIn);
        stock.actualMovement = which;
        const int changes = stock.data.changes;
        ASSERT_TRUE(stock.DeleteActualMovement());
        EXPECT_EQ(stock.actualMovement, -1);
        EXPECT_GT(stock.data.changes, changes);
        ASSERT_EQ(stock.data.movements.GetCount(), 1);
        EXPECT_EQ(stock.data.movements[0].KESZLETMOZGAS_KOD, kSale);
    }
    EXPECT_FALSE(stock.DeleteActualMovement());
}

TEST_F(StockModule, CheckBaseDataWantsTheFourTablesInAnyCase)
{
    const std::string dir = TestFiles::TempFolder("stock", "basecheck");
    stock.data.folder.Set(dir.c_str());
    for (const char* name : {"STORES.tab", "species.TAB", "Products.tab"})
        TestFiles::WriteAll(dir + name, "x");
    EXPECT_FALSE(stock.CheckBaseData(false, false));
    const int before = LogCount();
    EXPECT_FALSE(stock.CheckBaseData(true, false));
    EXPECT_EQ(LogCount(), before + 1);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Missing base data!"),
                               std::string("Please check your internet connection!")));
    // No job sheets needed; the lists in memory are left alone.
    TestFiles::WriteAll(dir + "partners.tab", "x");
    EXPECT_TRUE(stock.CheckBaseData(true, false));
    EXPECT_EQ(stock.data.stores.GetCount(), 2);
    std::filesystem::remove_all(dir);
}

TEST_F(StockModule, InitReadsTheStoredMovementsEvenWhenTheBaseDataFails)
{
    // Offline (no service configured) and no base tables: the start says
    // the lists are missing, but the movements are read, so a later save
    // keeps them.
    const std::string root = TestFiles::TempFolder("stock", "init");
    StockData before;
    ASSERT_TRUE(PrepareFolder(before, root.c_str()));
    before.movementsRead = true;
    MovementHeader h;
    h.RENDSZAM.Set("KEPT-1");
    before.movements.Add(h);
    before.changes = 1;
    ASSERT_TRUE(Save(before));

    Module fresh;
    EXPECT_TRUE(fresh.Init(root.c_str()));
    FinishWorkers();
    EXPECT_EQ(NewestLog().first, "Missing base data!");
    EXPECT_STREQ(fresh.data.folder.GetText(), (root + "ForestryData/Stock/").c_str());
    EXPECT_TRUE(fresh.data.movementsRead);
    ASSERT_EQ(fresh.data.movements.GetCount(), 1);
    EXPECT_STREQ(fresh.data.movements[0].RENDSZAM.GetText(), "KEPT-1");
    EXPECT_EQ(fresh.movementTypes.GetCount(), 8);
    Module nowhere;
    EXPECT_FALSE(nowhere.Init(""));
    std::filesystem::remove_all(root);
}
