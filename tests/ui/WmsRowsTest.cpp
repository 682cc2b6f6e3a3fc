// The rows of a WMS capability tree and their tri-state checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "FontTestUtil.h"
#include "ui/widgets/WmsRows.h"

namespace {

struct Node : WmsNode {
    Node(const char* n, const char* t)
        : name(n)
        , title(t)
    {
    }
    const char* GetName() const override { return name.c_str(); }
    const char* GetTitle() const override { return title.c_str(); }
    WmsNode* FirstChild() const override { return children.empty() ? nullptr : children[0].get(); }
    WmsNode* NextSibling() const override { return next; }
    bool IsSelected() const override { return selected; }
    void Select(bool state) override
    {
        selected = state;
        for (auto& c : children)
            c->Select(state);
    }
    Node* AddChild(const char* n, const char* t)
    {
        children.push_back(std::make_unique<Node>(n, t));
        if (children.size() > 1)
            children[children.size() - 2]->next = children.back().get();
        return children.back().get();
    }
    std::string name, title;
    std::vector<std::unique_ptr<Node>> children;
    Node* next = nullptr;
    bool selected = false;
};

TEST(WmsRows, GroupSelectionAndTriStateAcrossLevels)
{
    UseShippedFonts();
    Node root("", "Service");
    Node* group = root.AddChild("roads", "Roads");
    Node* a = group->AddChild("a", "");
    group->AddChild("b", "Minor roads");
    Node* empty = root.AddChild("empty", "Empty group");
    (void)empty;
    HarnessRoot window(400, 400, 64);
    Panel* left = window.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, false);
    ASSERT_TRUE(FillWmsRows(*left, &root));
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
    EXPECT_TRUE(a->selected);
    EXPECT_EQ(roads->secondIcon, 9);
    EXPECT_EQ(top->stale, 1);
    top->Draw(&window.canvas);
    EXPECT_EQ(top->secondIcon, 96); // the other top-level leaf is still clear
    EXPECT_TRUE(emptyRow->Click(emptyRow->width - 2, 5));
    EXPECT_EQ(WmsCheckIcon(root), 9);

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
    EXPECT_FALSE(a->selected);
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
