#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

// The question box: a header with icon, title and explanation over an OK and
// a Cancel button (with any rows of BuildRows between). Subclasses do their work in PressOk (and PressCancel) and
// answer true to close the box.
class ConfirmPanel : public Panel {
public:
    class ConfirmCloseButton : public Button {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        ConfirmPanel* owner = nullptr; // not owned
    };
    class OkButton : public Button {
    public:
        bool Click(int x, int y) override;
        ConfirmPanel* owner = nullptr;
    };
    class Cancelbutton : public Button {
    public:
        bool Click(int x, int y) override;
        ConfirmPanel* owner = nullptr;
    };

    ConfirmPanel();

    // A plain box stays open on OK.
    virtual bool PressOk();
    virtual bool PressCancel();
    virtual int Build(const char* newTitle, const char* newText, int newHeaderIcon, int newOkIcon,
        int newCancelIcon);
    // Rows of a subclass's own between the header and the buttons, added
    // by Build; answers how many.
    virtual int BuildRows() { return 0; }
    // Replaces the button names; before Build.
    void SetButtonTexts(const char* newOkText, const char* newCancelText);

    String title;
    String text;
    String okText;
    String cancelText;
    int headerIcon = 0;
    int okIcon = 9;
    int cancelIcon = 18;
};
