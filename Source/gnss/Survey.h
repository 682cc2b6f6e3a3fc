#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/Property.h"

class Geometry;
class Map;
class Panel;
class Record;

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

    // The view's survey state is the shell's (CoreHost's survey operations).
    explicit Survey(Map* map);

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

    // The panels (SurveyPanel.cpp). Both need the CoGo edit layer.
    bool BuildPointSurveyPanel(Panel* host);
    bool BuildDividePanel(Panel* host);
    // The picked line's record; false when the pick is gone or unreadable.
    bool ReadPickedLine(Record& record);
    // The view's points replaced by the division of the picked line; false
    // when the line cannot be read.
    bool DividePickedLine();
    // Stores the view's points in the CoGo layer and saves it.
    bool StorePoints(bool needsBaseline);
    Map* GetMap() { return m_map; }

    class SurveyMethodInput;
    class PointSurveyParamInput;
    class DivideMethodInput;
    class DivideParamInput;
    class AddPointButton;
    class ResetButton;
    class SetBaseLineGnssButton;

    Property EnumSurveyType;
    Property EnumDivideType;
    Property SurveyParamSide;
    Property DivideParam;
    RangeFinderProperty SurveyParamA;
    RangeFinderProperty SurveyParamB;

private:
    Map* m_map; // the root map, the project the CoGo layer belongs to
};
