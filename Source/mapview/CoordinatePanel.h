#pragma once

#include "foundation/Point.h"
#include "foundation/Property.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

class Grid;

// A popup in which the user types one point: in the map's grid and, on a
// projected map, in WGS84 longitude and latitude as well, the two sets kept
// in step. Subclasses take the point in their Change.
class AddCoordinatePanel : public Panel {
public:
    class CoordInput : public Input {
    public:
        CoordInput(AddCoordinatePanel* owner, int coordinate) : index(coordinate), panel(owner) { }
        bool Change() override;
        int Index() const { return index; }

    private:
        int index = 0; // 0..2 East, North, Alt; 3..5 Longitude, Latitude, Height
        AddCoordinatePanel* panel = nullptr; // not owned
    };

    class AddCoordHeaderButton : public SaveCancelHeaderButton {
    public:
        explicit AddCoordHeaderButton(AddCoordinatePanel* owner) : panel(owner) { }
        bool PressSave() override;
        bool PressCancel() override;

    private:
        AddCoordinatePanel* panel = nullptr; // not owned
    };

    AddCoordinatePanel();
    ~AddCoordinatePanel() override;

    bool SetUp(const Point& p, Grid* mapGrid, int icon);
    bool BuildPanel(const char* headerName, const char* headerText);
    // Brings the other set in step; false on a geographic map or when the
    // point lies outside the grid's domain (the other set then stays).
    bool Tran(bool fromMapGrid);
    bool IsGeographic() const;
    // The point a subclass takes: geoPoint on a geographic map, else mapPoint.
    Point GetPoint() const;
    // Both sets as they stand, and the inputs' values by index as CoordInput counts them.
    const Point& MapPosition() const { return mapPoint; }
    const Point& GeoPosition() const { return geoPoint; }
    const Property& CoordinateValue(int index) const { return props[index]; }
    // Both sets as typing leaves them, with no conversion between them.
    void TypePositions(const Point& onMap, const Point& geographic)
    {
        mapPoint = onMap;
        geoPoint = geographic;
    }

private:
    Grid* grid = nullptr; // not owned
    Point mapPoint;
    Point geoPoint;
    Property props[6];
};
