#pragma once

#include "features/Table.h"
#include "forestry/FactRec.h"
#include "forestry/ForestryBaseData.h"
#include "forestry/Lumber.h"
#include "forestry/Owners.h"
#include "forestry/TreeVol.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "mapview/LayerSelectorButton.h"
#include "tables/TableView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/widgets/GridPanels.h"
#include "ui/widgets/ItemBar.h"
#include "ui/widgets/SmallContents.h"

#include <vector>

class Basal;
class LayerVector;
class Map;
class Panel;
class Record;

// The forestry state of the run: the properties every forestry panel edits,
// the estimations of the selected parcel and the panels that show them.
// One object, made by the shell with the main map; the forest parcel layer
// is the program-wide EditLayers.parcelLayer, which the layer tree clears
// when that layer goes.
class Forestry {
public:
    // The parcel list's main panel; closing it forgets the parcel view.
    class ParcelListPanel : public Panel {
    public:
        ~ParcelListPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    // The parcel layer's table; it lets go of the table as soon as the
    // layer has left the project (EditLayers forgot it), before any use.
    class ParcelTableView : public TableView {
    public:
        bool Draw(Canvas* canvas) override;
        bool Press(int x, int y) override;
        bool Drag(int x, int y, int dx, int dy) override;
        bool Zoom(int x, int y, double factor, int extra) override;
        bool Release(int x, int y) override;
        bool Click(int x, int y) override;
        bool LongClick(int x, int y) override;
        bool Key(int code, int virtualKey, int extra) override;
        // False when the view shows no table after the check.
        bool FollowParcelLayer();

        Forestry* forestry = nullptr; // not owned
    };

    class ForestLayerSelectorButton : public LayerSelectorButton {
    public:
        bool Draw(Canvas* canvas) override;
        // The chosen layer becomes the forest parcel layer when it is a
        // vector layer.
        bool Change() override;

        Forestry* forestry = nullptr; // not owned
        ParcelTableView* view = nullptr; // not owned
    };

    // The module kinds of the parcel list's buttons.
    enum ModuleKind { ModuleTree, ModuleLumber, ModuleBasal, ModulePile, ModuleFact, ModuleOwners, ModuleReport };

    // Icon above, label below.
    class ModuleButton : public Button {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

        Forestry* forestry = nullptr; // not owned
    };

    // The estimation list's popup; closing it forgets the list.
    class TreeVolListMainPanel : public Panel {
    public:
        ~TreeVolListMainPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    class TreeVolContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

        Forestry* forestry = nullptr; // not owned
        int index = -1;
    };

    class NewTreeVolButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // The estimation panel; closing it forgets its bar and grid.
    class TreeVolPanel : public Panel {
    public:
        ~TreeVolPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    class TreeVolSpeciesPanel : public EnumButtonBarPanel {
    public:
        void PrepareItems() override;
        bool GetItemDetail(const char* itemName, String& detail) override;
        bool ItemChosen(int* target) override;
        uint32_t GetItemColor(const char* itemName) override { return 0; }

        Forestry* forestry = nullptr; // not owned
    };

    class TreeDiamGridPanel : public GridPanel {
    public:
        TreeDiamGridPanel();
        Content* MakeCell(int value) override;
        void ClearCounts();
        // The current species' rows of the working copy into the cells.
        bool LoadCounts();

        Forestry* forestry = nullptr; // not owned
    };

    // One diameter class: a tap adds a tree, a long press sets count and height.
    class TreeDiamContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        bool LongClick(int x, int y) override;

        Forestry* forestry = nullptr; // not owned
        int count = 0;
        int treeHeight = 0; // m; the control's own height is its size
    };

    class SetCountHeightButton : public Button {
    public:
        bool Click(int x, int y) override;

        Forestry* forestry = nullptr; // not owned
        String cellName; // the cell is found again by name: the grid may be gone
    };

    // Save (icon 74) or Delete (icon 18) of the open estimation.
    class TreeVolSaveDelButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // The lumber record list's popup; closing it forgets the list.
    class LumberRecListMainPanel : public Panel {
    public:
        ~LumberRecListMainPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    // The record panel; closing it forgets its tabs and item lists.
    class LumberRecPanel : public Panel {
    public:
        ~LumberRecPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    class LumberRecContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
        int index = -1;
    };

    // "New income" and "New outgo" start the same new record.
    class NewLumberRecButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // Shows selected while selectedLumberTab holds its value.
    class LumberRecTabButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // Save (icon 74) or Delete (icon 18) of the open record.
    class LumberRecSaveDelButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    class LumberItemContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
        int index = -1;
    };

    // The "Add new" row of a recording type's tab.
    class NewLumberItemContent : public Content {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
        int recordingType = LumberSingle;
    };

    // The item panel; closing it forgets it.
    class LumberItemPanel : public Panel {
    public:
        ~LumberItemPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    // Recomputes the shown volume after each change.
    class CalcLumberItemVolumeInput : public Input {
    public:
        bool Change() override;
        Forestry* forestry = nullptr; // not owned
    };

    // Add or Modify (first), Delete (icon 18) of the open item.
    class LumberItemSaveDelButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // The "Diameter table" row of a grouped item.
    class LumberGroupContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    class LumberDiamGridPanel : public GridPanel {
    public:
        LumberDiamGridPanel();
        Content* MakeCell(int value) override;
        void ClearCounts();
        void LoadCounts();
        // The counted cells become the item's entries, diameters ascending,
        // and its volume is computed again.
        void SaveCounts();
        Forestry* forestry = nullptr; // not owned
    };

    class LumberDiamContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool LongClick(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
        int count = 0;
    };

    class SetCountLengthButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
        String cellName; // found again by name: the grid may be gone
    };

    // Save (icon 74) or Cancel of the diameter table.
    class LumberGroupSaveCancelButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // The fact record list's popup; closing it forgets the list.
    class FactRecListMainPanel : public Panel {
    public:
        ~FactRecListMainPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    // The fact record panel; closing it forgets it.
    class FactRecPanel : public Panel {
    public:
        ~FactRecPanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    class NewFactRecContent : public Content {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    class FactRecContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
        int index = -1;
    };

    // The totals of every fact record as income and outgo bars.
    class FactIncomeOutgoContent : public IncomeOutgoContent {
    public:
        bool Draw(Canvas* canvas) override;
        Forestry* forestry = nullptr; // not owned
    };

    // Save (icon 74) or Delete (icon 18) of the open fact record.
    class FactRecSaveDelButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // "Payment": each owner's share of the unpaid balance.
    class FactPaymentButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // "Pay": stamps the unpaid payment rows and fact records.
    class SetPaymentDateButton : public Button {
    public:
        bool Click(int x, int y) override;
        Forestry* forestry = nullptr; // not owned
    };

    // The payment table's popup; closing it forgets it.
    class PaymentTablePanel : public Panel {
    public:
        ~PaymentTablePanel() override;
        Forestry* forestry = nullptr; // not owned
    };

    explicit Forestry(Map* mainMap);
    ~Forestry();
    Forestry(const Forestry&) = delete;
    Forestry& operator=(const Forestry&) = delete;

    void DefineProps();
    // 0 the tree volume screens, 1 the lumber screens; others do nothing.
    void SetPropsMode(int mode);

    // Builds the parcel list and opens it in host; false without a host or
    // when "ForestryData/" cannot be made.
    bool OpenList(Panel* host);
    // The selected parcel's record of the parcel layer; false with a warning.
    bool GetSelectedParcel(Record& out);
    // The text of the selected parcel's second value; out unchanged on false.
    bool GetParcelId(String& out);
    // GetParcelId, refusing (with a warning) an identifier that cannot be a
    // file name: parcel layers come from shared projects.
    bool GetParcelFileId(String& out);

    // Tree volume estimations of the selected parcel.
    std::string TreeVolPath(const char* parcelId) const;
    bool NewTreeVol();
    double SumTreeVolume(const char* species) const { return ::SumTreeVolume(currentTreeVol, species); }
    bool LoadTreeVolTable();
    // Rewrites the parcel's file; false with "Save failed!" when it cannot.
    bool SaveTreeVolTable();
    bool OpenTreeVolList(Panel* host, const char* parcelId);
    bool RefreshTreeVolList();
    bool OpenTreeVol(Panel* host, const char* title);
    // The count pop-up of a diameter cell: its title and the count input
    // with its steppers; the caller adds the rest and opens it.
    PopUpPanel* MakeCountPopup(const char* cellName, int inputSize);
    // The species chosen on the bar; empty when none.
    String CurrentSpecies() const;

    // Lumber records of the selected parcel.
    std::string LumberRecPath(const char* parcelId) const;
    bool LoadLumberRecTable();
    // Rewrites the parcel's file; false with "Save failed!" when it cannot.
    bool SaveLumberRecTable();
    bool OpenLumberRecList(Panel* host, const char* parcelId);
    bool RefreshLumberRecList();
    bool OpenLumberRec(Panel* host);
    bool RefreshLumberItemList(int tab);
    bool OpenLumberItem(Panel* host);
    void LumberItemToProps();
    static double CalcLogVolume(const char* species, int diameter, double length, int diameterPlace)
    {
        return ::CalcLogVolume(species, diameter, length, diameterPlace);
    }

    String lumberParcel;
    std::vector<LumberRec> lumberRecs;
    int currentLumberRecIndex = -1;
    LumberRec currentLumberRec;
    int currentLumberItemIndex = -1;
    LumberItem currentLumberItem;
    int selectedLumberTab = 0;
    LumberRecListMainPanel* lumberListMain = nullptr;
    Panel* lumberRecListPanel = nullptr;
    LumberRecPanel* lumberRecPanel = nullptr;
    Panel* lumberTabPanel = nullptr;
    Panel* lumberItemLists[5] = {};
    LumberItemPanel* lumberItemPanel = nullptr;

    // The base data, the fact records of the selected parcel, its owners
    // and their payment.
    bool LoadBaseDataSection(const char* section, std::vector<ForestryBaseItem>& items);
    bool LoadBaseData();
    std::string FactRecPath(const char* parcelId) const;
    bool LoadFactRecTable();
    // Rewrites the parcel's file; false with "Save failed!" when it cannot.
    bool SaveFactRecTable();
    bool OpenFactRecList(Panel* host, const char* parcelId);
    bool RefreshFactRecList();
    bool OpenFactRec(Panel* host);
    void FactRecToProps();
    bool SumFactRecs(double& income, double& outgo, bool unpaidOnly) const;
    // The totals of every fact record, summed again only after
    // FactRecsChanged or a change of the cost types.
    void FactTotals(double& income, double& outgo);
    void FactRecsChanged() { ++factRecsVersion; }
    bool FindLandParcel(Record& out);
    bool LoadOwners();
    bool OpenOwnerList(Panel* host, const char* parcelId);
    Panel* BuildOwnerListPanel();
    bool DefinePaymentTable();

    bool baseDataLoaded = false;
    String factParcel;
    std::vector<FactRec> factRecs;
    int currentFactRecIndex = -1;
    FactRec currentFactRec;
    uint64_t factRecsVersion = 0;
    struct {
        uint64_t recs = UINT64_MAX;
        uint64_t codes = 0;
        double income = 0;
        double outgo = 0;
    } factTotals;
    FactRecListMainPanel* factListMain = nullptr;
    Panel* factRecListPanel = nullptr;
    FactRecPanel* factRecPanel = nullptr;
    PaymentTablePanel* paymentPanel = nullptr;
    std::vector<ForestryTextItem> owners;
    Table paymentTable; // in memory only
    bool paymentTableDefined = DefinePaymentTable();

    Map* mainMap = nullptr; // not owned
    // The basal area module, made and linked by the shell; null without it.
    Basal* basal = nullptr; // not owned
    // The parcel whose estimations are held; its files are named by it.
    String treeVolParcel;
    std::vector<TreeVol> treeVols;
    int currentTreeVolIndex = -1;
    TreeVol currentTreeVol;

    ParcelListPanel* listPanel = nullptr; // owned by the host while open
    ParcelTableView* parcelView = nullptr;
    TreeVolListMainPanel* treeVolListMain = nullptr;
    Panel* treeVolListPanel = nullptr;
    TreeVolPanel* treeVolPanel = nullptr;
    TreeVolSpeciesPanel* treeVolSpeciesBar = nullptr;
    TreeDiamGridPanel* treeDiamGrid = nullptr;
    int speciesSelection = 0;

    Property SpeciesEnum; // 1
    Property CountProp;
    Property DiamProp;
    Property HlProp;
    Property ActTreeVol; // 5
    Property NewTreeVolName;
    Property LumberRecId;
    Property HarvestMode;
    Property LoggingCo;
    Property HarvestPerm; // 10
    Property HarvestDate;
    Property LumberPileNum;
    Property LumberRecType;
    Property Product;
    Property DiamType; // 15
    Property PileLength;
    Property PileHeight;
    Property LumberVolume;
    Property DiamStartProp;
    Property DiamEndProp; // 20
    Property DiamGroupProp;
    Property CostType;
    Property Operation;
    Property Contractor;
    Property Staff; // 25
    Property Date;
    Property Amount;
    Property Price;
    Property OwnersHeader; // 29

    static Property PileFactor;
};
