#include "raster/RasterRaw.h"

#include "foundation/ByteReader.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/WideString.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Larger images are refused before anything is sized from them.
constexpr int64_t kMaxSide = 1 << 24;

bool BoundIsZero(const double* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
}

// The Source path with its extension replaced (appended when it has none).
std::string WithExtension(const char* source, const char* ext)
{
    std::string path = source ? source : "";
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return path + "." + ext;
}

// The value after the separator: blanks skipped, up to a tab; a quoted value
// loses its quotes and honours backslash escapes.
std::string ValueOf(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    std::string value;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {
            if (*p == '\\' && p[1])
                ++p;
            value += *p;
        }
        return value;
    }
    while (*p && *p != '\t' && *p != '\r' && *p != '\n')
        value += *p++;
    return value;
}

double RealOf(const std::string& value)
{
    String text(value.c_str());
    double v = 0;
    text.SetCursor(0);
    text.ReadReal(v);
    return std::isfinite(v) ? v : 0;
}

int64_t IntOf(const std::string& value)
{
    String text(value.c_str());
    int v = 0;
    text.SetCursor(0);
    text.ReadInt(v);
    return v;
}

// The sizes fit, and the data file holds every line they promise.
bool SizesFit(int64_t w, int64_t h, int64_t bands, int64_t bits, int64_t offset, const char* dataPath)
{
    if (w <= 0 || h <= 0 || bands <= 0 || w > kMaxSide || h > kMaxSide || bands > 65535 || offset < 0)
        return false;
    const int64_t line = (w * bits + 7) / 8;
    const int64_t size = GetFileSize(dataPath);
    return size >= 0 && offset <= size && line * bands <= (size - offset) / h;
}

Layer* MakeBil(LayerGroup*)
{
    return new RasterBil();
}

Layer* MakeErs(LayerGroup*)
{
    return new RasterErs();
}

Layer* MakeLan(LayerGroup*)
{
    return new RasterLan();
}

} // namespace

RasterBil::RasterBil()
{
    type = TypeRasterBil;
    geomType = kLayerGeomRaster;
}

bool RasterBil::Open()
{
    const std::string header = WithExtension(Source.GetText(), "hdr");
    File file;
    if (!file.Open(header.c_str(), File::kRead | File::kText, kCodePageUtf8))
        return false;
    int64_t rows = -1, cols = -1, bands = -1, bits = -1, skip = 0;
    double xdim = 0, ydim = 0, ulx = 0, uly = 0;
    double nodata = noData;
    String line;
    while (file.ReadLine(line)) {
        const char* p = line.GetText();
        if (!p || !*p || std::strchr("#!%/", *p))
            continue;
        std::string key;
        while (*p && *p != ' ' && *p != '\t' && *p != '=')
            key += *p++;
        if (*p)
            ++p;
        const std::string value = ValueOf(p);
        const char* k = key.c_str();
        if (!strcasecmp(k, "NROWS"))
            rows = IntOf(value);
        else if (!strcasecmp(k, "NCOLS"))
            cols = IntOf(value);
        else if (!strcasecmp(k, "NBANDS"))
            bands = IntOf(value);
        else if (!strcasecmp(k, "NBITS"))
            bits = IntOf(value);
        else if (!strcasecmp(k, "XDIM"))
            xdim = RealOf(value);
        else if (!strcasecmp(k, "YDIM"))
            ydim = RealOf(value);
        else if (!strcasecmp(k, "ULXMAP"))
            ulx = RealOf(value);
        else if (!strcasecmp(k, "ULYMAP"))
            uly = RealOf(value);
        else if (!strcasecmp(k, "SKIPBYTES"))
            skip = IntOf(value);
        else if (!strcasecmp(k, "NODATA"))
            nodata = RealOf(value);
    }
    file.Close();
    if (rows < 0 || cols < 0 || bands < 0 || bits < 0)
        return false;
    int sampleType;
    if (bits == 8)
        sampleType = RasterTypeByte;
    else if (bits == 16)
        sampleType = RasterTypeInt16;
    else if (bits == 32)
        sampleType = RasterTypeFloat32;
    else
        return false;
    if (!SizesFit(cols, rows, bands, bits, skip, Source.GetText()))
        return false;
    width = static_cast<int32_t>(cols);
    height = static_cast<int32_t>(rows);
    bandCount = static_cast<int32_t>(bands);
    bitsPerSample = static_cast<int32_t>(bits);
    dataType = sampleType;
    headerOffset = static_cast<int32_t>(skip);
    bigEndian = false;
    noData = nodata;
    if (xdim != 0 && ydim != 0 && BoundIsZero(bound))
        SetWorld(xdim, 0, ulx - xdim / 2, 0, -ydim, uly + ydim / 2);
    LoadWorldFile("blw");
    return FinishOpen();
}

RasterErs::RasterErs()
{
    type = TypeRasterErs;
    geomType = kLayerGeomRaster;
}

bool RasterErs::Open()
{
    const char* source = Source.GetText();
    File file;
    if (!source || !file.Open(source, File::kRead | File::kText, kCodePageUtf8))
        return false;
    std::string data = WithExtension(source, "x");
    data.resize(data.size() - 2);
    const std::string folder = [&] {
        const std::string s(source);
        const size_t slash = s.find_last_of('/');
        return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
    }();
    enum { Header = 1, SetType = 2, DataKind = 4, Order = 8, Cell = 16, Lines = 32, Cells = 64, Bands = 128 };
    int seen = 0;
    int64_t rows = 0, cols = 0, bands = 0, offset = 0;
    int bits = 0, sampleType = 0;
    bool msb = false;
    double cellX = 0, cellY = 0, mapX = 0, mapY = 0, xdim = 1, ydim = 1, nodata = noData;
    String line;
    bool any = false;
    while (file.ReadLine(line)) {
        any = true;
        const char* p = line.GetText();
        if (!p || !*p || std::strchr("!#%/", *p))
            continue;
        while (*p == ' ' || *p == '\t')
            ++p;
        std::string key;
        while (*p && *p != ' ' && *p != '\t' && *p != '=')
            key += *p++;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '=')
            ++p;
        const std::string value = ValueOf(p);
        const char* k = key.c_str();
        const char* v = value.c_str();
        if (!strcasecmp(k, "DatasetHeader")) {
            seen |= Header;
        } else if (!strcasecmp(k, "DataFile")) {
            const size_t slash = value.find_last_of('/');
            data = folder + (slash == std::string::npos ? value : value.substr(slash + 1));
        } else if (!strcasecmp(k, "HeaderOffset")) {
            offset = IntOf(value);
        } else if (!strcasecmp(k, "DataSetType")) {
            if (strcasecmp(v, "ERStorage"))
                return false;
            seen |= SetType;
        } else if (!strcasecmp(k, "DataType")) {
            if (strcasecmp(v, "Raster"))
                return false;
            seen |= DataKind;
        } else if (!strcasecmp(k, "ByteOrder")) {
            if (!strcasecmp(v, "MSBFirst"))
                msb = true;
            else if (!strcasecmp(v, "LSBFirst"))
                msb = false;
            else
                return false;
            seen |= Order;
        } else if (!strcasecmp(k, "CellType")) {
            static const struct {
                const char* name;
                int type, bits;
            } cells[] = {{"Unsigned8BitInteger", RasterTypeByte, 8}, {"Signed8BitInteger", RasterTypeByte, 8},
                {"Signed16BitInteger", RasterTypeInt16, 16}, {"Unsigned16BitInteger", RasterTypeUInt16, 16},
                {"Signed32BitInteger", RasterTypeInt32, 32}, {"Unsigned32BitInteger", RasterTypeUInt32, 32},
                {"IEEE4ByteReal", RasterTypeFloat32, 32}, {"IEEE8ByteReal", RasterTypeFloat64, 64}};
            bool known = false;
            for (const auto& c : cells) {
                if (!strcasecmp(v, c.name)) {
                    sampleType = c.type;
                    bits = c.bits;
                    known = true;
                }
            }
            if (!known)
                return false;
            seen |= Cell;
        } else if (!strcasecmp(k, "NrOfLines")) {
            rows = IntOf(value);
            seen |= Lines;
        } else if (!strcasecmp(k, "NrOfCellsPerLine")) {
            cols = IntOf(value);
            seen |= Cells;
        } else if (!strcasecmp(k, "NrOfBands")) {
            bands = IntOf(value);
            seen |= Bands;
        } else if (!strcasecmp(k, "RegistrationCellX")) {
            cellX = RealOf(value);
        } else if (!strcasecmp(k, "RegistrationCellY")) {
            cellY = RealOf(value);
        } else if (!strcasecmp(k, "MetersX") || !strcasecmp(k, "Eastings")) {
            mapX = RealOf(value);
        } else if (!strcasecmp(k, "MetersY") || !strcasecmp(k, "Northings")) {
            mapY = RealOf(value);
        } else if (!strcasecmp(k, "Xdimension")) {
            xdim = RealOf(value);
        } else if (!strcasecmp(k, "Ydimension")) {
            ydim = RealOf(value);
        } else if (!strcasecmp(k, "NullValue") || !strcasecmp(k, "NullCellValue")) {
            nodata = RealOf(value);
        }
    }
    file.Close();
    if (!any || seen != 255 || offset > INT32_MAX)
        return false;
    if (!SizesFit(cols, rows, bands, bits, offset, data.c_str()))
        return false;
    dataFile.Assign(String(data.c_str()));
    width = static_cast<int32_t>(cols);
    height = static_cast<int32_t>(rows);
    bandCount = static_cast<int32_t>(bands);
    bitsPerSample = bits;
    dataType = sampleType;
    headerOffset = static_cast<int32_t>(offset);
    bigEndian = msb;
    noData = nodata;
    if (BoundIsZero(bound))
        SetWorld(xdim, 0, mapX - (cellX + 0.5) * xdim, 0, -ydim, mapY + (cellY + 0.5) * ydim);
    return FinishOpen();
}

RasterLan::RasterLan()
{
    type = TypeRasterLan;
    geomType = kLayerGeomRaster;
}

bool RasterLan::Open()
{
    const char* path = Source.GetText();
    File file;
    uint8_t bytes[128];
    if (!path || !file.Open(path, File::kRead, kCodePageUtf8) || !file.ReadExact(bytes, sizeof bytes))
        return false;
    file.Close();
    ByteReader reader(bytes, sizeof bytes, ByteReader::Little);
    reader.Seek(6);
    const int pack = reader.U16();
    const int bands = reader.U16();
    reader.Seek(16);
    const int32_t cols = reader.I32();
    const int32_t rows = reader.I32();
    reader.Seek(112);
    const double x0 = reader.F32();
    const double y0 = reader.F32();
    const double pw = reader.F32();
    const double ph = reader.F32();
    if (reader.Failed())
        return false;
    int bits;
    int sampleType;
    if (pack == 0)
        bits = 8, sampleType = RasterTypeByte;
    else if (pack == 1)
        bits = 4, sampleType = RasterTypeNibble;
    else if (pack == 2)
        bits = 16, sampleType = RasterTypeUInt16;
    else
        return false;
    if (!SizesFit(cols, rows, bands, bits, 128, path))
        return false;
    width = cols;
    height = rows;
    bandCount = bands;
    headerOffset = 128;
    // Nibbles are widened to a byte as they load, so the blocks and the
    // pixel readers see 8-bit samples.
    dataType = pack == 1 ? RasterTypeByte : sampleType;
    bitsPerSample = pack == 1 ? 8 : bits;
    nibbles = pack == 1;
    fileLineBytes = static_cast<int32_t>((int64_t(cols) * bits + 7) / 8);
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(pw) && std::isfinite(ph) && BoundIsZero(bound))
        SetWorld(pw, 0, x0 - pw / 2, 0, -ph, y0 + ph / 2);
    const bool ok = FinishOpen();
    lineBytes = fileLineBytes;
    return ok;
}

bool RasterLan::LoadBlock(RasterBlock* block)
{
    if (!nibbles)
        return LayerRaster::LoadBlock(block);
    // Four-bit file: expand each nibble, the high one first, into a byte.
    if (!block || block->owner != this)
        return false;
    const int samples = SamplesPerPixel();
    int bands[4];
    const int mode = ColorMode.GetInt();
    if (samples == 1) {
        bands[0] = Blue.GetInt() - 1;
    } else if (samples == 2) {
        bands[0] = InputChannel1.GetInt() - 1;
        bands[1] = InputChannel2.GetInt() - 1;
    } else {
        bands[0] = Blue.GetInt() - 1;
        bands[1] = Green.GetInt() - 1;
        bands[2] = Red.GetInt() - 1;
        if (mode == 3)
            bands[3] = alphaBand < bandCount ? alphaBand - 1 : bands[2];
    }
    for (int k = 0; k < samples; ++k) {
        if (bands[k] < 0 || bands[k] >= bandCount)
            return false;
    }
    const int step = 1 << block->level;
    const int64_t firstByte = block->originX / 2;
    const int64_t n = (int64_t(block->endX) + 1) / 2 - firstByte;
    if (n <= 0 || n > lineBuffer.GetCount())
        return false;
    File file;
    if (!file.Open(Source.GetText(), File::kRead, kCodePageUtf8))
        return false;
    uint8_t* out = block->data.GetData();
    for (int64_t l = block->originY; l < block->endY; l += step, out += block->stride) {
        for (int k = 0; k < samples; ++k) {
            const int64_t offset = int64_t(headerOffset) + int64_t(fileLineBytes) * (l * bandCount + bands[k]) + firstByte;
            if (!file.Seek(offset, SEEK_SET) || !file.ReadExact(lineBuffer.GetData(), static_cast<int>(n)))
                return false;
            uint8_t* to = out + k;
            for (int64_t x = block->originX; x < block->endX; x += step, to += samples) {
                const uint8_t byte = lineBuffer[static_cast<int>(x / 2 - firstByte)];
                *to = (x & 1) ? byte & 0x0F : byte >> 4;
            }
        }
    }
    return true;
}

void RegisterRasterClasses()
{
    RegisterLayerClass("RasterBil", MakeBil, TypeRasterBil);
    RegisterLayerClass("RasterErs", MakeErs, TypeRasterErs);
    RegisterLayerClass("RasterLan", MakeLan, TypeRasterLan);
}
