#pragma once

// The satellite panel, the tree-register button and the CoGo averaging
// confirmation of the App.
#include "app/App.h"
#include "app/AppButtons.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/surface/ConfirmPanel.h"

// The spoken change of the fix quality from previous to quality and its
// voice level, or null when the change is not announced.
const char* GnssAnnouncement(int previous, int quality, int& level);

// Holds the sky view; a window too low for it gives the view 9 units and
// lets the sub-panel scroll.
class App::SatSubPanel final : public Panel {
public:
    explicit SatSubPanel(App& owner)
        : app(owner)
    {
    }
    bool Layout() override;
    App& app;
};

// The tool bar's satellite command: opens or toggles the satellite panel.
class App::SatButton final : public App::CommandButton {
public:
    explicit SatButton(App& owner)
        : CommandButton(&owner, false)
    {
    }
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override { return Click(x, y); }
};

// Connects or disconnects the receiver of the settings.
class App::SatPanelConnectButton final : public Button {
public:
    explicit SatPanelConnectButton(App& owner)
        : app(owner)
    {
    }
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    App& app;
};

// Opens the GNSS settings in the left side panel.
class App::SatPanelSettingsButton final : public Button {
public:
    explicit SatPanelSettingsButton(App& owner)
        : app(owner)
    {
    }
    bool Click(int x, int y) override;
    App& app;
};

// The PPK recording state of a CHC receiver: "PPK start" or "PPK stop".
class App::ChcPppkButton final : public Button {
public:
    explicit ChcPppkButton(App& owner)
        : app(owner)
    {
    }
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    App& app;
};

// Opens the tree register in the right side panel.
class App::TreeRegButton final : public Button {
public:
    explicit TreeRegButton(App& owner)
        : app(owner)
    {
    }
    bool Click(int x, int y) override;
    App& app;
};

// Asks whether the averaged CoGo position is stored in the CoGo layer.
class App::CogoAvgConfirmPanel final : public ConfirmPanel {
public:
    explicit CogoAvgConfirmPanel(MapView* view)
        : mapView(view)
    {
    }
    bool PressOk() override;
    bool PressCancel() override;
    // Empties the averaging state of the map view.
    static void ResetAverage(MapView& view);
    MapView* mapView;
};
