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
        ~SelectBasalPanel() override;
        Basal* basal = nullptr; // not owned
    };

    class BasalContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        Basal* basal = nullptr; // not owned
        int index = -1;
    };

    class NewBasalButton : public Button {
    public:
        bool Click(int x, int y) override;
        Basal* basal = nullptr; // not owned
    };

    // The measurement panel: a photo taken (key 1001) or a photo list to
    // refresh (1002); while it lives the main map is not drawn.
    class BasalMeasurePanel : public Panel {
    public:
        ~BasalMeasurePanel() override;
        bool Key(int code, int virtualKey, int extra) override;
        Basal* basal = nullptr; // not owned
    };

    class MenuButton : public Button {
    public:
        bool Click(int x, int y) override;
        Basal* basal = nullptr; // not owned
    };

    class BasalHeader : public SaveCancelHeaderButton {
    public:
        bool Draw(Canvas* canvas) override;
        bool PressSave() override;
        // Closes the measurement panel unsaved.
        bool PressCancel() override;
        Basal* basal = nullptr; // not owned
        String title;
    };

    // A ".jpg" file of the photo folder, with its stand point box at the
    // right end.
    class PhotoContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Press(int x, int y) override;
        bool Click(int x, int y) override;
        BasalPhoto* GetPhoto();
        Basal* basal = nullptr; // not owned
        String path;
        bool current = false;
        bool pressInBox = false;
    };

    class StandPointPanel : public Panel {
    public:
        class StandPointHeader : public SaveCancelHeaderButton {
        public:
            bool PressSave() override;
            StandPointPanel* owner = nullptr; // not owned
        };
        // The editor of the photo of path; opened on host.
        static bool Build(Basal* basal, Panel* host, const char* path);
        Basal* basal = nullptr; // not owned
        String path;
        Property StandPoint;
    };

    class CaptureButton : public Button {
    public:
        bool Click(int x, int y) override;
        Basal* basal = nullptr; // not owned
    };

    class OpenCameraConstButton : public Button {
    public:
        bool Click(int x, int y) override;
        Basal* basal = nullptr; // not owned
    };

    class CameraTypeInput : public Input {
    public:
        bool Change() override;
    };

    class RecognizeButton : public Button {
    public:
        bool Click(int x, int y) override;
        Basal* basal = nullptr; // not owned
    };

    class RecognizeConfirmPanel : public ConfirmPanel {
    public:
        bool PressOk() override;
        Basal* basal = nullptr; // not owned
    };

    class SpeciesPanel : public EnumButtonBarPanel {
    public:
        void PrepareItems() override;
        bool GetItemDetail(const char* itemName, String& detail) override;
        bool ItemChosen(int* target) override { return true; }
        uint32_t GetItemColor(const char* itemName) override;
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

    Map photoMap;
    std::vector<BasalMeasure> measures;
    int currentIndex = -1;
    BasalMeasure current;
    String parcelId; // the parcel whose file is held
    String pendingPhotoPath;
    PhotoMapView* photoView = nullptr; // owned by the measurement panel
    Property SpeciesEnum;
    int selectedSpecies = 1;
    SelectBasalPanel* listPanel = nullptr;
    Panel* basalListPanel = nullptr;
    BasalMeasurePanel* measurePanel = nullptr;
    Panel* photoListPanel = nullptr;
    SpeciesPanel* speciesBar = nullptr;
    // The parcel's file is there but did not read whole.
    bool keepUnreadFile = false;

private:
    void BuildSpeciesProperty();
};

// The module linked to the forestry module: its parcel selection.
class ForestryBasal : public Basal {
public:
    explicit ForestryBasal(Forestry* owner) : forestry(owner) {}
    bool GetSelectedParcel(Record& out) override;
    bool GetParcelId(String& out) override;

    Forestry* forestry = nullptr; // not owned
};
