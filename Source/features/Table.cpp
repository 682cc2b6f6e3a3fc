#include "features/Table.h"

#include "features/CodeList.h"
#include "features/GeometryTransform.h"
#include "features/TableIndex.h"
#include "foundation/CallTrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxWidth = 8192;
constexpr int kMaxDecimals = 18; // as many as DBF numbers carry
constexpr int kNameLimit = 64; // names keep below 64 bytes with their NUL

// How many rows ahead GetRecord fetches, and how much of a blob at most.
// Eight rows ahead hides more of the wait for a sorted table's scattered
// blobs than four did.
constexpr int kBlobLookahead = 8;
constexpr int kBlobFetchBytes = 512;

inline void FetchBlob(const RecordSlot& slot)
{
    const char* bytes = reinterpret_cast<const char*>(slot.blob);
    if (!bytes)
        return;
    const int length = slot.blobLength < kBlobFetchBytes ? slot.blobLength : kBlobFetchBytes;
    for (int k = 0; k < length; k += 64)
        __builtin_prefetch(bytes + k);
    if (length > 0)
        __builtin_prefetch(bytes + length - 1);
}

int ValidType(int type)
{
    return type >= ValueBool && type <= ValueDocument ? type : ValueInt;
}

int ValidDecimals(int type, int decimals)
{
    return type == ValueReal ? std::clamp(decimals, 0, kMaxDecimals) : 0;
}

int DefaultWidth(int type)
{
    switch (type) {
    case ValueBool: return 1;
    case ValueReal:
    case ValueTime: return 16;
    case ValueString:
    case ValueDocument: return 32;
    default: return 8;
    }
}

// Cells in the given field order, linked as one property list.
bool PopulateInOrder(const Array<Field*>& order, Record& record, int precision)
{
    const int n = order.GetCount();
    if (!record.values.SetCount(n))
        return false;
    std::lock_guard<std::mutex> hold(GlobalEnums::GetLock());
    const GlobalEnums& enums = GetGlobalEnums();
    for (int i = 0; i < n; ++i)
        order[i]->PopulateHeld(record.values[i], i + 1 < n ? &record.values[i + 1] : nullptr, enums);
    record.precision = precision;
    return true;
}

// Where field index k ends up when the field at from moves to to.
int MovedIndex(int k, int from, int to)
{
    if (k < 0)
        return k;
    if (k == from)
        return to;
    if (from < to && k > from && k <= to)
        return k - 1;
    if (to < from && k >= to && k < from)
        return k + 1;
    return k;
}

// The flags a rewritten row keeps. Modes 1 and 3 mark it changed; the others
// drop only the difference to the file (new, changed): a deleted or
// filtered row stays hidden and a selected one stays selected.
uint16_t RewrittenFlags(uint16_t flags, int mode)
{
    if (mode == WriteFlags || mode == WriteUser)
        return uint16_t(flags | RecordChanged);
    return uint16_t(flags & ~(RecordNew | RecordChanged));
}

// After deleting field d: indexes above it move down, d itself loses its role.
int IndexAfterDelete(int k, int d)
{
    if (k == d)
        return -1;
    return k > d ? k - 1 : k;
}

bool IsAction(const Record& record, int field, const char* action)
{
    if (field < 0 || field >= record.GetCount())
        return false;
    const char* text = record.values[field].GetText();
    return text && CompareText(text, action, false) == 0;
}

void SetAction(Record& record, int field, const char* action)
{
    if (field >= 0 && field < record.GetCount())
        record.values[field].SetText(action, false);
}

// A rewritten row the service holds is sent again ("U"). A row not sent yet
// ("I"), waiting for its deletion ("D") or deleted here keeps its action: a
// "U" would bring a deleted row back on the service. True when it was set.
bool MarkRewrittenRow(Record& row, int actionField, uint16_t slotFlags, int mode)
{
    if ((mode != WriteAction && mode != WriteUser) || actionField < 0 || actionField >= row.GetCount()
        || (slotFlags & RecordDeleted))
        return false;
    if (IsAction(row, actionField, "I") || IsAction(row, actionField, "D"))
        return false;
    SetAction(row, actionField, "U");
    return true;
}

} // namespace

Table::~Table()
{
    FreeRecords();
    FreeFields();
}

// ---- fields

namespace {

// A hash of the text as case-insensitive comparison sees it: two texts that
// compare equal hash alike. Eight bytes at a time: an ASCII block folds its
// lower-case letters at once, any other block byte by byte against each
// byte's predecessor, as Utf8UpperAt does.
uint32_t FoldedHash(const char* text)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const size_t length = std::strlen(text);
    uint64_t hash = length * 0x9E3779B97F4A7C15ull;
    for (size_t at = 0; at < length; at += 8) {
        const size_t n = std::min<size_t>(8, length - at);
        uint64_t word = 0;
        if (n == 8) {
            std::memcpy(&word, text + at, 8);
        } else {
            for (size_t k = 0; k < n; ++k)
                word |= uint64_t(static_cast<unsigned char>(text[at + k])) << (8 * k);
        }
        if (!(word & kHigh)) {
            // High bit of each byte from 'a' to 'z'; each loses 0x20.
            const uint64_t fromA = word + kOnes * (0x80 - 'a');
            const uint64_t pastZ = word + kOnes * (0x80 - 'z' - 1);
            word -= ((fromA & ~pastZ & kHigh) >> 2);
        } else {
            word = 0;
            for (size_t k = 0; k < n; ++k)
                word |= uint64_t(Utf8UpperAt(text, text + at + k)) << (8 * k);
        }
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    hash ^= hash >> 32;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return uint32_t(hash >> 32);
}

} // namespace

bool Table::FindFreeName(String& name, const Field* self, uint32_t* hash) const
{
    // Distinct names can clash with one field at most twice (name, alias),
    // so a free name, if any, turns up within this many steps.
    const int bound = 2 * fields.GetCount() + 2;
    {
        // The caller has just looked the name up and not found it: its
        // hash is kept, and it is free.
        std::lock_guard<std::mutex> hold(m_lookup.lock);
        if (m_lookup.valid && m_lookup.data == fields.GetData() && m_lookup.count == fields.GetCount()
            && m_lookup.missCount == m_lookup.count && m_lookup.aliasesRead == m_lookup.count
            && std::strcmp(m_lookup.missName, name.GetText()) == 0) {
            if (hash)
                *hash = m_lookup.missHash;
            return true;
        }
    }
    for (int step = 0; step <= bound; ++step) {
        const uint32_t h = FoldedHash(name.GetText());
        const int at = FindFieldHashed(name.GetText(), h);
        if (at < 0 || fields[at] == self) {
            if (hash)
                *hash = h;
            return true;
        }
        const int before = name.GetLength();
        String previous(name);
        name.IncrementNumber(kNameLimit);
        if (name.GetLength() == before && std::strcmp(previous.GetText(), name.GetText()) == 0)
            return false; // too long to number any further
    }
    return false;
}

namespace {

// Looked up after every added field: hashed once.
uint32_t ActionHash()
{
    static const uint32_t hash = FoldedHash("RVACTION");
    return hash;
}

} // namespace

void Table::FindActionField()
{
    const int had = actionField;
    actionField = FindFieldHashed("RVACTION", ActionHash());
    ActionFieldChanged(had);
}

void Table::ActionFieldChanged(int had)
{
    // Which rows wait for a cloud deletion is read from the action cells.
    if (had >= 0 || actionField >= 0)
        m_countsKnown = false;
}

Field* Table::AddField(const char* name, int type, int width, int decimals, int mode, const char* defaultText,
    bool hidden)
{
    Field* field = new (std::nothrow) Field;
    if (!field)
        return nullptr;
    field->Name.Set(name && *name ? name : "Field");
    uint32_t hash = 0;
    if (!FindFreeName(field->Name, nullptr, &hash)) {
        delete field;
        return nullptr;
    }
    field->Type = ValidType(type);
    field->Width = width > 0 ? std::min(width, kMaxWidth) : DefaultWidth(field->Type);
    field->Decimals = ValidDecimals(field->Type, decimals);
    if (defaultText)
        field->Default.Set(defaultText);
    field->Hidden = hidden ? 1 : 0;
    // An empty visibility expression is no text: nothing reads it as other
    // than empty, and a table of many fields spares the allocations.
    if (!fields.Add(field)) {
        delete field;
        return nullptr;
    }
    {
        // The new name joins the lookup, so filling a table stays linear;
        // one hold of the lock for it and the action field's lookup.
        std::lock_guard<std::mutex> hold(m_lookup.lock);
        const int index = fields.GetCount() - 1;
        if (m_lookup.valid && m_lookup.count == index) {
            m_lookup.names.Insert(fields, &Field::Name, hash, index);
            m_lookup.data = fields.GetData();
            m_lookup.count = fields.GetCount();
        }
        // Only the new name or an alias not read yet can make a field the
        // action field: most additions spare that look-up.
        bool mayChange = hash == ActionHash() || !m_lookup.valid || m_lookup.data != fields.GetData()
            || m_lookup.count != fields.GetCount();
        for (int i = m_lookup.aliasesRead; !mayChange && i < fields.GetCount(); ++i)
            mayChange = !fields[i]->Alias.IsEmpty();
        if (mayChange) {
            const int had = actionField;
            actionField = FindFieldLocked("RVACTION", ActionHash());
            ActionFieldChanged(had);
        }
        // Its alias is read at the next lookup: callers set it just after.
        m_lookup.aliasesRead = std::min(m_lookup.aliasesRead, index);
    }
    if (mode == WriteFlags || mode == WriteUser)
        fieldsChanged = true;
    MarkSortStale();
    return field;
}

void Table::ShownCounts::Add(const RecordSlot& slot, bool waiting, int sign)
{
    const uint16_t hiding = slot.flags & (RecordDeleted | RecordFiltered);
    hidden += hiding ? sign : 0;
    if (slot.blob) {
        shown += hiding || waiting ? 0 : sign;
        filtered += hiding == RecordFiltered ? sign : 0;
    }
}

bool Table::WaitsForDeletion(const RecordSlot& slot) const
{
    if (actionField < 0 || !slot.blob)
        return false;
    Record work;
    if (!Populate(work) || actionField >= work.GetCount())
        return false;
    std::vector<uint8_t> wanted(size_t(work.GetCount()), 0);
    wanted[size_t(actionField)] = 1;
    return work.DecodeCells(slot.blob, slot.blobLength, wanted.data(), slot.cellsAt)
        && IsAction(work, actionField, "D");
}

const Table::ShownCounts* Table::Counts()
{
    if (busy)
        return nullptr;
    if (CountsKnown())
        return &m_counts;
    ShownCounts counts;
    Record work;
    std::vector<uint8_t> wanted;
    const bool actions = actionField >= 0 && Populate(work) && actionField < work.GetCount();
    if (actions) {
        wanted.assign(size_t(work.GetCount()), 0);
        wanted[size_t(actionField)] = 1;
    }
    for (const RecordSlot& slot : slots) {
        // Only a shown row's action matters to the counts.
        const bool waiting = actions && slot.blob && !(slot.flags & (RecordDeleted | RecordFiltered))
            && work.DecodeCells(slot.blob, slot.blobLength, wanted.data(), slot.cellsAt)
            && IsAction(work, actionField, "D");
        counts.Add(slot, waiting, 1);
    }
    KeepCounts(counts);
    return &m_counts;
}

void Table::Recount(
    bool counted, const RecordSlot& before, bool waitedBefore, const RecordSlot& after, bool waits)
{
    if (!counted)
        return;
    m_counts.Add(before, waitedBefore, -1);
    m_counts.Add(after, waits, 1);
    shownCount = m_counts.shown;
}

void Table::KeepCounts(const ShownCounts& counts)
{
    m_counts = counts;
    shownCount = counts.shown;
    m_countsKnown = true;
}

bool Table::AnyFiltered()
{
    const ShownCounts* counts = Counts();
    return counts && counts->filtered > 0;
}

int Table::HiddenSlotCount()
{
    const ShownCounts* counts = Counts();
    return counts ? counts->hidden : -1;
}

void Table::FieldNamesChanged() const
{
    std::lock_guard<std::mutex> hold(m_lookup.lock);
    m_lookup.valid = false;
    m_lookup.missCount = -1;
}

void Table::FieldHashes::Clear()
{
    slots.clear();
    used = 0;
}

void Table::FieldHashes::Insert(const Array<Field*>& fields, const String Field::*text, uint32_t hash, int index)
{
    if (size_t(used + 1) * 2 > slots.size()) {
        // At most half full: a name not in the table (every added one is
        // looked up first) ends its probe within a slot or two.
        std::vector<uint64_t> old(slots.size() < 16 ? 32 : slots.size() * 2, 0);
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (uint64_t slot : old) {
            if (!slot)
                continue;
            size_t at = size_t(slot >> 32) & mask;
            while (slots[at])
                at = (at + 1) & mask;
            slots[at] = slot;
        }
    }
    const size_t mask = slots.size() - 1;
    const char* own = (fields[index]->*text).GetText();
    size_t at = hash & mask;
    for (; slots[at]; at = (at + 1) & mask) {
        const uint64_t slot = slots[at];
        if (uint32_t(slot >> 32) == hash && CompareText((fields[int(uint32_t(slot)) - 1]->*text).GetText(), own,
                                                 false) == 0)
            return;
    }
    slots[at] = uint64_t(hash) << 32 | uint32_t(index + 1);
    ++used;
}

int Table::FieldHashes::Find(const Array<Field*>& fields, const String Field::*text, const char* name,
    uint32_t hash, bool& stale) const
{
    if (slots.empty())
        return -1;
    const size_t mask = slots.size() - 1;
    for (size_t at = hash & mask; slots[at]; at = (at + 1) & mask) {
        const uint64_t slot = slots[at];
        if (uint32_t(slot >> 32) != hash)
            continue;
        const int index = int(uint32_t(slot)) - 1;
        const String& own = fields[index]->*text;
        // The same bytes are the common case and need no folding.
        if (!own.IsAbsent() && std::strcmp(own.GetText(), name) == 0)
            return index;
        if (own == name)
            return index;
        // Another text of the same hash, or one changed behind the table's
        // back: only the second makes the table unusable.
        if (FoldedHash(own.GetText()) != hash) {
            stale = true;
            return -1;
        }
    }
    return -1;
}

void Table::BuildFieldLookup() const
{
    m_lookup.names.Clear();
    m_lookup.aliases.Clear();
    for (int i = 0; i < fields.GetCount(); ++i)
        m_lookup.names.Insert(fields, &Field::Name, FoldedHash(fields[i]->Name.GetText()), i);
    m_lookup.data = fields.GetData();
    m_lookup.count = fields.GetCount();
    m_lookup.aliasesRead = 0;
    m_lookup.missCount = -1;
    m_lookup.valid = true;
}

int Table::FindField(const char* name) const
{
    return name ? FindFieldHashed(name, FoldedHash(name)) : -1;
}

int Table::FindFieldHashed(const char* name, uint32_t hash) const
{
    std::lock_guard<std::mutex> hold(m_lookup.lock);
    return FindFieldLocked(name, hash);
}

int Table::FindFieldLocked(const char* name, uint32_t hash) const
{
    if (!m_lookup.valid || m_lookup.data != fields.GetData() || m_lookup.count != fields.GetCount())
        BuildFieldLookup();
    for (; m_lookup.aliasesRead < m_lookup.count; ++m_lookup.aliasesRead) {
        // An empty alias is no alias.
        const Field* field = fields[m_lookup.aliasesRead];
        if (!field->Alias.IsEmpty()) {
            m_lookup.aliases.Insert(fields, &Field::Alias, FoldedHash(field->Alias.GetText()), m_lookup.aliasesRead);
            m_lookup.missCount = -1;
        }
    }
    if (m_lookup.missCount == m_lookup.count && m_lookup.missHash == hash && std::strcmp(m_lookup.missName, name) == 0)
        return -1;
    bool stale = false;
    int index = m_lookup.names.Find(fields, &Field::Name, name, hash, stale);
    if (index < 0 && !stale) {
        index = m_lookup.aliases.Find(fields, &Field::Alias, name, hash, stale);
        if (index >= 0 && fields[index]->Alias.IsEmpty())
            stale = true;
    }
    if (!stale) {
        const size_t length = std::strlen(name);
        if (index < 0 && length < sizeof m_lookup.missName) {
            std::memcpy(m_lookup.missName, name, length + 1);
            m_lookup.missHash = hash;
            m_lookup.missCount = m_lookup.count;
        }
        return index;
    }
    // A name changed behind the table's back: answer from the list itself.
    m_lookup.valid = false;
    for (int i = 0; i < fields.GetCount(); ++i) {
        if (fields[i]->Name == name)
            return i;
    }
    for (int i = 0; i < fields.GetCount(); ++i) {
        if (!fields[i]->Alias.IsEmpty() && fields[i]->Alias == name)
            return i;
    }
    return -1;
}

Field* Table::GetField(const char* name) const
{
    int i = FindField(name);
    return i >= 0 ? fields[i] : nullptr;
}

bool Table::Populate(Record& record) const
{
    CallTrace trace("Table::Populate");
    return PopulateInOrder(fields, record, precision);
}

bool Table::CopyBlob(const ByteBuffer& blob, NewBlob& out)
{
    out.length = blob.GetCount();
    // A sixteenth to spare: a row that gains a few cells (fields added, all
    // rows computed) then grows where it lies, not moved to fresh memory.
    out.bytes = static_cast<uint8_t*>(std::malloc(size_t(out.length + out.length / 16)));
    if (!out.bytes)
        return false;
    std::memcpy(out.bytes, blob.GetData(), size_t(out.length));
    return true;
}

void Table::FreeNewBlobs(Array<NewBlob>& blobs)
{
    for (NewBlob& b : blobs)
        std::free(b.bytes);
    blobs.Clear();
}

template <typename Convert>
bool Table::ReencodeRows(Record& stored, Record& written, Array<NewBlob>& blobs, Convert convert)
{
    if (!blobs.SetCount(slots.GetCount()))
        return false;
    blobs.SetCount(0);
    for (const RecordSlot& slot : slots) {
        const bool ok = stored.Decode(slot.blob, slot.blobLength, nullptr, -1) && convert(slot);
        NewBlob* copy = ok ? blobs.AddEmpty() : nullptr;
        if (!copy || !CopyBlob(written.blob, *copy)) {
            if (copy)
                blobs.SetCount(blobs.GetCount() - 1);
            FreeNewBlobs(blobs);
            return false;
        }
    }
    return true;
}

void Table::SwapInBlobs(Array<NewBlob>& blobs)
{
    m_index.reset();
    for (int i = 0; i < blobs.GetCount(); ++i) {
        RecordSlot& slot = slots[i];
        std::free(slot.blob);
        slot.blob = blobs[i].bytes;
        slot.blobLength = blobs[i].length;
        slot.cellsAt = Record::CellsOffset(slot.blob, slot.blobLength);
    }
    blobs.Clear();
}

bool Table::ModifyField(int index, const char* name, int type, int width, int decimals)
{
    if (index < 0 || index >= fields.GetCount())
        return false;
    Field* field = fields[index];
    String newName(field->Name);
    if (name) {
        newName.Set(name);
        if (!FindFreeName(newName, field))
            return false;
    }
    const int newType = ValidType(type);
    const int newDecimals = ValidDecimals(newType, decimals);

    // Convert every row into new blobs first; the table changes only once
    // all of them are built.
    Array<NewBlob> blobs;
    if ((newType != field->Type || newDecimals != field->Decimals) && slots.GetCount() > 0) {
        Record work;
        if (!Populate(work))
            return false;
        Property& cell = work.values[index];
        const int oldType = cell.type;
        const int oldDecimals = cell.decimals;
        const bool converted = ReencodeRows(work, work, blobs, [&](const RecordSlot&) {
            cell.SetType(newType);
            cell.decimals = newDecimals;
            const bool ok = work.Encode();
            cell.type = oldType;
            cell.decimals = oldDecimals;
            return ok;
        });
        if (!converted)
            return false;
    }

    field->Name.TakeOver(newName);
    FieldNamesChanged();
    field->Type = newType;
    field->Decimals = newDecimals;
    field->Width = width <= 0 ? 1 : std::min(width, kMaxWidth);
    if (actionField == index)
        ActionFieldChanged(index);
    if (name) {
        const int had = actionField;
        if (actionField == index && !(field->Name == "RVACTION"))
            actionField = -1;
        else if (actionField < 0 && field->Name == "RVACTION")
            actionField = index;
        ActionFieldChanged(had);
    }
    if (blobs.GetCount() > 0)
        SwapInBlobs(blobs);
    fieldsChanged = true;
    MarkSortStale();
    return true;
}

int Table::CountRetypeMisfits(int index, int type, int width, int decimals)
{
    const int newType = ValidType(type);
    if (index < 0 || index >= fields.GetCount() || (newType != ValueInt && newType != ValueReal))
        return 0;
    const int newDecimals = ValidDecimals(newType, decimals);
    const int newWidth = width <= 0 ? 1 : std::min(width, kMaxWidth);
    Record work;
    if (!Populate(work) || index >= work.GetCount())
        return 0;
    const Property& cell = work.values[index];
    int misfits = 0;
    for (int i = 0; i < slots.GetCount(); ++i) {
        if (!slots[i].blob || (slots[i].flags & RecordDeleted) || !GetRecord(i, work, true, nullptr))
            continue;
        double v = 0;
        switch (cell.GetKind()) {
        case ValueKind::Integer:
            if (cell.integer == NoIntValue)
                continue;
            v = cell.integer;
            break;
        case ValueKind::Real:
            if (cell.real == NoRealValue)
                continue;
            v = cell.real;
            break;
        case ValueKind::Text: {
            const char* t = cell.GetText();
            if (!t || !*t)
                continue;
            if (CheckNumberTextFit(t, ValueReal, 0, 18, &v) != NumberMisfit::None) {
                ++misfits;
                continue;
            }
            break;
        }
        }
        if (newType == ValueReal)
            v = KeptReal(v, newDecimals);
        if (CheckNumberFit(v, newType, newWidth, newDecimals) != NumberMisfit::None)
            ++misfits;
    }
    return misfits;
}

bool Table::DeleteField(int index)
{
    if (index < 0 || index >= fields.GetCount())
        return false;
    Array<Field*> remaining;
    for (int i = 0; i < fields.GetCount(); ++i) {
        if (i != index && !remaining.Add(fields[i]))
            return false;
    }
    // Every row is written anew with one value less, so that its count
    // matches the field list and a later AddField finds it decodable.
    Array<NewBlob> blobs;
    if (slots.GetCount() > 0) {
        Record before;
        Record after;
        if (!Populate(before) || !PopulateInOrder(remaining, after, precision))
            return false;
        const bool converted = ReencodeRows(before, after, blobs, [&](const RecordSlot&) {
            for (int i = 0, j = 0; i < before.GetCount(); ++i) {
                if (i != index)
                    static_cast<Value&>(after.values[j++]) = static_cast<const Value&>(before.values[i]);
            }
            std::swap(after.geometry, before.geometry);
            return after.Encode();
        });
        if (!converted)
            return false;
    }

    delete fields[index];
    fields.Remove(index, 1);
    FieldNamesChanged();
    if (actionField == index)
        ActionFieldChanged(index);
    actionField = IndexAfterDelete(actionField, index);
    xField = IndexAfterDelete(xField, index);
    yField = IndexAfterDelete(yField, index);
    zField = IndexAfterDelete(zField, index);
    if (blobs.GetCount() > 0)
        SwapInBlobs(blobs);
    fieldsChanged = true;
    MarkSortStale();
    return true;
}

bool Table::ReorderFields(const Array<int>& order, int mode)
{
    const int n = fields.GetCount();
    if (order.GetCount() != n)
        return false;
    // newIndex[old] is where the field at old goes; every position once.
    Array<int> newIndex;
    if (!newIndex.SetCount(n))
        return false;
    for (int i = 0; i < n; ++i)
        newIndex[i] = -1;
    bool identity = true;
    for (int i = 0; i < n; ++i) {
        int old = order.Get(i)[0];
        if (old < 0 || old >= n || newIndex[old] != -1)
            return false;
        newIndex[old] = i;
        identity = identity && old == i;
    }
    if (identity)
        return true;
    Array<Field*> moved;
    if (!moved.SetCount(n))
        return false;
    int newAction = -1;
    for (int i = 0; i < n; ++i) {
        moved[i] = fields[order.Get(i)[0]];
        if (moved[i]->Name == "RVACTION")
            newAction = i;
    }

    Array<NewBlob> blobs;
    Array<uint16_t> newFlags;
    if (slots.GetCount() > 0) {
        Record before;
        Record after;
        if (!Populate(before) || !PopulateInOrder(moved, after, precision))
            return false;
        for (const RecordSlot& slot : slots) {
            bool ok = before.Decode(slot.blob, slot.blobLength, nullptr, -1);
            if (ok) {
                for (int i = 0; i < n; ++i)
                    static_cast<Value&>(after.values[newIndex[i]]) = static_cast<const Value&>(before.values[i]);
                std::swap(after.geometry, before.geometry);
                const uint16_t flags = RewrittenFlags(slot.flags, mode);
                MarkRewrittenRow(after, newAction, slot.flags, mode);
                ok = after.Encode() && newFlags.Add(flags);
            }
            NewBlob* copy = ok ? blobs.AddEmpty() : nullptr;
            if (!copy || !CopyBlob(after.blob, *copy)) {
                if (copy)
                    blobs.SetCount(blobs.GetCount() - 1);
                FreeNewBlobs(blobs);
                return false;
            }
        }
        for (int i = 0; i < slots.GetCount(); ++i)
            slots[i].flags = newFlags[i];
        SwapInBlobs(blobs);
        recordsChanged = true;
    }

    fields.Assign(moved);
    FieldNamesChanged();
    // The rows' actions may be rewritten ("U").
    ActionFieldChanged(actionField);
    actionField = newAction;
    auto remap = [&newIndex](int32_t k) { return k < 0 ? k : newIndex[k]; };
    xField = remap(xField);
    yField = remap(yField);
    zField = remap(zField);
    fieldsChanged = true;
    MarkSortStale();
    return true;
}

bool Table::MoveField(int from, int to, int mode)
{
    const int n = fields.GetCount();
    if (n < 2 || from < 0 || from >= n || to < 0 || to >= n)
        return false;
    Array<Field*> order;
    order.Assign(fields);
    order.Move(from, to);
    const int newAction = [&] {
        for (int i = 0; i < n; ++i) {
            if (order[i]->Name == "RVACTION")
                return i;
        }
        return -1;
    }();

    // Rows are decoded as stored (no coordinate fields, no transform) and
    // rewritten as an update in the given mode would write them, except that
    // deleted rows keep their action (MarkRewrittenRow).
    Array<NewBlob> blobs;
    Array<uint16_t> newFlags;
    if (slots.GetCount() > 0) {
        Record before;
        Record after;
        if (!Populate(before) || !PopulateInOrder(order, after, precision))
            return false;
        const bool converted = ReencodeRows(before, after, blobs, [&](const RecordSlot& slot) {
            for (int i = 0; i < n; ++i)
                static_cast<Value&>(after.values[MovedIndex(i, from, to)]) = static_cast<const Value&>(before.values[i]);
            std::swap(after.geometry, before.geometry);
            const uint16_t flags = RewrittenFlags(slot.flags, mode);
            MarkRewrittenRow(after, newAction, slot.flags, mode);
            return after.Encode() && newFlags.Add(flags);
        });
        if (!converted)
            return false;
        for (int i = 0; i < slots.GetCount(); ++i)
            slots[i].flags = newFlags[i];
        SwapInBlobs(blobs);
        recordsChanged = true;
    }

    fields.Move(from, to);
    FieldNamesChanged();
    // The rows' actions may be rewritten ("U").
    ActionFieldChanged(actionField);
    actionField = newAction;
    xField = MovedIndex(xField, from, to);
    yField = MovedIndex(yField, from, to);
    zField = MovedIndex(zField, from, to);
    fieldsChanged = true;
    MarkSortStale();
    return true;
}

void Table::FreeFields()
{
    for (Field* field : fields)
        delete field;
    fields.Clear();
    FieldNamesChanged();
    ActionFieldChanged(actionField);
    actionField = -1;
    MarkSortStale();
}

// ---- rows

void Table::MarkOwnCells(uint8_t* wanted, int count) const
{
    for (const int field : { actionField, xField, yField, zField }) {
        if (field >= 0 && field < count)
            wanted[field] = 1;
    }
}

const RecordSlot* Table::SlotToRead(int index, Record& record, bool hidden)
{
    if (index < 0 || index >= slots.GetCount() || busy)
        return nullptr;
    const RecordSlot& slot = slots[index];
    if (!slot.blob || (!hidden && (slot.flags & (RecordDeleted | RecordFiltered))))
        return nullptr;
    // Rows are mostly read in turn, and once sorted their blobs lie
    // scattered through memory: a later row's blob is fetched while this
    // one is decoded.
    if (index + kBlobLookahead < slots.GetCount())
        FetchBlob(slots[index + kBlobLookahead]);
    record.precision = precision;
    record.flags = slot.flags;
    record.recordNumber = slot.recordNumber;
    record.sourceKey = slot.sourceKey;
    return &slot;
}

bool Table::GetRecord(int index, Record& record, bool hidden, const BoundingBox* window, const uint8_t* wanted)
{
    const RecordSlot* slot = SlotToRead(index, record, hidden);
    if (!slot || !record.Decode(slot->blob, slot->blobLength, window, 0, wanted))
        return false;
    if (!hidden && IsAction(record, actionField, "D"))
        return false;
    const int cells = record.GetCount();
    if (xField >= 0 && yField >= 0 && xField < cells && yField < cells) {
        Point p;
        p.x = record.values[xField].GetReal();
        p.y = record.values[yField].GetReal();
        p.z = zField >= 0 && zField < cells ? record.values[zField].GetReal() : 0.0;
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(p);
        record.geometry.UpdateLabelPoint();
    }
    if (sourceGrid && targetGrid) {
        TransformGeometry(*sourceGrid, *targetGrid, record.geometry);
        // The stored box is in the source's system.
        record.geometry.UpdateBox();
    }
    return true;
}

bool Table::GetPlane(
    int index, Record& record, const BoundingBox* window, const uint8_t* noCells, Array<double>& xy, Array<int>& ends)
{
    const RecordSlot* slot = SlotToRead(index, record, false);
    return slot && record.DecodePlane(slot->blob, slot->blobLength, window, noCells, xy, ends);
}

const RecordSlot* Table::CellsSlot(int index, bool filtered) const
{
    if (index < 0 || index >= slots.GetCount() || busy)
        return nullptr;
    const RecordSlot& slot = slots[index];
    const uint16_t refused = filtered ? uint16_t(RecordDeleted) : uint16_t(RecordDeleted | RecordFiltered);
    return !slot.blob || (slot.flags & refused) ? nullptr : &slot;
}

bool Table::GetCells(int index, Record& record, const uint8_t* wanted, bool filtered)
{
    const RecordSlot* slot = CellsSlot(index, filtered);
    if (!slot)
        return false;
    record.flags = slot->flags;
    record.recordNumber = slot->recordNumber;
    record.sourceKey = slot->sourceKey;
    return record.DecodeCells(slot->blob, slot->blobLength, wanted, slot->cellsAt)
        && !IsAction(record, actionField, "D");
}

bool Table::GetWindowCandidates(const BoundingBox& window, std::vector<int>& out)
{
    out.clear();
    if (busy || slots.GetCount() < TableIndex::MinRows)
        return false;
    if (!m_index || m_index->IsWorn() || m_index->GetPrecision() != precision) {
        m_index = std::make_unique<TableIndex>();
        m_index->Build(*this);
    }
    m_index->Query(window, out);
    return true;
}

bool Table::GetIndexedBox(int index, BoundingBox& box, int& type) const
{
    return m_index && !busy && m_index->GetPrecision() == precision && m_index->GetRowBox(index, box, type);
}

void Table::WriteCoordinates(Record& record) const
{
    const int cells = record.GetCount();
    if (xField < 0 || yField < 0 || xField >= cells || yField >= cells)
        return;
    Point p;
    for (const GeometryPart& part : record.geometry.parts) {
        if (part.GetCount() > 0) {
            p = part[0];
            break;
        }
    }
    record.values[xField].SetReal(p.x);
    record.values[yField].SetReal(p.y);
    if (zField >= 0 && zField < cells)
        record.values[zField].SetReal(p.z);
}

void Table::RaiseLargestValues(const Record& record)
{
    const int n = std::min(fields.GetCount(), record.GetCount());
    auto raise = [&](int i) {
        Field* field = fields[i];
        if (field->Type == ValueInt) {
            int v = record.GetInt(i);
            if (v > field->largestValue)
                field->largestValue = v;
        }
    };
    // A sparse row's other cells are null.
    if (record.onlyCells) {
        for (int i : *record.onlyCells)
            if (i >= 0 && i < n)
                raise(i);
        return;
    }
    for (int i = 0; i < n; ++i)
        raise(i);
}

bool Table::PrepareNewRecord(Record& record, int mode, NewBlob& copy) const
{
    record.flags = (mode == WriteFlags || mode == WriteUser) ? RecordNew : 0;
    WriteCoordinates(record);
    record.geometry.UpdateBox();
    record.precision = precision;
    if (mode == WriteUser)
        SetAction(record, actionField, "I");
    return record.Encode() && CopyBlob(record.blob, copy);
}

bool Table::AddPrepared(Record& record, NewBlob& copy)
{
    RecordSlot* slot = slots.AddEmpty();
    if (!slot) {
        std::free(copy.bytes);
        copy = NewBlob();
        return false;
    }
    *slot = RecordSlot(); // a reused slot may hold a freed blob's address
    slot->flags = uint16_t(record.flags);
    slot->recordNumber = record.recordNumber;
    slot->sourceKey = record.sourceKey;
    slot->blob = copy.bytes;
    slot->blobLength = copy.length;
    copy = NewBlob();
    slot->cellsAt = record.cellsAt; // the copy holds the same bytes
    extent.Merge(record.geometry.box, slots.GetCount() > 1);
    if (m_index)
        m_index->MarkChanged(slots.GetCount() - 1);
    RaiseLargestValues(record);
    // A new row is never deleted or filtered; a loaded one may wait for a
    // cloud deletion.
    if (CountsKnown())
        Recount(true, RecordSlot(), false, *slot, IsAction(record, actionField, "D"));
    else
        shownCount = shownCount < 0 ? 1 : shownCount + 1;
    MarkSortStale();
    return true;
}

bool Table::AddRecord(Record& record, int mode)
{
    // No half-made row: a row that cannot be encoded or copied is not added.
    NewBlob copy;
    return PrepareNewRecord(record, mode, copy) && AddPrepared(record, copy);
}

bool Table::UpdateRecord(int index, Record& record, int mode, bool coordinates)
{
    if (index < 0 || index >= slots.GetCount())
        return false;
    RecordSlot& slot = slots[index];
    const bool counted = CountsKnown();
    const RecordSlot before = slot;
    const bool waited = counted && WaitsForDeletion(slot);
    if (coordinates)
        WriteCoordinates(record);
    const uint16_t flags = RewrittenFlags(slot.flags, mode);
    const BoundingBox& box = record.geometry.UpdateBox();
    record.precision = precision;
    record.flags = flags;
    MarkRewrittenRow(record, actionField, before.flags, mode);
    if (!record.Encode() || !StoreBlob(slot, record.blob))
        return false; // the row stays as it was
    // Also after a rewrite in place: the same length may hold a geometry
    // of another size.
    slot.cellsAt = record.cellsAt;
    slot.flags = flags;
    slot.recordNumber = record.recordNumber;
    slot.sourceKey = record.sourceKey;
    // An extent of all zero is not computed yet: widening it would pull in
    // the origin.
    extent.Merge(box, !IsZeroBox(extent));
    if (m_index)
        m_index->MarkChanged(index);
    RaiseLargestValues(record);
    recordsChanged = true;
    Recount(counted, before, waited, slot, IsAction(record, actionField, "D"));
    MarkSortStale();
    return true;
}

bool Table::StoreBlob(RecordSlot& slot, const ByteBuffer& blob)
{
    if (slot.blob && slot.blobLength == blob.GetCount()) {
        // Same length, as after most edits of a number: rewritten in place.
        std::memcpy(slot.blob, blob.GetData(), size_t(slot.blobLength));
        return true;
    }
    // Grown or shrunk where it lies when the allocator can: a row just read
    // is in the cache, fresh memory is not.
    const int length = blob.GetCount();
    auto* bytes = static_cast<uint8_t*>(std::realloc(slot.blob, size_t(length > 0 ? length : 1)));
    if (!bytes)
        return false;
    std::memcpy(bytes, blob.GetData(), size_t(length));
    slot.blob = bytes;
    slot.blobLength = length;
    return true;
}

void Table::FetchRow(int index) const
{
    if (index >= 0 && index < slots.GetCount())
        FetchBlob(slots[index]);
}

bool Table::UpdateCells(int index, Record& record, uint8_t* changed, int mode)
{
    if (index < 0 || index >= slots.GetCount())
        return false;
    RecordSlot& slot = slots[index];
    const bool counted = CountsKnown();
    const RecordSlot before = slot;
    const bool waited = counted && WaitsForDeletion(slot);
    const uint16_t flags = RewrittenFlags(slot.flags, mode);
    record.precision = precision;
    record.flags = flags;
    if (MarkRewrittenRow(record, actionField, before.flags, mode))
        changed[actionField] = 1;
    // Only the cells are written; the geometry's bytes stay where they lie
    // (or move with the block), not copied out and back.
    int kept = 0;
    if (!record.EncodeChangedCells(slot.blob, slot.blobLength, slot.cellsAt, changed, &kept))
        return false;
    const int cellBytes = record.blob.GetCount();
    if (kept + cellBytes != slot.blobLength) {
        auto* bytes = static_cast<uint8_t*>(std::realloc(slot.blob, size_t(kept + cellBytes)));
        if (!bytes)
            return false; // the row stays as it was
        slot.blob = bytes;
        slot.blobLength = kept + cellBytes;
    }
    std::memcpy(slot.blob + kept, record.blob.GetData(), size_t(cellBytes));
    // The geometry's bytes are where they were: cellsAt, the extent and the
    // index's box of the row hold.
    slot.flags = flags;
    slot.recordNumber = record.recordNumber;
    slot.sourceKey = record.sourceKey;
    RaiseLargestValues(record);
    recordsChanged = true;
    // The record's action cell is read (GetCells): it is the row's now.
    Recount(counted, before, waited, slot, IsAction(record, actionField, "D"));
    MarkSortStale();
    return true;
}

bool Table::DeleteRecord(int index, int mode)
{
    if (index < 0 || index >= slots.GetCount())
        return false;
    RecordSlot& slot = slots[index];
    const bool counted = CountsKnown();
    const RecordSlot before = slot;
    bool shown = !(slot.flags & (RecordDeleted | RecordFiltered));
    Record work;
    bool decoded = false;
    if (actionField >= 0 && slot.blob) {
        // Read as stored: no coordinate fields, no transform.
        decoded = Populate(work) && work.Decode(slot.blob, slot.blobLength, nullptr, -1);
        if (decoded && IsAction(work, actionField, "D"))
            shown = false;
    }
    const bool waited = decoded && IsAction(work, actionField, "D");
    if (mode == WriteAction && actionField >= 0) {
        if (!decoded)
            return false;
        uint16_t flags = slot.flags;
        if (IsAction(work, actionField, "I")) {
            SetAction(work, actionField, "O");
            flags |= RecordDeleted;
        } else {
            SetAction(work, actionField, "D");
            flags |= RecordChanged;
        }
        work.precision = precision;
        NewBlob copy;
        if (!work.Encode() || !CopyBlob(work.blob, copy))
            return false;
        std::free(slot.blob);
        slot.blob = copy.bytes;
        slot.blobLength = copy.length;
        slot.cellsAt = Record::CellsOffset(slot.blob, slot.blobLength);
        slot.flags = flags;
    } else {
        slot.flags |= RecordDeleted;
    }
    recordsChanged = true;
    if (counted)
        Recount(counted, before, waited, slot, decoded && IsAction(work, actionField, "D"));
    else if (shown) // a row that was already hidden is not counted twice
        --shownCount;
    MarkSortStale();
    return true;
}

void Table::FreeRecords()
{
    for (RecordSlot& slot : slots)
        std::free(slot.blob);
    slots.Clear();
    m_index.reset();
    m_keys.clear();
    shownCount = 0;
    m_counts = ShownCounts();
    m_countsKnown = true;
    MarkSortStale();
}

bool Table::TakeRowsFrom(Table& other, bool withFields)
{
    if (&other == this || other.precision != precision)
        return false;
    if (!withFields) {
        if (other.fields.GetCount() != fields.GetCount())
            return false;
        for (int i = 0; i < fields.GetCount(); ++i) {
            if (other.fields[i]->Type != fields[i]->Type)
                return false;
        }
    }
    FreeRecords();
    if (withFields) {
        FreeFields();
        fields.TakeOver(other.fields);
        FieldNamesChanged();
        other.FieldNamesChanged();
        FindActionField();
    } else {
        for (int i = 0; i < fields.GetCount(); ++i)
            fields[i]->largestValue = std::max(fields[i]->largestValue, other.fields[i]->largestValue);
    }
    slots.TakeOver(other.slots);
    extent = other.extent;
    shownCount = other.shownCount;
    m_counts = other.m_counts;
    m_countsKnown = other.CountsKnown();
    other.FreeRecords();
    other.extent = BoundingBox();
    MarkSortStale();
    return true;
}

bool Table::HeadBoxesServe(int cells) const
{
    return !(sourceGrid && targetGrid) && !(xField >= 0 && yField >= 0 && xField < cells && yField < cells);
}

Table::ExtentPart Table::HeadExtentPart(const uint8_t* blob, int length, int precision, BoundingBox& box)
{
    int points = 0;
    if (!Record::DecodeHeadBox(blob, length, precision, box, points) || points == 0)
        return ExtentPart::None;
    // An empty box is worked out from the points, as GetBox does.
    return IsZeroBox(box) ? ExtentPart::Decode : ExtentPart::Adds;
}

Table::ExtentPart Table::PreparedExtentPart(const Record& record, BoundingBox& box) const
{
    if ((record.flags & (RecordDeleted | RecordFiltered)) || IsAction(record, actionField, "D"))
        return ExtentPart::None;
    return HeadExtentPart(record.blob.GetData(), record.blob.GetCount(), precision, box);
}

const BoundingBox& Table::GetExtent(bool recompute)
{
    if (!recompute && !IsZeroBox(extent))
        return extent;
    BoundingBox box = recompute ? BoundingBox() : extent;
    if (MergeRowBoxes(box, false))
        extent = box;
    return extent;
}

bool Table::MergeRowBoxes(BoundingBox& box, bool selectedOnly)
{
    Record work;
    if (!Populate(work))
        return false;
    // Without coordinate fields or a transformation a row's box is the one
    // at the head of its blob: only the cells GetRecord itself reads are
    // decoded, and the points are passed over.
    const int cells = work.GetCount();
    const bool headBoxes = HeadBoxesServe(cells);
    std::vector<uint8_t> wanted(size_t(cells) + 1, 0);
    MarkOwnCells(wanted.data(), cells);
    for (int i = 0; i < slots.GetCount(); ++i) {
        if (selectedOnly && !(slots[i].flags & RecordSelected))
            continue;
        if (headBoxes) {
            BoundingBox head;
            // Without an action cell the flags alone say whether it shows;
            // the blobs are fetched ahead as GetRecord fetches them.
            const RecordSlot& slot = slots[i];
            if (i + kBlobLookahead < slots.GetCount())
                FetchBlob(slots[i + kBlobLookahead]);
            if (actionField < 0 ? !CellsSlot(i, false) : !GetCells(i, work, wanted.data()))
                continue;
            const ExtentPart part = HeadExtentPart(slot.blob, slot.blobLength, precision, head);
            if (part == ExtentPart::None)
                continue;
            if (part == ExtentPart::Adds) {
                box.Merge(head, !IsZeroBox(box));
                continue;
            }
        }
        if (!GetRecord(i, work, false, nullptr))
            continue;
        // A row without points has no place to add; the first part tells,
        // as at the head.
        if (work.geometry.parts.GetCount() == 0 || work.geometry.parts[0].GetCount() == 0)
            continue;
        box.Merge(work.GetBox(), !IsZeroBox(box));
    }
    return true;
}
