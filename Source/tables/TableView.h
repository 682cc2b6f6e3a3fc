#pragma once

// The attribute table grid: one column per shown field, one row per record
// that is neither deleted nor filtered out, a fixed header row on top. It
// only displays; the column menu of a header cell sorts, filters, selects
// and calculates.

#include "foundation/Array.h"
#include "foundation/ListEntries.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"

#include <string>

class Canvas;
class LayerVector;
class Map;
class Record;
class Table;

class TableView : public Panel {
public:
    // One entry of the column menu; kind is a ColumnMenuEntry.
    class FieldContextMenuItem : public Content {
    public:
        bool Click(int x, int y) override;

        TableView* view = nullptr; // not owned
        int kind = 0;
        int field = -1;
    };

    // The value list of the unique-value filter (mode 1) and selection
    // (mode 2); its Change runs when the user picked a value.
    class FieldUniqueValueInput : public Input {
    public:
        bool Change() override;
        bool Filter();
        bool Select();
        // The expression of the picked value; empty for "<None>".
        void BuildExpression(String& out) const;
        // The picked value's text; false for "<None>".
        bool PickedValue(String& out) const;

        TableView* view = nullptr; // not owned
        int field = -1;
        int mode = 1;
        Array<String> values; // the distinct values, by item value
    };

    // The expression of the field calculator on one column, bound to the
    // view's Expr; its Change calculates the field when the editor closes.
    class FieldCalcExprInput : public Input {
    public:
        bool Change() override;

        TableView* view = nullptr; // not owned
        int field = -1;
    };

    // "Apply" of the date interval pop-up: filter or select by it.
    class DateApplyButton : public Button {
    public:
        bool Click(int x, int y) override;

        TableView* view = nullptr; // not owned
        uint8_t filter = 0;
        int field = -1;
    };

    struct Column {
        int field = -1;
        int width = 0;
    };

    TableView();
    ~TableView() override;

    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Zoom(int x, int y, double factor, int extra) override;
    bool Release(int x, int y) override;
    // A grid holds no children: keys are not a panel's (Escape closes none).
    bool Key(int code, int virtualKey, int extra) override { return Control::Key(code, virtualKey, extra); }
    // The vector layer whose table is shown (for its record policy,
    // zooming and saving); none here.
    virtual LayerVector* GetLayer();
    // The record of the shown layer that the map's vertex editor holds; -1
    // none. A sort moves records under it.
    virtual int GetVertexRecord();

    // Binds a table (null clears the binding, false); the columns are
    // measured again at the next draw and the end of the table is shown.
    bool SetTable(Table* newTable);
    Table* GetTable() const { return table; }
    // The rows of the records that show, from scratch: without a deleted or
    // filtered slot in the table (as its kept counts tell) every slot is a
    // row and none is read.
    void RebuildRows();
    // The shown rows: how many, and the record of one by its position.
    int GetShownRowCount() const { return m_allRows ? m_allRowCount : m_rows.GetCount(); }
    int GetRowRecord(int row) const { return m_allRows ? row : m_rows[row]; }
    // RebuildRows when the table changed its shown rows or their order since
    // the last rebuild; a frame over a large table must not scan every row.
    void UpdateRows();
    // Brings the row at a position among the shown rows (not a record
    // index: filtered and deleted records have none) into view.
    void ScrollToRow(int row);
    int GetTotalWidth() const;
    // The field of the column under x; -1 when none.
    int GetFieldAt(int x) const;
    // A tap on the header row opens the column menu of the field under x.
    bool ClickColumnHeader(int x, int y);
    // The shown text of one cell; the value's type code.
    int FormatCell(int field, const Record& record, String& out) const;
    // Measures the columns from the first decodable and about 100 sampled
    // records; false when none decodes.
    bool ComputeColumns(Canvas& canvas);

    // The column menu of field at the click (x, y); false without a table
    // or field.
    bool ShowFieldMenu(int x, int y, int field);
    // Performs a menu entry as its Click does.
    bool RunMenuEntry(int kind, int field);
    // The record policy of the shown layer; 0 without one.
    int GetRecordPolicy();
    // Replaces the pop-up input, which the view owns.
    void SetPopupInput(Input* input);

    Table* table = nullptr; // not owned
    int rowCount = 0;
    Array<Column> columns;
    int offsetX = 0;
    int offsetY = 0;
    int rowHeight = 0;
    int pressX = 0;
    int pressY = 0;
    int currentRecord = -1;
    int selectedField = -1;
    uint8_t verticalDrag = 0;
    uint8_t horizontalDrag = 0;
    int verticalGrab = 16;
    int horizontalGrab = 16;
    Property PropUniqueVal;
    Property PropDateMin;
    Property PropDateMax;
    Property Expr; // the calculator's expression, kept from the last run
    Input* popupInput = nullptr; // owned
    Map* map = nullptr; // not owned: its info hits of the layer go with a sort

private:
    // What the shown rows were built from.
    struct RowsKey {
        const Table* table = nullptr;
        const void* slots = nullptr;
        int slotCount = -1;
        int fieldCount = -1;
        uint32_t version = 0;
        bool operator==(const RowsKey&) const = default;
    };
    RowsKey CurrentRowsKey() const;
    // Whether the rows a frame at offsetY shows are all still shown rows.
    bool PageRowsShown() const;
    RowsKey m_rowsKey;
    // The record of each shown row, unless every slot shows (m_allRows).
    Array<int> m_rows;
    bool m_allRows = false;
    int m_allRowCount = 0;

    bool SortBy(int field, bool descending);
    bool OpenDateInterval(int kind, int field);
    bool OpenUniqueValues(int kind, int field);
    bool OpenCalculator(int field);
    bool OpenStatistics(int field);
    // The host a statistics or chart pop-up opens in, with the field's
    // statistics and its title's second text; null when either is missing.
    Panel* StatisticsHost(int field, Array<StringPair>& pairs, int& empty, std::string& second);
    bool OpenChart(int field);
    // The field's type name with its width and decimals, as the titles show it.
    void TypeTitle(int field, String& out) const;
    // The root panel the pop-ups open in.
    Panel* Host();
    // Measures one cell's text as a column needs it, in pixels.
    int MeasureCell(Canvas& canvas, int type, const char* text, const char* header) const;
};
