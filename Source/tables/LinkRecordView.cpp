#include "tables/LinkRecordView.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "layers/LayerVector.h"

#include <set>
#include <string>
#include <utility>

namespace {

using Visited = std::set<std::pair<const LayerVector*, int>>;

LayerVector* FindLinkedLayer(LayerVector* layer, const char* guid)
{
    Layer* root = layer;
    while (root->parent)
        root = root->parent;
    return dynamic_cast<LayerVector*>(root->FindLayerByGuid(guid));
}

bool Collect(LayerVector* layer, int record, int depth, std::vector<LinkedRecordItem>& items, Visited& seen)
{
    if (!layer)
        return false;
    for (int r = 0; r < layer->relations.GetCount(); ++r) {
        const LayerRelation& relation = layer->relations[r];
        LayerVector* linked = FindLinkedLayer(layer, relation.JoinLayer.GetText());
        if (!linked)
            continue;
        Array<int> found;
        layer->GetRelatedRecords(record, r, &found);
        if (linked->table.FindField(relation.JoinField.GetText()) < 0)
            continue;
        for (int k = 0; k < found.GetCount(); ++k) {
            const int g = found[k];
            if (!seen.insert({linked, g}).second)
                continue;
            LinkedRecordItem item;
            item.linked = linked;
            item.parent = layer;
            item.linkedKeyField.Set(relation.JoinField.GetText());
            item.depth = depth;
            item.record = g;
            item.parentRecord = record;
            items.push_back(std::move(item));
            if (!Collect(linked, g, depth + 1, items, seen))
                return false;
        }
        const int own = layer->table.FindField(relation.Field.GetText());
        if (own < 0)
            continue;
        Record parentRecord;
        if (!layer->table.Populate(parentRecord) || !layer->table.GetRecord(record, parentRecord, false, nullptr))
            continue;
        LinkedRecordItem item;
        item.linked = linked;
        item.parent = layer;
        item.keyValue.Set(own < parentRecord.GetCount() ? parentRecord.GetText(own) : "");
        item.linkedKeyField.Set(relation.JoinField.GetText());
        item.depth = depth;
        item.parentRecord = record;
        items.push_back(std::move(item));
    }
    return true;
}

// The shown values of the first count cells whose field is not hidden.
std::string Caption(LayerVector& layer, Record& record, int count)
{
    std::string text;
    String value;
    for (int i = 0; i < record.GetCount() && i < layer.table.GetFieldCount() && count > 0; ++i) {
        if (layer.table.fields[i]->Hidden)
            continue;
        record.FormatValue(i, value, true);
        if (!text.empty())
            text += " ";
        text += value.GetText();
        --count;
    }
    return text;
}

} // namespace

bool LinkRecordViewPanel::CollectLinks(LayerVector* layer, int record, int depth, std::vector<LinkedRecordItem>& items)
{
    CallTrace trace("LinkRecordViewPanel::CollectLinks");
    Visited seen;
    seen.insert({layer, record});
    for (const LinkedRecordItem& item : items)
        seen.insert({item.linked, item.record});
    return Collect(layer, record, depth, items, seen);
}

bool LinkRecordViewPanel::RecordItemContent::Click(int, int)
{
    if (!layer || record < 0)
        return false;
    return GetCore().Invoke(ShellOpenRecord, record, 0, layer->ID.GetText());
}

bool LinkRecordViewPanel::Build()
{
    CallTrace trace("LinkRecordViewPanel::Build");
    if (!layer || recordIndex < 0)
        return false;
    DeleteChildren();
    items.clear();
    Record& record = layer->activeRecord;
    if (!layer->table.Populate(record) || !layer->table.GetRecord(recordIndex, record, false, nullptr))
        return false;
    auto* primary = new RecordItemContent;
    primary->layer = layer;
    primary->record = recordIndex;
    primary->ChangeFlags(ControlFlag::TranslateText, 0);
    Add(primary, 0, "Primary record", 1);
    primary->detailText.Set(Caption(*layer, record, 4).c_str());
    if (!CollectLinks(layer, recordIndex, 0, items))
        return false;
    Record linkedRecord;
    for (const LinkedRecordItem& item : items) {
        if (item.record < 0 || !item.linked)
            continue; // new linked records are not offered here yet
        if (!item.linked->table.Populate(linkedRecord)
            || !item.linked->table.GetRecord(item.record, linkedRecord, false, nullptr))
            continue;
        auto* row = new RecordItemContent;
        row->layer = item.linked;
        row->record = item.record;
        row->level = item.depth;
        row->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
        Add(row, 0, item.linked->Name.GetText(), 1);
        const std::string indent(size_t(2 * item.depth), ' ');
        row->detailText.Set((indent + Caption(*item.linked, linkedRecord, item.depth == 0 ? 2 : 4)).c_str());
    }
    Layout();
    return true;
}
