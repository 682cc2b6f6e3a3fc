#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/Property.h"

class Geometry;
class Map;

// The map view's survey state as the survey tool uses it: the baseline, the
// computed points the view draws, and a redraw of the view.
class SurveyView {
public:
    // An x of exactly 0 means the end is not set.
    virtual Point GetSurveyBaseA() const = 0;
    virtual Point GetSurveyBaseB() const = 0;
    virtual Array<Point>& GetSurveyPoints() = 0;
    virtual void DrawSurvey() = 0;

protected:
    ~SurveyView() = default;
};

enum SurveyMethod {
    SurveyAngleIntersection = 0,
    SurveyDistanceIntersection = 1,
    SurveyPolar = 2,
    SurveyRectangular = 3,
    SurveyAzimuth = 4,
    SurveyInverseAzimuth = 5,
};

enum DivideMethod {
    DivideSections = 0,
    DivideEqualLengths = 1,
    DivideDistances = 2,
    DivideRatios = 3,
};

// The coordinate-geometry tool: new points from a baseline (point survey) or
// along a line (division).
class Survey {
public:
    // A measurement list that a range finder may fill.
    class RangeFinderProperty : public Property {
    public:
        bool acceptsRangeFinder = false;
        bool receivesRangeFinder = false;
    };

    Survey(Map* map, SurveyView* view);

    void UpdatePointSurveyProps();
    void UpdateDivideProp();
    void SetRangeFinderProps();

    // Appends one point per pair of words of a and b, by method, on the given
    // side (1 left of A->B, else right). False at the first pair that cannot
    // be computed; earlier points stay.
    static bool CalculateSurveyCoordinates(const Point& baseA, const Point& baseB, Array<Point>& points,
        int method, const char* a, const char* b, int side);
    bool CalculateSurveyCoordinates(Array<Point>& points, int method, const char* a, const char* b, int side);

    // Appends the division points of a line along its first part.
    static bool CalculateDivisionCoordinates(const Geometry& line, Array<Point>& points, int method, const char* text);

    // Recomputes the view's point list from the properties and redraws the view.
    bool DrawSurveyPoints();

    Property EnumSurveyType;
    Property EnumDivideType;
    Property SurveyParamSide;
    Property DivideParam;
    RangeFinderProperty SurveyParamA;
    RangeFinderProperty SurveyParamB;

private:
    Map* m_map; // the root map, for saving the CoGo layer
    SurveyView* m_view;
};
