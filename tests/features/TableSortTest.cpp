#include "features/Table.h"
#include "foundation/String.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Rows with one String, one Int and one Real cell; the source key is given
// so that ties have a known order.
class TableSortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.AddField("Name", ValueString, 0, 0, 0, nullptr, false);
        table.AddField("Count", ValueInt, 0, 0, 0, nullptr, false);
        table.AddField("Size", ValueReal, 0, 3, 0, nullptr, false);
    }

    void Add(const char* name, int count, double size, uint64_t sourceKey, bool selected = false)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        if (name)
            r.values[0].text.Set(name);
        r.values[1].integer = count;
        r.values[2].real = size;
        r.sourceKey = sourceKey;
        r.recordNumber = table.GetRecordCount() + 1;
        ASSERT_TRUE(table.AddRecord(r, WriteLoad));
        if (selected)
            table.slots[table.GetRecordCount() - 1].flags |= RecordSelected;
    }

    // The source keys in slot order.
    std::vector<uint64_t> Order() const
    {
        std::vector<uint64_t> keys;
        for (const RecordSlot& slot : table.slots)
            keys.push_back(slot.sourceKey);
        return keys;
    }

    Table table;
};

using Keys = std::vector<uint64_t>;

TEST_F(TableSortTest, TextsFoldCaseAndMissingTextsGoLast)
{
    Add("cherry", 0, 0, 1);
    Add("", 0, 0, 2);
    Add("Banana", 0, 0, 3);
    Add("apple", 0, 0, 4);
    Add("\xC3\xA9tude", 0, 0, 5); // é folds to É, above every ASCII letter
    Add("APPLE", 0, 0, 6);

    ASSERT_TRUE(table.Sort(0, false, false, false));
    EXPECT_EQ(Order(), Keys({2, 4, 6, 3, 1, 5}));
    EXPECT_EQ(table.sortField, 0);
    ASSERT_TRUE(table.Sort(0, false, false, true));
    EXPECT_EQ(Order(), Keys({2, 6, 3, 4, 1, 5}));
    // Descending reverses the keys but not the tie-break of equal ones.
    ASSERT_TRUE(table.Sort(0, false, true, false));
    EXPECT_EQ(Order(), Keys({5, 1, 3, 4, 6, 2}));
    EXPECT_EQ(table.sortDescending, 1);

    // A row whose blob does not decode sorts as missing text, after all others.
    table.slots[0].blobLength = 3;
    ASSERT_TRUE(table.Sort(0, false, false, false));
    EXPECT_EQ(table.slots[table.GetRecordCount() - 1].sortKey.text, nullptr);
}

TEST_F(TableSortTest, NumbersSelectionAndRecordNumbers)
{
    Add("a", INT_MAX, 2.5, 10);
    Add("b", INT_MIN, -1e300, 20, true);
    Add("c", 0, 0.001, 30);
    Add("d", INT_MIN, 7, 40, true);

    // Keys 2^32 apart must not overflow into the wrong order.
    ASSERT_TRUE(table.Sort(1, false, false, false));
    EXPECT_EQ(Order(), Keys({20, 40, 30, 10}));
    ASSERT_TRUE(table.Sort(2, false, false, false));
    EXPECT_EQ(Order(), Keys({20, 30, 10, 40}));

    // Selected rows first ascending, last descending.
    ASSERT_TRUE(table.Sort(2, true, false, false));
    EXPECT_EQ(Order(), Keys({20, 40, 30, 10}));
    ASSERT_TRUE(table.Sort(2, true, true, false));
    EXPECT_EQ(Order(), Keys({10, 30, 40, 20}));

    ASSERT_TRUE(table.Sort(-1, false, false, false));
    EXPECT_EQ(Order(), Keys({10, 20, 30, 40}));
    EXPECT_EQ(table.sortField, -1);
    EXPECT_FALSE(table.Sort(-2, false, false, false));
    EXPECT_FALSE(table.Sort(3, false, false, false));
}

TEST_F(TableSortTest, FindRecordGivesTheFirstKeyNotBelow)
{
    for (int count : {7, 5, 1, 5})
        Add("x", count, count / 2.0, uint64_t(count));
    struct Case {
        int field;
        Value probe;
        int position;
    };
    auto text = [](const char* t) {
        Value v;
        v.SetText(t, true);
        return v;
    };
    const Case cases[] = {
        {1, text("5"), 1}, {1, text("6"), 3}, {1, text("9"), 4}, {1, text("-3"), 0},
        {2, text("2.5"), 1}, {2, text("3.4"), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.FindRecord(c.field, c.probe), c.position) << c.probe.text.GetText();
    EXPECT_EQ(table.FindRecord(3, text("1")), 0);
    EXPECT_EQ(table.FindRecord(-1, text("1")), 0);

    // After a descending sort by the same field the search sorts again.
    ASSERT_TRUE(table.Sort(1, false, true, false));
    EXPECT_EQ(table.FindRecord(1, text("6")), 3);
}

// Texts sharing their first eight bytes, ending inside them, or differing
// only in letter case: the search finds the first key not below the probe,
// ignoring case, as the sort orders them.
TEST_F(TableSortTest, FindRecordOnTextsWithSharedPrefixes)
{
    for (const char* name : { "plot 0003", "PLOT 0001B", "plöt", "plot 00020", "pl", "plots", "plot 0001a",
             "plot 0002", "plot 0001c" })
        Add(name, 0, 0, 1);
    struct Case {
        const char* probe;
        int position;
    };
    const Case cases[] = {
        { "pl", 0 }, { "Plot 0001a", 1 }, { "plot 0001B", 2 }, { "PLOT 0001c", 3 }, { "plot 0001d", 4 },
        { "plot 0002", 4 }, { "plot 00020", 5 }, { "plot 00021", 6 }, { "plot 0003", 6 }, { "plot 1", 7 },
        { "PLOTS", 7 }, { "plöt", 8 }, { "PLÖT", 8 }, { "z", 9 }, { "", 0 },
    };
    for (const Case& c : cases) {
        Value v;
        v.SetText(c.probe, true);
        EXPECT_EQ(table.FindRecord(0, v), c.position) << c.probe;
    }
}

TEST_F(TableSortTest, ChangedRowsNeverLeaveStaleKeys)
{
    Add("pear", 0, 0, 1);
    Add("fig", 0, 0, 2);
    Add("kiwi", 0, 0, 3);
    Value v;
    v.SetText("kiwi", true);
    ASSERT_EQ(table.FindRecord(0, v), 1);

    // Rewriting rows frees the blobs the text keys pointed into.
    Record r;
    ASSERT_TRUE(table.Populate(r));
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        ASSERT_TRUE(table.GetRecord(i, r, true, nullptr));
        std::string longer = std::string("a ") + r.GetText(0);
        r.SetText(0, longer.c_str());
        ASSERT_TRUE(table.UpdateRecord(i, r, WriteUser, false));
    }
    v.SetText("a kiwi", true);
    EXPECT_EQ(table.FindRecord(0, v), 1);
    v.SetText("a pear", true);
    EXPECT_EQ(table.FindRecord(0, v), 2);

    // Appended rows take part in the next search.
    Add("a apple", 0, 0, 4);
    v.SetText("A APPLE", true);
    EXPECT_EQ(table.FindRecord(0, v), 0);
    ASSERT_TRUE(table.DeleteField(1));
    EXPECT_EQ(table.FindRecord(0, v), 0);
}

// Keys that all begin alike, in letter case or in UTF-8 bytes that only
// fold alike, some ending where the shared head ends, one head ending inside
// a character: both orders and the search agree with CompareText, whatever
// the head the keys share.
TEST_F(TableSortTest, KeysSharingTheirHeadSortAndSearchAsTexts)
{
    const std::vector<std::vector<const char*>> sets = {
        {"Stand 0004512", "STAND 0004511", "stand 000451", "Stand 0004512", "STAND 0000001", "stand 0009",
            "Stand 000"},
        {"\xC3\xA9tude 01", "\xC3\x89TUDE 02", "\xC3\xA9tude 10", "\xC3\x89tude 0"},
        {"\xC3\xA9x", "\xC3\x80y", "\xC3\x89z", "\xC3\xA9"},
        {"same", "SAME", "Same"},
    };
    const char* probes[] = {"", "A", "Stand", "stand 000", "STAND 0004511", "stand 00045115", "Stand 0009",
        "Stanz", "\xC3\xA9", "\xC3\x89TUDE 05", "\xC3\xA9TUDE", "\xC3\x80", "\xC3\x89y", "SAME", "samf", "z"};
    for (const auto& names : sets) {
        for (const bool exact : {false, true}) {
            table.FreeRecords();
            uint64_t key = 0;
            for (const char* name : names)
                Add(name, 0, 0, ++key);
            for (const bool descending : {false, true}) {
                ASSERT_TRUE(table.Sort(0, false, descending, exact));
                for (int i = 1; i < table.GetRecordCount(); ++i) {
                    const uint64_t a = table.slots[i - 1].sourceKey, b = table.slots[i].sourceKey;
                    int order = CompareText(names[a - 1], names[b - 1], exact);
                    if (descending)
                        order = -order;
                    EXPECT_TRUE(order < 0 || (order == 0 && a < b))
                        << names[a - 1] << " before " << names[b - 1] << (exact ? " exact" : " folded");
                }
            }
        }
        // The search: the first key not below the probe, ignoring case.
        for (const char* probe : probes) {
            int expected = 0;
            for (const char* name : names)
                expected += CompareText(name, probe, false) < 0;
            Value v;
            v.SetText(probe, true);
            EXPECT_EQ(table.FindRecord(0, v), expected) << names[0] << " / " << probe;
        }
    }
}

TEST_F(TableSortTest, OneRowIsLeftAsItIs)
{
    Add("only", 3, 1, 9);
    ASSERT_TRUE(table.Sort(-1, false, false, false));
    ASSERT_TRUE(table.Sort(0, true, true, true));
    EXPECT_EQ(table.sortField, -1);
    Value v;
    v.SetText("ONLY", true);
    EXPECT_EQ(table.FindRecord(0, v), 0);
    v.SetText("zebra", true);
    EXPECT_EQ(table.FindRecord(0, v), 1);
    Table empty;
    empty.AddField("Name", ValueString, 0, 0, 0, nullptr, false);
    EXPECT_TRUE(empty.Sort(0, false, false, false));
    EXPECT_EQ(empty.FindRecord(0, v), 0);
}

// The sqlite3 shell sorts the same ASCII rows with COLLATE NOCASE. Its fold
// lowers A-Z while ours raises a-z, so the six characters between the two
// alphabets ([ \ ] ^ _ `) would order differently and are left out.
TEST_F(TableSortTest, SameOrderAsSqliteNocase)
{
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "sqlite3 cannot run (install sqlite3)";

    std::mt19937 random(20261216);
    const std::string alphabet = " !#$%&()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|}~";
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        // Some share a long head, so that comparisons run past the first bytes.
        if (i % 4 == 1)
            s = i % 8 == 1 ? "Spruce 12" : "spruce 1";
        int length = int(random() % 9);
        for (int k = 0; k < length; ++k)
            s += alphabet[random() % alphabet.size()];
        // Some near-duplicates that differ only in case.
        if (i % 10 == 3 && !names.empty()) {
            s = names[random() % names.size()];
            for (char& c : s)
                if (random() % 2)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        names.push_back(s);
    }

    fs::path dir = fs::temp_directory_path()
        / ("rv_sortoracle_" + std::to_string(std::random_device {}()));
    fs::create_directories(dir);
    std::string sql = (dir / "rows.sql").string();
    std::string out = (dir / "order.txt").string();
    {
        std::ofstream f(sql);
        f << "CREATE TABLE t(k INTEGER, name TEXT);\nBEGIN;\n";
        for (size_t i = 0; i < names.size(); ++i) {
            std::string quoted;
            for (char c : names[i])
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            f << "INSERT INTO t VALUES(" << i << ",'" << quoted << "');\n";
        }
        f << "COMMIT;\nSELECT k FROM t ORDER BY name COLLATE NOCASE, k;\n";
    }
    std::string command = "sqlite3 :memory: < '" + sql + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<uint64_t> expected;
    std::ifstream in(out);
    for (uint64_t k; in >> k;)
        expected.push_back(k);
    fs::remove_all(dir);
    ASSERT_EQ(expected.size(), names.size());

    for (size_t i = 0; i < names.size(); ++i)
        Add(names[i].c_str(), 0, 0, i);
    ASSERT_TRUE(table.Sort(0, false, false, false));
    EXPECT_EQ(Order(), expected);
}

} // namespace
