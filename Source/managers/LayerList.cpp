// The layer list: one row per child of the map or of the open group, with
// the layer's kind, name, state and record count, its visibility switch and
// its selection mark.
#include "managers/LayerManager.h"

#include <algorithm>

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "gfx/canvas/Canvas.h"

namespace {

constexpr int kIdVisible = 137;
constexpr int kIdHidden = 138;
constexpr int kIconTablePoints = 21;
constexpr int kIconGroup = 38;
constexpr int kIconBox = 1;
constexpr int kIconGroupFrame = 2;
constexpr int kIconGroupZone = 94;

// The "Source" property of the layer's chain, or null.
const Property* SourceProperty(Layer* layer)
{
    for (const Property* p = layer->GetProperties(); p; p = p->next) {
        if (CompareText(p->name.GetText(), "Source", false) == 0)
            return p;
    }
    return nullptr;
}

} // namespace

String GroupDigits(int64_t value)
{
    String digits;
    const bool negative = value < 0;
    uint64_t v = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    char buffer[32];
    int n = 0;
    do {
        if (n > 0 && n % 4 == 3)
            buffer[n++] = ' ';
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (negative)
        digits.AppendChar('-');
    while (n > 0)
        digits.AppendChar(buffer[--n]);
    return digits;
}

int LiveRecordCount(LayerVector* layer)
{
    if (!layer)
        return 0;
    // The table keeps the count (and counts again only when it is stale),
    // as the table panel's header shows it.
    Table& table = layer->table;
    table.AnyFiltered();
    return table.shownCount;
}

bool LayerManager::BuildLayerList(bool inGroup, bool keepScroll)
{
    return !listPanel || listPanel->Rebuild(inGroup, keepScroll);
}

bool LayerManager::HasSelectedLayer()
{
    return listPanel && listPanel->HasMarked();
}

bool LayerManager::GetSelectedLayers(Array<LayerVector*>* out)
{
    if (!out)
        return false;
    out->Clear();
    return !listPanel || listPanel->MarkedVectors(*out);
}

LayerListPanel::LayerListPanel(LayerManager& owner) : manager(owner)
{
}

bool LayerListPanel::Rebuild(bool inGroup, bool keepScroll)
{
    CallTrace trace("LayerListPanel::Rebuild");
    const int offset = scrollOffset;
    DeleteChildren();
    LayerGroup* group = inGroup && EditLayers().managerGroup ? EditLayers().managerGroup : manager.GetMap();
    if (group) {
        for (Layer* child : group->layers) {
            auto* row = new LayerManager::LayerContent(manager, child);
            Add(row, 0, nullptr, 0);
        }
    }
    scrollOffset = 0;
    if (keepScroll) {
        Layout();
        Control* last = lastChild;
        if (last && offset < last->y + scrollOffset)
            scrollOffset = offset;
        ClampScroll();
    }
    return true;
}

bool LayerListPanel::HasMarked() const
{
    for (Control* c = firstChild; c; c = c->next) {
        auto* row = dynamic_cast<LayerManager::LayerContent*>(c);
        if (row && row->GetLayer() && row->GetLayer()->marked)
            return true;
    }
    return false;
}

bool LayerListPanel::MarkedVectors(Array<LayerVector*>& out) const
{
    for (Control* c = firstChild; c; c = c->next) {
        auto* row = dynamic_cast<LayerManager::LayerContent*>(c);
        if (!row || !row->GetLayer() || !row->GetLayer()->marked)
            continue;
        if (auto* vector = dynamic_cast<LayerVector*>(row->GetLayer())) {
            if (!out.Add(vector))
                return false;
        }
    }
    return true;
}

void LayerManager::ClearSelection(LayerGroup* group)
{
    if (!group)
        return;
    for (Layer* child : group->layers) {
        if (auto* inner = dynamic_cast<LayerGroup*>(child))
            ClearSelection(inner);
        else
            child->marked = false;
    }
}

void LayerManager::LayerContent::SetChecked(bool checked)
{
    if (layer)
        layer->marked = checked;
}

bool LayerManager::LayerContent::IsChecked() const
{
    return layer && layer->marked;
}

int LayerManager::LayerContent::KindIcon() const
{
    if (!layer)
        return 0;
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (vector && vector->HasCoordinateFields())
        return kIconTablePoints;
    if (dynamic_cast<LayerGroup*>(layer))
        return kIconGroup;
    return LayerTypeIcon(layer->type, layer->geomType);
}

String LayerManager::LayerContent::InfoLine(bool* alert) const
{
    String line;
    if (alert)
        *alert = false;
    if (!layer)
        return line;
    if (auto* group = dynamic_cast<LayerGroup*>(layer)) {
        line.AppendInt(group->GetCount());
        line.Append(" ");
        line.Append(Translation::Lookup("layers in group"));
        return line;
    }
    if (layer->type >= TypeLayerVector && layer->type <= TypeTableCrd) {
        const Property* source = SourceProperty(layer);
        if (source && FileExists(source->GetText() ? source->GetText() : "") != 1) {
            if (alert)
                *alert = true;
            line.Append(Translation::Lookup("File does not exist!"));
            return line;
        }
    }
    const struct {
        const Property* flag;
        const char* text;
    } flags[] = {{&layer->Info, "Info"}, {&layer->Edit, "Edit"}, {&layer->SnapSwitch, "Snap"}};
    for (const auto& f : flags) {
        if (f.flag->GetInt() == 0 || f.flag->GetInt() == NoIntValue)
            continue;
        if (!line.IsEmpty())
            line.Append(", ");
        line.Append(Translation::Lookup(f.text));
    }
    if (layer->LastRefreshTime.GetReal() > 0) {
        if (!line.IsEmpty())
            line.Append(" ");
        line.Append("(Cloud)");
    }
    if (auto* vector = dynamic_cast<LayerVector*>(layer)) {
        if (!line.IsEmpty()) {
            line.Append("  - ");
            line.Append(GroupDigits(LiveRecordCount(vector)).GetText());
            line.Append(" ");
            line.Append(Translation::Lookup("record(s)"));
        }
        if (vector->table.AnyFiltered()) {
            line.Append(" (");
            line.Append(Translation::Lookup("Filtered"));
            line.Append(")");
        }
    }
    return line;
}

LayerManager::LayerContent::Zone LayerManager::LayerContent::ZoneAt(int px) const
{
    const int z = height * 7 / 10;
    if (px < z)
        return Zone::Visibility;
    if (px > width - z)
        return Zone::Selection;
    if (layer && IsGroupType(layer->type) && px > width - 2 * z && px < width - z)
        return Zone::Group;
    return Zone::Rest;
}

bool LayerManager::LayerContent::Draw(Canvas* canvas)
{
    if (!layer)
        return false;
    name = LayerNameOf(layer);
    const bool visible = layer->Visible.GetInt() != 0 && layer->Visible.GetInt() != NoIntValue;
    id = visible ? kIdVisible : kIdHidden;
    bool alert = false;
    String info = InfoLine(&alert);
    detailText = info;
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    drewNameAndDetail = 1;
    Canvas& c = *canvas;
    const bool pressed = leftPressed || rightPressed || groupPressed;
    c.DrawControlBox(width, height, int(pressed ? (flags | ControlFlag::Pressed) : flags), 0);
    const int m = BoxMargin(c);
    const int H = height - 2 * m;
    const int k = H * 7 / 10;
    const uint32_t pressedFill = c.colorSlots[SlotContentSelected];
    if (leftPressed)
        c.FillRect(m, m, k, k, pressedFill);
    if (rightPressed)
        c.FillRect(width - m - k, m, k, k, pressedFill);
    if (groupPressed)
        c.FillRect(width - m - 2 * k, m, k, k, pressedFill);
    // The visibility box with the kind icon inside it; a hidden layer's is
    // grey and struck through, which reads apart from a shown one at a glance.
    c.DrawIcon(m, m, k, k, kIconBox, visible ? SlotButtonBox : SlotGrey, 0);
    const int inset = c.spacing * 2 < k / 3 ? c.spacing * 2 : k / 3;
    c.DrawIcon(m + inset, m + inset, k - 2 * inset, k - 2 * inset, KindIcon(),
        visible ? SlotContentText : SlotGrey, 0);
    if (!visible) {
        const int a = m + inset, b = m + k - inset;
        c.AddPathPoint(a * 256, b * 256, PathMove);
        c.AddPathPoint(b * 256, a * 256, PathLine);
        c.StrokePath(c.colorSlots[SlotContentText], std::max(256, k * 256 / 16), 1);
    }
    if (width > 2 * height) {
        const int textX = m + k + m;
        const int textW = width - 2 * m - 2 * k - (IsGroupType(layer->type) ? k : 0) - m;
        c.DrawTextInBox(textX, m, textW, k, name.GetText(), {SlotContentText, AlignMiddleLeft, 38, TextKeepStart});
        c.DrawTextInBox(textX, m + k, width - 2 * m - 2 * k / 3, H - k, info.GetText(),
            {alert ? SlotAlert : SlotContentText, AlignTopLeft, 25, TextKeepStart});
        if (IsGroupType(layer->type)) {
            c.DrawIcon(width - m - 2 * k, m, k, k, kIconGroupFrame, SlotGrey, 0);
            c.DrawIcon(width - m - 2 * k, m, k, k, kIconGroupZone, SlotContentText, 0);
        }
        const bool marked = layer->marked;
        DrawCheckBox(c, width - m - k, m, k, k, marked);
    } else {
        c.DrawTextInBox(m, m + k, width - 2 * m, H - k, name.GetText(), {SlotContentText, AlignTopCentre, 25});
    }
    return true;
}

bool LayerManager::LayerContent::Press(int px, int)
{
    const Zone zone = ZoneAt(px);
    leftPressed = zone == Zone::Visibility;
    rightPressed = zone == Zone::Selection;
    groupPressed = zone == Zone::Group && layer && layer->type == TypeLayerGroup;
    return false;
}

bool LayerManager::LayerContent::Release(int, int)
{
    leftPressed = rightPressed = groupPressed = 0;
    return false;
}

bool LayerManager::LayerContent::Click(int px, int)
{
    CallTrace trace("LayerManager::LayerContent::Click");
    if (!layer)
        return false;
    const Zone zone = ZoneAt(px);
    if (zone == Zone::Selection) {
        const bool before = manager.HasSelectedLayer();
        layer->marked = !layer->marked;
        if (manager.HasSelectedLayer() != before)
            manager.ResreshToolBarPanel();
        Draw(nullptr);
        return true;
    }
    if (zone == Zone::Visibility) {
        layer->Visible.SetInt(layer->Visible.GetInt() == 1 ? 0 : 1);
        manager.RenderMap();
        Draw(nullptr);
        return true;
    }
    if (IsGroupType(layer->type) && zone != Zone::Group) {
        SetManagerGroup(static_cast<LayerGroup*>(layer));
        String title = name;
        return manager.OpenLayerGroup(title.GetText());
    }
    return manager.OpenLayer(layer, false);
}

bool LayerListPanel::Release(int px, int py)
{
    manager.ResreshToolBarPanel();
    return CheckListPanel::Release(px, py);
}
