#include "raster/PngDecode.h"

#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/Inflate.h"
#include "raster/RasterPng.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const uint8_t kSignature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };

uint32_t SamplesPerPixel(uint32_t colorType)
{
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The Paeth predictor without branches: a when it is nearest to a + b - c,
// else b, else c.
inline int Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    const int nearest = pb <= pc ? pb : pc;
    return pa <= nearest ? a : bc;
}

// Paeth rows past the first pixel; Width the pixel's bytes when fixed (the
// channels then go side by side), else 0 and width given.
template <size_t Width>
void PaethRow(uint8_t* recon, const uint8_t* scanline, const uint8_t* previous, size_t length, size_t width = Width)
{
    if constexpr (Width != 0) {
#if defined(__SSE2__)
        // The pixel's channels side by side in 16-bit lanes; the same picks
        // as Paeth() below.
        const auto load = [](const uint8_t* p) {
            uint32_t v = 0;
            std::memcpy(&v, p, Width);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
        };
        const auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
        __m128i a = load(recon), c = load(previous);
        const __m128i low = _mm_set1_epi16(0xFF);
        size_t i = Width;
        for (; i + Width <= length; i += Width) {
            const __m128i b = load(previous + i);
            const __m128i x = load(scanline + i);
            const __m128i toA = _mm_sub_epi16(b, c), toB = _mm_sub_epi16(a, c);
            const __m128i pa = absolute(toA), pb = absolute(toB), pc = absolute(_mm_add_epi16(toA, toB));
            const __m128i cNearer = _mm_cmpgt_epi16(pb, pc);
            const __m128i bc = _mm_or_si128(_mm_and_si128(cNearer, c), _mm_andnot_si128(cNearer, b));
            const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
            const __m128i predictor = _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
            a = _mm_and_si128(_mm_add_epi16(x, predictor), low);
            const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
            std::memcpy(recon + i, &v, Width);
            c = b;
        }
        for (; i < length; ++i)
            recon[i] = uint8_t(scanline[i] + Paeth(recon[i - Width], previous[i], previous[i - Width]));
#else
        int a[Width], c[Width];
        for (size_t k = 0; k < Width; ++k) {
            a[k] = recon[k];
            c[k] = previous[k];
        }
        size_t i = Width;
        for (; i + Width <= length; i += Width) {
            for (size_t k = 0; k < Width; ++k) {
                const int b = previous[i + k];
                a[k] = uint8_t(scanline[i + k] + Paeth(a[k], b, c[k]));
                recon[i + k] = uint8_t(a[k]);
                c[k] = b;
            }
        }
        for (; i < length; ++i)
            recon[i] = uint8_t(scanline[i] + Paeth(recon[i - Width], previous[i], previous[i - Width]));
#endif
    } else {
        for (size_t i = width; i < length; ++i)
            recon[i] = uint8_t(scanline[i] + Paeth(recon[i - width], previous[i], previous[i - width]));
    }
}

// Copies bits [from, from + n) of src to bit position to of dst, most
// significant bit first.
void CopyBits(uint8_t* dst, uint64_t to, const uint8_t* src, uint64_t from, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i, ++from, ++to) {
        const uint32_t bit = (src[from >> 3] >> (7 - (from & 7))) & 1;
        uint8_t& d = dst[to >> 3];
        const uint8_t mask = uint8_t(1u << (7 - (to & 7)));
        d = bit ? uint8_t(d | mask) : uint8_t(d & ~mask);
    }
}

uint64_t LineBytes(uint64_t width, uint32_t bpp) { return (width * bpp + 7) / 8; }

// a x b, or the largest value when that does not fit: a size no buffer has.
uint64_t Times(uint64_t a, uint64_t b) { return b && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
uint64_t Plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

const uint32_t kPassX[7] = { 0, 4, 0, 2, 0, 1, 0 };
const uint32_t kPassY[7] = { 0, 0, 4, 0, 2, 0, 1 };
const uint32_t kPassDx[7] = { 8, 8, 4, 4, 2, 2, 1 };
const uint32_t kPassDy[7] = { 8, 8, 8, 4, 4, 2, 2 };

uint32_t PassWidth(int p, uint32_t w)
{
    const uint64_t v = w;
    const uint64_t r[7] = { (v + 7) / 8, (v + 3) / 8, (v + 3) / 4, (v + 1) / 4, (v + 1) / 2, v / 2, v };
    return uint32_t(r[p]);
}

uint32_t PassHeight(int p, uint32_t h)
{
    const uint64_t v = h;
    const uint64_t r[7] = { (v + 7) / 8, (v + 7) / 8, (v + 3) / 8, (v + 3) / 4, (v + 1) / 4, (v + 1) / 2, v / 2 };
    return uint32_t(r[p]);
}

// The inflated size the header implies: every scanline with its filter byte,
// pass by pass for an interlaced image.
uint64_t ScanlineBytes(const PngInfo& info)
{
    const uint32_t bpp = PngBitsPerPixel(info);
    const uint32_t w = info.width, h = info.height;
    if (info.interlaceMethod == 0)
        return Times(h, 1 + LineBytes(w, bpp));
    uint64_t need = 0;
    for (int p = 0; p < 7; ++p)
        if (PassWidth(p, w) && PassHeight(p, h))
            need = Plus(need, Times(PassHeight(p, h), 1 + LineBytes(PassWidth(p, w), bpp)));
    return need;
}

// The unfiltered samples of every row, packed, from the inflated scanlines.
int Unfilter(PngInfo& info, const std::vector<uint8_t>& scanlines, std::vector<uint8_t>& out)
{
    const uint32_t bpp = PngBitsPerPixel(info);
    const uint32_t w = info.width, h = info.height;
    const size_t byteWidth = (bpp + 7) / 8;
    if (scanlines.size() < ScanlineBytes(info))
        return kPngScanlinesShort;
    // Holding every scanline bounds the packed image, so this size fits.
    out.assign(size_t((uint64_t(h) * w * bpp + 7) / 8), 0);
    if (info.interlaceMethod == 0) {
        const size_t lineBytes = size_t(LineBytes(w, bpp));
        std::vector<uint8_t> line(bpp < 8 ? lineBytes * 2 : 0);
        const uint8_t* previous = nullptr;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* in = scanlines.data() + size_t(y) * (1 + lineBytes);
            uint8_t* recon = bpp >= 8 ? out.data() + size_t(y) * lineBytes : line.data() + (y & 1) * lineBytes;
            if (int e = PngUnfilterLine(info, recon, in + 1, previous, byteWidth, in[0], lineBytes))
                return e;
            if (bpp < 8)
                CopyBits(out.data(), uint64_t(y) * w * bpp, recon, 0, uint64_t(w) * bpp);
            previous = recon;
        }
        return 0;
    }
    size_t offset = 0;
    for (int p = 0; p < 7; ++p) {
        const uint32_t pw = PassWidth(p, w), ph = PassHeight(p, h);
        if (pw == 0 || ph == 0)
            continue;
        const size_t lineBytes = size_t(LineBytes(pw, bpp));
        std::vector<uint8_t> lines(lineBytes * 2);
        const uint8_t* previous = nullptr;
        for (uint32_t j = 0; j < ph; ++j) {
            const uint8_t* in = scanlines.data() + offset;
            offset += 1 + lineBytes;
            uint8_t* recon = lines.data() + (j & 1) * lineBytes;
            if (int e = PngUnfilterLine(info, recon, in + 1, previous, byteWidth, in[0], lineBytes))
                return e;
            previous = recon;
            const uint64_t y = kPassY[p] + uint64_t(j) * kPassDy[p];
            for (uint32_t i = 0; i < pw; ++i) {
                const uint64_t x = kPassX[p] + uint64_t(i) * kPassDx[p];
                const uint64_t pixel = y * w + x;
                if (bpp >= 8)
                    std::memcpy(out.data() + pixel * byteWidth, recon + size_t(i) * byteWidth, byteWidth);
                else
                    CopyBits(out.data(), pixel * bpp, recon, uint64_t(i) * bpp, bpp);
            }
        }
    }
    return 0;
}

// Depth-8 samples of n pixels to RGBA; 0 or kPngIndexBeyondPalette.
int ConvertRow8(const PngInfo& info, const uint8_t* in, size_t n, uint8_t* o)
{
    const bool key = info.transparentDefined != 0;
    switch (info.colorType) {
    case 0:
        for (size_t i = 0; i < n; ++i, o += 4) {
            const uint8_t g = in[i];
            o[0] = o[1] = o[2] = g;
            o[3] = key && g == info.transparentRed ? 0 : 255;
        }
        break;
    case 2:
        if (!key) {
            for (size_t i = 0; i < n; ++i, o += 4, in += 3) {
                o[0] = in[0];
                o[1] = in[1];
                o[2] = in[2];
                o[3] = 255;
            }
            break;
        }
        for (size_t i = 0; i < n; ++i, o += 4, in += 3) {
            o[0] = in[0];
            o[1] = in[1];
            o[2] = in[2];
            o[3] = in[0] == info.transparentRed && in[1] == info.transparentGreen && in[2] == info.transparentBlue
                ? 0
                : 255;
        }
        break;
    case 3: {
        const size_t paletteEntries = info.palette.size() / 4;
        const uint8_t* palette = info.palette.data();
        for (size_t i = 0; i < n; ++i, o += 4) {
            if (in[i] >= paletteEntries)
                return kPngIndexBeyondPalette;
            std::memcpy(o, palette + size_t(in[i]) * 4, 4);
        }
        break;
    }
    case 4:
        for (size_t i = 0; i < n; ++i, o += 4) {
            o[0] = o[1] = o[2] = in[i * 2];
            o[3] = in[i * 2 + 1];
        }
        break;
    default:
        std::memcpy(o, in, n * 4);
        break;
    }
    return 0;
}

// Buffers kept between decodes on one thread: tiles come one after another,
// and fresh large blocks of memory cost page faults every time.
struct Scratch;
Scratch& GetScratch();

struct Scratch {
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> scanlines;
    std::vector<uint8_t> rows;

    // Emptied for the next decode; a big picture's room is given back.
    void Release()
    {
        constexpr size_t kKeep = size_t(4) << 20;
        for (std::vector<uint8_t>* v : { &compressed, &scanlines, &rows }) {
            if (v->capacity() > kKeep)
                *v = std::vector<uint8_t>();
            else
                v->clear();
        }
    }
};

// Non-interlaced depth-8 rows unfiltered and turned into RGBA one at a time,
// with the errors the separate passes would give: a bad filter anywhere
// before a palette index out of range.
Scratch& GetScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

int UnfilterToRgba8(PngInfo& info, const std::vector<uint8_t>& scanlines, std::vector<uint8_t>& rows,
                    std::vector<uint8_t>& out)
{
    const uint32_t w = info.width, h = info.height;
    const size_t byteWidth = SamplesPerPixel(info.colorType);
    const size_t lineBytes = size_t(w) * byteWidth;
    if (scanlines.size() < Times(h, 1 + uint64_t(lineBytes)))
        return kPngScanlinesShort;
    if (Times(w, h) > SIZE_MAX / 4)
        return kPngScanlinesShort;
    const size_t rgbaLine = size_t(w) * 4;
    out.resize(rgbaLine * h);
    const bool direct = info.colorType == 6;
    if (!direct)
        rows.resize(lineBytes * 2);
    int late = 0;
    const uint8_t* previous = nullptr;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* in = scanlines.data() + size_t(y) * (1 + lineBytes);
        uint8_t* recon = direct ? out.data() + size_t(y) * rgbaLine : rows.data() + (y & 1) * lineBytes;
        if (int e = PngUnfilterLine(info, recon, in + 1, previous, byteWidth, in[0], lineBytes))
            return e;
        if (!direct && !late)
            late = ConvertRow8(info, recon, w, out.data() + size_t(y) * rgbaLine);
        previous = recon;
    }
    return late;
}

} // namespace

uint32_t PngBitsPerPixel(const PngInfo& info) { return info.bitDepth * SamplesPerPixel(info.colorType); }

int PngUnfilterLine(PngInfo& info, uint8_t* recon, const uint8_t* scanline, const uint8_t* previous,
                    size_t byteWidth, uint32_t filterType, size_t length)
{
    // The first pixel has no left neighbour (0); the first row no upper one.
    const size_t head = std::min(byteWidth, length);
    switch (filterType) {
    case 0:
        std::memcpy(recon, scanline, length);
        break;
    case 1:
        std::memcpy(recon, scanline, head);
        for (size_t i = head; i < length; ++i)
            recon[i] = uint8_t(scanline[i] + recon[i - byteWidth]);
        break;
    case 2:
        if (!previous) {
            std::memcpy(recon, scanline, length);
            break;
        }
        for (size_t i = 0; i < length; ++i)
            recon[i] = uint8_t(scanline[i] + previous[i]);
        break;
    case 3:
        if (!previous) {
            std::memcpy(recon, scanline, head);
            for (size_t i = head; i < length; ++i)
                recon[i] = uint8_t(scanline[i] + recon[i - byteWidth] / 2);
            break;
        }
        for (size_t i = 0; i < head; ++i)
            recon[i] = uint8_t(scanline[i] + previous[i] / 2);
        for (size_t i = head; i < length; ++i)
            recon[i] = uint8_t(scanline[i] + (recon[i - byteWidth] + previous[i]) / 2);
        break;
    case 4:
        // Without an upper row the predictor is the left byte; in the first
        // pixel the upper one.
        if (!previous) {
            std::memcpy(recon, scanline, head);
            for (size_t i = head; i < length; ++i)
                recon[i] = uint8_t(scanline[i] + recon[i - byteWidth]);
            break;
        }
        for (size_t i = 0; i < head; ++i)
            recon[i] = uint8_t(scanline[i] + previous[i]);
        if (byteWidth == 4)
            PaethRow<4>(recon, scanline, previous, length);
        else if (byteWidth == 3)
            PaethRow<3>(recon, scanline, previous, length);
        else
            PaethRow<0>(recon, scanline, previous, length, byteWidth);
        break;
    default:
        return info.error = kPngBadFilterType;
    }
    return 0;
}

int PngConvertToRgba(PngInfo& info, const uint8_t* in, size_t sampleBytes, uint32_t width, uint32_t height,
                     std::vector<uint8_t>& out)
{
    const uint32_t depth = info.bitDepth, type = info.colorType;
    const uint32_t bpp = PngBitsPerPixel(info);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return kPngBadBitDepth;
    const uint64_t bits = Times(Times(width, height), bpp);
    if (bits == UINT64_MAX || (bits + 7) / 8 > sampleBytes || Times(width, height) > SIZE_MAX / 4)
        return kPngScanlinesShort;
    const size_t pixels = size_t(width) * height;
    out.assign(pixels * 4, 0);
    uint8_t* o = out.data();
    const bool key = info.transparentDefined != 0;
    const size_t paletteEntries = info.palette.size() / 4;
    if (depth == 8) {
        if (int e = ConvertRow8(info, in, pixels, o))
            return e;
    } else if (depth == 16) {
        auto s16 = [&](size_t k) { return uint32_t(in[k * 2]) << 8 | in[k * 2 + 1]; };
        for (size_t i = 0; i < pixels; ++i, o += 4) {
            switch (type) {
            case 0:
                o[0] = o[1] = o[2] = in[i * 2];
                o[3] = key && s16(i) == info.transparentRed ? 0 : 255;
                break;
            case 2:
                o[0] = in[i * 6];
                o[1] = in[i * 6 + 2];
                o[2] = in[i * 6 + 4];
                o[3] = key && s16(i * 3) == info.transparentRed && s16(i * 3 + 1) == info.transparentGreen
                               && s16(i * 3 + 2) == info.transparentBlue
                           ? 0
                           : 255;
                break;
            case 4:
                o[0] = o[1] = o[2] = in[i * 4];
                o[3] = in[i * 4 + 2];
                break;
            default:
                o[0] = in[i * 8];
                o[1] = in[i * 8 + 2];
                o[2] = in[i * 8 + 4];
                o[3] = in[i * 8 + 6];
                break;
            }
        }
    } else {
        const uint32_t max = (1u << depth) - 1;
        for (size_t i = 0; i < pixels; ++i, o += 4) {
            const uint64_t bit = uint64_t(i) * depth;
            const uint32_t v = (in[bit >> 3] >> (8 - depth - (bit & 7))) & max;
            if (type == 3) {
                const size_t entry = v < paletteEntries ? v : 0;
                if (paletteEntries)
                    std::memcpy(o, info.palette.data() + entry * 4, 4);
            } else {
                o[0] = o[1] = o[2] = uint8_t(v * 255 / max);
                o[3] = key && v == info.transparentRed ? 0 : 255;
            }
        }
    }
    return 0;
}

int RasterPng::ReadPngHeader(PngInfo& info, const uint8_t* data, size_t length)
{
    CallTrace trace("RasterPng::ReadPngHeader");
    ByteReader r(data, length, ByteReader::Big);
    if (length <= 28)
        return info.error = kPngFileTooShort;
    if (std::memcmp(data, kSignature, 8) != 0)
        return info.error = kPngBadSignature;
    if (std::memcmp(data + 12, "IHDR", 4) != 0)
        return info.error = kPngFirstNotIhdr;
    info.width = r.U32At(16);
    info.height = r.U32At(20);
    info.bitDepth = r.U8At(24);
    info.colorType = r.U8At(25);
    info.compressionMethod = r.U8At(26);
    info.filterMethod = r.U8At(27);
    info.interlaceMethod = r.U8At(28);
    const uint32_t d = info.bitDepth;
    switch (info.colorType) {
    case 0:
        if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16)
            return info.error = kPngBadBitDepth;
        break;
    case 3:
        if (d != 1 && d != 2 && d != 4 && d != 8)
            return info.error = kPngBadBitDepth;
        break;
    case 2:
    case 4:
    case 6:
        if (d != 8 && d != 16)
            return info.error = kPngBadBitDepth;
        break;
    default:
        return info.error = kPngBadColorType;
    }
    if (info.compressionMethod != 0)
        return info.error = kPngBadCompression;
    if (info.filterMethod != 0)
        return info.error = kPngBadFilterMethod;
    if (info.interlaceMethod > 1)
        return info.error = kPngBadInterlace;
    return info.error = 0;
}

void RasterPng::Decode(PngInfo& info, const uint8_t* data, size_t length, std::vector<uint8_t>& out)
{
    CallTrace trace("RasterPng::Decode");
    out.clear();
    if (!data || length == 0) {
        info.error = kPngNoInput;
        return;
    }
    if (ReadPngHeader(info, data, length))
        return;
    // Scanlines, packed samples and RGBA pixels are all held at the peak.
    const uint64_t scanlineBytes = ScanlineBytes(info);
    const uint64_t packed = (Times(Times(info.width, info.height), PngBitsPerPixel(info)) + 7) / 8;
    if (Plus(Plus(scanlineBytes, packed), Times(Times(info.width, info.height), 4)) > kPngMemoryBudget) {
        info.error = kPngTooLarge;
        return;
    }
    ByteReader r(data, length, ByteReader::Big);
    Scratch& scratch = GetScratch();
    std::vector<uint8_t>& compressed = scratch.compressed;
    compressed.clear();
    size_t u = 33;
    for (;;) {
        if (!r.Contains(u, 8)) {
            info.error = kPngNoIend;
            return;
        }
        const uint32_t chunkLength = r.U32At(u);
        if (chunkLength > 0x7fffffffu) {
            info.error = kPngChunkTooLong;
            return;
        }
        if (!r.Contains(u + 8, chunkLength)) {
            info.error = kPngChunkPastEnd;
            return;
        }
        const uint8_t* type = data + u + 4;
        const uint8_t* body = data + u + 8;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.insert(compressed.end(), body, body + chunkLength);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            const uint32_t entries = chunkLength / 3;
            if (entries > 256) {
                info.error = kPngPaletteTooLong;
                return;
            }
            info.palette.assign(size_t(entries) * 4, 255);
            for (uint32_t i = 0; i < entries; ++i)
                std::memcpy(info.palette.data() + i * 4, body + i * 3, 3);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (info.colorType == 3) {
                if (chunkLength > info.palette.size() / 4) {
                    info.error = kPngTransparencyTooLong;
                    return;
                }
                for (uint32_t i = 0; i < chunkLength; ++i)
                    info.palette[size_t(i) * 4 + 3] = body[i];
            } else if (info.colorType == 0) {
                if (chunkLength != 2) {
                    info.error = kPngGreyTransparencySize;
                    return;
                }
                info.transparentRed = info.transparentGreen = info.transparentBlue = r.U16At(u + 8);
                info.transparentDefined = 1;
            } else if (info.colorType == 2) {
                if (chunkLength != 6) {
                    info.error = kPngRgbTransparencySize;
                    return;
                }
                info.transparentRed = r.U16At(u + 8);
                info.transparentGreen = r.U16At(u + 10);
                info.transparentBlue = r.U16At(u + 12);
                info.transparentDefined = 1;
            } else {
                info.error = kPngTransparencyWithAlpha;
                return;
            }
        } else if (!(type[0] & 0x20)) {
            info.error = kPngUnknownCriticalChunk;
            return;
        }
        u += 12 + size_t(chunkLength);
    }
    if (compressed.size() < 2) {
        info.error = kPngZlibTooShort;
        return;
    }
    const uint32_t cmf = compressed[0], flg = compressed[1];
    if ((cmf * 256 + flg) % 31 != 0) {
        info.error = kPngZlibCheck;
        return;
    }
    if ((cmf & 15) != 8 || (cmf >> 4) > 7) {
        info.error = kPngZlibMethod;
        return;
    }
    if (flg & 0x20) {
        info.error = kPngZlibDictionary;
        return;
    }
    std::vector<uint8_t>& scanlines = scratch.scanlines;
    scanlines.clear();
    {
        // The inflater writes straight into reserved room; a header's claim
        // is believed only as far as the compressed data could back it.
        scanlines.reserve(
            size_t(std::min({ scanlineBytes, Times(compressed.size(), 1032), uint64_t(64) << 20 })));
    }
    Inflater inflater;
    // Inflating stops at the size the header implies; more data is damage.
    inflater.maxOutput = size_t(scanlineBytes);
    const int inflated = inflater.Inflate(compressed.data() + 2, compressed.size() - 2, scanlines);
    if (inflated) {
        info.error = inflater.error;
        scratch.Release();
        return;
    }
    if (info.interlaceMethod == 0 && info.bitDepth == 8) {
        if (int e = UnfilterToRgba8(info, scanlines, scratch.rows, out)) {
            info.error = e;
            out.clear();
        }
        scratch.Release();
        return;
    }
    if (int e = Unfilter(info, scanlines, out)) {
        info.error = e;
        out.clear();
        scratch.Release();
        return;
    }
    scratch.Release();
    if (info.colorType == 6 && info.bitDepth == 8)
        return;
    const std::vector<uint8_t> samples = std::move(out);
    if (int e = PngConvertToRgba(info, samples.data(), samples.size(), info.width, info.height, out)) {
        info.error = e;
        out.clear();
    }
}
