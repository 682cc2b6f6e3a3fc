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

double GrouppedVolumeWith(const double* taper, const std::vector<DiameterEntry>& entries, double length,
    int diameterPlace)
{
    double sum = 0;
    for (const DiameterEntry& e : entries)
        sum += LogVolume(taper, e.diameter, length, diameterPlace) * e.count;
    return sum;
}

} // namespace

double CalcLogVolume(const char* species, int diameter, double length, int diameterPlace)
{
    // The middle rule needs no species.
    return LogVolume(diameterPlace == 1 ? TaperOf(species) : nullptr, diameter, length, diameterPlace);
}

double LumberPileFactor()
{
    return Forestry::StackFactor();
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
    return GrouppedVolumeWith(taper, entries, length, diameterPlace);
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

namespace {

// The whole file in memory read through the checked reader.
class LumberMemorySource {
public:
    LumberMemorySource(const uint8_t* data, size_t size) : m_in(data, size) {}
    const uint8_t* Take(size_t n) { return m_in.Take(n); }
    bool Text(String& out) { return ReadText(m_in, out); }
    bool Has(size_t n) const { return m_in.Has(n); }

private:
    ByteReader m_in;
};

// The species' taper of a file code, looked up once per code: every grouped
// volume of a parcel is computed again on load.
class LumberTaperCache {
public:
    const double* Of(int fileCode)
    {
        for (const auto& [code, taper] : m_known)
            if (code == fileCode)
                return taper;
        const double* taper = TaperOf(TreeSpeciesTextOfCode(fileCode));
        m_known.emplace_back(fileCode, taper);
        return taper;
    }

private:
    std::vector<std::pair<int, const double*>> m_known;
};

// Fixed bytes of a record after its texts, and of an item between its
// product and its entries.
constexpr size_t kReadRecTail = 2 + 8 + 2;
constexpr size_t kReadItemFixed = 2 * 4 + 8 * 4 + 2;

template <class Source> bool DecodeLumberFrom(Source& in, const char* parcelId, std::vector<LumberRec>& out)
{
    out.clear();
    // The header ends at a blank, a tab, a line feed or a zero byte; a
    // longer word than ours cannot be ours.
    const size_t magic = std::strlen(LumberRecMagic);
    std::string word;
    for (;;) {
        const uint8_t* c = in.Take(1);
        if (!c)
            return false;
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == 0)
            break;
        if (word.size() == magic)
            return false;
        word.push_back(char(*c));
    }
    if (!(String(word.c_str()) == LumberRecMagic))
        return false;
    const uint8_t* head = in.Take(2);
    if (!head)
        return false;
    const int count = ByteReader(head, 2).I16();
    // Every record takes some bytes: a count beyond the file sizes nothing.
    if (count < 0 || !in.Has(size_t(count) * kMinRecBytes))
        return false;
    out.reserve(size_t(count));
    LumberTaperCache tapers;
    for (int i = 0; i < count; ++i) {
        LumberRec r;
        r.parcelId.Set(parcelId ? parcelId : "");
        if (!in.Text(r.name) || !in.Text(r.loggingCompany) || !in.Text(r.harvestPermission))
            return false;
        const uint8_t* tail = in.Take(kReadRecTail);
        if (!tail)
            return false;
        ByteReader t(tail, kReadRecTail);
        r.harvestMode = t.I16();
        r.date = t.F64();
        const int items = t.I16();
        if (items < 0 || !in.Has(size_t(items) * kMinItemBytes))
            return false;
        r.items.reserve(size_t(items));
        for (int k = 0; k < items; ++k) {
            LumberItem& item = r.items.emplace_back(LumberItem::Unnamed{});
            if (!in.Text(item.id))
                return false;
            const uint8_t* code = in.Take(2);
            if (!code)
                return false;
            const int speciesCode = ByteReader(code, 2).I16();
            item.species.Set(TreeSpeciesTextOfCode(speciesCode));
            if (!in.Text(item.product))
                return false;
            const uint8_t* fixed = in.Take(kReadItemFixed);
            if (!fixed)
                return false;
            ByteReader f(fixed, kReadItemFixed);
            item.pileNumber = f.I16();
            item.recordingType = f.I16();
            item.diameterPlace = f.I16();
            item.diameter = f.I16();
            item.length = f.F64();
            item.pileLength = f.F64();
            item.pileHeight = f.F64();
            item.volume = f.F64();
            const int entries = f.I16();
            if (entries < 0)
                return false;
            const uint8_t* pairs = in.Take(size_t(entries) * 4);
            if (!pairs)
                return false;
            ByteReader e(pairs, size_t(entries) * 4);
            item.diameterEntries.resize(size_t(entries));
            for (DiameterEntry& d : item.diameterEntries) {
                d.diameter = e.I16();
                d.count = e.I16();
            }
            if (entries == 0)
                continue;
            if (item.recordingType == LumberGroupped)
                item.volume = GrouppedVolumeWith(item.diameterPlace == 1 ? tapers.Of(speciesCode) : nullptr,
                    item.diameterEntries, item.length, item.diameterPlace);
            else
                item.CalcVolume();
        }
        out.push_back(std::move(r));
    }
    return true;
}

} // namespace

bool DecodeLumberRecs(const uint8_t* data, size_t size, const char* parcelId, std::vector<LumberRec>& out)
{
    LumberMemorySource in(data, size);
    return DecodeLumberFrom(in, parcelId, out);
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
    // Read through a window: a large parcel is never held whole as bytes.
    ForestryFileWindow in;
    if (!in.Open(path, kMaxLumberFileBytes))
        return false;
    return DecodeLumberFrom(in, parcelId, out) || FailDamagedForestryFile(path, out.size());
}
