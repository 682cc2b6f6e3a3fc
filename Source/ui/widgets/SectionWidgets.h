#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

// A separator row that can fold away the controls that follow it, up to the
// next collapsible separator.
class SeparatorButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    uint8_t expanded = 1;
    uint8_t collapsible = 1;
    int reserved = 0;
};

// A row that grows to show its detail text; one open row per panel.
class Accordion : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    uint8_t expandable = 1;
    int expandedSize = 2;
};

// A header over a sub panel; opening one closes the others of its parent.
class AccordionPanel : public Panel {
public:
    class HeaderContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        AccordionPanel* owner = nullptr; // not owned
    };

    AccordionPanel();
    // Children go into the sub panel.
    Control* Add(Control* control, int newId, const char* newName, int newSizeSpec) override;

    int maximumSize = 9;
    HeaderContent* header = nullptr;
    Panel* subPanel = nullptr;
};

// The title bar of a list or menu panel: a click closes the panel; with home
// set, the rightmost square goes back to the main menu.
class CloseButton : public Button {
public:
    // Modes for the name's and the text's translate flags: 0 clear, 1 set,
    // 2 toggle, others leave them.
    CloseButton(int nameMode = 3, int textMode = 3, int homeButton = 0);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    int home = 0;
};

// The title bar of an editing panel: the left third cancels, the right
// third saves. Only its subclasses are made.
class SaveCancelHeaderButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;
    virtual bool PressSave() = 0;
    // Closes the header's panel.
    virtual bool PressCancel();

    int saveEnabled = 1;
    int pressedPart = 0; // 1 cancel third, 2 save third
    int cancelIcon = 18;
    int saveIcon = 9;
    uint8_t saveHighlight = 1;
    uint8_t highlightOff = 0;
};

// A plain button that closes a given panel.
class CancelButton : public Button {
public:
    bool Click(int x, int y) override;

    Panel* targetPanel = nullptr; // not owned
};
