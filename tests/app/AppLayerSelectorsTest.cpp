// The edit-layer selectors of the tool bar and the table panel, and the
// tool bar's raster picker over the main map view.
#include "app/AppInfoTable.h"
#include "app/AppLayerSelectors.h"
#include "app/AppToolFixture.h"
#include "editing/RecordEditor.h"
#include "foundation/Translation.h"
#include "mapview/LayerPickers.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "raster/LayerRaster.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "tables/TableView.h"

#include <gtest/gtest.h>

namespace {

class SelectorTest : public ToolFixture {
protected:
    // Picks the layer as the pop-up list does.
    template <class T>
    bool Pick(T& selector, Layer* layer)
    {
        return selector.Choose(layer);
    }
    LayerVector* AddTable(int xField, int yField)
    {
        auto* table = new LayerVector;
        table->type = TypeTableCsv;
        table->geomType = 1;
        table->Name.SetText("points.csv");
        table->XPosField.SetInt(xField);
        table->YPosField.SetInt(yField);
        map.Append(table);
        return table;
    }
    RecordingCore core;
};

TEST_F(SelectorTest, ThePlanViewSelectorMakesTheLayerEveryEditLayerAndShowsIt)
{
    LayerVector* layer = AddVector(2, "roads");
    layer->Visible.SetInt(0);
    app->ShowToolPanel(0, false);
    App::SelectVectorLayerButton selector(app.get());
    EXPECT_TRUE(Pick(selector, layer));
    EXPECT_EQ(EditLayers().drawLayer, layer);
    EXPECT_EQ(EditLayers().gisLayer, layer);
    EXPECT_EQ(EditLayers().surveyLayer, layer);
    EXPECT_EQ(EditLayers().infoLayer, layer);
    EXPECT_EQ(layer->Visible.GetInt(), 1);
    EXPECT_TRUE(app->rightPanel->flags & ControlFlag::Hidden);
    EXPECT_EQ(core.Count("Invoke 16"), 1);
    // Not a vector layer: nothing changes.
    auto* raster = new Layer;
    raster->type = TypeRasterTif;
    map.Append(raster);
    EXPECT_FALSE(Pick(selector, raster));
    EXPECT_EQ(EditLayers().drawLayer, layer);
}

TEST_F(SelectorTest, DrawSelectorShowsAHiddenLayerTheInfoSelectorDoesNot)
{
    LayerVector* layer = AddVector(3, "parcels");
    layer->Visible.SetInt(0);
    App::SelectInfoLayerButton info(app.get());
    EXPECT_TRUE(Pick(info, layer));
    EXPECT_EQ(EditLayers().infoLayer, layer);
    EXPECT_EQ(layer->Visible.GetInt(), 0);
    // The info selector takes a raster too.
    auto* raster = new Layer;
    raster->type = TypeRasterTif;
    map.Append(raster);
    EXPECT_TRUE(Pick(info, raster));
    EXPECT_EQ(EditLayers().infoLayer, raster);

    App::SelectDrawLayerButton draw(app.get());
    EXPECT_TRUE(Pick(draw, layer));
    EXPECT_EQ(EditLayers().drawLayer, layer);
    EXPECT_EQ(layer->Visible.GetInt(), 1);
    EXPECT_EQ(EditLayers().gisLayer, nullptr);
    // The selector draws the edit layer's name.
    draw.ShowLayer(nullptr);
    draw.width = 200;
    draw.height = 60;
    draw.Draw(&app->canvas);
    EXPECT_EQ(draw.CurrentLayer(), layer);
}

TEST_F(SelectorTest, ATableWithoutBothPositionFieldsIsRefusedByTheDrawSelector)
{
    LayerVector* half = AddTable(3, 0);
    App::SelectDrawLayerButton draw(app.get());
    draw.IncludeTables(true);
    EXPECT_FALSE(Pick(draw, half));
    EXPECT_EQ(EditLayers().drawLayer, nullptr);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Table layer with no geometry!"),
                               std::string("Please set up position fields!")));
    LayerVector* full = AddTable(3, 4);
    EXPECT_TRUE(Pick(draw, full));
    EXPECT_EQ(EditLayers().drawLayer, full);
}

TEST_F(SelectorTest, ChangingTheGisLayerTypeSwitchesToVertexEditing)
{
    LayerVector* line = AddVector(2, "line");
    LayerVector* area = AddVector(3, "area");
    LayerVector* area2 = AddVector(3, "area2");
    App::SelectGisLayerButton gis(app.get());
    EXPECT_TRUE(Pick(gis, line));
    EXPECT_EQ(core.Count("SetTool"), 0);
    EXPECT_TRUE(Pick(gis, area));
    EXPECT_EQ(core.FirstArguments("SetTool"), std::vector<int> {ToolGisVertexEdit});
    EXPECT_TRUE(Pick(gis, area2));
    EXPECT_EQ(core.Count("SetTool"), 1);
    EXPECT_EQ(EditLayers().gisLayer, area2);
}

TEST_F(SelectorTest, SurveySelectorCentresOnTheGnssPositionAtAtMost1To4000)
{
    LayerVector* layer = AddVector(1, "points");
    MapView& view = *app->mainMapView;
    struct Case {
        double east;
        double mapScale;
        double centreEast; // 0: not moved
        double scale;
    } cases[] = {
        {0, 25000, 0, 0},
        {500, 25000, 500, 1000},
        {600, 2000, 600, 2000},
    };
    for (const Case& c : cases) {
        view.SetView(0, 0, 7777, false);
        view.SetGnssPosition(MapPoint {c.east, 300, 0});
        map.Scale.SetReal(c.mapScale);
        App::SelectSurveyLayerButton survey(app.get());
        EXPECT_TRUE(Pick(survey, layer));
        EXPECT_EQ(EditLayers().surveyLayer, layer);
        if (c.centreEast == 0) {
            EXPECT_EQ(view.Transform().mapCentreX, 0);
            EXPECT_NEAR(view.Transform().scale, 7777, 1e-6);
        } else {
            EXPECT_EQ(view.Transform().mapCentreX, c.centreEast);
            EXPECT_EQ(view.Transform().mapCentreY, 300);
            EXPECT_NEAR(view.Transform().scale, c.scale, 1e-6);
        }
    }
}

TEST_F(SelectorTest, TableSelectorHintCountsSelectedRecordsThatAreNotDeleted)
{
    LayerVector* layer = AddVector(1, "trees");
    ASSERT_NE(layer->table.AddField("N", ValueString, 10, 0, 0, nullptr, false), nullptr);
    for (int i = 0; i < 5; ++i) {
        Record record;
        ASSERT_TRUE(layer->table.Populate(record));
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point {double(i), 0, 0});
        ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
    }
    LayerVector* plain = AddVector(1, "empty");
    layer->table.slots[1].flags |= RecordSelected;
    layer->table.slots[2].flags |= RecordSelected;
    layer->table.slots[4].flags |= RecordSelected | RecordDeleted;
    auto* tablePanel = new Panel;
    app->rightPanel->Add(tablePanel, 0, "TablePanel", 100);
    auto* view = new TableView;
    tablePanel->Add(view, 0, "TableView", 100);
    auto* selector = new App::SelectInfoLayerButtonTable(app.get(), view);
    tablePanel->AddButton(selector, 39, "Select info layer", 1, "", 0, nullptr, 0, 1);
    auto* report = new Editing::ReportButton;
    tablePanel->AddButton(report, 127, "Report", 1, "", 0, nullptr, 0, 1);
    EXPECT_TRUE(Pick(*selector, layer));
    const std::string expected = std::string("2 ") + Translation::Lookup("selected object(s)") + "\n"
        + Translation::Lookup("layer") + ": trees";
    EXPECT_EQ(app->mainMapView->HintText().GetText(), expected);
    EXPECT_EQ(EditLayers().infoLayer, layer);
    EXPECT_EQ(view->GetTable(), &layer->table);
    EXPECT_EQ(report->layer, layer);
    EXPECT_TRUE(Pick(*selector, plain));
    EXPECT_TRUE(app->mainMapView->HintText().IsEmpty());
    EXPECT_EQ(view->GetTable(), &plain->table);
    // Not a vector layer: true, and nothing changes.
    auto* raster = new Layer;
    raster->type = TypeRasterTif;
    map.Append(raster);
    EXPECT_TRUE(Pick(*selector, raster));
    EXPECT_EQ(EditLayers().infoLayer, plain);
}

TEST_F(SelectorTest, TheTableCommandShowsTheInfoLayersGridWhichFollowsTheInfoLayer)
{
    app->Layout();
    LayerVector* trees = AddVector(1, "trees");
    LayerVector* paths = AddVector(2, "paths");
    SetInfoLayer(trees);
    ASSERT_EQ(app->ExecToolCommand(109, 0, nullptr), 1);
    auto* grid = dynamic_cast<InfoTableView*>(app->rightPanel->FindByName("TableView"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetTable(), &trees->table);
    EXPECT_EQ(grid->GetLayer(), trees);
    EXPECT_NE(app->rightPanel->FindByName("Select info layer"), nullptr);
    // Another info layer chosen elsewhere is shown at the next draw; none leaves no table.
    SetInfoLayer(paths);
    grid->Draw(nullptr);
    EXPECT_EQ(grid->GetTable(), &paths->table);
    SetInfoLayer(nullptr);
    grid->Draw(nullptr);
    EXPECT_EQ(grid->GetTable(), nullptr);
}

TEST_F(SelectorTest, TheToolBarsRasterPickerPutsAFarRasterOverTheViewWhileOrienting)
{
    app->Layout();
    MapView* view = app->mainMapView;
    ASSERT_NE(view, nullptr);
    double extent[4];
    view->Transform().VisibleExtent(extent);
    // 200 x 100 pixels of 1 m, far east of the view.
    auto* raster = new LayerRaster;
    raster->type = TypeRasterTif;
    raster->Name.SetText("scan");
    raster->width = 200;
    raster->height = 100;
    raster->SetWorld(1, 0, extent[2] + 5000, 0, -1, extent[3]);
    map.Append(raster);
    ASSERT_TRUE(bar->AddItem(155));
    auto* picker = dynamic_cast<SelectRasterLayerButton*>(bar->FindByValue(155));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->View(), view);
    EXPECT_EQ(picker->LayerSource(), &map);

    // Another tool: the raster becomes the current one and stays where it is.
    core.activeTool = ToolPan;
    EXPECT_TRUE(Pick(*picker, raster));
    EXPECT_EQ(EditLayers().rasterLayer, raster);
    EXPECT_EQ(raster->GetBound()[0], extent[2] + 5000);

    // Orienting: it is stretched over the visible extent, north up.
    core.activeTool = ToolRasterOrient;
    core.Clear();
    EXPECT_TRUE(Pick(*picker, raster));
    const double* bound = raster->GetBound();
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(bound[k], extent[k], 1e-6) << k;
    EXPECT_EQ(core.Count("Invoke 16"), 1);
    // Once over the view, a new pick leaves it.
    raster->SetWorld(1, 0, extent[0], 0, -1, extent[3]);
    EXPECT_TRUE(Pick(*picker, raster));
    EXPECT_EQ(raster->GetBound()[2], extent[0] + 200);

    // Not a raster: no current raster any more.
    EXPECT_TRUE(Pick(*picker, AddVector(1)));
    EXPECT_EQ(EditLayers().rasterLayer, nullptr);
}

} // namespace
