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
