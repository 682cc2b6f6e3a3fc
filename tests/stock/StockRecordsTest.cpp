#include "stock/StockRecords.h"

#include "foundation/DateTime.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace Stock;

namespace {

LogMeasure Log(int diameter, double length, int place, int count)
{
    LogMeasure m;
    m.diameter = diameter;
    m.length = length;
    m.diameterPlace = place;
    m.count = count;
    return m;
}

} // namespace

TEST(StockLogVolume, WorkedValuesAndRefusals)
{
    struct Case {
        int code, diameter;
        double length;
        int place, count;
        double expected;
    } cases[] = {
        {111, 40, 4, 1, 3, 1.68}, // top: 0.561 rounds to 0.56 per log
        {111, 40, 4, 0, 3, 3 * M_PI * 0.16 / 4 * 4}, // middle, unrounded
        {0, 40, 4, 1, 3, 0},
        {190, 40, 4, 1, 3, 0}, // not in the taper table
        {111, 0, 4, 1, 3, 0},
        {111, 40, 0, 1, 3, 0},
        {111, 40, -1, 1, 3, 0},
        {111, 40, 4, 2, 3, 0},
        {111, 40, 4, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.diameter << " " << c.length << " " << c.place);
        EXPECT_NEAR(Log(c.diameter, c.length, c.place, c.count).CalcLogVolume(c.code), c.expected, 1e-12);
    }
}

TEST(StockLogVolume, ClassLimitsTakeTheNextTaper)
{
    // 32 cm takes the middle taper, 52 cm the thick one; a 10 m log makes the
    // taper difference visible after rounding.
    auto top = [](int diameter, double taper) {
        const double d = diameter / 100.0, big = d + taper * 10;
        return std::floor((M_PI * big * big / 8 + M_PI * d * d / 8) * 10 / 0.01 + 0.5) * 0.01;
    };
    EXPECT_DOUBLE_EQ(Log(32, 10, 1, 1).CalcLogVolume(211), top(32, 0.013006941));
    EXPECT_DOUBLE_EQ(Log(31, 10, 1, 1).CalcLogVolume(211), top(31, 0.008540053));
    EXPECT_DOUBLE_EQ(Log(52, 10, 1, 1).CalcLogVolume(211), top(52, 0.016198404));
    EXPECT_DOUBLE_EQ(Log(51, 10, 1, 1).CalcLogVolume(211), top(51, 0.013006941));
}

TEST(StockLogVolume, AgreesWithIndependentEvaluationOverAllCodes)
{
    const std::string out = TestFiles::RunCommand(
        "python3 " RAVOLIN_SOURCE_DIR "/tests/stock/log_volume.py");
    ASSERT_FALSE(out.empty());
    std::istringstream in(out);
    int codes = 0;
    in >> codes;
    int code, diameter, place, count, lines = 0, nonzero = 0;
    double length, expected;
    while (in >> code >> diameter >> length >> place >> count >> expected) {
        ++lines;
        const double got = Log(diameter, length, place, count).CalcLogVolume(code);
        if (got != 0)
            ++nonzero;
        ASSERT_NEAR(got, expected, 1e-9) << code << " " << diameter << " " << length << " " << place;
    }
    EXPECT_EQ(lines, codes * 6 * 2 * 3);
    // 197 codes, 5 positive diameters, 1 positive length, 2 places.
    EXPECT_EQ(nonzero, 197 * 5 * 2);
}

namespace {

CodeItem Product(int id, const char* unit)
{
    CodeItem c;
    c.id = id;
    c.auxText.Set(unit);
    return c;
}

MovementItem Item(int species, int product, double quantity)
{
    MovementItem item;
    item.FAFAJTA_ID = species;
    item.FATERMEKFAJTA_ID = product;
    item.MENNYISEG = quantity;
    return item;
}

} // namespace

TEST(StockHeader, QuantityTextSplitsByUnit)
{
    Array<CodeItem> products;
    products.Add(Product(1, "M3"));
    products.Add(Product(2, "\xC5\xB1rm"));
    struct Case {
        int productA;
        double a;
        int productB;
        double b;
        const char* text;
    } cases[] = {
        {1, 12.5, 0, 0, "12.50 m3"},
        {1, 12.5, 2, 3, "12.50 m3 - 3.00 \xC5\xB1rm"},
        {9, 3, 2, 0, "3.00 \xC5\xB1rm"}, // unknown product counts as stacked
        {1, 0, 2, 0, ""},
    };
    for (const Case& c : cases) {
        MovementHeader h;
        h.items.Add(Item(1, c.productA, c.a));
        h.items.Add(Item(1, c.productB, c.b));
        String text("junk");
        h.QuantityText(text, products);
        EXPECT_STREQ(text.GetText(), c.text);
    }
}

TEST(StockHeader, ItemsComplete)
{
    MovementHeader h;
    EXPECT_FALSE(h.ItemsComplete());
    h.KESZLETMOZGAS_KOD = kSale;
    h.items.Add(Item(3, 4, 1.5));
    EXPECT_TRUE(h.ItemsComplete());
    h.KESZLETMOZGAS_KOD = kChangeOut;
    EXPECT_FALSE(h.ItemsComplete());
    h.items[0].UJ_FAFAJTA_ID = 5;
    h.items[0].UJ_FATERMEKFAJTA_ID = 6;
    EXPECT_TRUE(h.ItemsComplete());
    for (int field = 0; field < 3; ++field) {
        MovementHeader copy = h;
        MovementItem& item = copy.items[0];
        (field == 0 ? item.FAFAJTA_ID : field == 1 ? item.FATERMEKFAJTA_ID : item.UJ_FATERMEKFAJTA_ID) = 0;
        EXPECT_FALSE(copy.ItemsComplete()) << field;
    }
    h.items[0].MENNYISEG = 0;
    EXPECT_FALSE(h.ItemsComplete());
}

TEST(StockHeader, CopiesAreDeepAndIdentifiersNew)
{
    MovementHeader a;
    MovementItem item = Item(1, 2, 3);
    item.logs.Add(LogMeasure());
    a.items.Add(item);
    a.PARTNER_NEV.Set("Fa Kft");
    MovementHeader b = a;
    b.PARTNER_NEV.Set("Other");
    b.items[0].logs[0].diameter = 44;
    EXPECT_STREQ(a.PARTNER_NEV.GetText(), "Fa Kft");
    EXPECT_EQ(a.items[0].logs[0].diameter, 0);
    MovementHeader c;
    EXPECT_NE(std::string(a.GUID.GetText()), std::string(c.GUID.GetText()));
    EXPECT_EQ(a.GUID.GetLength(), 35);
    EXPECT_EQ(a.EV > 2000, true);
}

TEST(StockHeader, IncomeFromChangeAndTransfer)
{
    for (int type : {kChangeOut, kTransferOut}) {
        MovementHeader out;
        out.KESZLETMOZGAS_KOD = type;
        out.State = 1;
        out.KESZLETEZESI_HELY_KOD = 10;
        out.CEL_KESZLETEZESI_HELY_KOD = 20;
        out.EV = 2023;
        out.FELHASZNALO_KOD = 7;
        out.RENDSZAM.Set("ABC-123");
        out.PARTNER_NEV.Set("partner");
        out.IDOPONT = 1000;
        MovementItem a = Item(1, 2, 4.5);
        a.UJ_FAFAJTA_ID = 3;
        a.UJ_FATERMEKFAJTA_ID = 4;
        out.items.Add(a);
        out.items.Add(Item(5, 6, 1));
        MovementHeader in;
        in.items.Add(Item(9, 9, 9)); // stale items are replaced
        ASSERT_TRUE(out.GenerateIncome(in));
        EXPECT_EQ(in.State, 1);
        EXPECT_EQ(in.KESZLETMOZGAS_KOD, type + 1);
        EXPECT_EQ(in.KESZLETEZESI_HELY_KOD, type == kChangeOut ? 10 : 20);
        EXPECT_EQ(in.EV, 2023);
        EXPECT_EQ(in.FELHASZNALO_KOD, 7);
        EXPECT_TRUE(in.PARTNER_NEV.IsEmpty());
        EXPECT_EQ(in.RENDSZAM == "ABC-123", type == kTransferOut);
        EXPECT_EQ(in.IDOPONT == 1000, type == kTransferOut);
        EXPECT_TRUE(out.HIVATKOZOTT_GUID == in.GUID);
        EXPECT_TRUE(in.HIVATKOZOTT_GUID == out.GUID);
        ASSERT_EQ(in.items.GetCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(in.items[i].KESZLETMOZGAS_FEJ_GUID == in.GUID);
            EXPECT_TRUE(in.items[i].HIVATKOZOTT_GUID == out.items[i].GUID);
            EXPECT_TRUE(out.items[i].HIVATKOZOTT_GUID == in.items[i].GUID);
            EXPECT_EQ(in.items[i].MENNYISEG, out.items[i].MENNYISEG);
            EXPECT_EQ(in.items[i].UJ_FAFAJTA_ID, 0);
        }
        EXPECT_EQ(in.items[0].FAFAJTA_ID, type == kChangeOut ? 3 : 1);
        EXPECT_EQ(in.items[0].FATERMEKFAJTA_ID, type == kChangeOut ? 4 : 2);
    }
}

TEST(StockHeader, IncomeRefusedForOtherTypes)
{
    MovementHeader out;
    out.KESZLETMOZGAS_KOD = kSale;
    out.items.Add(Item(1, 2, 3));
    const MovementHeader before = out;
    MovementHeader in;
    const String inGuid = in.GUID;
    EXPECT_FALSE(out.GenerateIncome(in));
    EXPECT_EQ(in.State, 2);
    EXPECT_TRUE(out.HIVATKOZOTT_GUID.IsEmpty());
    EXPECT_TRUE(out.items[0].HIVATKOZOTT_GUID.IsEmpty());
    EXPECT_TRUE(in.HIVATKOZOTT_GUID.IsEmpty());
    EXPECT_EQ(in.KESZLETMOZGAS_KOD, 1);
    EXPECT_TRUE(in.GUID == inGuid);
    EXPECT_EQ(in.items.GetCount(), 0);
}
