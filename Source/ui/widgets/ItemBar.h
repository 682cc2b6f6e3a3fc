#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/input/InputManager.h"

// A horizontal bar of item buttons, one for each name the item Property's
// text lists, after an add button that opens the Property's list. The
// deriving panels say what an item shows and what choosing it does.
class EnumButtonBarPanel : public Panel {
public:
    // One item: its name over its detail, a coloured band at its foot.
    class ItemButton : public Button {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

        uint32_t barColor = 0; // 0: no band
        EnumButtonBarPanel* owner = nullptr; // not owned
    };

    // Opens the item Property's list; a change there rebuilds the items.
    class AddItemButton : public ButtonInput {
    public:
        bool Change() override;

        EnumButtonBarPanel* owner = nullptr; // not owned
    };

    ~EnumButtonBarPanel() override;

    // Adds the add button and the items; set addIcon, selectionTarget and
    // itemProperty first.
    bool Build();
    bool BuildItemsPanel(bool runPrepare);

    virtual void PrepareItems() = 0;
    // The second line of an item; false when it has none.
    virtual bool GetItemDetail(const char* itemName, String& detail) = 0;
    virtual bool ItemChosen(int* target) = 0;
    // ARGB of the band under an item; 0 for none.
    virtual uint32_t GetItemColor(const char* itemName) = 0;

    int addIcon = 0;
    int* selectionTarget = nullptr; // not owned
    Panel* itemsPanel = nullptr; // owned
    Property* itemProperty = nullptr; // not owned
};
