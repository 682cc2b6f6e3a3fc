#include "forestry/BasalFile.h"

#include "forestry/TreeVol.h"
#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"

#include <algorithm>
#include <cstring>

namespace {

// A photo path can be long, but a file beyond this is not a basal file.
constexpr int64_t kMaxBasalFileBytes = 256LL * 1024 * 1024;
// The fewest bytes a record can take: what a count may promise at most.
constexpr size_t kBasalMeasureBytes = 6;
constexpr size_t kBasalPhotoBytes = 5;
constexpr size_t kBasalBandBytes = 34;

void BasalShort(std::string& out, int v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void BasalReal(std::string& out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char((bits >> (8 * i)) & 0xFF));
}

bool BasalCountsFit(const std::vector<BasalMeasure>& measures)
{
    if (measures.size() > size_t(BasalMaxCount))
        return false;
    for (const BasalMeasure& m : measures) {
        if (m.photos.size() > size_t(BasalMaxCount))
            return false;
        for (const BasalPhoto& p : m.photos) {
            if (p.bands.size() > size_t(BasalMaxCount))
                return false;
        }
    }
    return true;
}

} // namespace

bool EncodeBasalMeasures(const std::vector<BasalMeasure>& measures, std::string& out)
{
    if (!BasalCountsFit(measures))
        return false;
    std::string bytes(BasalFileMagic);
    bytes.push_back('\n');
    BasalShort(bytes, int(measures.size()));
    for (const BasalMeasure& m : measures) {
        BasalShort(bytes, m.year);
        BasalShort(bytes, m.serial);
        BasalShort(bytes, int(m.photos.size()));
        for (const BasalPhoto& p : m.photos) {
            bytes.append(p.path.GetText());
            bytes.push_back('\0');
            BasalShort(bytes, p.standPoint);
            BasalShort(bytes, int(p.bands.size()));
            for (const BasalBand& b : p.bands) {
                BasalReal(bytes, b.x1);
                BasalReal(bytes, b.y1);
                BasalReal(bytes, b.x2);
                BasalReal(bytes, b.y2);
                BasalShort(bytes, BasalSpeciesCode(b.species.GetText()));
            }
        }
    }
    out = std::move(bytes);
    return true;
}

bool DecodeBasalMeasures(const uint8_t* data, size_t size, const char* parcelId, std::vector<BasalMeasure>& out)
{
    out.clear();
    // The first line is the magic text alone.
    size_t end = 0;
    while (end < size && data[end] != ' ' && data[end] != '\t' && data[end] != '\n' && data[end] != 0)
        ++end;
    if (end == size || data[end] != '\n')
        return false;
    const String word(std::string(reinterpret_cast<const char*>(data), end).c_str());
    if (!(word == BasalFileMagic))
        return false;
    ByteReader in(data + end + 1, size - end - 1);
    const int count = in.I16();
    if (in.Failed() || count < 0)
        return false;
    // Room only for what the bytes can hold; a cut file keeps its whole
    // measurements.
    out.reserve(std::min(size_t(count), in.Remaining() / kBasalMeasureBytes));
    for (int i = 0; i < count; ++i) {
        BasalMeasure m;
        m.name.Set(parcelId ? parcelId : "");
        m.year = in.I16();
        m.serial = in.I16();
        const int photos = in.I16();
        if (in.Failed() || photos < 0 || !in.Has(size_t(photos) * kBasalPhotoBytes))
            return false;
        m.photos.resize(size_t(photos));
        for (BasalPhoto& p : m.photos) {
            const uint8_t* start = in.Data() + in.Position();
            const void* zero = std::memchr(start, 0, in.Remaining());
            if (!zero)
                return false;
            const size_t length = size_t(static_cast<const uint8_t*>(zero) - start);
            p.path.Set(std::string(reinterpret_cast<const char*>(start), length).c_str());
            in.Skip(length + 1);
            p.standPoint = in.I16();
            const int bands = in.I16();
            if (in.Failed() || bands < 0 || !in.Has(size_t(bands) * kBasalBandBytes))
                return false;
            p.bands.resize(size_t(bands));
            for (BasalBand& b : p.bands) {
                b.x1 = in.F64();
                b.y1 = in.F64();
                b.x2 = in.F64();
                b.y2 = in.F64();
                b.species.Set(BasalSpeciesOfCode(in.I16()));
            }
        }
        if (in.Failed())
            return false;
        out.push_back(std::move(m));
    }
    return true;
}

bool WriteBasalFile(const char* path, const std::vector<BasalMeasure>& measures)
{
    CallTrace trace("WriteBasalFile");
    std::string bytes;
    if (!path || !*path || !EncodeBasalMeasures(measures, bytes))
        return false;
    return WriteForestryFile(path, bytes);
}

bool ReadBasalFile(const char* path, const char* parcelId, std::vector<BasalMeasure>& out)
{
    CallTrace trace("ReadBasalFile");
    out.clear();
    std::string bytes;
    if (!ReadForestryFile(path, kMaxBasalFileBytes, bytes))
        return false;
    return DecodeBasalMeasures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parcelId, out)
        || FailDamagedForestryFile(path, out.size());
}
