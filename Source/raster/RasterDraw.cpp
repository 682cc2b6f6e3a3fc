// Drawing a raster into the map canvas: nearest-neighbour resampling with
// 24.8 fixed-point stepping along each screen row.
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "raster/LayerRaster.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define RASTER_SSSE3 1
#endif

namespace {

// Positions beyond this are far off any canvas or raster; stepping them in
// 24.8 fixed point would overflow.
constexpr double kFarAway = 1e12;

bool Usable(double v)
{
    return std::isfinite(v) && std::fabs(v) < kFarAway;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}


// One screen row of 8-bit samples in a table mode: the steps, tables and
// blending of the general loop in LayerRaster::Draw, with the mode fixed.
struct DirectRow {
    uint32_t* pixels = nullptr;
    int left = 0, right = -1;
    int64_t c = 0, r = 0, ec = 0, er = 0, qc = 0, rc = 0, qr = 0, rr = 0, d = 1;
    uint64_t columnEnd = 0, rowEnd = 0;
    const uint8_t* lut0 = nullptr;
    const uint8_t* lut1 = nullptr;
    const uint8_t* lut2 = nullptr;
    const uint32_t* palette = nullptr;
    int level = 0, samples = 1, s1 = 0, s2 = 0, s3 = 0;
    bool opaque = false;
    uint32_t skip = 0;
    int layerAlpha = 255;
    bool useTran = false;
};

// The tables and blending of one row, copied out of DirectRow so the
// pixel stores cannot make them reload.
struct DirectColour {
    const uint8_t* lut0;
    const uint8_t* lut1;
    const uint8_t* lut2;
    const uint32_t* palette;
    int s1, s2, s3;
    bool opaque;
    uint32_t skip;
    int layerAlpha;
    bool plain; // no transparency and no colour left out
};

template <int Mode, bool Blend>
inline void PutDirect(const DirectColour in, const uint8_t* p, uint32_t& dst)
{
    uint32_t colour;
    if constexpr (Mode == 1) {
        colour = in.palette[in.lut0[p[0]]];
    } else {
        const uint32_t rgb = uint32_t(in.lut2[p[in.s2]]) << 16 | uint32_t(in.lut1[p[in.s1]]) << 8 | in.lut0[p[0]];
        colour = (Mode == 2 ? 0xFF000000u : uint32_t(p[in.s3]) << 24) | rgb;
    }
    if (in.opaque)
        colour |= 0xFF000000u;
    if constexpr (!Blend) {
        dst = colour;
    } else {
        const uint32_t pa = colour >> 24;
        // Opaque samples of a layer drawn whole with no colour left out: the
        // blend below would give the colour itself.
        if (Mode == 3 && pa == 255 && in.plain) {
            dst = colour;
            return;
        }
        const uint32_t repacked = (pa << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        if (repacked == in.skip)
            return;
        const int alpha = Mode == 3 ? static_cast<int>((pa * (in.layerAlpha + 1)) >> 8) : in.layerAlpha;
        if (alpha >= 255) {
            dst = colour | 0xFF000000u;
            return;
        }
        uint32_t out = dst & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int dv = static_cast<int>((dst >> shift) & 0xFF);
            const int cv = static_cast<int>((colour >> shift) & 0xFF);
            out |= static_cast<uint32_t>(((dv * 256 + alpha * (cv - dv)) >> 8) & 0xFF) << shift;
        }
        dst = out;
    }
}

// Draws the row; answers the block last held.
template <int Mode, bool Blend>
__attribute__((noinline)) const RasterBlock* DrawDirectRow(LayerRaster& layer, const DirectRow& in)
{
    const DirectColour colour { in.lut0, in.lut1, in.lut2, in.palette, in.s1, in.s2, in.s3, in.opaque, in.skip,
        in.layerAlpha, in.layerAlpha == 255 && !in.useTran };
    const uint64_t columnEnd = in.columnEnd, rowEnd = in.rowEnd;
    const RasterBlock* held = nullptr;
    int64_t c = in.c, r = in.r, ec = in.ec, er = in.er;
    const int64_t qc = in.qc, rc = in.rc, qr = in.qr, rr = in.rr, d = in.d;
    const int level = in.level, samples = in.samples;
    uint32_t* const pixels = in.pixels;
    int sx = in.left;
    const int right = in.right;
    while (sx <= right) {
        if (uint64_t(c) < columnEnd && uint64_t(r) < rowEnd) {
            const int x = static_cast<int>(c >> 8), y = static_cast<int>(r >> 8);
            if (!held || x < held->originX || x >= held->endX || y < held->originY || y >= held->endY)
                held = layer.FindBlock(x, y, level);
            if (held) {
                // Every pixel while the position stays on raster row y inside
                // the block's columns: one source line.
                const int x0 = held->originX;
                const uint8_t* line = held->data.GetData() + int64_t((y - held->originY) >> level) * held->stride;
                const int64_t begin = int64_t(x0) << 8;
                const int64_t end = std::min<int64_t>(int64_t(columnEnd), int64_t(held->endX) << 8);
                const int64_t lineBegin = int64_t(y) << 8, lineEnd = lineBegin + 256;
                if (qr == 0 && rr == 0) {
                    // No rotation: the raster row stays, only the column steps.
                    do {
                        PutDirect<Mode, Blend>(colour, line + int64_t((int(c >> 8) - x0) >> level) * samples, pixels[sx]);
                        ++sx;
                        c += qc;
                        ec += rc;
                        if (ec >= d) {
                            c += 1;
                            ec -= d;
                        }
                    } while (sx <= right && c >= begin && c < end);
                    continue;
                }
                do {
                    PutDirect<Mode, Blend>(colour, line + int64_t((int(c >> 8) - x0) >> level) * samples, pixels[sx]);
                    ++sx;
                    c += qc;
                    ec += rc;
                    if (ec >= d) {
                        c += 1;
                        ec -= d;
                    }
                    r += qr;
                    er += rr;
                    if (er >= d) {
                        r += 1;
                        er -= d;
                    }
                } while (sx <= right && c >= begin && c < end && r >= lineBegin && r < lineEnd);
                continue;
            }
        }
        ++sx;
        c += qc;
        ec += rc;
        if (ec >= d) {
            c += 1;
            ec -= d;
        }
        r += qr;
        er += rr;
        if (er >= d) {
            r += 1;
            er -= d;
        }
    }
    return held;
}

// Blue, green, red samples as opaque canvas pixels.
void ExpandBgrScalar(const uint8_t* src, uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i, src += 3)
        dst[i] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
}

#if RASTER_SSSE3
// Four pixels a step; each load of 16 bytes stays inside the 3 count bytes.
__attribute__((target("ssse3"))) void ExpandBgrSsse3(const uint8_t* src, uint32_t* dst, int count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    int i = 0;
    for (; i + 6 <= count; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
    }
    ExpandBgrScalar(src + 3 * i, dst + i, count - i);
}

const bool g_haveSsse3 = __builtin_cpu_supports("ssse3");
#endif

void ExpandBgr(const uint8_t* src, uint32_t* dst, int count)
{
#if RASTER_SSSE3
    if (g_haveSsse3) {
        ExpandBgrSsse3(src, dst, count);
        return;
    }
#endif
    ExpandBgrScalar(src, dst, count);
}

// The raster columns of the screen pixels of an unrotated row, stepped once
// for all the rows that share them: -1 off the raster, and for each pixel
// how many pixels from it on take consecutive columns.
struct RowColumns {
    std::vector<int32_t> column;
    std::vector<int32_t> run;
    int64_t c = 0, ec = 0, qc = 0, rc = 0, d = 0;
    uint64_t columnEnd = 0;
    int left = 0, right = -1;

    void Step(int64_t c0, int64_t ec0, int64_t qc0, int64_t rc0, int64_t d0, uint64_t end, int left0, int right0)
    {
        if (c0 == c && ec0 == ec && qc0 == qc && rc0 == rc && d0 == d && end == columnEnd && left0 == left
            && right0 == right)
            return;
        c = c0;
        ec = ec0;
        qc = qc0;
        rc = rc0;
        d = d0;
        columnEnd = end;
        left = left0;
        right = right0;
        const int n = right - left + 1;
        column.resize(size_t(std::max(n, 0)));
        run.resize(column.size());
        int64_t cc = c, e = ec;
        for (int i = 0; i < n; ++i) {
            column[size_t(i)] = uint64_t(cc) < columnEnd ? int32_t(cc >> 8) : -1;
            cc += qc;
            e += rc;
            if (e >= d) {
                cc += 1;
                e -= d;
            }
        }
        for (int i = n - 1; i >= 0; --i) {
            const int32_t x = column[size_t(i)];
            run[size_t(i)] = x >= 0 && i + 1 < n && column[size_t(i) + 1] == x + 1 ? run[size_t(i) + 1] + 1 : 1;
        }
    }
};

// DrawDirectRow for a row the raster crosses at a fixed raster row, with
// its columns from the table. Plain: blue, green, red samples drawn as they
// are (mode 2, identity tables, full resolution, no blending), whole runs
// of consecutive columns at once.
template <int Mode, bool Blend, bool Plain>
__attribute__((noinline)) const RasterBlock* DrawColumnsRow(LayerRaster& layer, const DirectRow& in, const RowColumns& table)
{
    if (uint64_t(in.r) >= in.rowEnd)
        return nullptr;
    const DirectColour colour { in.lut0, in.lut1, in.lut2, in.palette, in.s1, in.s2, in.s3, in.opaque, in.skip,
        in.layerAlpha, in.layerAlpha == 255 && !in.useTran };
    const int32_t* const columns = table.column.data() - in.left;
    const int32_t* const runs = table.run.data() - in.left;
    const int y = static_cast<int>(in.r >> 8);
    const int level = in.level, samples = in.samples, right = in.right;
    uint32_t* const pixels = in.pixels;
    const RasterBlock* held = nullptr;
    int sx = in.left;
    while (sx <= right) {
        const int x = columns[sx];
        if (x < 0) {
            ++sx;
            continue;
        }
        if (!held || x < held->originX || x >= held->endX || y < held->originY || y >= held->endY)
            held = layer.FindBlock(x, y, level);
        if (!held) {
            ++sx;
            continue;
        }
        const int x0 = held->originX, x1 = held->endX;
        const uint8_t* line = held->data.GetData() + int64_t((y - held->originY) >> level) * held->stride;
        if constexpr (Plain) {
            do {
                const int from = columns[sx];
                if (from < x0 || from >= x1)
                    break;
                const int count = std::min({ runs[sx], x1 - from, right - sx + 1 });
                ExpandBgr(line + int64_t(from - x0) * 3, pixels + sx, count);
                sx += count;
            } while (sx <= right);
        } else {
            do {
                const int from = columns[sx];
                if (from < x0 || from >= x1)
                    break;
                PutDirect<Mode, Blend>(colour, line + int64_t((from - x0) >> level) * samples, pixels[sx]);
                ++sx;
            } while (sx <= right);
        }
    }
    return held;
}

bool IsIdentity(const uint8_t* lut)
{
    for (int i = 0; i < 256; ++i)
        if (lut[i] != i)
            return false;
    return true;
}

// The map's grid made the layer's: its id becomes the chosen grid when
// none is, and a world of another grid is reprojected. False without a grid.
bool MatchMapGrid(LayerRaster& layer, int& mapGridId)
{
    mapGridId = 0;
    Grid* grid = layer.GetGrid();
    if (!grid)
        return false;
    GridItem item;
    if (grid->GetGridItem(item))
        mapGridId = item.gridId;
    if (layer.GridAct.GetInt() == 0)
        layer.GridAct.SetInt(mapGridId);
    if (layer.worldGridId != 0 && layer.worldGridId != mapGridId)
        layer.ReprojectWorld();
    return true;
}

// A flat georeference has no inverse: any pixel it picked would be wrong.
bool HasInverse(const LayerRaster& layer)
{
    if (layer.bilinear)
        return true;
    const double det = layer.geoX[0] * layer.geoY[1] - layer.geoX[1] * layer.geoY[0];
    return std::isfinite(det) && det != 0;
}

// The screen box of the raster's corners, whole pixels, cut to the canvas:
// left, top, right, bottom (empty when right < left or bottom < top). False
// when a corner has no usable place on screen.
bool ScreenBox(const LayerRaster& layer, const ViewTransform& view, int cw, int ch, int box[4])
{
    double sxMin = 0, syMin = 0, sxMax = 0, syMax = 0;
    const double corners[4][2] = { { 0, 0 }, { double(layer.width), 0 },
        { double(layer.width), double(layer.height) }, { 0, double(layer.height) } };
    for (int k = 0; k < 4; ++k) {
        double p[2] = {corners[k][0], corners[k][1]};
        layer.TransformPoint(p, false);
        double sx, sy;
        view.MapToScreen(p[0], p[1], sx, sy);
        if (!Usable(sx) || !Usable(sy))
            return false;
        sx = std::trunc(sx);
        sy = std::trunc(sy);
        if (k == 0 || sx < sxMin)
            sxMin = sx;
        if (k == 0 || sx > sxMax)
            sxMax = sx;
        if (k == 0 || sy < syMin)
            syMin = sy;
        if (k == 0 || sy > syMax)
            syMax = sy;
    }
    box[0] = static_cast<int>(std::max(0.0, sxMin));
    box[1] = static_cast<int>(std::max(0.0, syMin));
    box[2] = static_cast<int>(std::min(double(cw - 1), sxMax));
    box[3] = static_cast<int>(std::min(double(ch - 1), syMax));
    return true;
}

// The statistics window (the part of the raster under the canvas) and the
// pyramid level that n screen columns sample it at.
void NoteStatsWindow(LayerRaster& layer, const ViewTransform& view, int cw, int ch, int n)
{
    double wMin[2] = {0, 0}, wMax[2] = {0, 0};
    bool windowOk = true;
    const double screen[4][2] = {{0, 0}, {double(cw), 0}, {double(cw), double(ch)}, {0, double(ch)}};
    for (int k = 0; k < 4 && windowOk; ++k) {
        double p[2];
        view.ScreenToMap(screen[k][0], screen[k][1], p[0], p[1]);
        layer.TransformPoint(p, true);
        if (!Usable(p[0]) || !Usable(p[1])) {
            windowOk = false;
            break;
        }
        for (int a = 0; a < 2; ++a) {
            const double v = std::trunc(p[a]);
            if (k == 0 || v < wMin[a])
                wMin[a] = v;
            if (k == 0 || v > wMax[a])
                wMax[a] = v;
        }
    }
    if (windowOk) {
        layer.statsWindow[0] = static_cast<int32_t>(std::clamp(wMin[0], 0.0, double(layer.width - 1)));
        layer.statsWindow[1] = static_cast<int32_t>(std::clamp(wMin[1], 0.0, double(layer.height - 1)));
        layer.statsWindow[2] = static_cast<int32_t>(std::clamp(wMax[0], 0.0, double(layer.width - 1)));
        layer.statsWindow[3] = static_cast<int32_t>(std::clamp(wMax[1], 0.0, double(layer.height - 1)));
    }
    if (n > 0) {
        int64_t u = int64_t(layer.width) * 256 / n;
        int level = 0;
        while (u > 256 && level < 8) {
            u /= 2;
            ++level;
        }
        layer.statsLevel = level;
    }
}

// How the layer's settings paint, fixed for one drawing.
struct PaintStyle {
    int mode = 0;
    int layerAlpha = 255;
    bool useTran = false;
    uint32_t skip = 0;
    bool blend = false;
    bool opaque = false;
    // No Data pixels leave what lies under the layer.
    bool noData = false;
};

PaintStyle StyleOf(const LayerRaster& layer)
{
    PaintStyle style;
    style.mode = layer.ColorMode.GetInt();
    const int transparency = std::clamp(layer.Transparency.GetInt(), 0, 100);
    style.layerAlpha = 255 - transparency * 255 / 100;
    style.useTran = layer.UseTranColor.GetInt() != 0;
    style.skip
        = style.useTran ? (static_cast<uint32_t>(layer.TranColor.GetInt()) | 0xFF000000u) : 0x00FFFFFFu;
    style.blend = style.layerAlpha < 255 || style.useTran || style.mode == 3;
    style.opaque = style.mode == 2 || style.mode == 4;
    style.noData = layer.NoDataCanMatch();
    return style;
}

// One screen row's walk through the raster in 24.8 steps: the start, the
// whole step and the remainder a column, for column and row alike.
struct RowWalk {
    int64_t c = 0, r = 0, qc = 0, rc = 0, qr = 0, rr = 0, ec = 0, er = 0, d = 1;
};

// The walk of screen row sy from left to right; false when its ends have
// no usable place in the raster.
bool WalkOfRow(
    const LayerRaster& layer, const ViewTransform& view, int left, int right, int sy, int64_t d, RowWalk& w)
{
    double a[2], b[2];
    view.ScreenToMap(left, sy, a[0], a[1]);
    view.ScreenToMap(right, sy, b[0], b[1]);
    layer.TransformPoint(a, true);
    layer.TransformPoint(b, true);
    if (!Usable(a[0]) || !Usable(a[1]) || !Usable(b[0]) || !Usable(b[1]))
        return false;
    // Rounded down rather than towards zero: a point a fraction of a
    // step left of or above the raster must not show its first pixel.
    // A point on an edge, off by rounding only, counts as on it, so
    // rasters that meet (tiles) leave no gap between them.
    const auto fixed = [](double v) { return static_cast<int64_t>(std::floor(v * 256 + 1e-6)); };
    w.c = fixed(a[0]);
    w.r = fixed(a[1]);
    const int64_t dc = fixed(b[0]) - w.c;
    const int64_t dr = fixed(b[1]) - w.r;
    w.qc = FloorDiv(dc, d);
    w.rc = dc - w.qc * d;
    w.qr = FloorDiv(dr, d);
    w.rr = dr - w.qr * d;
    w.ec = d / 2;
    w.er = d / 2;
    w.d = d;
    return true;
}

// The pyramid level a row's step reads at (0 for a layer without one).
int RowLevel(const LayerRaster& layer, const RowWalk& w)
{
    int level = 0;
    if (!layer.noPyramid) {
        int64_t span = std::llabs(w.qc) + std::llabs(w.qr);
        while (span > 256 && level < 8) {
            span /= 2;
            ++level;
        }
    }
    return level;
}

// 8-bit samples in the table modes: the row drawn from the blocks with the
// tables applied here; the block last read is handed back.
const RasterBlock* DrawDirectRowOf(LayerRaster& layer, uint32_t* row, int left, int right, const RowWalk& w,
    int level, const PaintStyle& style, bool plain, RowColumns& columnTable)
{
    const int samples = layer.SamplesPerPixel();
    DirectRow row1;
    row1.pixels = row;
    row1.left = left;
    row1.right = right;
    row1.c = w.c;
    row1.r = w.r;
    row1.ec = w.ec;
    row1.er = w.er;
    row1.qc = w.qc;
    row1.rc = w.rc;
    row1.qr = w.qr;
    row1.rr = w.rr;
    row1.d = w.d;
    row1.columnEnd = uint64_t(layer.width) << 8;
    row1.rowEnd = uint64_t(layer.height) << 8;
    row1.lut0 = layer.channels[0].lut;
    row1.lut1 = layer.channels[1].lut;
    row1.lut2 = layer.channels[2].lut;
    row1.palette = layer.palette;
    row1.level = level;
    row1.samples = samples;
    row1.s1 = samples > 1 ? 1 : 0;
    row1.s2 = samples > 2 ? 2 : 0;
    row1.s3 = samples > 3 ? 3 : 0;
    row1.opaque = style.opaque;
    row1.skip = style.skip;
    row1.layerAlpha = style.layerAlpha;
    row1.useTran = style.useTran;
    const int mode = style.mode;
    const bool blend = style.blend;
    if (w.qr == 0 && w.rr == 0) {
        // Unrotated: the row keeps one raster row and the columns come from
        // the table shared with the other rows.
        columnTable.Step(w.c, w.ec, w.qc, w.rc, w.d, row1.columnEnd, left, right);
        if (mode == 1)
            return blend ? DrawColumnsRow<1, true, false>(layer, row1, columnTable)
                         : DrawColumnsRow<1, false, false>(layer, row1, columnTable);
        if (mode == 2 && !blend)
            return plain && level == 0 ? DrawColumnsRow<2, false, true>(layer, row1, columnTable)
                                       : DrawColumnsRow<2, false, false>(layer, row1, columnTable);
        if (mode == 2)
            return DrawColumnsRow<2, true, false>(layer, row1, columnTable);
        return DrawColumnsRow<3, true, false>(layer, row1, columnTable);
    }
    if (mode == 1)
        return blend ? DrawDirectRow<1, true>(layer, row1) : DrawDirectRow<1, false>(layer, row1);
    if (mode == 2)
        return blend ? DrawDirectRow<2, true>(layer, row1) : DrawDirectRow<2, false>(layer, row1);
    return DrawDirectRow<3, true>(layer, row1);
}

// Any other data: each pixel's colour asked of the layer and blended.
void DrawSampledRow(
    LayerRaster& layer, uint32_t* row, int left, int right, RowWalk w, int level, const PaintStyle& style)
{
    const int mode = style.mode;
    const int64_t d = w.d;
    for (int sx = left; sx <= right; ++sx) {
        if (w.c >= 0 && w.r >= 0 && (w.c >> 8) < layer.width && (w.r >> 8) < layer.height
            && !(style.noData
                && layer.IsNoDataPixel(static_cast<int>(w.c >> 8), static_cast<int>(w.r >> 8), level, mode))) {
            uint32_t colour = 0xFF000000u;
            if (layer.GetPixelColor(
                    static_cast<int>(w.c >> 8), static_cast<int>(w.r >> 8), &colour, level, mode)) {
                if (style.opaque)
                    colour |= 0xFF000000u;
                uint32_t& dst = row[sx];
                if (!style.blend) {
                    dst = colour;
                } else {
                    const uint32_t pa = colour >> 24;
                    const uint32_t repacked
                        = (pa << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
                    if (repacked != style.skip) {
                        const int alpha = mode == 3 ? static_cast<int>((pa * (style.layerAlpha + 1)) >> 8)
                                                    : style.layerAlpha;
                        if (alpha >= 255) {
                            dst = colour | 0xFF000000u;
                        } else {
                            uint32_t out = dst & 0xFF000000u;
                            for (int shift = 0; shift < 24; shift += 8) {
                                const int dv = static_cast<int>((dst >> shift) & 0xFF);
                                const int cv = static_cast<int>((colour >> shift) & 0xFF);
                                out |= static_cast<uint32_t>(((dv * 256 + alpha * (cv - dv)) >> 8) & 0xFF)
                                    << shift;
                            }
                            dst = out;
                        }
                    }
                }
            }
        }
        w.c += w.qc;
        w.ec += w.rc;
        if (w.ec >= d) {
            w.c += 1;
            w.ec -= d;
        }
        w.r += w.qr;
        w.er += w.rr;
        if (w.er >= d) {
            w.r += 1;
            w.er -= d;
        }
    }
}

} // namespace

int LayerRaster::Draw(Canvas* canvas)
{
    if (!available || !canvas || !canvas->pixels || canvas->width <= 0 || canvas->height <= 0 || width <= 0
        || height <= 0)
        return 1;
    const ViewTransform* view = canvas->GetView();
    if (!view)
        return 1;

    int mapGridId = 0;
    const bool hasGrid = MatchMapGrid(*this, mapGridId);
    struct GridIdOnExit {
        LayerRaster* layer;
        bool set;
        int id;
        ~GridIdOnExit()
        {
            if (set)
                layer->worldGridId = id;
        }
    } gridIdOnExit { this, hasGrid, mapGridId };

    if (!HasInverse(*this))
        return 1;
    const int cw = canvas->width;
    const int ch = canvas->height;
    int box[4];
    if (!ScreenBox(*this, *view, cw, ch, box))
        return 1;
    const int left = box[0], top = box[1], right = box[2], bottom = box[3];
    const int n = right - left + 1;
    NoteStatsWindow(*this, *view, cw, ch, n);
    if (AutoStretch.GetInt() != 0)
        ComputeStretch();
    if (left > right || top > bottom)
        return 1;

    const PaintStyle style = StyleOf(*this);
    const int64_t d = std::max(2, n) - 1;
    // 8-bit data in the table modes skips GetPixelColor: the blocks are read
    // and the tables applied here, with the same result.
    const bool direct = bitsPerSample == 8 && dataType <= RasterTypeByte && style.mode >= 1 && style.mode <= 3
        && !style.noData;
    const int samples = SamplesPerPixel();
    // Three samples a pixel shown as they are: rows copy runs of pixels.
    const bool plain = direct && style.mode == 2 && samples == 3 && IsIdentity(channels[0].lut)
        && IsIdentity(channels[1].lut) && IsIdentity(channels[2].lut);
    thread_local RowColumns columnTable;
    for (int sy = top; sy <= bottom; ++sy) {
        RowWalk walk;
        if (!WalkOfRow(*this, *view, left, right, sy, d, walk))
            continue;
        const int level = RowLevel(*this, walk);
        uint32_t* row = canvas->RowPixels(sy);
        if (direct)
            DrawDirectRowOf(*this, row, left, right, walk, level, style, plain, columnTable);
        else
            DrawSampledRow(*this, row, left, right, walk, level, style);
    }
    return 1;
}
