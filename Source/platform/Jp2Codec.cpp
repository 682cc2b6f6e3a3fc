#include "platform/Jp2Codec.h"
#include "platform/SystemInfo.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {

namespace {

constexpr int64_t kMaxDecodedPixels = int64_t(1) << 26;
// A view of a single-tile file decodes a larger area than its window, up to
// this many pixels, so that the next blocks are read from it; neighbouring
// windows share the code-blocks and wavelet margins a decode each would redo.
constexpr int64_t kAreaPixels = int64_t(1) << 21;
constexpr int kAreaRows = 8; // window heights below the window, at most

int CeilShift(int64_t v, int factor)
{
    return int((v + (int64_t(1) << factor) - 1) >> factor);
}
constexpr int kErrorOpen = 1, kErrorHeader = 2, kErrorWindow = 3, kErrorDecode = 4, kErrorLine = 5;

void Quiet(const char*, void*) {}

// Three rows of samples as 3-byte pixels, each sample clamped to 0..255.
void InterleaveThree(const OPJ_INT32* a, const OPJ_INT32* b, const OPJ_INT32* c, size_t n, uint8_t* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels a turn: saturating packs clamp each sample to a byte,
    // unpacks make 4-byte pixels, and each pair of pixels in a 64-bit lane
    // closes up over its empty fourth byte.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi64x(0x0000000000FFFFFFLL), high = _mm_set1_epi64x(0x0000FFFFFF000000LL);
    auto bytes = [](const OPJ_INT32* p) {
        const __m128i* q = reinterpret_cast<const __m128i*>(p);
        const __m128i lo = _mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1));
        const __m128i hi = _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3));
        return _mm_packus_epi16(lo, hi);
    };
    auto put4 = [&](__m128i quad, uint8_t* to) {
        const __m128i pairs = _mm_or_si128(_mm_and_si128(quad, low), _mm_and_si128(_mm_srli_epi64(quad, 8), high));
        const __m128i twelve = _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), twelve);
        const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(twelve, 8));
        std::memcpy(to + 8, &last, 4);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i x = bytes(a + i), y = bytes(b + i), z = bytes(c + i);
        const __m128i xyLow = _mm_unpacklo_epi8(x, y), xyHigh = _mm_unpackhi_epi8(x, y);
        const __m128i zLow = _mm_unpacklo_epi8(z, zero), zHigh = _mm_unpackhi_epi8(z, zero);
        uint8_t* to = out + i * 3;
        put4(_mm_unpacklo_epi16(xyLow, zLow), to);
        put4(_mm_unpackhi_epi16(xyLow, zLow), to + 12);
        put4(_mm_unpacklo_epi16(xyHigh, zHigh), to + 24);
        put4(_mm_unpackhi_epi16(xyHigh, zHigh), to + 36);
    }
#endif
    for (; i < n; ++i) {
        out[i * 3] = uint8_t(std::clamp<OPJ_INT32>(a[i], 0, 255));
        out[i * 3 + 1] = uint8_t(std::clamp<OPJ_INT32>(b[i], 0, 255));
        out[i * 3 + 2] = uint8_t(std::clamp<OPJ_INT32>(c[i], 0, 255));
    }
}

void KeepError(const char* message, void* data)
{
    if (data && message)
        *static_cast<std::string*>(data) = message;
}

// One decoder on the file, freed with everything it made.
struct Decoder {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    // The image origin on the reference grid as the header gives it: a
    // decode moves the image's own origin to the decoded area.
    OPJ_UINT32 x0 = 0, y0 = 0;
    int threads = 1;

    ~Decoder()
    {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }

    bool Start(const std::string& path, int format, std::string* error, int threadCount = 1)
    {
        stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
        codec = opj_create_decompress(OPJ_CODEC_FORMAT(format));
        if (!stream || !codec)
            return false;
        opj_set_info_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_error_handler(codec, KeepError, error);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec, &parameters))
            return false;
        // The code blocks decode apart on the library's threads; a codec
        // that cannot have them decodes on this one.
        if (threadCount > 1 && opj_codec_set_threads(codec, threadCount))
            threads = threadCount;
        if (!opj_read_header(stream, codec, &image) || !image)
            return false;
        x0 = image->x0;
        y0 = image->y0;
        return true;
    }
};

} // namespace

struct Jp2View::Decoded {
    // The decoder of the last view; a single-tile file keeps it for the next
    // view at the same resolution, so the codestream is read and parsed once.
    std::unique_ptr<Decoder> decoder;
    bool fresh = false; // headers read, nothing decoded, no factor set yet
    std::vector<int> bands;
    int factor = 0;
    bool ready = false;
    // Full-resolution corners (inclusive) of the decoded area; -1: none.
    int areaLeft = -1, areaTop = -1, areaRight = -1, areaBottom = -1;
    // Where the window lies in the decoded grid, when the area is larger.
    bool inArea = false;
    int offX = 0, offY = 0, subW = 0, subH = 0;
    // Per band of the view: where each output column and line lies in the
    // component, worked out once for the view rather than per sample.
    struct Band {
        const OPJ_INT32* data = nullptr;
        int64_t stride = 0, w = 0, h = 0, offY = 0;
        int64_t bias = 0;
        int shift = 0;
        bool plain8 = false; // unsigned 8-bit: the sample clamped is the byte
        int first = 0; // first column when the columns run one by one
        bool straight = false;
        std::vector<int32_t> columns;
    };
    std::vector<Band> views;
};

Jp2View::Jp2View() = default;
Jp2View::~Jp2View() = default;

bool Jp2View::IsOpen() const
{
    return m_format >= 0;
}

void Jp2View::Close()
{
    m_decoded.reset();
    m_format = -1;
    m_info = Jp2Info();
}

int Jp2View::Open(const std::string& path)
{
    Close();
    m_error.clear();
    unsigned char magic[12] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return kErrorOpen;
    const size_t n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    static const unsigned char kJp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    int format = -1;
    if (n == 12 && std::memcmp(magic, kJp2, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (n >= 4 && magic[0] == 0xFF && magic[1] == 0x4F && magic[2] == 0xFF && magic[3] == 0x51)
        format = OPJ_CODEC_J2K;
    if (format < 0)
        return kErrorHeader;
    auto decoder = std::make_unique<Decoder>();
    if (!decoder->Start(path, format, &m_error))
        return kErrorHeader;
    const opj_image_t* image = decoder->image;
    if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0
        || image->x1 - image->x0 > 0x7FFFFFFFu || image->y1 - image->y0 > 0x7FFFFFFFu)
        return kErrorHeader;
    m_plainGrid = true;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        if (image->comps[c].dx == 0 || image->comps[c].dy == 0 || image->comps[c].prec == 0 || image->comps[c].prec > 31)
            return kErrorHeader;
        m_plainGrid = m_plainGrid && image->comps[c].dx == 1 && image->comps[c].dy == 1;
    }
    m_originX = image->x0;
    m_originY = image->y0;
    m_info.width = int(image->x1 - image->x0);
    m_info.height = int(image->y1 - image->y0);
    m_info.bands = int(std::min<OPJ_UINT32>(image->numcomps, 65535));
    m_info.resolutions = 1;
    m_singleTile = false;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(decoder->codec)) {
        if (info->m_default_tile_info.tccp_info)
            m_info.resolutions = int(std::max<OPJ_UINT32>(1, info->m_default_tile_info.tccp_info[0].numresolutions));
        m_singleTile = info->tw == 1 && info->th == 1;
        opj_destroy_cstr_info(&info);
    }
    m_plainGrid = m_plainGrid && m_singleTile;
    m_path = path;
    m_format = format;
    // The first view decodes with this decoder rather than reading the
    // headers again.
    m_decoded = std::make_unique<Decoded>();
    m_decoded->decoder = std::move(decoder);
    m_decoded->fresh = true;
    return 0;
}

int Jp2View::SetView(const std::vector<int>& bands, int left, int top, int right, int bottom, int outWidth, int outHeight)
{
    if (m_decoded)
        m_decoded->ready = false;
    m_nextLine = 0;
    if (!IsOpen() || bands.empty() || left < 0 || top < 0 || right < left || bottom < top || right >= m_info.width
        || bottom >= m_info.height || outWidth <= 0 || outHeight <= 0)
        return kErrorWindow;
    for (int band : bands)
        if (band < 0 || band >= m_info.bands)
            return kErrorWindow;
    const int windowWidth = right - left + 1, windowHeight = bottom - top + 1;
    // The coarsest resolution whose pixels are still no larger than the output's.
    int factor = 0;
    while (factor + 1 < m_info.resolutions && (windowWidth >> (factor + 1)) >= outWidth
        && (windowHeight >> (factor + 1)) >= outHeight)
        ++factor;
    // A file with too few resolutions for the output would be decoded at a
    // size no block needs; such a view is refused rather than allocated.
    if (int64_t((windowWidth >> factor) + 1) * ((windowHeight >> factor) + 1) > kMaxDecodedPixels)
        return kErrorWindow;
    if (!m_decoded)
        m_decoded = std::make_unique<Decoded>();
    Decoded& decoded = *m_decoded;
    decoded.ready = false;
    // A kept decoder serves single-tile files at its own resolution; the
    // library decodes an area again from the codestream it holds.
    const bool fresh = decoded.decoder && decoded.fresh;
    const bool reuse = m_singleTile && decoded.decoder && !fresh && decoded.factor == factor;
    // Without a plain grid the decoded area is always the window itself.
    const bool inside = reuse
        && (m_plainGrid ? left >= decoded.areaLeft && top >= decoded.areaTop && right <= decoded.areaRight
                    && bottom <= decoded.areaBottom
                        : left == decoded.areaLeft && top == decoded.areaTop && right == decoded.areaRight
                    && bottom == decoded.areaBottom);
    if (!inside) {
        // The area: the whole image when it is small enough, else the window
        // widened to whole lines and lengthened down by a few window heights
        // while it stays within the budget, for files whose components all
        // have the image's own grid.
        int areaLeft = left, areaTop = top, areaRight = right, areaBottom = bottom;
        if (m_plainGrid) {
            // Pixels of the area's decode, placed from the image origin.
            auto pixels = [&](int l, int t, int r, int b) {
                return int64_t(CeilShift(m_originX + r + 1, factor) - CeilShift(m_originX + l, factor))
                    * (CeilShift(m_originY + b + 1, factor) - CeilShift(m_originY + t, factor));
            };
            if (pixels(0, 0, m_info.width - 1, m_info.height - 1) <= m_wholePixels) {
                areaLeft = areaTop = 0;
                areaRight = m_info.width - 1;
                areaBottom = m_info.height - 1;
            } else if (pixels(0, top, m_info.width - 1, bottom) <= kAreaPixels) {
                areaLeft = 0;
                areaRight = m_info.width - 1;
            }
            for (int k = kAreaRows; k > 1 && areaBottom < m_info.height - 1; k /= 2) {
                const int b = int(std::min<int64_t>(int64_t(top) + int64_t(windowHeight) * k - 1, m_info.height - 1));
                if (pixels(areaLeft, top, areaRight, b) <= kAreaPixels) {
                    areaBottom = std::max(bottom, b);
                    break;
                }
            }
        }
        decoded.areaLeft = decoded.areaTop = decoded.areaRight = decoded.areaBottom = -1;
        // A decode of 128 x 128 pixels or more shares its code blocks among
        // the cores; a smaller one would spend more on the threads than it
        // saves, so the decoder from the open, which has none, serves it.
        const int64_t areaPixels = int64_t((areaRight - areaLeft) >> factor) * ((areaBottom - areaTop) >> factor);
        const int threads = areaPixels >= m_threadedPixels ? std::min(UsableProcessorCount(), 8) : 1;
        const bool threaded = threads <= 1 || (decoded.decoder && decoded.decoder->threads >= threads);
        bool done = false;
        if (fresh && threaded) {
            decoded.fresh = false;
            decoded.factor = factor;
            done = opj_set_decoded_resolution_factor(decoded.decoder->codec, OPJ_UINT32(factor))
                && Decode(areaLeft, areaTop, areaRight, areaBottom);
        } else if (reuse && threaded) {
            done = Decode(areaLeft, areaTop, areaRight, areaBottom);
        }
        if (!done) {
            decoded.decoder = std::make_unique<Decoder>();
            decoded.fresh = false;
            decoded.factor = factor;
            if (!decoded.decoder->Start(m_path, m_format, &m_error, threads)
                || !opj_set_decoded_resolution_factor(decoded.decoder->codec, OPJ_UINT32(factor))
                || !Decode(areaLeft, areaTop, areaRight, areaBottom)) {
                decoded.decoder.reset();
                return kErrorDecode;
            }
        }
        decoded.areaLeft = areaLeft;
        decoded.areaTop = areaTop;
        decoded.areaRight = areaRight;
        decoded.areaBottom = areaBottom;
    }
    // The window's part of the decoded grid: its first pixel and size at the
    // factor, as a decode of the window alone would give them.
    decoded.inArea = m_plainGrid;
    if (m_plainGrid) {
        const Decoder& d = *decoded.decoder;
        decoded.offX = CeilShift(int64_t(d.x0) + left, factor) - CeilShift(int64_t(d.x0) + decoded.areaLeft, factor);
        decoded.offY = CeilShift(int64_t(d.y0) + top, factor) - CeilShift(int64_t(d.y0) + decoded.areaTop, factor);
        decoded.subW = CeilShift(int64_t(d.x0) + right + 1, factor) - CeilShift(int64_t(d.x0) + left, factor);
        decoded.subH = CeilShift(int64_t(d.y0) + bottom + 1, factor) - CeilShift(int64_t(d.y0) + top, factor);
    }
    const opj_image_t* image = decoded.decoder->image;
    for (int band : bands) {
        if (OPJ_UINT32(band) >= image->numcomps) {
            decoded.decoder.reset();
            decoded.areaLeft = decoded.areaTop = decoded.areaRight = decoded.areaBottom = -1;
            return kErrorDecode;
        }
        const opj_image_comp_t& comp = image->comps[band];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec == 0 || comp.prec > 31
            || (decoded.inArea
                && (decoded.subW <= 0 || decoded.subH <= 0 || decoded.offX < 0 || decoded.offY < 0
                    || int64_t(decoded.offX) + decoded.subW > comp.w || int64_t(decoded.offY) + decoded.subH > comp.h))) {
            decoded.decoder.reset();
            decoded.areaLeft = decoded.areaTop = decoded.areaRight = decoded.areaBottom = -1;
            return kErrorDecode;
        }
    }
    decoded.bands = bands;
    decoded.views.resize(bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        const opj_image_comp_t& comp = image->comps[bands[i]];
        Decoded::Band& b = decoded.views[i];
        b.data = comp.data;
        b.stride = comp.w;
        b.w = decoded.inArea ? decoded.subW : comp.w;
        b.h = decoded.inArea ? decoded.subH : comp.h;
        b.first = decoded.inArea ? decoded.offX : 0;
        b.offY = decoded.inArea ? decoded.offY : 0;
        b.bias = comp.sgnd ? int64_t(1) << (comp.prec - 1) : 0;
        b.shift = comp.prec > 8 ? int(comp.prec) - 8 : 0;
        b.plain8 = !comp.sgnd && comp.prec <= 8;
        b.straight = b.w == outWidth;
        b.columns.clear();
        if (!b.straight) {
            b.columns.resize(size_t(outWidth));
            for (int c = 0; c < outWidth; ++c)
                b.columns[size_t(c)] = int32_t(b.first + std::min<int64_t>(int64_t(c) * b.w / outWidth, b.w - 1));
        }
    }
    m_outWidth = outWidth;
    m_outHeight = outHeight;
    decoded.ready = true;
    return 0;
}

bool Jp2View::Decode(int left, int top, int right, int bottom)
{
    Decoder& decoder = *m_decoded->decoder;
    opj_image_t* image = decoder.image;
    return opj_set_decode_area(decoder.codec, image, OPJ_INT32(decoder.x0 + OPJ_UINT32(left)),
               OPJ_INT32(decoder.y0 + OPJ_UINT32(top)), OPJ_INT32(decoder.x0 + OPJ_UINT32(right) + 1),
               OPJ_INT32(decoder.y0 + OPJ_UINT32(bottom) + 1))
        && opj_decode(decoder.codec, decoder.stream, image);
}

void Jp2View::ConvertLine(size_t band, int line, uint8_t* out) const
{
    // Nearest on the decoded grid of the component: the output pixel's share
    // of the decoded width and height.
    const Decoded::Band& b = m_decoded->views[band];
    const int64_t y = b.offY + std::min<int64_t>(int64_t(line) * b.h / m_outHeight, b.h - 1);
    const OPJ_INT32* row = b.data + y * b.stride;
    const int n = m_outWidth;
    if (b.straight && b.plain8) {
        row += b.first;
        for (int i = 0; i < n; ++i)
            out[i] = uint8_t(std::clamp<OPJ_INT32>(row[i], 0, 255));
        return;
    }
    const int32_t* columns = b.columns.data();
    for (int i = 0; i < n; ++i) {
        int64_t v = row[b.straight ? b.first + i : columns[i]];
        v = (v + b.bias) >> b.shift;
        out[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
}

int Jp2View::ReadLineBands(uint8_t* const* buffers)
{
    if (!m_decoded || !m_decoded->ready || m_nextLine >= m_outHeight)
        return kErrorLine;
    const int line = m_nextLine++;
    for (size_t b = 0; b < m_decoded->bands.size(); ++b)
        ConvertLine(b, line, buffers[b]);
    return 0;
}

int Jp2View::ReadLinePixels(uint8_t* pixels, const int* order, int count)
{
    if (!m_decoded || !m_decoded->ready || m_nextLine >= m_outHeight || count <= 0 || count > 4)
        return kErrorLine;
    const std::vector<Decoded::Band>& views = m_decoded->views;
    bool direct = true;
    for (int j = 0; j < count; ++j) {
        if (order[j] < 0 || size_t(order[j]) >= views.size())
            return kErrorLine;
        direct = direct && views[size_t(order[j])].straight && views[size_t(order[j])].plain8;
    }
    const int line = m_nextLine++;
    const size_t w = size_t(m_outWidth), step = size_t(count);
    if (count == 1) {
        ConvertLine(size_t(order[0]), line, pixels);
        return 0;
    }
    if (direct) {
        // Whole rows of 8-bit samples: each band straight into its byte of
        // the pixels.
        const OPJ_INT32* rows[4];
        for (int j = 0; j < count; ++j) {
            const Decoded::Band& b = views[size_t(order[j])];
            const int64_t y = b.offY + std::min<int64_t>(int64_t(line) * b.h / m_outHeight, b.h - 1);
            rows[j] = b.data + y * b.stride + b.first;
        }
        if (count == 3) {
            InterleaveThree(rows[0], rows[1], rows[2], w, pixels);
            return 0;
        }
        for (int j = 0; j < count; ++j)
            for (size_t i = 0; i < w; ++i)
                pixels[i * step + size_t(j)] = uint8_t(std::clamp<OPJ_INT32>(rows[j][i], 0, 255));
        return 0;
    }
    m_line.resize(step * w);
    for (int j = 0; j < count; ++j)
        ConvertLine(size_t(order[j]), line, m_line.data() + size_t(j) * w);
    for (int j = 0; j < count; ++j)
        for (size_t i = 0; i < w; ++i)
            pixels[i * step + size_t(j)] = m_line[size_t(j) * w + i];
    return 0;
}

int Jp2View::ReadLineBgra(uint8_t* pixels)
{
    if (!m_decoded || !m_decoded->ready || m_nextLine >= m_outHeight)
        return kErrorLine;
    const int line = m_nextLine++;
    const size_t n = std::min<size_t>(m_decoded->bands.size(), 4);
    const size_t w = size_t(m_outWidth);
    m_line.resize(4 * w);
    for (size_t b = 0; b < n; ++b)
        ConvertLine(b, line, m_line.data() + b * w);
    const uint8_t* s0 = m_line.data();
    const uint8_t* s1 = s0 + w;
    const uint8_t* s2 = s1 + w;
    const uint8_t* s3 = s2 + w;
    for (size_t i = 0; i < w; ++i) {
        uint8_t* p = pixels + i * 4;
        p[0] = n > 2 ? s2[i] : 0;
        p[1] = n > 1 ? s1[i] : 0;
        p[2] = s0[i];
        p[3] = n > 3 ? s3[i] : 255;
    }
    return 0;
}

} // namespace Platform
