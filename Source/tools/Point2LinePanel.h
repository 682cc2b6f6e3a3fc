#pragma once

// The points-to-line tool: sorts the records of a point layer by one field,
// chains the points of each run of equal values into polylines and stores
// them, with the run's value in "Type", in a MAP/TAB line layer of the
// project folder.

#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "mapview/LayerSelectorButton.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"

class LayerGroup;
class LayerVector;

namespace ToolFields {
// Refills an enumeration by value with the layer's fields (value the index,
// name the field name, label its description) and sets it to 0; false, the
// items kept, without a layer or fields.
bool FillEnumFieldSingle(Property& property, const LayerVector* layer);
} // namespace ToolFields

class Point2LinePanel : public Panel {
public:
    class SelectLayerButton : public LayerSelectorButton {
    public:
        explicit SelectLayerButton(Point2LinePanel* panel) : owner(panel) {}
        bool Draw(Canvas* canvas) override;
        bool Change() override;

    private:
        Point2LinePanel* owner = nullptr; // not owned
    };
    class DestLayerInput : public Input {
    public:
        bool Change() override;
        Point2LinePanel* owner = nullptr; // not owned
    };
    class Point2LineButton : public Button {
    public:
        bool Click(int x, int y) override;
        Point2LinePanel* owner = nullptr; // not owned
    };

    explicit Point2LinePanel(LayerGroup* group);

    bool Build();
    LayerVector* GetOutputLayer(bool overwrite);
    bool BuildLines();
    bool BuildGroupLines(const char* value);

    // The chosen source layer, looked up by its GUID at each use so that a
    // layer taken out of the map is never read.
    LayerVector* SourceLayer() const;
    void SetSourceLayer(LayerVector* layer);
    // The output name as it is used for the layer and its file; false, with
    // a warning, when nothing usable is left of it.
    bool OutputName(String& out) const;

    Property PropMaxDist;
    Property PropParallelTolerance;
    Property PropOverwrite;
    Property PropOutputLayer;
    Property PropSelectField;
    LayerGroup* group = nullptr; // not owned
    Array<Point> points;

    // The source layer chosen last; it stays chosen for the run.
    static String SourceLayerGuid;
};
