#include "forestry/FactRec.h"

#include "forestry/ForestryBaseData.h"
#include "forestry/TreeVol.h"
#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/Md5.h"
#include "foundation/Value.h"

#include <algorithm>
#include <cstring>

namespace {

// The smallest record: four empty texts and three doubles.
constexpr size_t kFactMinRecBytes = 4 + 3 * 8;
// A file at the count limit with long texts stays far below this.
constexpr int64_t kFactMaxFileBytes = int64_t(256) << 20;

// The dates file: this line, the 16 digest bytes of the records file it
// belongs to, then one double per record.
constexpr char kFactDatesMagic[] = "Ravolin_FactDates\n";
constexpr size_t kFactDatesHead = sizeof kFactDatesMagic - 1 + 16;

std::string FactDatesPath(const char* path)
{
    return std::string(path) + ".dates";
}

void FactDigest(const std::string& bytes, uint8_t digest[16])
{
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    md5.Finish(digest);
}

void FactPutReal(std::string& out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char((bits >> (8 * i)) & 0xFF));
}

void FactPutText(std::string& out, const String& text)
{
    const char* t = text.GetText();
    out.append(t ? t : "");
    out.push_back('\0');
}

// A text up to its zero byte; false (reader failed) when none follows.
bool FactReadText(ByteReader& in, String& out)
{
    const uint8_t* at = in.Data() + in.Position();
    const void* zero = in.Remaining() ? std::memchr(at, 0, in.Remaining()) : nullptr;
    if (!zero) {
        in.Skip(in.Remaining() + 1);
        return false;
    }
    const size_t n = size_t(static_cast<const uint8_t*>(zero) - at);
    out.Set(reinterpret_cast<const char*>(at));
    return in.Skip(n + 1);
}

} // namespace

FactRec::FactRec()
    : date(GetNowTime())
{
    operation.Set("None");
}

void FactRec::Set(const char* parcel, const char* contractorText, const char* staffText, const char* costTypeText,
    const char* operationText, double when, double amountValue, double priceValue)
{
    parcelId.Set(parcel ? parcel : "");
    contractor.Set(contractorText ? contractorText : "");
    staff.Set(staffText ? staffText : "");
    costType.Set(costTypeText ? costTypeText : "");
    operation.Set(operationText ? operationText : "");
    date = when == 0 ? GetNowTime() : when;
    amount = amountValue;
    price = priceValue;
}

void SumFactRecs(const std::vector<FactRec>& recs, bool unpaidOnly, double& income, double& outgo)
{
    income = 0;
    outgo = 0;
    for (const FactRec& r : recs) {
        if (unpaidOnly && r.paymentDate != 0)
            continue;
        const ForestryCodeList::Entry* e = ForestryCodeList::Find(r.costType.GetText());
        if (e && e->sign > 0)
            income += r.price;
        else
            outgo += r.price;
    }
}

bool EncodeFactRecs(const std::vector<FactRec>& recs, std::string& out)
{
    if (recs.size() > size_t(FactRecMaxCount))
        return false;
    size_t size = std::strlen(FactRecMagic) + 3;
    for (const FactRec& r : recs)
        size += kFactMinRecBytes + size_t(r.contractor.GetLength() + r.staff.GetLength() + r.costType.GetLength()
            + r.operation.GetLength());
    std::string bytes;
    bytes.reserve(size);
    bytes.append(FactRecMagic);
    bytes.push_back('\n');
    const int count = int(recs.size());
    bytes.push_back(char(count & 0xFF));
    bytes.push_back(char((count >> 8) & 0xFF));
    for (const FactRec& r : recs) {
        FactPutText(bytes, r.contractor);
        FactPutText(bytes, r.staff);
        FactPutText(bytes, r.costType);
        FactPutText(bytes, r.operation);
        FactPutReal(bytes, r.amount);
        FactPutReal(bytes, r.price);
        FactPutReal(bytes, r.paymentDate);
    }
    out = std::move(bytes);
    return true;
}

bool DecodeFactRecs(const uint8_t* data, size_t size, const char* parcelId, std::vector<FactRec>& out)
{
    out.clear();
    if (!data)
        return false;
    // The header word ends at a blank, a tab, a line feed or a zero byte.
    size_t end = 0;
    while (end < size && data[end] != ' ' && data[end] != '\t' && data[end] != '\n' && data[end] != 0)
        ++end;
    if (end == size)
        return false;
    const String word(std::string(reinterpret_cast<const char*>(data), end).c_str());
    if (!(word == FactRecMagic))
        return false;
    ByteReader in(data + end + 1, size - end - 1);
    int count = in.I16();
    if (in.Failed())
        return false;
    if (count < 0)
        count = 0;
    // Room only for what the bytes can hold: a count beyond them sizes nothing.
    out.reserve(std::min(size_t(count), in.Remaining() / kFactMinRecBytes));
    for (int i = 0; i < count; ++i) {
        FactRec r;
        r.parcelId.Set(parcelId ? parcelId : "");
        r.date = NoRealValue;
        FactReadText(in, r.contractor);
        FactReadText(in, r.staff);
        FactReadText(in, r.costType);
        FactReadText(in, r.operation);
        r.amount = in.F64();
        r.price = in.F64();
        r.paymentDate = in.F64();
        if (in.Failed())
            return false;
        out.push_back(std::move(r));
    }
    return true;
}

bool WriteFactRecFile(const char* path, const std::vector<FactRec>& recs)
{
    CallTrace trace("WriteFactRecFile");
    std::string bytes;
    if (!path || !*path || !EncodeFactRecs(recs, bytes) || !WriteForestryFile(path, bytes))
        return false;
    uint8_t digest[16];
    FactDigest(bytes, digest);
    std::string dates(kFactDatesMagic);
    dates.append(reinterpret_cast<const char*>(digest), 16);
    for (const FactRec& r : recs)
        FactPutReal(dates, r.date);
    // The records are saved; dates that cannot follow are only missing
    // after a restart, never wrong, as the digest no longer matches.
    WriteForestryFile(FactDatesPath(path).c_str(), dates);
    return true;
}

bool ReadFactRecFile(const char* path, const char* parcelId, std::vector<FactRec>& out)
{
    CallTrace trace("ReadFactRecFile");
    out.clear();
    std::string bytes;
    if (!ReadForestryFile(path, kFactMaxFileBytes, bytes))
        return false;
    if (!DecodeFactRecs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parcelId, out))
        return FailDamagedForestryFile(path, out.size());
    std::string dates;
    if (!out.empty() && ReadForestryFile(FactDatesPath(path).c_str(), kFactMaxFileBytes, dates)
        && dates.size() == kFactDatesHead + 8 * out.size()
        && dates.compare(0, sizeof kFactDatesMagic - 1, kFactDatesMagic) == 0) {
        uint8_t digest[16];
        FactDigest(bytes, digest);
        if (std::memcmp(dates.data() + sizeof kFactDatesMagic - 1, digest, 16) == 0) {
            ByteReader in(reinterpret_cast<const uint8_t*>(dates.data()) + kFactDatesHead, 8 * out.size());
            for (FactRec& r : out)
                r.date = in.F64();
        }
    }
    return true;
}
