#include "layers/Layer.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A layer that counts its bound computations and answers like a map.
class ProbeLayer : public Layer {
public:
    bool CalcBound(double) override
    {
        ++calcCount;
        bound[2] = 10;
        return true;
    }
    bool GetProjectPath(String* out) override
    {
        out->Set("/p/project.rvp");
        return true;
    }
    const char* GetMapId() override { return "map-id"; }

    int calcCount = 0;
};

} // namespace

TEST(Layer, ConstructionBuildsTheFifteenProperties)
{
    Layer layer;
    const struct {
        const char* name;
        int type;
        const char* label;
        const char* value;
    } expected[] = {
        {"ID", ValueString, "Layer ID", nullptr},
        {"Visible", ValueBool, "Visibility", "1"},
        {"Name", ValueString, "Layer name", "Layer1"},
        {"Info", ValueBool, "Information", "1"},
        {"Edit", ValueBool, "Editable", "0"},
        {"Snap", ValueBool, "Snapping", "0"},
        {"Export", ValueBool, "Export", "1"},
        {"Platform", ValueEnumByValue, "Platform", "0"},
        {"ExportGridEpsg", ValueInt, "Export target EPSG:", "0"},
        {"ScaleMin", ValueReal, "Scale Minimum 1:", "0"},
        {"ScaleMax", ValueReal, "Scale Maximum 1:", "0"},
        {"LastRefreshTime", ValueTime, "Last refresh time", "0"},
        {"RemoteFolderLink", ValueString, "Remote folder link", ""},
        {"CopyRight", ValueString, "Copyright information", ""},
        {"Locked", ValueBool, "Locked", "0"},
    };
    Property* p = layer.GetProperties();
    for (const auto& e : expected) {
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_STREQ(p->name.GetText(), e.name);
        EXPECT_EQ(p->type, e.type) << e.name;
        EXPECT_STREQ(p->label.GetText(), e.label);
        if (e.value) {
            EXPECT_EQ(TextOf(*p), e.value) << e.name;
        }
        p = p->next;
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(TextOf(layer.ID).size(), 35u); // "%08X-%08X-%08X-%08X"
    EXPECT_EQ(layer.RemoteFolderLink.textLimit, 512);
    ASSERT_EQ(layer.Platform.GetEnumCount(), 3);
    String name;
    EXPECT_STREQ(layer.Platform.GetEnumNameByValue(2, name).GetText(), "Mobile only");
    EXPECT_EQ(layer.type, 0);
    EXPECT_EQ(layer.geomType, 0);
    EXPECT_TRUE(layer.available);
    EXPECT_FALSE(layer.marked);
    EXPECT_EQ(layer.parent, nullptr);
    EXPECT_EQ(layer.listPosition, -1);

    Layer other;
    EXPECT_NE(TextOf(layer.ID), TextOf(other.ID));
}

TEST(Layer, SetPropertyMatchesNamesWithoutCaseAndKeepsTheKind)
{
    Layer layer;
    EXPECT_TRUE(layer.SetProperty("visible", "0"));
    EXPECT_EQ(layer.Visible.GetInt(), 0);
    EXPECT_TRUE(layer.SetProperty("NAME", "Roads"));
    EXPECT_EQ(TextOf(layer.Name), "Roads");
    EXPECT_TRUE(layer.SetProperty("ScaleMax", "abc"));
    EXPECT_EQ(layer.ScaleMax.type, ValueReal);
    EXPECT_EQ(layer.ScaleMax.GetReal(), 0);
    EXPECT_TRUE(layer.SetProperty("ScaleMin", ""));
    EXPECT_EQ(layer.ScaleMin.GetReal(), NoRealValue);
    EXPECT_FALSE(layer.SetProperty("NoSuchKey", "1"));
    EXPECT_FALSE(layer.SetProperty(nullptr, "1"));
}

TEST(Layer, BaseAnswersAndParentQuestions)
{
    Layer layer;
    EXPECT_EQ(layer.Draw(nullptr), 0);
    int y = 5;
    EXPECT_EQ(layer.DrawLegend(nullptr, 0, &y, 100, 10, 10), 0);
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(layer.CalcBound(0));
    EXPECT_FALSE(layer.Classify());
    EXPECT_FALSE(layer.GetInfo(nullptr, nullptr, 1000, 20, false));
    EXPECT_FALSE(layer.Find("x", nullptr, 0));
    EXPECT_FALSE(layer.Select(1));
    EXPECT_EQ(layer.Snap(nullptr), 0);
    EXPECT_EQ(layer.GetClass(0), nullptr);
    EXPECT_FALSE(layer.Save());
    EXPECT_TRUE(layer.PrepareForCloud());
    EXPECT_FALSE(layer.Reload());
    EXPECT_EQ(layer.FindLayer("Layer1"), nullptr);
    EXPECT_EQ(layer.FindLayerByGuid(layer.ID.GetText()), nullptr);
    EXPECT_EQ(layer.GetGrid(), nullptr);
    String path;
    EXPECT_FALSE(layer.GetProjectPath(&path));
    EXPECT_EQ(layer.GetMapId(), nullptr);

    ProbeLayer map;
    Layer group;
    group.parent = &map;
    layer.parent = &group;
    EXPECT_TRUE(layer.GetProjectPath(&path));
    EXPECT_STREQ(path.GetText(), "/p/project.rvp");
    EXPECT_STREQ(layer.GetMapId(), "map-id");
}

TEST(Layer, GetBoundComputesOnlyWhileTheBoundIsZero)
{
    ProbeLayer layer;
    double* bound = layer.GetBound();
    EXPECT_EQ(bound, layer.bound);
    EXPECT_EQ(layer.calcCount, 1);
    EXPECT_EQ(bound[2], 10);
    layer.GetBound();
    EXPECT_EQ(layer.calcCount, 1);
}

TEST(Layer, VisibleAtScale)
{
    const struct {
        int visible;
        double scaleMin, scaleMax, scale;
        bool expected;
    } cases[] = {
        {1, 1000, 50000, 1000, true},
        {1, 1000, 50000, 50000, true},
        {1, 1000, 50000, 999, false},
        {1, 1000, 50000, 50001, false},
        {1, 0, 0, 1, true},
        {1, 0, 0, 1e9, true},
        {0, 0, 0, 1000, false},
        {1, -5, -5, 1000, true}, // negative bounds are no limits
        {1, 0, 500, 499, true},
        {1, 500, 0, 1e9, true},
    };
    for (const auto& c : cases) {
        Layer layer;
        layer.Visible.SetInt(c.visible);
        layer.ScaleMin.SetReal(c.scaleMin);
        layer.ScaleMax.SetReal(c.scaleMax);
        EXPECT_EQ(layer.IsVisibleAtScale(c.scale), c.expected)
            << c.scaleMin << ".." << c.scaleMax << " at " << c.scale << " visible " << c.visible;
    }
}

TEST(Layer, PlatformOfTheOutermostAncestorDecides)
{
    // own, parent, grandparent (-1: no such ancestor) and the answer
    const struct {
        int own, parent, grand;
        bool available;
    } cases[] = {
        {2, 1, -1, true},
        {1, 2, -1, false},
        {2, -1, -1, true}, // no parent: always available
        {2, 0, -1, false},
        {1, 0, 0, true},
        {0, 0, -1, true},
        {1, 1, 2, false}, // the outermost one wins
        {2, 2, 1, true},
        {2, 0, 1, true},
    };
    for (const auto& c : cases) {
        Layer grand;
        Layer parent;
        Layer layer;
        layer.Platform.SetInt(c.own);
        if (c.parent >= 0) {
            parent.Platform.SetInt(c.parent);
            layer.parent = &parent;
        }
        if (c.grand >= 0) {
            grand.Platform.SetInt(c.grand);
            parent.parent = &grand;
        }
        layer.available = !c.available;
        layer.UpdatePlatform();
        EXPECT_EQ(layer.available, c.available) << c.own << " in " << c.parent << " in " << c.grand;
    }
}

TEST(Layer, SortOrdersByTypeThenPosition)
{
    Layer layers[4];
    const int types[] = {5, 4, 4, 3};
    const int geoms[] = {1, 3, 2, 2};
    const int positions[] = {0, 2, 1, 3};
    Array<Layer*> list;
    for (int k = 0; k < 4; ++k) {
        layers[k].type = types[k];
        layers[k].geomType = geoms[k];
        layers[k].listPosition = positions[k];
        list.Add(&layers[k]);
    }
    list.Sort(0, 3, Layer::CompareByType);
    EXPECT_EQ(list[0], &layers[3]);
    EXPECT_EQ(list[1], &layers[2]); // type 4, position 1
    EXPECT_EQ(list[2], &layers[1]); // type 4, position 2
    EXPECT_EQ(list[3], &layers[0]);

    list.Sort(0, 3, Layer::CompareByGeomType);
    EXPECT_EQ(list[0], &layers[0]);
    EXPECT_EQ(list[1], &layers[2]); // geometry 2, position 1
    EXPECT_EQ(list[2], &layers[3]); // geometry 2, position 3
    EXPECT_EQ(list[3], &layers[1]);

    Layer* a = &layers[0];
    Layer* b = &layers[1];
    EXPECT_GT(Layer::CompareByType(&a, &b), 0);
    b->listPosition = -1;
    EXPECT_EQ(Layer::CompareByType(&a, &b), 0);
    EXPECT_EQ(Layer::CompareByType(&b, &a), 0);
    EXPECT_EQ(Layer::CompareByGeomType(&a, &b), 0);
}
