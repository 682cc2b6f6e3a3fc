// The coordinate entry popup: one point in the map grid and in WGS84.
#include "mapview/CoordinatePanel.h"

#include "coords/Grid.h"

#include <cmath>

namespace {

struct PropertyRow {
    const char* name;
    const char* label;
    const char* description;
    int decimals;
};

const PropertyRow Rows[6] = {
    { "East", "East", "Easting coordinate", 3 },
    { "North", "North", "Northing coordinate", 3 },
    { "Alt", "Altitude", "Altitude", 2 },
    { "Longitude", "Longitude", "Longitude", 8 },
    { "Latitude", "Latitude", "Latitude", 8 },
    { "Height", "Height", "Height", 2 },
};

double& Coordinate(Point& p, int k)
{
    return k == 0 ? p.x : k == 1 ? p.y : p.z;
}

// A property takes a number by its kind: integers truncated, texts with 12
// significant digits.
void Store(Property& prop, double v)
{
    switch (prop.GetKind()) {
    case ValueKind::Integer:
        prop.SetInt(TruncateToInt(v));
        break;
    case ValueKind::Real:
        prop.SetReal(v);
        break;
    case ValueKind::Text: {
        char text[64];
        std::snprintf(text, sizeof text, "%.12g", v);
        prop.SetText(text);
        break;
    }
    }
}

} // namespace

AddCoordinatePanel::AddCoordinatePanel()
{
    for (int k = 0; k < 5; ++k)
        props[k].next = &props[k + 1];
}

AddCoordinatePanel::~AddCoordinatePanel()
{
    // The inputs point at the properties.
    DeleteChildren();
}

bool AddCoordinatePanel::IsGeographic() const
{
    return !grid || grid->projectionType == ProjGeographic;
}

Point AddCoordinatePanel::GetPoint() const
{
    return IsGeographic() ? geoPoint : mapPoint;
}

bool AddCoordinatePanel::SetUp(const Point& p, Grid* mapGrid, int icon)
{
    grid = mapGrid;
    id = icon;
    if (p.x != 0.0) {
        if (IsGeographic()) {
            geoPoint = p;
        } else {
            mapPoint = p;
            Point q = p;
            Grid wgs84;
            if (Grid::Tran(*grid, wgs84, q, false) != 0)
                geoPoint = q;
        }
    }
    for (int k = 0; k < 6; ++k) {
        const PropertyRow& r = Rows[k];
        const double v = Coordinate(k < 3 ? mapPoint : geoPoint, k % 3);
        props[k].DefineReal(ValueReal, v, r.name, r.label, r.description, k < 5 ? &props[k + 1] : nullptr);
        props[k].decimals = r.decimals;
    }
    return true;
}

bool AddCoordinatePanel::BuildPanel(const char* headerName, const char* headerText)
{
    SetIdentity(0, "AddCoordPanel", 100);
    ChangeFlags(0x300, 1);
    auto* header = new AddCoordHeaderButton(this);
    header->cancelIcon = 18;
    header->saveIcon = 9;
    Add(header, 0, headerName, 0);
    header->secondText.Set(headerText);
    auto* sub = new Panel;
    if (!AddPanel(sub, 0, "AddCoordPanelSub", 100, true, false, false))
        return false;
    sub->ChangeFlags(0x100, 1);
    sub->ChangeFlags(0x200, 0);
    auto addInput = [&](int k) {
        auto* input = new CoordInput(this, k);
        sub->AddInput(input, 0, 0, &props[k], false, false);
    };
    if (!IsGeographic()) {
        for (int k = 0; k < 3; ++k)
            addInput(k);
        sub->Add(new SeparatorButton, 0, "Geographic", 0);
    }
    for (int k = 3; k < 6; ++k)
        addInput(k);
    return true;
}

bool AddCoordinatePanel::Tran(bool fromMapGrid)
{
    if (IsGeographic())
        return false;
    Grid wgs84;
    Point q = fromMapGrid ? mapPoint : geoPoint;
    if (Grid::Tran(*grid, wgs84, q, !fromMapGrid) == 0)
        return false;
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        return false;
    (fromMapGrid ? geoPoint : mapPoint) = q;
    const int first = fromMapGrid ? 3 : 0;
    for (int k = 0; k < 3; ++k)
        Store(props[first + k], Coordinate(q, k));
    return true;
}

bool AddCoordinatePanel::CoordInput::Change()
{
    if (!panel || !property || index < 0 || index > 5)
        return false;
    const double v = property->GetReal();
    // Text that is no number, NaN or a value beyond any coordinate is
    // refused: both sets stay as they were.
    if (!std::isfinite(v) || std::fabs(v) > 1e12) {
        const Point& held = index < 3 ? panel->mapPoint : panel->geoPoint;
        Store(*property, index % 3 == 0 ? held.x : index % 3 == 1 ? held.y : held.z);
        return false;
    }
    Coordinate(index < 3 ? panel->mapPoint : panel->geoPoint, index % 3) = v;
    panel->Tran(index < 3);
    return true;
}

bool AddCoordinatePanel::AddCoordHeaderButton::PressSave()
{
    if (!panel)
        return false;
    AddCoordinatePanel* owner = panel;
    owner->Change();
    return owner->Destroy(true, true);
}

bool AddCoordinatePanel::AddCoordHeaderButton::PressCancel()
{
    return panel ? panel->Destroy(true, true) : false;
}
