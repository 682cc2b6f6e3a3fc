#include "stock/Stock.h"
#include "stock/StockPanels.h"
#include "foundation/HttpClient.h"
#include "settings/SettingsData.h"
#include "stock/StockSync.h"

#include "support/FinishWorkers.h"
#include "support/NewestLog.h"
#include "gfx/canvas/Canvas.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Stock;
using Module = ::Stock::Stock;

namespace {

CodeItem ListEntry(int id, const char* name, int auxInt = 0, const char* auxText = "")
{
    CodeItem c;
    c.id = id;
    c.name.Set(name);
    c.auxInt = auxInt;
    c.auxText.Set(auxText);
    return c;
}

template <class T>
T* FindUnder(Control* under, const char* name)
{
    auto* panel = dynamic_cast<Panel*>(under);
    return panel ? dynamic_cast<T*>(panel->FindByName(name)) : nullptr;
}

} // namespace

class StockPanels : public testing::Test {
protected:
    void SetUp() override
    {
        stock.DefineProps();
        ASSERT_TRUE(stock.FillMovementTypes());
        folder = TestFiles::TempFolder("stock", "panels");
        ASSERT_TRUE(PrepareFolder(stock.data, folder.c_str()));
        Load(stock.data);
        stock.data.stores.Add(ListEntry(2, "Yard"));
        stock.data.stores.Add(ListEntry(3, "Depot"));
        stock.data.species.Add(ListEntry(1, "Oak", 111));
        stock.data.products.Add(ListEntry(7, "Oak log", 0, "m3"));
        Partner p;
        p.id = 5;
        p.name.Set("Fa Kft");
        p.country.Set("HU");
        p.zip.Set("1011");
        p.city.Set("Buda");
        p.street.Set("Fo utca 1");
        stock.data.partners.Add(p);
        stock.FillPropertyEnums();
        root.width = 1340;
        root.height = 860;
        // The module's main panel without the settings' login step.
        main = new MainPanel;
        main->stock = &stock;
        stock.mainPanel = main;
        ASSERT_TRUE(root.Open(main, ControlFlag::Popup, 100, 100, 0, 0));
    }

    // A new movement of type through the type choice, as the user makes it.
    Panel* NewMovement(int type)
    {
        MovementTypeContent row;
        row.stock = &stock;
        row.type = type;
        if (!row.Click(5, 5))
            return nullptr;
        return FindUnder<Panel>(main, "ActualMovementPanel");
    }

    std::vector<std::string> HeaderRows()
    {
        std::vector<std::string> names;
        auto* header = FindUnder<Panel>(main, "MovementHeaderPanel");
        for (Control* c = header ? header->firstChild : nullptr; c; c = c->next)
            names.push_back(c->name.GetText());
        return names;
    }

    StockData Stored()
    {
        StockData back;
        back.folder.Set(stock.data.folder.GetText());
        Load(back); // false while no table was written
        return back;
    }

    // The actual movement's header button is named by its type's text.
    const char* TypeTextOf(int type)
    {
        for (const CodeItem& c : stock.movementTypes)
            if (c.id == type)
                return c.name.GetText();
        return "";
    }

    std::string folder;
    Module stock;
    Panel root; // destroyed before the module its panels point at
    MainPanel* main = nullptr;
};

TEST_F(StockPanels, HeaderRowsFollowTheMovementType)
{
    const std::vector<std::string> basic = {"Store ID", "Store name", "Year", "Recording type"};
    const std::vector<std::string> shipment = {"Plate number", "Delivery number", "Shipment ID", "Time"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        int type;
        std::vector<std::string> rows;
    } cases[] = {
        {kIncome, basic},
        {kChangeOut, basic},
        {kAcquisition,
            join(join(basic, {"Shipment note", "Seller ID", "Seller name", "Seller country", "ZIP code", "City", "Address"}),
                shipment)},
        {kSale,
            join(join({"Store ID", "Store name", "Year", "Permission id", "Recording type", "Shipment note", "Customer ID",
                          "Customer name", "Customer country", "ZIP code", "City", "Address"},
                     {}),
                shipment)},
        {kTransferOut,
            join({"Store ID", "Store name", "Year", "Permission id", "Recording type", "Shipment note", "Destination ID",
                     "Destination name"},
                shipment)},
    };
    for (const auto& c : cases) {
        Panel* actual = NewMovement(c.type);
        ASSERT_NE(actual, nullptr) << c.type;
        EXPECT_EQ(HeaderRows(), c.rows) << c.type;
        actual->Destroy(false, false);
    }
}

TEST_F(StockPanels, ChoosingAPartnerFillsAndLocksItsFieldsAndRemovingItEmptiesThem)
{
    ASSERT_NE(NewMovement(kSale), nullptr);
    auto* partner = FindUnder<MovementHeaderInput>(main, "Customer ID");
    auto* city = FindUnder<Input>(main, "City");
    ASSERT_NE(partner, nullptr);
    ASSERT_NE(city, nullptr);
    stock.partnerId.SetInt(5);
    partner->Change();
    EXPECT_STREQ(stock.partnerName.GetText(), "Fa Kft");
    EXPECT_STREQ(stock.partnerZip.GetText(), "1011");
    EXPECT_STREQ(stock.partnerStreet.GetText(), "Fo utca 1");
    EXPECT_TRUE(city->readOnly);
    EXPECT_FALSE(FindUnder<Input>(main, "Plate number")->readOnly);
    stock.partnerId.SetInt(0);
    partner->Change();
    EXPECT_STREQ(stock.partnerName.GetText(), "");
    EXPECT_STREQ(stock.partnerCity.GetText(), "");
    EXPECT_FALSE(city->readOnly);

    // A chosen store hides and empties the name; store 0 shows it again.
    auto* store = FindUnder<MovementHeaderInput>(main, "Store ID");
    auto* storeName = FindUnder<Input>(main, "Store name");
    stock.storeName.SetText("Typed");
    stock.storeId.SetInt(2);
    store->Change();
    EXPECT_TRUE(storeName->flags & ControlFlag::Hidden);
    EXPECT_STREQ(stock.storeName.GetText(), "");
    stock.storeId.SetInt(0);
    store->Change();
    EXPECT_FALSE(storeName->flags & ControlFlag::Hidden);
}

TEST_F(StockPanels, SaveValidatesSwitchesPagesAndWritesTheClosedMovement)
{
    Panel* actual = NewMovement(kSale);
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(stock.data.movements.GetCount(), 1);
    auto* header = FindUnder<ActualMovementHeader>(actual, TypeTextOf(kSale));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->saveEnabled, 1);

    // The plate number is missing: the header page stays with the message.
    stock.storeId.SetInt(2);
    stock.partnerId.SetInt(5);
    FindUnder<MovementHeaderInput>(main, "Customer ID")->Change();
    stock.deliveryNumber.SetText("D-1");
    stock.shipmentId.SetText("E-1");
    stock.actualPage = 1;
    EXPECT_FALSE(header->PressSave());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Header validation error!"), std::string("Please check recorded data!")));
    EXPECT_EQ(stock.actualPage, 0);
    EXPECT_NE(std::string(stock.plateNumber.message.GetText()).find("Is not filled!"), std::string::npos);
    EXPECT_EQ(Stored().movements.GetCount(), 0) << "a failed save writes nothing";

    // Header right, no items: the items page.
    stock.plateNumber.SetText("ABC-123");
    EXPECT_FALSE(header->PressSave());
    EXPECT_EQ(NewestLog().first, "Item validation error!");
    EXPECT_EQ(stock.actualPage, 1);

    // The items tab of a movement without items adds the first one.
    auto* itemsTab = dynamic_cast<MovementTabButton*>(FindUnder<Panel>(actual, "ActualMovementTabButtonPanel")->lastChild);
    ASSERT_NE(itemsTab, nullptr);
    ASSERT_TRUE(itemsTab->Click(1, 1));
    ASSERT_EQ(stock.ActualMovement()->items.GetCount(), 1);
    auto* quantity = FindUnder<ItemInput>(main, "Volume");
    ASSERT_NE(quantity, nullptr);
    stock.actualItem = 0;
    stock.species.SetInt(1);
    stock.product.SetInt(7);
    stock.quantity.SetReal(4.25);
    ASSERT_TRUE(quantity->Change());
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(FindUnder<Panel>(main, "ActualMovementPanel"), nullptr);

    StockData back = Stored();
    ASSERT_EQ(back.movements.GetCount(), 1);
    const MovementHeader& h = back.movements[0];
    EXPECT_EQ(h.State, 1);
    EXPECT_EQ(h.KESZLETMOZGAS_KOD, kSale);
    EXPECT_STREQ(h.RENDSZAM.GetText(), "ABC-123");
    EXPECT_STREQ(h.PARTNER_NEV.GetText(), "Fa Kft");
    ASSERT_EQ(h.items.GetCount(), 1);
    EXPECT_EQ(h.items[0].FAFAJTA_ID, 1);
    EXPECT_EQ(h.items[0].FATERMEKFAJTA_ID, 7);
    EXPECT_DOUBLE_EQ(h.items[0].MENNYISEG, 4.25);

    // Opened again it is read-only: no save half, no item buttons.
    stock.actualMovement = 0;
    ASSERT_TRUE(stock.OpenActualMovement());
    EXPECT_EQ(FindUnder<ActualMovementHeader>(main, TypeTextOf(kSale))->saveEnabled, 0);
    EXPECT_EQ(FindUnder<Control>(main, "New item"), nullptr);
    EXPECT_TRUE(FindUnder<ItemInput>(main, "Volume")->readOnly);
}

TEST_F(StockPanels, TransferCancelKeepsItOpenWithAnIncomeThatSaveClosesToo)
{
    Panel* actual = NewMovement(kTransferOut);
    ASSERT_NE(actual, nullptr);
    stock.storeId.SetInt(2);
    stock.destinationId.SetInt(3);
    for (Property* p : {&stock.plateNumber, &stock.deliveryNumber, &stock.shipmentId})
        p->SetText("X-1");
    auto* header = dynamic_cast<ActualMovementHeader*>(actual->firstChild);
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->PressCancel());
    StockData back = Stored();
    ASSERT_EQ(back.movements.GetCount(), 2);
    EXPECT_EQ(back.movements[0].State, 0);
    EXPECT_EQ(back.movements[1].State, 2);
    EXPECT_EQ(back.movements[1].KESZLETMOZGAS_KOD, kTransferIn);

    stock.actualMovement = 0;
    ASSERT_TRUE(stock.OpenActualMovement());
    NewItemButton add;
    add.stock = &stock;
    ASSERT_TRUE(add.Click(0, 0));
    MovementItem& item = stock.ActualMovement()->items[0];
    item.FAFAJTA_ID = 1;
    item.FATERMEKFAJTA_ID = 7;
    item.MENNYISEG = 3;
    header = FindUnder<ActualMovementHeader>(main, TypeTextOf(kTransferOut));
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->PressSave());
    back = Stored();
    ASSERT_EQ(back.movements.GetCount(), 2);
    EXPECT_EQ(back.movements[0].State, 1);
    EXPECT_EQ(back.movements[1].State, 1);
    EXPECT_EQ(back.movements[1].items.GetCount(), 1);
}

TEST_F(StockPanels, ItemsFollowTheRecordingTypeAndDeleteRemovesTheLast)
{
    ASSERT_NE(NewMovement(kIncome), nullptr);
    NewItemButton add;
    add.stock = &stock;
    ASSERT_TRUE(add.Click(0, 0));
    MovementHeader& h = *stock.ActualMovement();
    h.items[0].FAFAJTA_ID = 1;
    h.items[0].FATERMEKFAJTA_ID = 7;
    LogMeasure log;
    log.count = 2;
    log.diameter = 30;
    log.length = 4;
    h.items[0].logs.Add(log);
    // Manual: the next item starts empty.
    ASSERT_TRUE(add.Click(0, 0));
    EXPECT_EQ(h.items[1].FAFAJTA_ID, 0);
    // Single recording: it copies the previous species and product.
    stock.recordingType.SetInt(1);
    RecTypeInput rec;
    rec.stock = &stock;
    ASSERT_TRUE(rec.Change());
    EXPECT_EQ(h.items[0].logs.GetCount(), 0) << "a new recording type empties the logs";
    stock.actualItem = 0;
    h.items[0].MENNYISEG = 1.5;
    ASSERT_TRUE(add.Click(0, 0)); // copies item 1, the last
    EXPECT_EQ(h.items[2].FAFAJTA_ID, 0);
    h.items[2].FAFAJTA_ID = 1;
    h.items[2].FATERMEKFAJTA_ID = 7;
    ASSERT_TRUE(add.Click(0, 0));
    EXPECT_EQ(h.items[3].FAFAJTA_ID, 1);
    EXPECT_EQ(h.items[3].FATERMEKFAJTA_ID, 7);
    EXPECT_NE(FindUnder<Control>(main, "ItemPanel5"), nullptr);

    DelItemButton del;
    del.stock = &stock;
    ASSERT_TRUE(del.Click(0, 0));
    EXPECT_EQ(h.items.GetCount(), 3);
    EXPECT_EQ(FindUnder<Control>(main, "ItemPanel5"), nullptr);
    EXPECT_EQ(Stored().movements[0].items.GetCount(), 3) << "deleting an item saves";
}

class StockLogPanels : public StockPanels {
protected:
    void SetUp() override
    {
        StockPanels::SetUp();
        ASSERT_NE(NewMovement(kIncome), nullptr);
        NewItemButton add;
        add.stock = &stock;
        ASSERT_TRUE(add.Click(0, 0));
        item().FAFAJTA_ID = 1;
        item().FATERMEKFAJTA_ID = 7;
    }

    MovementItem& item() { return stock.ActualMovement()->items[0]; }

    // The item's quantity input clicked under a recording type.
    void OpenLogs(int recording)
    {
        stock.recordingType.SetInt(recording);
        auto* quantity = FindUnder<ItemInput>(main, "Volume");
        ASSERT_NE(quantity, nullptr);
        ASSERT_TRUE(quantity->Click(1, 1));
    }

    LogDiamContent* Cell(const char* diameter)
    {
        auto* grid = FindUnder<LogDiamGridPanel>(main, "DiamGridPanel");
        return grid ? dynamic_cast<LogDiamContent*>(grid->FindByName(diameter)) : nullptr;
    }

    GrouppedLogHeader* GridHeader()
    {
        auto* panel = FindUnder<Panel>(main, "GrouppedLogMeasurePanel");
        return panel ? dynamic_cast<GrouppedLogHeader*>(panel->firstChild) : nullptr;
    }

    static std::vector<std::pair<int, int>> Logs(const MovementItem& it)
    {
        std::vector<std::pair<int, int>> out;
        for (const LogMeasure& log : it.logs)
            out.emplace_back(log.diameter, log.count);
        return out;
    }

    static double Volume(const MovementItem& it, int code)
    {
        double sum = 0;
        for (const LogMeasure& log : it.logs)
            sum += log.CalcLogVolume(code);
        return sum;
    }
};

TEST_F(StockLogPanels, TheGridCountsTapsAndWritesTheItemOnlyOnSave)
{
    OpenLogs(2);
    auto* header = GridHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name.GetText(), "Oak - Oak log");
    ASSERT_NE(Cell("8"), nullptr);
    ASSERT_NE(Cell("96"), nullptr);
    EXPECT_EQ(Cell("98"), nullptr);
    EXPECT_EQ(Cell("9"), nullptr);
    stock.logLength.SetReal(4);
    for (const char* d : {"32", "30", "30", "32", "30"})
        ASSERT_TRUE(Cell(d)->Click(1, 1));
    Canvas canvas;
    header->Draw(&canvas);
    EXPECT_EQ(std::string(header->secondText.GetText()), "5 Count");
    EXPECT_EQ(item().logs.GetCount(), 0) << "taps wait for the save";

    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(GridHeader(), nullptr);
    EXPECT_EQ(Logs(item()), (std::vector<std::pair<int, int>> {{30, 3}, {32, 2}}));
    for (const LogMeasure& log : item().logs) {
        EXPECT_DOUBLE_EQ(log.length, 4);
        EXPECT_EQ(log.diameterPlace, 1);
        EXPECT_STREQ(log.itemGuid.GetText(), item().GUID.GetText());
    }
    EXPECT_GT(item().MENNYISEG, 0);
    EXPECT_DOUBLE_EQ(item().MENNYISEG, Volume(item(), 111));

    // Opened again the cells show the saved counts; Cancel keeps the item.
    OpenLogs(2);
    EXPECT_EQ(Cell("30")->count, 3);
    EXPECT_EQ(Cell("32")->count, 2);
    EXPECT_EQ(Cell("34")->count, 0);
    Cell("34")->Click(1, 1);
    const double before = item().MENNYISEG;
    ASSERT_TRUE(GridHeader()->PressCancel());
    EXPECT_EQ(GridHeader(), nullptr);
    EXPECT_EQ(Logs(item()).size(), 2u);
    EXPECT_DOUBLE_EQ(item().MENNYISEG, before);

    // A grid of zeros leaves no measures and no quantity.
    OpenLogs(2);
    Cell("30")->count = 0;
    Cell("32")->count = 0;
    ASSERT_TRUE(GridHeader()->PressSave());
    EXPECT_EQ(item().logs.GetCount(), 0);
    EXPECT_EQ(item().MENNYISEG, 0);
}

TEST_F(StockLogPanels, TheCountEditorSetsItsCellOnlyAndCancelKeepsMeasuresAndQuantityTogether)
{
    OpenLogs(2);
    stock.logLength.SetReal(3);
    Cell("40")->Click(1, 1);
    ASSERT_TRUE(GridHeader()->PressSave());
    const double saved = item().MENNYISEG;

    OpenLogs(2);
    ASSERT_TRUE(Cell("40")->LongClick(1, 1));
    auto* popup = FindUnder<Panel>(main, "SetCountHeightPanel");
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->firstChild, nullptr);
    EXPECT_STREQ(popup->firstChild->name.GetText(), "40");
    auto* count = dynamic_cast<CountInput*>(popup->firstChild->next);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(stock.logCount.GetInt(), 1);
    stock.logCount.SetInt(7);
    ASSERT_TRUE(count->Change());
    EXPECT_EQ(FindUnder<Panel>(main, "SetCountHeightPanel"), nullptr);
    EXPECT_EQ(Cell("40")->count, 7);
    EXPECT_EQ(Logs(item()), (std::vector<std::pair<int, int>> {{40, 1}})) << "only the cell changed";
    ASSERT_TRUE(GridHeader()->PressCancel());
    EXPECT_EQ(Logs(item()), (std::vector<std::pair<int, int>> {{40, 1}}));
    EXPECT_DOUBLE_EQ(item().MENNYISEG, saved);

    // A count typed out of range is held to what a cell takes.
    OpenLogs(2);
    const struct {
        long long typed;
        int cell;
    } cases[] = {{-5, 0}, {0, 0}, {12, 12}, {2000000000, 1000000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Cell("40")->LongClick(1, 1));
        auto* input = FindUnder<CountInput>(main, "Count");
        ASSERT_NE(input, nullptr);
        stock.logCount.SetInt(c.typed);
        input->Change();
        EXPECT_EQ(Cell("40")->count, c.cell) << c.typed;
    }
    // The editor of a grid closed meanwhile changes nothing.
    ASSERT_TRUE(Cell("40")->LongClick(1, 1));
    auto* orphan = FindUnder<CountInput>(main, "Count");
    ASSERT_NE(orphan, nullptr);
    GridHeader()->PressCancel();
    stock.logCount.SetInt(3);
    EXPECT_FALSE(orphan->Change());
    EXPECT_EQ(Logs(item()), (std::vector<std::pair<int, int>> {{40, 1}}));
}

TEST_F(StockLogPanels, SingleRecordingReplacesTheMeasuresByOneLog)
{
    LogMeasure old;
    old.diameter = 22;
    old.count = 4;
    old.length = 5;
    item().logs.Add(old);
    item().logs.Add(old);
    const struct {
        int species;
        int code;
    } cases[] = {{1, 111}, {99, 0}}; // a species not in the list has code 0
    for (const auto& c : cases) {
        item().FAFAJTA_ID = c.species;
        OpenLogs(1);
        auto* panel = FindUnder<Panel>(main, "SingleLogRecordingPanel");
        ASSERT_NE(panel, nullptr);
        auto* header = dynamic_cast<SingleLogHeader*>(panel->firstChild);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(stock.logDiameter.GetInt(), 22) << "the first measure fills the inputs";
        EXPECT_DOUBLE_EQ(stock.logLength.GetReal(), 5);
        stock.logDiameter.SetInt(25);
        stock.logLength.SetReal(3);
        ASSERT_TRUE(header->PressSave());
        EXPECT_EQ(FindUnder<Panel>(main, "SingleLogRecordingPanel"), nullptr);
        ASSERT_EQ(Logs(item()), (std::vector<std::pair<int, int>> {{25, 1}}));
        EXPECT_DOUBLE_EQ(item().logs[0].length, 3);
        EXPECT_DOUBLE_EQ(item().MENNYISEG, item().logs[0].CalcLogVolume(c.code));
        EXPECT_EQ(item().MENNYISEG > 0, c.code != 0) << c.species;
        item().logs[0].diameter = 22;
        item().logs[0].length = 5;
    }

    // Without an actual item neither panel opens.
    stock.actualItem = -1;
    EXPECT_FALSE(stock.OpenSingleLogRecording());
    EXPECT_FALSE(stock.OpenGrouppedLogRecording());
}

TEST_F(StockPanels, BadQuantitiesYearsAndPartnersNeverCloseAMovementUnchecked)
{
    Panel* actual = NewMovement(kIncome);
    ASSERT_NE(actual, nullptr);
    auto* header = FindUnder<ActualMovementHeader>(actual, TypeTextOf(kIncome));
    ASSERT_NE(header, nullptr);
    stock.storeId.SetInt(2);
    NewItemButton add;
    add.stock = &stock;
    ASSERT_TRUE(add.Click(0, 0));
    auto* quantity = FindUnder<ItemInput>(main, "Volume");
    ASSERT_NE(quantity, nullptr);
    stock.actualItem = 0;
    stock.species.SetInt(1);
    stock.product.SetInt(7);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double typed;
        bool saves;
    } cases[] = {{0, false}, {-3, false}, {inf, false}, {-inf, false}, {std::nan(""), false}, {1e300, false},
        {1e8, false}, {99999999.875, true}};
    for (const auto& c : cases) {
        stock.quantity.SetReal(c.typed);
        ASSERT_TRUE(quantity->Change());
        EXPECT_EQ(header->PressSave(), c.saves) << c.typed;
        if (!c.saves) {
            EXPECT_EQ(NewestLog().first, "Item validation error!") << c.typed;
            EXPECT_EQ(stock.ActualMovement()->State, 0) << c.typed;
            EXPECT_EQ(Stored().movements.GetCount(), 0) << "a refused save writes nothing";
        }
    }
    StockData back = Stored();
    ASSERT_EQ(back.movements.GetCount(), 1);
    ASSERT_EQ(back.movements[0].items.GetCount(), 1);
    EXPECT_EQ(back.movements[0].items[0].MENNYISEG, 99999999.875) << "the largest quantity the table holds";

    // Years out of the stepper's range are kept as typed, nothing breaks.
    for (int year : {0, 99999}) {
        ASSERT_NE(NewMovement(kIncome), nullptr);
        stock.storeId.SetInt(2);
        stock.year.SetInt(year);
        FindUnder<ChangedStepperInput>(main, "Year")->Change();
        auto* h = FindUnder<ActualMovementHeader>(main, TypeTextOf(kIncome));
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(h->PressSave()) << "no items";
        ASSERT_TRUE(h->PressCancel());
        const StockData kept = Stored();
        ASSERT_GE(kept.movements.GetCount(), 2);
        EXPECT_EQ(kept.movements[kept.movements.GetCount() - 1].EV, year);
        EXPECT_EQ(kept.movements[kept.movements.GetCount() - 1].State, 0);
    }

    // 10,000 partners without names: one chosen fills empty fields and the
    // sale still wants its plate number.
    stock.data.partners.Clear();
    for (int id = 1; id <= 10000; ++id) {
        Partner p;
        p.id = id;
        stock.data.partners.Add(p);
    }
    stock.FillPropertyEnums();
    ASSERT_NE(NewMovement(kSale), nullptr);
    stock.storeId.SetInt(2);
    stock.partnerId.SetInt(9999);
    FindUnder<MovementHeaderInput>(main, "Customer ID")->Change();
    EXPECT_STREQ(stock.partnerName.GetText(), "");
    auto* sale = FindUnder<ActualMovementHeader>(main, TypeTextOf(kSale));
    ASSERT_NE(sale, nullptr);
    EXPECT_FALSE(sale->PressSave());
    EXPECT_EQ(NewestLog().first, "Header validation error!");
    EXPECT_EQ(stock.ActualMovement()->State, 0);
}

TEST_F(StockPanels, AStalledServiceLeavesTheLoginPanelOpenWithinTheTimeOuts)
{
    // A listener that takes the connection and never answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/";
    SettingsData& s = SettingsData::Get();
    SettingsData::StoreText(s.stockCamera.StockBaseUrl, (base + "hu/api/").c_str());
    SettingsData::StoreText(s.app.CloudBaseUrl, (base + "en/api/").c_str());
    SettingsData::StoreText(s.stockCamera.StockUser, "anna");
    SettingsData::StoreText(s.stockCamera.StockPassword, "5F4DCC3B5AA765D61D8327DEB882CF99");
    SetHttpTimeouts(2000, 2000, 2000, 300);
    struct Restore {
        int fd;
        ~Restore()
        {
            ResetHttpTimeouts();
            SettingsData& s = SettingsData::Get();
            for (Property* p : {&s.stockCamera.StockBaseUrl, &s.app.CloudBaseUrl, &s.stockCamera.StockUser,
                     &s.stockCamera.StockPassword})
                SettingsData::StoreText(*p, "");
            ::close(fd);
        }
    } restore {fd};

    ASSERT_TRUE(stock.OpenLoginPanel());
    auto* login = FindUnder<LoginButton>(main, "Login");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->Click(1, 1)) << "the login runs on the busy worker";
    FinishWorkers();
    EXPECT_NE(FindUnder<Panel>(main, "AuthPanel"), nullptr) << "the login panel stays";
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Please check your login data!"),
                               std::string("The wood-stock service did not answer.")));
}
