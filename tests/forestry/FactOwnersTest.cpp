#include "forestry/Forestry.h"

#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "layers/AddRecord.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"
#include "tables/TableView.h"
#include "gfx/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFactPython = RAVOLIN_SOURCE_DIR "/tests/forestry/fact_records.py";

Platform::LocalClockTime FactClock()
{
    Platform::LocalClockTime t;
    t.year = 2024;
    t.month = 6;
    t.day = 1;
    t.hour = 10;
    return t;
}

template <class T>
T* FactFind(Control* under, const char* name)
{
    return under ? dynamic_cast<T*>(under->FindByName(name)) : nullptr;
}

LayerVector* FactLayer(Map& map, const char* name, const std::vector<const char*>& fields)
{
    auto* layer = new LayerVector;
    layer->Name.SetText(name);
    for (const char* f : fields)
        layer->table.AddField(f, ValueString, 64, 0, WriteLoad, nullptr, false);
    map.Append(layer);
    return layer;
}

class FactModule : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("factmodule", testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot = DataRoot();
        SetDataRoot(dir.c_str());
        SetLocalClockSource(FactClock);
        ForestryCodeList::Clear();
        root.width = 1340;
        root.height = 860;
        parcels = FactLayer(map, "Reszlet.map", {"Name", "Id", "Settlement", "HRSZ"});
        AddRecord(*parcels, "point:[1,1]", {"North", "12 A", "Erdo", "101"});
        AddRecord(*parcels, "point:[1,1]", {"South", "15 C", "Erdo", "102 "});
        land = FactLayer(map, "Foldreszlet.map", {"Id", "Key", "Kind", "Class", "Area", "Value"});
        AddRecord(*land, "point:[1,1]", {"1", "Erdo 102", "", "", "900", "3"});
        AddRecord(*land, "point:[1,1]", {"2", "Erdo 101", "", "", "5000.7", "12.5"});
        owners = FactLayer(map, "Tulajdonosok.txt",
            {"Id", "Name", "Second", "Third", "Note", "Key1", "Key2", "Numerator", "Denominator"});
        AddRecord(*owners, "point:[1,1]", {"1", "Anna", "A2", "Street 1", "", "Erdo", "101", "1", "4"});
        AddRecord(*owners, "point:[1,1]", {"2", "Bela", "B2", "Street 2", "", "Erdo", "101 ", "1", "2"}); // trailing blank
        AddRecord(*owners, "point:[1,1]", {"3", "Cili", "C2", "Street 3", "", "Erdo", "101", "3", "4"});
        AddRecord(*owners, "point:[1,1]", {"4", "Dora", "D2", "Street 4", "", "Erdo", "102", "1", "1"});
        AddRecord(*owners, "point:[1,1]", {"5", "Ede", "E2", "Street 5", "", "Erdo", "101", "0", "0"});
        std::filesystem::create_directories(dir + "ForestryData");
        TestFiles::WriteAll(dir + "ForestryData/ForestryBaseData.txt",
            "#CostType\nIncome\n\tSale|1|Timber sale|\nMachines\n\tFuel|2|Fuel costs|\n#Operation\n\tNone|0|None|\n");
    }
    void TearDown() override
    {
        root.DeleteChildren();
        SetLocalClockSource(nullptr);
        File::ClearFaults();
        ClearEditLayers();
        ForestryCodeList::Clear();
        SetDataRoot(savedRoot);
        std::filesystem::remove_all(dir);
    }

    void OpenOn(int row)
    {
        ASSERT_TRUE(forestry.OpenList(&root));
        forestry.ParcelView()->currentRecord = row;
    }
    bool PressModule(const char* name)
    {
        auto* button = FactFind<Forestry::ModuleButton>(forestry.ParcelList(), name);
        return button && button->Click(1, 1);
    }
    bool Press(Control* under, const char* name)
    {
        Control* c = FactFind<Control>(under, name);
        return c && c->Click(1, 1);
    }
    // A new record through "Add new" with a cost type and price, saved.
    void AddFact(const char* costType, double price)
    {
        ASSERT_TRUE(Press(forestry.FactList(), "Add new"));
        ASSERT_NE(forestry.FactRecScreen(), nullptr);
        forestry.Prop("CostType").SetText(costType);
        forestry.Prop("Price").SetReal(price);
        ASSERT_TRUE(Press(forestry.FactRecScreen(), "Save"));
    }
    // The income/outgo row as drawn now (the rows are made anew on change).
    Forestry::FactIncomeOutgoContent* Sums()
    {
        auto* sums = dynamic_cast<Forestry::FactIncomeOutgoContent*>(forestry.FactRows()->firstChild->next);
        if (sums)
            sums->Draw(nullptr);
        return sums;
    }
    std::string FactFile() { return dir + "ForestryData/FactRecording/12 A"; }
    std::string Python(const std::string& args)
    {
        return TestFiles::RunCommand("python3 " + kFactPython + " " + args + " 2>&1");
    }
    // The payment rows: "owner amount-in-cents" per row, "-" for no amount.
    std::string PaymentRows()
    {
        std::string out;
        Record r;
        Table& t = forestry.PaymentTable();
        t.Populate(r);
        for (int i = 0; i < t.GetRecordCount(); ++i) {
            if (!t.GetRecord(i, r, false, nullptr))
                continue;
            const double a = r.GetReal(6);
            out += std::string(r.GetText(3)) + " "
                + (a == NoRealValue ? std::string("-") : std::to_string(std::llround(a * 100))) + "\n";
        }
        return out;
    }

public:
    std::string dir;
    String savedRoot;
    Panel root;
    Map map;
    LayerVector* parcels = nullptr; // owned by map
    LayerVector* land = nullptr;
    LayerVector* owners = nullptr;
    Forestry forestry {&map};
};

} // namespace

TEST_F(FactModule, AddSaveReopenAndDelete)
{
    OpenOn(0);
    ASSERT_TRUE(PressModule("Fact"));
    ASSERT_NE(forestry.FactList(), nullptr);
    EXPECT_TRUE(forestry.BaseDataLoaded());
    EXPECT_EQ(forestry.Prop("CostType").GetEnumCount(), 2);
    // "Add new" and the income/outgo row before any record.
    ASSERT_NE(forestry.FactRows(), nullptr);
    EXPECT_STREQ(forestry.FactRows()->firstChild->name.GetText(), "Add new");
    ASSERT_NE(
        dynamic_cast<Forestry::FactIncomeOutgoContent*>(forestry.FactRows()->firstChild->next), nullptr);

    // On an empty list: empty texts, operation "None".
    ASSERT_TRUE(Press(forestry.FactList(), "Add new"));
    EXPECT_TRUE(forestry.CurrentFactRec().isNew);
    EXPECT_STREQ(forestry.Prop("Contractor").GetText(), "");
    EXPECT_STREQ(forestry.Prop("Operation").GetText(), "None");
    EXPECT_STREQ(forestry.CurrentFactRec().parcelId.GetText(), "12 A");
    forestry.Prop("CostType").SetText("Fuel");
    forestry.Prop("Contractor").SetText("Woodco");
    forestry.Prop("Amount").SetReal(3);
    forestry.Prop("Price").SetReal(500);
    ASSERT_TRUE(Press(forestry.FactRecScreen(), "Save"));
    EXPECT_EQ(forestry.FactRecScreen(), nullptr);
    EXPECT_EQ(Python("read '" + FactFile() + "'"), "count 1\nWoodco||Fuel|None|3.0|500.0|0.0\n");

    // The next one copies the last record's texts.
    ASSERT_TRUE(Press(forestry.FactList(), "Add new"));
    EXPECT_STREQ(forestry.Prop("Contractor").GetText(), "Woodco");
    EXPECT_STREQ(forestry.Prop("CostType").GetText(), "Fuel");
    EXPECT_EQ(forestry.Prop("Price").GetReal(), 0);
    forestry.Prop("CostType").SetText("Sale");
    forestry.Prop("Price").SetReal(1500);
    ASSERT_TRUE(Press(forestry.FactRecScreen(), "Save"));
    double income = 0, outgo = 0;
    ASSERT_NE(Sums(), nullptr);
    EXPECT_EQ(Sums()->income, 1500);
    EXPECT_EQ(Sums()->outgo, 500);

    // An "Add new" closed unsaved, then a row opened and saved: that row
    // is replaced, nothing appended.
    ASSERT_TRUE(Press(forestry.FactList(), "Add new"));
    forestry.FactRecScreen()->Destroy(false, false);
    Control* first = forestry.FactRows()->firstChild->next->next;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->Click(1, 1));
    EXPECT_FALSE(forestry.CurrentFactRec().isNew);
    EXPECT_EQ(forestry.Prop("Price").GetReal(), 500);
    forestry.Prop("Price").SetReal(600);
    ASSERT_TRUE(Press(forestry.FactRecScreen(), "Save"));
    EXPECT_EQ(Python("read '" + FactFile() + "'"),
        "count 2\nWoodco||Fuel|None|3.0|600.0|0.0\nWoodco||Sale|None|0.0|1500.0|0.0\n");
    EXPECT_EQ(Sums()->outgo, 600); // the sum follows the change

    // Deleting a record never saved removes nothing but still writes.
    ASSERT_TRUE(Press(forestry.FactList(), "Add new"));
    std::filesystem::remove(FactFile());
    ASSERT_TRUE(Press(forestry.FactRecScreen(), "Delete"));
    EXPECT_EQ(forestry.FactRecScreen(), nullptr);
    EXPECT_EQ(Python("read '" + FactFile() + "'").substr(0, 8), "count 2\n");

    // A failed save keeps the list, the file and the open panel.
    const std::string before = TestFiles::ReadAll(FactFile());
    forestry.FactRows()->firstChild->next->next->Click(1, 1);
    File::FailNth(File::FaultRename, 1);
    EXPECT_FALSE(Press(forestry.FactRecScreen(), "Delete"));
    File::ClearFaults();
    EXPECT_EQ(NewestLog().first, "Save failed!");
    EXPECT_EQ(forestry.FactRecs().size(), 2u);
    EXPECT_NE(forestry.FactRecScreen(), nullptr);
    EXPECT_EQ(TestFiles::ReadAll(FactFile()), before);
    double kept = NoRealValue;
    for (const FactRec& r : forestry.FactRecs())
        if (r.contractor == "Woodco")
            kept = r.date;
    ASSERT_NE(kept, NoRealValue);
    ASSERT_TRUE(Press(forestry.FactRecScreen(), "Delete"));
    EXPECT_EQ(Python("read '" + FactFile() + "'"), "count 1\nWoodco||Sale|None|0.0|1500.0|0.0\n");

    // Opened again, the list reads the file and its dates beside it.
    forestry.OpenFactRecList(forestry.ParcelList(), "12 A");
    ASSERT_EQ(forestry.FactRecs().size(), 1u);
    EXPECT_EQ(forestry.FactRecs()[0].date, kept);
    forestry.SumFactRecs(income, outgo, false);
    EXPECT_EQ(income, 1500);

    // Rows draw narrow and wide without a fault.
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(800, 200));
    canvas.SetUiMetrics(0.2);
    Control* row = forestry.FactRows()->lastChild;
    for (int w : {100, 160, 700}) {
        row->width = w;
        row->height = 80;
        EXPECT_TRUE(row->Draw(&canvas));
    }
}

TEST_F(FactModule, WithoutBaseDataTheListOpensAndSavesRefuseBadFolders)
{
    std::filesystem::remove(dir + "ForestryData/ForestryBaseData.txt");
    OpenOn(0);
    ASSERT_TRUE(PressModule("Fact"));
    EXPECT_EQ(NewestLog(),
        std::make_pair(std::string("File can not be found!"), dir + "ForestryData/ForestryBaseData.txt"));
    EXPECT_FALSE(forestry.BaseDataLoaded());
    EXPECT_EQ(forestry.Prop("CostType").GetEnumCount(), 0);
    ASSERT_NE(forestry.FactList(), nullptr);
    // A file in the folder's place: the save says so.
    TestFiles::WriteAll(dir + "ForestryData/FactRecording", "x");
    ASSERT_TRUE(Press(forestry.FactList(), "Add new"));
    EXPECT_FALSE(Press(forestry.FactRecScreen(), "Save"));
    EXPECT_EQ(NewestLog().first, "Save failed!");
    EXPECT_TRUE(forestry.FactRecs().empty());
    // A cost type without a code-list entry is outgo.
    forestry.FactRecs().resize(1);
    forestry.FactRecs()[0].price = 40;
    double income = 1, outgo = 1;
    forestry.SumFactRecs(income, outgo, false);
    EXPECT_EQ(income, 0);
    EXPECT_EQ(outgo, 40);
}

TEST_F(FactModule, LandParcelAndOwners)
{
    OpenOn(0);
    Record rec;
    ASSERT_TRUE(forestry.FindLandParcel(rec));
    EXPECT_STREQ(rec.GetText(0), "2");
    ASSERT_TRUE(PressModule("Owners"));
    auto* main = FactFind<Panel>(&root, "OwnerListMainPanel");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(FactFind<Content>(main, "Erdo 101"), nullptr);
    EXPECT_STREQ(FactFind<Content>(main, "Erdo 101")->detailText.GetText(), "5000 m2 - 12.50 AK");
    // The owner rows come last, in the panel named "Owners".
    auto* list = dynamic_cast<Panel*>(main->lastChild);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name.GetText(), "Owners");
    std::string rows;
    for (Control* c = list->firstChild; c; c = c->next)
        rows += std::string(c->name.GetText()) + "|" + static_cast<Content*>(c)->detailText.GetText() + ";";
    // The owner keyed with a trailing blank is not one of them.
    EXPECT_EQ(rows, "Anna - 1/4|Street 1;Cili - 3/4|Street 3;Ede - 0/0|Street 5;");

    // The second parcel's key ends in a blank: no land parcel matches.
    forestry.ParcelView()->currentRecord = 1;
    EXPECT_FALSE(forestry.FindLandParcel(rec));
    EXPECT_FALSE(PressModule("Owners"));
    EXPECT_TRUE(forestry.LoadOwners());
    EXPECT_TRUE(forestry.OwnerList().empty());

    // Each change adds to the ones before it.
    struct Case {
        const char* what;
        void (*change)(FactModule&);
        bool land;
        bool owners;
        bool opens;
    } cases[] = {
        {"no owner layer", [](FactModule& m) { m.owners->Name.SetText("Other.txt"); }, true, false, true},
        {"land records of five fields",
            [](FactModule& m) {
                m.owners->Name.SetText("Tulajdonosok.txt");
                m.land->table.DeleteField(5);
            },
            true, true, false},
        {"no land layer", [](FactModule& m) { m.land->Name.SetText("Other.map"); }, false, true, false},
        {"no HRSZ field", [](FactModule& m) { m.parcels->table.DeleteField(3); }, false, false, false},
    };
    forestry.ParcelView()->currentRecord = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        EXPECT_EQ(forestry.FindLandParcel(rec), c.land);
        EXPECT_EQ(forestry.LoadOwners(), c.owners);
        root.DeleteChildren();
        ASSERT_TRUE(forestry.OpenList(&root));
        forestry.ParcelView()->currentRecord = 0;
        EXPECT_EQ(PressModule("Owners"), c.opens);
        auto* opened = FactFind<Panel>(&root, "OwnerListMainPanel");
        ASSERT_EQ(opened != nullptr, c.opens);
        if (opened) {
            // Without the owner layer: no owner rows.
            EXPECT_EQ(dynamic_cast<Panel*>(opened->lastChild), nullptr);
        }
    }
}

// The payment against exact fractions, paying stamps once, and the stamps
// are in the file.
TEST_F(FactModule, PaymentSharesAndPaying)
{
    OpenOn(0);
    ASSERT_TRUE(PressModule("Fact"));
    auto pay = [this]() { return Press(forestry.FactList(), "Payment"); };
    auto expected = [this](const char* income, const char* outgo) {
        std::istringstream amounts(Python(std::string("pay ") + income + " " + outgo + " 1/4 3/4 0/0"));
        std::string a, c, e;
        amounts >> a >> c >> e;
        return "Anna " + a + "\nCili " + c + "\nEde " + e + "\n";
    };
    // A balance of 0 still pays 0 to each.
    ASSERT_TRUE(pay());
    EXPECT_EQ(PaymentRows(), expected("0", "0"));
    auto* view = FactFind<TableView>(&root, "PaymentTableView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTable(), &forestry.PaymentTable());

    AddFact("Fuel", 500);
    AddFact("Sale", 1500);
    ASSERT_TRUE(pay());
    EXPECT_EQ(PaymentRows(), expected("1500", "500"));
    EXPECT_EQ(PaymentRows(), "Anna 25000\nCili 75000\nEde -\n");
    Record row;
    forestry.PaymentTable().Populate(row);
    ASSERT_TRUE(forestry.PaymentTable().GetRecord(0, row, false, nullptr));
    // Unpaid: no date, shown empty rather than as day 0.
    EXPECT_EQ(row.GetReal(0), NoRealValue);
    String shown;
    shown.SetDateTime(row.GetReal(0), 3, DateOrder(), DateSeparator());
    EXPECT_STREQ(shown.GetText() ? shown.GetText() : "", "");
    EXPECT_STREQ(row.GetText(1), "12 A");
    EXPECT_STREQ(row.GetText(2), "Erdo 101");
    EXPECT_EQ(row.GetInt(4), 1);
    EXPECT_EQ(row.GetInt(5), 4);

    // Pay: the rows and the unpaid records get the same stamp, once.
    auto* payButton = FactFind<Control>(forestry.PaymentScreen(), "Pay");
    ASSERT_NE(payButton, nullptr);
    const double now = GetNowTime();
    ASSERT_TRUE(payButton->Click(1, 1));
    String when;
    when.SetDateTime(now, 3, DateOrder(), DateSeparator());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Owners are paid!"), std::string(when.GetText())));
    ASSERT_TRUE(forestry.PaymentTable().GetRecord(2, row, false, nullptr));
    EXPECT_EQ(row.GetReal(0), now);
    // The python reader finds the stamp in every record of the file.
    std::istringstream lines(Python("read '" + FactFile() + "'"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "count 2");
    int stamped = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(std::stod(line.substr(line.rfind('|') + 1)), now) << line;
        ++stamped;
    }
    EXPECT_EQ(stamped, 2);
    for (const FactRec& r : forestry.FactRecs())
        EXPECT_EQ(r.paymentDate, now);
    const int messages = LogCount();
    EXPECT_FALSE(payButton->Click(1, 1));
    EXPECT_EQ(LogCount(), messages);

    // Only what came after the payment counts next time; an outgo above
    // it is refused.
    AddFact("Sale", 100);
    ASSERT_TRUE(pay());
    EXPECT_EQ(PaymentRows(), expected("100", "0"));
    AddFact("Fuel", 150);
    EXPECT_FALSE(pay());
    EXPECT_EQ(NewestLog().first, "Outgo is greather then not paid income!");
}

TEST_F(FactModule, OddSharesAndLandValues)
{
    OpenOn(0);
    ASSERT_TRUE(PressModule("Fact"));
    AddFact("Sale", 1000);
    Record rec;
    land->table.Populate(rec);
    struct Case {
        const char* value;
        const char* num;
        const char* den;
        bool pays;
        const char* amount; // cents or "-"
    } cases[] = {
        {"12.5", "2147483647", "1", true, nullptr},
        {"12.5", "-1", "3", true, nullptr},
        {"12.5", "1", "0", true, "-"},
        {"1e308", "3", "1", true, "-"}, // the product overflows: no amount
        {"0", "1", "4", false, nullptr},
        {"", "1", "4", false, nullptr},
        {"abc", "1", "4", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.num + "/" + c.den);
        ASSERT_TRUE(land->table.GetRecord(1, rec, false, nullptr));
        rec.values[5].SetText(c.value);
        ASSERT_TRUE(land->table.UpdateRecord(1, rec, WriteLoad, false));
        Record owner;
        owners->table.Populate(owner);
        ASSERT_TRUE(owners->table.GetRecord(0, owner, false, nullptr));
        owner.values[7].SetText(c.num);
        owner.values[8].SetText(c.den);
        ASSERT_TRUE(owners->table.UpdateRecord(0, owner, WriteLoad, false));
        forestry.PaymentTable().FreeRecords();
        EXPECT_EQ(Press(forestry.FactList(), "Payment"), c.pays);
        if (!c.pays) {
            EXPECT_EQ(forestry.PaymentTable().GetRecordCount(), 0);
            continue;
        }
        const std::string rows = PaymentRows();
        const std::string anna = rows.substr(0, rows.find('\n'));
        std::string want = c.amount ? c.amount : Python(std::string("pay 1000 0 ") + c.num + "/" + c.den);
        want = want.substr(0, want.find('\n'));
        EXPECT_EQ(anna, "Anna " + want);
    }
}

// Owner rows of every width: what a row lacks reads as empty, a share as
// its kind gives it; only whole-key matches count.
TEST(OwnerRows, ShortRowsAndShareKinds)
{
    LayerVector narrow;
    for (const char* f : {"Id", "Name", "Second"})
        narrow.table.AddField(f, ValueString, 20, 0, WriteLoad, nullptr, false);
    AddRecord(narrow, "point:[1,1]", {"1", "Anna", "A"});
    std::vector<ForestryTextItem> found(3);
    CollectOwners(narrow.table, "Erdo 101", found);
    EXPECT_TRUE(found.empty());
    // Fields 5 and 6 missing join as a lone blank.
    CollectOwners(narrow.table, " ", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].name.GetText(), "Anna");
    EXPECT_STREQ(found[0].third.GetText(), "");
    EXPECT_EQ(found[0].denominator, 0);

    LayerVector typed;
    for (const char* f : {"Id", "Name", "Second", "Third", "Note", "Key1", "Key2"})
        typed.table.AddField(f, ValueString, 20, 0, WriteLoad, nullptr, false);
    typed.table.AddField("Numerator", ValueReal, 12, 3, WriteLoad, nullptr, false);
    typed.table.AddField("Denominator", ValueInt, 12, 0, WriteLoad, nullptr, false);
    AddRecord(typed, "point:[1,1]", {"1", "Anna", "", "", "", "Erdo", "101", "-2.9", "7"});
    AddRecord(typed, "point:[1,1]", {"2", "Bela", "", "", "", "Erdo 101", "", "1", "2"});
    AddRecord(typed, "point:[1,1]", {"3", "Cili", "", "", "", "Erd", "o 101", "1", "2"});
    CollectOwners(typed.table, "Erdo 101", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].numerator, -2); // a real truncated toward zero
    EXPECT_EQ(found[0].denominator, 7);

    double amount = -1;
    EXPECT_TRUE(OwnerShareAmount(1, 4, 12.5, 1000, amount));
    EXPECT_EQ(amount, 250);
    EXPECT_FALSE(OwnerShareAmount(1, 0, 12.5, 1000, amount));
    EXPECT_FALSE(OwnerShareAmount(0, 0, 12.5, 1000, amount));
    EXPECT_FALSE(OwnerShareAmount(1, 4, 0, 1000, amount));
    EXPECT_EQ(amount, 250);
}

TEST(FactOwners, SharesOfAWholeParcelSumToTheBalance)
{
    // Expected cents by largest remainder, worked out by hand from the exact
    // fractions of the balance.
    struct Case {
        std::vector<std::pair<int, int>> shares;
        double balance;
        std::vector<double> amounts;
    } cases[] = {
        {{{1, 3}, {1, 3}, {1, 3}}, 1000, {333.34, 333.33, 333.33}},
        {{{2, 3}, {1, 3}}, 1000, {666.67, 333.33}},
        {{{1, 6}, {1, 6}, {2, 3}}, 0.05, {0.01, 0.01, 0.03}},
        {{{1, 7}, {2, 7}, {4, 7}}, 100, {14.29, 28.57, 57.14}},
        // Shares that do not make up the parcel: each rounded on its own.
        {{{1, 3}, {1, 3}}, 1000, {333.33, 333.33}},
    };
    for (const Case& c : cases) {
        std::vector<ForestryTextItem> owners;
        for (auto [n, d] : c.shares) {
            ForestryTextItem o;
            o.numerator = n;
            o.denominator = d;
            owners.push_back(o);
        }
        std::vector<double> amounts;
        std::vector<bool> has;
        OwnerShareAmounts(owners, 12.5, c.balance, 2, amounts, has);
        ASSERT_EQ(amounts.size(), c.amounts.size());
        for (size_t i = 0; i < amounts.size(); ++i) {
            EXPECT_TRUE(has[i]);
            EXPECT_NEAR(amounts[i], c.amounts[i], 1e-9) << c.balance << " owner " << i;
        }
    }
    // An owner without a share keeps no amount, and the rest are not forced
    // to the balance.
    std::vector<ForestryTextItem> owners(2);
    owners[0].numerator = 1;
    owners[0].denominator = 1;
    std::vector<double> amounts;
    std::vector<bool> has;
    OwnerShareAmounts(owners, 12.5, 10, 2, amounts, has);
    EXPECT_TRUE(has[0]);
    EXPECT_FALSE(has[1]);
    EXPECT_DOUBLE_EQ(amounts[0], 10);
}

// A file that is there but does not read whole is moved aside with a word,
// and what is saved next never lands on it.
TEST_F(FactModule, DamagedFilesAreKeptAsideAndNeverSavedOver)
{
    const std::string damaged = std::string("Bramsel_FactRecordTable\n\x05\x00", 26) + "cut";
    std::filesystem::create_directories(dir + "ForestryData/FactRecording");
    TestFiles::WriteAll(FactFile(), damaged);
    OpenOn(0);
    ASSERT_TRUE(PressModule("Fact"));
    EXPECT_TRUE(forestry.FactRecs().empty());
    const auto said = NewestLog();
    EXPECT_EQ(said.first, "Unreadable file kept aside");
    EXPECT_NE(said.second.find(FactFile() + ".unread"), std::string::npos) << said.second;
    EXPECT_EQ(TestFiles::ReadAll(FactFile() + ".unread"), damaged);
    AddFact("Sale", 1500);
    EXPECT_EQ(Python("read '" + FactFile() + "'").substr(0, 8), "count 1\n");
    EXPECT_EQ(TestFiles::ReadAll(FactFile() + ".unread"), damaged);

    // The other lists of a parcel: a second damaged file takes the next name.
    struct Case {
        std::string path;
        std::function<bool()> load;
    } cases[] = {
        { forestry.TreeVolPath("12 A"),
            [this] {
                forestry.SetTreeVolParcel("12 A");
                return forestry.LoadTreeVolTable();
            } },
        { forestry.LumberRecPath("12 A"),
            [this] {
                forestry.SetLumberParcel("12 A");
                return forestry.LoadLumberRecTable();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::create_directories(std::filesystem::path(c.path).parent_path());
        for (const char* suffix : {".unread", ".unread2"}) {
            TestFiles::WriteAll(c.path, damaged + suffix);
            EXPECT_FALSE(c.load());
            EXPECT_FALSE(std::filesystem::exists(c.path));
            EXPECT_EQ(TestFiles::ReadAll(c.path + suffix), damaged + suffix);
        }
        // A missing file is no damage: nothing is said or moved.
        const auto before = NewestLog();
        EXPECT_FALSE(c.load());
        EXPECT_EQ(NewestLog(), before);
    }
}
