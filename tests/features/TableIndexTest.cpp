// A large table answers window reads through its index: whatever was
// added, moved, sorted or deleted, the rows it gives for a window must be
// exactly the rows a full scan gives, in the same order.
#include "features/Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 6000;

class TableIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(table.AddField("Id", ValueInt, 0, 0, 0, nullptr, false), nullptr);
        ASSERT_TRUE(table.Populate(record));
        for (int i = 0; i < kRows; ++i)
            ASSERT_TRUE(Add(i));
    }

    bool Add(int id)
    {
        // Mostly points and short lines; every 97th row has no geometry.
        if (id % 97 == 0) {
            record.geometry.Init(GeometryNone);
        } else if (id % 3 == 0) {
            record.geometry.Init(GeometryLine);
            const double x = Coord(), y = Coord();
            record.geometry.AddPoint(Point { x, y, 0 });
            record.geometry.AddPoint(Point { x + Span(), y + Span(), 0 });
        } else {
            record.geometry.Init(GeometryPoint);
            record.geometry.AddPoint(Point { Coord(), Coord(), 0 });
        }
        record.values[0].SetInt(id);
        return table.AddRecord(record, WriteLoad);
    }

    double Coord() { return std::uniform_real_distribution<double>(-1000, 1000)(rng); }
    double Span() { return std::uniform_real_distribution<double>(-50, 50)(rng); }

    std::vector<int> Scan(const BoundingBox& window)
    {
        std::vector<int> out;
        for (int i = 0; i < table.GetRecordCount(); ++i)
            if (table.GetRecord(i, record, false, &window))
                out.push_back(i);
        return out;
    }

    std::vector<int> Indexed(const BoundingBox& window)
    {
        std::vector<int> out;
        const WindowRows rows(table, window);
        for (int k = 0; k < rows.GetCount(); ++k)
            if (table.GetRecord(rows[k], record, false, &window))
                out.push_back(rows[k]);
        return out;
    }

    void ExpectSameAsScan(const char* step)
    {
        const BoundingBox windows[] = {
            { -1000, -1000, 1000, 1000 }, { 0, 0, 10, 10 }, { -500, 200, -350, 260 }, { 990, 990, 2000, 2000 },
            { 5000, 5000, 6000, 6000 }, { -0.5, -0.5, 0.5, 0.5 }, // the empty box of a row without geometry
        };
        for (const BoundingBox& w : windows)
            EXPECT_EQ(Indexed(w), Scan(w)) << step << " window " << w.minX << "," << w.minY;
        std::vector<int> probe;
        EXPECT_TRUE(table.GetWindowCandidates(windows[1], probe)) << "a table this large is indexed";
        EXPECT_LT(probe.size(), size_t(kRows) / 4) << step << ": the index must narrow a small window";
    }

    Table table;
    Record record;
    std::mt19937 rng { 7 };
};

TEST_F(TableIndexTest, WindowRowsMatchAFullScanThroughEdits)
{
    ExpectSameAsScan("built");

    // Move a few rows far away and a few into a small window.
    for (int i = 1; i < 40; ++i) {
        ASSERT_TRUE(table.GetRecord(i * 101, record, true, nullptr));
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(i % 2 ? Point { 5500, 5500, 0 } : Point { 5, 5, 0 });
        ASSERT_TRUE(table.UpdateRecord(i * 101, record, WriteLoad, false));
    }
    ExpectSameAsScan("after moves");

    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Add(kRows + i));
    ASSERT_TRUE(table.DeleteRecord(7, WriteLoad));
    ExpectSameAsScan("after adds and a deletion");

    ASSERT_TRUE(table.Sort(0, false, true, false)); // rows move: the index goes
    ExpectSameAsScan("after a sort");

    // Enough changes to wear the index out and rebuild it.
    for (int i = 0; i < kRows / 4; ++i) {
        ASSERT_TRUE(table.GetRecord(i, record, true, nullptr));
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { Coord() / 100, Coord() / 100, 0 });
        ASSERT_TRUE(table.UpdateRecord(i, record, WriteLoad, false));
    }
    ExpectSameAsScan("after many moves");
}

// Rows that meet a window only at an edge, a corner or a signed zero are
// found; a window of NaN or turned inside out finds what a scan finds.
TEST_F(TableIndexTest, RowsTouchingTheWindowAreFound)
{
    auto place = [&](std::initializer_list<Point> points) {
        record.geometry.Init(points.size() == 1 ? GeometryPoint : GeometryLine);
        for (const Point& p : points)
            record.geometry.AddPoint(p);
        EXPECT_TRUE(table.AddRecord(record, WriteLoad));
        return table.GetRecordCount() - 1;
    };
    const int corner = place({ Point { 1500, 1500, 0 } });
    const int negativeZero = place({ Point { -0.0, 1550, 0 } });
    const int flat = place({ Point { 1600, 1600, 0 }, Point { 1610, 1600, 0 } });
    ExpectSameAsScan("built"); // the index is built with these rows in it

    struct Case {
        BoundingBox window;
        int row; // the row the window must find, -1 for none asked
    };
    const Case cases[] = {
        { { 1490, 1490, 1500, 1500 }, corner },
        { { 1500, 1500, 1510, 1510 }, corner },
        { { 1500, 1500, 1500, 1500 }, corner },
        { { -5, 1550, 0, 1550 }, negativeZero },
        { { 0, 1540, 5, 1560 }, negativeZero },
        { { 1610, 1600, 1620, 1610 }, flat },
        { { 1605, 1590, 1606, 1600 }, flat },
        { { 1605, 1600.001, 1606, 1610 }, -1 },
        { { NAN, NAN, NAN, NAN }, -1 },
        { { 1510, 1510, 1490, 1490 }, -1 },
    };
    for (const Case& c : cases) {
        const std::vector<int> rows = Indexed(c.window);
        EXPECT_EQ(rows, Scan(c.window)) << c.window.minX << "," << c.window.minY;
        if (c.row >= 0) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), c.row), rows.end()) << c.window.minX << "," << c.window.minY;
        }
    }
}

TEST_F(TableIndexTest, SmallOrBusyTablesAreScannedWhole)
{
    Table small;
    std::vector<int> out;
    EXPECT_FALSE(small.GetWindowCandidates(BoundingBox { 0, 0, 1, 1 }, out));
    table.busy = true;
    EXPECT_FALSE(table.GetWindowCandidates(BoundingBox { 0, 0, 1, 1 }, out));
    table.busy = false;
    table.FreeRecords();
    EXPECT_FALSE(table.GetWindowCandidates(BoundingBox { 0, 0, 1, 1 }, out));
}

} // namespace
