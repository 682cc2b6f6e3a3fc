#pragma once

// The controls of the timber-stock panels: the main menu, the login, the
// movement list, the type choice, the actual movement with its header and
// item pages, and the log recording of an item.

#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/GridPanels.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/Steppers.h"

namespace Stock {

class Stock;

class MainPanel : public Panel {
public:
    // Gives the map its drawing back.
    ~MainPanel() override;
    Stock* stock = nullptr; // not owned
};

class MainMenuContent : public Content {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

class LoginPanel : public Panel {
public:
    ~LoginPanel() override;
    Stock* stock = nullptr; // not owned
};

class LoginButton : public Button {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

class MovementListPanel : public Panel {
public:
    bool Build();
    Stock* stock = nullptr; // not owned
};

class MovementContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
    int movement = -1;
};

class NewMovementButton : public Button {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

class MovementTypeContent : public Content {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
    int type = 0;
};

class ActualMovementHeader : public SaveCancelHeaderButton {
public:
    bool PressSave() override;
    bool PressCancel() override;
    Stock* stock = nullptr; // not owned
};

class MovementTabButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

class DelMovementButton : public Button {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

// Header inputs: kind 0 a store or destination, 1 the partner.
class MovementHeaderInput : public Input {
public:
    bool Change() override;
    Stock* stock = nullptr; // not owned
    int kind = 0;
};

class ChangedInput : public Input {
public:
    bool Change() override;
    Stock* stock = nullptr; // not owned
};

class ChangedStepperInput : public StepperInput {
public:
    bool Change() override;
    Stock* stock = nullptr; // not owned
};

class RecTypeInput : public Input {
public:
    bool Change() override;
    Stock* stock = nullptr; // not owned
};

class ItemListPanel : public Panel {
public:
    bool Build();
    Stock* stock = nullptr; // not owned
};

class ItemPanel : public Panel {
public:
    bool Build(int type, bool readOnly);
    Stock* stock = nullptr; // not owned
    int item = -1;
};

// Shows its item's value, not the shared property's.
class ItemInput : public Input {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    bool Change() override;
    Stock* stock = nullptr; // not owned
    int item = -1;
};

class NewItemButton : public Button {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

class DelItemButton : public Button {
public:
    bool Click(int x, int y) override;
    Stock* stock = nullptr; // not owned
};

// The diameter classes of grouped recording, 8 to 96 cm, a cell each named
// by its diameter. Taps change only the cells; SaveData writes the item.
class LogDiamGridPanel : public GridPanel {
public:
    LogDiamGridPanel();
    Content* MakeCell(int value) override;
    // Each cell takes the count of the actual item's measure of its diameter.
    bool Fill();
    // Replaces the actual item's measures by the counted cells, diameters
    // ascending, and its quantity by their volume.
    bool SaveData();
    long long Total() const;
    Stock* stock = nullptr; // not owned
};

class LogDiamContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    // Opens the count editor of this cell.
    bool LongClick(int x, int y) override;
    Stock* stock = nullptr; // not owned
    int count = 0;
};

// The count editor's input: writes its cell only, found again by name so a
// grid closed meanwhile is never touched.
class CountInput : public Input {
public:
    bool Change() override;
    Stock* stock = nullptr; // not owned
    String cellName;
};

class GrouppedLogHeader : public SaveCancelHeaderButton {
public:
    bool Draw(Canvas* canvas) override;
    bool PressSave() override;
    Stock* stock = nullptr; // not owned
    LogDiamGridPanel* grid = nullptr; // a sibling in the same panel
};

class SingleLogHeader : public SaveCancelHeaderButton {
public:
    bool PressSave() override;
    Stock* stock = nullptr; // not owned
};

} // namespace Stock
