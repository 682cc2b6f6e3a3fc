// The basal area module on panels held in memory: the measurement list, the
// photo list with its stand points, capture through the camera seam and the
// photo view's taps, grips and drags.
#include "forestry/Basal.h"
#include "forestry/BasalFile.h"
#include "forestry/PhotoMapView.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "platform/Camera.h"
#include "raster/LayerRaster.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"
#include "gfx/canvas/Canvas.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

namespace {

const std::string kBasalModulePhotos = RAVOLIN_SOURCE_DIR "/tests/forestry/basal_photos.py";

Platform::LocalClockTime BasalModuleIn2024()
{
    Platform::LocalClockTime t;
    t.year = 2024;
    t.month = 6;
    t.day = 1;
    return t;
}

// A module whose parcel is "P7" (or none).
class BasalModuleUnderTest : public Basal {
public:
    bool GetParcelId(String& out) override
    {
        if (!parcel)
            return false;
        out.Set("P7");
        return true;
    }
    bool parcel = true;
};

// A camera that serves one picture again and again.
class BasalModuleCamera final : public Platform::CameraSource {
public:
    explicit BasalModuleCamera(Platform::CameraFrame f) : frame(std::move(f)) {}
    bool Start() override { return true; }
    bool ReadFrame(Platform::CameraFrame& out) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out = frame;
        return true;
    }
    void Stop() override {}
    Platform::CameraFrame frame;
};

template <class T>
T* BasalFind(Control* under, const char* name)
{
    auto* panel = dynamic_cast<Panel*>(under);
    return panel ? dynamic_cast<T*>(panel->FindByName(name)) : nullptr;
}

class BasalModule : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("forestry", testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot = DataRoot();
        SetDataRoot(dir.c_str());
        savedWork = SettingsData::CopyText(SettingsData::Get().app.workDir);
        SettingsData::StoreText(SettingsData::Get().app.workDir, (dir + "work/").c_str());
        SetLocalClockSource(BasalModuleIn2024);
        root.width = 1340;
        root.height = 860;
    }
    void TearDown() override
    {
        root.DeleteChildren();
        FocusControl() = nullptr;
        Platform::SetCameraFactory(nullptr);
        SetLocalClockSource(nullptr);
        SettingsData::StoreText(SettingsData::Get().app.workDir, savedWork.GetText());
        SetDataRoot(savedRoot);
        std::filesystem::remove_all(dir);
    }
    std::string PhotoFolder() const { return dir + "work/ForestryData/Basal/P7/"; }
    // A JPEG of the synthetic stand (1536 x 1024, two trunks that count).
    std::string StandPhoto(const std::string& name)
    {
        std::filesystem::create_directories(PhotoFolder());
        const std::string png = dir + "stand.png";
        if (!std::filesystem::exists(png))
            TestFiles::RunCommand("/usr/bin/python3 " + kBasalModulePhotos + " trunks " + png);
        const std::string path = PhotoFolder() + name;
        TestFiles::RunCommand("convert " + png + " -quality 95 " + path);
        return path;
    }
    Panel* MainPanel() { return BasalFind<Panel>(&root, "BasalMainPanel"); }
    Basal::PhotoContent* PhotoRow(int n)
    {
        Control* row = basal.PhotoList() ? basal.PhotoList()->firstChild : nullptr;
        for (; row && n > 0; --n)
            row = row->next;
        return dynamic_cast<Basal::PhotoContent*>(row);
    }

    std::string dir;
    String savedRoot;
    String savedWork;
    Panel root;
    BasalModuleUnderTest basal;
};

} // namespace

TEST_F(BasalModule, ListOpensANewOrTheOnlyMeasurementAndSerialsCountOn)
{
    EXPECT_STREQ(basal.SpeciesList().GetText(), "KTT");
    EXPECT_EQ(basal.SpeciesList().GetEnumValueByName("JF"), 29);
    EXPECT_EQ(basal.SpeciesList().GetEnumValueByName("None"), 1);
    // No file: straight into a new measurement of today, serial 1.
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    ASSERT_EQ(basal.Measures().size(), 1u);
    EXPECT_EQ(basal.CurrentMeasure().year, 2024);
    EXPECT_EQ(basal.CurrentMeasure().serial, 1);
    EXPECT_STREQ(basal.CurrentMeasure().name.GetText(), "P7");
    ASSERT_NE(MainPanel(), nullptr);
    EXPECT_TRUE(basal.MeasurementOpen());
    EXPECT_EQ(std::filesystem::is_directory(dir + "work/ForestryData/Basal/P7"), true);
    // The header saves and closes; the main map may draw again.
    auto* header = BasalFind<Basal::BasalHeader>(MainPanel(), "Basal area");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->PressSave());
    EXPECT_FALSE(basal.MeasurementOpen());
    std::vector<BasalMeasure> back;
    ASSERT_TRUE(ReadBasalFile((dir + "ForestryData/Basal/P7.bas").c_str(), "P7", back));
    ASSERT_EQ(back.size(), 1u);

    // Cancel closes the measurement unsaved.
    root.DeleteChildren();
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    header = BasalFind<Basal::BasalHeader>(MainPanel(), "Basal area");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->PressCancel());
    EXPECT_FALSE(basal.MeasurementOpen());
    EXPECT_NE(BasalFind<Panel>(&root, "SelectBasalPanel"), nullptr);

    // One measurement in the file: opened directly again.
    root.DeleteChildren();
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    EXPECT_TRUE(basal.MeasurementOpen());
    EXPECT_EQ(basal.CurrentIndex(), 0);

    std::vector<BasalMeasure> held = basal.Measures();
    held.resize(3);
    held[0].year = 2024;
    held[0].serial = 1;
    held[1].year = 2024;
    held[1].serial = 2;
    held[2].year = 2023;
    held[2].serial = 5;
    basal.SetMeasures(std::move(held));
    ASSERT_TRUE(basal.NewBasal());
    EXPECT_EQ(basal.Measures().back().serial, 3);

    // A file that does not read whole is kept aside before it is rewritten.
    root.DeleteChildren();
    const std::string bas = dir + "ForestryData/Basal/P7.bas";
    std::string whole;
    ASSERT_TRUE(EncodeBasalMeasures(basal.Measures(), whole));
    std::ofstream(bas, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 3);
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    EXPECT_EQ(basal.Measures().size(), 3u); // the fourth is cut
    ASSERT_TRUE(basal.SaveFile());
    std::ifstream kept(bas + ".unread", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), whole.substr(0, whole.size() - 3));
    ASSERT_TRUE(ReadBasalFile(bas.c_str(), "P7", back));
    EXPECT_EQ(back.size(), 3u);

    // Without a parcel nothing is written: never a bare ".bas".
    root.DeleteChildren();
    basal.parcel = false;
    ASSERT_TRUE(basal.OpenBasalList(&root, ""));
    EXPECT_FALSE(basal.Save());
    EXPECT_FALSE(std::filesystem::exists(dir + "ForestryData/Basal/.bas"));
}

TEST_F(BasalModule, PhotoListStandPointsAndRecognition)
{
    StandPhoto("2024-1-1.jpg");
    StandPhoto("2024-1-2.jpg");
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    root.Layout();
    Basal::PhotoContent* first = PhotoRow(0);
    Basal::PhotoContent* second = PhotoRow(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetPhoto(), nullptr);
    for (Basal::PhotoContent* r : {first, second}) {
        r->width = 300;
        r->height = 60;
    }
    // A click left of the box only shows the photo.
    ASSERT_TRUE(first->Click(1, 1));
    EXPECT_TRUE(first->IsCurrent());
    EXPECT_EQ(basal.GetCurrentPhoto(), nullptr);
    // In the box: the file joins with stand point 1 and its stems are found.
    first->Press(first->width - 1, 1);
    ASSERT_TRUE(first->Click(first->width - 1, 1));
    BasalPhoto* photo = first->GetPhoto();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->standPoint, 1);
    ASSERT_EQ(photo->bands.size(), 2u);
    EXPECT_STREQ(photo->bands[0].species.GetText(), "KTT");
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("2 stems detected!"), std::string("2024-1-1")));
    EXPECT_DOUBLE_EQ(basal.CurrentMeasure().CalcBasalArea(nullptr), 2);
    // Bands present: no second run without replace; the confirmation runs
    // it with replace and closes.
    EXPECT_FALSE(basal.GenerateBands(false));
    photo->bands.pop_back();
    auto* recognize = BasalFind<Button>(MainPanel(), "Recognize");
    ASSERT_NE(recognize, nullptr);
    ASSERT_TRUE(recognize->Click(1, 1));
    auto* confirm = dynamic_cast<Basal::RecognizeConfirmPanel*>(BasalFind<Panel>(&root, "BasalMainPanel")->lastChild);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->PressOk());
    confirm->Destroy(false, true);
    EXPECT_EQ(photo->bands.size(), 2u);
    // The second file takes the previous row's stand point.
    photo->standPoint = 4;
    ASSERT_TRUE(second->Click(second->width - 1, 1));
    ASSERT_NE(second->GetPhoto(), nullptr);
    EXPECT_EQ(second->GetPhoto()->standPoint, 4);
    EXPECT_FALSE(second->IsCurrent() && first->IsCurrent());

    // Clicking the box again opens the editor; 0 takes the photo out of the
    // measurement, its row stays.
    ASSERT_TRUE(second->Click(second->width - 1, 1));
    auto* editor = BasalFind<Basal::StandPointPanel>(&root, "StandPointPanel");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->StandPointNumber(), 4);
    editor->EnterStandPoint(-5);
    auto* save = BasalFind<Basal::StandPointPanel::StandPointHeader>(editor, "Standpoint");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->PressSave());
    EXPECT_EQ(basal.CurrentMeasure().photos.size(), 1u);
    EXPECT_EQ(BasalFind<Basal::StandPointPanel>(&root, "StandPointPanel"), nullptr);
    ASSERT_NE(PhotoRow(1), nullptr);
    EXPECT_EQ(PhotoRow(1)->GetPhoto(), nullptr);

    // Back to the first photo; a missing file is refused with its name.
    ASSERT_TRUE(first->Click(1, 1));
    EXPECT_FALSE(basal.OpenPhoto((PhotoFolder() + "gone.jpg").c_str()));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File does not exist!"), std::string("gone.jpg")));
    // Cut and CMYK photos are refused with their path.
    std::ofstream(PhotoFolder() + "cut.jpg") << "\xFF\xD8\xFF";
    TestFiles::RunCommand("convert -size 64x48 plasma: -colorspace CMYK " + PhotoFolder() + "cmyk.jpg");
    for (const char* name : {"cut.jpg", "cmyk.jpg"}) {
        const std::string bad = PhotoFolder() + name;
        EXPECT_FALSE(basal.OpenPhoto(bad.c_str()));
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Photo open error!"), bad));
    }
    // The photo shown stays, its bands too.
    EXPECT_EQ(basal.GetCurrentPhoto(), first->GetPhoto());

    // Camera types 1 and 2 preset the constants; any other changes nothing.
    SettingsData::SettingsStockCamera& camera = SettingsData::Get().stockCamera;
    Basal::CameraTypeInput typeInput;
    camera.CameraType.SetInt(2);
    EXPECT_TRUE(typeInput.Change());
    EXPECT_DOUBLE_EQ(camera.SensorWidth.GetReal(), 6.08);
    EXPECT_DOUBLE_EQ(camera.ImageDist.GetReal(), 4.92);
    camera.CameraType.SetInt(3);
    EXPECT_FALSE(typeInput.Change());
    EXPECT_DOUBLE_EQ(camera.SensorWidth.GetReal(), 6.08);
    camera.CameraType.SetInt(1);
    EXPECT_TRUE(typeInput.Change());
    EXPECT_DOUBLE_EQ(camera.ImageDist.GetReal(), 10.44);

    // The species bar offers each species of the bands once, whole texts.
    BasalPhoto* shown = basal.GetCurrentPhoto();
    ASSERT_NE(shown, nullptr);
    shown->bands[0].species.Set("ONY");
    shown->bands[1].species.Set("KONY");
    shown->bands.push_back(shown->bands[0]);
    shown->bands.back().species.Set("ony");
    ASSERT_NE(basal.SpeciesBar(), nullptr);
    basal.SpeciesBar()->BuildItemsPanel(true);
    EXPECT_STREQ(basal.SpeciesList().GetText(), "KONY,ONY,");
    EXPECT_EQ(basal.SpeciesBar()->GetItemColor("KONY"), 0xFFFFC080u);
    EXPECT_EQ(basal.SpeciesBar()->GetItemColor("Oak"), 0xFFFF0000u);
}

TEST_F(BasalModule, CaptureThroughTheCameraSeam)
{
    const std::string frameFile = StandPhoto("frame.jpg");
    std::ifstream in(frameFile, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(frameFile);
    // The first photo's name is taken: the next one is 2024-1-2.jpg.
    std::ofstream(PhotoFolder() + "2024-1-1.jpg") << "x";
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    root.Layout();
    FocusControl() = MainPanel();
    // No camera: the capture says so and nothing joins.
    Platform::SetCameraFactory([] { return std::unique_ptr<Platform::CameraSource>(); });
    auto* capture = BasalFind<Button>(MainPanel(), "Capture");
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->Click(1, 1));
    EXPECT_TRUE(basal.CurrentMeasure().photos.empty());

    Platform::CameraFrame frame {1536, 1024, Platform::CameraMjpeg, std::vector<uint8_t>(jpeg.begin(), jpeg.end())};
    Platform::SetCameraFactory([frame] { return std::make_unique<BasalModuleCamera>(frame); });
    ASSERT_TRUE(capture->Click(1, 1));
    EXPECT_EQ(basal.PendingPhotoPath(), (PhotoFolder() + "2024-1-2.jpg").c_str());
    Panel* camera = dynamic_cast<Panel*>(root.lastChild);
    ASSERT_NE(camera, nullptr);
    // The picture is taken once the preview has a frame.
    bool taken = false;
    for (int i = 0; i < 3000 && !taken; ++i) {
        RunUiTasks();
        Control* take = camera->FindByName("Take a picture");
        taken = take && take->Click(0, 0);
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(taken);
    RunUiTasks();
    ASSERT_EQ(basal.CurrentMeasure().photos.size(), 1u);
    const BasalPhoto& photo = basal.CurrentMeasure().photos[0];
    EXPECT_EQ(photo.path, (PhotoFolder() + "2024-1-2.jpg").c_str());
    EXPECT_EQ(photo.standPoint, 1);
    EXPECT_FALSE(photo.bands.empty());
    EXPECT_TRUE(basal.PendingPhotoPath().IsEmpty());
    // Saved at once.
    std::vector<BasalMeasure> back;
    ASSERT_TRUE(ReadBasalFile((dir + "ForestryData/Basal/P7.bas").c_str(), "P7", back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].photos.size(), 1u);
    // A key with no photo behind it, or a capture that made no file or a
    // broken one, adds nothing.
    EXPECT_FALSE(MainPanel()->Key(1001, 0, 0));
    basal.SetPendingPhotoPath((PhotoFolder() + "2024-1-3.jpg").c_str());
    EXPECT_FALSE(MainPanel()->Key(1001, 0, 0));
    basal.SetPendingPhotoPath((PhotoFolder() + "2024-1-1.jpg").c_str()); // "x"
    EXPECT_FALSE(MainPanel()->Key(1001, 0, 0));
    EXPECT_EQ(basal.CurrentMeasure().photos.size(), 1u);
    EXPECT_FALSE(MainPanel()->Key(7, 0, 0));
}

TEST_F(BasalModule, PhotoViewTapsGripsAndDrags)
{
    std::filesystem::create_directories(PhotoFolder());
    const std::string path = PhotoFolder() + "2024-1-1.jpg";
    TestFiles::RunCommand("convert -size 5472x400 xc:gray50 -quality 90 " + path);
    ASSERT_TRUE(basal.OpenBasalList(&root, "P7"));
    ASSERT_TRUE(basal.AddPhoto(path.c_str(), 1));
    Basal::PhotoMapView* view = basal.PhotoView();
    ASSERT_NE(view, nullptr);
    view->SetViewSize(1368, 400);
    ASSERT_TRUE(basal.OpenPhoto(path.c_str()));
    EXPECT_EQ(view->ActiveTool(), 2);
    // Tapped again: the whole photo again, its frame and corners as before.
    int c0x = 0, c0y = 0, c1x = 0, c1y = 0;
    ASSERT_TRUE(view->PixelToScreen(0, 0, c0x, c0y));
    ASSERT_TRUE(view->PixelToScreen(5472, 400, c1x, c1y));
    ASSERT_TRUE(basal.OpenPhoto(path.c_str()));
    const double* bound = basal.GetPhotoLayer()->GetBound();
    EXPECT_GT(bound[2] - bound[0], 5000);
    int d0x = 0, d0y = 0, d1x = 0, d1y = 0;
    ASSERT_TRUE(view->PixelToScreen(0, 0, d0x, d0y));
    ASSERT_TRUE(view->PixelToScreen(5472, 400, d1x, d1y));
    EXPECT_EQ(std::vector<int>({d0x, d0y, d1x, d1y}), std::vector<int>({c0x, c0y, c1x, c1y}));
    // One photo pixel a screen pixel around the centre.
    const double window[4] = {2736 - 684, 0, 2736 + 684, 400};
    view->ZoomToWindow(window, false);
    EXPECT_EQ(view->GripRadius(), 17); // 10 points at 0.2 mm
    // The window's re-render goes to the photo view while it is open.
    const int renders = view->RenderCount();
    EXPECT_TRUE(basal.RenderPhotoView(false));
    EXPECT_EQ(view->RenderCount(), renders + 1);
    BasalPhoto* photo = basal.GetCurrentPhoto();
    ASSERT_NE(photo, nullptr);
    int sx = 0, sy = 0;
    ASSERT_TRUE(view->PixelToScreen(2736, 200, sx, sy));
    basal.SelectSpecies(basal.SpeciesList().GetEnumValueByName("KST"));

    // A tap on empty photo: a band of the critical width centred on it.
    ASSERT_TRUE(view->Click(sx, sy));
    ASSERT_EQ(photo->bands.size(), 1u);
    const BasalBand band = photo->bands[0];
    double column = 0, row = 0;
    ASSERT_TRUE(view->ScreenToPixel(sx, sy, column, row));
    EXPECT_NEAR(band.x2 - band.x1, 86.55, 0.01);
    EXPECT_NEAR((band.x1 + band.x2) / 2, column, 1e-9);
    EXPECT_EQ(band.y1, band.y2);
    EXPECT_STREQ(band.species.GetText(), "KST");
    EXPECT_DOUBLE_EQ(basal.CurrentMeasure().CalcBasalArea(nullptr), 1);
    // Outside the photo nothing is added.
    int ox = 0, oy = 0;
    ASSERT_TRUE(view->PixelToScreen(-50, 200, ox, oy));
    EXPECT_FALSE(view->Click(ox, oy));
    EXPECT_EQ(photo->bands.size(), 1u);

    // Grips: 16 pixels from an end holds, 17 does not.
    int ex = 0, ey = 0;
    ASSERT_TRUE(view->PixelToScreen(band.x1, band.y1, ex, ey));
    EXPECT_TRUE(view->SetGrippedBand(ex, ey + 16));
    EXPECT_EQ(view->GripMode(), 1);
    EXPECT_FALSE(view->SetGrippedBand(ex - 17, ey));
    EXPECT_EQ(view->GrippedBand(), -1);
    int mx = 0, my = 0;
    ASSERT_TRUE(view->PixelToScreen((band.x1 + band.x2) / 2, band.y1, mx, my));
    EXPECT_TRUE(view->SetGrippedBand(mx, my - 3));
    EXPECT_EQ(view->GripMode(), 3);

    // Dragging the tapped band by its middle keeps its width: not counted.
    view->Press(mx, my);
    ASSERT_TRUE(view->Drag(mx + 10, my, 10, 0));
    EXPECT_STREQ(view->HintText().GetText(), "Not visible!");
    EXPECT_NEAR(photo->bands[0].x2 - photo->bands[0].x1, band.x2 - band.x1, 1e-9);
    EXPECT_GT(photo->bands[0].x1, band.x1);
    view->Release(mx + 10, my);
    EXPECT_EQ(view->GrippedBand(), -1);
    // The second end dragged out: counted, the hint goes.
    int bx = 0, by = 0;
    ASSERT_TRUE(view->PixelToScreen(photo->bands[0].x2, photo->bands[0].y2, bx, by));
    view->Press(bx, by);
    EXPECT_EQ(view->GripMode(), 2);
    ASSERT_TRUE(view->Drag(bx + 5, by, 5, 0));
    EXPECT_TRUE(view->HintText().IsEmpty());
    view->Release(bx + 5, by);

    // A drag from empty photo pans; reaching a band end grips it, and the
    // rest of the drag moves that end.
    const double centre = view->Transform().mapCentreX;
    int fx = 0, fy = 0;
    ASSERT_TRUE(view->PixelToScreen(photo->bands[0].x2 + 60, photo->bands[0].y2, fx, fy));
    view->Press(fx, fy);
    EXPECT_EQ(view->GrippedBand(), -1);
    ASSERT_TRUE(view->Drag(fx - 20, fy, -20, 0));
    EXPECT_GT(view->Transform().mapCentreX, centre);
    EXPECT_EQ(view->GrippedBand(), -1);
    ASSERT_TRUE(view->PixelToScreen(photo->bands[0].x2, photo->bands[0].y2, bx, by));
    const double before = photo->bands[0].x2;
    ASSERT_TRUE(view->Drag(bx, by, 0, 0));
    EXPECT_EQ(view->GrippedBand(), 0);
    EXPECT_EQ(view->GripMode(), 2);
    ASSERT_TRUE(view->Drag(bx + 4, by, 4, 0));
    EXPECT_NEAR(photo->bands[0].x2, before + 4, 0.1); // about a photo pixel a screen pixel
    view->Release(bx + 4, by);
    view->SetTarget(centre, view->Transform().mapCentreY, false);

    // A tap on the band: another species relabels, the same one deletes.
    basal.SelectSpecies(basal.SpeciesList().GetEnumValueByName("B"));
    ASSERT_TRUE(view->PixelToScreen(photo->bands[0].x1, photo->bands[0].y1, ex, ey));
    ASSERT_TRUE(view->Click(ex, ey));
    ASSERT_EQ(photo->bands.size(), 1u);
    EXPECT_STREQ(photo->bands[0].species.GetText(), "B");
    ASSERT_TRUE(view->Click(ex, ey));
    EXPECT_TRUE(photo->bands.empty());
    EXPECT_DOUBLE_EQ(basal.CurrentMeasure().CalcBasalArea(nullptr), 0);

    // Two bands within reach: the earlier one is taken. Bands far out or
    // NaN draw without harm.
    photo->bands.push_back(band);
    photo->bands.push_back(band);
    photo->bands.push_back(BasalBand {String("Oak"), NAN, 1e300, -1e300, NAN});
    EXPECT_TRUE(view->SetGrippedBand(mx, my));
    EXPECT_EQ(view->GrippedBand(), 0);
    Canvas canvas;
    canvas.SetSize(1368, 400);
    canvas.baseSize = 40;
    EXPECT_TRUE(view->DrawBands(&canvas));
    // Without a photo nothing is done.
    ASSERT_TRUE(basal.RemovePhoto(path.c_str()));
    EXPECT_FALSE(view->Click(sx, sy));
    EXPECT_FALSE(view->DrawBands(&canvas));
    EXPECT_FALSE(view->SetGrippedBand(mx, my));
}
