#pragma once

// The municipal tree register ("Zöldfelület"): the side panel with its seven
// work tabs, the chosen layers and fields, the summary pop-up, and the run
// that hands an analysis to a worker holding the busy flag.

#include "foundation/Property.h"
#include "foundation/String.h"
#include "mapview/LayerSelectorButton.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

#include <cstdint>
#include <vector>

class LayerVector;
class Map;
class MapView;
class TextReaderControl;

class TreeRegister : public Panel {
public:
    enum Role { RoleSingleTree = 0, RolePublicSpace = 1, RoleZone = 2 };

    class HideButton : public Button {
    public:
        bool Click(int x, int y) override;
    };
    class TabButton : public Button {
    public:
        bool Click(int x, int y) override;
        TreeRegister* owner = nullptr; // not owned
    };
    // The three role selectors share everything but their role.
    class RoleSelectorButton : public LayerSelectorButton {
    public:
        RoleSelectorButton(TreeRegister* panel, int of) : owner(panel), role(of) {}
        bool Draw(Canvas* canvas) override;
        bool Change() override;

    private:
        TreeRegister* owner = nullptr; // not owned
        int role = RoleSingleTree;
    };
    class SelectSingleLayerButton : public RoleSelectorButton {
    public:
        explicit SelectSingleLayerButton(TreeRegister* panel) : RoleSelectorButton(panel, RoleSingleTree) {}
    };
    class SelectPublicSpaceLayerButton : public RoleSelectorButton {
    public:
        explicit SelectPublicSpaceLayerButton(TreeRegister* panel) : RoleSelectorButton(panel, RolePublicSpace) {}
    };
    class SelectZoneLayerButton : public RoleSelectorButton {
    public:
        explicit SelectZoneLayerButton(TreeRegister* panel) : RoleSelectorButton(panel, RoleZone) {}
    };
    class UtilityListPanel : public Panel {
    public:
        bool Build();
        TreeRegister* owner = nullptr; // not owned
    };
    class CommitButton : public Button {
    public:
        bool Click(int x, int y) override;
        TreeRegister* owner = nullptr; // not owned
    };
    class StatButton : public Button {
    public:
        bool Click(int x, int y) override;
        TreeRegister* owner = nullptr; // not owned
    };
    class StatCopyButton : public Button {
    public:
        bool Click(int x, int y) override;
        TextReaderControl* text = nullptr; // not owned
    };

    TreeRegister(Map* map, MapView* mapView);
    ~TreeRegister() override;

    bool Build();
    void DefineProps();
    void FillTreeFieldLists();
    void FillZoneFieldList();
    // Starts step (0, 2, 3, 4, 5, 6 or 7 for all) on a worker; false when it
    // did not start.
    bool StartRun(int step);
    // The two summary lines of the value steps (5 or 6); false when a field
    // is missing or its statistics fail.
    bool SummaryText(int kind, String& title, String& text);

    LayerVector* GetLayer(int role) const { return m_layers[role]; }
    void SetLayer(int role, LayerVector* layer);

    // The layers chosen last, by GUID; they outlive the panel.
    static String SingleTreeLayerGuid;
    static String PublicSpaceLayerGuid;
    static String ZoneLayerGuid;

    Map* map = nullptr; // not owned
    MapView* mapView = nullptr; // not owned
    int currentTab = 0;
    Panel* tabPanel = nullptr; // owned by the child list

    Property PropStaticZone;
    Property PropRootZone;
    Property PropLeakZone;
    Property PropVisibleArea;
    Property PropDiamField;
    Property PropZoneCodeField;
    Property PropHealthStatusField;
    Property PropTreeHeightField;

    uint32_t colours[6] = {};

private:
    void FindLayers();
    bool AddSelector(Panel* panel, int role);
    bool AddDescription(Panel* panel, const char* key, int sizeSpec);
    bool AddRunButton(Panel* panel, const char* name, const char* secondText, int step);
    static String& GuidOf(int role);

    LayerVector* m_layers[3] = {nullptr, nullptr, nullptr};
};

// The value steps on the worker; also used by tests. Messages are collected
// in warnings (title, detail pairs) for the interface thread to show.
struct TreeRunInput {
    Map* map = nullptr;
    LayerVector* tree = nullptr;
    LayerVector* zone = nullptr;
    LayerVector* publicSpace = nullptr;
    int diamField = -1;
    int healthField = -1;
    int heightField = -1;
    int zoneField = -1;
    // The geometry steps: the zone multipliers, the layers' six colours, and
    // the visible extent taken on the interface thread (min x, min y, max x,
    // max y) with whether step 2 keeps to it.
    double staticZone = 9;
    double rootZone = 15;
    double leakZone = 27;
    uint32_t colours[6] = {};
    bool visibleArea = true;
    double visibleExtent[4] = {0, 0, 0, 0};
};
bool RunTreeValueStep(const TreeRunInput& in, Array<String>& warnings);
bool RunEnvValueStep(const TreeRunInput& in, Array<String>& warnings);

// A message of a geometry step for the interface thread: a log kind with
// its title and detail, or kind 0 to save the project there.
struct TreeMessage {
    int kind = 0;
    String title;
    String detail;
};
// Steps 0 (tree zones), 2 (utility zones), 3 (conflicts) and 4 (plantable
// areas) on the worker; false when the step stopped early.
bool RunGeometryStep(const TreeRunInput& in, int step, std::vector<TreeMessage>& messages);
// The result layer of that name: found in the map, or made as an empty
// MAP/TAB area layer in the group "Elemzés" (made above the first raster
// when missing), with the project save asked for; null when it cannot be made.
LayerVector* TreePrepareDest(Map* map, const char* name, uint32_t colour, int transparency, bool first,
    std::vector<TreeMessage>& messages);
// The text of the layer's saved expression of that name (letter case aside).
const char* TreeSavedExpression(const LayerVector* layer, const char* name);
