#pragma once

// The expression input with Save and Load of named expressions, and its two
// forms that filter or select the layer's records as soon as it changes.

#include "foundation/Property.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/input/InputManager.h"

class LayerVector;

class ManageExprInputPanel : public Panel {
public:
    class ExprInput : public Input {
    public:
        bool Change() override;
        ManageExprInputPanel* panel = nullptr; // not owned
    };
    class SaveButton : public ButtonInput {
    public:
        bool Click(int x, int y) override;
        bool Change() override;
        ManageExprInputPanel* panel = nullptr; // not owned
    };
    class LoadButton : public Button {
    public:
        bool Click(int x, int y) override;
        ManageExprInputPanel* panel = nullptr; // not owned
    };
    // A saved expression of the Load popup; its right end marks it for Delete.
    class ExprContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        ManageExprInputPanel* panel = nullptr; // not owned
        int index = -1;
    };
    class DeleteButton : public Button {
    public:
        bool Click(int x, int y) override;
        ManageExprInputPanel* panel = nullptr; // not owned
    };

    ManageExprInputPanel();

    // False, the panel left empty, without layer or expression or when the
    // layer's table cannot prepare a record.
    bool Build(LayerVector* layer, Property* expression);
    // Refills the Load popup's list; false without one.
    bool BuildList(Panel* list);
    // Stores the expression under the typed name (see SaveNamedExpression).
    bool SaveExpression();
    // Opens the Load popup; false with a warning when nothing is saved.
    bool OpenList();

    int selectedIndex = -1;
    Property* expression = nullptr; // not owned
    LayerVector* layer = nullptr; // not owned
    Property PropExprName;
};

class FilterExprPanel : public ManageExprInputPanel {
public:
    // Filters by the expression and tells the count.
    bool Change() override;
    uint8_t closeAfterApply = 0;
    int lastCount = 0;
};

class SelectExprPanel : public ManageExprInputPanel {
public:
    // Selects by the expression and tells the count.
    bool Change() override;
    uint8_t closeAfterApply = 0;
    int lastCount = 0;
};
