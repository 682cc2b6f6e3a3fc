// The metadata text and the statistics of an area of a raster.
#include "features/Geometry.h"
#include "foundation/Point.h"
#include "layers/LayerClass.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"
#include "raster/LayerRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const char* DataTypeName(int dataType)
{
    static const char* const kNames[] = {"Unknown", "1bit", "4bit", "8bit - Byte", "16bit - Signed Integer",
        "16bit - Unsigned Integer", "32bit - Signed Integer", "32bit - Unsigned Integer", "32bit - Float",
        "64bit - Double"};
    if (dataType < 0 || dataType > 9)
        return "none";
    return kNames[dataType];
}

void AppendReal(String& text, double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.12g", v);
    text.Append(buffer);
}

void AddToEntry(ChannelInfo& e, double v)
{
    if (e.count == 0) {
        e.statMin = e.statMax = v;
    } else if (v < e.statMin) {
        e.statMin = v;
    } else if (v > e.statMax) {
        e.statMax = v;
    }
    ++e.count;
    e.sum += v;
    e.sumSquares += v * v;
    if (e.binCount > 0) {
        const double bin = std::trunc((v - e.rangeStart) * e.binsPerUnit);
        if (bin >= 0 && bin < e.binCount)
            ++e.bins[static_cast<int>(bin)];
    }
}

constexpr uint32_t kLegendText = 0xFF000000u;

// Class colours hold red in the lowest byte, the canvas in the third.
uint32_t CanvasColour(const Property& p)
{
    const uint32_t c = static_cast<uint32_t>(p.GetInt());
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// Adds and fills the wrapped lines of text at (x, *y), advancing *y.
void LegendText(Canvas* canvas, int x, int* y, int width, int size, const char* text)
{
    Array<TextLine> lines;
    if (!text || !canvas->WrapText(width, size, text, lines))
        return;
    for (const TextLine& l : lines) {
        canvas->AddTextPath(x, *y, size, text + l.start, l.length);
        canvas->FillPath(kLegendText, 1, kLegendText);
        *y += size;
    }
}

} // namespace

int LayerRaster::DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width)
{
    const int size = lineHeight;
    if (!canvas || !y || classes.GetCount() == 0 || *y + size > yLimit)
        return 0;
    const int swatchW = 6 * size / 4;
    const int swatchH = 6 * size / 8;
    const int labelX = x + swatchW + size / 4;
    *y += size / 2;
    LegendText(canvas, x, y, width, size, Name.GetText());

    const int opacity = (100 - std::clamp(Transparency.GetInt(), 0, 100)) * 255 / 100;
    double pixelSize = canvas->GetView() ? canvas->GetView()->pixelSizeMm : canvas->pixelSizeMm;
    if (!(pixelSize > 0))
        pixelSize = canvas->pixelSizeMm > 0 ? canvas->pixelSizeMm : 0.2;
    for (LayerClass* c : classes) {
        if (*y + size > yLimit)
            break;
        if (!c)
            continue;
        // The outline is never wider than one point.
        const double points = std::min(c->LineSize.GetReal(), 1.0);
        double units = points * 25.4 / 72.0 * 256.0 / pixelSize;
        if (!(units > 0))
            units = 0;
        const int lineWidth = units > 1e9 ? 1000000000 : static_cast<int>(units);
        uint32_t fill = CanvasColour(c->FillColor);
        fill = (fill & 0x00FFFFFFu) | ((((fill >> 24) * static_cast<uint32_t>(opacity)) >> 8) << 24);
        canvas->PathRect(x, *y, x + swatchW, *y + swatchH, 0);
        canvas->FillPath(fill, c->Fill.GetInt() - 3000, CanvasColour(c->LineColor));
        canvas->PathRect(x, *y, x + swatchW, *y + swatchH, 0);
        canvas->StrokePath(CanvasColour(c->LineColor), lineWidth / 2, c->Line.GetInt() - 2000);
        LegendText(canvas, labelX, y, width - size, size, c->Label.GetText());
    }
    return 1;
}

bool LayerRaster::GetInfo(Geometry* query, Array<InfoHit>* hits, double, int maxHits, bool)
{
    if (type == TypeRasterTMS || type == TypeRasterWMS || !query || !hits || query->type != GeometryPoint
        || query->GetPointCount() == 0 || hits->GetCount() >= maxHits)
        return false;
    const Point at = query->GetPoint(0);
    if (!(at.x >= bound[0] && at.x <= bound[2] && at.y >= bound[1] && at.y <= bound[3]))
        return false;
    double p[2] = {at.x, at.y};
    TransformPoint(p, true);
    if (!(std::fabs(p[0]) < 2e9) || !(std::fabs(p[1]) < 2e9))
        return false;
    const int column = static_cast<int>(p[0]);
    const int row = static_cast<int>(p[1]);
    const int mode = ColorMode.GetInt();
    union {
        int32_t i[4];
        float f[4];
    } values = {{0, 0, 0, 0}};
    if (!GetPixelValues(column, row, &values, 0, mode))
        return false;

    const bool integer = mode >= 1 && mode <= 4 && dataType < RasterTypeFloat32;
    auto value = [&](int k) {
        char buffer[40];
        if (integer && dataType == RasterTypeUInt32 && mode != 4)
            std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(values.i[k]));
        else if (integer)
            std::snprintf(buffer, sizeof buffer, "%d", values.i[k]);
        else
            std::snprintf(buffer, sizeof buffer, "%.12g", double(values.f[k]));
        return String(buffer);
    };
    String text;
    switch (mode) {
    case 2:
    case 3:
        text.Append("R: ");
        text.Append(value(2).GetText());
        text.Append(" G: ");
        text.Append(value(1).GetText());
        text.Append(" B: ");
        text.Append(value(0).GetText());
        if (mode == 3) {
            text.Append(" A: ");
            text.Append(value(3).GetText());
        }
        break;
    case 4:
        text.Append("G: ");
        text.Append(value(2).GetText());
        text.Append(" R: ");
        text.Append(value(1).GetText());
        text.Append(" N: ");
        text.Append(value(0).GetText());
        break;
    default:
        text.Append("Value: ");
        text.Append(value(0).GetText());
        break;
    }
    InfoHit hit;
    hit.layer = this;
    hit.record = column;
    hit.marker = row;
    hit.text = text;
    return hits->Add(hit);
}

bool LayerRaster::BuildMetadata()
{
    String text;
    text.Append("LAYER NAME:\n\t");
    text.Append(Name.GetText() ? Name.GetText() : "");
    text.Append("\nLAYER TYPE:\n\t");
    const LayerTypeInfo* info = GetLayerTypeInfo(type);
    text.Append(info && info->description ? info->description : "");
    text.Append("\nDATA TYPE:\n\t");
    text.Append(DataTypeName(dataType));
    text.Append("\nNUMBER OF BANDS:\n\t");
    text.AppendInt(bandCount);
    text.Append("\nLAYER DIMENSIONS:\n\tX: ");
    text.AppendInt(width);
    text.Append("  Y: ");
    text.AppendInt(height);
    text.Append("\nCELL SIZE:\n\tX: ");
    AppendReal(text, World_A.GetReal());
    text.Append("  Y: ");
    AppendReal(text, World_E.GetReal());
    text.Append("\nORIGIN:\n\tX: ");
    AppendReal(text, World_C.GetReal());
    text.Append("  Y: ");
    AppendReal(text, World_F.GetReal());
    text.Append("\nNO DATA VALUE:\n\t");
    AppendReal(text, noData);
    text.Append("\n");
    metadataText = text;
    return true;
}

namespace {

// The runs [first, last] of the n samples of segment a-b inside area, in
// order and never overlapping; positions is scratch kept between rows. False
// when nothing crosses.
bool ScanLineSpans(const Geometry& area, const Point& a, const Point& b, int n, std::vector<double>& positions,
    std::vector<std::pair<int, int>>& spans)
{
    spans.clear();
    positions.clear();
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double length2 = vx * vx + vy * vy;
    if (n <= 0 || !(length2 > 0) || !std::isfinite(length2))
        return false;
    for (int part = 0; part < area.parts.GetCount(); ++part) {
        const GeometryPart& ring = area.parts[part];
        const int count = ring.GetCount();
        if (count < 2)
            continue;
        for (int i = 0; i < count; ++i) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1 < count ? i + 1 : 0];
            // Side of each end against the scan line; strictly left counts as
            // above, so an end on the line belongs to one edge only.
            const double sp = vx * (p.y - a.y) - vy * (p.x - a.x);
            const double sq = vx * (q.y - a.y) - vy * (q.x - a.x);
            if ((sp > 0) == (sq > 0) || !std::isfinite(sp) || !std::isfinite(sq))
                continue;
            const double u = sp / (sp - sq);
            const double x = p.x + u * (q.x - p.x);
            const double y = p.y + u * (q.y - p.y);
            const double t = ((x - a.x) * vx + (y - a.y) * vy) / length2 * n;
            if (std::isfinite(t))
                positions.push_back(t);
        }
    }
    if (positions.empty())
        return false;
    std::sort(positions.begin(), positions.end());
    int next = 0; // first sample no earlier run holds
    for (size_t i = 0; i + 1 < positions.size(); i += 2) {
        // Samples whose centres k + 0.5 lie between the two crossings.
        const double first = std::max(double(next), std::ceil(positions[i] - 0.5));
        const double last = std::min(double(n - 1), std::floor(positions[i + 1] - 0.5));
        if (first > last)
            continue;
        spans.emplace_back(static_cast<int>(first), static_cast<int>(last));
        next = static_cast<int>(last) + 1;
    }
    return true;
}

// Adds n values v at once: the same statistics as n single adds while the
// sums stay exact integers, as they do for 8-bit samples.
void AddCountToEntry(ChannelInfo& e, double v, int64_t n)
{
    if (e.count == 0) {
        e.statMin = e.statMax = v;
    } else if (v < e.statMin) {
        e.statMin = v;
    } else if (v > e.statMax) {
        e.statMax = v;
    }
    e.count = static_cast<int32_t>(e.count + n);
    e.sum += v * double(n);
    e.sumSquares += v * v * double(n);
    if (e.binCount > 0) {
        const double bin = std::trunc((v - e.rangeStart) * e.binsPerUnit);
        if (bin >= 0 && bin < e.binCount)
            e.bins[static_cast<int>(bin)] += static_cast<int32_t>(n);
    }
}

} // namespace

bool ScanLineMask(const Geometry& area, const Point& a, const Point& b, int n, uint8_t* mask)
{
    std::vector<double> positions;
    std::vector<std::pair<int, int>> spans;
    if (!ScanLineSpans(area, a, b, n, positions, spans))
        return false;
    std::fill(mask, mask + n, 0);
    for (const auto& [first, last] : spans)
        std::fill(mask + first, mask + last + 1, 1);
    return true;
}

bool LayerRaster::CalcAreaStatistics(Geometry* area, Array<ChannelInfo>* out)
{
    if (!area || !out || area->type != GeometryArea)
        return false;
    const int mode = ColorMode.GetInt();
    struct Entry {
        const char* name;
        int slot;
        int bins;
    };
    Entry entries[3] = {{"Blue", 0, 20}, {"Green", 1, 20}, {"Red", 2, 20}};
    int count = 3;
    if (mode == 1) {
        entries[0] = {"Pseudo", 0, 20};
        count = 1;
    } else if (mode >= 5 && mode <= 7) {
        entries[0] = {"Index", 4, 20};
        count = 1;
    } else if (mode == 8 || mode == 9) {
        entries[0] = {"Elevation", 0, 20};
        count = 1;
    } else if (mode == 10) {
        entries[0] = {"Aspect", 0, 12};
        count = 1;
    } else if (mode == 11) {
        entries[0] = {"Slope", 0, 10};
        count = 1;
    }
    if (!out->SetCount(count))
        return false;
    for (int k = 0; k < count; ++k) {
        ChannelInfo& e = (*out)[k];
        e = ChannelInfo();
        const RasterChannel& ch = channels[entries[k].slot];
        e.Init(ch.displayMin, ch.displayMax, entries[k].bins);
        e.name = String(entries[k].name);
        e.paletteId = PseudoPalette.GetInt();
    }

    // The area's box in pixels, clipped to the raster: the same pixels, but
    // never a loop over rows far beyond the image.
    const BoundingBox& box = area->UpdateBox();
    const double corners[4][2] = {{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
    double cMin = 0, cMax = 0, rMin = 0, rMax = 0;
    for (int k = 0; k < 4; ++k) {
        double p[2] = {corners[k][0], corners[k][1]};
        TransformPoint(p, true);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return true;
        const double c = std::trunc(p[0]);
        const double r = std::trunc(p[1]);
        if (k == 0 || c < cMin)
            cMin = c;
        if (k == 0 || c > cMax)
            cMax = c;
        if (k == 0 || r < rMin)
            rMin = r;
        if (k == 0 || r > rMax)
            rMax = r;
    }
    cMin = std::max(cMin, 0.0);
    rMin = std::max(rMin, 0.0);
    cMax = std::min(cMax, double(width - 1));
    rMax = std::min(rMax, double(height - 1));
    if (cMin > cMax || rMin > rMax)
        return true;
    const int c0 = static_cast<int>(cMin);
    const int c1 = static_cast<int>(cMax);
    const int r0 = static_cast<int>(rMin);
    const int r1 = static_cast<int>(rMax);
    const int n = c1 - c0 + 1;
    std::vector<double> positions;
    std::vector<std::pair<int, int>> spans;

    const bool integer = mode >= 1 && mode <= 4 && dataType < RasterTypeFloat32;
    const bool unsignedWide = dataType == RasterTypeUInt32 && mode != 4;
    // 8-bit samples in modes 1 to 3 are counted per value straight from the
    // blocks, whole runs at a time; the sums stay exact integers, so the
    // statistics are those of adding each pixel on its own.
    const bool direct = bitsPerSample == 8 && dataType <= RasterTypeByte && mode >= 1 && mode <= 3;
    const int samples = SamplesPerPixel();
    std::vector<int64_t> counts(direct ? size_t(256) * count : 0);
    for (int r = r0; r <= r1; ++r) {
        double s[2] = {double(c0), r + 0.5};
        double e[2] = {double(c1) + 1, r + 0.5};
        TransformPoint(s, false);
        TransformPoint(e, false);
        const Point start{s[0], s[1], 0};
        const Point end{e[0], e[1], 0};
        if (!ScanLineSpans(*area, start, end, n, positions, spans))
            continue;
        for (const auto& [first, last] : spans) {
            for (int k = first; k <= last;) {
                const int x = c0 + k;
                if (direct) {
                    const RasterBlock* block = x < width && r < height ? FindBlock(x, r, 0) : nullptr;
                    if (!block) {
                        ++k;
                        continue;
                    }
                    const int stop = std::min(last, block->endX - 1 - c0);
                    const uint8_t* p = block->data.GetData() + int64_t(r - block->originY) * block->stride
                        + int64_t(x - block->originX) * samples;
                    const int run = stop - k + 1;
                    for (int j = 0; j < count; ++j) {
                        int64_t* to = counts.data() + 256 * j;
                        const uint8_t* q = p + j;
                        for (int i = 0; i < run; ++i, q += samples)
                            ++to[*q];
                    }
                    k = stop + 1;
                    continue;
                }
                ++k;
                union {
                    int32_t i[4];
                    float f[4];
                } values = {{0, 0, 0, 0}};
                if (!GetPixelValues(x, r, &values, 0, mode))
                    continue;
                for (int j = 0; j < count; ++j) {
                    double v;
                    if (!integer)
                        v = values.f[j];
                    else if (unsignedWide)
                        v = static_cast<double>(static_cast<uint32_t>(values.i[j]));
                    else
                        v = values.i[j];
                    AddToEntry((*out)[j], v);
                }
            }
        }
    }
    if (direct) {
        for (int j = 0; j < count; ++j) {
            for (int v = 0; v < 256; ++v) {
                if (counts[size_t(256) * j + v])
                    AddCountToEntry((*out)[j], v, counts[size_t(256) * j + v]);
            }
        }
    }
    return true;
}
