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
// is the program-wide EditLayers().parcelLayer, which the layer tree clears
// when that layer goes.
class Forestry {
public:
    // A piece of a forestry screen. It points back at the Forestry whose
    // state it shows; the Forestry detaches what outlives it.
    template <class Base>
    class Part : public Base {
    public:
        explicit Part(Forestry* owner = nullptr) : forestry(owner) {}
        void Detach() { forestry = nullptr; }

    protected:
        Forestry* forestry = nullptr; // not owned
    };

    // A row of one of the lists: the index of what it shows.
    template <class Base>
    class Row : public Part<Base> {
    public:
        explicit Row(Forestry* owner = nullptr, int shown = -1) : Part<Base>(owner), index(shown) {}

    protected:
        int index = -1;
    };

    // A list or record screen the Forestry keeps while it is open; closing
    // it makes the Forestry forget it and the panels it held.
    class Screen : public Part<Panel> {
    public:
        using Part::Part;
        ~Screen() override;
    };

    // The parcel layer's table; it lets go of the table as soon as the
    // layer has left the project (EditLayers forgot it), before any use.
    class ParcelTableView : public Part<TableView> {
    public:
        using Part::Part;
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
    };

    class ForestLayerSelectorButton : public Part<LayerSelectorButton> {
    public:
        ForestLayerSelectorButton(Forestry* owner, ParcelTableView* table) : Part(owner), view(table) {}
        bool Draw(Canvas* canvas) override;
        // The chosen layer becomes the forest parcel layer when it is a
        // vector layer.
        bool Change() override;

    private:
        ParcelTableView* view = nullptr; // not owned
    };

    // The module kinds of the parcel list's buttons.
    enum ModuleKind { ModuleTree, ModuleLumber, ModuleBasal, ModulePile, ModuleFact, ModuleOwners, ModuleReport };

    // Icon above, label below.
    class ModuleButton : public Part<Button> {
    public:
        using Part::Part;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
    };

    class TreeVolContent : public Row<Content> {
    public:
        using Row::Row;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
    };

    class NewTreeVolButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    class TreeVolSpeciesPanel : public Part<EnumButtonBarPanel> {
    public:
        using Part::Part;
        void PrepareItems() override;
        bool GetItemDetail(const char* itemName, String& detail) override;
        bool ItemChosen(int* target) override;
        uint32_t GetItemColor(const char* itemName) override { return 0; }
    };

    class TreeDiamGridPanel : public Part<GridPanel> {
    public:
        explicit TreeDiamGridPanel(Forestry* owner);
        Content* MakeCell(int value) override;
        void ClearCounts();
        // The current species' rows of the working copy into the cells.
        bool LoadCounts();
    };

    // One diameter class: a tap adds a tree, a long press sets count and height.
    class TreeDiamContent : public Part<Content> {
    public:
        using Part::Part;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        bool LongClick(int x, int y) override;
        void Show(int trees, int metres)
        {
            count = trees;
            treeHeight = metres;
        }
        int Count() const { return count; }
        int TreeHeight() const { return treeHeight; }

    private:
        int count = 0;
        int treeHeight = 0; // m; the control's own height is its size
    };

    class SetCountHeightButton : public Part<Button> {
    public:
        SetCountHeightButton(Forestry* owner, const char* cell) : Part(owner), cellName(cell) {}
        bool Click(int x, int y) override;

    private:
        String cellName; // the cell is found again by name: the grid may be gone
    };

    // Save (icon 74) or Delete (icon 18) of the open estimation.
    class TreeVolSaveDelButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    class LumberRecContent : public Row<Content> {
    public:
        using Row::Row;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
    };

    // "New income" and "New outgo" start the same new record.
    class NewLumberRecButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    // Shows selected while selectedLumberTab holds its value.
    class LumberRecTabButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    // Save (icon 74) or Delete (icon 18) of the open record.
    class LumberRecSaveDelButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    class LumberItemContent : public Row<Content> {
    public:
        using Row::Row;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
    };

    // The "Add new" row of a recording type's tab.
    class NewLumberItemContent : public Part<Content> {
    public:
        NewLumberItemContent(Forestry* owner, int kind) : Part(owner), recordingType(kind) {}
        bool Click(int x, int y) override;

    private:
        int recordingType = LumberSingle;
    };

    // Recomputes the shown volume after each change.
    class CalcLumberItemVolumeInput : public Part<Input> {
    public:
        using Part::Part;
        bool Change() override;
    };

    // Add or Modify (first), Delete (icon 18) of the open item.
    class LumberItemSaveDelButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    // The "Diameter table" row of a grouped item.
    class LumberGroupContent : public Part<Content> {
    public:
        using Part::Part;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
    };

    class LumberDiamGridPanel : public Part<GridPanel> {
    public:
        explicit LumberDiamGridPanel(Forestry* owner);
        Content* MakeCell(int value) override;
        void ClearCounts();
        void LoadCounts();
        // The counted cells become the item's entries, diameters ascending,
        // and its volume is computed again.
        void SaveCounts();
    };

    class LumberDiamContent : public Part<Content> {
    public:
        using Part::Part;
        bool Draw(Canvas* canvas) override;
        bool LongClick(int x, int y) override;
        void SetCount(int logs) { count = logs; }
        int Count() const { return count; }

    private:
        int count = 0;
    };

    class SetCountLengthButton : public Part<Button> {
    public:
        SetCountLengthButton(Forestry* owner, const char* cell) : Part(owner), cellName(cell) {}
        bool Click(int x, int y) override;

    private:
        String cellName; // found again by name: the grid may be gone
    };

    // Save (icon 74) or Cancel of the diameter table.
    class LumberGroupSaveCancelButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    class NewFactRecContent : public Part<Content> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    class FactRecContent : public Row<Content> {
    public:
        using Row::Row;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
    };

    // The totals of every fact record as income and outgo bars.
    class FactIncomeOutgoContent : public Part<IncomeOutgoContent> {
    public:
        using Part::Part;
        bool Draw(Canvas* canvas) override;
    };

    // Save (icon 74) or Delete (icon 18) of the open fact record.
    class FactRecSaveDelButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    // "Payment": each owner's share of the unpaid balance.
    class FactPaymentButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
    };

    // "Pay": stamps the unpaid payment rows and fact records.
    class SetPaymentDateButton : public Part<Button> {
    public:
        using Part::Part;
        bool Click(int x, int y) override;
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
    // The list of the estimations held, opened in host.
    bool ShowTreeVolList(Panel* host);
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
    // The solid share of a stack, program-wide.
    static double StackFactor();

    // The module linked to this one, made by the shell; null without it.
    Basal* GetBasal() const { return basal; }
    void SetBasal(Basal* module) { basal = module; }

    // The open screens and their row panels, null while closed.
    Panel* ParcelList() const { return listPanel; }
    ParcelTableView* ParcelView() const { return parcelView; }
    Panel* TreeVolList() const { return treeVolListMain; }
    Panel* TreeVolRows() const { return treeVolListPanel; }
    Panel* TreeVolScreen() const { return treeVolPanel; }
    TreeVolSpeciesPanel* SpeciesBar() const { return treeVolSpeciesBar; }
    TreeDiamGridPanel* DiamGrid() const { return treeDiamGrid; }
    Panel* LumberList() const { return lumberListMain; }
    Panel* LumberRows() const { return lumberRecListPanel; }
    Panel* LumberRecScreen() const { return lumberRecPanel; }
    Panel* LumberItemScreen() const { return lumberItemPanel; }
    Panel* FactList() const { return factListMain; }
    Panel* FactRows() const { return factRecListPanel; }
    Panel* FactRecScreen() const { return factRecPanel; }
    Panel* PaymentScreen() const { return paymentPanel; }
    int SelectedLumberTab() const { return selectedLumberTab; }

    // The selected parcel's records and the working copies the open
    // screens edit.
    // The parcels whose files the tree volume and lumber loads read.
    const String& TreeVolParcel() const { return treeVolParcel; }
    const String& LumberParcel() const { return lumberParcel; }
    void SetTreeVolParcel(const char* parcelId) { treeVolParcel.Set(parcelId ? parcelId : ""); }
    void SetLumberParcel(const char* parcelId) { lumberParcel.Set(parcelId ? parcelId : ""); }
    std::vector<TreeVol>& TreeVols() { return treeVols; }
    std::vector<LumberRec>& LumberRecs() { return lumberRecs; }
    std::vector<FactRec>& FactRecs() { return factRecs; }
    TreeVol& CurrentTreeVol() { return currentTreeVol; }
    LumberRec& CurrentLumberRec() { return currentLumberRec; }
    LumberItem& CurrentLumberItem() { return currentLumberItem; }
    FactRec& CurrentFactRec() { return currentFactRec; }
    const std::vector<ForestryTextItem>& OwnerList() const { return owners; }
    Table& PaymentTable() { return paymentTable; }
    bool BaseDataLoaded() const { return baseDataLoaded; }

    // A property the screens' inputs edit, by its name ("CostType",
    // "NewTreeVol", ...); an unknown name gives an undefined spare.
    Property& Prop(const char* name);

private:
    // A closing screen forgotten with the panels it held; nothing when it
    // is none of ours.
    void Forget(const Panel* closing);
    void ForgetLumberRec();

    String lumberParcel;
    std::vector<LumberRec> lumberRecs;
    int currentLumberRecIndex = -1;
    LumberRec currentLumberRec;
    int currentLumberItemIndex = -1;
    LumberItem currentLumberItem;
    int selectedLumberTab = 0;
    Screen* lumberListMain = nullptr;
    Panel* lumberRecListPanel = nullptr;
    Screen* lumberRecPanel = nullptr;
    Panel* lumberTabPanel = nullptr;
    Panel* lumberItemLists[5] = {};
    Screen* lumberItemPanel = nullptr;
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
    Screen* factListMain = nullptr;
    Panel* factRecListPanel = nullptr;
    Screen* factRecPanel = nullptr;
    Screen* paymentPanel = nullptr;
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
    Screen* listPanel = nullptr; // owned by the host while open
    ParcelTableView* parcelView = nullptr;
    Screen* treeVolListMain = nullptr;
    Panel* treeVolListPanel = nullptr;
    Screen* treeVolPanel = nullptr;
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
