// Layer selectors: the button that shows the chosen layer and the pop-up
// list of the layers that qualify.
#include "mapview/LayerSelectorButton.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/ButtonBox.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

#include <cstdlib>

namespace {

constexpr int kIconClose = 18;
constexpr int kIconPoint = 21;
constexpr int kIconMultiFeature = 24;

bool IsEditableKind(int type)
{
    return (type >= TypeVectorMap && type <= TypeVectorLog) || (type >= TypeTableTab && type <= TypeTableCrd)
        || type == TypeVectorWFS;
}

const char* NameOf(const Layer* layer)
{
    const char* text = layer ? layer->Name.GetText() : nullptr;
    return text ? text : "";
}

bool HasCoordinateFields(const Layer* layer)
{
    auto* vector = dynamic_cast<const LayerVector*>(layer);
    return vector && vector->HasCoordinateFields();
}

// A vector layer with a record filtered out.
bool HasFilteredRecords(const Layer* layer)
{
    auto* vector = dynamic_cast<const LayerVector*>(layer);
    if (!vector)
        return false;
    for (const RecordSlot& slot : vector->table.slots) {
        if (slot.flags & RecordFiltered)
            return true;
    }
    return false;
}

} // namespace

void LayerSelectorButton::Init(LayerGroup* source, Panel* hostPanel, int typeClass, int geometry,
    int needEditable, int needInfo, bool tables)
{
    layerSource = source;
    host = hostPanel;
    layerClass = typeClass;
    geometryFilter = geometry;
    requireEditable = needEditable;
    requireInformation = needInfo;
    includeTables = tables ? 1 : 0;
    currentLayer = nullptr;
}

bool LayerSelectorButton::Choose(Layer* layer)
{
    currentLayer = layer;
    return Change();
}

bool LayerSelectorButton::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m, H = height - 2 * m;
    String shown(currentLayer ? NameOf(currentLayer) : Translation::Lookup("<None>"));
    const char* label = Translation::Lookup(name.GetText());
    if (width > height) {
        const int F = H * 7 / 10;
        // A label too long keeps its beginning ("Select surv..."), as button
        // labels do: its end names the same thing on every selector.
        c.DrawTextInBox(m, m + F + S, W, H - F, label, TextStyle {SlotButtonText, AlignBottomLeft, 25, TextWrap, 0});
        int x = m, w = W;
        if (id) {
            c.DrawIcon(m, m, F, F, id, SlotButtonText, 0);
            x = m + F;
            w = W - F;
        }
        c.DrawTextInBox(x, m + S, w, F, shown.GetText(), TextStyle {SlotButtonText, AlignMiddleLeft, 25, TextKeepEnds, 0});
        return true;
    }
    const int F = W * 7 / 10;
    const int K = H / 3;
    if (std::abs(width - height) > 1 && id)
        c.DrawIcon(m + (W - F) / 2, m, F, F, id, SlotButtonText, 0);
    c.DrawTextInBox(m, m + K, W, K, shown.GetText(), TextStyle {SlotButtonText, AlignMiddleLeft, 25, TextWrap, 0});
    c.DrawTextInBox(m, m + 2 * K, W, K, label, TextStyle {SlotButtonText, AlignMiddleLeft, 25, TextKeepEnds, 0});
    return true;
}

bool LayerSelectorButton::Click(int, int)
{
    CallTrace trace("LayerSelectorButton::Click");
    if (!layerSource || !host)
        return false;
    Panel* panel = new Panel;
    panel->name.Set("SelectLayerPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;
    panel->AddButton(
        new CloseButton(1, 1, 0), kIconClose, "Select layer!", 1, title.GetText(), 0, nullptr, 0, 1);
    Panel* list = panel->AddPanel(new Panel, 0, "Layers", 100, true, false, false);
    if (offerNone)
        AddLayer(nullptr, list, 0, 0);
    Array<Layer*> layers;
    layerSource->EnumLayers(&layers, layerClass, geometryFilter, false);
    if (includeTables && layerClass == TypeLayerVector)
        layerSource->EnumLayers(&layers, TypeLayerTable, 0, false);
    for (int i = 0; i < layers.GetCount(); ++i)
        AddLayer(layers[i], list, requireEditable, requireInformation);
    if (layers.GetCount() > 0)
        return host->Open(panel, ControlFlag::Popup, 8, 8, 0, 0);
    delete panel;
    LogMessage(LogInformation, "There is no layer with appropriate type!",
        "Please add a layer with appropriate type to the project!");
    return false;
}

bool LayerSelectorButton::AddLayer(Layer* candidate, Panel* list, int needEditable, int needInfo)
{
    CallTrace trace("LayerSelectorButton::AddLayer");
    if (!list)
        return false;
    LayerButton* row = new LayerButton(this, candidate);
    if (!candidate) {
        list->AddButton(row, 0, "<None>", 1, "", 0, nullptr, 0, 1);
        return true;
    }
    // A layer whose file could not be read holds nothing to choose.
    if (candidate->refused || (needInfo && !candidate->Info.GetInt()) || (needEditable && !candidate->Edit.GetInt())) {
        delete row;
        return false;
    }
    const LayerTypeInfo* info = GetLayerTypeInfo(candidate->type);
    int icon = kIconPoint;
    if (!HasCoordinateFields(candidate)) {
        icon = info ? info->icon : 0;
        const int geometry = candidate->geomType;
        if (icon == kIconMultiFeature && geometry >= 1 && geometry <= 4)
            icon = 20 + geometry;
    }
    String rowName(NameOf(candidate));
    if (HasFilteredRecords(candidate)) {
        rowName.Append(" (");
        rowName.Append(Translation::Lookup("Filtered"));
        rowName.Append(")");
    }
    String second(info && info->shortName ? info->shortName : "");
    if (candidate->parent != layerSource) {
        second.Append(" [ ");
        second.Append(NameOf(candidate->parent));
        second.Append(" ]");
    }
    list->AddButton(row, icon, rowName.GetText(), 1, second.GetText(), 0, nullptr, 0, 1);
    return true;
}

LayerSelectorButton::LayerButton::LayerButton(LayerSelectorButton* owner, Layer* shown)
    : layer(shown), selector(owner)
{
    flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
}

bool LayerSelectorButton::LayerButton::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    const bool current = selector && selector->currentLayer == layer;
    if (!(width > 2 * height)) {
        const uint32_t saved = flags;
        if (current)
            flags |= ControlFlag::Pressed;
        const uint8_t savedWide = wideLayout;
        wideLayout = 0;
        const bool drawn = Button::Draw(canvas);
        wideLayout = savedWide;
        flags = saved;
        return drawn;
    }
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags | (current ? uint32_t(ControlFlag::Pressed) : 0u)), 0);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m, H = height - 2 * m;
    const int F = H * 7 / 10;
    c.DrawTextInBox(m, m + F + S, W, H - F, secondText.GetText(), TextStyle {SlotButtonText, AlignBottomLeft, 25, TextKeepStart, 0});
    int x = m, w = W;
    if (id) {
        c.DrawIcon(m, m, F, F, id, SlotButtonText, 0);
        x = m + F;
        w = W - F;
    }
    c.DrawTextInBox(x, m, w, F, name.GetText(), TextStyle {SlotButtonText, AlignMiddleLeft, 44, TextKeepEnds, 0});
    return true;
}

bool LayerSelectorButton::LayerButton::Click(int, int)
{
    if (!selector)
        return false;
    selector->Choose(layer);
    if (layer && IsEditableKind(layer->type)) {
        if (selector->makeEditable)
            layer->Edit.SetInt(1);
        else if (selector->requireEditable && !layer->Edit.GetInt())
            LogMessage(LogWarning, "Layer is not editable!", NameOf(layer));
    }
    if (selector->makeVisible && layer && !layer->Visible.GetInt()) {
        layer->Visible.SetInt(1);
        GetCore().ScheduleRedraw();
    }
    Panel* popup = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    // The pop-up and this row go together: nothing of this is touched after.
    return popup ? popup->Destroy(false, true) : true;
}
