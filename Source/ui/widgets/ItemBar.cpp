// The item bar: an add button that opens a list of names and one button
// per listed name.
#include "ui/controls/ButtonBox.h"
#include "ui/widgets/ItemBar.h"

#include "foundation/CallTrace.h"
#include "gfx/canvas/Canvas.h"

EnumButtonBarPanel::~EnumButtonBarPanel()
{
    // Not yet handed to this panel when a build stopped early.
    if (itemsPanel && !itemsPanel->parent)
        delete itemsPanel;
}

bool EnumButtonBarPanel::Build()
{
    AddItemButton* add = new AddItemButton;
    add->flags |= ControlFlag::Pressable;
    add->wideLayout = 1;
    add->owner = this;
    if (!AddInput(add, addIcon, 1, itemProperty, true, false)) {
        delete add;
        return false;
    }
    if (!BuildItemsPanel(true))
        return false;
    AddPanel(itemsPanel, 0, "ItemsPanel", 100, false, false, false);
    return true;
}

bool EnumButtonBarPanel::BuildItemsPanel(bool runPrepare)
{
    CallTrace trace("DerivedControl::EnumButtonBarPanel::BuildItemsPanel");
    if (!itemsPanel)
        itemsPanel = new Panel;
    if (itemsPanel->firstChild)
        itemsPanel->DeleteChildren();
    if (runPrepare)
        PrepareItems();
    const char* text = itemProperty ? itemProperty->GetText() : nullptr;
    bool first = true;
    String itemName;
    // "a,b" gives two items, "a,,b" an empty one between, "a," only one.
    for (const char* p = text; p && *p;) {
        const char* end = p;
        while (*end && *end != ',')
            ++end;
        itemName.Clear();
        for (const char* q = p; q < end; ++q)
            itemName.AppendChar(*q);
        const int itemValue = itemProperty->GetEnumValueByName(itemName.GetText());
        ItemButton* button = new ItemButton;
        button->barColor = GetItemColor(itemName.GetText());
        button->owner = this;
        itemsPanel->AddButton(button, 0, itemName.GetText(), 1, nullptr, itemValue, selectionTarget, 0, 1);
        if (first && selectionTarget)
            *selectionTarget = itemValue;
        first = false;
        p = *end ? end + 1 : end;
    }
    if (parent)
        parent->Layout();
    return true;
}

bool EnumButtonBarPanel::AddItemButton::Change()
{
    CallTrace trace("DerivedControl::EnumButtonBarPanel::Change");
    if (!owner || !owner->BuildItemsPanel(false))
        return false;
    if (Control* first = owner->itemsPanel->firstChild)
        first->Click(first->x * 3 / 2, first->y);
    return true;
}

bool EnumButtonBarPanel::ItemButton::Click(int, int)
{
    if (target)
        *target = value;
    return owner ? owner->ItemChosen(target) : false;
}

bool EnumButtonBarPanel::ItemButton::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    String detail;
    if (owner)
        owner->GetItemDetail(name.GetText(), detail);
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);
    const int m = BoxMargin(c);
    const int W = width - 2 * m, H = height - 2 * m;
    const int h = H * 3 / 5;
    c.DrawTextInBox(m, m + h, W, H - h, detail.GetText(), TextStyle {SlotButtonText, AlignMiddleLeft, 25, TextWrap, 0});
    c.DrawTextInBox(m, m, W, h, name.GetText(), TextStyle {SlotButtonText, AlignMiddleLeft, 38, TextWrap, 0});
    if (barColor) {
        const int k = (H * 3 / 5) / 6;
        c.FillRect(0, height - k, width, k, barColor);
    }
    return true;
}
