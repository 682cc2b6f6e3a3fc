// The App's coordinate-geometry tool: command 139, Invoke 0 and 15 reach the
// real survey, and its Add saves through the App as the core.
#include "app/App.h"
#include "app/AppFixture.h"
#include "gnss/SurveyPanel.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

namespace {

// A layer whose saves are counted instead of written.
class CountingLayer final : public LayerVector {
public:
    bool Save(Table*) override { return ++saves > 0; }
    int saves = 0;
};

class AppSurvey : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.projection.grid.projectionType = 1;
        cogo = Add(new CountingLayer, GeometryPoint);
        roads = Add(new CountingLayer, GeometryLine);
        Record r;
        roads->table.Populate(r);
        r.geometry.Init(GeometryLine);
        r.geometry.AddPoint(Point {1000, 0, 0});
        r.geometry.AddPoint(Point {1100, 0, 0});
        ASSERT_TRUE(roads->table.AddRecord(r, WriteLoad));

        app = std::make_unique<App>();
        app->map = &map;
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(1340, 860, nullptr, 0.2);
        ASSERT_TRUE(app->BuildMainLayout(1340));
        ASSERT_TRUE(app->InitUiClasses());
        ASSERT_NE(app->survey, nullptr);
        SetCore(app.get(), app.get());
    }
    void TearDown() override
    {
        SetCore(nullptr, nullptr);
        app.reset();
        FocusControl() = nullptr;
        ClearEditLayers();
    }
    CountingLayer* Add(CountingLayer* layer, int geomType)
    {
        layer->geomType = geomType;
        layer->Edit.SetInt(1);
        map.Append(layer);
        return layer;
    }

    Map map;
    CountingLayer* cogo = nullptr; // owned by map
    CountingLayer* roads = nullptr;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};

} // namespace

TEST_F(AppSurvey, CommandOpensThePointSurveyPanelAndAddSaves)
{
    SetCogoLayer(cogo);
    EXPECT_EQ(app->ExecToolCommand(139, 0, nullptr), 1);
    EXPECT_EQ(CountLines(log, "ExecToolCommand"), 0);
    ASSERT_NE(app->rightPanel->FindByName("PointSurveyInputPanel"), nullptr);
    ASSERT_NE(app->rightPanel->FindByName("Survey"), nullptr);

    // The baseline tool's click runs Invoke 15 into the real survey.
    MapView& view = *app->mainMapView;
    view.SetSurveyBase(Point { 1000, 0, 0 }, Point { 1100, 0, 0 });
    Survey& survey = *app->survey;
    survey.EnumSurveyType.SetInt(SurveyRectangular);
    survey.SurveyParamA.SetText("30 60");
    survey.SurveyParamB.SetText("5 5");
    EXPECT_TRUE(app->Invoke(15, 0, 0, nullptr));
    ASSERT_EQ(view.Drawing().cogoPoints.GetCount(), 2);
    EXPECT_DOUBLE_EQ(view.Drawing().cogoPoints[1].x, 1060);

    auto* add = dynamic_cast<Survey::AddPointButton*>(app->rightPanel->FindByName("Add"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->Click(0, 0));
    EXPECT_EQ(cogo->table.GetRecordCount(), 2);
    EXPECT_EQ(cogo->saves, 1);
    EXPECT_EQ(view.Drawing().cogoPoints.GetCount(), 0);
}

TEST_F(AppSurvey, InvokeDividesThePickedLine)
{
    EXPECT_TRUE(app->Invoke(0, 0, 0, nullptr)); // no CoGo layer: a warning only
    EXPECT_EQ(app->rightPanel->FindByName("DivideInputPanel"), nullptr);

    SetCogoLayer(cogo);
    MapView& view = *app->mainMapView;
    view.SetDivideSelection(roads, 0);
    app->survey->DivideParam.SetText("4");
    EXPECT_TRUE(app->Invoke(0, 0, 0, nullptr));
    ASSERT_NE(app->rightPanel->FindByName("DivideInputPanel"), nullptr);
    ASSERT_EQ(view.Drawing().cogoPoints.GetCount(), 3);
    EXPECT_DOUBLE_EQ(view.Drawing().cogoPoints[0].x, 1025);
    EXPECT_EQ(CountLines(log, "Run"), 0);

    // A picked layer that has left the map is not read.
    map.Delete(roads);
    int record = -1;
    EXPECT_EQ(view.GetDivideSelection(record), nullptr);
}
