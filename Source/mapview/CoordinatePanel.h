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
        bool Change() override;

        int index = 0; // 0..2 East, North, Alt; 3..5 Longitude, Latitude, Height
        AddCoordinatePanel* panel = nullptr; // not owned
    };

    class AddCoordHeaderButton : public SaveCancelHeaderButton {
    public:
        bool PressSave() override;
        bool PressCancel() override;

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

    Grid* grid = nullptr; // not owned
    Point mapPoint;
    Point geoPoint;
    Property props[6];
};
