#pragma once

// The sampling tool: the panel under its save/cancel header, the preview of
// the chosen net over the tapped area, and the store into the edited layer.

#include "features/Geometry.h"
#include "foundation/Property.h"
#include "ui/controls/Input.h"

class Layer;
class Map;
class MapView;
class Panel;

class Sampling {
public:
    class SamplingInput : public Input {
    public:
        bool Change() override;
        Sampling* owner = nullptr; // not owned
    };
    class GenerateByNumInput : public Input {
    public:
        bool Change() override;
        Sampling* owner = nullptr; // not owned
    };
    class PrefixInput : public Input {
    public:
        bool Change() override;
        Sampling* owner = nullptr; // not owned
    };

    enum { IdInside = 1, IdSizeX = 2, IdSizeY = 3, IdSideDist = 4 };

    Sampling(MapView* mainView, Map* map);

    // Fills sidePanel under the header; false when there is no map, no
    // layer being edited or no tapped layer.
    bool Build(Panel* sidePanel);
    void FillMethods();
    // A new preview from the properties; byCount fits the sizes to
    // "PropCount" first.
    bool Generate(bool byCount);
    // The pattern on the map view's preview list; count, sizes and surface
    // are written back as the pattern gives them.
    bool GeneratePoints(int method, const Geometry& area, int& count, double& width, double& height,
        double& surface, double originX, double originY, double direction, bool insideOnly);
    // Stores the preview in the edited layer.
    bool Save();
    // About 0.00706 map units per unit of the scale denominator.
    int ViewSize() const;

    Map* map = nullptr; // not owned
    MapView* mapView = nullptr; // not owned
    // The layer the area was tapped in; checked against the map before use.
    Layer* tappedLayer = nullptr;

    Property PropMethod;
    Property PropSizeX;
    Property PropSizeY;
    Property PropPosX;
    Property PropPosY;
    Property PropCount;
    Property PropDirection;
    Property PropInside;
    Property PropSideDist;
    Property PropPrefix;

private:
    void UpdateVisibility(Control* within);
    int TargetType() const;
    bool Geographic() const;
};
