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

namespace {

constexpr double kPi = 3.141592653589793;

void PutShort(std::string& out, int v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void PutReal(std::string& out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char((bits >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const String& text)
{
    out.append(text.GetText());
    out.push_back('\0');
}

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

bool EncodeLumberRecs(const std::vector<LumberRec>& recs, std::string& out)
{
    if (recs.size() > size_t(LumberMaxCount))
        return false;
    size_t size = 32;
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
    std::string bytes;
    bytes.reserve(size);
    bytes.append(LumberRecMagic);
    bytes.push_back('\n');
    PutShort(bytes, int(recs.size()));
    for (const LumberRec& r : recs) {
        PutText(bytes, r.name);
        PutText(bytes, r.loggingCompany);
        PutText(bytes, r.harvestPermission);
        PutShort(bytes, r.harvestMode);
        PutReal(bytes, r.date);
        PutShort(bytes, int(r.items.size()));
        for (const LumberItem& item : r.items) {
            PutText(bytes, item.id);
            PutShort(bytes, TreeSpeciesFileCode(item.species.GetText()));
            PutText(bytes, item.product);
            PutShort(bytes, item.pileNumber);
            PutShort(bytes, item.recordingType);
            PutShort(bytes, item.diameterPlace);
            PutShort(bytes, item.diameter);
            PutReal(bytes, item.length);
            PutReal(bytes, item.pileLength);
            PutReal(bytes, item.pileHeight);
            PutReal(bytes, item.volume);
            PutShort(bytes, int(item.diameterEntries.size()));
            for (const DiameterEntry& e : item.diameterEntries) {
                PutShort(bytes, e.diameter);
                PutShort(bytes, e.count);
            }
        }
    }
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
    std::string bytes;
    return path && *path && EncodeLumberRecs(recs, bytes) && WriteForestryFile(path, bytes);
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
