// Rows of a WMS capability tree, one level at a time.
#include "services/WmsRows.h"

#include "foundation/LogWriter.h"
#include "services/RasterWms.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int kIconEmpty = 1;
constexpr int kIconChecked = 9;
constexpr int kIconLeft = 27;
constexpr int kIconLayers = 38;
constexpr int kIconLayer = 39;
constexpr int kIconMixed = 96;

WmsLayerContent* NewRow(WMSLayerItem* child, WmsLayerContent* parentRow)
{
    WmsLayerContent* row = new WmsLayerContent;
    row->node = child;
    row->stale = 1;
    row->parentRow = parentRow;
    row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    row->detailText.Set(WmsDisplayText(*child));
    row->secondIcon = child->Selected ? kIconChecked : kIconEmpty;
    return row;
}

} // namespace

const char* WmsDisplayText(const WMSLayerItem& node)
{
    const char* title = node.Title.GetText();
    const char* name = node.Name.GetText();
    return title && *title ? title : (name ? name : "");
}

const char* WmsNodeName(const WMSLayerItem& node)
{
    const char* name = node.Name.GetText();
    const char* title = node.Title.GetText();
    return name && *name ? name : (title ? title : "");
}

int WmsCheckIcon(const WMSLayerItem& node)
{
    if (!node.FirstChild)
        return node.Selected ? kIconChecked : kIconEmpty;
    bool anySelected = false, anyClear = false;
    node.GetSelectedState(anyClear, anySelected);
    if (anySelected && !anyClear)
        return kIconChecked;
    if (anyClear && !anySelected)
        return kIconEmpty;
    return kIconMixed;
}

bool WmsLayerContent::Draw(Canvas* canvas)
{
    if (node && (stale || !parentRow)) {
        secondIcon = WmsCheckIcon(*node);
        stale = 0;
    }
    return Content::Draw(canvas);
}

bool WmsLayerContent::Click(int px, int)
{
    if (!node)
        return false;
    if (px > width - height) {
        node->Select(!node->Selected);
        secondIcon = node->Selected ? kIconChecked : kIconEmpty;
        for (WmsLayerContent* up = parentRow; up; up = up->parentRow)
            up->stale = 1;
        return true;
    }
    if (!node->FirstChild)
        return false;
    String panelName;
    panelName.Set(WmsNodeName(*node));
    panelName.Append("Panel");
    Panel* level = new Panel;
    level->SetIdentity(0, panelName.GetText(), 100);
    CloseButton* header = new CloseButton(1, 1, 0);
    level->AddButton(header, kIconLeft, WmsDisplayText(*node), 1, WmsDisplayText(*node), 0, nullptr, 0, 1);
    String listName(panelName.GetText());
    listName.Append("Sub");
    Panel* list = level->AddPanel(new Panel, 0, listName.GetText(), 100, true, false, false);
    for (WMSLayerItem* child = node->FirstChild; child; child = child->Next) {
        WmsLayerContent* row = NewRow(child, this);
        list->Add(row, child->FirstChild ? kIconLayers : kIconLayer, WmsDisplayText(*child), 1);
    }
    Control* top = GetRoot();
    Panel* host = top ? dynamic_cast<Panel*>(top) : nullptr;
    Panel* target = host && host->firstChild ? dynamic_cast<Panel*>(host->firstChild) : nullptr;
    if (!target) {
        delete level;
        return false;
    }
    return target->Open(level, 0, 0, 0, 0, 0);
}

bool FillWmsRows(Panel& list, WMSLayerItem* first)
{
    if (!first) {
        LogMessage(LogInformation, "The service lists no layers", "");
        return false;
    }
    for (WMSLayerItem* node = first; node; node = node->Next) {
        WmsLayerContent* row = NewRow(node, nullptr);
        list.Add(row, node->FirstChild ? kIconLayers : kIconLayer, WmsDisplayText(*node), 1);
    }
    return true;
}
