#include "editing/RecordEditor.h"
#include "editing/ToolBarButtons.h"
#include "editing/ToolCommands.h"

#include "features/FieldCalculation.h"
#include "foundation/Core.h"
#include "foundation/Property.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "tables/LastMessage.h"
#include "ui/controls/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// A line survey layer in a map with the main view on it.
class ToolBarButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        map = std::make_unique<Map>();
        layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryLine;
        layer->Name.SetText("roads");
        layer->Edit.SetInt(1);
        view = std::make_unique<MapView>(map.get(), nullptr);
        Editing::Shell().mapView = view.get();
        Editing::Shell().map = map.get();
        ClearEditLayers();
        SetSurveyLayer(layer);
        SurveyGuid().Clear();
        SetOffsets(0, 0);
    }
    void TearDown() override
    {
        SetOffsets(0, 0);
        SurveyGuid().Clear();
        Editing::Shell() = ShellContext();
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        ClearEditLayers();
        view.reset();
        map.reset();
    }
    static void SetOffsets(double x, double y)
    {
        SettingsData::Get().extDevices.AntennaOffSetLeftRight.SetReal(x);
        SettingsData::Get().extDevices.AntennaOffSetBackFront.SetReal(y);
    }

    RecordingCore core;
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr; // owned by map
    std::unique_ptr<MapView> view;
};

TEST_F(ToolBarButtonsTest, SurveyButtonStartsPausesAndContinuesAndShowsItsState)
{
    Editing::SurveyButton button(nullptr);
    struct Step {
        int stateAfter;
        const char* name;
        int icon;
    } steps[] = {{1, "Pause", 35}, {2, "Continue", 36}, {1, "Pause", 35}};
    button.UpdateText();
    EXPECT_STREQ(button.name.GetText(), "Start");
    EXPECT_EQ(button.id, 33);
    for (const Step& s : steps) {
        core.Clear();
        EXPECT_TRUE(button.Click(0, 0));
        EXPECT_EQ(layer->measureState, s.stateAfter);
        button.UpdateText();
        EXPECT_STREQ(button.name.GetText(), s.name);
        EXPECT_EQ(button.id, s.icon);
        // Every click makes the survey tool the active one again.
        EXPECT_EQ(core.Count("SetTool 27"), 1);
    }
    // An average survey shows how far it got.
    layer->MeasureMode.SetInt(2);
    layer->AverageCount.SetInt(10);
    layer->sampleCount = 3;
    button.UpdateText();
    EXPECT_STREQ(button.name.GetText(), "3/10");
    layer->measureState = 2;
    button.UpdateText();
    EXPECT_STREQ(button.name.GetText(), "3/10");
}

TEST_F(ToolBarButtonsTest, SurveyButtonRefusalsChangeNothing)
{
    Editing::SurveyButton button(nullptr);
    SetSurveyLayer(nullptr);
    EXPECT_FALSE(button.Click(0, 0));
    EXPECT_EQ(LastMessage(), "Please select layer!");
    SetSurveyLayer(layer);
    layer->Edit.SetInt(0);
    EXPECT_FALSE(button.Click(0, 0));
    EXPECT_EQ(LastMessage(), "Layer is not editable!");
    layer->Edit.SetInt(1);
    // An unsaved new record's list is open in the side panel.
    Panel side;
    Editing::Shell().rightPanel = &side;
    layer->editMode = 1;
    EXPECT_FALSE(button.Click(0, 0));
    EXPECT_EQ(LastMessage(), "There are pending edits!");
    EXPECT_EQ(layer->measureState, 0);
    EXPECT_TRUE(core.Count("SetTool") == 0);
    // Hidden, it holds nothing back.
    side.flags |= ControlFlag::Hidden;
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_EQ(layer->measureState, 1);
}

TEST_F(ToolBarButtonsTest, StartKeepsSurveyedPointsAndSetsTheInspectionIdentity)
{
    Editing::SurveyButton button(nullptr);
    // No points: emptied and given the layer's kind.
    layer->surveyGeometry.Init(GeometryPoint);
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_EQ(layer->surveyGeometry.type, GeometryLine);
    EXPECT_TRUE(SurveyGuid().IsEmpty());
    // A survey resumed after its record was kept keeps its points.
    layer->measureState = 0;
    layer->surveyGeometry.AddPoint(Point {1, 2, 0});
    layer->surveyGeometry.AddPoint(Point {3, 4, 0});
    map->Parlagfu.SetText("inspection");
    EXPECT_TRUE(button.Click(0, 0));
    ASSERT_EQ(layer->surveyGeometry.parts.GetCount(), 1);
    EXPECT_EQ(layer->surveyGeometry.parts[0].GetCount(), 2);
    const std::string first = SurveyGuid().GetText() ? SurveyGuid().GetText() : "";
    EXPECT_FALSE(first.empty());
    // Pausing and continuing keep it; a new start makes another.
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_EQ(first, SurveyGuid().GetText());
    layer->measureState = 0;
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_NE(first, SurveyGuid().GetText());
    // Loading a project forgets it.
    Map other;
    other.LoadProject(nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(SurveyGuid().IsEmpty());
}

TEST_F(ToolBarButtonsTest, EccentricAntennaNoticeShowsOnlyForAnOffset)
{
    struct Case {
        double x, y;
        const char* hint;
    } cases[] = {
        {0, 0, ""},
        {0.35, 0, "Eccentric antenna!\nX=0.35, Y=0.00"},
        {0, -1234.5, "Eccentric antenna!\nX=0.00, Y=-1 234.50"},
    };
    for (const Case& c : cases) {
        view->ClearHint();
        SetOffsets(c.x, c.y);
        Editing::ShowEccentricAntennaNotice();
        EXPECT_EQ(std::string(view->HintText().GetText() ? view->HintText().GetText() : ""), c.hint)
            << c.x << " " << c.y;
    }
    EXPECT_DOUBLE_EQ(view->HintX(), -1.0);
    // Offsets that are no usable number still end in a hint, not a crash.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        SetOffsets(bad, 0);
        Editing::ShowEccentricAntennaNotice();
    }
    // A continued survey shows it too.
    view->ClearHint();
    SetOffsets(0.5, 0);
    layer->measureState = 2;
    Editing::SurveyButton button(nullptr);
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_NE(std::string(view->HintText().GetText()).find("X=0.50"), std::string::npos);
}

TEST_F(ToolBarButtonsTest, ScaleInputKeepsTheScaleWithinItsLimits)
{
    Property scale;
    scale.DefineInt(4, 50000, "PropScale", "Set scale", "1 : N", nullptr);
    Editing::ScaleInputButton input;
    input.property = &scale;
    struct Case {
        const char* typed;
        double scale;
    } cases[] = {{"5000", 5000}, {"5", 10}, {"-5", 10}, {"abc", 10}, {"200000000", 1e8},
        // Read as an integer, as the property holds it: "1e99" is 1.
        {"1e99", 10}};
    for (const Case& c : cases) {
        scale.SetText(c.typed);
        EXPECT_TRUE(input.Change());
        EXPECT_DOUBLE_EQ(view->Transform().scale, c.scale) << c.typed;
        EXPECT_EQ(scale.GetInt(), int(c.scale)) << c.typed;
    }
}

TEST_F(ToolBarButtonsTest, CrossHairAndFreeHandAreNeverOnTogether)
{
    Editing::DrawByCrossHairButton crossHair;
    Editing::DrawFreeHandButton freeHand;
    EXPECT_TRUE(crossHair.Click(0, 0));
    EXPECT_TRUE(view->CrosshairMode());
    EXPECT_TRUE(freeHand.Click(0, 0));
    EXPECT_TRUE(view->FreehandMode());
    EXPECT_FALSE(view->CrosshairMode());
    EXPECT_TRUE(crossHair.Click(0, 0));
    EXPECT_FALSE(view->FreehandMode());
    EXPECT_TRUE(crossHair.Click(0, 0));
    EXPECT_FALSE(view->CrosshairMode());
    Editing::Shell().mapView = nullptr;
    EXPECT_FALSE(crossHair.Click(0, 0));
    EXPECT_FALSE(freeHand.Click(0, 0));
}

TEST_F(ToolBarButtonsTest, PartSwitchNamesThePartAndRunsItsCommand)
{
    Editing::SurveySwitchPartButton button;
    struct Case {
        int part;
        const char* name;
        int icon;
    } cases[] = {{0, "Main part", 49}, {2, "Sub part", 50}};
    for (const Case& c : cases) {
        layer->surveyPart = c.part;
        button.Draw(nullptr);
        EXPECT_STREQ(button.name.GetText(), c.name);
        EXPECT_EQ(button.id, c.icon);
    }
    core.answer = true;
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_EQ(core.Count("ExecToolCommand 132 0"), 1);
}

TEST_F(ToolBarButtonsTest, AnalysisHeadersSaveNothingAndCancelKeepsPendingEdits)
{
    using Header = Editing::AnalysisHeaderButton;
    struct Case {
        Header::Tool tool;
        bool resets;
    } cases[] = {{Header::Sampling, true}, {Header::Generalize, false}, {Header::Buffer, true},
        {Header::AreaDivide, true}};
    for (const Case& c : cases) {
        Header header(c.tool);
        EXPECT_FALSE(header.PressSave());
        EXPECT_EQ(LastMessage(), "Not available!");
        view->SetEditGeometry(ShapeOf(GeometryLine, { { 1, 1, 0 } }));
        layer->editMode = 1;
        layer->surveyGeometry.Init(GeometryLine);
        layer->surveyGeometry.AddPoint(Point {2, 2, 0});
        header.PressCancel();
        EXPECT_EQ(view->Editing().geometry.GetPointCount() == 0, c.resets) << c.tool;
        EXPECT_EQ(layer->editMode, 1) << c.tool;
        EXPECT_EQ(layer->surveyGeometry.GetPointCount(), 1) << c.tool;
    }
}

TEST_F(ToolBarButtonsTest, AnalysisHeaderSaveRunsTheToolsStore)
{
    Editing::AnalysisHeaderButton header(Editing::AnalysisHeaderButton::AreaDivide);
    int stores = 0;
    bool answer = false;
    header.save = [&] {
        ++stores;
        return answer;
    };
    const std::string before = LastMessage();
    EXPECT_FALSE(header.PressSave());
    answer = true;
    EXPECT_TRUE(header.PressSave());
    EXPECT_EQ(stores, 2);
    EXPECT_EQ(LastMessage(), before);
}

} // namespace
