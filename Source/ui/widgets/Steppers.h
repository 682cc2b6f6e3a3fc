#pragma once

#include "ui/controls/Panel.h"
#include "ui/widgets/SettingInputs.h"

// An integer input with a minus square at the left and a plus square at the
// right; the middle opens the ordinary editor.
class StepperInput : public Input {
public:
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;

    uint8_t minusPressed = 0;
    uint8_t plusPressed = 0;
    int maxValue = 0; // 0: no limit
    int minValue = 0; // 0: no limit
};

// The raster channel choice: a main channel row that folds out a second row
// with two more channels. Deriving panels act on the changes.
class RasterBandPanel : public Panel {
public:
    class MainInput : public Input {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        bool Change() override;
        RasterBandPanel* owner = nullptr; // not owned
    };
    class Input1 : public Input {
    public:
        bool Change() override;
        RasterBandPanel* owner = nullptr; // not owned
    };
    class Input2 : public Input {
    public:
        bool Change() override;
        RasterBandPanel* owner = nullptr; // not owned
    };

    bool Build(Property* main, Property* band1, Property* band2);
    virtual bool MainChanged() { return false; }
    virtual bool Band1Changed() { return false; }
    virtual bool Band2Changed() { return false; }
    virtual bool FoldChanged() { return false; }

    Property* mainProperty = nullptr; // not owned
    Property* band1Property = nullptr; // not owned
    Property* band2Property = nullptr; // not owned
    Panel* subPanel = nullptr;
};

// One value of a layer class's look, with a caption and a preview.
class ClassSetterInput : public MapRenderInput {
public:
    bool Draw(Canvas* canvas) override;
};

// The editor of a class's size, colour and symbol.
class ClassSetterPanel : public Panel {
public:
    bool SetUp(Property* sizeProperty, Property* colorProperty, Property* typeProperty);

    String title;
};
