// The table grid: rows, columns, drawing, scrolling and the column menu it
// opens from its header.
#include "tables/TableView.h"

#include "features/Table.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/Translation.h"
#include "layers/AddRecord.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"
#include "tables/ColumnMenu.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/UiState.h"
#include "ui/widgets/Charts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kBase = 64; // row height 32
constexpr int kRow = kBase / 2;

// The root the grid and its pop-ups live in, with a canvas of its own.
class Root : public Panel {
public:
    Root(int w, int h)
    {
        canvas.SetSize(w, h);
        canvas.SetTheme(0);
        canvas.baseSize = kBase;
        canvas.spacing = kBase / 20;
        canvas.SetFont(kDefaultFontFamily);
        width = w;
        height = h;
    }
    ~Root() override { DeleteChildren(); }
    Canvas* GetCanvas(Canvas* given) override
    {
        if (!given) {
            canvas.ResetClip();
            given = &canvas;
        }
        return Panel::GetCanvas(given);
    }
    bool RequestInput(Control* asking) override
    {
        asked = asking;
        return true;
    }
    Canvas canvas;
    Control* asked = nullptr;
};

// The grid of a layer: GetLayer answers it.
class LayerView : public TableView {
public:
    LayerVector* GetLayer() override { return layer; }
    int GetVertexRecord() override { return vertex; }
    LayerVector* layer = nullptr;
    int vertex = -1;
};

struct Fixture : public ::testing::Test {
    void SetUp() override
    {
        ReleaseBusyFlag();
        root = std::make_unique<Root>(640, 5 * kRow);
        view = new LayerView;
        root->Add(view, 0, "TableView", 100);
        view->x = view->y = 0;
        view->width = 640;
        view->height = 5 * kRow;
    }
    void TearDown() override
    {
        root.reset();
        delete SharedPopupPanel();
        SharedPopupPanel() = nullptr;
        ReleaseBusyFlag();
    }
    // Name (text), N (int), R (real), Secret (hidden); records i = 0..n-1.
    void Fill(int n)
    {
        layer.table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
        layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
        layer.table.AddField("R", ValueReal, 12, 2, WriteLoad, nullptr, false);
        layer.table.AddField("Secret", ValueString, 20, 0, WriteLoad, nullptr, true);
        for (int i = 0; i < n; ++i) {
            const std::string name = "rec" + std::to_string(i);
            const std::string number = std::to_string(100 - i);
            AddRecord(layer, "point:[1,1]", {name.c_str(), number.c_str(), "1.5", "x"});
            layer.table.slots[i].recordNumber = i + 1; // as a loader numbers them
        }
    }
    uint32_t Pixel(int x, int y) const { return root->canvas.RowPixels(y)[x] & 0xFFFFFFu; }
    // The colour of drawn row k (0 the first under the header), right in its first cell where no text reaches.
    uint32_t RowColour(int k) const
    {
        return Pixel(view->columns[0].width - 4, (k + 1) * kRow - view->offsetY + kRow / 2);
    }

    RecordingCore core;
    LayerVector layer;
    std::unique_ptr<Root> root;
    LayerView* view = nullptr;
};

using TableViewGrid = Fixture;

TEST_F(TableViewGrid, BindingShowsTheLastRecordAndTheColumnsFollowTheFields)
{
    Fill(10);
    ASSERT_TRUE(view->SetTable(&layer.table));
    // 10 records under a header in 5 row heights: the last row ends at the bottom.
    EXPECT_EQ(view->rowHeight, kRow);
    EXPECT_EQ(view->rowCount, 11);
    EXPECT_EQ(view->offsetY, 6 * kRow);
    EXPECT_EQ(view->currentRecord, 9);
    EXPECT_EQ(view->columns.GetCount(), 0);
    ASSERT_TRUE(view->Draw(nullptr));
    // The hidden field has no column; widths between half and three base sizes.
    ASSERT_EQ(view->columns.GetCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(view->columns[k].field, k);
        EXPECT_GE(view->columns[k].width, kBase / 2);
        EXPECT_LE(view->columns[k].width, 3 * kBase);
    }
    // Numbers get 35 % over their text, texts 15 %, each with the 6 pixels
    // the cell keeps beside its text; a long name needs only half its width.
    Canvas& c = root->canvas;
    const int size = kRow * 128;
    auto width = [&](const char* t, int pct) {
        return std::max<int64_t>(int64_t(c.TextWidth(t, size, int(strlen(t)))) * pct / 25600 + 6, kBase / 2);
    };

    int64_t widest = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string t = "rec" + std::to_string(i);
        widest = std::max(widest, width(t.c_str(), 115));
        // The text fits the box its cell draws it in, 6 pixels narrower.
        EXPECT_LE(c.TextWidth(t.c_str(), size, int(t.size())), (view->columns[0].width - 6) * 256) << t;
    }
    EXPECT_EQ(view->columns[0].width, widest);
    Field* r = layer.table.fields[2];
    r->Name.Set("A very long name of a real field");
    ASSERT_TRUE(view->SetTable(&layer.table));
    ASSERT_TRUE(view->Draw(nullptr));
    const int64_t half = int64_t(c.TextWidth(r->Name.GetText(), size, int(r->Name.GetLength()))) / 2 * 135 / 25600 + 6;
    EXPECT_EQ(view->columns[2].width, std::min<int64_t>(3 * kBase, std::max(half, width("1.50", 135))));

    // Nothing bound: false, and the grid is one area.
    EXPECT_FALSE(view->SetTable(nullptr));
    ASSERT_TRUE(view->Draw(nullptr));
    EXPECT_EQ(Pixel(300, 80), root->canvas.colorSlots[SlotButtonBox] & 0xFFFFFFu);
}

TEST_F(TableViewGrid, RowsShowOnlyShownRecordsStripedByPositionWithSelectionAndCurrentColours)
{
    Fill(6);
    layer.table.slots[1].flags |= RecordFiltered;
    ASSERT_TRUE(layer.table.DeleteRecord(3, 0));
    layer.table.slots[4].flags |= RecordSelected;
    ASSERT_TRUE(view->SetTable(&layer.table));
    view->offsetY = 0;
    view->currentRecord = 2;
    ASSERT_TRUE(view->Draw(nullptr));
    ASSERT_EQ(view->GetShownRowCount(), 4);
    EXPECT_EQ(view->GetRowRecord(1), 2);
    const uint32_t background = root->canvas.colorSlots[SlotContentBox] & 0xFFFFFFu;
    EXPECT_EQ(RowColour(0), background); // record 0
    EXPECT_EQ(RowColour(1), root->canvas.colorSlots[SlotContentSelected] & 0xFFFFFFu); // record 2, current
    EXPECT_EQ(RowColour(2), 0xFFFF80u); // record 4, selected
    EXPECT_EQ(RowColour(3), 0xDAE4F0u); // record 5: the fourth row drawn
    // Grid lines close each cell.
    EXPECT_EQ(Pixel(view->columns[0].width - 1, kRow + 3), 0xC0C0C0u);
    EXPECT_EQ(Pixel(5, 2 * kRow - 1), 0xC0C0C0u);

    // Every record filtered out: the header alone over the background.
    for (RecordSlot& slot : layer.table.slots)
        slot.flags |= RecordFiltered;
    ASSERT_TRUE(view->SetTable(&layer.table));
    EXPECT_EQ(view->currentRecord, -1);
    EXPECT_EQ(view->rowCount, 1);
    ASSERT_TRUE(view->Draw(nullptr));
    EXPECT_EQ(Pixel(100, 2 * kRow), background);
}

// The shown rows are kept between frames: every change of the table must
// still reach the next frame.
TEST_F(TableViewGrid, TheShownRowsFollowEveryChangeOfTheTable)
{
    Fill(6);
    ASSERT_TRUE(view->SetTable(&layer.table));
    view->offsetY = 0;
    const auto shown = [&] {
        EXPECT_TRUE(view->Draw(nullptr));
        std::string out;
        for (int i = 0; i < view->GetShownRowCount(); ++i)
            out += std::to_string(layer.table.slots[view->GetRowRecord(i)].recordNumber);
        EXPECT_EQ(view->rowCount, 1 + view->GetShownRowCount());
        return out;
    };
    // The table header's count and filter mark, which the grid's pass over
    // the rows also hands over.
    const auto header = [&] {
        const bool filtered = layer.table.AnyFiltered();
        return std::to_string(layer.table.shownCount) + (filtered ? " filtered" : "");
    };
    EXPECT_EQ(shown(), "123456");
    EXPECT_EQ(shown(), "123456");
    EXPECT_EQ(header(), "6");
    int count = 0;
    ASSERT_TRUE(layer.table.FilterExpr("[N] < 99 and [N] > 95", count, 0));
    EXPECT_EQ(header(), "3 filtered");
    EXPECT_EQ(shown(), "345");
    ASSERT_TRUE(layer.table.Sort(1, false, false, false));
    EXPECT_EQ(shown(), "543");
    EXPECT_EQ(header(), "3 filtered");
    ASSERT_TRUE(layer.table.FilterExpr("", count, 0));
    EXPECT_EQ(shown(), "654321");
    EXPECT_EQ(header(), "6");
    ASSERT_TRUE(layer.table.DeleteRecord(1, 0));
    EXPECT_EQ(header(), "5");
    EXPECT_EQ(shown(), "64321");
    AddRecord(layer, "point:[1,1]", {"rec6", "94", "1.5", "x"});
    layer.table.slots[6].recordNumber = 7;
    EXPECT_EQ(shown(), "643217");
    EXPECT_EQ(header(), "6");
    ASSERT_TRUE(layer.table.Sort(-1, false, false, false));
    EXPECT_EQ(shown(), "123467");
    // A flag set on a shown row behind the table's back: the grid's frame
    // finds it, and the header with it.
    layer.table.slots[0].flags |= RecordFiltered;
    EXPECT_EQ(shown(), "23467");
    EXPECT_EQ(header(), "5 filtered");
    // A deleted row that was filtered is no filter.
    ASSERT_TRUE(layer.table.DeleteRecord(0, 0));
    EXPECT_EQ(shown(), "23467");
    EXPECT_EQ(header(), "5");
    // The press finds the record of the row under it after a change, with no frame between.
    ASSERT_TRUE(layer.table.FilterExpr("[N] = 97", count, 0));
    view->Press(10, kRow + 5);
    EXPECT_EQ(view->currentRecord, 3);
    // A table with other slots, bound anew, is measured from scratch.
    LayerVector other;
    other.table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
    ASSERT_TRUE(view->SetTable(&other.table));
    EXPECT_EQ(view->rowCount, 1);
}

// Scrolled to the end of 40 records, a filter or a deletion that leaves
// fewer rows than the scroll passed brings the last shown row into view: the
// scroll is by row positions, which are not the records' indexes.
TEST_F(TableViewGrid, FewerRowsWhileScrolledStillShowTheirLastRow)
{
    struct Case {
        const char* filter; // null: records 5 to 39 deleted instead
        int rows;
    } cases[] = {
        {"[N] <= 64 and [N] > 60", 4},
        {"[N] > 70", 30},
        {nullptr, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter ? c.filter : "deleted");
        TearDown();
        SetUp();
        layer.table.FreeRecords();
        layer.table.FreeFields();
        Fill(40);
        ASSERT_TRUE(view->SetTable(&layer.table));
        ASSERT_EQ(view->offsetY, 36 * kRow);
        int count = 0;
        if (c.filter) {
            ASSERT_TRUE(layer.table.FilterExpr(c.filter, count, 0));
        } else {
            for (int i = 39; i >= 5; --i)
                ASSERT_TRUE(layer.table.DeleteRecord(i, 0));
        }
        ASSERT_TRUE(view->Draw(nullptr));
        ASSERT_EQ(view->GetShownRowCount(), c.rows);
        const int lastTop = c.rows * kRow - view->offsetY; // under the header row
        EXPECT_GE(lastTop, 0);
        EXPECT_LT(lastTop, view->height);
        EXPECT_GE(view->offsetY, 0);
    }
}

TEST_F(TableViewGrid, AWorkerOnTheTableLeavesTheLastFrame)
{
    Fill(3);
    ASSERT_TRUE(view->SetTable(&layer.table));
    view->layer = &layer;
    root->canvas.FillRect(0, 0, 640, 5 * kRow, 0xFF123456);
    const auto untouched = [&] { return Pixel(100, kRow + 5) == 0x123456u && Pixel(5, 5) == 0x123456u; };
    TakeBusyFlag();
    EXPECT_TRUE(view->Draw(nullptr));
    EXPECT_TRUE(untouched());
    ReleaseBusyFlag();
    layer.tableInUse = true;
    EXPECT_TRUE(view->Draw(nullptr));
    EXPECT_TRUE(untouched());
    layer.tableInUse = false;
    EXPECT_TRUE(view->Draw(nullptr));
    EXPECT_FALSE(untouched());
}

TEST_F(TableViewGrid, CellTextsFollowTheValueType)
{
    Table t;
    t.AddField("B", ValueBool, 1, 0, WriteLoad, nullptr, false);
    t.AddField("I", ValueInt, 10, 0, WriteLoad, nullptr, false);
    t.AddField("R", ValueReal, 12, 3, WriteLoad, nullptr, false);
    t.AddField("D", ValueDate, 10, 0, WriteLoad, nullptr, false);
    t.AddField("T", ValueTime, 19, 0, WriteLoad, nullptr, false);
    t.AddField("S", ValueString, 20, 0, WriteLoad, nullptr, false);
    Field* coded = t.AddField("C", ValueEnumByValue, 4, 0, WriteLoad, nullptr, false);
    coded->Codes.Set("1=Oak;2=Pine");
    Field* secret = t.AddField("E", ValueString, 20, 0, WriteLoad, nullptr, false);
    secret->Encoded = 1;
    Record r;
    ASSERT_TRUE(t.Populate(r));
    const double day = MakeTime(2024, 3, 5, 7, 8, 9);
    r.values[0].SetInt(1);
    r.values[1].SetInt(1234567);
    r.values[2].SetReal(-9876.54321);
    r.values[3].SetReal(day);
    r.values[4].SetReal(day);
    r.values[5].SetText("plain text");
    r.values[6].SetInt(2);
    r.values[7].SetText("hidden");
    String d, dt;
    d.SetDateTime(day, 2, DateOrder(), DateSeparator());
    dt.SetDateTime(day, 3, DateOrder(), DateSeparator());
    struct Case {
        int field;
        std::string text;
        int type;
    } cases[] = {
        {0, Translation::Lookup("true"), ValueBool}, {1, "1 234 567", ValueInt}, {2, "-9 876.543", ValueReal},
        {3, d.GetText(), ValueDate}, {4, dt.GetText(), ValueTime}, {5, "plain text", ValueString},
        {6, "Pine", ValueEnumByValue}, {7, Translation::Lookup("**Encoded**"), ValueEncoded}, {99, "", 0},
    };
    TableView view;
    String out;
    for (const Case& c : cases) {
        EXPECT_EQ(view.FormatCell(c.field, r, out), c.type) << c.field;
        EXPECT_EQ(std::string(out.GetText()), c.text) << c.field;
    }
    // Null numbers show nothing.
    r.values[1].SetInt(-9999);
    r.values[2].SetReal(-9999);
    view.FormatCell(1, r, out);
    EXPECT_TRUE(out.IsEmpty());
    view.FormatCell(2, r, out);
    EXPECT_TRUE(out.IsEmpty());
    SetCellNull(r.values[0]);
    view.FormatCell(0, r, out);
    EXPECT_TRUE(out.IsEmpty()) << "a null flag shows " << out.GetText();
}

TEST_F(TableViewGrid, PressDragReleaseAndWheelMoveTheRowsAndColumns)
{
    Fill(40);
    ASSERT_TRUE(view->SetTable(&layer.table));
    ASSERT_TRUE(view->Draw(nullptr));
    view->offsetY = 0;
    // The header and beyond the last row leave no current record.
    view->Press(10, 5);
    EXPECT_EQ(view->currentRecord, -1);
    view->Press(10, 2 * kRow + 3);
    EXPECT_EQ(view->currentRecord, 1);
    view->offsetY = 38 * kRow;
    view->Press(10, 4 * kRow + 3);
    EXPECT_EQ(view->currentRecord, -1);

    // Mostly vertical from the left edge: the offset follows the pointer.
    const int rows = view->rowCount * kRow;
    view->Drag(2, 80, 0, 10);
    EXPECT_TRUE(view->verticalDrag);
    EXPECT_EQ(view->offsetY, int(int64_t(rows) * 80 / view->height));
    view->Release(2, 80);
    EXPECT_FALSE(view->verticalDrag);
    // Mostly sideways along the top: the columns follow.
    view->width = 60;
    const int total = view->GetTotalWidth();
    ASSERT_GT(total, 60);
    view->Drag(40, 3, 10, 0);
    EXPECT_TRUE(view->horizontalDrag);
    EXPECT_EQ(view->offsetX, 40 * total / 60);
    view->Release(40, 3);
    EXPECT_EQ(view->offsetX, std::min(40 * total / 60, total - 60));
    // Anywhere else the grid pans both ways, and a release keeps it inside.
    view->offsetX = view->offsetY = 0;
    view->Drag(50, 100, 7, 9);
    EXPECT_EQ(view->offsetX, -7);
    EXPECT_EQ(view->offsetY, -9);
    view->Release(50, 100);
    EXPECT_EQ(view->offsetX, 0);
    EXPECT_EQ(view->offsetY, 0);
    // Wheel steps stop at the last page and at the first: no release comes
    // after them to bring the rows back.
    view->offsetY = rows - view->height - 1;
    for (int k = 0; k < 3; ++k)
        view->Zoom(0, 0, 0.8, 0);
    EXPECT_EQ(view->offsetY, rows - view->height);
    view->Zoom(0, 0, 1.25, 0);
    EXPECT_EQ(view->offsetY, rows - view->height - view->height / 4);
    view->offsetY = 1;
    view->Zoom(0, 0, 1.25, 0);
    EXPECT_EQ(view->offsetY, 0);
}

TEST_F(TableViewGrid, HeaderTapsFindTheColumnAndOpenItsMenu)
{
    Fill(4);
    layer.Edit.SetInt(1);
    view->layer = &layer;
    ASSERT_TRUE(view->SetTable(&layer.table));
    ASSERT_TRUE(view->Draw(nullptr));
    const int w0 = view->columns[0].width, w1 = view->columns[1].width;
    EXPECT_EQ(view->GetFieldAt(1), 0);
    EXPECT_EQ(view->GetFieldAt(0), -1); // edges belong to no column
    EXPECT_EQ(view->GetFieldAt(w0), -1);
    EXPECT_EQ(view->GetFieldAt(w0 + 1), 1);
    EXPECT_EQ(view->GetFieldAt(w0 + w1 + 3), 2);
    EXPECT_EQ(view->GetFieldAt(5000), -1);
    // Below the header nothing opens.
    EXPECT_FALSE(view->ClickColumnHeader(w0 + 3, kRow + 2));

    auto entries = [&] {
        std::string out;
        for (Control* c = SharedPopupPanel() ? SharedPopupPanel()->firstChild : nullptr; c; c = c->next)
            out += std::string(c->name.GetText()) + ";";
        return out;
    };
    ASSERT_TRUE(view->ClickColumnHeader(w0 + 3, 5));
    EXPECT_EQ(SharedPopupPanel()->parent, root.get());
    EXPECT_EQ(entries(), "N;Ascending;Descending;Selection;Filter;Field calculator;Field statistics;Chart;");
    // Sorted ascending: Descending and Original; and the sort mark in the header.
    ASSERT_TRUE(view->RunMenuEntry(MenuAscending, 1));
    EXPECT_EQ(layer.table.sortField, 1);
    ASSERT_TRUE(view->ClickColumnHeader(3, 5));
    EXPECT_EQ(entries(), "Name;Descending;Original;Selection;Filter;Field calculator;Field statistics;Chart;");
    ASSERT_TRUE(view->RunMenuEntry(MenuDescending, 1));
    ASSERT_TRUE(view->ClickColumnHeader(3, 5));
    EXPECT_EQ(entries(), "Name;Ascending;Original;Selection;Filter;Field calculator;Field statistics;Chart;");
    // Numbers 100, 99, 98, 97 were stored: descending keeps them, ascending reverses.
    Record r;
    ASSERT_TRUE(layer.table.Populate(r));
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.values[1].GetInt(), 100);
    ASSERT_TRUE(view->RunMenuEntry(MenuAscending, 1));
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.values[1].GetInt(), 97);
    ASSERT_TRUE(view->RunMenuEntry(MenuOriginal, 1));
    EXPECT_EQ(layer.table.sortField, -1);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.values[1].GetInt(), 100);
    // A layer that is not editable offers no calculator.
    layer.Edit.SetInt(0);
    ASSERT_TRUE(view->ClickColumnHeader(3, 5));
    EXPECT_EQ(entries(), "Name;Ascending;Descending;Selection;Filter;Field statistics;Chart;");
    EXPECT_FALSE(view->ShowFieldMenu(3, 5, 9));
}

TEST_F(TableViewGrid, SortingIsRefusedWhileARecordIndexIsHeldAndDropsTheLayersInfoHits)
{
    Fill(5);
    view->layer = &layer;
    Map map;
    view->map = &map;
    InfoHit hit;
    hit.layer = &layer;
    ASSERT_TRUE(map.infoHits.Add(hit));
    ASSERT_TRUE(view->SetTable(&layer.table));
    view->vertex = 2;
    EXPECT_FALSE(view->RunMenuEntry(MenuAscending, 1));
    EXPECT_EQ(layer.table.sortField, -1);
    EXPECT_EQ(map.infoHits.GetCount(), 1);
    view->vertex = -1;
    layer.editMode = 2;
    layer.recaptureRecord = 1;
    EXPECT_FALSE(view->RunMenuEntry(MenuAscending, 1));
    layer.editMode = 0;
    layer.recaptureRecord = -1;
    // A long calculation owns the table.
    layer.tableInUse = true;
    EXPECT_FALSE(view->RunMenuEntry(MenuAscending, 1));
    layer.tableInUse = false;
    EXPECT_TRUE(view->RunMenuEntry(MenuAscending, 1));
    EXPECT_EQ(layer.table.sortField, 1);
    EXPECT_EQ(map.infoHits.GetCount(), 0);
    map.infoHits.Clear();
}

TEST_F(TableViewGrid, BadTablesDrawWithoutHarm)
{
    // Records without fields, then odd texts: line breaks, broken UTF-8, a
    // field name with brackets and quotes.
    for (int i = 0; i < 3; ++i) {
        Record r;
        ASSERT_TRUE(layer.table.Populate(r));
        r.geometry.FromText("point:[1,1]");
        ASSERT_TRUE(layer.table.AddRecord(r, WriteLoad));
    }
    ASSERT_TRUE(view->SetTable(&layer.table));
    EXPECT_TRUE(view->Draw(nullptr));
    EXPECT_EQ(view->columns.GetCount(), 0);
    EXPECT_EQ(view->GetFieldAt(5), -1);
    EXPECT_FALSE(view->ClickColumnHeader(5, 5));

    LayerVector odd;
    odd.table.AddField("a]b\"c", ValueString, 40, 0, WriteLoad, nullptr, false);
    for (const char* v : {"x\ny", "\xC3(", "x\ny", "\xF0\x9F", ""})
        AddRecord(odd, "point:[1,1]", {v});
    ASSERT_TRUE(view->SetTable(&odd.table));
    EXPECT_TRUE(view->Draw(nullptr));
    EXPECT_EQ(view->columns.GetCount(), 1);
    EXPECT_TRUE(view->ClickColumnHeader(view->columns[0].width / 2, 5));
    EXPECT_TRUE(view->RunMenuEntry(MenuFilter, 0));
    auto* input = dynamic_cast<TableView::FieldUniqueValueInput*>(view->popupInput);
    ASSERT_NE(input, nullptr);
    // Each value, the empty one too, shows its own records.
    for (int k = 0; k < input->values.GetCount(); ++k) {
        view->PropUniqueVal.SetInt(k);
        EXPECT_TRUE(input->Change());
        const std::string v = input->values[k].GetText();
        EXPECT_EQ(odd.table.shownCount, v == "x\ny" ? 2 : 1) << k;
    }
    EXPECT_TRUE(view->Draw(nullptr));
}

using TableViewMenu = Fixture;

TEST_F(TableViewMenu, PickedValuesFilterAndSelectAndNoneUndoesThem)
{
    layer.table.AddField("Kind", ValueString, 20, 0, WriteLoad, nullptr, false);
    Field* coded = layer.table.AddField("Code", ValueEnumByValue, 4, 0, WriteLoad, nullptr, false);
    coded->Codes.Set("1=Oak;2=Pine;3=Birch");
    const char* rows[][2] = {{"oak", "1"}, {"12\" pine", "2"}, {"Oak", "1"}, {"birch", "3"}, {"12\" pine", "2"}};
    for (auto& r : rows)
        AddRecord(layer, "point:[1,1]", {r[0], r[1]});
    view->layer = &layer;
    ASSERT_TRUE(view->SetTable(&layer.table));
    ASSERT_TRUE(view->RunMenuEntry(MenuFilter, 0));
    auto* input = dynamic_cast<TableView::FieldUniqueValueInput*>(view->popupInput);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(root->asked, input); // the value list was asked for
    EXPECT_EQ(input->mode, 1);
    Property& values = view->PropUniqueVal;
    ASSERT_GE(values.GetEnumCount(), 4);
    String name;
    EXPECT_EQ(std::string(values.GetEnumNameByValue(-1, name).GetText()), Translation::Lookup("<None>"));
    EXPECT_EQ(std::string(values.description.GetText()), "Kind");
    // Pick each value: the expression or, for the quote, the direct comparison.
    const int itemCount = values.GetEnumCount();
    for (int k = 1; k < itemCount; ++k) {
        EnumItem item;
        ASSERT_TRUE(values.GetEnumItem(k, item));
        values.SetInt(item.value);
        ASSERT_TRUE(input->Change());
        const std::string text = item.name.GetText();
        const int expected = text == "birch" ? 1 : 2;
        EXPECT_EQ(layer.table.shownCount, expected) << text;
        String expression;
        input->BuildExpression(expression);
        if (text.find('"') == std::string::npos)
            EXPECT_EQ(std::string(expression.GetText()), "[Kind] = \"" + text + "\"");
        else
            EXPECT_TRUE(expression.IsEmpty());
    }
    values.SetInt(-1);
    ASSERT_TRUE(input->Change());
    EXPECT_EQ(layer.table.shownCount, 5);

    // The coded field lists its names and selects by the code.
    ASSERT_TRUE(view->RunMenuEntry(MenuSelection, 1));
    input = dynamic_cast<TableView::FieldUniqueValueInput*>(view->popupInput);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->mode, 2);
    EXPECT_EQ(std::string(values.GetEnumNameByValue(2, name).GetText()), "Pine");
    values.SetInt(2);
    String expression;
    input->BuildExpression(expression);
    EXPECT_EQ(std::string(expression.GetText()), "[Code] = 2");
    ASSERT_TRUE(input->Change());
    EXPECT_EQ(layer.table.GetSelectedCount(), 2);
    values.SetInt(-1);
    ASSERT_TRUE(input->Change());
    EXPECT_EQ(layer.table.GetSelectedCount(), 0);
}

TEST_F(TableViewMenu, DateIntervalsLeaveTheBoundsOutAndCloseTheirPopup)
{
    layer.table.AddField("When", ValueDate, 10, 0, WriteLoad, nullptr, false);
    layer.table.AddField("Odd]name", ValueDate, 10, 0, WriteLoad, nullptr, false);
    const double day = 86400;
    const double first = MakeTime(2024, 1, 1, 0, 0, 0);
    for (int k = 0; k < 6; ++k) {
        Record r;
        ASSERT_TRUE(layer.table.Populate(r));
        r.geometry.FromText("point:[1,1]");
        r.values[0].SetReal(first + k * day);
        r.values[1].SetReal(first + k * day);
        ASSERT_TRUE(layer.table.AddRecord(r, WriteLoad));
    }
    ASSERT_TRUE(view->SetTable(&layer.table));
    struct Case {
        int field;
        bool filter;
        double from, to;
        int count;
    } cases[] = {
        {0, true, first + day, first + 4 * day, 2}, // days 2 and 3
        {0, false, first + day, first + 4 * day, 2},
        {1, true, first + day, first + 4 * day, 2},
        {1, false, first - day, first + 9 * day, 6},
        {0, true, first + 4 * day, first + day, 0}, // From after To
        {1, false, first + 4 * day, first + day, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(view->RunMenuEntry(c.filter ? MenuFilter : MenuSelection, c.field));
        Panel* popup = dynamic_cast<Panel*>(root->lastChild);
        ASSERT_NE(popup, nullptr);
        TableView::DateApplyButton* apply = nullptr;
        for (Control* k = popup->firstChild; k; k = k->next)
            if (auto* b = dynamic_cast<TableView::DateApplyButton*>(k))
                apply = b;
        ASSERT_NE(apply, nullptr);
        view->PropDateMin.SetReal(c.from);
        view->PropDateMax.SetReal(c.to);
        EXPECT_TRUE(apply->Click(0, 0));
        EXPECT_NE(root->lastChild, popup);
        int shown = 0;
        for (const RecordSlot& s : layer.table.slots)
            shown += c.filter ? !(s.flags & RecordFiltered) : (s.flags & RecordSelected) != 0;
        EXPECT_EQ(shown, c.count) << c.field << " " << c.filter;
        int all = 0;
        ASSERT_TRUE(layer.table.FilterExpr("", all, 0));
    }
}

TEST_F(TableViewMenu, StatisticsAndChartOpenTheirPanels)
{
    Fill(5);
    ASSERT_TRUE(view->SetTable(&layer.table));
    ASSERT_TRUE(view->RunMenuEntry(MenuStatistics, 1));
    ASSERT_NE(root->FindByName("FieldStatPanel"), nullptr);
    ASSERT_NE(root->FindByName("FieldStatSubPanel"), nullptr);
    ASSERT_TRUE(view->RunMenuEntry(MenuChart, 0));
    auto* chart = dynamic_cast<ChartControl*>(root->FindByName("FieldChartControl"));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->dataKind, 2);
    EXPECT_EQ(chart->texts.count, 5);
    // Kinds past the menu do nothing.
    EXPECT_TRUE(view->RunMenuEntry(12, 0));
    // Without a layer there is nothing to calculate into.
    EXPECT_FALSE(view->RunMenuEntry(MenuFieldCalculator, 0));
}

} // namespace
