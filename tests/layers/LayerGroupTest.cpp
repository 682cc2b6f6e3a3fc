// The layer tree: order, ownership, searches and the map's fallbacks.
#include "ProjectTestSupport.h"

#include "layers/LayerCloud.h"

#include "coords/Grid.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

std::vector<std::string> g_drawn;

class DrawnLayer : public LayerVector {
public:
    DrawnLayer(const char* name, int code = TypeVectorMap, int geometry = 1)
    {
        Name.SetText(name);
        type = code;
        geomType = geometry;
    }
    int Draw(Canvas*) override
    {
        g_drawn.push_back(Name.GetText());
        return 1;
    }
};

class LayerGroupTest : public ProjectTest {};

TEST_F(LayerGroupTest, DrawsFromTheBottomOfTheListUpAndOnlyOnTheMainThread)
{
    LayerGroup group;
    group.Append(new DrawnLayer("A"));
    group.Append(new DrawnLayer("B"));
    auto* hidden = new DrawnLayer("C");
    hidden->Visible.SetInt(0);
    group.Append(hidden);
    Canvas canvas;
    g_drawn.clear();
    EXPECT_EQ(group.Draw(&canvas), 2);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"B", "A"}));

    // From any other thread both only ask for a redraw.
    g_drawn.clear();
    Map map;
    map.Append(new DrawnLayer("M"));
    int results[2] = {-1, -1};
    std::thread worker([&] {
        results[0] = group.Draw(&canvas);
        results[1] = map.Draw(&canvas);
    });
    worker.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(core.Count("ScheduleRedraw"), 2);
    EXPECT_FALSE(MapDrawing().load());
}

TEST_F(LayerGroupTest, InsertMoveAndDeleteKeepParentsAndEditPointers)
{
    LayerGroup group;
    auto* a = new DrawnLayer("A");
    auto* b = new DrawnLayer("B");
    group.Append(a);
    group.Append(b);
    auto* c = new DrawnLayer("C");
    EXPECT_TRUE(group.Insert(c, 0));
    EXPECT_EQ(group.GetAt(0), c);
    EXPECT_EQ(c->parent, &group);
    auto* d = new DrawnLayer("D");
    EXPECT_FALSE(group.Insert(d, 5));
    EXPECT_EQ(group.GetAt(3), d);

    group.MoveLayer(c, -1);
    EXPECT_EQ(group.GetAt(0), c);
    group.MoveLayer(c, 2);
    EXPECT_EQ(group.GetAt(2), c);

    auto* sub = new LayerGroup();
    auto* deep = new DrawnLayer("Deep");
    sub->Append(deep);
    group.Append(sub);
    EXPECT_EQ(group.FindLayer(static_cast<const Layer*>(deep)), 4);

    SetDrawLayer(a);
    SetGisLayer(deep);
    SetManagerGroup(sub);
    EXPECT_TRUE(group.Delete(a));
    EXPECT_EQ(EditLayers().drawLayer, nullptr);
    EXPECT_TRUE(group.Delete(group.GetCount() - 1));
    EXPECT_EQ(EditLayers().gisLayer, nullptr);
    EXPECT_EQ(EditLayers().managerGroup, nullptr);
    EXPECT_FALSE(group.Delete(7));
    EXPECT_FALSE(group.Delete(static_cast<Layer*>(nullptr)));
}

TEST_F(LayerGroupTest, FindsByNameIdAndSourceThroughSubgroups)
{
    LayerGroup group;
    auto* sub = new LayerGroup();
    auto* roads = new DrawnLayer("Roads");
    roads->Source.SetText("/data/roads.map");
    sub->Append(roads);
    group.Append(new DrawnLayer("Rivers"));
    group.Append(sub);
    auto* privateGroup = new LayerGroup();
    privateGroup->type = TypeLayerGroupPrivate;
    privateGroup->Append(new DrawnLayer("Secret"));
    group.Append(privateGroup);

    EXPECT_EQ(group.FindLayer("ROADS"), roads);
    EXPECT_EQ(group.FindLayerByGuid(roads->ID.GetText()), roads);
    EXPECT_EQ(group.FindLayerSource("/DATA/roads.map"), roads);
    EXPECT_EQ(group.FindLayer("Secret"), nullptr);
    EXPECT_EQ(group.FindLayer("missing"), nullptr);
}

TEST_F(LayerGroupTest, EnumeratesByClassAndGeometry)
{
    LayerGroup group;
    group.Append(new DrawnLayer("line", TypeVectorMap, 2));
    group.Append(new DrawnLayer("area", TypeVectorMap, 3));
    auto* sub = new LayerGroup();
    sub->Append(new DrawnLayer("multi", TypeVectorShp, 4));
    sub->Append(new DrawnLayer("table", TypeTableTab, 0));
    group.Append(sub);
    group.Append(new DrawnLayer("tif", TypeRasterTif, 16));

    Array<Layer*> out;
    EXPECT_EQ(group.EnumLayers(&out, TypeLayerVector, 2, false), 2);
    EXPECT_STREQ(out[0]->Name.GetText(), "line");
    EXPECT_STREQ(out[1]->Name.GetText(), "multi");
    out.Clear();
    EXPECT_EQ(group.EnumLayers(&out, TypeLayerTable, 0, false), 1);
    out.Clear();
    EXPECT_EQ(group.EnumLayers(&out, TypeLayerGroup, 0, false), 1);
    out.Clear();
    EXPECT_EQ(group.EnumLayers(&out, TypeLayerAll, 0, false), 5);

    sub->GetAt(0)->LastRefreshTime.SetReal(5);
    group.GetAt(3)->LastRefreshTime.SetReal(5); // a raster never counts
    out.Clear();
    EXPECT_EQ(group.EnumLayers(&out), 1);
}

TEST_F(LayerGroupTest, CopyRightOfVisibleLayersOnly)
{
    LayerGroup group;
    auto* a = new DrawnLayer("a");
    a->CopyRight.SetText("A");
    auto* sub = new LayerGroup();
    auto* b = new DrawnLayer("b");
    b->CopyRight.SetText("B");
    sub->Append(b);
    auto* hidden = new DrawnLayer("c");
    hidden->CopyRight.SetText("C");
    hidden->Visible.SetInt(0);
    group.Append(a);
    group.Append(sub);
    group.Append(hidden);
    String out;
    group.GetCopyRight(&out);
    EXPECT_EQ(std::string(out.GetText()), std::string(Translation::Lookup("CopyRight: ")) + "A - B");
}

TEST_F(LayerGroupTest, RootBoundFallsBackOnTheGrid)
{
    Map geographic;
    geographic.projection.grid.projectionType = ProjGeographic;
    geographic.CalcBound(0);
    EXPECT_EQ(std::vector<double>(geographic.bound, geographic.bound + 4), (std::vector<double>{-180, -90, 180, 90}));

    Map projected;
    projected.projection.SetDefault();
    projected.projection.grid.westBound = projected.projection.grid.southBound = 0;
    projected.projection.grid.eastBound = projected.projection.grid.northBound = 0;
    projected.CalcBound(0);
    EXPECT_EQ(std::vector<double>(projected.bound, projected.bound + 4),
        (std::vector<double>{-100000, -50000, 100000, 50000}));

    // A subgroup without children keeps its zero bound: no fallback.
    LayerGroup group;
    auto* sub = new LayerGroup();
    group.Append(sub);
    sub->CalcBound(0);
    EXPECT_EQ(sub->bound[2], 0);
}

TEST_F(LayerGroupTest, DeleteWaitsForAReaderOfTheTree)
{
    LayerGroup group;
    group.Append(new DrawnLayer("A"));
    std::atomic<bool> reading{false};
    std::atomic<bool> release{false};
    std::atomic<bool> stillThere{false};
    std::thread reader([&] {
        LayerTreeReader hold;
        Array<Layer*> out;
        group.EnumLayers(&out, TypeLayerAll, 0, false);
        reading = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The layer is still alive while the reader holds the tree.
        stillThere = std::string(out[0]->Name.GetText()) == "A";
    });
    while (!reading)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread remover([&] { group.Delete(0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(group.GetCount(), 1);
    release = true;
    reader.join();
    remover.join();
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(group.GetCount(), 0);
}

// A reader walking the tree (as the WFS reload does) never sees a list that
// is growing or being reordered: insert, append and move wait for it.
TEST_F(LayerGroupTest, ChangesOfTheListWaitForReaders)
{
    LayerGroup root;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    int walks = 0;
    int torn = 0;
    std::thread reader([&] {
        while (!finished) {
            {
                LayerTreeReader hold;
                Array<Layer*> out;
                root.EnumLayers(&out, TypeLayerAll, 0, false);
                std::set<Layer*> seen;
                for (Layer* layer : out) {
                    // A list caught half rotated holds one layer twice.
                    if (!layer || !seen.insert(layer).second || !layer->parent)
                        ++torn;
                }
                ++walks;
            }
            started = true;
            // Room for the writer between two walks.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    while (!started)
        std::this_thread::yield();
    for (int round = 0; round < 60; ++round) {
        auto* group = new LayerGroup();
        ASSERT_TRUE(root.Append(group));
        for (int k = 0; k < 48; ++k) {
            auto* child = new LayerGroup();
            if (k % 2)
                group->Append(child);
            else
                group->Insert(child, 0);
        }
        for (int k = 0; k < 24; ++k)
            group->MoveLayer(group->GetAt(group->GetCount() - 1), -(group->GetCount() - 1));
        root.Delete(group);
    }
    finished = true;
    reader.join();
    EXPECT_GT(walks, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(root.GetCount(), 0);
}

TEST_F(LayerGroupTest, DeepTreesAreErasedWithoutDeadlock)
{
    auto* top = new LayerGroup();
    LayerGroup* at = top;
    for (int k = 0; k < 50; ++k) {
        auto* next = new LayerGroup();
        at->Append(next);
        at = next;
    }
    at->Append(new DrawnLayer("leaf"));
    SetDrawLayer(static_cast<LayerVector*>(at->GetAt(0)));
    LayerGroup root;
    root.Append(top);
    root.Erase();
    EXPECT_EQ(root.GetCount(), 0);
    EXPECT_EQ(EditLayers().drawLayer, nullptr);
}

TEST_F(LayerGroupTest, SavingMarkingAndCloudPreparationWalkTheTree)
{
    Map map;
    auto* top = new FakeVector();
    auto* sub = new LayerGroup();
    auto* below = new FakeVector();
    sub->Append(below);
    map.Append(top);
    map.Append(sub);
    top->Source.SetText(Path("top.map").c_str());
    below->Source.SetText(Path("below.map").c_str());
    FakeVector::failSave = true;
    EXPECT_FALSE(map.SaveVectorLayers());
    FakeVector::failSave = false;
    EXPECT_TRUE(map.SaveVectorLayers());
    EXPECT_EQ(top->saves, 2);
    EXPECT_EQ(below->saves, 2);
    EXPECT_TRUE(below->table.fieldsChanged);

    top->marked = sub->marked = below->marked = true;
    map.LayerSelection();
    EXPECT_FALSE(top->marked);
    EXPECT_TRUE(sub->marked);
    EXPECT_FALSE(below->marked);
    sub->marked = below->marked = true;
    map.SelectLayers();
    EXPECT_FALSE(sub->marked || below->marked);

    below->geomType = 1;
    below->MeasureMode.SetInt(4);
    Array<Layer*> info;
    map.GetPointInfoLayers(&info);
    ASSERT_EQ(info.GetCount(), 1);
    EXPECT_EQ(info[0], below);

    std::string oldIds[] = {map.ID.GetText(), sub->ID.GetText(), below->ID.GetText()};
    map.OwnerUser.SetText("anna");
    below->LastRefreshTime.SetReal(9);
    UploadedLayerIds().Add(String("x"));
    EXPECT_TRUE(map.PrepareForCloud());
    EXPECT_STREQ(map.OwnerUser.GetText(), "");
    EXPECT_EQ(UploadedLayerIds().GetCount(), 0);
    EXPECT_NE(oldIds[0], map.ID.GetText());
    EXPECT_EQ(oldIds[1], sub->ID.GetText()); // groups below keep theirs
    EXPECT_NE(oldIds[2], below->ID.GetText());
    EXPECT_EQ(below->LastRefreshTime.GetReal(), 0);
}

} // namespace

TEST_F(LayerGroupTest, VerticesInAnAreaFromEveryVisibleVectorLayer)
{
    auto addPoints = [](LayerVector* layer, const char* geometry) {
        Record record;
        ASSERT_TRUE(layer->table.Populate(record));
        ASSERT_TRUE(record.geometry.FromText(geometry));
        ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
    };
    LayerGroup group;
    auto* top = new DrawnLayer("top", TypeVectorMap, 2);
    addPoints(top, "line:[1,1 5,5 20,20]");
    group.Append(top);
    auto* sub = new LayerGroup();
    auto* inner = new DrawnLayer("inner", TypeVectorMap, 2);
    addPoints(inner, "line:[2,8 30,30]");
    sub->Append(inner);
    group.Append(sub);
    auto* hidden = new DrawnLayer("hidden", TypeVectorMap, 2);
    addPoints(hidden, "line:[3,3 4,4]");
    hidden->ScaleMax.SetReal(100); // not shown at 1:1000
    hidden->ScaleMin.SetReal(10);
    group.Append(hidden);

    Geometry area, line, thin;
    ASSERT_TRUE(area.FromText("area:[0,0 10,0 10,10 0,10]"));
    ASSERT_TRUE(line.FromText("line:[0,0 10,10 0,10]"));
    ASSERT_TRUE(thin.FromText("area:[0,0 10,10]"));
    GeometryPart found;
    ASSERT_TRUE(group.SelectVerticesInArea(&area, &found, 1000));
    ASSERT_EQ(found.GetCount(), 3);
    EXPECT_EQ(found[0].x, 1);
    EXPECT_EQ(found[1].x, 5);
    EXPECT_EQ(found[2].x, 2);
    EXPECT_FALSE(group.SelectVerticesInArea(&line, &found, 1000));
    EXPECT_FALSE(group.SelectVerticesInArea(&thin, &found, 1000));
}
