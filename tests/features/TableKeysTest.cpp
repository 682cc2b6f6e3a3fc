#include "features/Table.h"
#include "features/TableKeys.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Owners: Key (String), Plot (Int), Share (Real).
class TableKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(table.AddField("Key", ValueString, 12, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(table.AddField("Plot", ValueInt, 0, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(table.AddField("Share", ValueReal, 10, 2, 0, nullptr, false), nullptr);
        for (const char* row : {"a,1,0.5", "B,2,0.25", "A,1,0.5", "\xC3\x81rp\xC3\xA1" "d,3,1", "b,2,0.25", ",0,0",
                 "\xC3\xA1RP\xC3\x81" "D,3,2"})
            Add(row);
    }

    void Add(const std::string& row)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        size_t at = 0;
        for (int f = 0; f < 3; ++f) {
            const size_t end = row.find(',', at);
            r.SetText(f, row.substr(at, end - at).c_str());
            at = end == std::string::npos ? end : end + 1;
        }
        ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    }

    // The rows a scan finds, compared as the related-records query compares.
    std::vector<int> Scan(int field, const char* value, bool caseSensitive)
    {
        std::vector<int> rows;
        Record r, probe;
        EXPECT_TRUE(table.Populate(r) && table.Populate(probe));
        probe.SetText(field, value);
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (!table.GetRecord(i, r, false, nullptr))
                continue;
            const Property& a = r.values[field];
            const Property& b = probe.values[field];
            bool same = false;
            switch (a.GetKind()) {
            case ValueKind::Integer:
                same = a.GetInt() == b.GetInt();
                break;
            case ValueKind::Real:
                same = a.GetReal() == b.GetReal();
                break;
            case ValueKind::Text:
                same = CompareText(a.GetText() ? a.GetText() : "", b.GetText() ? b.GetText() : "", caseSensitive) == 0;
                break;
            }
            if (same)
                rows.push_back(i);
        }
        return rows;
    }

    std::vector<int> Look(int field, const char* value, bool caseSensitive)
    {
        const TableKeys* keys = table.GetKeyRows(field, caseSensitive);
        EXPECT_NE(keys, nullptr);
        Record probe;
        EXPECT_TRUE(table.Populate(probe));
        probe.SetText(field, value);
        const std::vector<int>* rows = keys ? keys->Find(probe.values[field]) : nullptr;
        return rows ? *rows : std::vector<int>();
    }

    // Every probe of every field, both ways of comparing, against the scan.
    void ExpectSameAsScan(const std::string& after)
    {
        const char* probes[] = {"a", "A", "b", "B", "", "zz", "\xC3\x81rp\xC3\xA1" "d", "\xC3\xA1RP\xC3\x81" "D", "1",
            "2", "3", "0", "0.5", "0.25", "2.5"};
        for (int field = 0; field < 3; ++field) {
            for (bool exact : {false, true}) {
                for (const char* p : probes)
                    EXPECT_EQ(Look(field, p, exact), Scan(field, p, exact))
                        << "after " << after << ", field " << field << ", \"" << p << "\"" << (exact ? " exact" : "");
            }
        }
    }

    void Update(int index, int field, const char* value)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        ASSERT_TRUE(table.GetRecord(index, r, true, nullptr));
        r.SetText(field, value);
        ASSERT_TRUE(table.UpdateRecord(index, r, WriteUser, false));
    }

    Table table;
};

// Kept between look-ups, and never stale: every way the rows change is
// seen by the next look-up.
TEST_F(TableKeysTest, KeptRowsFollowEveryChange)
{
    ExpectSameAsScan("loading");
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a key rewritten", [&] { Update(1, 0, "a"); }},
        {"a number rewritten", [&] { Update(3, 1, "2"); }},
        {"a calculation", [&] { ASSERT_GE(table.CalculateField(2, "Plot * 0.25", false, 0), 0); }},
        {"a deletion", [&] { ASSERT_TRUE(table.DeleteRecord(0, 0)); }},
        {"a filter", [&] {
             int count = 0;
             ASSERT_TRUE(table.FilterExpr("Plot <> 2", count, 0));
         }},
        {"the filter gone", [&] {
             int count = 0;
             ASSERT_TRUE(table.FilterExpr("", count, 0));
         }},
        {"a sort", [&] { ASSERT_TRUE(table.Sort(1, false, true, false)); }},
        {"a row added", [&] { Add("A,3,0.75"); }},
        {"a field moved", [&] { ASSERT_TRUE(table.MoveField(2, 0, WriteUser)); }},
        {"a field retyped", [&] { ASSERT_TRUE(table.ModifyField(2, nullptr, ValueReal, 10, 1)); }},
        {"a field deleted", [&] { ASSERT_TRUE(table.DeleteField(0)); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        if (table.GetFieldCount() < 3) {
            ASSERT_NE(table.AddField("Added", ValueString, 12, 0, 0, nullptr, false), nullptr);
        }
        ExpectSameAsScan(what);
    }
}

TEST_F(TableKeysTest, OneBuildServesUntilAChangeAndEachFieldKeepsItsOwn)
{
    const TableKeys* keys = table.GetKeyRows(0, false);
    const TableKeys* plots = table.GetKeyRows(1, false);
    ASSERT_NE(keys, nullptr);
    // A parent's rows are looked up while a deeper relation asks another
    // field of the same table: the first answer stays good.
    EXPECT_EQ(table.GetKeyRows(0, false), keys);
    EXPECT_EQ(table.GetKeyRows(1, false), plots);
    Record probe;
    ASSERT_TRUE(table.Populate(probe));
    probe.SetText(0, "a");
    ASSERT_NE(keys->Find(probe.values[0]), nullptr);
    EXPECT_EQ(*keys->Find(probe.values[0]), (std::vector<int> {0, 2}));

    // A busy table gives nothing, and is read again once it is not.
    table.busy = true;
    EXPECT_EQ(table.GetKeyRows(0, false), nullptr);
    table.busy = false;
    Update(2, 0, "c");
    EXPECT_EQ(Look(0, "a", false), (std::vector<int> {0}));
    EXPECT_EQ(Look(0, "C", false), (std::vector<int> {2}));
    EXPECT_TRUE(Look(0, "C", true).empty());
}

} // namespace
