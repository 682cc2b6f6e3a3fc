#include "forestry/Lumber.h"

#include "forestry/Forestry.h"
#include "forestry/TreeSpecies.h"
#include "forestry/TreeVol.h"
#include "foundation/AppGlobals.h"
#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "stock/StockRecords.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;

// The file's bytes gathered in a fixed block handed on whenever it fills:
// a large parcel is never held whole in memory, where each save would
// first fault in tens of megabytes of fresh pages.
class LumberByteStream {
public:
    explicit LumberByteStream(const std::function<bool(const char*, size_t)>& write)
        : m_write(write), m_buf(new char[kSize])
    {
    }

    // Room for n more bytes (n up to the block size); false once a write
    // failed.
    bool Room(size_t n)
    {
        if (kSize - m_len >= n)
            return !m_failed;
        return Flush();
    }
    void Short(int v)
    {
        m_buf[m_len++] = char(v & 0xFF);
        m_buf[m_len++] = char((v >> 8) & 0xFF);
    }
    void Real(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            m_buf[m_len++] = char((bits >> (8 * i)) & 0xFF);
    }
    // n bytes that Room made space for.
    void Raw(const char* data, size_t n)
    {
        std::memcpy(m_buf.get() + m_len, data, n);
        m_len += n;
    }
    // The text with its zero byte.
    bool Text(const char* text)
    {
        const size_t n = std::strlen(text) + 1;
        if (n > kSize) {
            // Longer than a block: handed on straight.
            if (!Flush())
                return false;
            m_failed = !m_write(text, n);
            return !m_failed;
        }
        if (!Room(n))
            return false;
        Raw(text, n);
        return true;
    }
    bool Flush()
    {
        if (!m_failed && m_len > 0)
            m_failed = !m_write(m_buf.get(), m_len);
        m_len = 0;
        return !m_failed;
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    const std::function<bool(const char*, size_t)>& m_write;
    std::unique_ptr<char[]> m_buf;
    size_t m_len = 0;
    bool m_failed = false;
};

// A text up to its zero byte; false (reader failed) when none follows.
bool ReadText(ByteReader& in, String& out)
{
    const uint8_t* at = in.Data() + in.Position();
    const void* zero = std::memchr(at, 0, in.Remaining());
    if (!zero) {
        in.Skip(in.Remaining() + 1);
        return false;
    }
    const size_t n = size_t(static_cast<const uint8_t*>(zero) - at);
    // The text ends at the zero byte found: it is read in place.
    out.Set(reinterpret_cast<const char*>(at));
    return in.Skip(n + 1);
}

// The smallest item: id and product empty, no entries.
constexpr size_t kMinItemBytes = 1 + 2 + 1 + 2 * 4 + 8 * 4 + 2;
constexpr size_t kMinRecBytes = 3 + 2 + 8 + 2;

constexpr int64_t kMaxLumberFileBytes = int64_t(1) << 30;

} // namespace

LumberItem::LumberItem()
{
    NewGuid(id);
}

void LumberItem::CopyValues(const LumberItem& other)
{
    if (this != &other) {
        species = other.species;
        product = other.product;
        pileNumber = other.pileNumber;
        recordingType = other.recordingType;
        diameterPlace = other.diameterPlace;
        diameter = other.diameter;
        length = other.length;
        pileLength = other.pileLength;
        pileHeight = other.pileHeight;
        volume = other.volume;
        diameterEntries = other.diameterEntries;
    }
    NewGuid(id);
}

void LumberItem::CalcVolume()
{
    switch (recordingType) {
    case LumberManual:
        return;
    case LumberPile:
        volume = CalcPileVolume(length, pileLength, pileHeight);
        return;
    case LumberGroupped:
        volume = CalcGrouppedVolume(species.GetText(), diameterEntries, length, diameterPlace);
        return;
    default:
        volume = CalcLogVolume(species.GetText(), diameter, length, diameterPlace);
    }
}

void LumberRec::Set(const char* recName, const char* parcel, const char* company, const char* permission, int mode,
    double when)
{
    name.Set(recName ? recName : "");
    parcelId.Set(parcel ? parcel : "");
    loggingCompany.Set(company ? company : "");
    harvestPermission.Set(permission ? permission : "");
    harvestMode = mode;
    date = when == 0 ? GetNowTime() : when;
}

void LumberRec::Assign(const LumberRec& other)
{
    if (this == &other)
        return;
    const bool keep = isNew;
    *this = other;
    isNew = keep;
}

bool LumberRec::AddItem(const LumberItem& item)
{
    if (items.size() >= size_t(LumberMaxCount))
        return false;
    LumberItem copy;
    copy.CopyValues(item);
    copy.isNew = false;
    items.push_back(std::move(copy));
    return true;
}

double LumberRec::SumVolume() const
{
    double sum = 0;
    for (const LumberItem& item : items)
        sum += item.volume;
    return sum;
}

namespace {

// The taper triple of a species text (short code, else name); none when
// no row carries it.
const double* TaperOf(const char* species)
{
    const TreeSpecies* row = FindTreeSpecies(species);
    return row ? Stock::LogTaper(row->firstCode) : nullptr;
}

// One log with the species' taper already found (none: 0 at the top).
double LogVolume(const double* taper, int diameter, double length, int diameterPlace)
{
    const double c = diameter / 100.0;
    if (diameterPlace == 0)
        return c * c * kPi * 0.25 * length;
    if (diameterPlace != 1 || !taper)
        return 0;
    const double t = c < 0.32 ? taper[0] : c < 0.52 ? taper[1] : taper[2];
    const double b = c + t * length;
    return (b * b * kPi * 0.125 + c * c * kPi * 0.125) * length;
}

} // namespace

double CalcLogVolume(const char* species, int diameter, double length, int diameterPlace)
{
    // The middle rule needs no species.
    return LogVolume(diameterPlace == 1 ? TaperOf(species) : nullptr, diameter, length, diameterPlace);
}

double LumberPileFactor()
{
    // Before the module defined its properties the default holds.
    if (Forestry::PileFactor.type == ValueNone)
        return 0.5882;
    return Forestry::PileFactor.GetReal();
}

double CalcPileVolume(double length, double pileLength, double pileHeight)
{
    return length * pileLength * pileHeight * LumberPileFactor();
}

double CalcGrouppedVolume(const char* species, const std::vector<DiameterEntry>& entries, double length,
    int diameterPlace)
{
    // The species is looked up once for all the classes.
    const double* taper = diameterPlace == 1 && !entries.empty() ? TaperOf(species) : nullptr;
    double sum = 0;
    for (const DiameterEntry& e : entries)
        sum += LogVolume(taper, e.diameter, length, diameterPlace) * e.count;
    return sum;
}

namespace {

// The file's size; false when a count does not fit its 16 bits.
bool LumberCountsFit(const std::vector<LumberRec>& recs, size_t& size)
{
    if (recs.size() > size_t(LumberMaxCount))
        return false;
    size = std::strlen(LumberRecMagic) + 3;
    for (const LumberRec& r : recs) {
        if (r.items.size() > size_t(LumberMaxCount))
            return false;
        size += kMinRecBytes + size_t(r.name.GetLength() + r.loggingCompany.GetLength() + r.harvestPermission.GetLength());
        for (const LumberItem& item : r.items) {
            if (item.diameterEntries.size() > size_t(LumberMaxCount))
                return false;
            size += kMinItemBytes + size_t(item.id.GetLength() + item.product.GetLength())
                + 4 * item.diameterEntries.size();
        }
    }
    return true;
}

// Fixed bytes of a record after its texts, and of an item besides its
// texts and entries.
constexpr size_t kRecTailBytes = 2 + 8 + 2;
constexpr size_t kItemFixedBytes = 2 + 2 * 4 + 8 * 4 + 2;

bool StreamLumberRecs(const std::vector<LumberRec>& recs, const std::function<bool(const char*, size_t)>& write)
{
    LumberByteStream out(write);
    // The header line, then the record count.
    const size_t magic = std::strlen(LumberRecMagic);
    if (!out.Room(magic + 3))
        return false;
    out.Raw(LumberRecMagic, magic);
    out.Raw("\n", 1);
    out.Short(int(recs.size()));
    for (const LumberRec& r : recs) {
        if (!out.Text(r.name.GetText()) || !out.Text(r.loggingCompany.GetText())
            || !out.Text(r.harvestPermission.GetText()) || !out.Room(kRecTailBytes))
            return false;
        out.Short(r.harvestMode);
        out.Real(r.date);
        out.Short(int(r.items.size()));
        for (const LumberItem& item : r.items) {
            if (!out.Text(item.id.GetText()) || !out.Room(2))
                return false;
            out.Short(TreeSpeciesFileCode(item.species.GetText()));
            if (!out.Text(item.product.GetText()) || !out.Room(kItemFixedBytes))
                return false;
            out.Short(item.pileNumber);
            out.Short(item.recordingType);
            out.Short(item.diameterPlace);
            out.Short(item.diameter);
            out.Real(item.length);
            out.Real(item.pileLength);
            out.Real(item.pileHeight);
            out.Real(item.volume);
            out.Short(int(item.diameterEntries.size()));
            for (const DiameterEntry& e : item.diameterEntries) {
                if (!out.Room(4))
                    return false;
                out.Short(e.diameter);
                out.Short(e.count);
            }
        }
    }
    return out.Flush();
}

} // namespace

bool EncodeLumberRecs(const std::vector<LumberRec>& recs, std::string& out)
{
    size_t size = 0;
    if (!LumberCountsFit(recs, size))
        return false;
    std::string bytes;
    bytes.reserve(size);
    const std::function<bool(const char*, size_t)> append = [&bytes](const char* data, size_t n) {
        bytes.append(data, n);
        return true;
    };
    if (!StreamLumberRecs(recs, append))
        return false;
    out = std::move(bytes);
    return true;
}

bool DecodeLumberRecs(const uint8_t* data, size_t size, const char* parcelId, std::vector<LumberRec>& out)
{
    out.clear();
    // The header ends at a blank, a tab, a line feed or a zero byte.
    size_t end = 0;
    while (end < size && data[end] != ' ' && data[end] != '\t' && data[end] != '\n' && data[end] != 0)
        ++end;
    if (end == size)
        return false;
    const String word(std::string(reinterpret_cast<const char*>(data), end).c_str());
    if (!(word == LumberRecMagic))
        return false;
    ByteReader in(data + end + 1, size - end - 1);
    const int count = in.I16();
    // Every record takes some bytes: a count beyond the file sizes nothing.
    if (in.Failed() || count < 0 || !in.Has(size_t(count) * kMinRecBytes))
        return false;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        LumberRec r;
        r.parcelId.Set(parcelId ? parcelId : "");
        ReadText(in, r.name);
        ReadText(in, r.loggingCompany);
        ReadText(in, r.harvestPermission);
        r.harvestMode = in.I16();
        r.date = in.F64();
        const int items = in.I16();
        if (in.Failed() || items < 0 || !in.Has(size_t(items) * kMinItemBytes))
            return false;
        r.items.resize(size_t(items));
        for (LumberItem& item : r.items) {
            ReadText(in, item.id);
            item.species.Set(TreeSpeciesTextOfCode(in.I16()));
            ReadText(in, item.product);
            item.pileNumber = in.I16();
            item.recordingType = in.I16();
            item.diameterPlace = in.I16();
            item.diameter = in.I16();
            item.length = in.F64();
            item.pileLength = in.F64();
            item.pileHeight = in.F64();
            item.volume = in.F64();
            const int entries = in.I16();
            if (in.Failed() || entries < 0 || !in.Has(size_t(entries) * 4))
                return false;
            // The room was checked above: the pairs are read straight.
            item.diameterEntries.resize(size_t(entries));
            const uint8_t* p = in.Data() + in.Position();
            for (DiameterEntry& e : item.diameterEntries) {
                e.diameter = int16_t(uint16_t(p[0] | (p[1] << 8)));
                e.count = int16_t(uint16_t(p[2] | (p[3] << 8)));
                p += 4;
            }
            in.Skip(size_t(entries) * 4);
            if (entries > 0)
                item.CalcVolume();
        }
        if (in.Failed())
            return false;
        out.push_back(std::move(r));
    }
    return true;
}

bool WriteLumberRecFile(const char* path, const std::vector<LumberRec>& recs)
{
    CallTrace trace("WriteLumberRecFile");
    // Every count is checked before the temporary file is made.
    size_t size = 0;
    if (!path || !*path || !LumberCountsFit(recs, size))
        return false;
    return WriteForestryFileBy(path, [&recs](const std::function<bool(const char*, size_t)>& write) {
        return StreamLumberRecs(recs, write);
    });
}

bool ReadLumberRecFile(const char* path, const char* parcelId, std::vector<LumberRec>& out)
{
    CallTrace trace("ReadLumberRecFile");
    out.clear();
    std::string bytes;
    if (!ReadForestryFile(path, kMaxLumberFileBytes, bytes))
        return false;
    return DecodeLumberRecs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parcelId, out);
}
