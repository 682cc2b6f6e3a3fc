#pragma once

#include "coords/Grid.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "mapview/ProjectionSelector.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"

// The parameter editor: one coordinate system as 27 parameters on the tabs
// "Select" (a selector), "System", "Datum" and "Grid". Its own operations
// never write into the grid it was given; with close-on-select its selector
// writes a chosen system there and the editor closes, which lets a derived
// editor's Close apply the result.
class ProjectionManager : public Panel {
public:
    // Remembers the bound value's text when clicked, so that Change can tell
    // whether the user altered it.
    class ParamInput : public Input {
    public:
        explicit ParamInput(ProjectionManager* owner) : editor(owner) {}
        ~ParamInput() override;
        bool Click(int x, int y) override;
        bool Change() override;
        // What a click does first: the value as shown becomes the one to
        // compare against.
        void RememberShownText();

    private:
        ProjectionManager* editor = nullptr; // not owned
        String clickedText;
    };

    // Button value = tab number; its target is the editor's current tab.
    class ProjManagerTabButton : public Button {
    public:
        explicit ProjManagerTabButton(ProjectionManager* owner) : editor(owner) {}
        bool Click(int x, int y) override;

    private:
        ProjectionManager* editor = nullptr; // not owned
    };

    enum Tab { TabSelect = 0, TabSystem = 1, TabDatum = 2, TabGrid = 3 };
    static constexpr int ParamCount = 27;
    static constexpr int FirstChainCount = 16; // GridId .. DatumScale
    static constexpr int TypeItemCount = 31;

    // grid may be null: the editor then starts from WGS84.
    ProjectionManager(Grid* grid, const char* name, bool closeOnSelectFlag);
    ~ProjectionManager() override;

    bool BuildPanel();
    // Loads the 27 parameters from the selector's grid.
    void SetProjectionProps();
    // A choice in the selector: reloads the parameters and clears the
    // modified flag, then closes (close-on-select) or shows "System".
    bool Change() override;
    bool ShowTab(int tab);

    Property* FindParam(const char* paramName);
    // The heads of the two parameter chains.
    const Property* Chain1() const { return &params[0]; }
    const Property* Chain2() const { return &params[FirstChainCount]; }
    // The system as the parameters now stand, typed values included.
    void TypedSystem(GridItem& rec) const;

    // The user altered a parameter / the parameters are the grid's again.
    void MarkEdited() { modified = 1; }
    void ForgetEdits() { modified = 0; }

    bool Modified() const { return modified != 0; }
    bool ClosesOnSelect() const { return closeOnSelect != 0; }
    // A reference: the tab buttons are bound to it.
    const int& CurrentTab() const { return currentTab; }
    Panel* TabPanel() const { return tabPanel; }
    ProjectionSelector* Selector() const { return selector; }
    // The page of a tab; TabSelect is the selector.
    Panel* TabPage(Tab tab) const;

private:
    void DefineParams();
    void AddParamInput(Panel* page, const char* paramName);

    Property params[ParamCount];
    uint8_t closeOnSelect = 0;
    int currentTab = TabSystem;
    Panel* tabPanel = nullptr;
    ProjectionSelector* selector = nullptr;
    Panel* systemPage = nullptr;
    Panel* datumPage = nullptr;
    Panel* gridPage = nullptr;
    uint8_t modified = 0;
};

// One line that shows a coordinate system (grid name over datum and
// country); a click opens a selector with a header in the host panel, and a
// choice there is written straight into the shown grid.
class ProjectionContent : public Content {
public:
    ProjectionContent(Grid* shownGrid, Panel* hostPanel);
    ~ProjectionContent() override;
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    // Takes the grid's identity and texts into the line's own copies.
    void Refresh();
    int EpsgCode() const { return epsgCode; }

private:
    Grid* grid = nullptr;    // not owned
    Panel* host = nullptr;   // not owned
    int gridId = 0;
    int epsgCode = 0;
    int epsgCode2 = 0;
    String region;
    String country;
    String gridName;
    String datumName;
    String proj4;
};

// Entry points for the panels that open these views (the settings pages):
// each builds its panel anew and opens it in place at the head of host.
// The selector with a header and apply set: a choice goes into grid, the
// recent systems and the map decimals, and the selector closes.
bool OpenProjectionSelector(Panel& host, Grid* grid, const char* name);
// The parameter editor on grid; the settings page passes "Settings" and
// close-on-select off.
bool OpenProjectionManager(Panel& host, Grid* grid, const char* name, bool closeOnSelect);
