#include "platform/Jp2Codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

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

    ~Decoder()
    {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }

    bool Start(const std::string& path, int format, std::string* error)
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
        if (!opj_setup_decoder(codec, &parameters) || !opj_read_header(stream, codec, &image) || !image)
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
    std::vector<int> bands;
    int factor = 0;
    bool ready = false;
    // Full-resolution corners (inclusive) of the decoded area; -1: none.
    int areaLeft = -1, areaTop = -1, areaRight = -1, areaBottom = -1;
    // Where the window lies in the decoded grid, when the area is larger.
    bool inArea = false;
    int offX = 0, offY = 0, subW = 0, subH = 0;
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
    Decoder decoder;
    if (!decoder.Start(path, format, &m_error))
        return kErrorHeader;
    const opj_image_t* image = decoder.image;
    if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0
        || image->x1 - image->x0 > 0x7FFFFFFFu || image->y1 - image->y0 > 0x7FFFFFFFu)
        return kErrorHeader;
    m_plainGrid = true;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        if (image->comps[c].dx == 0 || image->comps[c].dy == 0 || image->comps[c].prec == 0 || image->comps[c].prec > 31)
            return kErrorHeader;
        m_plainGrid = m_plainGrid && image->comps[c].dx == 1 && image->comps[c].dy == 1;
    }
    m_info.width = int(image->x1 - image->x0);
    m_info.height = int(image->y1 - image->y0);
    m_info.bands = int(std::min<OPJ_UINT32>(image->numcomps, 65535));
    m_info.resolutions = 1;
    m_singleTile = false;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(decoder.codec)) {
        if (info->m_default_tile_info.tccp_info)
            m_info.resolutions = int(std::max<OPJ_UINT32>(1, info->m_default_tile_info.tccp_info[0].numresolutions));
        m_singleTile = info->tw == 1 && info->th == 1;
        opj_destroy_cstr_info(&info);
    }
    m_plainGrid = m_plainGrid && m_singleTile;
    m_path = path;
    m_format = format;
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
    const bool reuse = m_singleTile && decoded.decoder && decoded.factor == factor;
    // Without a plain grid the decoded area is always the window itself.
    const bool inside = reuse
        && (m_plainGrid ? left >= decoded.areaLeft && top >= decoded.areaTop && right <= decoded.areaRight
                    && bottom <= decoded.areaBottom
                        : left == decoded.areaLeft && top == decoded.areaTop && right == decoded.areaRight
                    && bottom == decoded.areaBottom);
    if (!inside) {
        // The area: the window widened to whole lines and lengthened down by
        // a few window heights while it stays within the budget, for files
        // whose components all have the image's own grid.
        int areaLeft = left, areaRight = right, areaBottom = bottom;
        if (m_plainGrid) {
            auto pixels = [&](int l, int r, int b) {
                return int64_t(CeilShift(int64_t(r) + 1, factor) - CeilShift(l, factor) + 1)
                    * (CeilShift(int64_t(b) + 1, factor) - CeilShift(top, factor) + 1);
            };
            if (pixels(0, m_info.width - 1, bottom) <= kAreaPixels) {
                areaLeft = 0;
                areaRight = m_info.width - 1;
            }
            for (int k = kAreaRows; k > 1; k /= 2) {
                const int b = int(std::min<int64_t>(int64_t(top) + int64_t(windowHeight) * k - 1, m_info.height - 1));
                if (pixels(areaLeft, areaRight, b) <= kAreaPixels) {
                    areaBottom = std::max(bottom, b);
                    break;
                }
            }
        }
        decoded.areaLeft = decoded.areaTop = decoded.areaRight = decoded.areaBottom = -1;
        if (!reuse || !Decode(areaLeft, top, areaRight, areaBottom)) {
            decoded.decoder = std::make_unique<Decoder>();
            decoded.factor = factor;
            if (!decoded.decoder->Start(m_path, m_format, &m_error)
                || !opj_set_decoded_resolution_factor(decoded.decoder->codec, OPJ_UINT32(factor))
                || !Decode(areaLeft, top, areaRight, areaBottom)) {
                decoded.decoder.reset();
                return kErrorDecode;
            }
        }
        decoded.areaLeft = areaLeft;
        decoded.areaTop = top;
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
        if (!comp.data || comp.w == 0 || comp.h == 0
            || (decoded.inArea
                && (decoded.subW <= 0 || decoded.subH <= 0 || decoded.offX < 0 || decoded.offY < 0
                    || int64_t(decoded.offX) + decoded.subW > comp.w || int64_t(decoded.offY) + decoded.subH > comp.h))) {
            decoded.decoder.reset();
            decoded.areaLeft = decoded.areaTop = decoded.areaRight = decoded.areaBottom = -1;
            return kErrorDecode;
        }
    }
    decoded.bands = bands;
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

int Jp2View::Sample(int band, int column, int line) const
{
    // Nearest on the decoded grid of the component: the output pixel's share
    // of the decoded width and height.
    const Decoded& d = *m_decoded;
    const opj_image_comp_t& comp = d.decoder->image->comps[d.bands[size_t(band)]];
    const int64_t w = d.inArea ? d.subW : comp.w, h = d.inArea ? d.subH : comp.h;
    const int64_t x = (d.inArea ? d.offX : 0) + std::min<int64_t>(int64_t(column) * w / m_outWidth, w - 1);
    const int64_t y = (d.inArea ? d.offY : 0) + std::min<int64_t>(int64_t(line) * h / m_outHeight, h - 1);
    int64_t v = comp.data[y * comp.w + x];
    if (comp.sgnd)
        v += int64_t(1) << (comp.prec - 1);
    if (comp.prec > 8)
        v >>= comp.prec - 8;
    return int(std::clamp<int64_t>(v, 0, 255));
}

int Jp2View::ReadLineBands(uint8_t* const* buffers)
{
    if (!m_decoded || !m_decoded->ready || m_nextLine >= m_outHeight)
        return kErrorLine;
    const int line = m_nextLine++;
    for (size_t b = 0; b < m_decoded->bands.size(); ++b)
        for (int i = 0; i < m_outWidth; ++i)
            buffers[b][i] = uint8_t(Sample(int(b), i, line));
    return 0;
}

int Jp2View::ReadLineBgra(uint8_t* pixels)
{
    if (!m_decoded || !m_decoded->ready || m_nextLine >= m_outHeight)
        return kErrorLine;
    const int line = m_nextLine++;
    const int n = int(m_decoded->bands.size());
    for (int i = 0; i < m_outWidth; ++i) {
        uint8_t* p = pixels + size_t(i) * 4;
        p[0] = n > 2 ? uint8_t(Sample(2, i, line)) : 0;
        p[1] = n > 1 ? uint8_t(Sample(1, i, line)) : 0;
        p[2] = uint8_t(Sample(0, i, line));
        p[3] = n > 3 ? uint8_t(Sample(3, i, line)) : 255;
    }
    return 0;
}

} // namespace Platform
