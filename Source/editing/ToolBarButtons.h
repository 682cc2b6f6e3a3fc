#pragma once

// The tool-bar items that show live state and act on it themselves: the
// survey start/pause/continue button, the part switch, the scale input, the
// two drawing-mode toggles; and the panel headers of the analysis tools.
#include "ui/controls/Button.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/SectionWidgets.h"

#include <functional>

class GNSS;
class MapView;

namespace Editing {

// Starts, pauses and continues the survey of the survey layer; its face
// takes the colour of the current fix.
class SurveyButton : public Button {
public:
    explicit SurveyButton(GNSS* receiver) : gnss(receiver) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    // Icon and name by the survey state ("Start", "Pause", "Continue", or
    // "n/m" while an average survey runs or waits).
    void UpdateText();

    GNSS* gnss = nullptr; // not owned; null draws no fix colour
};

// Toggles between the main part and a sub part of the surveyed feature.
class SurveySwitchPartButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
};

// The main view's scale denominator as a typed value, kept within 10..1e8.
class ScaleInputButton : public ButtonInput {
public:
    ScaleInputButton();
    bool Draw(Canvas* canvas) override;
    bool Change() override;
};

// Drawing at the cross-hair and free-hand drawing: at most one is on.
class DrawByCrossHairButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
};

class DrawFreeHandButton : public Button {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
};

// Shows the antenna offsets of the settings on the main view when either
// is not zero.
void ShowEccentricAntennaNotice();

// What the survey button's click does; also the shell's "start survey".
// toolBar is the strip the button sits in (may be null).
bool ClickSurvey(Panel* toolBar);

// The headers of the analysis tools' side panels: save stores the tool's
// result, cancel drops its preview and closes the panel.
class AnalysisHeaderButton : public SaveCancelHeaderButton {
public:
    enum Tool { Sampling, Generalize, Buffer, AreaDivide };
    explicit AnalysisHeaderButton(Tool which);
    bool PressSave() override;
    bool PressCancel() override;

    Tool tool;
    // The tool's store, given by the shell once the tool is built in;
    // without it save says "not available".
    std::function<bool()> save;
};

} // namespace Editing
