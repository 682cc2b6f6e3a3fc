#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

// A row with a check box at its right end (CheckBoxIcon). Layer, field,
// class and file rows derive from it.
class CheckContent : public Content {
public:
    CheckContent();
    virtual void SetChecked(bool checked);
    virtual bool IsChecked() const;

    uint8_t checkable = 1; // a drag down the check column may change it
};

// A list whose check-box column can be stroked: a drag that starts on a
// check box gives every row it passes the state opposite to the first.
class CheckListPanel : public Panel {
public:
    bool Drag(int x, int y, int dx, int dy) override;
    bool Release(int x, int y) override;

    int checkDrag = -1; // -1 none, 1 checking, 0 unchecking
};
