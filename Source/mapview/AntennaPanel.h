#pragma once

#include "foundation/Property.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

#include <cstdint>

// The antenna height from an external antenna of the antenna catalogue: rod
// height plus the antenna's L1 offset (mode 1) or the mean of its L1 and L2
// offsets (mode 2). The antenna, the rod height and the mode are settings
// that change at once; the antenna height changes only through the save
// area of the header, or through its own input when no antenna is chosen.
class AntennaPanel : public Panel {
public:
    class AntHeaderButton : public SaveCancelHeaderButton {
    public:
        explicit AntHeaderButton(AntennaPanel* owner) : panel(owner) { }
        bool PressSave() override;

    private:
        AntennaPanel* panel = nullptr; // not owned
    };

    // The antenna row and the rod-height row.
    class AntInfoInput : public Input {
    public:
        explicit AntInfoInput(AntennaPanel* owner) : panel(owner) { }
        bool Change() override;

    private:
        AntennaPanel* panel = nullptr; // not owned
    };

    // Button value = the mode it chooses (1 or 2).
    class AntModeButton : public Button {
    public:
        explicit AntModeButton(AntennaPanel* owner) : panel(owner) { }
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

    private:
        AntennaPanel* panel = nullptr; // not owned
    };

    // A read-only line; its label says which value it shows.
    class AntInfoContent : public Content {
    public:
        explicit AntInfoContent(AntennaPanel* owner) : panel(owner) { }
        bool Draw(Canvas* canvas) override;
        // The value text for the label ("L1 ..." / "L2 ..." offsets in mm,
        // "Antenna height" in m); empty for any other label.
        void FillValue();

    private:
        AntennaPanel* panel = nullptr; // not owned
    };

    // The targets are settings: the mode, the antenna, the rod height and
    // the antenna height.
    AntennaPanel(int32_t* modeTarget, Property* antennaProperty, Property* rodProperty, Property* heightProperty);

    bool BuildPanel();
    // Offsets of the chosen antenna and the height they give.
    void ComputeHeight();
    // Shows the antenna part or the direct height input, by the antenna.
    void ShowParts(bool relayout);
    // The height the chosen antenna and rod give, in metres.
    double AntennaHeight() const { return antennaHeight; }

private:
    int32_t* mode = nullptr;          // not owned
    double l1Offset = 0;              // mm
    double l2Offset = 0;              // mm
    double antennaHeight = 0;         // m
    Property* antenna = nullptr;      // not owned
    Property* rod = nullptr;          // not owned
    Property* height = nullptr;       // not owned
};

// The direct antenna-height input: a height below the rod height means the
// antenna is not on the rod, so the rod height becomes 0.
class AntennaHeightInput : public Input {
public:
    explicit AntennaHeightInput(Property* rodHeight = nullptr) : rod(rodHeight) { }
    bool Change() override;

private:
    Property* rod = nullptr; // not owned; the settings' rod height when null
};

// The "Antenna" row of the GNSS settings: a click opens the antenna panel.
class AntennaRowInput : public Input {
public:
    bool Click(int x, int y) override;
};

// Opens the antenna panel on the settings in the root's "LeftPanel" (the
// root of from's tree); false, and nothing opened, without one.
bool OpenAntennaPanel(Control& from);
