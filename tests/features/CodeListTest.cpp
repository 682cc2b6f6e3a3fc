#include "features/CodeList.h"
#include "features/Field.h"
#include "foundation/LogWriter.h"
#include "support/NewestLog.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class CodeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("rv_codes_" + std::to_string(std::random_device {}()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        GetGlobalEnums().Clear();
        fs::remove_all(m_dir);
    }

    std::string Write(const std::string& text) const
    {
        std::string path = (m_dir / "codes.cdt").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string Names(const CodeList& list)
    {
        std::string out;
        for (const CodeItem& code : list.codes)
            out += std::string(out.empty() ? "" : ",") + code.valueText.GetText() + " " + code.name.GetText();
        return out;
    }

    fs::path m_dir;
};

TEST_F(CodeListTest, HeadersBindNamesAndListsSort)
{
    GlobalEnums& enums = GetGlobalEnums();
    ASSERT_TRUE(enums.Load(Write("\xEF\xBB\xBF"
                                 "; species of the register\r\n"
                                 "4\tbefore any header\r\n"
                                 "#species, \tSpecies2\r\n"
                                 "2\tAsh\r\n"
                                 "1\tOak\r\n"
                                 " 5\tindented, ignored\r\n"
                                 "$Code,,Other list \r\n"
                                 "10\tTen\r\n"
                                 "9\tNine\r\n"
                                 "100\tHundred\r\n"
                                 "#\r\n"
                                 "7\tunreachable\r\n")
                               .c_str()));
    EXPECT_STREQ(enums.GetLoadMessage().GetText(), "");
    ASSERT_EQ(enums.lists.GetCount(), 3);

    const CodeList* species = enums.Find("SPECIES");
    ASSERT_NE(species, nullptr);
    EXPECT_EQ(species->kind, 0);
    EXPECT_EQ(Names(*species), "1 Oak,2 Ash");
    EXPECT_EQ(enums.Find("species2"), species);

    const CodeList* code = enums.Find("code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->kind, 1);
    EXPECT_EQ(Names(*code), "10 Ten,100 Hundred,9 Nine"); // by value text
    // Blanks after a name stay part of it; an empty name between commas is kept.
    EXPECT_EQ(enums.Find("Other list "), code);
    EXPECT_EQ(enums.Find("Other list"), nullptr);
    EXPECT_EQ(enums.Find(""), code);
    EXPECT_EQ(enums.Find("Height"), nullptr);
    EXPECT_EQ(enums.lists[2].codes.GetCount(), 1);
}

TEST_F(CodeListTest, CodeLineColumns)
{
    struct Case {
        const char* line;
        int value;
        const char* name;
        const char* label;
        const char* group;
        uint8_t red, green, blue, alpha;
        int extra;
    };
    const Case cases[] = {
        {"3\tBirch\t[Trees]\t0xff00ff00\tBetula\t7", 3, "Birch", "Betula", "[Trees]", 0, 255, 0, 255, 7},
        {"12", 12, "", "", "", 0, 0, 0, 255, 0},
        {"0x1F\t\tHex\t\t\t0X10", 31, "Hex", "", "", 0, 0, 0, 255, 16},
        {"4 \t Spruce\tfirst\tsecond\t[A]\t[B]\tfifth", 4, "Spruce", "second", "[B]", 0, 0, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CodeList list;
        ASSERT_TRUE(list.ParseItemLine(c.line));
        ASSERT_EQ(list.codes.GetCount(), 1);
        EXPECT_TRUE(list.changed);
        const CodeItem& item = list.codes[0];
        EXPECT_EQ(item.value, c.value);
        EXPECT_STREQ(item.name.GetText(), c.name);
        EXPECT_STREQ(item.label.GetText(), c.label);
        EXPECT_STREQ(item.group.GetText(), c.group);
        EXPECT_EQ(item.red, c.red);
        EXPECT_EQ(item.green, c.green);
        EXPECT_EQ(item.blue, c.blue);
        EXPECT_EQ(item.alpha, c.alpha);
        EXPECT_EQ(item.extra, c.extra);
    }
    CodeList list;
    EXPECT_FALSE(list.ParseItemLine("  Oak\t1"));
    EXPECT_FALSE(list.changed);
}

TEST_F(CodeListTest, FailedLoadsKeepOrReportWhatWasRead)
{
    GlobalEnums& enums = GetGlobalEnums();
    ASSERT_TRUE(enums.Load(Write("#Species\n1\tOak\n").c_str()));
    const std::string missing = (m_dir / "missing.cdt").string();
    EXPECT_FALSE(enums.Load(missing.c_str()));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Code list cannot be opened!"), missing));
    ASSERT_NE(enums.Find("Species"), nullptr);

    // Broken code lines are skipped and named; the rest still loads.
    EXPECT_FALSE(enums.Load(Write("#Height\n"
                                  "3\tLow\n"
                                  "2x\tTypo\n"
                                  "99999999999\tToo big\n"
                                  "1\tHigh\n")
                                .c_str()));
    EXPECT_STREQ(enums.GetLoadMessage().GetText(), "line 3: 2x\tTypo\nline 4: 99999999999\tToo big");
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        ASSERT_GT(GetLogEntries().GetCount(), 0);
        const LogBaseEntry* last = GetLogEntries()[GetLogEntries().GetCount() - 1];
        EXPECT_NE(std::string(last->detail.GetText()).find("line 3: 2x"), std::string::npos);
    }
    EXPECT_EQ(enums.Find("Species"), nullptr);
    const CodeList* height = enums.Find("height");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(Names(*height), "1 High,3 Low");
}

TEST_F(CodeListTest, ImportFillsListsDirectly)
{
    GlobalEnums& enums = GetGlobalEnums();
    enums.Clear();
    ASSERT_TRUE(enums.AddHeader("$Colour"));
    EXPECT_TRUE(enums.AddItem(0, 2, "b", "Blue", nullptr, 0x800000FF));
    EXPECT_TRUE(enums.AddItem(0, 1, "a", "Amber", "warm", 0xFFFFBF00));
    EXPECT_FALSE(enums.AddItem(1, 1, "c", "Cyan", nullptr, 0));
    enums.Sort();
    const CodeList* list = enums.Find("COLOUR");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Names(*list), "a Amber,b Blue");
    EXPECT_STREQ(list->codes[0].label.GetText(), "warm");
    EXPECT_EQ(list->codes[1].alpha, 0x80);
    EXPECT_EQ(list->codes[1].blue, 0xFF);
}

// ---- Field::Populate

class FieldPopulateTest : public CodeListTest {};

TEST_F(FieldPopulateTest, LocalCodesWinOverGlobalLists)
{
    ASSERT_TRUE(GetGlobalEnums().Load(Write("#Species\n"
                                            "1\tOak\tQuercus\t[Broadleaf]\n"
                                            "2\tAsh\n"
                                            "3\tPine\t[Conifer]\n"
                                            "4\tSpruce\t[conifer]\n"
                                            "5\tLarch\n")
                                          .c_str()));
    Field field;
    field.Type = ValueInt;
    field.Name.Set("Species");

    // From the global list, groups carried down to the codes without one.
    Property cell;
    cell.type = ValueInt;
    cell.integer = 2;
    ASSERT_TRUE(field.Populate(cell, nullptr));
    EXPECT_EQ(cell.type, ValueEnumByValue);
    EXPECT_EQ(cell.integer, 2);
    ASSERT_EQ(cell.GetEnumCount(), 5);
    const char* groups[] = {"[Broadleaf]", "[Broadleaf]", "[Conifer]", "[Conifer]", "[Conifer]"};
    for (int i = 0; i < 5; ++i) {
        EnumItem item;
        ASSERT_TRUE(cell.GetEnumItem(i, item));
        EXPECT_EQ(item.value, i + 1);
        EXPECT_STREQ(item.extraText.GetText(), groups[i]) << i;
        EXPECT_EQ(item.extra, 0);
    }
    String label;
    EXPECT_STREQ(cell.GetEnumLabelByValue(1, label).GetText(), "Quercus");

    // Local codes replace the global ones.
    field.Codes.Set("1=oak;2=ash");
    Property local;
    local.type = ValueInt;
    local.integer = 2;
    field.Populate(local, nullptr);
    EXPECT_EQ(local.type, ValueEnumByValue);
    EXPECT_EQ(local.integer, 2);
    EXPECT_EQ(local.GetEnumCount(), 2);
    String name;
    EXPECT_STREQ(local.GetEnumNameByValue(2, name).GetText(), "ash");

    // A text field with codes becomes an enumeration by name keeping its text.
    Field text;
    text.Type = ValueString;
    text.Name.Set("Kind");
    text.Codes.Set("Oak;Ash");
    Property t;
    t.type = ValueString;
    t.text.Set("Ash");
    text.Populate(t, nullptr);
    EXPECT_EQ(t.type, ValueEnumByName);
    EXPECT_STREQ(t.text.GetText(), "Ash");
    EXPECT_EQ(t.GetEnumCount(), 2);
}

TEST_F(FieldPopulateTest, CellTakesTypeTextsLimitsAndLink)
{
    Field field;
    field.Type = ValueReal;
    field.Name.Set("Height");
    field.Width = 12;
    field.Decimals = 3;
    field.Hidden = 1;
    field.CodeMultiSelect = 1;
    Property cells[2];
    cells[0].type = ValueInt;
    cells[0].integer = 7;
    cells[0].message.Set("required");
    ASSERT_TRUE(field.Populate(cells[0], &cells[1]));
    EXPECT_EQ(cells[0].type, ValueReal);
    EXPECT_EQ(cells[0].real, 7.0);
    EXPECT_STREQ(cells[0].label.GetText(), "Height");
    EXPECT_STREQ(cells[0].description.GetText(), "Height");
    EXPECT_EQ(cells[0].textLimit, 12);
    EXPECT_EQ(cells[0].decimals, 3);
    EXPECT_TRUE(cells[0].message.IsEmpty());
    EXPECT_TRUE(cells[0].hidden);
    EXPECT_TRUE(cells[0].multiSelect);
    EXPECT_EQ(cells[0].next, &cells[1]);

    field.Alias.Set("Tree height");
    field.Populate(cells[1], nullptr);
    EXPECT_STREQ(cells[1].name.GetText(), "Height");
    EXPECT_STREQ(cells[1].label.GetText(), "Tree height");
    EXPECT_STREQ(cells[1].description.GetText(), "Tree height");
    EXPECT_EQ(cells[1].next, nullptr);
}

TEST_F(FieldPopulateTest, ACellPopulatedAgainTakesTheFieldsTextsAsTheyAreNow)
{
    // One cell kept across changes of its field, as a log keeps its record.
    struct Case {
        const char* name;
        const char* alias;
        const char* label;
    } cases[] = {
        {"height", nullptr, "height"},
        {"height", nullptr, "height"}, // unchanged
        {"Height", nullptr, "Height"}, // renamed in case only
        {"Weight", nullptr, "Weight"}, // as long, other letters
        {"Weight", "Tree weight", "Tree weight"},
        {"Weight", "Tree WEIGHT", "Tree WEIGHT"},
        {"Weight", "", "Weight"}, // the alias taken away
        {"W", nullptr, "W"},
        {"Weight at breast height", nullptr, "Weight at breast height"},
    };
    Field field;
    field.Type = ValueReal;
    Property cell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field.Name.Set(c.name);
        field.Alias.Set(c.alias ? c.alias : "");
        ASSERT_TRUE(field.Populate(cell, nullptr));
        EXPECT_STREQ(cell.name.GetText(), c.name);
        EXPECT_EQ(cell.name.GetLength(), int(std::strlen(c.name)));
        EXPECT_STREQ(cell.label.GetText(), c.label);
        EXPECT_STREQ(cell.description.GetText(), c.label);
    }
}

TEST_F(FieldPopulateTest, EncodedTextKeepsTheTextForm)
{
    Field field;
    field.Type = ValueString;
    field.Name.Set("Secret");
    field.Encoded = 1;
    struct Case {
        int type;
        double real;
        int integer;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {ValueReal, 2.5, 0, nullptr, "2.5"},
        {ValueInt, 0, 42, nullptr, "42"},
        {ValueReal, NoRealValue, 0, "kept", "kept"},
        {ValueString, 0, 0, "plain", "plain"},
        {ValueNone, 0, 0, nullptr, ""}, // a fresh cell holds no value
    };
    for (const Case& c : cases) {
        Property cell;
        cell.type = c.type;
        cell.real = c.real;
        cell.integer = c.integer;
        if (c.text)
            cell.text.Set(c.text);
        field.Populate(cell, nullptr);
        EXPECT_EQ(cell.type, ValueEncoded);
        EXPECT_STREQ(cell.text.GetText(), c.expected);
    }
}

} // namespace
