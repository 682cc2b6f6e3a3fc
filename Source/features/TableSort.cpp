#include "features/Table.h"
#include "features/TableIndex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kKeyInteger = 4;
constexpr uint16_t kKeyReal = 12;
constexpr uint16_t kKeyText = 16;

uint16_t KeyKindOfType(int type)
{
    if (type < ValueReal)
        return kKeyInteger;
    if (type < ValueString)
        return kKeyReal;
    return kKeyText;
}

// A missing text sorts after every text. Folded comparison works on the
// byte-wise fold of each byte against the byte before it. Equal raw bytes
// fold alike: a byte's fold only depends on whether the byte before it
// leads a two-byte character, and two bytes that differ but fold alike never
// do. So only differing bytes are folded, from position start on (the bytes
// before it being equal).
inline int CompareKeyTexts(const char* a, const char* b, bool exact, int start = 0)
{
    if (!a || !b)
        return (a ? 0 : 1) - (b ? 0 : 1);
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (int k = start;; ++k) {
        const unsigned char cx = x[k];
        const unsigned char cy = y[k];
        if (cx == cy) {
            if (cx == 0)
                return 0;
            continue;
        }
        if (exact)
            return int(cx) - int(cy);
        const unsigned char fx = Utf8UpperAt(a, a + k);
        const unsigned char fy = Utf8UpperAt(b, b + k);
        if (fx != fy)
            return int(fx) - int(fy);
    }
}

// Eight bytes from start on as compared, zero after the end of the text
// (which must not end before start).
uint64_t TextPrefix(const char* text, bool exact, int start = 0)
{
    uint64_t prefix = 0;
    int k = 0;
    for (; k < 8 && text[start + k]; ++k) {
        const char* p = text + start + k;
        unsigned char b = exact ? static_cast<unsigned char>(*p) : Utf8UpperAt(text, p);
        prefix = (prefix << 8) | b;
    }
    return k == 0 ? 0 : prefix << (8 * (8 - k));
}

// How many leading bytes a and b share as compared, at most limit; a and b
// are equal in their first known bytes as compared.
int SharedLength(const char* a, const char* b, bool exact, int known, int limit)
{
    int k = known;
    while (k < limit) {
        const unsigned char x = static_cast<unsigned char>(a[k]);
        const unsigned char y = static_cast<unsigned char>(b[k]);
        if (x != y && (exact || Utf8UpperAt(a, a + k) != Utf8UpperAt(b, b + k)))
            break;
        if (x == 0)
            break;
        ++k;
    }
    return k;
}

template <typename T>
inline int Order(T left, T right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

} // namespace

bool Table::PrepareSortKeys(int field, uint16_t kindWord, Record& work)
{
    const uint16_t kind = kindWord & SortKeyMask;
    const bool exact = (kindWord & SortCaseSensitive) != 0;
    const Property* cell = field >= 0 ? &work.values[field] : nullptr;
    for (RecordSlot& slot : slots) {
        slot.sortKind = kindWord;
        slot.sortPrefix = 0;
        if (field < 0) {
            slot.sortKey.integer = slot.recordNumber;
            continue;
        }
        // One pass over the blob finds the value. A row that does not decode,
        // or has no value for the field, sorts with the nulls; it never keeps
        // a key that might point into a blob freed since.
        int offset = -1;
        const bool ok = slot.blob && work.LocateValue(slot.blob, slot.blobLength, field, offset) && offset >= 0
            && cell->type >= ValueBool;
        BlobReader reader(slot.blob + (ok ? offset : 0), ok ? slot.blobLength - offset : 0);
        switch (kind) {
        case kKeyInteger: {
            int64_t v = NoIntValue;
            if (ok && cell->GetKind() == ValueKind::Integer)
                reader.ReadSignedVarint(v);
            slot.sortKey.integer = int32_t(v);
            break;
        }
        case kKeyReal: {
            double v = NoRealValue;
            if (ok && cell->GetKind() == ValueKind::Real)
                reader.ReadRealCell(cell->decimals, v);
            slot.sortKey.real = v;
            break;
        }
        default:
            // The value's own bytes in the blob: the walk found their NUL.
            slot.sortKey.text = ok && cell->GetKind() == ValueKind::Text
                ? reinterpret_cast<const char*>(slot.blob + offset)
                : nullptr;
            if (slot.sortKey.text)
                slot.sortPrefix = TextPrefix(slot.sortKey.text, exact);
            break;
        }
    }
    m_sortTextStart = 0;
    if (kind == kKeyText)
        SkipSharedHead(exact);
    return true;
}

// Keys that all begin alike (numbered names, codes) would mostly be told
// apart only by reading their blobs: the bytes every key shares are passed
// over, each text key then pointing past them, and the prefix holds the
// eight bytes after them.
void Table::SkipSharedHead(bool exact)
{
    const RecordSlot* reference = nullptr;
    int shared = 0;
    for (const RecordSlot& slot : slots) {
        if (!slot.sortKey.text)
            continue;
        if (!reference) {
            reference = &slot;
            shared = int(std::strlen(slot.sortKey.text));
            continue;
        }
        // Within the prefixes the first differing byte shows without
        // reading either text.
        const uint64_t differ = slot.sortPrefix ^ reference->sortPrefix;
        if (differ) {
            shared = std::min(shared, __builtin_clzll(differ) / 8);
        } else if (shared > 8) {
            shared = SharedLength(reference->sortKey.text, slot.sortKey.text, exact, 8, shared);
        }
        if (shared == 0)
            return;
    }
    if (!reference || shared == 0)
        return;
    for (RecordSlot& slot : slots) {
        if (!slot.sortKey.text)
            continue;
        slot.sortPrefix = TextPrefix(slot.sortKey.text, exact, shared);
        slot.sortKey.text += shared;
    }
    m_sortTextStart = shared;
}

bool Table::Sort(int field, bool selectedFirst, bool descending, bool caseSensitive)
{
    if (field < -1 || field >= fields.GetCount())
        return false;
    if (slots.GetCount() < 2)
        return true;
    Record work;
    if (!Populate(work))
        return false;
    uint16_t word = field < 0 ? kKeyInteger : KeyKindOfType(fields[field]->Type);
    if (selectedFirst)
        word |= SortSelectedFirst;
    if (descending)
        word |= SortDescending;
    if (caseSensitive)
        word |= SortCaseSensitive;
    PrepareSortKeys(field, word, work);
    slots.Sort(0, slots.GetCount() - 1, CompareSortKeys);
    m_index.reset(); // rows moved
    RowsMoved();
    sortField = field;
    sortDescending = descending ? 1 : 0;
    m_sortValid = true;
    m_sortKindWord = word;
    return true;
}

void Table::KeepOrder(KeptOrder& kept) const
{
    kept.kept = kept.slots.SetCount(slots.GetCount());
    if (kept.kept && slots.GetCount() > 0)
        std::memcpy(kept.slots.GetData(), slots.GetData(), sizeof(RecordSlot) * size_t(slots.GetCount()));
    kept.field = sortField;
    kept.descending = sortDescending;
    kept.textStart = m_sortTextStart;
    kept.kindWord = m_sortKindWord;
    kept.valid = m_sortValid;
}

void Table::RestoreOrder(const KeptOrder& kept)
{
    // Only the order moved since: the same rows, the same blobs.
    if (!kept.kept || kept.slots.GetCount() != slots.GetCount())
        return;
    if (slots.GetCount() > 0)
        std::memcpy(slots.GetData(), kept.slots.GetData(), sizeof(RecordSlot) * size_t(slots.GetCount()));
    sortField = kept.field;
    sortDescending = kept.descending;
    m_sortTextStart = kept.textStart;
    m_sortKindWord = kept.kindWord;
    m_sortValid = kept.valid;
    m_index.reset();
    RowsMoved();
}

int Table::CompareSortKeys(const RecordSlot* left, const RecordSlot* right)
{
    const uint16_t kind = left->sortKind;
    const bool descending = (kind & SortDescending) != 0;
    if (kind & SortSelectedFirst) {
        const int l = left->flags & RecordSelected;
        const int r = right->flags & RecordSelected;
        if (l != r)
            return descending ? l - r : r - l;
    }
    int result;
    switch (kind & SortKeyMask) {
    case kKeyInteger:
        // Compared, not subtracted: keys far apart must not overflow.
        result = Order(left->sortKey.integer, right->sortKey.integer);
        break;
    case kKeyReal:
        result = Order(left->sortKey.real, right->sortKey.real); // NaN equals anything
        break;
    default: {
        const char* a = left->sortKey.text;
        const char* b = right->sortKey.text;
        if (!a || !b) {
            result = (a ? 0 : 1) - (b ? 0 : 1);
        } else if (left->sortPrefix != right->sortPrefix) {
            result = left->sortPrefix < right->sortPrefix ? -1 : 1;
        } else if ((left->sortPrefix & 0xFF) == 0) {
            result = 0; // both texts ended within the prefix
        } else {
            result = CompareKeyTexts(a, b, (kind & SortCaseSensitive) != 0, 8);
        }
        break;
    }
    }
    if (result != 0)
        return descending ? -result : result;
    return Order(left->sourceKey, right->sourceKey);
}

int Table::FindRecord(int field, const Value& value)
{
    if (field < 0 || field >= fields.GetCount() || slots.GetCount() == 0)
        return 0;
    // The search needs keys ascending; any other order, or a change since
    // the sort, sorts again.
    const bool ascending = !(m_sortKindWord & (SortDescending | SortSelectedFirst));
    if (!(m_sortValid && sortField == field && ascending)) {
        if (slots.GetCount() < 2) {
            Record work;
            if (!Populate(work))
                return 0;
            PrepareSortKeys(field, KeyKindOfType(fields[field]->Type), work);
        } else if (!Sort(field, false, false, false)) {
            return 0;
        }
    }

    Value probe = value;
    probe.SetType(fields[field]->Type);
    const int64_t probeInt = probe.GetInt();
    const double probeReal = probe.GetReal();
    const char* probeText = probe.GetKind() == ValueKind::Text ? probe.GetText() : nullptr;
    // Texts are told apart by their folded first eight bytes, as the sort
    // does, so most steps of the search never read a row's blob.
    const bool exact = (slots[0].sortKind & SortCaseSensitive) != 0; // the same in every slot
    // Text keys point past the head they all share: a probe that differs
    // within it is below or above every key; otherwise its rest is compared.
    int head = 0;
    if (probeText && m_sortTextStart > 0 && (slots[0].sortKind & SortKeyMask) == kKeyText) {
        if (!slots[0].sortKey.text) {
            head = -1; // no key at all: the probe goes first
        } else {
            const char* shared = slots[0].sortKey.text - m_sortTextStart; // keys sorted ascending: present first
            const int k = SharedLength(shared, probeText, exact, 0, m_sortTextStart);
            if (k < m_sortTextStart) {
                const unsigned char x = exact ? static_cast<unsigned char>(shared[k]) : Utf8UpperAt(shared, shared + k);
                const unsigned char y = exact ? static_cast<unsigned char>(probeText[k]) : Utf8UpperAt(probeText, probeText + k);
                head = x < y ? 1 : -1; // 1: every key is below the probe
            }
        }
    }
    const int start = probeText && head == 0 ? m_sortTextStart : 0;
    const uint64_t probePrefix = probeText ? TextPrefix(probeText, exact, start) : 0;
    const char* probeRest = probeText ? probeText + start : nullptr;

    int lo = 0;
    int hi = slots.GetCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const RecordSlot& slot = slots[mid];
        int c;
        switch (slot.sortKind & SortKeyMask) {
        case kKeyInteger:
            c = Order(slot.sortKey.integer, probeInt);
            break;
        case kKeyReal:
            c = Order(slot.sortKey.real, probeReal);
            break;
        default:
            // A missing key is greater than any probe, a missing probe
            // smaller than any key.
            if (!probeText || !slot.sortKey.text)
                c = 1;
            else if (head != 0)
                c = head > 0 ? -1 : 1;
            else if (slot.sortPrefix != probePrefix)
                c = slot.sortPrefix < probePrefix ? -1 : 1;
            else if ((probePrefix & 0xFF) == 0)
                c = 0; // both texts ended within the prefix
            else
                c = CompareKeyTexts(slot.sortKey.text, probeRest, exact, 8);
            break;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
