#include "tables/LinkRecordView.h"

#include "features/Record.h"
#include "features/TableKeys.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "features/GnssSnapshot.h"
#include "layers/LayerRecording.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

LayerVector* FindLinkedLayer(LayerVector* layer, const char* guid)
{
    Layer* root = layer;
    while (root->parent)
        root = root->parent;
    return dynamic_cast<LayerVector*>(root->FindLayerByGuid(guid));
}

// The records already collected, a flag per row of each layer met.
class Seen {
public:
    // True when (layer, record) was not in yet.
    bool Insert(const LayerVector* layer, int record)
    {
        if (!layer || record < 0)
            return true;
        std::vector<uint8_t>* rows = nullptr;
        for (auto& entry : layers) {
            if (entry.first == layer) {
                rows = &entry.second;
                break;
            }
        }
        if (!rows) {
            layers.emplace_back(layer, std::vector<uint8_t>());
            rows = &layers.back().second;
        }
        if (size_t(record) >= rows->size())
            rows->resize(std::max(size_t(record) + 1, size_t(layer->table.GetRecordCount())), 0);
        if ((*rows)[size_t(record)])
            return false;
        (*rows)[size_t(record)] = 1;
        return true;
    }

private:
    std::vector<std::pair<const LayerVector*, std::vector<uint8_t>>> layers;
};

struct Collection {
    std::vector<LinkedRecordItem>& items;
    Seen seen;

    bool Collect(LayerVector* layer, int record, int depth)
    {
        if (!layer)
            return false;
        if (layer->relations.GetCount() == 0)
            return true;
        Record own;
        bool ownRead = false;
        bool ownTried = false;
        for (int r = 0; r < layer->relations.GetCount(); ++r) {
            const LayerRelation& relation = layer->relations[r];
            LayerVector* linked = FindLinkedLayer(layer, relation.JoinLayer.GetText());
            if (!linked)
                continue;
            const int joinField = linked->table.FindField(relation.JoinField.GetText());
            if (joinField < 0)
                continue;
            const int field = layer->table.FindField(relation.Field.GetText());
            if (field < 0)
                continue;
            if (!ownTried) {
                ownTried = true;
                ownRead = layer->table.Populate(own) && layer->table.GetRecord(record, own, false, nullptr);
            }
            if (!ownRead || field >= own.GetCount())
                continue;
            // The linked table keeps its key rows: record after record of
            // a parent reads the linked rows once, until they change.
            const TableKeys* keys = linked->table.GetKeyRows(joinField, relation.CaseSensitive);
            const std::vector<int>* found = keys ? keys->Find(own.values[field]) : nullptr;
            for (size_t k = 0; found && k < found->size(); ++k) {
                const int g = (*found)[k];
                if (!seen.Insert(linked, g))
                    continue;
                LinkedRecordItem& item = items.emplace_back();
                item.linked = linked;
                item.parent = layer;
                item.depth = depth;
                item.record = g;
                item.parentRecord = record;
                if (linked->relations.GetCount() > 0 && !Collect(linked, g, depth + 1))
                    return false;
            }
            LinkedRecordItem item;
            item.linked = linked;
            item.parent = layer;
            item.keyValue.Set(own.GetText(field));
            item.linkedKeyField.Set(relation.JoinField.GetText());
            item.depth = depth;
            item.parentRecord = record;
            items.push_back(std::move(item));
        }
        return true;
    }
};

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
    Collection collection {items, {}};
    collection.seen.Insert(layer, record);
    for (const LinkedRecordItem& item : items)
        collection.seen.Insert(item.linked, item.record);
    return collection.Collect(layer, record, depth);
}

bool LinkRecordViewPanel::RowContent::SetHide(int px)
{
    if (px <= width - height)
        return true;
    if (!parent)
        return false;
    subRowsHidden = !subRowsHidden;
    int flipped = 0;
    for (Control* c = next; c; c = c->next) {
        auto* row = dynamic_cast<MultiLevelItemContent*>(c);
        if (row && row->level <= level)
            break;
        // A deeper row folded on its own keeps its rows folded when shown.
        c->ChangeFlags(ControlFlag::Hidden, subRowsHidden ? 1 : 0);
        ++flipped;
    }
    parent->Layout();
    return flipped > 0;
}

bool LinkRecordViewPanel::RowContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    if (primary) {
        level = 0;
        textSlot = SlotContentText;
        background = c.colorSlots[SlotButtonText];
    } else {
        SetLevel(level, &c);
    }
    c.FillRect(0, 0, width, height, background);
    const int step = c.baseSize / 2;
    const int indent = std::min(step * std::max(level, 0), std::max(width - height, 0));
    if (indent > 0) {
        c.FillRect(0, 0, indent, height, c.colorSlots[SlotBackground]);
        const int lineWidth = std::max(1, c.baseSize / 35);
        for (int i = 0; i < level && step * i < indent; ++i)
            c.FillRect(step * i + step / 2 - lineWidth / 2, 0, lineWidth, height, c.colorSlots[SlotGrey]);
    }
    const int m = BoxMargin(c);
    const ColorSlot text = ColorSlot(textSlot);
    const bool wide = width > 2 * height;
    const int E = height - 2 * m;
    int left = indent + m, right = width - m;
    if (id) {
        c.DrawIcon(left, m, E, E, id, text, 0);
        if (pressedPart == 1)
            c.FrameRect(left, m, E, E, 0, c.colorSlots[SlotContentSelected]);
        left += E + m;
    }
    if (secondIcon && width >= 2 * height) {
        int shown = rightIcon;
        if (shown < 0) {
            // A fold icon only where there are deeper rows to fold.
            auto* below = dynamic_cast<MultiLevelItemContent*>(next);
            shown = below && below->level > level ? (subRowsHidden ? 29 : 30) : 28;
        }
        right -= E;
        c.DrawIcon(right, m, E, E, shown, text, 0);
        if (pressedPart == 2)
            c.FrameRect(right, m, E, E, 0, c.colorSlots[SlotContentSelected]);
        right -= m;
    }
    const int textWidth = right - left;
    if (textWidth <= 0)
        return true;
    if (wide) {
        c.DrawTextInBox(left, m, textWidth, E, ShownText(detailText, flags & ControlFlag::TranslateText),
            {text, AlignMiddleLeft, 38, TextKeepEnds});
        c.DrawTextInBox(left, m, textWidth, E, ShownText(name, flags & ControlFlag::TranslateName),
            {text, AlignBottomRight, 20, TextKeepStart});
    } else {
        c.DrawTextInBox(left, m, textWidth, E, ShownText(name, flags & ControlFlag::TranslateName),
            {text, AlignMiddleLeft, 38, TextKeepStart});
    }
    return true;
}

bool LinkRecordViewPanel::RecordItemContent::Press(int px, int)
{
    const int iconEdge = height + (GetCanvas(nullptr) ? GetCanvas(nullptr)->baseSize : 0) / 2 * level;
    pressedPart = px < iconEdge ? 1 : 2;
    if (pressedPart == 1 && layer && mapView && record >= 0) {
        Record shown;
        if (layer->table.Populate(shown) && layer->table.GetRecord(record, shown, false, nullptr)) {
            mapView->Highlight(shown.geometry);
            GetCore().ScheduleRedraw();
        }
    }
    return false;
}

bool LinkRecordViewPanel::RecordItemContent::Release(int, int)
{
    if (pressedPart == 1 && mapView) {
        mapView->ClearHighlight(GeometryNone);
        GetCore().ScheduleRedraw();
    }
    pressedPart = 0;
    return false;
}

bool LinkRecordViewPanel::RecordItemContent::Click(int px, int)
{
    if (!layer || record < 0)
        return false;
    const int iconEdge = height + (GetCanvas(nullptr) ? GetCanvas(nullptr)->baseSize : 0) / 2 * level;
    if (px < iconEdge)
        return true;
    // The right square folds the rows below; a row with none opens.
    if (px > width - height && SetHide(px))
        return true;
    return GetCore().Invoke(ShellOpenRecord, record, 0, layer->ID.GetText());
}

bool LinkRecordViewPanel::NewRecordContent::Press(int px, int)
{
    if (px > width - height)
        pressedPart = 2;
    else if (px < height)
        pressedPart = 1;
    return false;
}

bool LinkRecordViewPanel::NewRecordContent::Release(int, int)
{
    pressedPart = 0;
    return false;
}

bool LinkRecordViewPanel::NewRecordContent::Click(int, int)
{
    CallTrace trace("LinkRecordViewPanel::NewRecordContent::Click");
    LayerVector* linked = item.linked;
    if (!linked)
        return false;
    Table& table = linked->table;
    Record& record = linked->activeRecord;
    const int key = table.FindField(item.linkedKeyField.GetText());
    if (!table.Populate(record) || key < 0)
        return false;
    linked->editMode = 1;
    record.Clear();
    if (linked->type < TypeLayerTable) {
        Geometry geometry;
        if (linked->geomType == 1) {
            geometry.Init(linked->geomType);
            Point at {0, 0, 0};
            GnssSnapshot snapshot;
            const double maxPdop = SettingsData::Get().extDevices.MaxPdop.GetReal();
            if (mapView && mapView->GetGnssPosition().east != 0 && GetCoreHost().GetGnssSnapshot(snapshot)
                && snapshot.fix.pdop <= maxPdop) {
                const MapPoint& p = mapView->GetGnssPosition();
                at = Point {p.east, p.north, p.height};
            } else if (mapView && mapView->Editing().geometry.parts.GetCount() > 0) {
                const Geometry& edit = mapView->Editing().geometry;
                const GeometryPart& last = edit.parts[edit.parts.GetCount() - 1];
                if (last.GetCount() > 0)
                    at = last[last.GetCount() - 1];
            }
            geometry.AddPoint(at);
            geometry.UpdateBox();
        }
        linked->CreateGeometry(geometry, record, CurrentCalculationUnits(), 1, true);
        linked->editMode = 1;
    }
    if (key < record.GetCount())
        record.values[key].SetText(item.keyValue.GetText());
    if (item.parent && item.parentRecord >= 0) {
        Table& parentTable = item.parent->table;
        Record parentRecord;
        if (parentTable.Populate(parentRecord) && parentTable.GetRecord(item.parentRecord, parentRecord, false, nullptr)) {
            for (int f = 0; f < table.GetFieldCount() && f < record.GetCount(); ++f) {
                const Field& field = *table.fields[f];
                if (CompareText(field.Name.GetText(), item.linkedKeyField.GetText(), false) == 0)
                    continue;
                const char* def = field.Default.GetText();
                if (CompareText(def, "Null", false) != 0 && CompareText(def, "0", false) != 0)
                    continue;
                const int from = parentTable.FindField(field.Name.GetText());
                if (from < 0)
                    continue;
                record.values[f].SetText(from < parentRecord.GetCount() ? parentRecord.values[from].GetText() : "");
            }
        }
    }
    return GetCore().Invoke(ShellOpenRecord, -1, 0, linked->ID.GetText());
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
    primary->mapView = mapView;
    primary->ChangeFlags(ControlFlag::TranslateText, 0);
    Add(primary, 0, "Primary record", 1);
    primary->primary = true;
    primary->SetLevel(0, nullptr);
    primary->secondIcon = 28;
    primary->detailText.Set(Caption(*layer, record, 4).c_str());
    if (mapView)
        mapView->Highlight(record.geometry);
    if (!CollectLinks(layer, recordIndex, 0, items))
        return false;
    Record linkedRecord;
    for (const LinkedRecordItem& item : items) {
        if (!item.linked)
            continue;
        if (item.record < 0) {
            if (item.linked->Edit.GetInt() == 0)
                continue;
            auto* row = new NewRecordContent;
            row->item = item;
            row->mapView = mapView;
            row->ChangeFlags(ControlFlag::TranslateText, 0);
            Add(row, 70, "New record", 1);
            row->SetLevel(item.depth, nullptr);
            row->detailText.Set(item.linked->Name.GetText());
            continue;
        }
        if (!item.linked->table.Populate(linkedRecord)
            || !item.linked->table.GetRecord(item.record, linkedRecord, false, nullptr))
            continue;
        auto* row = new RecordItemContent;
        row->layer = item.linked;
        row->record = item.record;
        row->mapView = mapView;
        row->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
        Add(row, LayerTypeIcon(item.linked->type, item.linked->geomType), item.linked->Name.GetText(), 1);
        row->SetLevel(item.depth, nullptr);
        row->secondIcon = 28;
        row->detailText.Set((Caption(*item.linked, linkedRecord, item.depth == 0 ? 2 : 4)).c_str());
    }
    Layout();
    return true;
}
