#pragma once

// The shell's buttons: menu entries, the logo, the tool-set buttons, the
// tool bar's tool, command and selection-tool buttons, the two coordinate
// entries and the media refresh confirmation.
#include "app/App.h"
#include "mapview/CoordinatePanel.h"
#include "ui/controls/Button.h"
#include "ui/surface/ConfirmPanel.h"

// A main-menu entry: mode 0 the top "Menu" entry, 1 an item.
class App::MenuButton final : public Button {
public:
    // mode 0 clears the translation of the second text, 1 sets it, 2 flips it.
    MenuButton(App* owner, int translateMode);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    App* app = nullptr; // not owned
    int mode = 1;
};

// The logo at the top of the centre panel: toggles the menu.
class App::MenuTool final : public Button {
public:
    explicit MenuTool(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    App* app = nullptr; // not owned
};

// One button of the tool-set bar; its value is the set.
class App::ToolSetButton final : public Button {
public:
    explicit ToolSetButton(App* owner) : app(owner) {}
    bool Click(int x, int y) override;

    App* app = nullptr; // not owned
};

// A tool of the tool bar; its value is the tool number.
class App::ToolButton : public Button {
public:
    explicit ToolButton(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    App* app = nullptr; // not owned
};

// A command of the tool bar; its value is the command code.
class App::CommandButton : public Button {
public:
    CommandButton(App* owner, bool fill) : app(owner), filled(fill) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override;

    App* app = nullptr; // not owned
    bool filled = false;
};

// Cycles the raster stretch option "On", "Keep", "Off".
class App::RasterStretchOptionButton final : public App::CommandButton {
public:
    explicit RasterStretchOptionButton(App* owner) : CommandButton(owner, false) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
};

// What a selection-tool button adds to a tool button: the command of its
// option area.
class App::ExtendedToolButton {
public:
    virtual ~ExtendedToolButton() = default;
    int command = 0;
    bool optionPressed = false;
};

// A selection shape of the Info or Raster set: the first part of the button
// chooses the tool, the last third (the option area) opens the selection.
class App::SelectToolButton final : public App::ExtendedToolButton, public App::ToolButton {
public:
    SelectToolButton(App* owner, int commandCode) : ToolButton(owner) { command = commandCode; }
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;

    // The tool bar lays its items out across (x) or down (y).
    bool AlongY() const;
};

// A typed stake-out target.
class App::AddStakeOutCoordPanel final : public AddCoordinatePanel {
public:
    explicit AddStakeOutCoordPanel(App* owner) : app(owner) {}
    bool Change() override;

    App* app = nullptr; // not owned
};

// A typed vertex of the draw tools.
class App::AddDrawCoordPanel final : public AddCoordinatePanel {
public:
    explicit AddDrawCoordPanel(App* owner) : app(owner) {}
    bool Change() override;

    App* app = nullptr; // not owned
};

// Asks whether the media of the map are refreshed.
class App::MediaRefreshConfirmPanel final : public ConfirmPanel {
public:
    explicit MediaRefreshConfirmPanel(App* owner) : app(owner) {}
    bool PressOk() override;
    bool PressCancel() override;

    App* app = nullptr; // not owned
};

// The label of a cloud badge: the count, "99+" from 100, none for 0.
const char* CloudBadgeText(int count, String& out);
