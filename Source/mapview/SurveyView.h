#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"

class Layer;

// The map view's survey state as the survey tool uses it: the baseline, the
// computed points the view draws, the picked line of the division and the
// view's redraws. An x of exactly 0 means a point is not set.
class SurveyView {
public:
    virtual Point GetSurveyBaseA() const = 0;
    virtual Point GetSurveyBaseB() const = 0;
    virtual void SetSurveyBase(const Point& a, const Point& b) = 0;
    virtual Array<Point>& GetSurveyPoints() = 0;
    // The view drawn on its own canvas; false when nothing was drawn.
    virtual bool DrawSurvey() = 0;
    // The layers rendered again and the view drawn.
    virtual bool RenderSurvey() = 0;
    // True while the method is an azimuth one: the baseline tool then sets
    // B itself.
    virtual void SetSurveyAzimuthMode(bool azimuth) = 0;
    // The receiver's position in map coordinates.
    virtual Point GetSurveyGnssPosition() const = 0;
    // The layer and record the division tool picked; null when none (or
    // the layer has left the map since).
    virtual Layer* GetDivideSelection(int& record) = 0;

protected:
    ~SurveyView() = default;
};
