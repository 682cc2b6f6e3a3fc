#include "forestry/Forestry.h"
#include "forestry/ForestryBaseData.h"

#include "foundation/AppGlobals.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The rows read, "name|group|code|text" joined by ";".
std::string BaseDataRows(const std::vector<ForestryBaseItem>& items)
{
    std::string out;
    for (const ForestryBaseItem& i : items)
        out += std::string(i.name.GetText()) + "|" + i.group.GetText() + "|" + std::to_string(i.code) + "|"
            + i.text.GetText() + ";";
    return out;
}

class BaseDataFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("basedata", testing::UnitTest::GetInstance()->current_test_info()->name());
        path = dir + "ForestryBaseData.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The fixture written by the shell from a printf format (and a pipe).
    void Make(const std::string& command)
    {
        ASSERT_EQ(std::system(("{ " + command + "; } > '" + path + "'").c_str()), 0) << command;
    }
    std::string dir, path;
};

} // namespace

// Fixtures made by printf and iconv: every line kind, BOM, CR LF, UTF-16,
// accents, heads and headings with blanks, odd codes and short rows.
TEST_F(BaseDataFile, SectionRowsAsWritten)
{
    struct Case {
        const char* what;
        std::string command;
        const char* section;
        const char* rows;
    } cases[] = {
        {"heading, closed and open rows", "printf '#CostType\\nMachines\\n\\tFuel|2|Fuel costs|\\n\\tSale|1|Timber sale\\n'",
            "CostType", "Fuel|Machines|2|Fuel costs;Sale|Machines|1|Timber sale;"},
        {"BOM, CR LF and accents",
            "printf '\\357\\273\\277/ costs\\r\\n#CostType\\r\\nG\\303\\251pek\\r\\n\\t\\303\\234zem|2|\\303\\234zemanyag|\\r\\n'",
            "CostType", "\xC3\x9C" "zem|G\xC3\xA9pek|2|\xC3\x9Czemanyag;"},
        {"UTF-16 with its mark", "printf '#Operation\\n\\tThin|0|Thinning|\\n' | iconv -f UTF-8 -t UTF-16", "Operation",
            "Thin||0|Thinning;"},
        {"head with a trailing blank", "printf '#CostType \\n\\tA|1|a|\\n'", "CostType", ""},
        {"head in other letters", "printf '#costtype\\n\\tA|1|a|\\n'", "CostType", "A||1|a;"},
        {"heading with trailing blanks", "printf '#CostType\\nMachines  \\n\\tA|3|a|\\n'", "CostType",
            "A|Machines  |3|a;"},
        {"comments, empty lines and a lone tab inside",
            "printf '#CostType\\n\\tA|1|a|\\n/ note\\n\\n\\t\\n\\tB|2|b|\\n'", "CostType", "A||1|a;B||2|b;"},
        {"the next head ends it; a second section is not read",
            "printf '#CostType\\n\\tA|1|a|\\n#Operation\\n\\tO|0|o|\\n#CostType\\n\\tC|1|c|\\n'", "CostType", "A||1|a;"},
        {"the section after others", "printf 'G\\n\\tX|1|x|\\n#CostType\\n#Operation\\nWork\\n\\tO|4|o|\\n'",
            "Operation", "O|Work|4|o;"},
        {"codes", "printf '#CostType\\n\\ta| 12|t|\\n\\tb|x|t|\\n\\tc|-3|t|\\n\\td|+4z|t|\\n\\te||t|\\n\\tf|99999999999|t|\\n'",
            "CostType", "a||12|t;b||0|t;c||-3|t;d||4|t;e||0|t;f||2147483647|t;"},
        {"short rows take nothing from the row before",
            "printf '#CostType\\n\\tFull|5|text|\\n\\tName only\\n\\tFull|6|text|\\n\\tTwo|7\\n\\tThree|8|\\n'", "CostType",
            "Full||5|text;Name only||0|;Full||6|text;Two||7|;Three||8|;"},
        {"anything after the third field", "printf '#CostType\\n\\tA|1|a|rest|more\\n'", "CostType", "A||1|a;"},
        {"no sections", "printf 'just text\\n\\tA|1|a|\\n'", "CostType", ""},
        {"a head and no rows", "printf '#CostType'", "CostType", ""},
        {"empty", "true", "CostType", ""},
        {"zero bytes end lines", "printf '#CostType\\n\\tA|1|\\000a|\\n'", "CostType", "A||1|;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.command);
        std::vector<ForestryBaseItem> items;
        EXPECT_TRUE(ReadBaseDataSection(path.c_str(), c.section, items));
        EXPECT_EQ(BaseDataRows(items), c.rows);
    }
    // A 10 MB row, and bytes that are no text at all.
    Make("printf '#CostType\\n\\t'; head -c 10485760 /dev/zero | tr '\\000' x; printf '|1|big|\\n'");
    std::vector<ForestryBaseItem> items;
    ASSERT_TRUE(ReadBaseDataSection(path.c_str(), "CostType", items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name.GetLength(), 10485760);
    EXPECT_STREQ(items[0].text.GetText(), "big");
    Make("head -c 65536 /dev/urandom; printf '\\n#CostType\\n\\tA|1|a|\\n'");
    items.clear();
    EXPECT_TRUE(ReadBaseDataSection(path.c_str(), "CostType", items));
    items.clear();
    EXPECT_FALSE(ReadBaseDataSection((dir + "missing.txt").c_str(), "CostType", items));
    EXPECT_FALSE(ReadBaseDataSection(dir.c_str(), "CostType", items));
    EXPECT_TRUE(items.empty());
}

class BaseDataLoad : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("basedataload", testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot = DataRoot();
        SetDataRoot(dir.c_str());
        ForestryCodeList::Clear();
    }
    void TearDown() override
    {
        ForestryCodeList::Clear();
        SetDataRoot(savedRoot);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    String savedRoot;
    Map map;
    Forestry forestry {&map};
};

TEST_F(BaseDataLoad, ItemsAndCodesOnceAndTheMissingFile)
{
    const std::string path = dir + "ForestryData/ForestryBaseData.txt";
    EXPECT_FALSE(forestry.LoadBaseData());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File can not be found!"), path));
    EXPECT_EQ(forestry.Prop("CostType").GetEnumCount(), 0);

    std::filesystem::create_directories(dir + "ForestryData");
    TestFiles::WriteAll(path,
        "#CostType\nMachines\n\tFuel|2|Fuel costs|\nIncome\n\tSale|1|Timber sale|\n\tSale|2|again|\n"
        "#Operation\n\tNone|0|None|\n\tThin|3|Thinning|\n");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(forestry.LoadBaseData());
        ASSERT_EQ(ForestryCodeList::Count(), 3u);
        ASSERT_EQ(forestry.Prop("CostType").GetEnumCount(), 3);
        ASSERT_EQ(forestry.Prop("Operation").GetEnumCount(), 2);
    }
    EXPECT_EQ(ForestryCodeList::Find("Fuel")->sign, -1);
    EXPECT_STREQ(ForestryCodeList::Find("Fuel")->group.GetText(), "Machines");
    // The first of a name decides; names are matched byte for byte.
    EXPECT_EQ(ForestryCodeList::Find("Sale")->sign, 1);
    EXPECT_EQ(ForestryCodeList::Find("sale"), nullptr);
    EXPECT_EQ(ForestryCodeList::Find(""), nullptr);
    EnumItem item;
    ASSERT_TRUE(forestry.Prop("CostType").GetEnumItem(1, item));
    EXPECT_EQ(item.value, 1);
    EXPECT_STREQ(item.name.GetText(), "Sale");
    EXPECT_STREQ(item.label.GetText(), "Timber sale");
    EXPECT_STREQ(item.extraText.GetText(), "Income");
    ASSERT_TRUE(forestry.Prop("Operation").GetEnumItem(1, item));
    EXPECT_EQ(item.value, 1);
    EXPECT_STREQ(item.name.GetText(), "Thin");
    EXPECT_STREQ(item.label.GetText(), "Thinning");

    // A folder in the file's place is no file.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    std::vector<ForestryBaseItem> items;
    EXPECT_FALSE(forestry.LoadBaseDataSection("CostType", items));
    EXPECT_EQ(NewestLog().first, "File can not be found!");
    EXPECT_TRUE(items.empty());
}
