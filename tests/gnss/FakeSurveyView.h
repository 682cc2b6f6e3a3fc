#pragma once

#include "mapview/SurveyView.h"

// The map view's survey state without a map view: counts its draws.
class FakeSurveyView final : public SurveyView {
public:
    Point a {0, 0, 0}, b {100, 0, 0};
    Point gnss {0, 0, 0};
    Array<Point> points;
    Layer* picked = nullptr;
    int pickedRecord = -1;
    bool azimuth = false;
    int draws = 0;
    int renders = 0;

    Point GetSurveyBaseA() const override { return a; }
    Point GetSurveyBaseB() const override { return b; }
    void SetSurveyBase(const Point& newA, const Point& newB) override
    {
        a = newA;
        b = newB;
    }
    Array<Point>& GetSurveyPoints() override { return points; }
    bool DrawSurvey() override { return ++draws > 0; }
    bool RenderSurvey() override { return ++renders > 0; }
    void SetSurveyAzimuthMode(bool on) override { azimuth = on; }
    Point GetSurveyGnssPosition() const override { return gnss; }
    Layer* GetDivideSelection(int& record) override
    {
        record = pickedRecord;
        return picked;
    }
};
