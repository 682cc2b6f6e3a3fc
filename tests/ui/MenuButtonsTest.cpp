// Context menus, level-shaded rows and the modal and tabbed demonstrations,
// driven in the headless harness.
#include <gtest/gtest.h>

#include "ControlHarness.h"
#include "gfx/FontTestUtil.h"
#include "ui/widgets/MenuButtons.h"

namespace {

constexpr int B = 64;

class ThreeEntryMenu : public ContextMenuButton {
public:
    bool BuildMenu() override
    {
        SharedPopupPanel()->DeleteChildren();
        if (!entries)
            return false;
        for (const char* n : { "Copy", "Sort", "Filter" })
            SharedPopupPanel()->Add(new Content, 0, n, 1);
        return true;
    }
    bool entries = true;
};

TEST(ContextMenu, OpensBesideTheButtonWithoutDimming)
{
    UseShippedFonts();
    HarnessRoot root(800, 400, B);
    Panel* bar = root.AddPanel(new Panel, 0, "Bar", 1, false, false, true);
    ThreeEntryMenu* left = static_cast<ThreeEntryMenu*>(
        bar->AddButton(new ThreeEntryMenu, 0, "Table", 50, "Trees", 0, nullptr, 0, 1));
    ThreeEntryMenu* right = static_cast<ThreeEntryMenu*>(
        bar->AddButton(new ThreeEntryMenu, 0, "Table", 50, "Roads", 0, nullptr, 0, 1));
    root.Frame();
    left->Press(left->width - 2, 5);
    EXPECT_EQ(left->menuPressed, 1);
    left->Release(0, 0);
    EXPECT_EQ(left->menuPressed, 0);
    left->Press(2, 5);
    EXPECT_EQ(left->menuPressed, 0);

    EXPECT_TRUE(left->OpenMenuPanel(10, 5));
    Panel* menu = SharedPopupPanel();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent, &root);
    EXPECT_EQ(menu->sizeSpec, (4 << 8) + 3);
    EXPECT_TRUE(menu->flags & ControlFlag::NoDim);
    EXPECT_TRUE(menu->flags & ControlFlag::Popup);
    EXPECT_EQ(root.storedX, 10 + left->x + B);
    EXPECT_EQ(root.storedY, 5 + left->y);
    menu->Close(false, true);

    EXPECT_TRUE(right->OpenMenuPanel(10, 5));
    EXPECT_EQ(root.storedX, 10 + right->x - 4 * B);
    root.Frame();
    SharedPopupPanel()->Close(false, true);

    right->entries = false;
    EXPECT_FALSE(right->OpenMenuPanel(10, 5));
    EXPECT_EQ(SharedPopupPanel()->parent, nullptr);
    delete SharedPopupPanel();
}

TEST(MultiLevelItemContent, ShadeFollowsTheLevel)
{
    struct Case {
        uint32_t slot;
        int values[3];
        int slots[3];
    } cases[] = { { 0xFF646464, { 100, 128, 156 }, { 7, 7, 7 } },
        { 0xFFC8C8C8, { 200, 172, 144 }, { 3, 7, 7 } }, { 0xFF3264C8, { 200, 172, 144 }, { 3, 7, 7 } } };
    Canvas canvas;
    for (const Case& k : cases) {
        canvas.colorSlots[SlotButtonBox] = k.slot;
        MultiLevelItemContent row;
        for (int level = 0; level < 3; ++level) {
            row.SetLevel(level, &canvas);
            const uint32_t bg = row.background;
            const int v = std::max({ int((bg >> 16) & 0xFF), int((bg >> 8) & 0xFF), int(bg & 0xFF) });
            EXPECT_NEAR(v, k.values[level], 1) << std::hex << k.slot << " level " << level;
            EXPECT_EQ(row.textSlot, k.slots[level]);
        }
    }
}

TEST(PanelOpenButton, ModalAndTabbedDemonstrations)
{
    UseShippedFonts();
    HarnessRoot root(600, 600, B);
    Panel* left = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, false);
    PanelOpenButton* modal = static_cast<PanelOpenButton*>(
        left->AddButton(new PanelOpenButton, 0, "Modal", 1, "", 0, nullptr, 0, 1));
    PanelOpenButton* tabbed = static_cast<PanelOpenButton*>(
        left->AddButton(new PanelOpenButton, 0, "Tabs", 1, "", 1, nullptr, 0, 1));
    root.Frame();
    EXPECT_TRUE(modal->Click(0, 0));
    Control* opened = root.FindByName("TestModalPanel");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->flags & ControlFlag::Popup);
    static_cast<Panel*>(opened)->Destroy(false, true);

    EXPECT_TRUE(tabbed->Click(0, 0));
    root.Frame();
    ASSERT_NE(tabbed->tabHost, nullptr);
    EXPECT_EQ(left->firstChild, root.FindByName("TestMainPanel"));
    Panel* tabs = static_cast<Panel*>(root.FindByName("TabButtonPanel"));
    Button* third = static_cast<Button*>(tabs->lastChild);
    EXPECT_STREQ(third->name.GetText(), "Tab-3");
    EXPECT_TRUE(third->Click(0, 0));
    EXPECT_EQ(tabbed->selectedTab, 2);
    root.Frame();
    EXPECT_GT(tabbed->tabHost->scrollOffset, 0);
    ASSERT_NE(root.FindByName("TabPanel2_Toolbar"), nullptr);
    EXPECT_NE(root.FindByName("Teszt 3 / 5"), nullptr);

    PanelOpenButton::TabButton orphan;
    EXPECT_FALSE(orphan.Click(0, 0));
}

} // namespace
