// Rows of a WMS capability tree, one level at a time.
#include "ui/widgets/WmsRows.h"

#include "foundation/LogWriter.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int kIconEmpty = 1;
constexpr int kIconChecked = 9;
constexpr int kIconLeft = 27;
constexpr int kIconLayers = 38;
constexpr int kIconLayer = 39;
constexpr int kIconMixed = 96;

// Whether any leaf at or below node is selected, and whether any is not.
void LeafState(const WmsNode& node, bool& anySelected, bool& anyClear)
{
    WmsNode* child = node.FirstChild();
    if (!child) {
        (node.IsSelected() ? anySelected : anyClear) = true;
        return;
    }
    for (; child; child = child->NextSibling())
        LeafState(*child, anySelected, anyClear);
}

WmsLayerContent* NewRow(WmsNode* child, WmsLayerContent* parentRow)
{
    WmsLayerContent* row = new WmsLayerContent;
    row->node = child;
    row->stale = 1;
    row->parentRow = parentRow;
    row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    row->detailText.Set(WmsDisplayText(*child));
    row->secondIcon = child->IsSelected() ? kIconChecked : kIconEmpty;
    return row;
}

} // namespace

const char* WmsDisplayText(const WmsNode& node)
{
    const char* title = node.GetTitle();
    return title && *title ? title : (node.GetName() ? node.GetName() : "");
}

const char* WmsNodeName(const WmsNode& node)
{
    const char* name = node.GetName();
    return name && *name ? name : (node.GetTitle() ? node.GetTitle() : "");
}

int WmsCheckIcon(const WmsNode& node)
{
    if (!node.FirstChild())
        return node.IsSelected() ? kIconChecked : kIconEmpty;
    bool anySelected = false, anyClear = false;
    LeafState(node, anySelected, anyClear);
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
        node->Select(!node->IsSelected());
        secondIcon = node->IsSelected() ? kIconChecked : kIconEmpty;
        for (WmsLayerContent* up = parentRow; up; up = up->parentRow)
            up->stale = 1;
        return true;
    }
    if (!node->FirstChild())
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
    for (WmsNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        WmsLayerContent* row = NewRow(child, this);
        list->Add(row, child->FirstChild() ? kIconLayers : kIconLayer, WmsDisplayText(*child), 1);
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

bool FillWmsRows(Panel& list, WmsNode* first)
{
    if (!first) {
        LogMessage(LogInformation, "The service lists no layers", "");
        return false;
    }
    for (WmsNode* node = first; node; node = node->NextSibling()) {
        WmsLayerContent* row = NewRow(node, nullptr);
        list.Add(row, node->FirstChild() ? kIconLayers : kIconLayer, WmsDisplayText(*node), 1);
    }
    return true;
}
