#include "layers/LayerVector.h"

#include "coords/Grid.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/ViewTransform.h"
#include "ui/symbols/SymbolLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kVertexFill = 0xFFC0C0C0u;
constexpr uint32_t kVertexBorder = 0xFF000000u;
constexpr uint32_t kTransparentFill = 0x00FFFFFFu;
constexpr uint32_t kLegendText = 0xFF000000u;
constexpr int kSymbolQueueRoom = 1024;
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
    if (!std::isfinite(pixels))
        return 0;
    const double f = pixels * 256.0;
    return f >= 2e9 ? 2000000000 : (f <= -2e9 ? -2000000000 : static_cast<int>(f));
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
        out.SetDateTime(cell.GetReal(), cell.type == ValueDate ? 2 : 3, DateOrder, DateSeparator);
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

} // namespace

int LayerVector::Draw(Canvas* canvas)
{
    CallTrace trace("LayerVector::Draw");
    if (!available || refused || !canvas || !canvas->GetView() || tableInUse)
        return 0;
    const ViewTransform& view = *canvas->GetView();
    const double scale = view.scale;
    const double pixelSize = view.pixelSizeMm > 0 ? view.pixelSizeMm : 0.2;
    const BoundingBox extent { view.extent[0], view.extent[1], view.extent[2], view.extent[3] };
    if (Open())
        Load(view.extent);

    const int n = classes.GetCount();
    Record record;
    if (n == 0 || !table.Populate(record))
        return 0;

    Grid* grid = GetGrid();
    const bool geographic = grid ? grid->projectionType == ProjGeographic : view.geographic;
    const int style = Style.GetInt() - 1;
    const int classField = ClassField.GetInt() - 2;
    const bool hasClassField = classField >= 0 && classField < record.GetCount();
    const bool textUnique = hasClassField && style == 1 && record.values[classField].type >= ValueString;
    const bool drawOutlines = OutlineScale.GetReal() > scale;
    const bool drawVertices = VertexScale.GetReal() > scale;
    const int factor = static_cast<int>((100 - Transparency.GetReal()) * 255 / 100);

    // The symbol mask is cleared when the first point needs it: a layer of
    // lines or areas leaves it alone.
    Array<QueuedSymbol> symbols;
    int symbolMask = -1; // not yet cleared

    int label1 = Label1.GetInt() - 2;
    int label2 = Label2.GetInt() - 2;
    int label3 = Label3.GetInt() - 2;
    bool sections = DisplaySectionLength.GetInt() != 0;
    int labelSize = 0;
    uint32_t labelColour = 0;
    uint32_t backColour = 0;
    int effect = 0;
    if (label1 >= 0 || label2 >= 0 || label3 >= 0 || sections) {
        const double low = LabelScaleMin.GetReal();
        const double high = LabelScaleMax.GetReal();
        if ((low == 0 || low < scale) && (high == 0 || high > scale)) {
            labelSize = PointsToUnits(LabelSize.GetReal(), pixelSize);
            labelColour = CanvasColour(LabelColor);
            effect = LabelEffect.GetInt();
            backColour = CanvasColour(LabelBackColor);
        } else {
            label1 = label2 = label3 = -2;
            sections = false;
        }
    }
    // Any set label field draws labels, whatever the other two hold.
    const bool fieldLabels = (label1 >= 0 || label2 >= 0 || label3 >= 0) && labelSize > 64;
    const char separator = static_cast<char>(LabelSeparator.GetInt());
    const int vertexSide = static_cast<int>(1.0583333333333331 / pixelSize) | 1;

    // Only the cells the classes and labels read are decoded.
    std::vector<uint8_t> wanted(size_t(record.GetCount()) + 1, 0);
    for (const int field : { classField, label1, label2, label3 }) {
        if (field >= 0 && field < record.GetCount())
            wanted[size_t(field)] = 1;
    }
    table.MarkOwnCells(wanted.data(), record.GetCount());

    // Classes by index; the last entry stands for the selection class.
    std::vector<ClassStyle> styles(size_t(n) + 1);
    const bool promoteSymbol = Label1.GetInt() == 1 && style == 0;
    auto styleOf = [&](int index, LayerClass* c) -> const ClassStyle& {
        ClassStyle& s = styles[size_t(index)];
        if (s.ready)
            return s;
        s.ready = true;
        s.visible = c->Visible.GetInt() != 0;
        s.scaleMax = c->ScaleMax.GetReal();
        s.labelScaleMax = c->LabelScaleMax.GetReal();
        s.symbolFill = c->Fill.GetInt() == 3000 ? kTransparentFill : ScaleAlpha(CanvasColour(c->SymbolColor), factor);
        int symbol = c->Symbol.GetInt();
        if (promoteSymbol && symbol == 1000)
            symbol = 1006;
        s.symbolPath = SymbolPath(symbol);
        s.symbolSize = PointsToUnits(c->SymbolSize.GetReal(), pixelSize);
        s.lineColour = CanvasColour(c->LineColor);
        s.strokeColour = ScaleAlpha(s.lineColour, factor);
        s.halfWidth = PointsToUnits(c->LineSize.GetReal(), pixelSize) / 2;
        s.lineType = c->Line.GetInt() - 2000;
        s.fillColour = ScaleAlpha(CanvasColour(c->FillColor), factor);
        s.fillType = c->Fill.GetInt() - 3000;
        return s;
    };

    std::vector<ScreenPoint> ring, work;
    const ScreenMapper toScreen(view);

    // At a small scale most points fall where symbols already stand, and
    // their rows need not be read to know it: the index's box of the row
    // (widened by the rounding between a row's box and its points) shows
    // every pixel a point of it can take. A row whose class, geometry and
    // labels come from its cells is read as always.
    const bool quickPoints = !fieldLabels && !(style != 0 && classField >= 0) && table.actionField < 0
        && (table.xField < 0 || table.yField < 0) && !(table.sourceGrid && table.targetGrid);
    const double rounding
        = 2.5 * (table.precision >= 0 && table.precision <= 13 ? std::pow(10.0, -table.precision) : 1.0);
    // 1: the row counts and draws nothing; 0: it neither counts nor draws;
    // -1: read it.
    auto hiddenPoint = [&](int i) -> int {
        const RecordSlot& slot = table.slots[i];
        if (!slot.blob || (slot.flags & (RecordDeleted | RecordFiltered)))
            return -1;
        BoundingBox box;
        int type = GeometryNone;
        if (!table.GetIndexedBox(i, box, type) || type != GeometryPoint
            || !(box.minX >= extent.minX && box.maxX <= extent.maxX && box.minY >= extent.minY
                && box.maxY <= extent.maxY))
            return -1;
        const int classIndex = (slot.flags & RecordSelected) ? n : n - 1;
        const ClassStyle& cs
            = styleOf(classIndex, classIndex == n ? &GetSelectionClass() : classes[classIndex]);
        if (!cs.visible || (cs.scaleMax != 0 && scale > cs.scaleMax))
            return 0;
        if (!cs.symbolPath || cs.symbolSize <= 0 || (cs.symbolSize >> 8) <= 0)
            return 1;
        if (symbolMask <= 0)
            return -1;
        // The screen box of the widened box: its centre mapped, its half
        // sides through the matrix's magnitudes, and a little slack for the
        // rounding of either mapping.
        double cx, cy;
        toScreen((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, cx, cy);
        const double hw = (box.maxX - box.minX) / 2 + rounding, hh = (box.maxY - box.minY) / 2 + rounding;
        const double rx = (hw * std::fabs(toScreen.m0) + hh * std::fabs(toScreen.m1)) / 256.0 + 1e-3;
        const double ry = (hw * std::fabs(toScreen.m2) + hh * std::fabs(toScreen.m3)) / 256.0 + 1e-3;
        const LabelMask& mask = canvas->layerMask;
        if (!(cx - rx >= 0 && cy - ry >= 0 && cx + rx < mask.width && cy + ry < mask.height))
            return -1;
        const int left = static_cast<int>(cx - rx), right = static_cast<int>(cx + rx);
        const int top = static_cast<int>(cy - ry), bottom = static_cast<int>(cy + ry);
        // A point at pixel (px, py) reserves px - side / 2 to px - side / 2 +
        // side, and as much down: the pixels all those squares share are
        // in every reservation one of the row's points can ask for.
        const int side = cs.symbolSize >> 8;
        if (right - left > side || bottom - top > side)
            return -1;
        return mask.AnyTaken(right - side / 2, bottom - side / 2, left - side / 2 + side, top - side / 2 + side)
            ? 1
            : -1;
    };

    int drawn = 0;
    String text1, text2, text3, line, number;
    const WindowRows rows(table, extent);
    for (int k = 0; k < rows.GetCount(); ++k) {
        const int i = rows[k];
        // The rows of a small scale are many and small: the blob a few rows
        // on is asked for now, so its read overlaps this row's drawing, and
        // the slot naming a blob further on, so that asking does not wait.
        if (k + 16 < rows.GetCount()) {
            const int further = rows[k + 16];
            if (further >= 0 && further < table.slots.GetCount())
                __builtin_prefetch(&table.slots[further]);
        }
        if (k + 8 < rows.GetCount()) {
            const int ahead = rows[k + 8];
            if (ahead >= 0 && ahead < table.slots.GetCount())
                __builtin_prefetch(table.slots[ahead].blob);
        }
        if (quickPoints && i >= 0 && i < table.slots.GetCount()) {
            const int hidden = hiddenPoint(i);
            if (hidden >= 0) {
                drawn += hidden;
                continue;
            }
        }
        if (!table.GetRecord(i, record, false, &extent, wanted.data()))
            continue;
        int classIndex = n - 1;
        if (record.flags & RecordSelected) {
            classIndex = n;
        } else if (style != 0 && classField >= 0) {
            if (style == 6) {
                const int v = classField < record.GetCount() ? record.GetInt(classField) : 0;
                classIndex = std::abs(v % n);
            } else if (textUnique) {
                const char* text = record.GetText(classField);
                for (int k = 0; k < n; ++k) {
                    if (SameTextNoCase(classes[k]->Value.GetText(), text)) {
                        classIndex = k;
                        break;
                    }
                }
            } else {
                const double w = classField < record.GetCount() ? record.GetReal(classField) : 0;
                for (int k = 0; k < n; ++k) {
                    const LayerClass* candidate = classes[k];
                    if (w == candidate->lowerValue
                        || (candidate->lowerValue <= w && w <= candidate->upperValue)) {
                        classIndex = k;
                        break;
                    }
                }
            }
        }
        const ClassStyle& cs
            = styleOf(classIndex, classIndex == n ? &GetSelectionClass() : classes[classIndex]);
        if (!cs.visible)
            continue;
        if (cs.scaleMax != 0 && scale > cs.scaleMax)
            continue;

        Geometry& g = record.geometry;
        double anchorX = 0, anchorY = 0;
        if (fieldLabels)
            view.MapToScreen(g.labelPoint.x, g.labelPoint.y, anchorX, anchorY);
        if (g.type == GeometryPoint) {
            const uint32_t fill = cs.symbolFill;
            const char* path = cs.symbolPath;
            const int size = cs.symbolSize;
            if (symbolMask < 0 && path && size > 0) {
                symbolMask = canvas->layerMask.Reset(canvas->width, canvas->height) ? 1 : 0;
                if (symbolMask)
                    symbols.Reserve(kSymbolQueueRoom);
            }
            if (path && size > 0 && symbolMask > 0) {
                const int side = size >> 8;
                for (const GeometryPart& part : g.parts) {
                    for (const Point& p : part) {
                        double sx, sy;
                        toScreen(p.x, p.y, sx, sy);
                        if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 1e7
                            || std::fabs(sy) > 1e7)
                            continue;
                        const int px = static_cast<int>(sx) - side / 2;
                        const int py = static_cast<int>(sy) - side / 2;
                        if (!canvas->layerMask.Reserve(px, py, side, side))
                            continue;
                        symbols.Add(QueuedSymbol { ToFixed(sx) - size / 2, ToFixed(sy) - size / 2, size, fill,
                            path, cs.lineColour });
                    }
                }
            }
        } else if (g.type == GeometryLine || g.type == GeometryArea) {
            const bool area = g.type == GeometryArea;
            const BoundingBox& box = g.box;
            const bool inside = box.minX >= extent.minX && box.maxX <= extent.maxX && box.minY >= extent.minY
                && box.maxY <= extent.maxY;
            // A line drawn only by its stroke leaves out the points the
            // stroke would merge anyway: at a small scale most of them.
            const bool strokeOnly = !area && !drawVertices;
            canvas->path.SetCount(0);
            canvas->pathConsumed = false;
            for (const GeometryPart& part : g.parts) {
                const int count = part.GetCount();
                if (count == 0)
                    continue;
                if (inside) {
                    Array<PathPoint>& path = canvas->path;
                    if (!path.Reserve(path.GetCount() + count + 1))
                        continue;
                    double sx, sy;
                    toScreen(part[0].x, part[0].y, sx, sy);
                    const int firstX = ToFixed(sx), firstY = ToFixed(sy);
                    canvas->subpathX = firstX;
                    canvas->subpathY = firstY;
                    path.Add(PathPoint { firstX, firstY, PathMove });
                    int lastX = firstX, lastY = firstY;
                    for (int k = 1; k < count; ++k) {
                        toScreen(part[k].x, part[k].y, sx, sy);
                        const int fx = ToFixed(sx), fy = ToFixed(sy);
                        if (strokeOnly && k + 1 < count
                            && Canvas::StrokeMerges(int64_t(fx) - lastX, int64_t(fy) - lastY))
                            continue;
                        path.Add(PathPoint { fx, fy, PathLine });
                        lastX = fx;
                        lastY = fy;
                    }
                    if (area)
                        path.Add(PathPoint { firstX, firstY, PathLine });
                    canvas->currentX = path[path.GetCount() - 1].x;
                    canvas->currentY = path[path.GetCount() - 1].y;
                } else if (area) {
                    ring.clear();
                    for (const Point& p : part) {
                        double sx, sy;
                        view.MapToScreen(p.x, p.y, sx, sy);
                        if (std::isfinite(sx) && std::isfinite(sy))
                            ring.push_back(
                                ScreenPoint { std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sx)),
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
            if (!inside && fieldLabels && canvas->path.GetCount() > 0) {
                if (area) {
                    double centre[2];
                    if (canvas->PathCentroid(centre))
                        view.MapToScreen(centre[0], centre[1], anchorX, anchorY);
                } else {
                    // The midpoint of the longest visible segment.
                    double best = -1;
                    const Array<PathPoint>& path = canvas->path;
                    for (int k = 1; k < path.GetCount(); ++k) {
                        if (path[k].kind != PathLine)
                            continue;
                        const double mx = (path[k - 1].x + path[k].x) / 512.0;
                        const double my = (path[k - 1].y + path[k].y) / 512.0;
                        if (!(mx > 0 && my > 0 && mx < canvas->width && my < canvas->height))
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
            }
            // Filling appends a closing point; the stroke and the vertices
            // take the path as built.
            const int pathCount = canvas->path.GetCount();
            if (area) {
                canvas->FillPath(cs.fillColour, cs.fillType, cs.lineColour);
                if (drawOutlines && cs.lineType != 0) {
                    canvas->path.SetCount(pathCount);
                    canvas->pathConsumed = false;
                    canvas->StrokePath(cs.strokeColour, cs.halfWidth, cs.lineType);
                }
            } else if (cs.lineType != 0) {
                canvas->StrokePath(cs.strokeColour, cs.halfWidth, cs.lineType);
            }
            if (drawVertices) {
                for (int k = 0; k < pathCount && k < canvas->path.GetCount(); ++k) {
                    const PathPoint& p = canvas->path[k];
                    canvas->FrameRect((p.x >> 8) - vertexSide / 2, (p.y >> 8) - vertexSide / 2, vertexSide,
                        vertexSide, kVertexFill, kVertexBorder);
                }
            }
        } else {
            continue;
        }
        ++drawn;

        if (cs.labelScaleMax != 0 && scale > cs.labelScaleMax)
            continue;
        if (sections && (g.type == GeometryLine || g.type == GeometryArea) && labelSize > 0) {
            for (const GeometryPart& part : g.parts) {
                const int count = part.GetCount();
                const int segments = g.type == GeometryArea ? count : count - 1;
                for (int k = 0; k < segments && count > 1; ++k) {
                    const Point& a = part[k];
                    const Point& b = part[(k + 1) % count];
                    double d = Distance(a, b, geographic);
                    if (!(std::fabs(d) <= kMaxSideLength))
                        d = std::isnan(d) ? 0 : std::copysign(kMaxSideLength, d);
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "%.*f", 2, d);
                    double sx, sy;
                    view.MapToScreen((a.x + b.x) / 2, (a.y + b.y) / 2, sx, sy);
                    const int width = canvas->TextWidth(buffer, labelSize, -1);
                    canvas->QueueLabel(
                        buffer, ToFixed(sx), ToFixed(sy), width, labelSize, labelColour, effect, backColour);
                }
            }
        }
        if (!fieldLabels)
            continue;
        FieldText(record, label1, text1);
        FieldText(record, label2, text2);
        FieldText(record, label3, text3);
        const String* lines[3] = { nullptr, nullptr, nullptr };
        String joined;
        int lineCount = 0;
        if (separator == '\n' && (!text2.IsEmpty() || !text3.IsEmpty())) {
            for (const String* t : { &text1, &text2, &text3 })
                if (!t->IsEmpty())
                    lines[lineCount++] = t;
        } else {
            joined.Set(text1.GetText());
            if (!text2.IsEmpty()) {
                if (!joined.IsEmpty())
                    joined.AppendChar(separator);
                joined.Append(text2.GetText());
            }
            if (!joined.IsEmpty() && !text3.IsEmpty()) {
                joined.AppendChar(separator);
                joined.Append(text3.GetText());
            }
            lines[lineCount++] = &joined;
        }
        const int step = labelSize + 256;
        int y = ToFixed(anchorY);
        if (lineCount == 3)
            y -= step;
        const int x = ToFixed(anchorX);
        for (int k = 0; k < lineCount; ++k, y += step) {
            const char* text = lines[k]->GetText();
            const int width = canvas->TextWidth(text, labelSize, -1);
            if (width <= 0)
                continue;
            if (geomType == 1)
                canvas->QueueLabel(
                    text, x, y + labelSize / 2, width, labelSize, labelColour, effect, backColour);
            else
                canvas->QueueLabel(text, x - width / 2, y - labelSize / 2, width, labelSize, labelColour,
                    effect, backColour);
        }
    }

    for (const QueuedSymbol& s : symbols)
        canvas->DrawIconPath(s.x, s.y, s.size, s.fill, s.path, s.outline);
    return drawn;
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
