#include "raster/RasterEcw.h"

#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WideString.h"
#include "layers/LayerType.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kMaxSide = 1 << 24;
constexpr uint64_t kMaxGeoBox = 1 << 20;
const uint8_t kGeoJp2Uuid[16] = {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43, 0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6,
    0xCE, 0x03};

bool BoundIsZero(const double* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
}

// The placement tags of the degenerate GeoTIFF a GeoJP2 box holds.
bool WorldFromTiff(ByteReader tiff, double world[6])
{
    const uint16_t mark = tiff.U16();
    if (mark == 0x4D4D)
        tiff.SetOrder(ByteReader::Big);
    else if (mark != 0x4949)
        return false;
    if (tiff.U16() != 42)
        return false;
    const uint32_t directory = tiff.U32();
    if (!tiff.Seek(directory))
        return false;
    const uint16_t count = tiff.U16();
    std::vector<double> scale, tie, matrix;
    for (uint16_t i = 0; i < count && !tiff.Failed(); ++i) {
        const uint16_t tag = tiff.U16(), type = tiff.U16();
        const uint32_t n = tiff.U32(), offset = tiff.U32();
        std::vector<double>* into = tag == 33550 ? &scale : tag == 33922 ? &tie : tag == 34264 ? &matrix : nullptr;
        if (!into || type != 12 || n > 1024 || !tiff.Contains(offset, size_t(n) * 8))
            continue;
        for (uint32_t k = 0; k < n; ++k)
            into->push_back(tiff.F64At(offset + size_t(k) * 8));
    }
    if (tiff.Failed())
        return false;
    double w[6];
    if (matrix.size() == 16) {
        const double m[6] = {matrix[0], matrix[1], matrix[3], matrix[4], matrix[5], matrix[7]};
        std::memcpy(w, m, sizeof w);
    } else if (tie.size() >= 6) {
        const double sx = scale.size() == 3 ? scale[0] : 1, sy = scale.size() == 3 ? scale[1] : 1;
        const double m[6] = {sx, 0, tie[3] - tie[0] * sx, 0, -sy, tie[4] + tie[1] * sy};
        std::memcpy(w, m, sizeof w);
    } else {
        return false;
    }
    for (double v : w)
        if (!std::isfinite(v))
            return false;
    if (w[0] * w[4] - w[1] * w[3] == 0)
        return false;
    std::memcpy(world, w, sizeof w);
    return true;
}

} // namespace

bool ReadGeoJp2World(const char* path, double world[6])
{
    File file;
    const int64_t size = path ? GetFileSize(path) : -1;
    if (size < 12 || !file.Open(path, File::kRead, kCodePageUtf8))
        return false;
    // The top-level boxes: length (0: to the end; 1: 64-bit length follows), type.
    uint64_t at = 0;
    for (int boxes = 0; boxes < 4096 && at + 8 <= uint64_t(size); ++boxes) {
        uint8_t head[16];
        const int headSize = at + 16 <= uint64_t(size) ? 16 : 8;
        if (!file.Seek(int64_t(at), SEEK_SET) || !file.ReadExact(head, headSize))
            return false;
        ByteReader box(head, size_t(headSize), ByteReader::Big);
        uint64_t length = box.U32();
        const uint32_t type = box.U32();
        uint64_t headerBytes = 8;
        if (length == 1) {
            if (headSize < 16)
                return false;
            length = box.U64();
            headerBytes = 16;
        } else if (length == 0) {
            length = uint64_t(size) - at;
        }
        if (length < headerBytes || length > uint64_t(size) - at)
            return false;
        if (type == 0x75756964 && length - headerBytes > 16 && length - headerBytes <= kMaxGeoBox) {
            std::vector<uint8_t> body(size_t(length - headerBytes));
            if (!file.Seek(int64_t(at + headerBytes), SEEK_SET) || !file.ReadExact(body.data(), int(body.size())))
                return false;
            if (std::memcmp(body.data(), kGeoJp2Uuid, 16) == 0)
                return WorldFromTiff(ByteReader(body.data() + 16, body.size() - 16), world);
        }
        at += length;
    }
    return false;
}

RasterEcw::RasterEcw(bool ecw)
{
    type = ecw ? TypeRasterEcw : TypeRasterJp2;
    geomType = kLayerGeomRaster;
}

RasterEcw::~RasterEcw() = default;

bool RasterEcw::Open()
{
    CallTrace trace("RasterEcw::Open");
    ReleaseBlocks();
    const char* source = Source.GetText();
    if (!source || !*source || !FileExists(source))
        return false;
    if (type == TypeRasterEcw) {
        LogMessage(LogWarning, "ECW rasters cannot be read on this system", source);
        return false;
    }
    fileView = std::make_unique<Platform::Jp2View>();
    if (fileView->Open(source) != 0)
        return false;
    const Platform::Jp2Info& info = fileView->GetInfo();
    if (info.width > kMaxSide || info.height > kMaxSide || int64_t(info.width) * info.bands > INT32_MAX) {
        LogMessage(LogWarning, "JPEG 2000 image too large", source);
        fileView.reset();
        return false;
    }
    bandCount = info.bands;
    width = info.width;
    height = info.height;
    dataType = RasterTypeByte;
    bitsPerSample = 8;
    lineBytes = width * bandCount;
    if (!LoadWorldFile("j2w") && BoundIsZero(bound)) {
        double world[6];
        if (ReadGeoJp2World(source, world))
            SetWorld(world[0], world[1], world[2], world[3], world[4], world[5]);
        else
            SetWorld(1, 0, 0, 0, -1, height);
    }
    FinishOpen();
    return true;
}

bool RasterEcw::LoadBlock(RasterBlock* block)
{
    CallTrace trace("RasterEcw::LoadBlock");
    if (!fileView || !fileView->IsOpen() || !block || block->owner != this)
        return false;
    const int level = block->level;
    if (level < 0 || level > 30 || block->originX < 0 || block->originY < 0)
        return false;
    const int endX = std::min(block->endX, width), endY = std::min(block->endY, height);
    const int w = endX > block->originX ? (endX - block->originX) >> level : 0;
    const int h = endY > block->originY ? (endY - block->originY) >> level : 0;
    const int mode = ColorMode.GetInt();
    // Relief modes show the Blue band, as the other readers do.
    std::vector<int> bands;
    switch (mode) {
    case 1:
    case 8:
    case 9:
    case 10:
    case 11:
        bands = {Blue.GetInt() - 1};
        break;
    case 2:
    case 4:
        bands = {Blue.GetInt() - 1, Green.GetInt() - 1, Red.GetInt() - 1};
        break;
    case 3: {
        const int all[6] = {Blue.GetInt() - 1, Green.GetInt() - 1, Red.GetInt() - 1,
            alphaBand < bandCount ? alphaBand - 1 : Red.GetInt() - 1, InputChannel1.GetInt() - 1,
            InputChannel2.GetInt() - 1};
        bands.assign(all, all + std::min(bandCount, 6));
        break;
    }
    case 5:
    case 6:
    case 7:
        bands = {InputChannel1.GetInt() - 1, InputChannel2.GetInt() - 1};
        break;
    default:
        return true;
    }
    if (w == 0 || h == 0)
        return true;
    const int spp = SamplesPerPixel();
    if (block->stride < int64_t(w) * spp || int64_t(h - 1) * block->stride + int64_t(w) * spp > block->data.GetCount())
        return false;
    if (fileView->SetView(bands, block->originX, block->originY, endX - 1, endY - 1, w, h) != 0)
        return false;
    // Three-band files: Red, Green, Blue channel order; others Blue first.
    const bool three = bandCount == 3;
    const int rgb[3] = {three ? 2 : 0, 1, three ? 0 : 2}, pair[2] = {1, 0}, single[1] = {0};
    const int* order = bands.size() == 3 ? rgb : bands.size() == 2 ? pair : single;
    const int count = int(std::min<size_t>(bands.size(), 3));
    for (int j = 0; j < h; ++j) {
        uint8_t* out = block->data.GetData() + int64_t(j) * block->stride;
        if ((mode == 3 ? fileView->ReadLineBgra(out) : fileView->ReadLinePixels(out, order, count)) != 0)
            return false;
    }
    return true;
}
