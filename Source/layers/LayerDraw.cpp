#include "layers/LayerVector.h"

#include "coords/Grid.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"
#include "gfx/symbols/SymbolLibrary.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kVertexFill = 0xFFC0C0C0u;
constexpr uint32_t kVertexBorder = 0xFF000000u;
constexpr uint32_t kTransparentFill = 0x00FFFFFFu;
constexpr uint32_t kLegendText = 0xFF000000u;
constexpr int kSymbolQueueRoom = 1024;
// Vector rows are read on helper threads from this many rows in view, in
// chunks of this many rows.
constexpr int kPrepareMinRows = 4096;
constexpr int kPrepareChunkRows = 512;
constexpr double kMaxSideLength = 1e20;
// Screen positions are kept within this many pixels so that cutting rings
// of absurd coordinates stays finite.
constexpr double kScreenLimit = 1e12;

// Class and label colours hold red in the lowest byte, the canvas in the third.
uint32_t SwapRedBlue(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

uint32_t CanvasColour(const Property& p)
{
    return SwapRedBlue(static_cast<uint32_t>(p.GetInt()));
}

uint32_t ScaleAlpha(uint32_t c, int factor)
{
    const uint32_t alpha = ((c >> 24) * static_cast<uint32_t>(factor)) >> 8;
    return (c & 0x00FFFFFFu) | (alpha << 24);
}

// Points to canvas units (1/256 pixel), saturated so absurd sizes stay ints.
int PointsToUnits(double points, double pixelSize)
{
    const double units = points * 25.4 / 72.0 * 256.0 / pixelSize;
    if (!(units > 0))
        return 0;
    return units > 1e9 ? 1000000000 : static_cast<int>(units);
}

int ToFixed(double pixels)
{
    const double f = pixels * 256.0;
    // One test for the usual case; NaN and the far ends fall through.
    if (f > -2e9 && f < 2e9)
        return static_cast<int>(f);
    if (!std::isfinite(pixels))
        return 0;
    return f >= 2e9 ? 2000000000 : -2000000000;
}

const char* SymbolPath(int symbol)
{
    if (symbol < 1001 || symbol > 1191)
        return nullptr;
    const SymbolEntry* entry = SymbolLibrary::DrawableEntry(symbol);
    return entry ? entry->path : nullptr;
}

struct ScreenPoint {
    double x, y;
};

// ViewTransform::MapToScreen with the same arithmetic, inlined into the
// vertex loops: a small scale sends millions of vertices through it.
struct ScreenMapper {
    explicit ScreenMapper(const ViewTransform& v)
        : centreX(v.centreX), centreY(v.centreY), mapX(v.mapCentreX), mapY(v.mapCentreY),
          m0(v.mapToScreen[0]), m1(v.mapToScreen[1]), m2(v.mapToScreen[2]), m3(v.mapToScreen[3])
    {
    }
    void operator()(double x, double y, double& sx, double& sy) const
    {
        const double dX = x - mapX;
        const double dY = y - mapY;
        sx = centreX + (dX * m0 + dY * m1) / 256.0;
        sy = centreY - (dX * m2 + dY * m3) / 256.0;
    }
    int centreX, centreY;
    double mapX, mapY, m0, m1, m2, m3;
};

// One pass of a ring against the half-plane where side(p) >= 0.
template <typename Side>
void ClipRingPass(const std::vector<ScreenPoint>& in, std::vector<ScreenPoint>& out, Side side)
{
    out.clear();
    const size_t n = in.size();
    for (size_t k = 0; k < n; ++k) {
        const ScreenPoint& a = in[k];
        const ScreenPoint& b = in[(k + 1) % n];
        const double sa = side(a);
        const double sb = side(b);
        if (sa >= 0)
            out.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            const double t = sa / (sa - sb);
            out.push_back(ScreenPoint { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t });
        }
    }
}

// A ring cut to the canvas and a small margin. The canvas's polyline
// clipping drops the stretches that run outside, which is right for lines
// but leaves an area crossing the edge without its outer side, so areas
// are cut here as closed rings and keep their part along the edge.
void ClipRing(std::vector<ScreenPoint>& ring, std::vector<ScreenPoint>& work, double width, double height)
{
    constexpr double kMargin = 16.0;
    const double x1 = width + kMargin, y1 = height + kMargin;
    ClipRingPass(ring, work, [](const ScreenPoint& p) { return p.x + kMargin; });
    ClipRingPass(work, ring, [x1](const ScreenPoint& p) { return x1 - p.x; });
    ClipRingPass(ring, work, [](const ScreenPoint& p) { return p.y + kMargin; });
    ClipRingPass(work, ring, [y1](const ScreenPoint& p) { return y1 - p.y; });
}

// What one class draws with, read from its properties once per draw
// instead of once per record.
struct ClassStyle {
    bool ready = false;
    bool visible = false;
    double scaleMax = 0;
    double labelScaleMax = 0;
    uint32_t symbolFill = 0;
    const char* symbolPath = nullptr;
    int symbolSize = 0;
    uint32_t lineColour = 0; // as the canvas takes it, before transparency
    uint32_t strokeColour = 0;
    int halfWidth = 0;
    int lineType = 0;
    uint32_t fillColour = 0;
    int fillType = 0;
};

struct QueuedSymbol {
    int x, y, size;
    uint32_t fill;
    const char* path;
    uint32_t outline;
};

// The text a label field shows.
void FieldText(const Record& record, int field, String& out)
{
    out.Clear();
    if (field < 0 || field >= record.GetCount())
        return;
    const Property& cell = record.values[field];
    if (cell.type == ValueEnumByValue && cell.GetEnumCount() > 0) {
        cell.GetEnumNameByValue(cell.GetInt(), out);
        return;
    }
    if (cell.type == ValueDate || cell.type == ValueTime) {
        out.SetDateTime(cell.GetReal(), cell.type == ValueDate ? 2 : 3, DateOrder(), DateSeparator());
        return;
    }
    const char* text = cell.GetText();
    out.Set(text ? text : "");
}

bool SameTextNoCase(const char* a, const char* b)
{
    const bool hasA = a && *a;
    const bool hasB = b && *b;
    if (!hasA || !hasB)
        return hasA == hasB;
    const char* p = a;
    const char* q = b;
    for (; *p && *q; ++p, ++q) {
        if (Utf8UpperAt(a, p) != Utf8UpperAt(b, q))
            return false;
    }
    return *p == *q;
}

// One drawing of a vector layer: the settings read once, then each row in
// the window is classed, drawn and labelled; point symbols go last, over
// every line and area.
class DrawPass {
public:
    DrawPass(LayerVector& layer, Canvas& canvas)
        : m_layer(layer)
        , m_table(layer.table)
        , m_canvas(canvas)
        , m_view(*canvas.GetView())
        , m_toScreen(m_view)
    {
    }

    bool Prepare();
    int Run();

private:
    void ReadLabelSettings();
    void MarkWantedCells();
    const ClassStyle& StyleOf(int index)
    {
        const ClassStyle& s = m_styles[size_t(index)];
        return s.ready ? s : ReadStyle(index);
    }
    const ClassStyle& ReadStyle(int index);
    int HiddenPoint(int i);
    // HiddenPoint's part that does not look at the mask: its answer, or 2
    // with the mask's rectangle to ask in box.
    int HiddenPointAhead(int i, int box[4]) const;
    void Prefetch(const WindowRows& rows, int k) const;
    int ClassOf(const Record& record) const;
    void QueueSymbols(const Geometry& g, const ClassStyle& cs);
    void BuildPath(const Geometry& g, bool inside, bool area, Canvas& canvas, std::vector<ScreenPoint>& ring,
        std::vector<ScreenPoint>& work) const;
    // One part of a geometry wholly inside the window into the canvas path;
    // at(k, x, y) gives its point k.
    template <class At>
    void AddInsidePart(int count, At at, bool strokeOnly, bool area, Canvas& canvas) const;
    bool Inside(const BoundingBox& box) const
    {
        return box.minX >= m_extent.minX && box.maxX <= m_extent.maxX && box.minY >= m_extent.minY
            && box.maxY <= m_extent.maxY;
    }
    // DrawRow's answer for a line or area row read without heights or
    // cells, or -1 when it must be read whole (not wholly inside the
    // window, or another geometry).
    int DrawPlaneRow(int i);
    void AnchorOnPath(bool area, double& anchorX, double& anchorY) const;
    void PaintPath(bool area, const ClassStyle& cs);
    void QueueSectionLabels(const Geometry& g);
    void QueueFieldLabels(const Record& record, double anchorX, double anchorY);
    // Draws row k of rows; the count it adds to the drawn records.
    int DrawRow(const WindowRows& rows, int k);

    // Lines and areas whose drawing does not hang on what was drawn before
    // (no labels) have their rows read and mapped on helper threads, in
    // chunks drawn here in order; each helper reads the table and writes
    // only its chunk. A point among them is left to this thread; a point
    // layer's rows are prepared as below.
    struct PreparedPath {
        int row; // >= 0: a row this thread draws itself
        int style;
        bool area;
        int first, count;
        int subpathX, subpathY, currentX, currentY;
    };
    // A point layer's rows: read, classed and mapped ahead, while the
    // symbols' overlap, which hangs on the rows before, is left to this
    // thread.
    struct PreparedSpot {
        int px, py, x, y;
    };
    // One a row, in the window's order; small, as a million of them go
    // from one thread to the other at a small scale.
    struct PreparedPoint {
        struct Spots {
            int style; // -1: the row draws nothing
            int first, count;
        };
        union {
            int box[4]; // hidden 2: the mask's box
            Spots shown; // otherwise
        };
        int8_t hidden; // HiddenPointAhead's answer, -1 without the quick test
        bool own; // a row this thread draws itself
    };
    struct PreparedChunk {
        std::vector<PreparedPath> paths;
        std::vector<PathPoint> points;
        std::vector<PreparedPoint> pointRows;
        std::vector<PreparedSpot> spots;
        bool done = false;
        bool failed = false; // out of memory: its rows are drawn one by one
    };
    void PreparePointChunk(const WindowRows& rows, int begin, int end, Record& record, PreparedChunk& out) const;
    int DrawPreparedPoint(const WindowRows& rows, int k, const PreparedPoint& p, const PreparedChunk& chunk);
    // Helpers for that, or 0.
    int PrepareHelpers(int rowCount) const;
    int RunPrepared(const WindowRows& rows, int helpers);
    void PrepareChunk(const WindowRows& rows, int begin, int end, Canvas& scratch, Record& record,
        std::vector<ScreenPoint>& ring, std::vector<ScreenPoint>& work, PreparedChunk& out) const;

    LayerVector& m_layer;
    Table& m_table;
    Canvas& m_canvas;
    const ViewTransform& m_view;
    const ScreenMapper m_toScreen;
    double m_scale = 0;
    double m_pixelSize = 0;
    BoundingBox m_extent;
    int m_classCount = 0;
    Record m_record;
    bool m_geographic = false;
    int m_style = 0;
    int m_classField = -1;
    bool m_textUnique = false;
    std::vector<std::string> m_classTexts;
    bool m_drawOutlines = false;
    bool m_drawVertices = false;
    int m_factor = 0;

    // The symbol mask is cleared when the first point needs it: a layer of
    // lines or areas leaves it alone.
    Array<QueuedSymbol> m_symbols;
    int m_symbolMask = -1; // not yet cleared

    int m_label1 = -1, m_label2 = -1, m_label3 = -1;
    bool m_sections = false;
    int m_labelSize = 0;
    uint32_t m_labelColour = 0;
    uint32_t m_backColour = 0;
    int m_effect = 0;
    bool m_fieldLabels = false;
    char m_separator = 0;
    int m_vertexSide = 1;

    std::vector<uint8_t> m_wanted;
    // Classes by index; the last entry stands for the selection class.
    std::vector<ClassStyle> m_styles;
    bool m_promoteSymbol = false;
    bool m_quickPoints = false;
    bool m_blobsAhead = true;
    // Lines and areas whose drawing reads no cell and no height.
    bool m_planeRows = false;
    std::vector<uint8_t> m_noCells;
    Array<double> m_xy;
    Array<int> m_ends;
    double m_rounding = 0;
    std::vector<ScreenPoint> m_ring, m_work;
    String m_text1, m_text2, m_text3;
};

bool DrawPass::Prepare()
{
    m_scale = m_view.scale;
    m_pixelSize = m_view.pixelSizeMm > 0 ? m_view.pixelSizeMm : 0.2;
    m_extent = BoundingBox { m_view.extent[0], m_view.extent[1], m_view.extent[2], m_view.extent[3] };
    m_classCount = m_layer.classes.GetCount();
    if (m_classCount == 0 || !m_table.Populate(m_record))
        return false;

    Grid* grid = m_layer.GetGrid();
    m_geographic = grid ? grid->projectionType == ProjGeographic : m_view.geographic;
    m_style = m_layer.Style.GetInt() - 1;
    m_classField = m_layer.ClassField.GetInt() - 2;
    const bool hasClassField = m_classField >= 0 && m_classField < m_record.GetCount();
    m_textUnique = hasClassField && m_style == 1 && m_record.values[m_classField].type >= ValueString;
    // Read once here: a value's text is formatted into the value itself,
    // which the helper threads must not do at the same time.
    if (m_textUnique) {
        m_classTexts.resize(size_t(m_classCount));
        for (int k = 0; k < m_classCount; ++k) {
            const char* text = m_layer.classes[k]->Value.GetText();
            m_classTexts[size_t(k)] = text ? text : "";
        }
    }
    m_drawOutlines = m_layer.OutlineScale.GetReal() > m_scale;
    m_drawVertices = m_layer.VertexScale.GetReal() > m_scale;
    m_factor = static_cast<int>((100 - m_layer.Transparency.GetReal()) * 255 / 100);

    ReadLabelSettings();
    MarkWantedCells();
    m_styles.assign(size_t(m_classCount) + 1, ClassStyle());
    m_promoteSymbol = m_layer.Label1.GetInt() == 1 && m_style == 0;

    // At a small scale most points fall where symbols already stand, and
    // their rows need not be read to know it: the index's box of the row
    // (widened by the rounding between a row's box and its points) shows
    // every pixel a point of it can take. A row whose class, geometry and
    // labels come from its cells is read as always.
    m_quickPoints = !m_fieldLabels && !(m_style != 0 && m_classField >= 0) && m_table.actionField < 0
        && (m_table.xField < 0 || m_table.yField < 0) && !(m_table.sourceGrid && m_table.targetGrid);
    // Points the quick test hides are never read: fetching their blobs
    // ahead would only take the memory's time from the slots.
    m_blobsAhead = !(m_quickPoints && m_layer.geomType == GeometryPoint);
    m_planeRows = m_quickPoints && !m_sections
        && (m_layer.geomType == GeometryLine || m_layer.geomType == GeometryArea);
    m_noCells.assign(size_t(m_record.GetCount()) + 1, 0);
    m_rounding
        = 2.5 * (m_table.precision >= 0 && m_table.precision <= 13 ? std::pow(10.0, -m_table.precision) : 1.0);
    return true;
}

void DrawPass::ReadLabelSettings()
{
    m_label1 = m_layer.Label1.GetInt() - 2;
    m_label2 = m_layer.Label2.GetInt() - 2;
    m_label3 = m_layer.Label3.GetInt() - 2;
    m_sections = m_layer.DisplaySectionLength.GetInt() != 0;
    if (m_label1 >= 0 || m_label2 >= 0 || m_label3 >= 0 || m_sections) {
        const double low = m_layer.LabelScaleMin.GetReal();
        const double high = m_layer.LabelScaleMax.GetReal();
        if ((low == 0 || low < m_scale) && (high == 0 || high > m_scale)) {
            m_labelSize = PointsToUnits(m_layer.LabelSize.GetReal(), m_pixelSize);
            m_labelColour = CanvasColour(m_layer.LabelColor);
            m_effect = m_layer.LabelEffect.GetInt();
            m_backColour = CanvasColour(m_layer.LabelBackColor);
        } else {
            m_label1 = m_label2 = m_label3 = -2;
            m_sections = false;
        }
    }
    // Any set label field draws labels, whatever the other two hold.
    m_fieldLabels = (m_label1 >= 0 || m_label2 >= 0 || m_label3 >= 0) && m_labelSize > 64;
    m_separator = static_cast<char>(m_layer.LabelSeparator.GetInt());
    m_vertexSide = static_cast<int>(1.0583333333333331 / m_pixelSize) | 1;
}

// Only the cells the classes and labels read are decoded.
void DrawPass::MarkWantedCells()
{
    m_wanted.assign(size_t(m_record.GetCount()) + 1, 0);
    for (const int field : { m_classField, m_label1, m_label2, m_label3 }) {
        if (field >= 0 && field < m_record.GetCount())
            m_wanted[size_t(field)] = 1;
    }
    m_table.MarkOwnCells(m_wanted.data(), m_record.GetCount());
}

const ClassStyle& DrawPass::ReadStyle(int index)
{
    ClassStyle& s = m_styles[size_t(index)];
    const LayerClass* c = index == m_classCount ? &GetSelectionClass() : m_layer.classes[index];
    s.ready = true;
    s.visible = c->Visible.GetInt() != 0;
    s.scaleMax = c->ScaleMax.GetReal();
    s.labelScaleMax = c->LabelScaleMax.GetReal();
    s.symbolFill = c->Fill.GetInt() == 3000 ? kTransparentFill : ScaleAlpha(CanvasColour(c->SymbolColor), m_factor);
    int symbol = c->Symbol.GetInt();
    if (m_promoteSymbol && symbol == 1000)
        symbol = 1006;
    s.symbolPath = SymbolPath(symbol);
    s.symbolSize = PointsToUnits(c->SymbolSize.GetReal(), m_pixelSize);
    s.lineColour = CanvasColour(c->LineColor);
    s.strokeColour = ScaleAlpha(s.lineColour, m_factor);
    s.halfWidth = PointsToUnits(c->LineSize.GetReal(), m_pixelSize) / 2;
    s.lineType = c->Line.GetInt() - 2000;
    s.fillColour = ScaleAlpha(CanvasColour(c->FillColor), m_factor);
    s.fillType = c->Fill.GetInt() - 3000;
    return s;
}

// 1: the row counts and draws nothing; 0: it neither counts nor draws;
// -1: read it.
int DrawPass::HiddenPoint(int i)
{
    // The style HiddenPointAhead looks up, read here on first use.
    StyleOf((m_table.slots[i].flags & RecordSelected) ? m_classCount : m_classCount - 1);
    int box[4];
    const int ahead = HiddenPointAhead(i, box);
    if (ahead != 2)
        return ahead;
    if (m_symbolMask <= 0)
        return -1;
    return m_canvas.layerMask.AnyTaken(box[0], box[1], box[2], box[3]) ? 1 : -1;
}

int DrawPass::HiddenPointAhead(int i, int box[4]) const
{
    const RecordSlot& slot = m_table.slots[i];
    if (!slot.blob || (slot.flags & (RecordDeleted | RecordFiltered)))
        return -1;
    BoundingBox rowBox;
    int type = GeometryNone;
    if (!m_table.GetIndexedBox(i, rowBox, type) || type != GeometryPoint
        || !(rowBox.minX >= m_extent.minX && rowBox.maxX <= m_extent.maxX && rowBox.minY >= m_extent.minY
            && rowBox.maxY <= m_extent.maxY))
        return -1;
    // Every style is read before this is asked off the drawing thread.
    const ClassStyle& cs = m_styles[size_t((slot.flags & RecordSelected) ? m_classCount : m_classCount - 1)];
    if (!cs.visible || (cs.scaleMax != 0 && m_scale > cs.scaleMax))
        return 0;
    if (!cs.symbolPath || cs.symbolSize <= 0 || (cs.symbolSize >> 8) <= 0)
        return 1;
    // The screen box of the widened box: its centre mapped, its half
    // sides through the matrix's magnitudes, and a little slack for the
    // rounding of either mapping.
    double cx, cy;
    m_toScreen((rowBox.minX + rowBox.maxX) / 2, (rowBox.minY + rowBox.maxY) / 2, cx, cy);
    const double hw = (rowBox.maxX - rowBox.minX) / 2 + m_rounding,
                 hh = (rowBox.maxY - rowBox.minY) / 2 + m_rounding;
    const double rx = (hw * std::fabs(m_toScreen.m0) + hh * std::fabs(m_toScreen.m1)) / 256.0 + 1e-3;
    const double ry = (hw * std::fabs(m_toScreen.m2) + hh * std::fabs(m_toScreen.m3)) / 256.0 + 1e-3;
    // The mask, once cleared, has the canvas's size.
    if (!(cx - rx >= 0 && cy - ry >= 0 && cx + rx < m_canvas.width && cy + ry < m_canvas.height))
        return -1;
    const int left = static_cast<int>(cx - rx), right = static_cast<int>(cx + rx);
    const int top = static_cast<int>(cy - ry), bottom = static_cast<int>(cy + ry);
    // A point at pixel (px, py) reserves px - side / 2 to px - side / 2 +
    // side, and as much down: the pixels all those squares share are
    // in every reservation one of the row's points can ask for.
    const int side = cs.symbolSize >> 8;
    if (right - left > side || bottom - top > side)
        return -1;
    box[0] = right - side / 2;
    box[1] = bottom - side / 2;
    box[2] = left - side / 2 + side;
    box[3] = top - side / 2 + side;
    return 2;
}

// The rows of a small scale are many and small: the blob a few rows on is
// asked for now, so its read overlaps this row's drawing, and the slot
// naming a blob further on, so that asking does not wait.
void DrawPass::Prefetch(const WindowRows& rows, int k) const
{
    if (k + 16 < rows.GetCount()) {
        const int further = rows[k + 16];
        if (further >= 0 && further < m_table.slots.GetCount())
            __builtin_prefetch(&m_table.slots[further]);
    }
    if (m_blobsAhead && k + 8 < rows.GetCount()) {
        const int ahead = rows[k + 8];
        if (ahead >= 0 && ahead < m_table.slots.GetCount())
            __builtin_prefetch(m_table.slots[ahead].blob);
    }
}

int DrawPass::ClassOf(const Record& record) const
{
    const int n = m_classCount;
    if (record.flags & RecordSelected)
        return n;
    if (m_style == 0 || m_classField < 0)
        return n - 1;
    if (m_style == 6) {
        const int v = m_classField < record.GetCount() ? record.GetInt(m_classField) : 0;
        return std::abs(v % n);
    }
    if (m_textUnique) {
        const char* text = record.GetText(m_classField);
        for (int k = 0; k < n; ++k) {
            if (SameTextNoCase(m_classTexts[size_t(k)].c_str(), text))
                return k;
        }
        return n - 1;
    }
    const double w = m_classField < record.GetCount() ? record.GetReal(m_classField) : 0;
    for (int k = 0; k < n; ++k) {
        const LayerClass* candidate = m_layer.classes[k];
        if (w == candidate->lowerValue || (candidate->lowerValue <= w && w <= candidate->upperValue))
            return k;
    }
    return n - 1;
}

void DrawPass::QueueSymbols(const Geometry& g, const ClassStyle& cs)
{
    const uint32_t fill = cs.symbolFill;
    const char* path = cs.symbolPath;
    const int size = cs.symbolSize;
    if (m_symbolMask < 0 && path && size > 0) {
        m_symbolMask = m_canvas.layerMask.Reset(m_canvas.width, m_canvas.height) ? 1 : 0;
        if (m_symbolMask)
            m_symbols.Reserve(kSymbolQueueRoom);
    }
    if (!path || size <= 0 || m_symbolMask <= 0)
        return;
    const int side = size >> 8;
    for (const GeometryPart& part : g.parts) {
        for (const Point& p : part) {
            double sx, sy;
            m_toScreen(p.x, p.y, sx, sy);
            if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 1e7 || std::fabs(sy) > 1e7)
                continue;
            const int px = static_cast<int>(sx) - side / 2;
            const int py = static_cast<int>(sy) - side / 2;
            if (!m_canvas.layerMask.Reserve(px, py, side, side))
                continue;
            m_symbols.Add(
                QueuedSymbol { ToFixed(sx) - size / 2, ToFixed(sy) - size / 2, size, fill, path, cs.lineColour });
        }
    }
}

// The canvas path of a line or area: straight into fixed point when the
// geometry lies inside the window, else clipped (areas) or through the
// canvas's own map path (lines).
void DrawPass::BuildPath(const Geometry& g, bool inside, bool area, Canvas& target,
    std::vector<ScreenPoint>& ring, std::vector<ScreenPoint>& work) const
{
    // A line drawn only by its stroke leaves out the points the stroke
    // would merge anyway: at a small scale most of them.
    const bool strokeOnly = !area && !m_drawVertices;
    Canvas* canvas = &target;
    canvas->path.SetCount(0);
    canvas->pathConsumed = false;
    for (const GeometryPart& part : g.parts) {
        const int count = part.GetCount();
        if (count == 0)
            continue;
        if (inside) {
            AddInsidePart(
                count,
                [&part](int k, double& x, double& y) {
                    x = part[k].x;
                    y = part[k].y;
                },
                strokeOnly, area, *canvas);
        } else if (area) {
            ring.clear();
            for (const Point& p : part) {
                double sx, sy;
                m_view.MapToScreen(p.x, p.y, sx, sy);
                if (std::isfinite(sx) && std::isfinite(sy))
                    ring.push_back(ScreenPoint { std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sx)),
                        std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sy)) });
            }
            ClipRing(ring, work, canvas->width, canvas->height);
            for (size_t k = 0; k < ring.size(); ++k) {
                const int fx = ToFixed(ring[k].x), fy = ToFixed(ring[k].y);
                if (k == 0) {
                    canvas->subpathX = fx;
                    canvas->subpathY = fy;
                }
                canvas->AddPathPoint(fx, fy, k == 0 ? PathMove : PathLine);
            }
            if (!ring.empty())
                canvas->AddPathPoint(ToFixed(ring[0].x), ToFixed(ring[0].y), PathLine);
        } else {
            canvas->MapMoveTo(part[0]);
            for (int k = 1; k < part.GetCount(); ++k)
                canvas->MapLineTo(part[k]);
        }
    }
}

template <class At>
void DrawPass::AddInsidePart(int count, At at, bool strokeOnly, bool area, Canvas& canvas) const
{
    Array<PathPoint>& path = canvas.path;
    const int start = path.GetCount();
    if (!path.Reserve(start + count + 1))
        return;
    PathPoint* out = path.GetData();
    double x, y, sx, sy;
    at(0, x, y);
    m_toScreen(x, y, sx, sy);
    const int firstX = ToFixed(sx), firstY = ToFixed(sy);
    canvas.subpathX = firstX;
    canvas.subpathY = firstY;
    out[start] = PathPoint { firstX, firstY, PathMove };
    int n = start + 1;
    int lastX = firstX, lastY = firstY;
    for (int k = 1; k < count; ++k) {
        at(k, x, y);
        m_toScreen(x, y, sx, sy);
        const int fx = ToFixed(sx), fy = ToFixed(sy);
        // Written either way and kept by the count: whether a point merges
        // is near random at a small scale, and a branch on it mispredicts.
        out[n] = PathPoint { fx, fy, PathLine };
        const bool keep
            = !strokeOnly || k + 1 >= count || !Canvas::StrokeMerges(int64_t(fx) - lastX, int64_t(fy) - lastY);
        n += keep ? 1 : 0;
        lastX = keep ? fx : lastX;
        lastY = keep ? fy : lastY;
    }
    if (area)
        out[n++] = PathPoint { firstX, firstY, PathLine };
    path.SetCount(n);
    canvas.currentX = out[n - 1].x;
    canvas.currentY = out[n - 1].y;
}

// The path of a row DecodePlane read into m_xy and m_ends, wholly inside
// the window: BuildPath's for the same geometry.
int DrawPass::DrawPlaneRow(int i)
{
    if (!m_table.GetPlane(i, m_record, &m_extent, m_noCells.data(), m_xy, m_ends))
        return 0;
    const Geometry& g = m_record.geometry;
    if ((g.type != GeometryLine && g.type != GeometryArea) || !Inside(g.box))
        return -1;
    const ClassStyle& cs = StyleOf(ClassOf(m_record));
    if (!cs.visible || (cs.scaleMax != 0 && m_scale > cs.scaleMax))
        return 0;
    const bool area = g.type == GeometryArea;
    const bool strokeOnly = !area && !m_drawVertices;
    m_canvas.path.SetCount(0);
    m_canvas.pathConsumed = false;
    const double* xy = m_xy.GetData();
    int begin = 0;
    for (const int end : m_ends) {
        if (end > begin)
            AddInsidePart(
                end - begin,
                [xy, begin](int k, double& x, double& y) {
                    x = xy[2 * (begin + k)];
                    y = xy[2 * (begin + k) + 1];
                },
                strokeOnly, area, m_canvas);
        begin = end;
    }
    PaintPath(area, cs);
    return 1;
}

// Where a cut geometry's labels go: the centroid of what shows of an area,
// the midpoint of the longest visible segment of a line.
void DrawPass::AnchorOnPath(bool area, double& anchorX, double& anchorY) const
{
    if (area) {
        double centre[2];
        if (m_canvas.PathCentroid(centre))
            m_view.MapToScreen(centre[0], centre[1], anchorX, anchorY);
        return;
    }
    double best = -1;
    const Array<PathPoint>& path = m_canvas.path;
    for (int k = 1; k < path.GetCount(); ++k) {
        if (path[k].kind != PathLine)
            continue;
        const double mx = (path[k - 1].x + path[k].x) / 512.0;
        const double my = (path[k - 1].y + path[k].y) / 512.0;
        if (!(mx > 0 && my > 0 && mx < m_canvas.width && my < m_canvas.height))
            continue;
        const double dx = double(path[k].x) - path[k - 1].x;
        const double dy = double(path[k].y) - path[k - 1].y;
        const double length = dx * dx + dy * dy;
        if (length > best) {
            best = length;
            anchorX = mx;
            anchorY = my;
        }
    }
}

// Filling appends a closing point; the stroke and the vertices take the
// path as built.
void DrawPass::PaintPath(bool area, const ClassStyle& cs)
{
    Canvas* canvas = &m_canvas;
    const int pathCount = canvas->path.GetCount();
    if (area) {
        canvas->FillPath(cs.fillColour, cs.fillType, cs.lineColour);
        if (m_drawOutlines && cs.lineType != 0) {
            canvas->path.SetCount(pathCount);
            canvas->pathConsumed = false;
            canvas->StrokePath(cs.strokeColour, cs.halfWidth, cs.lineType);
        }
    } else if (cs.lineType != 0) {
        canvas->StrokePath(cs.strokeColour, cs.halfWidth, cs.lineType);
    }
    if (m_drawVertices) {
        for (int k = 0; k < pathCount && k < canvas->path.GetCount(); ++k) {
            const PathPoint& p = canvas->path[k];
            canvas->FrameRect((p.x >> 8) - m_vertexSide / 2, (p.y >> 8) - m_vertexSide / 2, m_vertexSide,
                m_vertexSide, kVertexFill, kVertexBorder);
        }
    }
}

void DrawPass::QueueSectionLabels(const Geometry& g)
{
    for (const GeometryPart& part : g.parts) {
        const int count = part.GetCount();
        const int segments = g.type == GeometryArea ? count : count - 1;
        for (int k = 0; k < segments && count > 1; ++k) {
            const Point& a = part[k];
            const Point& b = part[(k + 1) % count];
            double d = Distance(a, b, m_geographic);
            if (!(std::fabs(d) <= kMaxSideLength))
                d = std::isnan(d) ? 0 : std::copysign(kMaxSideLength, d);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*f", 2, d);
            double sx, sy;
            m_view.MapToScreen((a.x + b.x) / 2, (a.y + b.y) / 2, sx, sy);
            const int width = m_canvas.TextWidth(buffer, m_labelSize, -1);
            m_canvas.QueueLabel(
                buffer, ToFixed(sx), ToFixed(sy), width, m_labelSize, m_labelColour, m_effect, m_backColour);
        }
    }
}

void DrawPass::QueueFieldLabels(const Record& record, double anchorX, double anchorY)
{
    FieldText(record, m_label1, m_text1);
    FieldText(record, m_label2, m_text2);
    FieldText(record, m_label3, m_text3);
    const String* lines[3] = { nullptr, nullptr, nullptr };
    String joined;
    int lineCount = 0;
    if (m_separator == '\n' && (!m_text2.IsEmpty() || !m_text3.IsEmpty())) {
        for (const String* t : { &m_text1, &m_text2, &m_text3 })
            if (!t->IsEmpty())
                lines[lineCount++] = t;
    } else {
        joined.Set(m_text1.GetText());
        if (!m_text2.IsEmpty()) {
            if (!joined.IsEmpty())
                joined.AppendChar(m_separator);
            joined.Append(m_text2.GetText());
        }
        if (!joined.IsEmpty() && !m_text3.IsEmpty()) {
            joined.AppendChar(m_separator);
            joined.Append(m_text3.GetText());
        }
        lines[lineCount++] = &joined;
    }
    const int step = m_labelSize + 256;
    int y = ToFixed(anchorY);
    if (lineCount == 3)
        y -= step;
    const int x = ToFixed(anchorX);
    for (int k = 0; k < lineCount; ++k, y += step) {
        const char* text = lines[k]->GetText();
        const int width = m_canvas.TextWidth(text, m_labelSize, -1);
        if (width <= 0)
            continue;
        if (m_layer.geomType == 1)
            m_canvas.QueueLabel(
                text, x, y + m_labelSize / 2, width, m_labelSize, m_labelColour, m_effect, m_backColour);
        else
            m_canvas.QueueLabel(text, x - width / 2, y - m_labelSize / 2, width, m_labelSize, m_labelColour,
                m_effect, m_backColour);
    }
}

int DrawPass::Run()
{
    int drawn = 0;
    const WindowRows rows(m_table, m_extent);
    const int helpers = PrepareHelpers(rows.GetCount());
    if (helpers > 0)
        drawn = RunPrepared(rows, helpers);
    else {
        for (int k = 0; k < rows.GetCount(); ++k)
            drawn += DrawRow(rows, k);
    }
    for (const QueuedSymbol& s : m_symbols)
        m_canvas.DrawIconPath(s.x, s.y, s.size, s.fill, s.path, s.outline);
    return drawn;
}

int DrawPass::DrawRow(const WindowRows& rows, int k)
{
    const int i = rows[k];
    Prefetch(rows, k);
    if (m_quickPoints && i >= 0 && i < m_table.slots.GetCount()) {
        const int hidden = HiddenPoint(i);
        if (hidden >= 0)
            return hidden;
    }
    if (m_planeRows) {
        const int plane = DrawPlaneRow(i);
        if (plane >= 0)
            return plane;
    }
    if (!m_table.GetRecord(i, m_record, false, &m_extent, m_wanted.data()))
        return 0;
    const ClassStyle& cs = StyleOf(ClassOf(m_record));
    if (!cs.visible || (cs.scaleMax != 0 && m_scale > cs.scaleMax))
        return 0;

    const Geometry& g = m_record.geometry;
    double anchorX = 0, anchorY = 0;
    if (m_fieldLabels)
        m_view.MapToScreen(g.labelPoint.x, g.labelPoint.y, anchorX, anchorY);
    if (g.type == GeometryPoint) {
        QueueSymbols(g, cs);
    } else if (g.type == GeometryLine || g.type == GeometryArea) {
        const bool area = g.type == GeometryArea;
        const BoundingBox& box = g.box;
        const bool inside = box.minX >= m_extent.minX && box.maxX <= m_extent.maxX && box.minY >= m_extent.minY
            && box.maxY <= m_extent.maxY;
        BuildPath(g, inside, area, m_canvas, m_ring, m_work);
        if (!inside && m_fieldLabels && m_canvas.path.GetCount() > 0)
            AnchorOnPath(area, anchorX, anchorY);
        PaintPath(area, cs);
    } else {
        return 0;
    }

    if (cs.labelScaleMax != 0 && m_scale > cs.labelScaleMax)
        return 1;
    if (m_sections && (g.type == GeometryLine || g.type == GeometryArea) && m_labelSize > 0)
        QueueSectionLabels(g);
    if (m_fieldLabels)
        QueueFieldLabels(m_record, anchorX, anchorY);
    return 1;
}

int DrawPass::PrepareHelpers(int rowCount) const
{
    const int bands = Canvas::BandCount();
    if (bands < 0
        || (m_layer.geomType != GeometryLine && m_layer.geomType != GeometryArea
            && m_layer.geomType != GeometryPoint)
        || m_fieldLabels
        || m_sections || m_table.actionField >= 0 || (m_table.sourceGrid && m_table.targetGrid))
        return 0;
    // A set band count (tests) prepares every layer, with two helpers
    // even on one CPU; otherwise only layers worth the threads, with the
    // CPUs left beside this thread and one drawing bands.
    if (bands > 0)
        return 2;
    // A point layer's symbols are drawn after its rows: no band draws
    // beside them, so every CPU but this thread's prepares.
    const int busy = m_layer.geomType == GeometryPoint ? 1 : 2;
    return rowCount >= kPrepareMinRows ? std::max(Canvas::BandThreads() - busy, 0) : 0;
}

void DrawPass::PrepareChunk(const WindowRows& rows, int begin, int end, Canvas& scratch, Record& record,
    std::vector<ScreenPoint>& ring, std::vector<ScreenPoint>& work, PreparedChunk& out) const
{
    for (int k = begin; k < end; ++k) {
        const int i = rows[k];
        Prefetch(rows, k);
        if (!m_table.GetRecord(i, record, false, &m_extent, m_wanted.data()))
            continue;
        const int style = ClassOf(record);
        const ClassStyle& cs = m_styles[size_t(style)];
        if (!cs.visible || (cs.scaleMax != 0 && m_scale > cs.scaleMax))
            continue;
        const Geometry& g = record.geometry;
        if (g.type == GeometryPoint) {
            out.paths.push_back(PreparedPath{k, 0, false, 0, 0, 0, 0, 0, 0});
            continue;
        }
        if (g.type != GeometryLine && g.type != GeometryArea)
            continue;
        const bool area = g.type == GeometryArea;
        const BoundingBox& box = g.box;
        const bool inside = box.minX >= m_extent.minX && box.maxX <= m_extent.maxX && box.minY >= m_extent.minY
            && box.maxY <= m_extent.maxY;
        BuildPath(g, inside, area, scratch, ring, work);
        const int first = int(out.points.size());
        out.points.insert(out.points.end(), scratch.path.begin(), scratch.path.end());
        out.paths.push_back(PreparedPath{-1, style, area, first, scratch.path.GetCount(), scratch.subpathX,
            scratch.subpathY, scratch.currentX, scratch.currentY});
    }
}

void DrawPass::PreparePointChunk(
    const WindowRows& rows, int begin, int end, Record& record, PreparedChunk& out) const
{
    // Room for every row at once: growing it would copy the chunk over and over.
    out.pointRows.reserve(size_t(end - begin));
    for (int k = begin; k < end; ++k) {
        const int i = rows[k];
        Prefetch(rows, k);
        // Written in place: a copy from the stack would load what the test
        // has only just stored, a stall on every row.
        PreparedPoint& p = out.pointRows.emplace_back();
        p.own = false;
        if (m_quickPoints && i >= 0 && i < m_table.slots.GetCount()) {
            const int hidden = HiddenPointAhead(i, p.box);
            p.hidden = int8_t(hidden);
            // Most rows asking the mask are hidden at the scales where
            // there are many: reading them all here would cost more than
            // this thread saves, so the rare shown one is read there.
            if (hidden >= 0)
                continue;
        }
        p.hidden = -1;
        p.shown = PreparedPoint::Spots{-1, 0, 0};
        if (!m_table.GetRecord(i, record, false, &m_extent, m_wanted.data()))
            continue;
        const int style = ClassOf(record);
        const ClassStyle& cs = m_styles[size_t(style)];
        const Geometry& g = record.geometry;
        if (!cs.visible || (cs.scaleMax != 0 && m_scale > cs.scaleMax))
            continue;
        if (g.type != GeometryPoint) {
            p.own = true;
            continue;
        }
        const int first = int(out.spots.size());
        const int size = cs.symbolSize;
        if (cs.symbolPath && size > 0) {
            const int side = size >> 8;
            for (const GeometryPart& part : g.parts) {
                for (const Point& q : part) {
                    double sx, sy;
                    m_toScreen(q.x, q.y, sx, sy);
                    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 1e7 || std::fabs(sy) > 1e7)
                        continue;
                    out.spots.push_back(PreparedSpot{static_cast<int>(sx) - side / 2, static_cast<int>(sy) - side / 2,
                        ToFixed(sx) - size / 2, ToFixed(sy) - size / 2});
                }
            }
        }
        p.shown = PreparedPoint::Spots{style, first, int(out.spots.size()) - first};
    }
}

// DrawRow for a row read ahead, in the same order and with the same answer.
int DrawPass::DrawPreparedPoint(const WindowRows& rows, int k, const PreparedPoint& p, const PreparedChunk& chunk)
{
    if (p.own)
        return DrawRow(rows, k);
    if (p.hidden == 0 || p.hidden == 1)
        return p.hidden;
    if (p.hidden == 2) {
        if (m_symbolMask > 0 && m_canvas.layerMask.AnyTaken(p.box[0], p.box[1], p.box[2], p.box[3]))
            return 1;
        return DrawRow(rows, k);
    }
    if (p.shown.style < 0)
        return 0;
    const ClassStyle& cs = m_styles[size_t(p.shown.style)];
    const int size = cs.symbolSize;
    if (m_symbolMask < 0 && cs.symbolPath && size > 0) {
        m_symbolMask = m_canvas.layerMask.Reset(m_canvas.width, m_canvas.height) ? 1 : 0;
        if (m_symbolMask)
            m_symbols.Reserve(kSymbolQueueRoom);
    }
    if (!cs.symbolPath || size <= 0 || m_symbolMask <= 0)
        return 1;
    const int side = size >> 8;
    for (int k = p.shown.first; k < p.shown.first + p.shown.count; ++k) {
        const PreparedSpot& s = chunk.spots[size_t(k)];
        if (m_canvas.layerMask.Reserve(s.px, s.py, side, side))
            m_symbols.Add(QueuedSymbol{s.x, s.y, size, cs.symbolFill, cs.symbolPath, cs.lineColour});
    }
    return 1;
}

int DrawPass::RunPrepared(const WindowRows& rows, int helpers)
{
    // Every style is read before the helpers look them up.
    for (int c = 0; c <= m_classCount; ++c)
        StyleOf(c);
    const int rowCount = rows.GetCount();
    const int chunkRows = Canvas::BandCount() > 0 ? 7 : kPrepareChunkRows;
    const int chunkCount = (rowCount + chunkRows - 1) / chunkRows;
    std::vector<PreparedChunk> chunks(static_cast<size_t>(chunkCount));
    std::mutex lock;
    std::condition_variable ready, room;
    int claimed = 0, drawnChunks = 0;
    bool stop = false;
    // Helpers run at most this many chunks ahead of the drawing.
    const int window = 4 * (helpers + 1);

    struct Scratch {
        Canvas canvas;
        Record record;
        std::vector<ScreenPoint> ring, work;
    };
    auto makeScratch = [&](Scratch& s) {
        s.canvas.width = m_canvas.width;
        s.canvas.height = m_canvas.height;
        s.canvas.SetView(&m_view);
        return m_table.Populate(s.record);
    };
    auto prepare = [&](Scratch& s, int c) {
        const int begin = c * chunkRows, end = std::min(rowCount, begin + chunkRows);
        PreparedChunk& out = chunks[size_t(c)];
        // A throw on a helper would end the program.
        try {
            if (m_layer.geomType == GeometryPoint)
                PreparePointChunk(rows, begin, end, s.record, out);
            else
                PrepareChunk(rows, begin, end, s.canvas, s.record, s.ring, s.work, out);
        } catch (const std::bad_alloc&) {
            out = PreparedChunk();
            out.failed = true;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            chunks[size_t(c)].done = true;
        }
        ready.notify_all();
    };
    auto helper = [&](Scratch* s) {
        for (;;) {
            int c;
            {
                std::unique_lock<std::mutex> hold(lock);
                room.wait(hold, [&] { return stop || claimed >= chunkCount || claimed < drawnChunks + window; });
                if (stop || claimed >= chunkCount)
                    return;
                c = claimed++;
            }
            prepare(*s, c);
        }
    };

    std::vector<std::unique_ptr<Scratch>> scratches;
    std::vector<std::thread> threads;
    // Room first: a helper's scratch must outlive it.
    scratches.reserve(size_t(helpers));
    threads.reserve(size_t(helpers));
    auto own = std::make_unique<Scratch>();
    if (!makeScratch(*own))
        return 0;
    for (int h = 0; h < helpers; ++h) {
        // Helpers already running must be stopped and joined, never left.
        try {
            auto s = std::make_unique<Scratch>();
            if (!makeScratch(*s))
                break;
            threads.emplace_back(helper, s.get());
            scratches.push_back(std::move(s));
        } catch (...) {
            break;
        }
    }

    int drawn = 0;
    for (int c = 0; c < chunkCount; ++c) {
        {
            std::unique_lock<std::mutex> hold(lock);
            // A chunk no helper has taken yet is prepared here; while a
            // helper still prepares this one, this thread prepares one
            // further on instead of sleeping (on two CPUs a wake-up a
            // chunk costs more than the chunk).
            while (!chunks[size_t(c)].done) {
                if (claimed < chunkCount && claimed < c + window) {
                    const int next = claimed++;
                    hold.unlock();
                    prepare(*own, next);
                    hold.lock();
                    continue;
                }
                ready.wait(hold, [&] { return chunks[size_t(c)].done; });
            }
        }
        PreparedChunk& chunk = chunks[size_t(c)];
        if (chunk.failed)
            for (int k = c * chunkRows; k < std::min(rowCount, (c + 1) * chunkRows); ++k)
                drawn += DrawRow(rows, k);
        for (size_t j = 0; j < chunk.pointRows.size(); ++j)
            drawn += DrawPreparedPoint(rows, c * chunkRows + int(j), chunk.pointRows[j], chunk);
        for (const PreparedPath& p : chunk.paths) {
            if (p.row >= 0) {
                drawn += DrawRow(rows, p.row);
                continue;
            }
            Array<PathPoint>& path = m_canvas.path;
            if (!path.SetCount(p.count))
                continue;
            std::copy(chunk.points.begin() + p.first, chunk.points.begin() + p.first + p.count, path.begin());
            m_canvas.pathConsumed = false;
            m_canvas.subpathX = p.subpathX;
            m_canvas.subpathY = p.subpathY;
            m_canvas.currentX = p.currentX;
            m_canvas.currentY = p.currentY;
            PaintPath(p.area, m_styles[size_t(p.style)]);
            ++drawn;
        }
        chunk = PreparedChunk();
        {
            std::lock_guard<std::mutex> hold(lock);
            drawnChunks = c + 1;
        }
        // One chunk of room: waking every helper for it only makes them
        // fight over the lock this thread needs next.
        room.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    room.notify_all();
    for (std::thread& t : threads)
        t.join();
    return drawn;
}

} // namespace

int LayerVector::Draw(Canvas* canvas)
{
    CallTrace trace("LayerVector::Draw");
    if (!available || refused || !canvas || !canvas->GetView() || tableInUse)
        return 0;
    DrawPass pass(*this, *canvas);
    if (!pass.Prepare())
        return 0;
    // The layer's paths are drawn in bands on the CPUs there are.
    CanvasBatchScope batch(*canvas);
    return pass.Run();
}

int LayerVector::DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width)
{
    CallTrace trace("LayerVector::DrawLegend");
    if (!canvas || !y)
        return false;
    const int h = lineHeight;
    if (*y + h > yLimit)
        return false;
    *y += h / 2;
    Array<TextLine> lines;
    const char* name = Name.GetText();
    if (canvas->WrapText(width, h, name ? name : "", lines)) {
        for (const TextLine& l : lines) {
            canvas->AddTextPath(x, *y, h, (name ? name : "") + l.start, l.length);
            canvas->FillPath(kLegendText, 1, kLegendText);
            *y += h;
        }
    }
    const int factor = static_cast<int>((100 - Transparency.GetReal()) * 255 / 100);
    const double pixelSize = canvas->GetView() && canvas->GetView()->pixelSizeMm > 0
        ? canvas->GetView()->pixelSizeMm
        : canvas->pixelSizeMm;
    for (LayerClass* c : classes) {
        if (*y + h > yLimit)
            break;
        const double lineSize = c->LineSize.GetReal() < 1 ? c->LineSize.GetReal() : 1;
        const int halfWidth = PointsToUnits(lineSize, pixelSize) / 2;
        if (geomType == 1) {
            if (const char* path = SymbolPath(c->Symbol.GetInt()))
                canvas->DrawIconPath(x, *y, 6 * h / 8, ScaleAlpha(CanvasColour(c->SymbolColor), factor), path,
                    CanvasColour(c->LineColor));
        } else if (geomType == 2) {
            canvas->AddPathPoint(x, *y + h / 2, PathMove);
            canvas->subpathX = x;
            canvas->subpathY = *y + h / 2;
            canvas->AddPathPoint(x + 6 * h / 4, *y + h / 2, PathLine);
            canvas->StrokePath(
                ScaleAlpha(CanvasColour(c->LineColor), factor), halfWidth, c->Line.GetInt() - 2000);
        } else {
            canvas->PathRect(x, *y, x + 6 * h / 4, *y + 6 * h / 8, 0);
            canvas->FillPath(ScaleAlpha(CanvasColour(c->FillColor), factor), c->Fill.GetInt() - 3000,
                CanvasColour(c->LineColor));
            canvas->PathRect(x, *y, x + 6 * h / 4, *y + 6 * h / 8, 0);
            canvas->StrokePath(CanvasColour(c->LineColor), halfWidth, c->Line.GetInt() - 2000);
        }
        const char* label = c->Label.GetText();
        lines.Clear();
        if (!canvas->WrapText(width - h, h, label ? label : "", lines))
            continue;
        for (const TextLine& l : lines) {
            canvas->AddTextPath(x + 6 * h / 4 + h / 4, *y, h, (label ? label : "") + l.start, l.length);
            canvas->FillPath(kLegendText, 1, kLegendText);
            *y += h;
        }
    }
    return true;
}
