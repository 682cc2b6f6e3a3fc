#pragma once

#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/ShellContext.h"
#include "foundation/String.h"
#include "managers/LayerChcPpk.h"
#include "managers/LayerListPanel.h"
#include "managers/LayerPanelState.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/files/FileSelector.h"
#include "ui/input/PathPanels.h"
#include "ui/widgets/CheckList.h"
#include "ui/widgets/SectionWidgets.h"

#include <string>
#include <vector>

class Field;
class InputManager;
class Layer;
class LayerClass;
class LayerGroup;
class LayerVector;
class Map;
class MapView;

// The shell hands its context to the layer manager when it lays out its
// window and takes it back (null) before it goes; the manager records there
// the panel it opened in.
void UseLayerManagerShell(ShellContext* shell);
ShellContext& LayerManagerShell();

// The layer manager: the list of the project's layers with its tool bar in
// the left side panel, the panels of the layer groups and the frame every
// layer property panel shares. It opens the other panels, each a class that
// builds itself (LayerCreatePanel.h, LayerGroupingPanel.h, ...), and keeps
// what they remember between openings. The shell makes one at start and
// keeps it.
// Its panels belong to the host's control tree; the manager only borrows
// pointers to them. The host panel itself is the shell context's layerPanel,
// which the shell's side panel clears when it is destroyed.
// What the export and merge panels' Save did. Done: count layers written
// (an export of several may write fewer, each failure said by its writer);
// Refused: nothing was written and the panel stays; Failed: the writing
// failed. why is the message the user was shown for the last two.
enum class LayerJob { Done, Refused, Failed };
struct LayerJobResult {
    LayerJob outcome = LayerJob::Refused;
    int count = 0;
    std::string why;

    static LayerJobResult Done(int count) { return {LayerJob::Done, count, {}}; }
    // Says why (a warning for a refusal, an error for a failure) and answers it.
    static LayerJobResult Refused(const char* why, const char* detail = "");
    static LayerJobResult Failed(const char* why, const char* detail = "");
};

class LayerManager {
public:
    LayerManager(Map* map, MapView* mapView);
    virtual ~LayerManager();
    LayerManager(const LayerManager&) = delete;
    LayerManager& operator=(const LayerManager&) = delete;

    // The property panel of each layer class; true when it was opened.
    virtual bool OpenWmsLayer(Layer* layer, bool fromOutside);
    virtual bool OpenTmsLayer(Layer* layer, bool fromOutside);
    virtual bool OpenRasterLayer(Layer* layer, bool fromOutside);
    virtual bool OpenGroupLayer(Layer* layer, bool fromOutside);
    virtual bool OpenVectorLayer(Layer* layer, bool fromOutside);
    virtual bool OpenWfsLayer(Layer* layer, bool fromOutside);
    // Builds "LayerManagerPanel" in host; false without a map.
    virtual bool Open(Panel* host);
    // Closes what the left side panel shows and opens the list at the root.
    virtual bool ChangeManager();

    // The property panel that fits the layer's class; false for null or
    // a class without one.
    bool OpenLayer(Layer* layer, bool fromOutside);
    // The current survey layer's panel, from outside the list.
    bool OpenSingleLayer(Panel* host);
    // The layer whose property panel is open in the host, or null.
    Layer* GetOpenedLayer();
    // The tool command "LayerGnssSettings", with the shell's left side panel.
    int RunGnssSettingsCommand(Panel* leftPanel);

    // The list the manager shows (LayerListPanel.h): rebuilt (true without
    // one), whether a layer is marked, the marked vector layers.
    bool BuildLayerList(bool inGroup, bool keepScroll);
    bool HasSelectedLayer();
    bool GetSelectedLayers(Array<LayerVector*>* out);
    static void ClearSelection(LayerGroup* group);

    // The tool bar and the tree operations (LayerToolBar.cpp).
    bool BuildToolBarPanel();
    bool ResreshToolBarPanel();
    bool AnyLayerVisible();
    bool SortLayers();
    bool ShowAllLayers();
    bool SelectAllLayers();
    bool RemoveLayers();
    bool MoveLayers(bool up);
    bool OpenGrouping();
    bool MoveSelectedIntoGroup(LayerGroup* target);
    // The group the list and its tools work on: the open group, else the map.
    LayerGroup* CurrentGroup();

    // Groups (LayerGroupPanels.cpp).
    bool OpenLayerGroup(const char* title);

    // Adding layer files (LayerAdd.cpp). CreateLayerObject: a new empty layer
    // of the class of a vector, raster or table type code, or null; the
    // caller owns it. AddLayer opens (or, with create, writes as a new empty
    // layer) one file and inserts it; the new layer, or null after its
    // messages. CommitAdd sets the object up from path and inserts it.
    // AppendLayer puts vectors on top, other layers above the first raster.
    // AddLayerDirect adds every path and zooms to their joint extent; the
    // answer is whether a group's content is open.
    Layer* CreateLayerObject(int typeCode);
    Layer* AddLayer(const char* path, bool create);
    bool CommitAdd(Layer* layer, const char* path, bool create);
    static bool AppendLayer(Layer* layer, LayerGroup* group);
    bool AddLayerDirect(const Array<String>& paths);
    // The picks of the "File" selector, on the interface thread: each added
    // (a failure skips only that file), then the list rebuilt.
    bool AddChosenFiles(const std::vector<std::string>& paths);
    // "File" opens the multi-select layer file selector in the host; the
    // tool code 2 ("Online") is the online panel.
    bool OpenAddLayer(int tab);
    // The online panel (LayerOnline.cpp): "AddOnlineLayerPanel" with the
    // built-in tile services and the tile, WMS and WFS servers of the lists
    // read at start.
    bool OpenAddOnlineLayer();
    // The WMS (41), tile (29) and WFS (42) layers of the creation panel: the
    // new layer in target, the project saved, its property panel opened.
    bool SaveNewOnlineLayer(Panel* createPanel, int kind, const String& name, LayerGroup* target, bool inGroup);

    // Opens the creation panel (LayerCreatePanel.h).
    bool OpenCreateLayer();

    // The tool bar's entry points: export, compress (after its question),
    // merge (after its checks) and upload (after its checks).
    bool OpenExportLayerPanel();
    bool OpenCompressConfirm();
    bool CompressLayers();
    bool OpenMerge();
    bool OpenUpload();

    // Export (LayerExport.cpp). ExportSelected is the export panel's Save:
    // Done with the number written, Refused when nothing was tried and the
    // panel stays, Failed when no layer could be written.
    // ExportLayer writes one layer through tmpl under name, outPath getting
    // the main file; ExportLayers writes each vector layer of the list and
    // of its groups under its own name and the postfix. GetExportFilePath
    // gives a path in the project folder none of whose files exists yet
    // (numbered on), or empty when there is none; zip also wants the ".zip"
    // free.
    LayerJobResult ExportSelected();
    bool ExportLayer(Layer* source, LayerVector* tmpl, String& outPath, const char* name);
    int ExportLayers(const Array<Layer*>& layers, LayerVector* tmpl);
    bool GetExportFilePath(const char* path, int format, String& outPath, const char* postfix, bool zip = false);
    // An empty layer of the format to write through: the text tables write
    // as an export (aliases, decimal comma); null for other codes.
    LayerVector* CreateExportTemplate(int format);

    // Merge and compress (LayerMerge.cpp). MergeSelected is the merge
    // panel's Save: Done with the number of layers merged, else Refused
    // (nothing written) or Failed, and the panel stays.
    bool OpenMergeLayerPanel();
    LayerJobResult MergeSelected();
    // The number of layers saved anew without their deleted records.
    int CompressSelected();

    // Upload (LayerUpload.cpp). QueueUploads puts one job (state 4) per
    // selected vector or raster row on SelectedFileList() for driveFolder of
    // drive kind, starts a worker and clears the selection; false without a
    // folder. The worker sends every queued job no other worker took.
    bool QueueUploads(const char* driveFolder, const char* authText, int kind);
    static bool StartUploadWorker();
    static void UploadWorker();

    // The map title of every panel header: MapName, plus " (Cloud)" for a
    // cloud project.
    String MapTitle() const;
    // The project file written with messages (Invoke 4): the shell reports
    // what failed. False when nothing was written.
    static bool SaveCurrentProject();
    // Written only when the project file exists; nothing reported.
    static bool SaveCurrentProjectSilently();
    // Re-renders and shows the main map view.
    void RenderMap();
    // Lays out and redraws the host panel; false without one.
    bool RedrawHost();
    Panel* Host() const;

    class LayerPanel;
    class LayerCloseButton;
    class LayerTabButton;
    class LayerContent;
    class LayerListToolBarButton;
    class LayerGroupPanel;
    class LayerFileSelector;
    class TcsFileSelector;
    class LayerFileInput;
    class CodePageInput;
    class AddTMSLayerButton;
    class AddWMSLayerButton;
    class AddWFSLayerButton;
    // The vector layer panel, its classes and relations (LayerVectorPanel.h).
    class ClassifyInput;
    class ReloadLayerInput;
    class SetPosFieldInput;
    class MediaExprInput;
    class OpenGnssSettingsContent;
    class GuidContent;
    class ClassContent;
    class ClassValueInput;
    class SetAllClassesButton;
    class OpenSaveLoadLayerClassesButton;
    class SaveLayerClassesButton;
    class ConnectWfsButton;
    class WfsLayerInput;
    // The "Cloud layer" row and its confirmation (CloudLayer.h).
    class CloudLayerContent;
    class CloudLayerConfirmPanel;
    // The rows and tools of the field list (LayerFieldListPanel.h).
    class FieldContent;
    class FieldListToolBarButton;
    // The raster, tile and WMS panels (LayerRasterPanel.h).
    class RasterRenderInput;
    class LayerRasterBandPanel;
    class LayerRasterNoData;
    class LayerRasterViewMeta;
    class RasterStretchButton;
    class RasterStretchMode;
    class OpenRasterClassesContent;
    class LayerRasterWorldParameter;
    class LayerRasterProjectionAccordion;
    class LayerRasterProjectionManager;
    class WorldFileSelector;
    class OverwriteWorldFilePanel;
    class OpenSaveResetUpdateGeorefButton;
    class RasterTmsServerInput;
    class ConnectWmsButton;
    class SaveWmsButton;

    // Releases the layer's raster cache slots, re-renders and redraws.
    void RefreshRasterImage(Layer* layer);
    // The class editor (LayerClassPanels.h) over the layer panel; setAll
    // edits the template that is written to the checked classes when the
    // editor closes.
    bool OpenLayerClass(const char* title, LayerClass* layerClass, bool setAll);
    bool OpenSaveClassesPanel();
    bool OpenLoadClassesSelector();
    // The popup editor of relation index (-1 a new one).
    bool OpenRelation(int index, LayerVector* layer);
    // "<None>" followed by each field's alias (or name): the field choices.
    static void FillEnumFieldSingle(Property* property, LayerVector* layer);
    // The Data tab's "CHC PPK" section (LayerChcPpk.h): only on the LT700.
    void AddChcPpkSection(Panel* data, Layer* layer) { chcPpk.Add(data, layer); }
    // The field editor (LayerFieldEditor.cpp): the editor of field index
    // (-1 a new one) opened in place, the field choices of the layer's
    // panel rebuilt after a change of the field set.
    bool OpenField(LayerVector* layer, int index);
    // The editor of a new field named name, every other input at its first
    // value.
    bool OpenNewField(LayerVector* layer, const char* name);
    // "<None>;A;B": the translated "<None>" and each field's alias or name.
    static bool FillEnumFieldSingle(LayerVector* layer, String& out);
    bool RefreshFieldChoices(LayerVector* layer);
    // The panel that computes the marked fields again (LayerFieldCalc.cpp).
    bool OpenRecalcFields(LayerVector* layer);
    class AddGeomFieldsConfirmPanel;

    // The map and the view the manager works on; neither owned.
    Map* GetMap() const { return map; }
    MapView* GetMapView() const { return mapView; }
    // Points the manager at another map, as when a test swaps the project.
    void SetMap(Map* other) { map = other; }
    // Each panel's own state (LayerPanelState.h).
    const NewLayerInputs& NewLayer() const { return newLayer; }
    // The creation, export and merge choices, made through their verbs.
    NewLayerInputs& NewLayerChoices() { return newLayer; }
    const FieldEditorInputs& FieldEditor() const { return fieldEditor; }
    const ClassEditorState& ClassEditor() const { return classEditor; }
    const LayerPageState& Page() const { return layerPage; }
    // The page the next layer panel opens on (where it has one).
    void RememberPage(int tab) { layerPage.SetTab(tab); }
    // The class list of the open panel's Classes page; the list forgets
    // itself (Forget) when it goes.
    void UseClassList(ClassListPanel* list) { layerPage.SetClassList(list); }
    // A borrowed list of the open panel going: the manager no longer shows it.
    void Forget(const Panel* list);
    // The list and the tool bar of the manager's panel (or of the open
    // group's); null while neither is shown.
    LayerListPanel* ListPanel() const { return listPanel; }
    Panel* ToolBarPanel() const { return toolBarPanel; }

private:
    class ManagerPanel;
    // The property panels of the vector, WFS, WMS, raster and tile layers,
    // on their shared skeleton (LayerPropertyPanel.h).
    class PropertyPanel;
    class VectorPanel;
    class WfsPanel;
    class WmsPanel;
    class RasterPanel;
    class TilePanel;

    Map* map = nullptr; // not owned
    MapView* mapView = nullptr; // not owned
    // Nothing installs one yet; the editors opened from a layer panel would
    // learn its layer through it.
    InputManager* inputManager = nullptr; // not owned
    LayerListPanel* listPanel = nullptr;
    Panel* toolBarPanel = nullptr;
    NewLayerInputs newLayer;
    GroupingInputs grouping;
    FieldEditorInputs fieldEditor;
    FieldRecalcInputs fieldRecalc;
    ClassEditorState classEditor;
    RelationEditorInputs relationEditor;
    ChcPpkSection chcPpk;
    LayerPageState layerPage;
};

// The outer panel of a layer's property panel; also the page panel.
class LayerManager::LayerPanel : public Panel {
public:
    LayerPanel(LayerManager& owner, Layer* shown) : manager(owner), layer(shown) {}
    ~LayerPanel() override;

    Layer* GetLayer() const { return layer; }

private:
    LayerManager& manager;
    Layer* const layer; // not owned
};

// The header of a layer's property panel: its right end zooms to the layer,
// the rest closes the panel.
class LayerManager::LayerCloseButton : public Button {
public:
    explicit LayerCloseButton(Layer* shown) : layer(shown) {}
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Click(int x, int y) override;

private:
    uint8_t zoomPressed = 0;
    Layer* const layer; // not owned
};

// A page tab of a layer's property panel: remembers its page in the
// manager and scrolls the page panel to it.
class LayerManager::LayerTabButton : public Button {
public:
    explicit LayerTabButton(LayerManager& owner) : manager(owner) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
};

// One row of the layer list. Its check state is the layer's selection mark.
class LayerManager::LayerContent : public CheckContent {
public:
    // The list is rebuilt after every change of the tree, so the row never
    // outlives its layer.
    LayerContent(LayerManager& owner, Layer* shown) : manager(owner), layer(shown) {}
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;
    void SetChecked(bool checked) override;
    bool IsChecked() const override;

    Layer* GetLayer() const { return layer; }
    // The info line under the name; alert is set when it tells of a missing
    // file.
    String InfoLine(bool* alert) const;
    // The kind icon.
    int KindIcon() const;
    // The parts of a row a press at x falls in: the group zone only on a
    // group's row.
    enum class Zone { Rest, Visibility, Selection, Group };
    Zone ZoneAt(int x) const;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
    uint8_t leftPressed = 0;
    uint8_t rightPressed = 0;
    uint8_t groupPressed = 0;
};

class LayerManager::LayerListToolBarButton : public Button {
public:
    explicit LayerListToolBarButton(LayerManager& owner) : manager(owner) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override;

private:
    LayerManager& manager;
};

// The content of an open group: its own list and tool bar in front of the
// manager's panel; closing it gives the manager the list underneath back.
class LayerManager::LayerGroupPanel : public Panel {
public:
    LayerGroupPanel(LayerManager& owner, const char* title);
    ~LayerGroupPanel() override;
    bool Destroy(bool redraw, bool relayout) override;

    // Gives the manager back the list and tool bar it had before.
    void RestorePrevious();

private:
    LayerManager& manager;
    LayerListPanel* const previousList;
    Panel* const previousToolBar;
    // The group open before this one; null at the map's root.
    LayerGroup* const previousGroup;
};

// The layer type code of a file from its extension (case ignored,
// ".geojson" as ".json"); 0 when no file type has it.
int LayerTypeOfPath(const char* path);
// The selector of the "File" tool: its pick comes on the selector's worker;
// closing adds the files on the interface thread and remembers the folder.
class LayerManager::LayerFileSelector : public FileSelector {
public:
    LayerFileSelector(Panel* host, LayerManager& owner) : FileSelector(host), manager(owner) {}
    bool OpenFile() override;
    bool Change() override;

private:
    LayerManager& manager;
    std::vector<std::string> picked; // the worker's pick, for Change
};

// The upload worker's pauses in milliseconds: after each job, before the
// entries are finished, and the animation's step. Tests shorten them.
struct UploadPauses {
    int perJob = 500;
    int beforeFinish = 500;
    int step = 100;
};
UploadPauses& UploadWorkerPauses();

// The layer's Name as rows and headers show it: a number as text, null
// as an empty text.
String LayerNameOf(const Layer* layer);
// Whether layer lies anywhere under group, private groups included.
bool InLayerTree(LayerGroup* group, const Layer* layer);
// The group under group (private groups included) whose ID is id, or null.
LayerGroup* FindGroupById(LayerGroup* group, const char* id);
// Whether control is above or inside above.
bool IsAncestorOf(const Control* above, const Control* control);
// "12 345": digits in groups of three with blanks between.
String GroupDigits(int64_t value);
// The live records of a vector layer (neither deleted nor filtered out),
// from the table's cache, recounted when the cache cannot be right.
int LiveRecordCount(LayerVector* layer);

// The selector of a class file (".tcs") for the open vector layer; the
// class page opens it. Single selection, synchronous pick.
class LayerManager::TcsFileSelector : public FileSelector {
public:
    TcsFileSelector(Panel* host, LayerManager& owner) : FileSelector(host), manager(owner) {}
    bool OpenFile() override;
    bool Change() override;

private:
    LayerManager& manager;
};

// The input of a vector layer's Source. A new source that cannot be loaded
// gives the layer its old source (and records) back, so no later save can
// write the old records over the file the user pointed at.
class LayerManager::LayerFileInput : public FileInput {
public:
    // The filter is the layer's format's extension, and the source it holds
    // now is the one a failed change goes back to.
    LayerFileInput(LayerManager& owner, Layer* edited);
    bool Change() override;

    // The source the layer's records came from.
    const String& LoadedSource() const { return loadedSource; }

private:
    LayerManager& manager;
    Layer* const layer; // not owned
    String loadedSource;
};

// The code page input. Without a layer (the creation panel) a change makes
// the chosen page the application's default; with one, a new page reloads
// the layer's records decoded in it.
class LayerManager::CodePageInput : public Input {
public:
    // edited: the layer whose records the page decodes, null for the default.
    CodePageInput(LayerManager& owner, Layer* edited);
    bool Press(int x, int y) override;
    bool Change() override;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
    int lastPage = 0; // the layer's code page at the last press
};

// A button of the online panel: a tile service (type 30..39, or 40 with the
// entry of the tile server list), a WMS or a WFS server (entry of its list).
// A press adds the layer to the open group or the map and closes the panel.
class LayerManager::AddTMSLayerButton : public Button {
public:
    AddTMSLayerButton(LayerManager& owner, int type, int listEntry) : manager(owner), layerType(type), entry(listEntry) {}
    bool Click(int x, int y) override;
    int LayerType() const { return layerType; }
    int Entry() const { return entry; }

private:
    LayerManager& manager;
    const int layerType;
    const int entry; // index in the tile server list for type 40
};

class LayerManager::AddWMSLayerButton : public Button {
public:
    AddWMSLayerButton(LayerManager& owner, int listEntry) : manager(owner), entry(listEntry) {}
    bool Click(int x, int y) override;
    int Entry() const { return entry; }

private:
    LayerManager& manager;
    const int entry; // index in the WMS server list
};

class LayerManager::AddWFSLayerButton : public Button {
public:
    AddWFSLayerButton(LayerManager& owner, int listEntry) : manager(owner), entry(listEntry) {}
    bool Click(int x, int y) override;
    int Entry() const { return entry; }

private:
    LayerManager& manager;
    const int entry; // index in the WFS server list
};
