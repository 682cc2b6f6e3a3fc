#pragma once

// The edit-layer selectors of the tool bar and the table panel: each shows
// its edit layer and assigns the layer the user picks. Also the App's
// answers to what the toolkit's selectors and readouts ask of the map.
#include "app/App.h"
#include "ui/widgets/LayerPickers.h"
#include "ui/widgets/LayerSelectorButton.h"
#include "ui/widgets/SmallContents.h"

class LayerVector;

class App::SelectVectorLayerButton final : public LayerSelectorButton {
public:
    explicit SelectVectorLayerButton(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    App* app = nullptr; // not owned
};

class App::SelectDrawLayerButton final : public LayerSelectorButton {
public:
    explicit SelectDrawLayerButton(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    App* app = nullptr; // not owned
};

class App::SelectGisLayerButton final : public LayerSelectorButton {
public:
    explicit SelectGisLayerButton(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    App* app = nullptr; // not owned
};

class App::SelectSurveyLayerButton final : public LayerSelectorButton {
public:
    explicit SelectSurveyLayerButton(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    App* app = nullptr; // not owned
};

class App::SelectInfoLayerButton final : public LayerSelectorButton {
public:
    explicit SelectInfoLayerButton(App* owner) : app(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    App* app = nullptr; // not owned
};

// The info-layer selector of the attribute table panel: also binds the
// layer's table to the panel's table view.
class App::SelectInfoLayerButtonTable final : public LayerSelectorButton {
public:
    SelectInfoLayerButtonTable(App* owner, Panel* view) : app(owner), tableView(view) {}
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    App* app = nullptr; // not owned
    Panel* tableView = nullptr; // not owned
};

// The toolkit's raster selector over the App's main map view.
class AppRasterLayerButton final : public SelectRasterLayerButton {
public:
    explicit AppRasterLayerButton(App* owner);

private:
    class View final : public PickerMapView {
    public:
        bool GetViewExtent(double box[4]) override;
        void Render() override;
        void Reset() override;
        App* app = nullptr;
    } view;
};

// One axis of the stake-out readout over the App's main map view.
class AppCoordinateButton final : public CoordinateButton {
public:
    AppCoordinateButton(App* owner, int axisNumber);

private:
    class Source final : public PositionSource {
    public:
        void GetGnssPosition(double& east, double& north, double& height) override;
        void GetTargetPoint(double& east, double& north, double& height) override;
        int GetProjectionType() override;
        App* app = nullptr;
    } source;
};

// The App's layer tree and map document for the toolkit's selectors;
// installed once, they read only the layers they are given and the edit layers.
void InstallAppLayerTree();

// The hint of the table selector: "n selected object(s)" and the layer's
// name on a second line; empty when no record is selected.
void SelectedObjectsHint(LayerVector& layer, String& out);
