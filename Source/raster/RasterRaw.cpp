#include "raster/RasterRaw.h"

#include "foundation/ByteReader.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WideString.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "raster/RasterEcw.h"
#include "raster/RasterJpeg.h"
#include "raster/RasterPicture.h"
#include "raster/RasterPng.h"
#include "raster/RasterTif.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

// Text headers are small; anything larger, or a line running past this,
// is not a header and is refused before it is read into memory.
constexpr int64_t kMaxHeaderBytes = 4 << 20;
constexpr int kMaxHeaderLine = 256 << 10;

// Opens a text header of a sensible size; false for no path, a huge file or
// one that does not open.
bool OpenHeader(const char* path, File& file)
{
    const int64_t size = path ? GetFileSize(path) : -1;
    return size >= 0 && size <= kMaxHeaderBytes && file.Open(path, File::kRead | File::kText, kCodePageUtf8);
}

// What a text header says of its data file's samples.
struct RawLayout {
    int64_t cols = 0, rows = 0, bands = 0, offset = 0;
    int bits = 0, sampleType = 0;
    bool msb = false;
};

// The start every header-and-data open shares: the header opened, and the
// data file's default path (the header's without its extension).
bool OpenHeaderOf(const char* source, File& file, std::string& dataStem)
{
    if (!OpenHeader(source, file))
        return false;
    dataStem = WithExtension(source, "x");
    dataStem.resize(dataStem.size() - 2);
    return true;
}

// The end they share: the sizes checked against the data file and taken.
bool TakeLayout(LayerRaster& layer, const RawLayout& l, const String& dataPath)
{
    if (l.bits == 0 || l.offset > INT32_MAX || !SizesFit(l.cols, l.rows, l.bands, l.bits, l.offset, dataPath.GetText()))
        return false;
    layer.dataFile.Assign(dataPath);
    layer.width = static_cast<int32_t>(l.cols);
    layer.height = static_cast<int32_t>(l.rows);
    layer.bandCount = static_cast<int32_t>(l.bands);
    layer.bitsPerSample = l.bits;
    layer.dataType = l.sampleType;
    layer.headerOffset = static_cast<int32_t>(l.offset);
    layer.bigEndian = l.msb;
    return true;
}

// The key of a header line up to a blank, tab or '=', then blanks and at
// most one '=' skipped; the value follows (ValueOf).
const char* SplitErsLine(const char* p, std::string& key)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    key.clear();
    while (*p && *p != ' ' && *p != '\t' && *p != '=')
        key += *p++;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '=')
        ++p;
    return p;
}

std::string Trimmed(const std::string& text)
{
    size_t a = 0;
    size_t b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
        --b;
    return text.substr(a, b - a);
}

// The items of a brace value, split at ',' with their blanks trimmed.
std::vector<std::string> BraceItems(const std::string& value)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        items.push_back(Trimmed(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

Layer* MakeJpeg(LayerGroup*)
{
    return new RasterJpeg();
}

Layer* MakeEnvi(LayerGroup*)
{
    return new RasterENVI();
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
    if (!OpenHeader(header.c_str(), file))
        return false;
    int64_t rows = -1, cols = -1, bands = -1, bits = -1, skip = 0;
    double xdim = 0, ydim = 0, ulx = 0, uly = 0;
    double nodata = noData;
    String line;
    while (file.ReadLine(line)) {
        if (line.GetLength() > kMaxHeaderLine)
            return false;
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
    std::string data;
    if (!OpenHeaderOf(source, file, data))
        return false;
    const std::string folder = [&] {
        const std::string s(source);
        const size_t slash = s.find_last_of('/');
        return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
    }();
    enum { Header = 1, SetType = 2, DataKind = 4, Order = 8, Cell = 16, Lines = 32, Cells = 64, Bands = 128 };
    int seen = 0;
    RawLayout l;
    double cellX = 0, cellY = 0, mapX = 0, mapY = 0, xdim = 1, ydim = 1, nodata = noData;
    String line;
    bool any = false;
    while (file.ReadLine(line)) {
        any = true;
        if (line.GetLength() > kMaxHeaderLine)
            return false;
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
            l.offset = IntOf(value);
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
                l.msb = true;
            else if (!strcasecmp(v, "LSBFirst"))
                l.msb = false;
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
                    l.sampleType = c.type;
                    l.bits = c.bits;
                    known = true;
                }
            }
            if (!known)
                return false;
            seen |= Cell;
        } else if (!strcasecmp(k, "NrOfLines")) {
            l.rows = IntOf(value);
            seen |= Lines;
        } else if (!strcasecmp(k, "NrOfCellsPerLine")) {
            l.cols = IntOf(value);
            seen |= Cells;
        } else if (!strcasecmp(k, "NrOfBands")) {
            l.bands = IntOf(value);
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
    if (!any || seen != 255 || !TakeLayout(*this, l, String(data.c_str())))
        return false;
    noData = nodata;
    // The registration cell's outer corner lies at the registration
    // coordinates, as ER Mapper and GDAL place it.
    if (BoundIsZero(bound))
        SetWorld(xdim, 0, mapX - cellX * xdim, 0, -ydim, mapY + cellY * ydim);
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

bool RasterErs::BuildMetadata()
{
    LayerRaster::BuildMetadata();
    metadataText.Append("\n_____________\nERS HEADER FILE:\n\n");
    const char* source = Source.GetText();
    File file;
    if (!OpenHeader(source, file))
        return false;
    String line;
    std::string key;
    while (file.ReadLine(line)) {
        const char* p = line.GetText();
        if (!p || !*p)
            continue;
        const std::string value = ValueOf(SplitErsLine(p, key));
        metadataText.Append(key.c_str());
        metadataText.Append("= ");
        metadataText.Append(value.c_str());
        metadataText.AppendChar('\n');
    }
    return true;
}

RasterENVI::RasterENVI()
{
    type = TypeRasterENVI;
    geomType = kLayerGeomRaster;
}

bool RasterENVI::Open()
{
    const char* source = Source.GetText();
    File file;
    std::string data;
    if (!OpenHeaderOf(source, file, data))
        return false;
    String found = FindCompanionFile(data.c_str());
    if (found.IsEmpty())
        found = FindCompanionFile((data + ".bsq").c_str());
    if (found.IsEmpty() || FileExists(found.GetText()) != 1) {
        LogMessage(LogWarning, "Unknown ENVI raster file", source);
        return false;
    }
    String line;
    if (!file.ReadLine(line) || strcasecmp(Trimmed(line.GetText() ? line.GetText() : "").c_str(), "ENVI") != 0)
        return false;

    headerEntries.Clear();
    while (file.ReadLine(line)) {
        const char* p = line.GetText();
        if (!p || !*p)
            continue;
        if (line.GetLength() > kMaxHeaderLine)
            return false;
        std::string key;
        while (*p && *p != '=' && *p != '\t')
            key += *p++;
        if (*p)
            ++p;
        key = Trimmed(key);
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '=')
            ++p;
        std::string value = ValueOf(p);
        if (value.find('{') != std::string::npos) {
            bool closed = value.find('}') != std::string::npos;
            while (!closed && file.ReadLine(line)) {
                const char* q = line.GetText() ? line.GetText() : "";
                while (*q == ' ' || *q == '\t')
                    ++q;
                std::string more;
                while (*q && *q != '\t' && *q != '\r')
                    more += *q++;
                closed = more.find('}') != std::string::npos;
                if (value.size() + more.size() > size_t(kMaxHeaderLine))
                    return false;
                value += more;
                if (!closed)
                    value += '\n';
            }
            // A brace never closed is no header at all.
            if (!closed)
                return false;
            value = value.size() < 2 ? std::string() : value.substr(1, value.size() - 2);
        }
        if (!headerEntries.Add(Entry{String(key.c_str()), String(value.c_str())}))
            return false;
    }
    file.Close();

    RawLayout l;
    uint8_t layout = 0;
    double xs = 1, ys = 1, refCol = 1, refRow = 1, mapX = 0, mapY = 0, nodata = noData;
    for (const Entry& entry : headerEntries) {
        const char* k = entry.key.GetText() ? entry.key.GetText() : "";
        const std::string value = Trimmed(entry.value.GetText() ? entry.value.GetText() : "");
        const char* v = value.c_str();
        if (!strcasecmp(k, "samples")) {
            l.cols = IntOf(value);
        } else if (!strcasecmp(k, "lines")) {
            l.rows = IntOf(value);
        } else if (!strcasecmp(k, "bands")) {
            l.bands = IntOf(value);
        } else if (!strcasecmp(k, "header offset")) {
            l.offset = IntOf(value);
        } else if (!strcasecmp(k, "data type")) {
            static const struct {
                const char* code;
                int type, bits;
            } types[] = {{"1", RasterTypeByte, 8}, {"2", RasterTypeInt16, 16}, {"12", RasterTypeUInt16, 16},
                {"3", RasterTypeInt32, 32}, {"13", RasterTypeUInt32, 32}, {"4", RasterTypeFloat32, 32},
                {"5", RasterTypeFloat64, 64}};
            bool known = false;
            for (const auto& t : types) {
                if (value == t.code) {
                    l.sampleType = t.type;
                    l.bits = t.bits;
                    known = true;
                }
            }
            // Complex samples (6) and type 7 have no reading here.
            if (!known) {
                LogMessage(LogWarning, "Unsupported ENVI data type", source);
                return false;
            }
        } else if (!strcasecmp(k, "interleave")) {
            if (!strcasecmp(v, "bip")) {
                LogMessage(LogWarning, "Unsupported ENVI raster byte order", source);
                return false;
            }
            if (!strcasecmp(v, "bsq"))
                layout = 0;
            else if (!strcasecmp(v, "bil"))
                layout = 1;
        } else if (!strcasecmp(k, "byte order")) {
            if (value == "0")
                l.msb = false;
            else if (value == "1")
                l.msb = true;
            else
                return false;
        } else if (!strcasecmp(k, "data ignore value")) {
            nodata = !strcasecmp(v, "NaN") ? 0 : RealOf(value);
        } else if (!strcasecmp(k, "pixel size")) {
            const std::vector<std::string> items = BraceItems(value);
            if (items.size() >= 2) {
                xs = RealOf(items[0]);
                ys = RealOf(items[1]);
            }
        } else if (!strcasecmp(k, "map info")) {
            const std::vector<std::string> items = BraceItems(value);
            if (items.size() >= 7) {
                refCol = RealOf(items[1]);
                refRow = RealOf(items[2]);
                mapX = RealOf(items[3]);
                mapY = RealOf(items[4]);
                xs = RealOf(items[5]);
                ys = RealOf(items[6]);
            }
        } else if (!strcasecmp(k, "file compression")) {
            LogMessage(LogWarning, "Unsupported ENVI compressed file", source);
            return false;
        }
    }
    if (!TakeLayout(*this, l, found))
        return false;
    interleave = layout;
    noData = nodata;
    // The reference pixel counts from 1 and names the outer corner of the
    // pixel, as ENVI and GDAL place it.
    if (BoundIsZero(bound))
        SetWorld(xs, 0, mapX - (refCol - 1) * xs, 0, -ys, mapY + (refRow - 1) * ys);
    return FinishOpen();
}

bool RasterENVI::LoadBlock(RasterBlock* block)
{
    if (interleave == 1)
        return LayerRaster::LoadBlock(block);
    if (!block || block->owner != this || bitsPerSample < 8 || bitsPerSample % 8 != 0)
        return false;
    int bands[4];
    const int count = BlockBands(bands);
    if (count == 0)
        return false;
    const int s = bitsPerSample / 8;
    const int step = 1 << block->level;
    const int64_t plane = int64_t(s) * width * height;
    const int64_t n = (int64_t(block->endX - block->originX) * bitsPerSample + 7) / 8;
    const int64_t first = int64_t(block->originX) * bitsPerSample / 8;
    if (n <= 0 || n > lineBuffer.GetCount() || int64_t(block->stride) * blockHeight > block->data.GetCount())
        return false;
    const char* path = !dataFile.IsEmpty() ? dataFile.GetText() : Source.GetText();
    File file;
    if (!path || !file.Open(path, File::kRead, kCodePageUtf8))
        return false;
    const bool swap = bigEndian && s > 1 && std::endian::native == std::endian::little;
    for (int k = 0; k < count; ++k) {
        uint8_t* line = block->data.GetData();
        for (int64_t y = block->originY; y < block->endY; y += step, line += block->stride) {
            const int64_t at = int64_t(headerOffset) + bands[k] * plane + y * lineBytes + first;
            if (!file.Seek(at, SEEK_SET) || !file.ReadExact(lineBuffer.GetData(), static_cast<int>(n)))
                return false;
            const uint8_t* from = lineBuffer.GetData();
            uint8_t* to = line + k * s;
            for (int x = block->originX; x < block->endX; x += step) {
                std::memcpy(to, from, s);
                if (swap)
                    std::reverse(to, to + s);
                to += count * s;
                from += int64_t(step) * s;
            }
        }
    }
    return true;
}

bool RasterENVI::BuildMetadata()
{
    LayerRaster::BuildMetadata();
    metadataText.Append("\n______________\nENVI HEADER FILE:\n\n");
    const char* source = Source.GetText();
    File file;
    if (!OpenHeader(source, file))
        return false;
    String line;
    if (!file.ReadLine(line) || strcasecmp(Trimmed(line.GetText() ? line.GetText() : "").c_str(), "ENVI") != 0)
        return false;
    while (file.ReadLine(line)) {
        if (line.GetLength() == 0)
            continue;
        metadataText.Append(line.GetText());
        metadataText.AppendChar('\n');
    }
    return true;
}

void RegisterRasterClasses()
{
    RegisterLayerClass("RasterENVI", MakeEnvi, TypeRasterENVI);
    RegisterLayerClass("RasterJpg", MakeJpeg, TypeRasterJpg);
    RegisterLayerClass("RasterBil", MakeBil, TypeRasterBil);
    RegisterLayerClass("RasterErs", MakeErs, TypeRasterErs);
    RegisterLayerClass("RasterLan", MakeLan, TypeRasterLan);
    RegisterLayerClass("RasterPng", [](LayerGroup*) -> Layer* { return new RasterPng; }, TypeRasterPng);
    RegisterLayerClass("RasterTif", [](LayerGroup*) -> Layer* { return new RasterTif; }, TypeRasterTif);
    RegisterLayerClass("RasterEcw", [](LayerGroup*) -> Layer* { return new RasterEcw(true); }, TypeRasterEcw);
    RegisterLayerClass("RasterJp2", [](LayerGroup*) -> Layer* { return new RasterEcw(false); }, TypeRasterJp2);
    RegisterPictureMakers();
}
