// Layer selectors: the button that shows the chosen layer and the pop-up
// list of the layers that qualify.
#include "ui/controls/ButtonBox.h"
#include "ui/widgets/LayerSelectorButton.h"

#include <algorithm>

#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "ui/canvas/Canvas.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int kIconClose = 18;
constexpr int kIconPoint = 21;
constexpr int kIconMultiFeature = 24;

LayerTree* installedTree = nullptr;

bool IsEditableKind(int type)
{
    return (type >= 4 && type <= 11) || (type >= 24 && type <= 28) || type == 42;
}

} // namespace

void LayerTree::EnumLayers(LayerGroup*, int, int, Array<Layer*>&)
{
}

int LayerTree::GetType(const Layer*)
{
    return 0;
}

int LayerTree::GetGeometryType(const Layer*)
{
    return 0;
}

void LayerTree::GetName(const Layer*, String& out)
{
    out.Set("");
}

LayerGroup* LayerTree::GetParentGroup(const Layer*)
{
    return nullptr;
}

void LayerTree::GetGroupName(const LayerGroup*, String& out)
{
    out.Set("");
}

int LayerTree::GetFlag(const Layer*, Flag)
{
    return 0;
}

void LayerTree::SetFlag(Layer*, Flag, int)
{
}

bool LayerTree::HasFilteredRecords(const Layer*)
{
    return false;
}

bool LayerTree::HasCoordinateFields(const Layer*)
{
    return false;
}

const char* LayerTree::GetTypeShortName(int)
{
    return "";
}

int LayerTree::GetTypeIcon(int)
{
    return 0;
}

void LayerTree::ScheduleRedraw()
{
}

LayerTree& GetLayerTree()
{
    static LayerTree nothing;
    return installedTree ? *installedTree : nothing;
}

void SetLayerTree(LayerTree* tree)
{
    installedTree = tree;
}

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
    String shown;
    if (currentLayer)
        GetLayerTree().GetName(currentLayer, shown);
    else
        shown.Set(Translation::Lookup("<None>"));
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
    LayerTree& tree = GetLayerTree();
    Array<Layer*> layers;
    tree.EnumLayers(layerSource, layerClass, geometryFilter, layers);
    if (includeTables && layerClass == 3)
        tree.EnumLayers(layerSource, 23, 0, layers);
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
    LayerButton* row = new LayerButton;
    row->selector = this;
    if (!candidate) {
        list->AddButton(row, 0, "<None>", 1, "", 0, nullptr, 0, 1);
        return true;
    }
    LayerTree& tree = GetLayerTree();
    if ((needInfo && !tree.GetFlag(candidate, LayerTree::Info))
        || (needEditable && !tree.GetFlag(candidate, LayerTree::Edit))) {
        delete row;
        return false;
    }
    row->layer = candidate;
    const int type = tree.GetType(candidate);
    int icon = kIconPoint;
    if (!tree.HasCoordinateFields(candidate)) {
        icon = tree.GetTypeIcon(type);
        const int geometry = tree.GetGeometryType(candidate);
        if (icon == kIconMultiFeature && geometry >= 1 && geometry <= 4)
            icon = 20 + geometry;
    }
    String rowName;
    tree.GetName(candidate, rowName);
    if (tree.HasFilteredRecords(candidate)) {
        rowName.Append(" (");
        rowName.Append(Translation::Lookup("Filtered"));
        rowName.Append(")");
    }
    String second(tree.GetTypeShortName(type));
    LayerGroup* group = tree.GetParentGroup(candidate);
    if (group != layerSource) {
        String groupName;
        tree.GetGroupName(group, groupName);
        second.Append(" [ ");
        second.Append(groupName.GetText());
        second.Append(" ]");
    }
    list->AddButton(row, icon, rowName.GetText(), 1, second.GetText(), 0, nullptr, 0, 1);
    return true;
}

LayerSelectorButton::LayerButton::LayerButton()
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
    c.DrawTextInBox(m, m + F + S, W, H - F, secondText.GetText(), TextStyle {SlotButtonText, AlignBottomLeft, 25, TextKeepEnd, 0});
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
    selector->currentLayer = layer;
    selector->Change();
    LayerTree& tree = GetLayerTree();
    if (layer && IsEditableKind(tree.GetType(layer))) {
        if (selector->makeEditable) {
            tree.SetFlag(layer, LayerTree::Edit, 1);
        } else if (selector->requireEditable && !tree.GetFlag(layer, LayerTree::Edit)) {
            String layerName;
            tree.GetName(layer, layerName);
            LogMessage(LogWarning, "Layer is not editable!", layerName.GetText());
        }
    }
    if (selector->makeVisible && layer && !tree.GetFlag(layer, LayerTree::Visible)) {
        tree.SetFlag(layer, LayerTree::Visible, 1);
        tree.ScheduleRedraw();
    }
    Panel* popup = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    // The pop-up and this row go together: nothing of this is touched after.
    return popup ? popup->Destroy(false, true) : true;
}
