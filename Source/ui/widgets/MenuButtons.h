#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

// A header-like button with a menu square at its right end; it fills the
// shared pop-up panel with entries and opens it beside itself.
class ContextMenuButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    // A press on the right third marks the menu square pressed.
    bool Press(int x, int y) override;
    bool Release(int x, int y) override;
    // Fills SharedPopupPanel() with the entries; true when there is a menu.
    virtual bool BuildMenu() = 0;
    bool OpenMenuPanel(int x, int y);

    int leftIcon = 0;
    int menuIcon = 0;
    uint8_t menuPressed = 0;
};

// A row of a tree-like list whose shade follows its nesting level.
class MultiLevelItemContent : public Content {
public:
    // Canvas none: the row's own.
    void SetLevel(int newLevel, Canvas* canvas);

    int level = 0;
    int textSlot = 7;
    uint32_t background = 0;
};

// Opens the modal (value 0) or the tabbed (other values) panel demonstration.
class PanelOpenButton : public Button {
public:
    class TabButton : public Button {
    public:
        bool Click(int x, int y) override;
        PanelOpenButton* owner = nullptr; // not owned
    };

    bool Click(int x, int y) override;

    Panel* tabHost = nullptr; // not owned
    int selectedTab = 0;
};
