// The tool bar: the controls of the item codes, the visibility rules and
// scrolling an item into view.
#include "app/AppButtons.h"
#include "app/AppLayerSelectors.h"
#include "app/AppToolFixture.h"
#include "editing/ToolBarButtons.h"
#include "mapview/CoordinateButton.h"
#include "mapview/MapTool.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class ToolBarTest : public ToolFixture {
protected:
    // The codes of the bar's items that show, in bar order.
    std::vector<int> ShownCodes()
    {
        std::vector<int> codes;
        for (Control* c = bar->firstChild; c; c = c->next)
            if (!(c->flags & ControlFlag::Hidden))
                codes.push_back(c->value);
        return codes;
    }
    void ChooseSet(int set, int tool)
    {
        app->activeToolSet = set;
        app->SetTool(tool);
        ASSERT_TRUE(bar->Build(set));
        ASSERT_TRUE(bar->Refresh(true));
    }
};

TEST_F(ToolBarTest, ItemsWithoutAControlAddNothingAndThePlanViewSelectorStandsForTheDrawSelector)
{
    bar->DeleteChildren();
    for (int code : {0, 1, 6, 38, 59, 60, 63, 64, 99, 100, 108, 116, 134, 161, 178, 200, 204})
        EXPECT_TRUE(bar->AddItem(code)) << code;
    EXPECT_EQ(bar->firstChild, nullptr);

    ASSERT_TRUE(bar->AddItem(162));
    ASSERT_TRUE(bar->AddItem(12));
    ASSERT_TRUE(bar->AddItem(107));
    ASSERT_TRUE(bar->AddItem(115));
    ASSERT_TRUE(bar->AddItem(201));
    auto* selector = dynamic_cast<App::SelectVectorLayerButton*>(bar->firstChild);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->value, 152);
    EXPECT_EQ(selector->sizeSpec, 2);
    EXPECT_EQ(selector->LayerSource(), &map);
    EXPECT_STREQ(selector->Title().GetText(), "Draw");
    auto* shape = dynamic_cast<App::SelectToolButton*>(selector->next);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->command, 116);
    EXPECT_EQ(shape->sizeSpec, 2);
    EXPECT_STREQ(shape->secondText.GetText(), "Rectangle");
    EXPECT_EQ(shape->next->value, 107);
    auto* filled = dynamic_cast<App::CommandButton*>(shape->next->next);
    ASSERT_NE(filled, nullptr);
    EXPECT_TRUE(filled->filled);
    auto* readout = dynamic_cast<CoordinateButton*>(filled->next);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->View(), app->mainMapView);
    app->Layout();
    EXPECT_TRUE(bar->ToolScroll(152, false));
    EXPECT_FALSE(bar->ToolScroll(162, false));
}

TEST_F(ToolBarTest, LiveItemsAreTheEditingLibrarysButtons)
{
    bar->DeleteChildren();
    for (int code : {27, 128, 129, 132, 157})
        ASSERT_TRUE(bar->AddItem(code)) << code;
    Control* c = bar->firstChild;
    auto* survey = dynamic_cast<Editing::SurveyButton*>(c);
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->gnss, &app->gnss);
    EXPECT_EQ(survey->value, 27);
    EXPECT_NE(dynamic_cast<Editing::DrawByCrossHairButton*>(c = c->next), nullptr);
    EXPECT_NE(dynamic_cast<Editing::DrawFreeHandButton*>(c = c->next), nullptr);
    EXPECT_NE(dynamic_cast<Editing::SurveySwitchPartButton*>(c = c->next), nullptr);
    auto* scale = dynamic_cast<Editing::ScaleInputButton*>(c = c->next);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->property, &app->PropScale);
}

TEST_F(ToolBarTest, StartSurveyRunsTheSurveyButtonsStart)
{
    LayerVector layer;
    layer.geomType = GeometryLine;
    layer.Edit.SetInt(1);
    SetSurveyLayer(&layer);
    ChooseSet(3, ToolGnssSurveyStart);
    EXPECT_TRUE(app->Invoke(ShellStartSurvey, 0, 0, nullptr));
    EXPECT_EQ(layer.measureState, 1);
    // A running survey is left running.
    EXPECT_TRUE(app->Invoke(ShellStartSurvey, 0, 0, nullptr));
    EXPECT_EQ(layer.measureState, 1);
    SetSurveyLayer(nullptr);
}

TEST_F(ToolBarTest, VisibilityOfTheDrawAndGisSetsByLayerType)
{
    // The draw set over a point, line, area and mixed draw layer, and the
    // GIS set over the same types; the map view is in the Info tool, so no
    // tool changes.
    struct Case {
        int set;
        int geometry;
        std::vector<int> shown;
    } cases[] = {
        {4, 1, {152, 19, 22, 125, 156, 128}},
        {4, 2, {152, 20, 22, 125, 156, 128, 129}},
        {4, 3, {152, 21, 22, 125, 156, 128, 129}},
        {4, 4, {152, 19, 20, 21, 22, 125, 156, 128, 129}},
        {7, 1, {154, 41, 45, 47, 147, 49}},
        {7, 2, {154, 41, 45, 47, 147, 44, 43, 49, 50}},
        {7, 3, {154, 41, 45, 42, 47, 147, 44, 43, 48, 46, 49}},
        {7, 4, {154, 41, 45, 47, 147, 44, 43, 49}},
    };
    for (const Case& c : cases) {
        ClearEditLayers();
        map.Erase();
        LayerVector* layer = AddVector(c.geometry);
        AddVector(c.geometry, "second"); // two candidates: no default is chosen
        (c.set == 4 ? SetDrawLayer : SetGisLayer)(layer);
        app->mainMapView->SetTool(ToolInfo);
        ChooseSet(c.set, 8);
        EXPECT_EQ(ShownCodes(), c.shown) << c.set << " " << c.geometry;
    }
    // Without a layer only the selector and the other commands show.
    ClearEditLayers();
    ChooseSet(4, 19);
    EXPECT_EQ(ShownCodes(), (std::vector<int> {152, 156}));
}

TEST_F(ToolBarTest, ADrawToolThatDoesNotFitTheLayerGivesWayOnRefresh)
{
    // geometry, active tool, the tool after a refresh while the view draws.
    struct Case {
        int geometry;
        int active;
        int after;
    } cases[] = {
        {1, 20, 19},
        {2, 19, 20},
        {3, 19, 21},
        {1, 22, 22}, // delete, auxiliary point and line are never replaced
        {3, 24, 24},
        // On a mixed layer every draw tool fits: a line or an area can be drawn.
        {4, 20, 20},
        {4, 21, 21},
        {4, 19, 19},
    };
    for (const Case& c : cases) {
        ClearEditLayers();
        map.Erase();
        SetDrawLayer(AddVector(c.geometry));
        app->activeToolSet = 4;
        app->SetTool(c.active);
        ASSERT_TRUE(bar->Build(4));
        bar->Refresh(true);
        EXPECT_EQ(app->GetActiveTool(), c.after) << c.geometry << " " << c.active;
        EXPECT_EQ(app->mainMapView->ActiveTool(), c.after);
    }
    // Outside the drawing tools nothing changes.
    app->SetTool(ToolPan);
    SetDrawLayer(AddVector(1));
    bar->Refresh(true);
    EXPECT_EQ(app->GetActiveTool(), ToolPan);
}

TEST_F(ToolBarTest, InfoSetShowsOneSelectionShapeAndThePartCommandsWithAStartedSelection)
{
    ChooseSet(2, 8);
    EXPECT_EQ(ShownCodes(), (std::vector<int> {8, 107, 15, 109, 12}));
    InfoShapeTool() = 10;
    SetInfoLayer(AddVector(2));
    bar->Refresh(true);
    EXPECT_EQ(ShownCodes(), (std::vector<int> {8, 107, 15, 109, 10}));
    app->mainMapView->AddQueryPoint(Point { 1, 2, 0 });
    bar->Refresh(true);
    EXPECT_EQ(ShownCodes(), (std::vector<int> {8, 107, 15, 109, 10, 110, 111}));
    InfoShapeTool() = 12;
    bar->Refresh(true);
    EXPECT_FALSE(Shown(110));
    EXPECT_FALSE(Shown(115));
}

TEST_F(ToolBarTest, TmsOffsetShowsForAnyOnlineLayerEvenHiddenInANestedGroup)
{
    ChooseSet(1, 2);
    EXPECT_FALSE(Shown(4));
    auto* outer = new LayerGroup;
    outer->type = TypeLayerGroup;
    map.Append(outer);
    auto* inner = new LayerGroup;
    inner->type = TypeLayerGroup;
    outer->Append(inner);
    auto* wms = new Layer;
    wms->type = TypeRasterWMS;
    wms->Visible.SetInt(0);
    inner->Append(wms);
    bar->Refresh(true);
    EXPECT_TRUE(Shown(4));
}

TEST_F(ToolBarTest, VertexListFollowsTheObjectBufferWhileAGisToolIsActive)
{
    SetGisLayer(AddVector(3));
    AddVector(3, "second");
    ChooseSet(7, ToolGisBuffer);
    EXPECT_FALSE(Shown(147));
    app->SetTool(ToolGisVertexEdit);
    bar->Refresh(true);
    EXPECT_FALSE(Shown(147));
    Geometry held = app->mainMapView->Editing().geometry;
    held.AddPoint(Point { 1, 1, 0 });
    app->mainMapView->SetEditGeometry(held);
    bar->Refresh(true);
    EXPECT_TRUE(Shown(147));
    // Outside the GIS tools rule 17 holds alone.
    app->SetTool(ToolPan);
    app->mainMapView->ClearEditGeometry();
    bar->Refresh(true);
    EXPECT_TRUE(Shown(147));
}

TEST_F(ToolBarTest, ScrollBringsTheItemIntoViewWithinTheContent)
{
    SetSurveyLayer(AddVector(1));
    AddVector(1, "second");
    ChooseSet(7, 47); // nothing of the GIS set shows but its selector
    ChooseSet(3, 27);
    app->Layout();
    int content = 0;
    int before27 = 0;
    for (Control* c = bar->firstChild; c; c = c->next) {
        if (c->value == 27)
            before27 = content;
        content += c->width;
    }
    const int item = bar->FindByValue(27)->width;
    ASSERT_GT(item, 0);
    // A strip three items wide.
    bar->width = 3 * item;
    EXPECT_FALSE(bar->ToolScroll(9999, false));
    // The last item: clamped to the end of the content.
    EXPECT_TRUE(bar->ToolScroll(160, false));
    EXPECT_EQ(bar->scrollOffset, content - bar->width);
    // An item in view leaves the offset.
    const int before = bar->scrollOffset;
    EXPECT_TRUE(bar->ToolScroll(133, false));
    EXPECT_EQ(bar->scrollOffset, before);
    // The survey start goes to the very start while no survey runs...
    EXPECT_TRUE(bar->ToolScroll(27, true));
    EXPECT_EQ(bar->scrollOffset, 0);
    // ... and keeps the item before it in view while one does.
    EditLayers().surveyLayer->measureState = 1;
    bar->scrollOffset = content - bar->width;
    EXPECT_TRUE(bar->ToolScroll(27, false));
    EXPECT_EQ(bar->scrollOffset, before27 - item);
}

TEST_F(ToolBarTest, InvokeRefreshesAndScrollsTheBar)
{
    ChooseSet(2, 8);
    InfoShapeTool() = 13;
    EXPECT_TRUE(app->Invoke(16, 0, 0, nullptr));
    EXPECT_TRUE(Shown(13));
    EXPECT_FALSE(Shown(12));
    EXPECT_TRUE(app->Invoke(17, 13, 1, nullptr));
    EXPECT_TRUE(log.lines.empty()) << Lines();
}

} // namespace
