#include "layers/Map.h"
#include "mapview/MapView.h"

void MapView::SetSurveyBase(const Point& a, const Point& b)
{
    baseA = a;
    baseB = b;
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
    record = selectedRecord;
    if (!selectedLayer || !map || selectedRecord < 0)
        return nullptr;
    // The pick is a plain pointer: a layer removed since must not be read.
    if (map->FindLayer(selectedLayer) < 0) {
        selectedLayer = nullptr;
        return nullptr;
    }
    return selectedLayer;
}
