#pragma once

#include "forestry/BasalModel.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "layers/Map.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/ItemBar.h"
#include "ui/widgets/SectionWidgets.h"

#include <string>
#include <utility>
#include <vector>

class Forestry;
class LayerRaster;
class Record;

// Basal area by angle counting on photos: the measurements of the selected
// forest parcel, their panels, photo capture and the photo view where bands
// are corrected. One object for the whole run.
class Basal {
public:
    class PhotoMapView;

    // The measurement list's pop-up; closing it forgets it.
    class SelectBasalPanel : public Panel {
    public:
        explicit SelectBasalPanel(Basal* owner) : basal(owner) { }
        ~SelectBasalPanel() override;
        // The module is going or opens another one.
        void Forget() { basal = nullptr; }

    private:
        Basal* basal = nullptr; // not owned
    };

    class BasalContent : public Content {
    public:
        BasalContent(Basal* owner, int measure) : basal(owner), index(measure) { }
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

    private:
        Basal* basal = nullptr; // not owned
        int index = -1;
    };

    class NewBasalButton : public Button {
    public:
        explicit NewBasalButton(Basal* owner) : basal(owner) { }
        bool Click(int x, int y) override;

    private:
        Basal* basal = nullptr; // not owned
    };

    // The measurement panel: a photo taken (key 1001) or a photo list to
    // refresh (1002); while it lives the main map is not drawn.
    class BasalMeasurePanel : public Panel {
    public:
        explicit BasalMeasurePanel(Basal* owner) : basal(owner) { }
        ~BasalMeasurePanel() override;
        bool Key(int code, int virtualKey, int extra) override;
        // The module is going or opens another one.
        void Forget() { basal = nullptr; }

    private:
        Basal* basal = nullptr; // not owned
    };

    class MenuButton : public Button {
    public:
        explicit MenuButton(Basal* owner) : basal(owner) { }
        bool Click(int x, int y) override;

    private:
        Basal* basal = nullptr; // not owned
    };

    class BasalHeader : public SaveCancelHeaderButton {
    public:
        BasalHeader(Basal* owner, const char* caption) : basal(owner), title(caption) { }
        bool Draw(Canvas* canvas) override;
        bool PressSave() override;
        // Closes the measurement panel unsaved.
        bool PressCancel() override;

    private:
        Basal* basal = nullptr; // not owned
        String title;
    };

    // A ".jpg" file of the photo folder, with its stand point box at the
    // right end.
    class PhotoContent : public Content {
    public:
        PhotoContent(Basal* owner, const char* file, bool shown)
            : basal(owner), path(file), current(shown) { }
        bool Draw(Canvas* canvas) override;
        bool Press(int x, int y) override;
        bool Click(int x, int y) override;
        BasalPhoto* GetPhoto();
        // The row of the photo on show.
        bool IsCurrent() const { return current; }

    private:
        Basal* basal = nullptr; // not owned
        String path;
        bool current = false;
        bool pressInBox = false;
    };

    class StandPointPanel : public Panel {
    public:
        class StandPointHeader : public SaveCancelHeaderButton {
        public:
            explicit StandPointHeader(StandPointPanel* editor) : owner(editor) { }
            bool PressSave() override;

        private:
            StandPointPanel* owner = nullptr; // not owned
        };
        // The editor of the photo of path; opened on host.
        static bool Build(Basal* basal, Panel* host, const char* path);
        // The number in the editor, as typed.
        int StandPointNumber() const { return StandPoint.GetInt(); }
        void EnterStandPoint(int number) { StandPoint.SetInt(number); }

    private:
        Basal* basal = nullptr; // not owned
        String path;
        Property StandPoint;
    };

    class CaptureButton : public Button {
    public:
        explicit CaptureButton(Basal* owner) : basal(owner) { }
        bool Click(int x, int y) override;

    private:
        Basal* basal = nullptr; // not owned
    };

    class OpenCameraConstButton : public Button {
    public:
        explicit OpenCameraConstButton(Basal* owner) : basal(owner) { }
        bool Click(int x, int y) override;

    private:
        Basal* basal = nullptr; // not owned
    };

    class CameraTypeInput : public Input {
    public:
        bool Change() override;
    };

    class RecognizeButton : public Button {
    public:
        explicit RecognizeButton(Basal* owner) : basal(owner) { }
        bool Click(int x, int y) override;

    private:
        Basal* basal = nullptr; // not owned
    };

    class RecognizeConfirmPanel : public ConfirmPanel {
    public:
        explicit RecognizeConfirmPanel(Basal* owner) : basal(owner) { }
        bool PressOk() override;

    private:
        Basal* basal = nullptr; // not owned
    };

    class SpeciesPanel : public EnumButtonBarPanel {
    public:
        explicit SpeciesPanel(Basal* owner) : basal(owner) { }
        void PrepareItems() override;
        bool GetItemDetail(const char* itemName, String& detail) override;
        bool ItemChosen(int* target) override { return true; }
        uint32_t GetItemColor(const char* itemName) override;

    private:
        Basal* basal = nullptr; // not owned
    };

    Basal();
    virtual ~Basal();
    Basal(const Basal&) = delete;
    Basal& operator=(const Basal&) = delete;

    // The record of the selected forest parcel; the module itself has none.
    virtual bool GetSelectedParcel(Record& out) { return false; }
    // The parcel's identifier, checked to be a file name; false when no
    // parcel is selected or its identifier cannot name a file.
    virtual bool GetParcelId(String& out);

    // The photo of current that the photo view shows, or null.
    BasalPhoto* GetCurrentPhoto();
    // The raster of the photo view, or null.
    LayerRaster* GetPhotoLayer();
    bool OpenPhoto(const char* path);
    bool NewBasal();
    bool Save();
    bool SaveFile();
    bool Load();
    bool OpenBasalList(Panel* parent, const char* caption);
    bool BuildBasalList();
    bool OpenBasal(Panel* parent, const char* title);
    bool BuildPhotoListPanel();
    Panel* BuildToolBarPanel(bool speciesBar);
    // Proposes the bands of the current photo; see the recogniser.
    bool GenerateBands(bool replace);
    // The abbreviation of the species new bands take.
    String SelectedSpecies() const;

    // Where the parcel's measurements and its photos live; empty without a
    // parcel identifier.
    std::string FilePath() const;
    std::string PhotoFolder() const;

    // The photo view renders (with the flag); false when none is open or it
    // did not render.
    bool RenderPhotoView(bool onlyIfDirty);
    // True while a measurement panel is open: the main map waits.
    bool MeasurementOpen() const { return measurePanel != nullptr; }

    // The panel a photo row or a pop-up opens on.
    Panel* TopPanel();

    // The parcel's measurements as held, and the one open (a working copy,
    // written back by Save).
    const std::vector<BasalMeasure>& Measures() const { return measures; }
    void SetMeasures(std::vector<BasalMeasure> list) { measures = std::move(list); }
    int CurrentIndex() const { return currentIndex; }
    const BasalMeasure& CurrentMeasure() const { return current; }
    // The photo of path joins the open measurement; false when it is there
    // already or the measurement is full.
    bool AddPhoto(const char* path, int standPoint) { return current.AddPhoto(path, standPoint); }
    // The photo of path leaves the open measurement; its file stays.
    bool RemovePhoto(const char* path);

    // The file a capture is writing; the measurement panel adds it once the
    // camera says it is taken.
    const String& PendingPhotoPath() const { return pendingPhotoPath; }
    void SetPendingPhotoPath(const char* path) { pendingPhotoPath.Set(path ? path : ""); }

    // The species on offer and the one chosen (a value of that list).
    const Property& SpeciesList() const { return speciesEnum; }
    void SelectSpecies(int value) { selectedSpecies = value; }

    // The open panels, null while closed.
    BasalMeasurePanel* MeasurePanel() const { return measurePanel; }
    Panel* PhotoList() const { return photoListPanel; }
    SpeciesPanel* SpeciesBar() const { return speciesBar; }
    PhotoMapView* PhotoView() const { return photoView; }

private:
    void BuildSpeciesProperty();

    Map photoMap;
    std::vector<BasalMeasure> measures;
    int currentIndex = -1;
    BasalMeasure current;
    String parcelId; // the parcel whose file is held
    String pendingPhotoPath;
    PhotoMapView* photoView = nullptr; // owned by the measurement panel
    Property speciesEnum;
    int selectedSpecies = 1;
    SelectBasalPanel* listPanel = nullptr;
    Panel* basalListPanel = nullptr;
    BasalMeasurePanel* measurePanel = nullptr;
    Panel* photoListPanel = nullptr;
    SpeciesPanel* speciesBar = nullptr;
    // The parcel's file is there but did not read whole.
    bool keepUnreadFile = false;
};

// The module linked to the forestry module: its parcel selection.
class ForestryBasal : public Basal {
public:
    explicit ForestryBasal(Forestry* owner) : forestry(owner) {}
    bool GetSelectedParcel(Record& out) override;
    bool GetParcelId(String& out) override;

private:
    Forestry* forestry = nullptr; // not owned
};
