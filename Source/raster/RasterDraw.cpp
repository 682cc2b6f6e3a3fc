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
    Grid* grid = GetGrid();
    if (grid) {
        GridItem item;
        if (grid->GetGridItem(item))
            mapGridId = item.gridId;
        if (GridAct.GetInt() == 0)
            GridAct.SetInt(mapGridId);
        if (worldGridId != 0 && worldGridId != mapGridId)
            ReprojectWorld();
    }
    struct GridIdOnExit {
        LayerRaster* layer;
        bool set;
        int id;
        ~GridIdOnExit()
        {
            if (set)
                layer->worldGridId = id;
        }
    } gridIdOnExit{this, grid != nullptr, mapGridId};

    // A flat georeference has no inverse: any pixel it picked would be wrong.
    if (!bilinear) {
        const double det = geoX[0] * geoY[1] - geoX[1] * geoY[0];
        if (!std::isfinite(det) || det == 0)
            return 1;
    }

    const int cw = canvas->width;
    const int ch = canvas->height;

    // Screen box of the raster's corners.
    double sxMin = 0, syMin = 0, sxMax = 0, syMax = 0;
    const double corners[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (int k = 0; k < 4; ++k) {
        double p[2] = {corners[k][0], corners[k][1]};
        TransformPoint(p, false);
        double sx, sy;
        view->MapToScreen(p[0], p[1], sx, sy);
        if (!Usable(sx) || !Usable(sy))
            return 1;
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
    const int left = static_cast<int>(std::max(0.0, sxMin));
    const int right = static_cast<int>(std::min(double(cw - 1), sxMax));
    const int top = static_cast<int>(std::max(0.0, syMin));
    const int bottom = static_cast<int>(std::min(double(ch - 1), syMax));
    const int n = right - left + 1;

    const int mode = ColorMode.GetInt();
    const int transparency = std::clamp(Transparency.GetInt(), 0, 100);
    const int layerAlpha = 255 - transparency * 255 / 100;
    const bool useTran = UseTranColor.GetInt() != 0;
    const uint32_t skip = useTran ? (static_cast<uint32_t>(TranColor.GetInt()) | 0xFF000000u) : 0x00FFFFFFu;

    // Statistics window: the part of the raster under the canvas.
    double wMin[2] = {0, 0}, wMax[2] = {0, 0};
    bool windowOk = true;
    const double screen[4][2] = {{0, 0}, {double(cw), 0}, {double(cw), double(ch)}, {0, double(ch)}};
    for (int k = 0; k < 4 && windowOk; ++k) {
        double p[2];
        view->ScreenToMap(screen[k][0], screen[k][1], p[0], p[1]);
        TransformPoint(p, true);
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
        statsWindow[0] = static_cast<int32_t>(std::clamp(wMin[0], 0.0, double(width - 1)));
        statsWindow[1] = static_cast<int32_t>(std::clamp(wMin[1], 0.0, double(height - 1)));
        statsWindow[2] = static_cast<int32_t>(std::clamp(wMax[0], 0.0, double(width - 1)));
        statsWindow[3] = static_cast<int32_t>(std::clamp(wMax[1], 0.0, double(height - 1)));
    }
    if (n > 0) {
        int64_t u = int64_t(width) * 256 / n;
        int level = 0;
        while (u > 256 && level < 8) {
            u /= 2;
            ++level;
        }
        statsLevel = level;
    }

    if (AutoStretch.GetInt() != 0)
        ComputeStretch();

    if (left > right || top > bottom)
        return 1;

    const bool blend = layerAlpha < 255 || useTran || mode == 3;
    const bool opaqueMode = mode == 2 || mode == 4;
    const int64_t d = std::max(2, n) - 1;

    // 8-bit data in the table modes skips GetPixelColor: the block of the
    // previous pixel is asked first and the tables are applied here, with the
    // same result.
    const bool direct = bitsPerSample == 8 && dataType <= RasterTypeByte && mode >= 1 && mode <= 3;
    const int samples = SamplesPerPixel();
    const int s1 = samples > 1 ? 1 : 0, s2 = samples > 2 ? 2 : 0, s3 = samples > 3 ? 3 : 0;
    const RasterBlock* held = nullptr;
    int level = 0;
    // Three samples a pixel shown as they are: rows copy runs of pixels.
    const bool plain = direct && mode == 2 && samples == 3 && s1 == 1 && s2 == 2 && IsIdentity(channels[0].lut)
        && IsIdentity(channels[1].lut) && IsIdentity(channels[2].lut);
    thread_local RowColumns columnTable;
    auto colourAt = [&](int x, int y, uint32_t* out) {
        if (!direct)
            return GetPixelColor(x, y, out, level, mode);
        if (!held || x < held->originX || x >= held->endX || y < held->originY || y >= held->endY) {
            held = FindBlock(x, y, level);
            if (!held)
                return false;
        }
        const uint8_t* p = held->data.GetData() + int64_t((y - held->originY) >> level) * held->stride
            + int64_t((x - held->originX) >> level) * samples;
        if (mode == 1) {
            *out = palette[channels[0].lut[p[0]]];
        } else {
            const uint32_t rgb = uint32_t(channels[2].lut[p[s2]]) << 16 | uint32_t(channels[1].lut[p[s1]]) << 8
                | channels[0].lut[p[0]];
            *out = (mode == 2 ? (*out & 0xFF000000u) : uint32_t(p[s3]) << 24) | rgb;
        }
        return true;
    };

    for (int sy = top; sy <= bottom; ++sy) {
        double a[2], b[2];
        view->ScreenToMap(left, sy, a[0], a[1]);
        view->ScreenToMap(right, sy, b[0], b[1]);
        TransformPoint(a, true);
        TransformPoint(b, true);
        if (!Usable(a[0]) || !Usable(a[1]) || !Usable(b[0]) || !Usable(b[1]))
            continue;
        // Rounded down rather than towards zero: a point a fraction of a
        // step left of or above the raster must not show its first pixel.
        // A point on an edge, off by rounding only, counts as on it, so
        // rasters that meet (tiles) leave no gap between them.
        const auto fixed = [](double v) { return static_cast<int64_t>(std::floor(v * 256 + 1e-6)); };
        int64_t c = fixed(a[0]);
        int64_t r = fixed(a[1]);
        const int64_t dc = fixed(b[0]) - c;
        const int64_t dr = fixed(b[1]) - r;
        const int64_t qc = FloorDiv(dc, d);
        const int64_t rc = dc - qc * d;
        const int64_t qr = FloorDiv(dr, d);
        const int64_t rr = dr - qr * d;
        int64_t ec = d / 2;
        int64_t er = d / 2;

        level = 0;
        held = nullptr;
        if (!noPyramid) {
            int64_t span = std::llabs(qc) + std::llabs(qr);
            while (span > 256 && level < 8) {
                span /= 2;
                ++level;
            }
        }

        uint32_t* row = canvas->RowPixels(sy);
        if (direct) {
            DirectRow row1;
            row1.pixels = row;
            row1.left = left;
            row1.right = right;
            row1.c = c;
            row1.r = r;
            row1.ec = ec;
            row1.er = er;
            row1.qc = qc;
            row1.rc = rc;
            row1.qr = qr;
            row1.rr = rr;
            row1.d = d;
            row1.columnEnd = uint64_t(width) << 8;
            row1.rowEnd = uint64_t(height) << 8;
            row1.lut0 = channels[0].lut;
            row1.lut1 = channels[1].lut;
            row1.lut2 = channels[2].lut;
            row1.palette = palette;
            row1.level = level;
            row1.samples = samples;
            row1.s1 = s1;
            row1.s2 = s2;
            row1.s3 = s3;
            row1.opaque = opaqueMode;
            row1.skip = skip;
            row1.layerAlpha = layerAlpha;
            row1.useTran = useTran;
            if (qr == 0 && rr == 0) {
                // Unrotated: the row keeps one raster row and the columns
                // come from the table shared with the other rows.
                columnTable.Step(c, ec, qc, rc, d, row1.columnEnd, left, right);
                if (mode == 1)
                    held = blend ? DrawColumnsRow<1, true, false>(*this, row1, columnTable)
                                 : DrawColumnsRow<1, false, false>(*this, row1, columnTable);
                else if (mode == 2 && !blend)
                    held = plain && level == 0 ? DrawColumnsRow<2, false, true>(*this, row1, columnTable)
                                               : DrawColumnsRow<2, false, false>(*this, row1, columnTable);
                else if (mode == 2)
                    held = DrawColumnsRow<2, true, false>(*this, row1, columnTable);
                else
                    held = DrawColumnsRow<3, true, false>(*this, row1, columnTable);
                continue;
            }
            if (mode == 1)
                held = blend ? DrawDirectRow<1, true>(*this, row1) : DrawDirectRow<1, false>(*this, row1);
            else if (mode == 2)
                held = blend ? DrawDirectRow<2, true>(*this, row1) : DrawDirectRow<2, false>(*this, row1);
            else
                held = DrawDirectRow<3, true>(*this, row1);
            continue;
        }
        for (int sx = left; sx <= right; ++sx) {
            if (c >= 0 && r >= 0 && (c >> 8) < width && (r >> 8) < height) {
                uint32_t colour = 0xFF000000u;
                if (colourAt(static_cast<int>(c >> 8), static_cast<int>(r >> 8), &colour)) {
                    if (opaqueMode)
                        colour |= 0xFF000000u;
                    uint32_t& dst = row[sx];
                    if (!blend) {
                        dst = colour;
                    } else {
                        const uint32_t pa = colour >> 24;
                        const uint32_t repacked
                            = (pa << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
                        if (repacked != skip) {
                            const int alpha = mode == 3 ? static_cast<int>((pa * (layerAlpha + 1)) >> 8) : layerAlpha;
                            if (alpha >= 255) {
                                dst = colour | 0xFF000000u;
                            } else {
                                uint32_t out = dst & 0xFF000000u;
                                for (int shift = 0; shift < 24; shift += 8) {
                                    const int dv = static_cast<int>((dst >> shift) & 0xFF);
                                    const int cv = static_cast<int>((colour >> shift) & 0xFF);
                                    out |= static_cast<uint32_t>(((dv * 256 + alpha * (cv - dv)) >> 8) & 0xFF) << shift;
                                }
                                dst = out;
                            }
                        }
                    }
                }
            }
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
    }
    return 1;
}
