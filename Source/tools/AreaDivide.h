#pragma once

// The area division tool: its panel of five inputs, the division of the
// picked area by cuts parallel to the drawn cutting line into the map
// view's parts list, and the store of the parts into the GIS edit layer.

#include "foundation/Property.h"
#include "ui/controls/Input.h"

class Core;
class Map;
class MapView;
class Panel;

class AreaDivide {
public:
    class DivideInput : public Input {
    public:
        bool Change() override;
        AreaDivide* owner = nullptr; // not owned
        bool methodInput = false;
    };

    AreaDivide(MapView* mapView, Map* map, Core* core);

    void DefineProps();
    void SetUnitLabels();
    bool Build(Panel* panel);
    bool Divide();
    bool Save();

    MapView* mapView = nullptr; // not owned
    Map* map = nullptr; // not owned
    Core* core = nullptr; // not owned

    Property PropMethod;
    Property PropCount;
    Property PropSameSize;
    Property PropAreas;
    Property PropRatio;

private:
    void ShowParameter(Control* within);
};
