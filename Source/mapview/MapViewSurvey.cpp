#include "layers/Map.h"
#include "mapview/MapView.h"

void MapView::SetSurveyBase(const Point& a, const Point& b)
{
    drawing.baseA = a;
    drawing.baseB = b;
}

bool MapView::DrawSurvey()
{
    return Draw(nullptr);
}

bool MapView::RenderSurvey()
{
    return Render(false);
}

Point MapView::GetSurveyGnssPosition() const
{
    return Point {gnssPosition.east, gnssPosition.north, gnssPosition.height};
}

Layer* MapView::GetDivideSelection(int& record)
{
    record = sampling.selectedRecord;
    if (!sampling.selectedLayer || !map || sampling.selectedRecord < 0)
        return nullptr;
    // The pick is a plain pointer: a layer removed since must not be read.
    if (map->FindLayer(sampling.selectedLayer) < 0) {
        sampling.selectedLayer = nullptr;
        return nullptr;
    }
    return sampling.selectedLayer;
}

bool MapView::RestartSurveyPoints()
{
    GeometryPart& points = drawing.cogoPoints;
    if (points.GetCount() == 0 || (points[0].x == 0 && points[0].y == 0))
        return false;
    for (int i = 0; i < points.GetCount(); ++i)
        points[i].x = points[i].y = 0;
    return true;
}

void MapView::SetIntersection(const Point (&first)[2], const Point (&second)[2], const Point& crossing)
{
    drawing.firstSegment[0] = first[0];
    drawing.firstSegment[1] = first[1];
    drawing.secondSegment[0] = second[0];
    drawing.secondSegment[1] = second[1];
    drawing.intersectionPoint = crossing;
}

void MapView::SetAverage(const Point& at, const Array<Point>& points, const Geometry& shape)
{
    drawing.averagePoint = at;
    drawing.cogoPoints.Assign(points);
    drawing.averageGeometry.CopyFrom(shape);
}
