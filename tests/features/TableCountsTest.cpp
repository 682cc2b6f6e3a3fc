// The table keeps its count of shown rows, its filter mark and its count of
// hidden slots through every change of the rows; a grid's header and rows
// read them instead of a pass over a million slots. After each change they
// must equal a plain count over the records.
#include "features/GeometryTestUtil.h"
#include "features/Summaries.h"
#include "features/Table.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct PlainRowCounts {
    int shown = 0; // the rows GetRecord shows
    bool filtered = false; // a live row only filtered
    int hidden = 0; // slots deleted or filtered
};

PlainRowCounts CountPlainly(Table& table)
{
    PlainRowCounts p;
    Record r;
    const bool shaped = table.Populate(r);
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        const RecordSlot& slot = table.slots[i];
        p.shown += shaped && table.GetRecord(i, r, false, nullptr);
        const int hiding = slot.flags & (RecordDeleted | RecordFiltered);
        p.filtered = p.filtered || (slot.blob && hiding == RecordFiltered);
        p.hidden += hiding != 0;
    }
    return p;
}

// Name, N and, for a cloud layer, the action cell.
void FillCountedTable(Table& table, bool cloud)
{
    table.AddField("Name", ValueString, 12, 0, WriteLoad, nullptr, false);
    table.AddField("N", ValueInt, 6, 0, WriteLoad, nullptr, false);
    if (cloud)
        table.AddField("RVACTION", ValueString, 1, 0, WriteLoad, nullptr, false);
    Record r;
    ASSERT_TRUE(table.Populate(r));
    for (int i = 0; i < 10; ++i) {
        r.SetText(0, ("tree" + std::to_string(i)).c_str());
        r.SetText(1, std::to_string(i).c_str());
        if (cloud)
            r.SetText(2, i == 9 ? "D" : ""); // the last one loaded waiting for its cloud deletion
        r.geometry = MakeGeometry(GeometryPoint, { { { double(i), 0 } } });
        r.recordNumber = i + 1;
        ASSERT_TRUE(table.AddRecord(r, i == 8 ? WriteUser : WriteLoad));
    }
}

// Reads row i (hidden ones too), sets cell k and stores it in the mode.
bool EditCountedRow(Table& table, int i, int k, const char* text, int mode)
{
    Record r;
    if (!table.Populate(r) || !table.GetRecord(i, r, true, nullptr))
        return false;
    r.SetText(k, text);
    return table.UpdateRecord(i, r, mode, false);
}

TEST(TableCounts, KeptCountsMatchAPlainCountAfterEveryChange)
{
    RecordingCore core;
    core.cloudUser = "alice";
    struct Step {
        const char* what;
        std::function<bool(Table&)> run;
    };
    const Step steps[] = {
        { "loaded", [](Table&) { return true; } },
        { "deleted", [](Table& t) { return t.DeleteRecord(0, WriteFlags); } },
        { "a new row deleted for the cloud", [](Table& t) { return t.DeleteRecord(8, WriteAction); } },
        { "a synced row deleted for the cloud", [](Table& t) { return t.DeleteRecord(2, WriteAction); } },
        { "deleted twice", [](Table& t) { return t.DeleteRecord(0, WriteUser); } },
        { "the cloud deletion undone by an edit",
            [](Table& t) { return EditCountedRow(t, 2, 0, "back", WriteUser); } },
        { "waiting again, loaded",
            [](Table& t) { return t.GetFieldCount() < 3 || EditCountedRow(t, 2, 2, "D", WriteLoad); } },
        { "a deleted row edited", [](Table& t) { return EditCountedRow(t, 0, 0, "gone", WriteUser); } },
        { "added",
            [](Table& t) {
                Record r;
                return t.Populate(r) && t.AddRecord(r, WriteUser);
            } },
        { "filtered",
            [](Table& t) {
                int count = 0;
                return t.FilterExpr("[N] > 3", count, 0);
            } },
        { "a filtered row deleted", [](Table& t) { return t.DeleteRecord(1, WriteFlags); } },
        { "a filtered row edited", [](Table& t) { return EditCountedRow(t, 3, 0, "edited", WriteFlags); } },
        { "sorted", [](Table& t) { return t.Sort(1, false, true, false); } },
        { "cells calculated", [](Table& t) { return t.CalculateField(1, "[N] + 1", false, 0) >= 0; } },
        { "summarized",
            [](Table& t) {
                Array<SummaryColumn> columns;
                columns.Add(SummaryColumn { 1, SummaryCount, 0 });
                Table out;
                return t.Summarize(0, columns, out);
            } },
        { "filtered by the owner",
            [](Table& t) {
                int count = 0;
                return t.FilterExpr("[N] < 8", count, 4);
            } },
        { "the filter removed",
            [](Table& t) {
                int count = 0;
                return t.FilterExpr("", count, 0);
            } },
        { "filtered by a value from outside",
            [](Table& t) {
                t.slots[4].flags |= RecordFiltered;
                t.slots[5].flags |= RecordFiltered;
                t.MarkRowsChanged();
                t.shownCount = 5; // as the column menu's own count
                return true;
            } },
        { "the outside filter removed",
            [](Table& t) {
                for (RecordSlot& slot : t.slots)
                    slot.flags &= uint16_t(~RecordFiltered);
                t.MarkRowsChanged();
                t.shownCount = t.GetRecordCount() + 1; // stale
                return true;
            } },
        { "a field added",
            [](Table& t) {
                return t.AddField("Kind", ValueString, 8, 0, WriteUser, "x", false) != nullptr;
            } },
        { "fields moved", [](Table& t) { return t.MoveField(0, t.GetFieldCount() - 1, WriteUser); } },
        { "a field retyped",
            [](Table& t) { return t.ModifyField(t.FindField("N"), nullptr, ValueReal, 8, 1); } },
        { "the action field renamed",
            [](Table& t) {
                const int k = t.FindField("RVACTION");
                return k < 0 || t.ModifyField(k, "Action", ValueString, 1, 0);
            } },
        { "the action field named again",
            [](Table& t) {
                const int k = t.FindField("Action");
                return k < 0 || t.ModifyField(k, "RVACTION", ValueString, 1, 0);
            } },
        { "the action field deleted",
            [](Table& t) {
                const int k = t.FindField("RVACTION");
                return k < 0 || t.DeleteField(k);
            } },
        { "sorted by record number", [](Table& t) { return t.Sort(-1, false, false, false); } },
        { "reloaded",
            [](Table& t) {
                Table loaded;
                for (const Field* f : t.fields)
                    loaded.AddField(
                        f->Name.GetText(), f->Type, f->Width, f->Decimals, WriteLoad, nullptr, false);
                Record r;
                if (!loaded.Populate(r) || !t.Populate(r))
                    return false;
                for (int i = 0; i < t.GetRecordCount(); ++i) {
                    if (t.GetRecord(i, r, false, nullptr) && !loaded.AddRecord(r, WriteLoad))
                        return false;
                }
                loaded.slots[0].flags |= RecordFiltered;
                loaded.MarkRowsChanged();
                return t.TakeRowsFrom(loaded, true);
            } },
        { "counted by someone else",
            [](Table& t) {
                t.shownCount = -1;
                return true;
            } },
        { "emptied",
            [](Table& t) {
                t.FreeRecords();
                return true;
            } },
    };
    for (const bool cloud : { false, true }) {
        Table table;
        FillCountedTable(table, cloud);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(cloud ? "cloud: " : "") + step.what);
            ASSERT_TRUE(step.run(table));
            const PlainRowCounts plain = CountPlainly(table);
            EXPECT_EQ(table.AnyFiltered(), plain.filtered);
            EXPECT_EQ(table.shownCount, plain.shown);
            EXPECT_EQ(table.HiddenSlotCount(), plain.hidden);
        }
    }
}

} // namespace
