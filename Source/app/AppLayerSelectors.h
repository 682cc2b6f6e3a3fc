#pragma once

// The edit-layer selectors of the tool bar and the table panel: each shows
// its edit layer and assigns the layer the user picks.
#include "app/App.h"
#include "mapview/LayerSelectorButton.h"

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

// The hint of the table selector: "n selected object(s)" and the layer's
// name on a second line; empty when no record is selected.
void SelectedObjectsHint(LayerVector& layer, String& out);
