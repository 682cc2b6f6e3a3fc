#include "layers/LayerVector.h"

#include "features/PreparedArea.h"
#include "features/SnapEngine.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/HttpClient.h"
#include "foundation/ListEntries.h"
#include "layers/LayerRecording.h"

#include <cmath>
#include <cstring>

bool SendInfoAsk(InfoAsk& ask, const std::atomic<bool>* stop)
{
    TransferLimit limit = TransferLimits::kFeatureAnswer;
    limit.cancel = stop;
    int status = 0;
    ask.answered = HttpGetText(ask.url.GetText(), ask.user.GetText(), ask.password.GetText(), ask.answer, limit, &status)
        && (status == 0 || (status >= 200 && status < 300));
    return ask.answered;
}

namespace {

// Eight typographic points at the view scale, in metres per scale unit.
constexpr double kInfoToleranceFactor = 1016.0 / 360000.0;
constexpr double kMetresPerDegree = 111319.49;
constexpr int kInfoValues = 6;

void MakeInfoText(const Record& record, String& out)
{
    out.Clear();
    const int n = record.GetCount() < kInfoValues ? record.GetCount() : kInfoValues;
    String date;
    for (int k = 0; k < n; ++k) {
        if (k > 0)
            out.AppendChar(' ');
        const Property& cell = record.values[k];
        if (cell.type == ValueDate || cell.type == ValueTime) {
            const double t = cell.GetReal();
            if (t != NoRealValue && FormatDateTime(t, date, 3, DateOrder(), DateSeparator()))
                out.Append(date.GetText());
            continue;
        }
        const char* text = cell.GetText();
        out.Append(text ? text : "");
    }
}

bool HasText(const char* text)
{
    return text && *text;
}

bool SameText(const char* a, const char* b, bool caseSensitive)
{
    if (!HasText(a) || !HasText(b))
        return !HasText(a) && !HasText(b);
    if (caseSensitive)
        return std::strcmp(a, b) == 0;
    const char* p = a;
    const char* q = b;
    for (; *p && *q; ++p, ++q) {
        if (Utf8UpperAt(a, p) != Utf8UpperAt(b, q))
            return false;
    }
    return *p == *q;
}

// A click's candidates are kept for the next click; those of a wide window
// are let go rather than held for the life of the thread.
void KeepClickRowsSmall(std::vector<int>& rows)
{
    if (rows.capacity() > 4096)
        std::vector<int>().swap(rows);
}

} // namespace

bool LayerVector::GetInfo(Geometry* query, Array<InfoHit>* hits, double scale, int maxHits, bool geographic)
{
    CallTrace trace("LayerVector::GetInfo");
    if (!query || !hits || tableInUse)
        return false;
    double d = scale * kInfoToleranceFactor;
    if (geographic)
        d /= kMetresPerDegree;
    query->UpdateBox();
    query->box.minX -= d;
    query->box.minY -= d;
    query->box.maxX += d;
    query->box.maxY += d;
    const BoundingBox window = query->box;

    // A click's record is made once per thread and populated anew.
    thread_local Record scratch;
    Record& record = scratch;
    ResetRecordCells(record);
    if (!table.Populate(record))
        return false;
    record.Clear();
    const int count = query->GetPointCount();
    thread_local std::vector<int> candidates;
    const WindowRows rows(table, window, candidates);
    for (int k = 0; k < rows.GetCount(); ++k) {
        const int i = rows[k];
        if (!table.GetRecord(i, record, false, &window))
            continue;
        bool hit = record.geometry.Intersects(*query);
        if (!hit && query->type == GeometryPoint) {
            for (int k = 0; k < count && !hit; ++k)
                hit = record.geometry.IsPointNear(query->GetPoint(k), d);
        }
        if (!hit || hits->GetCount() >= maxHits)
            continue;
        InfoHit entry;
        entry.layer = this;
        entry.record = i;
        MakeInfoText(record, entry.text);
        if (!hits->Add(std::move(entry)))
            return false;
    }
    KeepClickRowsSmall(candidates);
    return true;
}

bool LayerVector::Find(const char* text, Array<InfoHit>* hits, int maxHits)
{
    CallTrace trace("LayerVector::Find");
    if (!hits || tableInUse)
        return false;
    Array<KeyedText> results;
    if (!table.SearchText(text, results))
        return true;
    int added = 0;
    for (const KeyedText& result : results) {
        if (maxHits != 0 && added >= maxHits)
            break;
        InfoHit entry;
        entry.layer = this;
        entry.record = result.key;
        entry.marker = -1;
        entry.text = result.text;
        if (!hits->Add(std::move(entry)))
            return false;
        ++added;
    }
    return true;
}

bool LayerVector::Select(int mode)
{
    if (tableInUse)
        return false;
    for (RecordSlot& slot : table.slots) {
        switch (mode) {
        case 0:
            slot.flags &= ~RecordSelected;
            break;
        case 1:
            slot.flags |= RecordSelected;
            break;
        case 2:
            slot.flags ^= RecordSelected;
            break;
        default:
            return true;
        }
    }
    return true;
}

int LayerVector::Snap(SnapEngine* engine)
{
    if (!engine || tableInUse)
        return SnapNone;
    thread_local Record scratch;
    Record& record = scratch;
    ResetRecordCells(record);
    if (!table.Populate(record))
        return engine->hitKind;
    record.Clear();
    const BoundingBox window = engine->searchBox;
    thread_local std::vector<int> candidates;
    const WindowRows rows(table, window, candidates);
    for (int k = 0; k < rows.GetCount(); ++k) {
        const int i = rows[k];
        if (!table.GetRecord(i, record, false, &window))
            continue;
        if (engine->Snap(record.geometry) != SnapNone) {
            engine->layer = this;
            engine->recordIndex = i;
        }
    }
    KeepClickRowsSmall(candidates);
    return engine->hitKind;
}

int LayerVector::GetRelatedRecords(int record, int relation, Array<int>* out)
{
    CallTrace trace("LayerVector::GetRelatedRecords");
    if (!out)
        return 0;
    out->Clear();
    if (relation < 0 || relation >= relations.GetCount())
        return 0;
    const LayerRelation& link = relations[relation];
    const int field = table.FindField(link.Field.GetText());
    if (field < 0)
        return 0;
    Layer* root = this;
    while (root->parent)
        root = root->parent;
    auto* join = dynamic_cast<LayerVector*>(root->FindLayerByGuid(link.JoinLayer.GetText()));
    if (!join)
        return 0;
    const int joinField = join->table.FindField(link.JoinField.GetText());
    if (joinField < 0)
        return 0;

    Record own;
    if (!table.Populate(own) || !table.GetRecord(record, own, false, nullptr) || field >= own.GetCount())
        return 0;
    const Property& v = own.values[field];
    Record other;
    if (!join->table.Populate(other) || joinField >= other.GetCount())
        return 0;
    const ValueKind kind = other.values[joinField].GetKind();
    // The join table is scanned, never sorted: its slot positions are what
    // edits and info hits hold.
    const int records = join->table.GetRecordCount();
    for (int i = 0; i < records; ++i) {
        if (!join->table.GetRecord(i, other, false, nullptr))
            continue;
        const Property& w = other.values[joinField];
        bool match = false;
        switch (kind) {
        case ValueKind::Integer:
            match = v.GetInt() == w.GetInt();
            break;
        case ValueKind::Real:
            match = v.GetReal() == w.GetReal();
            break;
        case ValueKind::Text:
            match = SameText(v.GetText(), w.GetText(), link.CaseSensitive);
            break;
        }
        if (match && !out->Add(i))
            break;
    }
    return out->GetCount();
}

bool LayerVector::GetVerticesInArea(const Geometry* area, GeometryPart* out)
{
    if (!area || !out || area->type != GeometryArea)
        return false;
    BoundingBox window = area->box;
    if (window.minX == 0 && window.minY == 0 && window.maxX == 0 && window.maxY == 0) {
        Geometry copy;
        copy.CopyFrom(*area);
        window = copy.UpdateBox();
    }
    Record record;
    if (!table.Populate(record))
        return false;
    // Every vertex of every row is tested against the same area.
    PreparedArea prepared;
    if (!prepared.Prepare(*area))
        return false;
    const WindowRows rows(table, window);
    for (int k = 0; k < rows.GetCount(); ++k) {
        const int i = rows[k];
        if (!table.GetRecord(i, record, false, &window))
            continue;
        for (const GeometryPart& part : record.geometry.parts) {
            for (const Point& p : part) {
                if (prepared.Contains(p) && !out->Add(p))
                    return false;
            }
        }
    }
    return true;
}
