#include "tables/TableView.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSelectedRowColour = 0xFFFFFF80;
constexpr uint32_t kStripeColour = 0xFFDAE4F0;
constexpr uint32_t kGridColour = 0xFFC0C0C0;
constexpr int kIconDescending = 166;
constexpr int kIconAscending = 167;

bool IsShownSlot(const RecordSlot& slot)
{
    return !(slot.flags & (RecordDeleted | RecordFiltered));
}

int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

const char* HeaderText(const Field& field)
{
    return field.Alias.IsEmpty() ? field.Name.GetText() : field.Alias.GetText();
}

} // namespace

TableView::TableView()
{
    PropUniqueVal.DefineInt(ValueEnumByValue, -1, "PropUniqueVal", "Select", "", nullptr);
    const double now = GetNowTime();
    PropDateMin.DefineReal(ValueTime, now, "PropDateMin", "From", "", nullptr);
    PropDateMax.DefineReal(ValueTime, now, "PropDateMax", "To", "", nullptr);
    Expr.DefineText(ValueExpression, "", "Expr", "", "", nullptr);
}

TableView::~TableView()
{
    delete popupInput;
    popupInput = nullptr;
}

LayerVector* TableView::GetLayer()
{
    return nullptr;
}

int TableView::GetVertexRecord()
{
    return -1;
}

void TableView::SetPopupInput(Input* input)
{
    delete popupInput;
    popupInput = input;
}

bool TableView::SetTable(Table* newTable)
{
    CallTrace trace("TableView::SetTable");
    table = newTable;
    columns.Clear();
    offsetX = offsetY = 0;
    currentRecord = -1;
    selectedField = -1;
    if (!table) {
        m_rows.Clear();
        m_allRows = false;
        rowCount = 0;
        m_rowsKey = RowsKey();
        return false;
    }
    RebuildRows();
    // The last shown row: its record is current, its position is scrolled to.
    const int last = GetShownRowCount() - 1;
    currentRecord = last >= 0 ? GetRowRecord(last) : -1;
    ScrollToRow(last);
    return true;
}

TableView::RowsKey TableView::CurrentRowsKey() const
{
    RowsKey key;
    if (!table)
        return key;
    key.table = table;
    key.slots = table->slots.GetData();
    key.slotCount = table->GetRecordCount();
    key.fieldCount = table->GetFieldCount();
    key.version = table->GetRowsVersion();
    return key;
}

bool TableView::PageRowsShown() const
{
    if (!table || rowHeight <= 0)
        return true;
    const int n = table->GetRecordCount();
    const RecordSlot* slots = table->slots.GetData();
    const int first = std::max(0, offsetY / rowHeight - 1);
    const int last = std::min(GetShownRowCount(), first + height / rowHeight + 2);
    for (int j = first; j < last; ++j) {
        const int record = GetRowRecord(j);
        if (record < 0 || record >= n || !IsShownSlot(slots[record]))
            return false;
    }
    return true;
}

void TableView::UpdateRows()
{
    if (!table)
        return;
    // The version catches every change made through the table; the page
    // check also catches a flag set on a shown row behind its back, which
    // leaves the table's kept counts stale as well.
    if (CurrentRowsKey() == m_rowsKey) {
        if (PageRowsShown())
            return;
        table->MarkRowsChanged();
    }
    RebuildRows();
}

void TableView::RebuildRows()
{
    if (!table)
        return;
    m_rowsKey = CurrentRowsKey();
    m_allRows = false;
    if (table->GetFieldCount() == 0) {
        // No rows of an earlier table may stay behind: their indexes mean
        // nothing here.
        m_rows.SetCount(0);
        rowCount = 1;
        return;
    }
    const int n = table->GetRecordCount();
    int k = 0;
    if (table->HiddenSlotCount() == 0) {
        // Every slot is a row, in order: a million of them need no pass.
        m_rows.SetCount(0);
        m_allRows = true;
        m_allRowCount = k = n;
    } else {
        if (!m_rows.SetCount(n)) {
            m_rows.SetCount(0);
            rowCount = 1;
            return;
        }
        int* rows = m_rows.GetData();
        const RecordSlot* slots = table->slots.GetData();
        for (int i = 0; i < n; ++i) {
            rows[k] = i;
            k += IsShownSlot(slots[i]);
        }
        m_rows.SetCount(k);
    }
    rowCount = 1 + k;
    // Fewer rows than the scroll passed (a filter, a deletion): the last row,
    // by its position among the shown rows, comes into view.
    if (int64_t(rowHeight) * rowCount < int64_t(offsetY) + height)
        ScrollToRow(k - 1);
}

void TableView::ScrollToRow(int row)
{
    if (rowHeight == 0) {
        if (Canvas* c = GetCanvas(nullptr)) {
            // A view not laid out yet takes the window's size.
            if (width <= 0 || height <= 0) {
                width = c->width;
                height = c->height;
            }
            rowHeight = c->baseSize / 2;
        }
    }
    const int64_t y = int64_t(row) * rowHeight + 1;
    if (y < offsetY || y > int64_t(offsetY) + height) {
        const int64_t last = int64_t(rowHeight) * rowCount - height;
        offsetY = ClampToInt(std::max<int64_t>(0, std::min(last, y)));
    }
}

int TableView::GetTotalWidth() const
{
    int64_t total = 0;
    for (const Column& column : columns)
        total += column.width;
    return ClampToInt(total);
}

int TableView::GetFieldAt(int px) const
{
    if (!table || columns.GetCount() == 0)
        return -1;
    int64_t left = -int64_t(offsetX);
    for (const Column& column : columns) {
        const int64_t right = left + column.width;
        if (left < px && px < right)
            return column.field;
        left = right;
    }
    return -1;
}

bool TableView::ClickColumnHeader(int px, int py)
{
    if (!table || py > rowHeight)
        return false;
    const int field = GetFieldAt(px);
    return field >= 0 && ShowFieldMenu(px, py, field);
}

int TableView::FormatCell(int field, const Record& record, String& out) const
{
    out.Clear();
    if (field < 0 || field >= record.values.GetCount())
        return 0;
    const Property& cell = record.values[field];
    switch (cell.type) {
    case ValueBool:
        // A null (an unknown read from a file, an emptied cell) is no true.
        if (cell.integer != NoIntValue)
            out.Set(Translation::Lookup(cell.integer ? "true" : "false"));
        break;
    case ValueInt:
        if (cell.integer != -9999)
            out.AppendGroupedReal(double(cell.integer), 0, true);
        break;
    case ValueEnumByValue:
        // A code without a list shows its number rather than nothing.
        if (cell.GetEnumCount() > 0)
            cell.GetEnumNameByValue(int(cell.integer), out);
        else if (cell.integer != -9999)
            out.AppendInt(int(cell.integer));
        break;
    case ValueReal:
        if (cell.real != -9999)
            // The grid shows at most 12 decimals; the cell keeps all of them.
            out.AppendGroupedReal(cell.real, std::clamp(int(cell.decimals), 0, 12), true);
        break;
    case ValueDate:
        out.SetDateTime(cell.real, 2, DateOrder(), DateSeparator());
        break;
    case ValueTime:
        out.SetDateTime(cell.real, 3, DateOrder(), DateSeparator());
        break;
    case ValueEncoded:
        out.Set(Translation::Lookup("**Encoded**"));
        break;
    default:
        out.Set(cell.GetText());
        break;
    }
    return cell.type;
}

int TableView::MeasureCell(Canvas& canvas, int type, const char* text, const char* header) const
{
    const int c = canvas.baseSize;
    const int size = ClampToInt(int64_t(rowHeight) * 128);
    int64_t w = text && *text ? canvas.TextWidth(text, size, int(std::strlen(text))) : 0;
    if (header && *header)
        w = std::max<int64_t>(w, canvas.TextWidth(header, size, int(std::strlen(header))) / 2);
    // The cell draws its text 6 pixels narrower than the column (its grid
    // line and margins): without them a short value such as "12 A" was cut.
    w = w * (type == ValueInt || type == ValueReal ? 135 : 115) / 25600 + 6;
    return int(std::min<int64_t>(3 * int64_t(c), std::max<int64_t>(w, c / 2)));
}

bool TableView::ComputeColumns(Canvas& canvas)
{
    columns.SetCount(0);
    Record work;
    if (!table || !table->Populate(work))
        return false;
    const int c = canvas.baseSize;
    if (rowHeight == 0)
        rowHeight = c / 2;
    if (rowHeight <= 0)
        return false;
    const int count = table->GetRecordCount();
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i) {
        if (table->GetRecord(i, work, false, nullptr))
            first = i;
    }
    if (first < 0)
        return false;
    String text;
    for (int j = 0; j < table->GetFieldCount(); ++j) {
        const Field* field = table->fields[j];
        if (!field || field->Hidden)
            continue;
        const int type = FormatCell(j, work, text);
        columns.Add(Column {j, MeasureCell(canvas, type, text.GetText(), HeaderText(*field))});
    }
    // About a hundred records spread over the table stand for the rest.
    const int step = std::max(1, count / 100);
    for (int r = step; r < count; r += step) {
        if (!table->GetRecord(r, work, false, nullptr))
            continue;
        for (Column& column : columns) {
            const int type = FormatCell(column.field, work, text);
            column.width = std::max(column.width, MeasureCell(canvas, type, text.GetText(), nullptr));
        }
    }
    return true;
}

bool TableView::Draw(Canvas* given)
{
    // A worker rewriting the table (a load, a long field calculation) or
    // holding the busy flag: the last frame stays.
    LayerVector* layer = GetLayer();
    if (BusyFlagHeld() || (table && table->busy) || (layer && layer->tableInUse.load()))
        return true;
    Canvas* canvas = DrawingCanvas(given);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    UpdateRows();
    const uint32_t background = c.colorSlots[SlotContentBox];
    const uint32_t currentColour = c.colorSlots[SlotContentSelected];
    const uint32_t textColour = c.colorSlots[SlotContentText];
    if (rowHeight == 0)
        rowHeight = c.baseSize / 2;
    Record work;
    if (!table || table->GetRecordCount() == 0 || rowHeight <= 0 || !table->Populate(work)) {
        c.FillRect(0, 0, width, height, c.colorSlots[SlotButtonBox]);
        return true;
    }
    const int rh = rowHeight;
    // Only the shown columns' cells are decoded.
    std::vector<uint8_t> wanted(size_t(work.GetCount()), 0);
    for (int j = 0; j < table->GetFieldCount(); ++j)
        wanted[size_t(j)] = table->fields[j] && !table->fields[j]->Hidden;
    table->MarkOwnCells(wanted.data(), int(wanted.size()));

    int j = offsetY / rh;
    if (offsetY < 0)
        j -= 1;
    int64_t y = (int64_t(j) + 1) * rh - offsetY;
    int drawn = 0;
    String text;
    const int textSize = ClampToInt(int64_t(rh) * 128);
    while (y < height && j < rowCount) {
        if (j < 0) {
            c.FillRect(0, int(y), width, rh, background);
            ++j;
            continue;
        }
        const int record = j < GetShownRowCount() ? GetRowRecord(j) : -1;
        if (record >= 0 && table->GetCells(record, work, wanted.data())) {
            if (columns.GetCount() == 0)
                ComputeColumns(c);
            uint32_t rowColour = background;
            if (table->slots[record].flags & RecordSelected)
                rowColour = kSelectedRowColour;
            else if (drawn & 1)
                rowColour = kStripeColour;
            if (record == currentRecord)
                rowColour = currentColour;
            const int ry = int(y);
            if (offsetX < 0)
                c.FillRect(0, ry, -offsetX, rh, background);
            int64_t x = -int64_t(offsetX);
            for (const Column& column : columns) {
                const int w = column.width;
                if (x + w > 0 && x < width) {
                    const int cx = int(x);
                    c.FillRect(cx, ry, w - 1, rh - 1, rowColour);
                    c.FillRect(cx + w - 1, ry, 1, rh - 1, kGridColour);
                    c.FillRect(cx, ry + rh - 1, w, 1, kGridColour);
                    const int type = FormatCell(column.field, work, text);
                    if (HasShowingText(text.GetText())) {
                        if (record == currentRecord && column.field == selectedField)
                            c.FillGradient(cx, ry, w - 1, rh - 1, 0xFFFFFFFF, c.colorSlots[SlotButtonSelected], c.spacing);
                        const TextAlign align = type == ValueInt || type == ValueReal ? AlignMiddleRight : AlignMiddleLeft;
                        if (c.DrawTextBox((cx + 4) * 256, (ry + 2) * 256, (w - 6) * 256, rh * 200, align, textSize,
                                text.GetText()))
                            c.FillPath(textColour, 1, 0);
                    }
                }
                x += w;
            }
            if (x < width)
                c.FillRect(int(std::max<int64_t>(x, 0)), ry, width - int(std::max<int64_t>(x, 0)), rh, background);
            ++drawn;
            y += rh;
        }
        ++j;
    }
    if (y < height)
        c.FillRect(0, int(std::max<int64_t>(y, 0)), width, height - int(std::max<int64_t>(y, 0)), background);

    // The header row over the rows.
    int64_t x = -int64_t(offsetX);
    for (const Column& column : columns) {
        const int w = column.width;
        const Field* field = column.field < table->GetFieldCount() ? table->fields[column.field] : nullptr;
        if (field && x + w > 0 && x < width) {
            const int cx = int(x);
            c.FillRect(cx, 0, w - 1, rh - 1, background);
            c.FillRect(cx + w - 1, 0, 1, rh - 1, kGridColour);
            c.FillRect(cx, rh - 1, w, 1, kGridColour);
            if (column.field == table->sortField) {
                const int s = 2 * rh / 3;
                c.DrawIcon(cx + w - s, 0, s, s, table->sortDescending ? kIconDescending : kIconAscending,
                    SlotContentText, 0);
            }
            if (c.DrawTextBox((cx + 2) * 256, 2 * 256, w * 256, rh * 256, AlignCentre, ClampToInt(int64_t(rh) * 100),
                    HeaderText(*field)))
                c.FillPath(textColour, 1, 0);
        }
        x += w;
    }
    if (x < width)
        c.FillRect(int(std::max<int64_t>(x, 0)), 0, width - int(std::max<int64_t>(x, 0)), rh, background);

    // The scroll indicators, half outside the view's edges.
    const int u = c.spacing;
    const uint32_t indicator = (c.colorSlots[SlotAccent] & 0x00FFFFFFu) | 0xC0000000u;
    verticalGrab = 8 * u;
    int t = verticalDrag ? 4 * u : 2 * u;
    int64_t p = rowCount > 0 ? int64_t(offsetY / rh) * height / rowCount : 0;
    if (c.PathRect(-t * 256, ClampToInt((p - 2 * t) * 256), t * 256, ClampToInt((p + 2 * t) * 256), t * 256))
        c.FillPath(indicator, 1, 0);
    horizontalGrab = 8 * u;
    t = horizontalDrag ? 4 * u : 2 * u;
    const int total = GetTotalWidth();
    p = total > 0 ? std::min<int64_t>(width, int64_t(double(offsetX) * width / total)) : 0;
    if (c.PathRect(ClampToInt((p - 2 * t) * 256), -t * 256, ClampToInt((p + 2 * t) * 256), t * 256, t * 256))
        c.FillPath(indicator, 1, 0);
    c.FillRect(int(p), 0, 4 * u, 2 * u, indicator);
    return true;
}

bool TableView::Press(int px, int py)
{
    pressX = px;
    pressY = py;
    selectedField = -1;
    UpdateRows();
    if (rowHeight != 0 && table && table->GetRecordCount() > 0) {
        const int64_t row = (int64_t(py) + offsetY) / rowHeight - 1;
        currentRecord = row < 0 || row >= GetShownRowCount() ? -1 : GetRowRecord(int(row));
        if (currentRecord >= table->GetRecordCount())
            currentRecord = -1;
    }
    return true;
}

bool TableView::Drag(int px, int py, int dx, int dy)
{
    const int h = std::max(1, height), w = std::max(1, width);
    if (!verticalDrag && !horizontalDrag) {
        if (std::abs(dy) > std::abs(dx) && px < verticalGrab)
            verticalDrag = 1;
        else if (std::abs(dx) > std::abs(dy) && py < horizontalGrab)
            horizontalDrag = 1;
    }
    if (verticalDrag) {
        offsetY = ClampToInt(int64_t(rowCount) * rowHeight * py / h);
    } else if (horizontalDrag) {
        offsetX = ClampToInt(int64_t(px) * GetTotalWidth() / w);
    } else {
        offsetX = ClampToInt(int64_t(offsetX) - dx);
        offsetY = ClampToInt(int64_t(offsetY) - dy);
    }
    Draw(nullptr);
    return true;
}

bool TableView::Release(int, int)
{
    offsetX = ClampToInt(std::max<int64_t>(0, std::min<int64_t>(offsetX, int64_t(GetTotalWidth()) - width)));
    offsetY = ClampToInt(std::max<int64_t>(0, std::min<int64_t>(offsetY, int64_t(rowHeight) * rowCount - height)));
    verticalDrag = horizontalDrag = 0;
    return true;
}

bool TableView::Zoom(int, int, double factor, int)
{
    // No release follows a wheel step: it stops where a release would put
    // the grid, or the user is left looking at empty rows.
    const int64_t last = std::max<int64_t>(0, int64_t(rowHeight) * rowCount - height);
    const int64_t step = factor > 1.0 ? -(height / 4) : height / 4;
    offsetY = ClampToInt(std::clamp<int64_t>(int64_t(offsetY) + step, 0, last));
    Draw(nullptr);
    return true;
}
