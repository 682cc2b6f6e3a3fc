#pragma once

#include "gnss/Survey.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/surface/ConfirmPanel.h"

// The controls of the point survey and line division panels; each serves
// the one Survey it was built for.

class Survey::SurveyMethodInput final : public Input {
public:
    explicit SurveyMethodInput(Survey* owner) : survey(owner) {}
    bool Change() override;
    // Widens "Set A point", hides "Set B point" and the side input in
    // azimuth mode (and back), then lays the panel out again.
    bool SetAzimuthLayout(bool azimuth);

    Survey* survey;
};

class Survey::PointSurveyParamInput final : public Input {
public:
    explicit PointSurveyParamInput(Survey* owner) : survey(owner) {}
    bool Click(int x, int y) override;
    bool Change() override;

    Survey* survey;
};

class Survey::DivideMethodInput final : public Input {
public:
    explicit DivideMethodInput(Survey* owner) : survey(owner) {}
    bool Change() override;

    Survey* survey;
};

class Survey::DivideParamInput final : public Input {
public:
    explicit DivideParamInput(Survey* owner) : survey(owner) {}
    bool Change() override;

    Survey* survey;
};

class Survey::AddPointButton final : public Button {
public:
    AddPointButton(Survey* owner, bool baseline) : survey(owner), needsBaseline(baseline) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    Survey* survey;
    uint8_t needsBaseline;
};

class Survey::ResetButton final : public Button {
public:
    explicit ResetButton(Survey* owner) : survey(owner) {}
    bool Click(int x, int y) override;

    class ResetConfirmPanel final : public ConfirmPanel {
    public:
        explicit ResetConfirmPanel(Survey* owner) : survey(owner) {}
        bool PressOk() override;

        Survey* survey;
    };

    Survey* survey;
};

// Value 0 sets A, 1 sets B.
class Survey::SetBaseLineGnssButton final : public Button {
public:
    explicit SetBaseLineGnssButton(Survey* owner) : survey(owner) {}
    bool Click(int x, int y) override;

    Survey* survey;
};
