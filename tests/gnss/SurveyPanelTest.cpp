// The point survey and line division panels over a fake map view: layout,
// baseline from the receiver, reset, division and storing into the CoGo layer.
#include "gnss/SurveyPanel.h"

#include "features/Geometry.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "ui/controls/Panel.h"

#include "support/NewestLog.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A host that remembers which input asked for the value editor.
class EditorHost final : public Panel {
public:
    bool RequestInput(Control* asking) override
    {
        asked = asking;
        return true;
    }
    Control* asked = nullptr;
};

Geometry LineOf(std::initializer_list<Point> points)
{
    Geometry g;
    g.Init(GeometryLine);
    for (const Point& p : points)
        g.AddPoint(p);
    return g;
}

class SurveyPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.projection.grid.projectionType = 1;
        cogo = AddLayer(new LayerVector, GeometryPoint);
        SetCogoLayer(cogo);
    }
    void TearDown() override { ClearEditLayers(); }

    LayerVector* AddLayer(LayerVector* layer, int geomType)
    {
        layer->geomType = geomType;
        layer->Edit.SetInt(1);
        layer->table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
        map.Append(layer);
        return layer;
    }
    Control* Find(const char* name) { return host.FindByName(name); }
    bool Hidden(const char* name) { return (Find(name)->flags & ControlFlag::Hidden) != 0; }
    template <class T>
    T* FindAs(const char* name)
    {
        return dynamic_cast<T*>(Find(name));
    }
    std::vector<Point> Stored(LayerVector* layer)
    {
        std::vector<Point> out;
        Record r;
        layer->table.Populate(r);
        for (int i = 0; i < layer->table.GetRecordCount(); ++i)
            if (layer->table.GetRecord(i, r, true, nullptr))
                out.push_back(r.geometry.GetPoint(0));
        return out;
    }

    RecordingCore core;
    Map map;
    LayerVector* cogo = nullptr; // owned by map
    RecordingCore::SurveyViewState& view = core.surveyView;
    Survey survey {&map};
    EditorHost host;
};

} // namespace

TEST_F(SurveyPanel, NeedsAHostAndTheCoGoLayer)
{
    EXPECT_FALSE(survey.BuildPointSurveyPanel(nullptr));
    SetCogoLayer(nullptr);
    EXPECT_FALSE(survey.BuildPointSurveyPanel(&host));
    EXPECT_FALSE(survey.BuildDividePanel(&host));
    EXPECT_EQ(host.firstChild, nullptr);
}

// Each method: the labels, which controls show and the width of "Set A point",
// built fresh and reached by choosing it in the method input.
TEST_F(SurveyPanel, InputsFollowTheMethod)
{
    struct Case {
        int method;
        const char *a, *b;
        bool azimuth;
    } cases[] = {
        {SurveyAngleIntersection, "Angle A", "Angle B", false},
        {SurveyDistanceIntersection, "Distance A", "Distance B", false},
        {SurveyPolar, "Distance", "Angle", false},
        {SurveyRectangular, "Distance A", "Distance B", false},
        {SurveyAzimuth, "Distance", "Azimuth", true},
        {SurveyInverseAzimuth, "Distance", "Azimuth", true},
        {SurveyPolar, "Distance", "Angle", false}, // back from azimuth
    };
    ASSERT_TRUE(survey.BuildPointSurveyPanel(&host));
    ASSERT_NE(Find("PointSurveyInputPanel"), nullptr);
    EXPECT_EQ(host.lastChild->name.GetText(), std::string("Add"));
    EXPECT_FALSE(Hidden("Set B point"));
    auto* method = FindAs<Survey::SurveyMethodInput>("Method");
    ASSERT_NE(method, nullptr);
    for (const Case& c : cases) {
        survey.SurveyParamA.SetText("1 2");
        survey.SurveyParamB.SetText("3 4");
        view.points.Add(Point {7, 7, 0});
        survey.EnumSurveyType.SetInt(c.method);
        EXPECT_TRUE(method->Change()) << c.method;
        EXPECT_STREQ(survey.SurveyParamA.label.GetText(), c.a);
        EXPECT_STREQ(survey.SurveyParamB.label.GetText(), c.b);
        EXPECT_STREQ(survey.SurveyParamA.GetText(), "");
        EXPECT_STREQ(survey.SurveyParamB.GetText(), "");
        EXPECT_EQ(view.points.GetCount(), 0);
        EXPECT_EQ(view.azimuth, c.azimuth) << c.method;
        EXPECT_EQ(Find("Set A point")->sizeSpec, c.azimuth ? 100 : 50) << c.method;
        EXPECT_EQ(Hidden("Set B point"), c.azimuth) << c.method;
        EXPECT_EQ(Hidden("Side"), c.azimuth) << c.method;

        // A panel built while the method is chosen looks the same.
        EditorHost fresh;
        ASSERT_TRUE(survey.BuildPointSurveyPanel(&fresh));
        EXPECT_EQ(fresh.FindByName("Set A point")->sizeSpec, c.azimuth ? 100 : 50);
        EXPECT_EQ((fresh.FindByName("Side")->flags & ControlFlag::Hidden) != 0, c.azimuth);
    }
}

TEST_F(SurveyPanel, BaselineFromTheReceiver)
{
    ASSERT_TRUE(survey.BuildPointSurveyPanel(&host));
    auto* setA = FindAs<Survey::SetBaseLineGnssButton>("Set A point");
    auto* setB = FindAs<Survey::SetBaseLineGnssButton>("Set B point");
    ASSERT_TRUE(setA && setB);

    EXPECT_FALSE(setA->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "No GNSS position!");

    view.gnss = Point {1000, 2000, 150};
    view.a = view.b = Point {};
    survey.EnumSurveyType.SetInt(SurveyAzimuth);
    EXPECT_TRUE(setA->Click(0, 0));
    EXPECT_DOUBLE_EQ(view.a.x, 1000);
    EXPECT_DOUBLE_EQ(view.a.z, 150);
    EXPECT_DOUBLE_EQ(view.b.x, 1000);
    EXPECT_DOUBLE_EQ(view.b.y, 2050);
    EXPECT_DOUBLE_EQ(view.b.z, 150);

    survey.EnumSurveyType.SetInt(SurveyPolar);
    view.gnss = Point {5, 6, 7};
    EXPECT_TRUE(setB->Click(0, 0));
    EXPECT_DOUBLE_EQ(view.a.x, 1000);
    EXPECT_DOUBLE_EQ(view.b.x, 5);
    EXPECT_DOUBLE_EQ(view.b.y, 6);
    EXPECT_EQ(view.points.GetCount(), 0); // not recomputed here
}

TEST_F(SurveyPanel, ParametersOpenTheEditorOnlyWithABaseline)
{
    ASSERT_TRUE(survey.BuildPointSurveyPanel(&host));
    auto* input = FindAs<Survey::PointSurveyParamInput>("Angle A");
    ASSERT_NE(input, nullptr);
    view.a = Point {};
    EXPECT_FALSE(input->Click(1, 1));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("No baseline!"), std::string("Please draw a baseline!")));
    EXPECT_EQ(host.asked, nullptr);

    view.a = Point {10, 0, 0};
    view.b = Point {110, 0, 0};
    EXPECT_TRUE(input->Click(1, 1));
    EXPECT_EQ(host.asked, input);

    // An edited list recomputes the points and redraws.
    survey.EnumSurveyType.SetInt(SurveyRectangular);
    survey.SurveyParamA.SetText("30 40");
    survey.SurveyParamB.SetText("5");
    EXPECT_TRUE(input->Change());
    ASSERT_EQ(view.points.GetCount(), 1);
    EXPECT_DOUBLE_EQ(view.points[0].x, 40);
    EXPECT_DOUBLE_EQ(view.points[0].y, 5);
}

TEST_F(SurveyPanel, ResetAsksFirst)
{
    Panel root;
    Panel* side = root.AddPanel(new Panel, 0, "RightPanel", 5, true, false, false);
    ASSERT_TRUE(survey.BuildPointSurveyPanel(side));
    auto* reset = dynamic_cast<Survey::ResetButton*>(root.FindByName("Reset values"));
    ASSERT_NE(reset, nullptr);
    survey.EnumSurveyType.SetInt(SurveyRectangular);
    survey.SurveyParamA.SetText("1");
    survey.SurveyParamB.SetText("2");
    view.points.Add(Point {1, 2, 0});

    ASSERT_TRUE(reset->Click(0, 0));
    auto* confirm = dynamic_cast<Survey::ResetButton::ResetConfirmPanel*>(root.lastChild);
    ASSERT_NE(confirm, nullptr);
    EXPECT_STREQ(confirm->title.GetText(), "Reset values");
    EXPECT_TRUE(confirm->PressCancel());
    EXPECT_STREQ(survey.SurveyParamA.GetText(), "1");
    EXPECT_EQ(view.points.GetCount(), 1);
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_STREQ(survey.SurveyParamA.GetText(), "");
    EXPECT_STREQ(survey.SurveyParamB.GetText(), "");
    EXPECT_EQ(view.points.GetCount(), 0);
}

TEST_F(SurveyPanel, DivisionOfThePickedLine)
{
    LayerVector* roads = AddLayer(new LayerVector, GeometryLine);
    Record r;
    roads->table.Populate(r);
    r.geometry = LineOf({{0, 0, 0}, {100, 0, 0}});
    ASSERT_TRUE(roads->table.AddRecord(r, WriteLoad));

    // Nothing picked: the panel is built, the division is not.
    EXPECT_FALSE(survey.BuildDividePanel(&host));
    ASSERT_NE(host.FindByName("DivideInputPanel"), nullptr);
    host.DeleteChildren();

    view.picked = roads;
    view.pickedRecord = 0;
    survey.EnumDivideType.SetInt(DivideSections);
    survey.UpdateDivideProp();
    survey.DivideParam.SetText("4");
    view.points.Add(Point {9, 9, 0});
    ASSERT_TRUE(survey.BuildDividePanel(&host));
    ASSERT_EQ(view.points.GetCount(), 3);
    EXPECT_DOUBLE_EQ(view.points[1].x, 50);
    EXPECT_EQ(view.draws, 0);

    auto* method = FindAs<Survey::DivideMethodInput>("Method");
    auto* param = dynamic_cast<Survey::DivideParamInput*>(FindAs<Panel>("DivideInputPanel")->lastChild);
    ASSERT_TRUE(method && param);
    survey.EnumDivideType.SetInt(DivideEqualLengths);
    EXPECT_TRUE(method->Change());
    EXPECT_EQ(view.points.GetCount(), 0);
    EXPECT_STREQ(param->name.GetText(), "Number"); // named when built
    survey.DivideParam.SetText("30");
    EXPECT_TRUE(param->Change());
    ASSERT_EQ(view.points.GetCount(), 3);
    EXPECT_DOUBLE_EQ(view.points[2].x, 90);

    // A pick that no longer reads changes nothing.
    view.pickedRecord = 5;
    EXPECT_FALSE(param->Change());
    EXPECT_EQ(view.points.GetCount(), 3);
}

// Add over the layer kinds and refusals: what is stored, saved and kept.
TEST_F(SurveyPanel, AddStoresPointsInTheCoGoLayer)
{
    struct Case {
        const char* what;
        int geomType;
        bool editable;
        bool needsBaseline;
        Point baseA;
        int points;
        bool result;
        int stored;
        int saves;
        bool cleared;
        const char* message;
    } cases[] = {
        {"point layer", GeometryPoint, true, true, {1, 0, 0}, 2, true, 2, 1, true, nullptr},
        {"division without baseline", GeometryPoint, true, false, {}, 2, true, 2, 1, true, nullptr},
        {"empty list", GeometryPoint, true, true, {1, 0, 0}, 0, true, 0, 1, true, nullptr},
        {"line layer", GeometryLine, true, true, {1, 0, 0}, 2, false, 0, 0, false, "Not enough vertices!"},
        {"area layer", GeometryArea, true, true, {1, 0, 0}, 1, false, 0, 0, false, "Not enough vertices!"},
        {"not editable", GeometryPoint, false, true, {1, 0, 0}, 2, false, 0, 0, false, "Layer is not editable!"},
        {"no baseline", GeometryPoint, true, true, {}, 2, false, 0, 0, false, "No baseline!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerVector* layer = AddLayer(new LayerVector, c.geomType);
        layer->Edit.SetInt(c.editable);
        SetCogoLayer(layer);
        view.a = c.baseA;
        view.points.Clear();
        for (int k = 0; k < c.points; ++k)
            view.points.Add(Point {30.0 + k, 5.0, 0});
        survey.SurveyParamA.SetText("30 31");
        survey.SurveyParamB.SetText("5 5");
        core.savedLayers.clear();
        view.renders = 0;
        int logs = LogCount();

        Survey::AddPointButton add(&survey, c.needsBaseline);
        EXPECT_EQ(add.Click(0, 0), c.result);
        std::vector<Point> stored = Stored(layer);
        ASSERT_EQ(int(stored.size()), c.stored);
        for (int k = 0; k < c.stored; ++k)
            EXPECT_DOUBLE_EQ(stored[k].x, 30.0 + k);
        EXPECT_EQ(int(core.savedLayers.size()), c.saves);
        EXPECT_EQ(view.points.GetCount(), c.cleared ? 0 : c.points);
        EXPECT_STREQ(survey.SurveyParamA.GetText(), c.cleared ? "" : "30 31");
        EXPECT_EQ(view.renders, c.cleared ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(NewestLog().first, c.message);
            // The line and area refusals come once per point.
            if (c.geomType != GeometryPoint) {
                EXPECT_EQ(LogCount() - logs, c.points);
            }
        }
    }
    SetCogoLayer(nullptr);
    Survey::AddPointButton add(&survey, false);
    EXPECT_FALSE(add.Click(0, 0));
}

TEST_F(SurveyPanel, AddShowsTheMethodIcon)
{
    Survey::AddPointButton add(&survey, true);
    for (int method : {SurveyAngleIntersection, SurveyInverseAzimuth}) {
        survey.EnumSurveyType.SetInt(method);
        add.Draw(nullptr);
        EXPECT_EQ(add.id, method == SurveyAngleIntersection ? 62 : 66);
    }
}

// Into a shapefile, read back by ogrinfo.
TEST_F(SurveyPanel, AddWritesTheShapefile)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_survey_add_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "cogo.shp").string();
    auto* shp = new VectorShpDbf;
    shp->Coordinates3d.SetInt(0);
    shp->Source.SetText(path.c_str());
    AddLayer(shp, GeometryPoint);
    SetCogoLayer(shp);
    core.onSave = [](LayerVector* layer) { return layer->Save(); };

    view.a = Point {1000, 0, 0};
    view.b = Point {1100, 0, 0};
    survey.EnumSurveyType.SetInt(SurveyRectangular);
    survey.SurveyParamA.SetText("30 60");
    survey.SurveyParamB.SetText("5 -5");
    survey.SurveyParamSide.SetInt(1);
    ASSERT_TRUE(survey.DrawSurveyPoints());
    Survey::AddPointButton add(&survey, true);
    ASSERT_TRUE(add.Click(0, 0)) << NewestLog().first << " " << NewestLog().second;
    EXPECT_EQ(core.savedLayers.size(), 1u);

    std::string info;
    if (FILE* pipe = popen(("ogrinfo -al -q '" + path + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            info.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_NE(info.find("POINT (1030 5)"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT (1060 -5)"), std::string::npos) << info;
    fs::remove_all(dir);
}
