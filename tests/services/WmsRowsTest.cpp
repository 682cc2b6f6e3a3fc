// The rows of a WMS layer's capability tree and their tri-state checks.
#include <gtest/gtest.h>

#include "services/RasterWms.h"
#include "services/WmsRows.h"
#include "ui/ControlHarness.h"
#include "gfx/FontTestUtil.h"

namespace {

WMSLayerItem* Node(const char* name, const char* title)
{
    auto* node = new WMSLayerItem;
    node->Name.Set(name);
    node->Title.Set(title);
    return node;
}

// The last child of parent, appended.
WMSLayerItem* AddChild(WMSLayerItem* parent, const char* name, const char* title)
{
    WMSLayerItem** slot = &parent->FirstChild;
    while (*slot)
        slot = &(*slot)->Next;
    return *slot = Node(name, title);
}

// A tree freed as the layer frees it.
struct Tree {
    ~Tree() { root->DeleteTree(); }
    WMSLayerItem* root = Node("", "Service");
};

TEST(WmsRows, GroupSelectionAndTriStateAcrossLevels)
{
    UseShippedFonts();
    Tree tree;
    WMSLayerItem* root = tree.root;
    WMSLayerItem* group = AddChild(root, "roads", "Roads");
    WMSLayerItem* a = AddChild(group, "a", "");
    AddChild(group, "b", "Minor roads");
    AddChild(root, "empty", "Empty group");
    HarnessRoot window(400, 400, 64);
    Panel* left = window.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, false);
    ASSERT_TRUE(FillWmsRows(*left, root));
    window.Frame();
    WmsLayerContent* top = static_cast<WmsLayerContent*>(left->firstChild);
    // Levels open in place over the previous one, in front of its rows.
    EXPECT_STREQ(top->name.GetText(), "Service");
    EXPECT_EQ(top->secondIcon, 1);

    // Open the service, then the road group.
    EXPECT_TRUE(top->Click(5, 5));
    window.Frame();
    Panel* level = static_cast<Panel*>(left->firstChild);
    EXPECT_STREQ(level->name.GetText(), "ServicePanel");
    Panel* list = static_cast<Panel*>(level->FindByName("ServicePanelSub"));
    ASSERT_NE(list, nullptr);
    WmsLayerContent* roads = static_cast<WmsLayerContent*>(list->firstChild);
    WmsLayerContent* emptyRow = static_cast<WmsLayerContent*>(roads->next);
    EXPECT_EQ(roads->id, 38);
    EXPECT_EQ(emptyRow->id, 39); // no children: a leaf

    // Selecting the group selects its leaves.
    EXPECT_TRUE(roads->Click(roads->width - 2, 5));
    EXPECT_TRUE(a->Selected);
    EXPECT_EQ(roads->secondIcon, 9);
    EXPECT_EQ(top->stale, 1);
    top->Draw(&window.canvas);
    EXPECT_EQ(top->secondIcon, 96); // the other top-level leaf is still clear
    EXPECT_TRUE(emptyRow->Click(emptyRow->width - 2, 5));
    EXPECT_EQ(WmsCheckIcon(*root), 9);

    EXPECT_TRUE(roads->Click(5, 5));
    window.Frame();
    Panel* roadLevel = static_cast<Panel*>(left->firstChild);
    EXPECT_STREQ(roadLevel->name.GetText(), "roadsPanel");
    WmsLayerContent* leafA = static_cast<WmsLayerContent*>(
        static_cast<Panel*>(roadLevel->FindByName("roadsPanelSub"))->firstChild);
    EXPECT_STREQ(leafA->name.GetText(), "a"); // no title: shown by its name
    EXPECT_EQ(leafA->id, 39);
    EXPECT_FALSE(leafA->Click(5, 5)); // a leaf opens nothing
    EXPECT_TRUE(leafA->Click(leafA->width - 2, 5));
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(roads->stale, 1);
    roads->Draw(&window.canvas);
    EXPECT_EQ(roads->secondIcon, 96);
}

TEST(WmsRows, EmptyTreeIsRefusedWithAMessage)
{
    HarnessRoot window(200, 200, 64);
    EXPECT_FALSE(FillWmsRows(window, nullptr));
    EXPECT_EQ(window.firstChild, nullptr);
}

} // namespace
