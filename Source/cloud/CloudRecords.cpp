#include "cloud/Cloud.h"
#include "cloud/CloudReply.h"
#include "cloud/CloudRows.h"

#include "features/Table.h"
#include "foundation/DateTime.h"
#include "foundation/JsonEscapes.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

constexpr int kBatchLimit = 131072;
constexpr int kPageRecords = 16384;

// L(x) of the batch rule: the text's length with its terminator.
int Counted(const String& text)
{
    return text.GetLength() + 1;
}

// The n bytes of text as a JSON string at out: at most two bytes per byte
// and the quotes. Returns the end.
char* PutJsonText(char* out, const char* text, size_t n)
{
    *out++ = '"';
    out = PutJsonEscaped(out, text, n);
    *out++ = '"';
    return out;
}

bool IsActionText(const char* action, const char* letter)
{
    return CompareText(action ? action : "", letter, false) == 0;
}

// Marks the accepted rows [from, to): inserts and updates become "O",
// deletions go for good.
bool MarkAccepted(Table& table, int actionField, int from, int to, Record& work)
{
    for (int i = from; i < to; ++i) {
        if (table.slots[i].flags & RecordDeleted || !table.slots[i].blob)
            continue;
        if (!CloudRows::ReadStored(table, i, work))
            return false;
        const char* action = work.GetText(actionField);
        if (IsActionText(action, "I") || IsActionText(action, "U")) {
            work.values[actionField].SetText("O");
            if (!table.UpdateRecord(i, work, WriteFlags, false))
                return false;
        } else if (IsActionText(action, "D")) {
            if (!table.DeleteRecord(i, WriteLoad))
                return false;
        }
    }
    table.recordsChanged = true;
    return true;
}

// Sends one batch and reads the reply; success carries over between the
// batches of one call.
bool SendBatch(const char* path, const String& body, bool& success, bool last)
{
    if (last)
        Cloud::Log("\tHttpPostStart");
    String reply;
    if (!Cloud::Post(path, body, reply))
        return false;
    if (last)
        Cloud::Log("\tHttpPostEnd");
    if (!Cloud::ReadReply(reply, success, nullptr))
        return false;
    success = true;
    return true;
}

void SetTimeCell(Property& cell, const char* text)
{
    double t = 0;
    ParseDateTime(t, text, 0);
    if (cell.GetKind() == ValueKind::Text) {
        String number;
        number.AppendNumber(t);
        cell.Value::SetText(number.GetText());
    } else {
        cell.SetReal(t);
    }
}

} // namespace

namespace CloudRows {

bool ReadStored(Table& table, int index, Record& record)
{
    if (index < 0 || index >= table.slots.GetCount())
        return false;
    const RecordSlot& slot = table.slots[index];
    if (!slot.blob)
        return false;
    record.precision = table.precision;
    record.flags = slot.flags;
    record.recordNumber = slot.recordNumber;
    record.sourceKey = slot.sourceKey;
    if (!record.Decode(slot.blob, slot.blobLength, nullptr, -1))
        return false;
    const int cells = record.GetCount();
    if (table.xField >= 0 && table.yField >= 0 && table.xField < cells && table.yField < cells
        && record.geometry.GetPointCount() == 0) {
        // A table whose points live in its coordinate fields.
        Point p;
        p.x = record.values[table.xField].GetReal();
        p.y = record.values[table.yField].GetReal();
        p.z = table.zField >= 0 && table.zField < cells ? record.values[table.zField].GetReal() : 0.0;
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(p);
        record.geometry.UpdateLabelPoint();
    }
    return true;
}

void AppendEntry(String& group, const char* id, const String& values, const String& geometry)
{
    // Written straight into the group, with room for every byte escaped,
    // the three pairs of quotes and the four marks.
    const char* idText = id ? id : "";
    const size_t idLength = std::strlen(idText);
    const size_t most = 2 * (idLength + size_t(values.GetLength()) + size_t(geometry.GetLength())) + 10;
    const int base = group.GetLength();
    if (most > size_t(String::kMaxSlots - 2 - base) || !group.Reserve(base + int(most) + 1))
        return;
    char* start = group.GetData();
    char* out = PutJsonText(start + base, idText, idLength);
    *out++ = ':';
    *out++ = '[';
    out = PutJsonText(out, values.GetText(), size_t(values.GetLength()));
    *out++ = ',';
    out = PutJsonText(out, geometry.GetText(), size_t(geometry.GetLength()));
    *out++ = ']';
    *out = 0;
    group.SetCount(int(out - start) + 1);
}

std::string FoldId(const char* id)
{
    std::string key;
    const char* text = id ? id : "";
    for (const char* p = text; *p; ++p)
        key.push_back(char(Utf8UpperAt(text, p)));
    return key;
}

} // namespace CloudRows

namespace Cloud {

bool UploadRecords(const char* projectId, const char* layerId, Table& table, bool importMode)
{
    LogBegin("UploadRecords");
    Log("\tProjectID", projectId);
    Log("\tLayerID", layerId);
    Record work;
    if (!table.Populate(work))
        return false;
    const int idField = table.FindField("RVID");
    const int actionField = table.FindField("RVACTION");
    if (idField < 0 || actionField < 0)
        return false;
    const int slotCount = table.slots.GetCount();
    if (slotCount == 0)
        return true;
    const char* path = importMode ? "cloud/import_data" : "cloud/commit_data";

    String head;
    AppendBodyHead(head, true);
    String fields;
    table.GetJsonHeader(fields);
    Array<char> systemCells;
    table.GetSystemCells(systemCells);
    head.Append(",\"projectId\":");
    head.AppendJson(projectId);
    head.Append(",\"layerId\":");
    head.AppendJson(layerId);
    head.Append(",\"fields\":");
    head.AppendJson(fields.GetText());
    head.Append(",\"data\":{");

    String groups[3]; // insert, update, delete; import mode uses the first
    int counts[3] = { 0, 0, 0 };
    auto resetGroups = [&]() {
        groups[0].Set(importMode ? "" : "\"insert\":{");
        groups[1].Set("\"update\":{");
        groups[2].Set("\"delete\":{");
        counts[0] = counts[1] = counts[2] = 0;
    };
    auto makeBody = [&](String& body) {
        body.Set(head.GetText());
        if (importMode) {
            body.Append(groups[0].GetText());
        } else {
            body.Append(groups[0].GetText());
            body.Append("},");
            body.Append(groups[1].GetText());
            body.Append("},");
            body.Append(groups[2].GetText());
            body.Append("}");
        }
        body.Append("}}");
    };
    resetGroups();

    bool success = false;
    int batchStart = 0;
    String values, geometry, body;
    for (int i = 0; i < slotCount; ++i) {
        if (table.slots[i].flags & RecordDeleted)
            continue;
        if (!CloudRows::ReadStored(table, i, work))
            return false;
        int group = 0;
        if (!importMode) {
            const char* action = work.GetText(actionField);
            group = IsActionText(action, "I") ? 0 : IsActionText(action, "U") ? 1 : IsActionText(action, "D") ? 2 : -1;
            if (group < 0)
                continue; // in step with the service: nothing to send
        }
        if (!work.ToJson(values, geometry, &systemCells))
            return false;
        const int size = importMode
            ? Counted(head) + Counted(groups[0]) + Counted(geometry) + Counted(values) + 45
            : Counted(groups[1]) + Counted(groups[2]) + Counted(head) + Counted(groups[0]) + Counted(geometry)
                + Counted(values) + 47;
        const bool any = counts[0] + counts[1] + counts[2] > 0;
        if (size > kBatchLimit && any) {
            makeBody(body);
            if (!SendBatch(path, body, success, false))
                return false;
            if (!importMode && !MarkAccepted(table, actionField, batchStart, i, work))
                return false;
            resetGroups();
            batchStart = i;
            // The marks rewrote rows: read this one again.
            if (!CloudRows::ReadStored(table, i, work))
                return false;
        }
        if (counts[group] > 0)
            groups[group].AppendChar(',');
        CloudRows::AppendEntry(groups[group], work.GetText(idField), values, geometry);
        ++counts[group];
    }
    if (!importMode && counts[0] + counts[1] + counts[2] == 0)
        return true;
    makeBody(body);
    if (!SendBatch(path, body, success, true))
        return false;
    if (!importMode && !MarkAccepted(table, actionField, batchStart, slotCount, work))
        return false;
    LogEnd("UploadRecords");
    return true;
}

RecordsDownload DownloadRecords(SyncFieldIndex& index, const char* projectId, const char* layerId,
    const char* lastRefreshTime, LayerVector* layer, String& timestamp, bool firstDownload)
{
    LogBegin("DownloadRecords");
    Log("\tProjectID", projectId);
    Log("\tLayerID", layerId);
    if (layer)
        Log("\tLayerName", layer->Name.GetText());
    Log("\tLastRefreshTime", lastRefreshTime);
    timestamp.Clear();
    if (!layer)
        return RecordsDownload::Refused;
    Table& table = layer->table;
    index.id = table.FindField("RVID");
    index.create = table.FindField("RVCREATE");
    index.term = table.FindField("RVTERM");
    index.action = table.FindField("RVACTION");
    index.user = table.FindField("RVUSER");
    const int found[] = { index.id, index.create, index.term, index.action, index.user };
    const char* const names[] = { "RVID", "RVCREATE", "RVTERM", "RVACTION", "RVUSER" };
    for (int k = 0; k < 5; ++k) {
        if (found[k] < 0) {
            Log("\tMissingSystemField", names[k]);
            return RecordsDownload::MissingSystemField;
        }
    }
    layer->loadedPartially = false;
    Record work;
    if (table.busy || !table.Populate(work)) {
        Log("\tTableNotReady", layer->Name.GetText());
        return RecordsDownload::Refused;
    }

    String head;
    AppendBodyHead(head, false);
    head.Append(",\"projectId\":");
    head.AppendJson(projectId);
    head.Append(",\"layerId\":");
    head.AppendJson(layerId);
    AppendDeviceId(head);
    head.Append(",\"lastRefreshTime\":");
    head.AppendJson(lastRefreshTime);
    const char* path = firstDownload ? "cloud/check_out_data" : "cloud/update_data";

    struct FieldList {
        int number = 0;
        Array<int> columns;
    };
    std::vector<FieldList> lists;
    IdIndex positions;
    if (!firstDownload)
        positions.Build(table, index.id);
    std::unordered_set<std::string> received;

    bool success = true;
    int firstPageCount = 0;
    String body, reply;
    for (int page = 0;; ++page) {
        Log("\tHttpPostBegin", GetNowText());
        if (page == 1 && firstPageCount < kPageRecords)
            return RecordsDownload::Done;
        body.Set(head.GetText());
        body.Append(",\"counter\":");
        body.AppendInt(page);
        body.Append("}");
        if (!Post(path, body, reply)) {
            Log("\tPostFailed", LastFailure());
            return RecordsDownload::ExchangeFailed;
        }
        Log("\tHttpPostEnd");

        enum { Outside, InFields, InRecords } where = Outside;
        int position = 0;
        String items[8];
        int pageCount = 0;
        int fresh = 0;
        bool failed = false;
        bool ok = ReadReplyTexts(reply, success, [&](int token, const JsonText& name, const JsonText& value, int depth) {
            if (where == Outside) {
                if (token == JsonReader::kValue && depth == 0 && name.Is("timestamp"))
                    value.CopyTo(timestamp);
                else if (token == JsonReader::kNamedStart && depth == 1) {
                    if (name.Is("fields"))
                        where = InFields;
                    else if (name.Is("records"))
                        where = InRecords;
                }
                return true;
            }
            if (token == JsonReader::kStart && depth == 2) {
                position = 0;
                for (String& item : items)
                    item.Clear();
                return true;
            }
            if (token == JsonReader::kValue && depth == 2) {
                if (position < 8)
                    value.CopyTo(items[position]);
                ++position;
                return true;
            }
            if (token == JsonReader::kEnd && depth == 1) {
                // The end of one entry.
                if (where == InFields) {
                    FieldList list;
                    String number(items[0].GetText());
                    number.ReadInt(list.number);
                    if (!table.MapFieldNames(items[1].GetText(), list.columns))
                        return false;
                    lists.push_back(std::move(list));
                    return true;
                }
                ++pageCount;
                // A record the service sent before in this download is not
                // applied twice.
                if (!received.insert(CloudRows::FoldId(items[0].GetText())).second)
                    return true;
                ++fresh;
                int number = 0;
                String text(items[5].GetText());
                text.ReadInt(number);
                // Binary search of the sorted field lists.
                int low = 0, high = int(lists.size()) - 1;
                const FieldList* found = nullptr;
                while (low <= high) {
                    int middle = (low + high) / 2;
                    if (lists[size_t(middle)].number < number)
                        low = middle + 1;
                    else if (lists[size_t(middle)].number > number)
                        high = middle - 1;
                    else {
                        found = &lists[size_t(middle)];
                        break;
                    }
                }
                if (!found) {
                    Log("\tUnknownFieldList", items[0].GetText());
                    layer->loadedPartially = true;
                    return true;
                }
                if (!SetRecord(index, found->columns, items[0].GetText(), items[1].GetText(), items[2].GetText(),
                        items[3].GetText(), items[4].GetText(), items[6].GetText(), items[7].GetText(), work, layer,
                        firstDownload, firstDownload ? nullptr : &positions)) {
                    failed = true;
                    return false;
                }
                return true;
            }
            if (token == JsonReader::kEnd && depth == 0) {
                if (where == InFields)
                    std::sort(lists.begin(), lists.end(),
                        [](const FieldList& a, const FieldList& b) { return a.number < b.number; });
                where = Outside;
            }
            return true;
        });
        if (!ok || failed)
            return RecordsDownload::Refused;
        success = true;
        if (page == 0)
            firstPageCount = pageCount;
        if (pageCount == 0) {
            LogEnd("DownloadRecords");
            return RecordsDownload::Done;
        }
        if (page > 0 && fresh == 0) {
            // The service repeats itself: stop rather than page for ever.
            Log("\tRepeatedPage");
            return RecordsDownload::Refused;
        }
    }
}

bool SetRecord(const SyncFieldIndex& index, const Array<int>& columnMap, const char* id, const char* created,
    const char* term, const char* action, const char* user, const char* values, const char* geometry, Record& record,
    LayerVector* layer, bool appendOnly, IdIndex* positions)
{
    LogBegin("SetRecord");
    Log("\tRecord", id);
    Log("\tCreate", created);
    Log("\tTerm", term);
    Log("\tAction", action);
    if (!layer)
        return true;
    Table& table = layer->table;
    int pos = -1;
    if (!appendOnly && table.slots.GetCount() > 0) {
        if (positions) {
            pos = positions->Find(id);
        } else {
            for (int i = 0; i < table.slots.GetCount(); ++i) {
                if (!table.slots[i].blob || (table.slots[i].flags & RecordDeleted))
                    continue;
                if (CloudRows::ReadStored(table, i, record)
                    && CompareText(record.GetText(index.id), id ? id : "", false) == 0) {
                    pos = i;
                    break;
                }
            }
        }
    }
    String number;
    number.AppendInt(pos);
    Log("\tRecPos", number.GetText());

    const char* remote = action ? action : "";
    bool apply = false;
    if (pos < 0) {
        apply = !IsActionText(remote, "D");
    } else {
        if (!CloudRows::ReadStored(table, pos, record))
            return false;
        String local(record.GetText(index.action));
        Log("\tRecAction", local.GetText());
        const bool localU = IsActionText(local.GetText(), "U");
        if (IsActionText(remote, "I")) {
            apply = false;
        } else if (IsActionText(remote, "U")) {
            apply = !localU && !IsActionText(local.GetText(), "D");
        } else if (IsActionText(remote, "D")) {
            if (!localU) {
                if (!table.DeleteRecord(pos, WriteLoad))
                    return false;
                table.recordsChanged = true;
                if (positions)
                    positions->Remove(id, pos);
            }
        } else {
            // Empty or unknown: the service is the authority.
            apply = true;
            if (localU) {
                String where(layer->Name.GetText());
                where.Append(" ");
                where.Append(id);
                Log("\tLocalEditReplaced", where.GetText());
            }
        }
    }
    if (apply) {
        const int32_t recordNumber = pos >= 0 ? record.recordNumber : 0;
        const int32_t flags = pos >= 0 ? record.flags : 0;
        if (pos < 0) {
            // A new record starts empty; an update keeps the local cells the
            // service does not send.
            record.Clear();
            for (Property& cell : record.values)
                SetCellNull(cell);
        }
        if (!record.FromJson(columnMap, values, nullptr)) {
            Log("\tBadRecord", id);
            layer->loadedPartially = true;
            return true; // skipped whole: never half a record
        }
        if (geometry && *geometry && !record.geometry.FromText(geometry)) {
            Log("\tBadGeometry", id);
            layer->loadedPartially = true;
            return true;
        }
        record.values[index.id].SetText(id ? id : "");
        SetTimeCell(record.values[index.create], created);
        SetTimeCell(record.values[index.term], term);
        record.values[index.action].SetText("O");
        record.values[index.user].SetText(user ? user : "");
        if (pos < 0) {
            if (!table.AddRecord(record, WriteFlags))
                return false;
            const int geomType = record.geometry.type;
            if (geomType > 0 && layer->geomType != geomType)
                layer->geomType = geomType;
            if (positions)
                positions->Add(id, table.slots.GetCount() - 1);
        } else {
            record.recordNumber = recordNumber;
            record.flags = flags;
            if (!table.UpdateRecord(pos, record, WriteFlags, false))
                return false;
        }
        table.recordsChanged = true;
    }
    LogEnd("SetRecord");
    return true;
}

} // namespace Cloud

namespace Cloud {

uint32_t IdIndex::Fold(const char* id) const
{
    m_fold.clear();
    const char* text = id ? id : "";
    uint32_t hash = 2166136261u;
    for (const char* p = text; *p; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        // ASCII folds alone; other bytes by the shared rule.
        const unsigned char folded = b < 0x80 ? (b >= 0x61 && b <= 0x7A ? b - 0x20 : b) : Utf8UpperAt(text, p);
        m_fold.push_back(char(folded));
        hash = (hash ^ folded) * 16777619u;
    }
    return hash;
}

bool IdIndex::Matches(const Entry& e, uint32_t hash) const
{
    // The stored text ends with its 0: comparing one byte more compares the
    // lengths too.
    return e.hash == hash && e.slot >= 0 && e.offset + m_fold.size() < m_texts.size()
        && std::memcmp(m_texts.data() + e.offset, m_fold.c_str(), m_fold.size() + 1) == 0;
}

void IdIndex::Grow()
{
    size_t size = m_buckets.empty() ? 1024 : m_buckets.size() * 2;
    while (size * 3 < m_entries.size() * 4)
        size *= 2;
    m_buckets.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        int32_t& head = m_buckets[e.hash & mask];
        e.next = head;
        head = int32_t(i);
    }
}

void IdIndex::Insert(uint32_t hash, uint32_t offset, int slot)
{
    m_entries.push_back(Entry { hash, offset, slot, -1 });
    if (m_entries.size() * 4 > m_buckets.size() * 3) {
        Grow();
        return;
    }
    int32_t& head = m_buckets[hash & (m_buckets.size() - 1)];
    m_entries.back().next = head;
    head = int32_t(m_entries.size() - 1);
}

void IdIndex::Build(Table& table, int idField)
{
    m_entries.clear();
    m_buckets.clear();
    m_texts.clear();
    Record work;
    if (!table.Populate(work) || idField < 0 || idField >= work.GetCount())
        return;
    const int count = table.slots.GetCount();
    // Sized once for every row: no rehash while the rows go in.
    m_entries.reserve(size_t(count));
    m_texts.reserve(size_t(count) * 16);
    size_t buckets = 1024;
    while (buckets * 3 < size_t(count) * 4)
        buckets *= 2;
    m_buckets.assign(buckets, -1);
    // Only the id cell is decoded.
    std::vector<uint8_t> wanted(size_t(work.GetCount()), 0);
    wanted[size_t(idField)] = 1;
    // The rows go in by groups: the buckets of a group are fetched while
    // its ids are read, so that linking them seldom waits for memory.
    constexpr int kGroup = 32;
    struct Pending {
        uint32_t hash, offset;
        int slot;
    } pending[kGroup];
    const size_t mask = m_buckets.size() - 1;
    for (int i = 0; i < count;) {
        int n = 0;
        for (; i < count && n < kGroup; ++i) {
            const RecordSlot& slot = table.slots[i];
            if (!slot.blob || (slot.flags & RecordDeleted) || !work.DecodeCells(slot.blob, slot.blobLength, wanted.data()))
                continue;
            const uint32_t hash = Fold(work.GetText(idField));
            pending[n++] = Pending { hash, uint32_t(m_texts.size()), i };
            m_texts.append(m_fold.c_str(), m_fold.size() + 1);
            __builtin_prefetch(&m_buckets[hash & mask], 1);
        }
        for (int k = 0; k < n; ++k)
            Insert(pending[k].hash, pending[k].offset, pending[k].slot);
    }
}

int IdIndex::Find(const char* id) const
{
    if (m_buckets.empty())
        return -1;
    const uint32_t hash = Fold(id);
    int best = -1;
    for (int32_t i = m_buckets[hash & (m_buckets.size() - 1)]; i >= 0; i = m_entries[size_t(i)].next) {
        const Entry& e = m_entries[size_t(i)];
        if ((best < 0 || e.slot < best) && Matches(e, hash))
            best = e.slot;
    }
    return best;
}

void IdIndex::Add(const char* id, int slot)
{
    const uint32_t hash = Fold(id);
    const uint32_t offset = uint32_t(m_texts.size());
    m_texts.append(m_fold.c_str(), m_fold.size() + 1);
    Insert(hash, offset, slot);
}

void IdIndex::Remove(const char* id, int slot)
{
    if (m_buckets.empty())
        return;
    const uint32_t hash = Fold(id);
    for (int32_t i = m_buckets[hash & (m_buckets.size() - 1)]; i >= 0; i = m_entries[size_t(i)].next) {
        Entry& e = m_entries[size_t(i)];
        if (e.slot == slot && Matches(e, hash)) {
            e.slot = -1;
            return;
        }
    }
}

} // namespace Cloud
