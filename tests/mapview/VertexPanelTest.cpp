// The vertex list of the edited geometry, its editor and the record buttons.
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/GeomVertexPanel.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The shell's layout as far as the list needs it: a root holding the right
// side panel and the vertex-edit panel with the list.
struct VertexPanelTest : ::testing::Test {
    RecordingCore core;
    Panel root;
    Panel* right = nullptr;
    GeomVertexPanel* list = nullptr;
    Geometry geometry;

    void SetUp() override
    {
        right = new Panel;
        root.Add(right, 0, "RightPanel", 0);
        auto* holder = new Panel;
        root.Add(holder, 0, "GisVertexPanel", 0);
        list = new GeomVertexPanel;
        holder->Add(list, 0, "GisGeomVertexListPanel", 0);
        geometry.Init(GeometryArea);
        for (Point p : { Point { 10, 20, 1 }, Point { 30, 20, 2 }, Point { 30, 40, 3 } })
            geometry.AddPoint(p);
        GeometryPart* second = geometry.parts.AddEmpty();
        second->Add(Point { 15, 25, 0 });
        second->Add(Point { 20, 25, 0 });
        list->SetUp(&geometry, false, nullptr);
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (Control* c = list->firstChild; c; c = c->next) {
            if (auto* part = dynamic_cast<GeomVertexPanel::GeomPartButton*>(c)) {
                part->Draw(nullptr);
                out.push_back(part->name.GetText());
            } else if (auto* row = dynamic_cast<GeomVertexPanel::GeomVertexContent*>(c)) {
                String texts[3];
                row->GetTexts(texts);
                out.push_back(std::to_string(row->Vertex() + 1) + " " + texts[0].GetText() + " " + texts[1].GetText()
                    + " " + texts[2].GetText());
            }
        }
        return out;
    }
    GeomVertexPanel::GeomVertexContent* Row(int index) const
    {
        int k = 0;
        for (Control* c = list->firstChild; c; c = c->next) {
            if (auto* row = dynamic_cast<GeomVertexPanel::GeomVertexContent*>(c))
                if (k++ == index)
                    return row;
        }
        return nullptr;
    }
    Panel* Editor() { return dynamic_cast<Panel*>(root.FindByName("EditVertexPanel")); }
};

TEST_F(VertexPanelTest, ListsPartsAndVerticesInTheMapsUnits)
{
    ASSERT_TRUE(list->Build());
    EXPECT_EQ(Rows(), (std::vector<std::string> { "1. part", "1 E: 10.000 N: 20.000 H: 1.000",
                          "2 E: 30.000 N: 20.000 H: 2.000", "3 E: 30.000 N: 40.000 H: 3.000", "2. part",
                          "1 E: 15.000 N: 25.000 H: 0.000", "2 E: 20.000 N: 25.000 H: 0.000" }));
    EXPECT_EQ(Row(0)->id, 28);
    list->SetUp(&geometry, true, nullptr);
    geometry.parts[0][0] = Point { 19.123456789, 47.5, 1e300 };
    ASSERT_TRUE(list->Build());
    EXPECT_EQ(Rows()[1], "1 Lon: 19.1234568 Lat: 47.5000000 Alt: 100000000000000000000.0000000");
    EXPECT_STREQ(list->Edited(0).name.GetText(), "Longitude");
    list->SetUp(nullptr, false, nullptr);
    EXPECT_FALSE(list->Build());
    EXPECT_EQ(list->firstChild, nullptr);
}

TEST_F(VertexPanelTest, RowClicksCentreTheMapAndTheIconOpensTheEditor)
{
    ASSERT_TRUE(list->Build());
    GeomVertexPanel::GeomVertexContent* row = Row(1);
    row->width = 300;
    row->height = 40;
    EXPECT_TRUE(row->Click(100, 10));
    EXPECT_EQ(core.Count("SetTarget 30 20"), 1);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_FALSE(row->Press(280, 10));
    EXPECT_TRUE(row->IconPressed());
    row->Release(280, 10);
    EXPECT_FALSE(row->IconPressed());
    EXPECT_TRUE(row->Click(280, 10));
    Panel* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent, right);
    EXPECT_EQ(list->Edited(0).GetReal(), 30);

    // Typed values go into the vertex.
    auto* north = dynamic_cast<GeomVertexPanel::VertexInput*>(editor->firstChild->next->next);
    ASSERT_NE(north, nullptr);
    north->property->SetReal(22.5);
    EXPECT_TRUE(north->Change());
    EXPECT_EQ(geometry.parts[0][1].y, 22.5);
    north->property->SetReal(NAN);
    EXPECT_FALSE(north->Change());
    EXPECT_EQ(geometry.parts[0][1].y, 22.5);

    // The geometry shrinks under the open editor: its inputs do nothing.
    geometry.RemovePoint(0, 2);
    geometry.RemovePoint(0, 1);
    north->property->SetReal(99);
    EXPECT_FALSE(north->Change());
    EXPECT_EQ(geometry.parts[0].GetCount(), 1);
    EXPECT_EQ(geometry.parts[0][0].y, 20);

    // A rebuild closes the editor.
    ASSERT_TRUE(list->Build());
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(VertexPanelTest, GnssButtonWritesThePositionOrWarns)
{
    ASSERT_TRUE(list->Build());
    ASSERT_TRUE(list->OpenVertex(0, 0, "1"));
    auto* gnss = dynamic_cast<GeomVertexPanel::GnssButton*>(Editor()->lastChild);
    ASSERT_NE(gnss, nullptr);
    core.gnssPosition = Point { 500, 0, 3 };
    EXPECT_FALSE(gnss->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "No GNSS position!");
    EXPECT_EQ(geometry.parts[0][0].x, 10);
    core.gnssPosition = Point { 500, 600, 3 };
    EXPECT_TRUE(gnss->Click(0, 0));
    EXPECT_EQ(geometry.parts[0][0].x, 500);
    EXPECT_EQ(geometry.parts[0][0].y, 600);
    EXPECT_EQ(geometry.parts[0][0].z, 3);
    // Without the right side panel no editor opens.
    right->name.Set("Elsewhere");
    EXPECT_FALSE(list->OpenVertex(0, 0, "1"));
    EXPECT_FALSE(list->OpenVertex(0, 9, "1"));
}

TEST_F(VertexPanelTest, TheViewRebuildsTheListAndClosesTheEditor)
{
    Map map;
    MapView* view = new MapView(&map, nullptr);
    root.Add(view, 0, "Map", 0);
    view->SetUpVertexList(*list, false);
    view->SetEditGeometry(geometry);
    EXPECT_EQ(view->BuildGeomVertexPanel(), 1);
    EXPECT_EQ(Rows().size(), 7u);
    // A reset or a change of tool closes the editor.
    ASSERT_TRUE(list->OpenVertex(1, 1, "2"));
    view->Reset(false, 0);
    EXPECT_EQ(Editor(), nullptr);
    view->SetEditGeometry(geometry);
    ASSERT_TRUE(list->OpenVertex(1, 1, "2"));
    view->SetTool(47);
    EXPECT_EQ(Editor(), nullptr);
    list->name.Set("Other");
    EXPECT_EQ(view->BuildGeomVertexPanel(), 0);
}

TEST(RecordButtons, HandTheRecordBackToSurveyOrDrawing)
{
    RecordingCore core;
    LayerVector layer;
    layer.geomType = 1;
    layer.Name.SetText("Trees", true);
    layer.MeasureMode.SetInt(3, true);
    int target = 0;
    RecReSurveyButton survey(&layer);
    survey.value = 4;
    survey.target = &target;
    RecReDrawButton draw(&layer);
    draw.value = 5;
    draw.target = &target;

    layer.Edit.SetInt(0, true);
    EXPECT_FALSE(survey.Click(0, 0));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Layer is not editable!"), std::string("Trees")));
    EXPECT_FALSE(draw.Click(0, 0));
    layer.Edit.SetInt(1, true);
    layer.measureState = 1;
    EXPECT_FALSE(survey.Click(0, 0));
    EXPECT_FALSE(draw.Click(0, 0));
    EXPECT_TRUE(core.Calls().empty());

    layer.measureState = 0;
    EXPECT_TRUE(survey.Click(0, 0));
    EXPECT_EQ(layer.recaptureRecord, 4);
    EXPECT_EQ(layer.editMode, 2);
    EXPECT_EQ(layer.MeasureMode.GetInt(), 1);
    EXPECT_EQ(EditLayers().surveyLayer, &layer);
    EXPECT_EQ(core.Calls(), (std::vector<std::string> { "ShowToolPanel 1 true", "Invoke 19 0 0 " }));

    // A line layer keeps its continuous measurement.
    core.Clear();
    layer.geomType = 2;
    layer.MeasureMode.SetInt(3, true);
    EXPECT_TRUE(survey.Click(0, 0));
    EXPECT_EQ(layer.MeasureMode.GetInt(), 3);

    core.Clear();
    EXPECT_TRUE(draw.Click(0, 0));
    EXPECT_EQ(layer.recaptureRecord, 5);
    EXPECT_EQ(EditLayers().drawLayer, &layer);
    EXPECT_EQ(core.Calls(), (std::vector<std::string> { "ShowToolPanel 1 true", "Invoke 28 0 0 " }));

    survey.target = nullptr;
    EXPECT_FALSE(survey.Click(0, 0));
    ClearEditLayers();
}

} // namespace
