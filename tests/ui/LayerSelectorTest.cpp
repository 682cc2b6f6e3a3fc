// Layer selectors against a recording layer tree: which layers are listed
// and how, what a choice changes, and the message when nothing qualifies.
#include <mutex>
#include <string>
#include <vector>

#include "PickerFixture.h"
#include "foundation/LogWriter.h"
#include "ui/widgets/LayerSelectorButton.h"

namespace {

struct FakeLayer {
    std::string name;
    int type;
    int geometry;
    int group; // 0 directly in the source, else a sub group
    int visible, info, edit;
    bool filtered;
    bool coordinates;
};

// The toolkit only passes layer pointers around; the tree casts them back.
Layer* AsLayer(FakeLayer* f)
{
    return reinterpret_cast<Layer*>(f);
}
const FakeLayer* Fake(const Layer* l)
{
    return reinterpret_cast<const FakeLayer*>(l);
}

class RecordingTree : public LayerTree {
public:
    void EnumLayers(LayerGroup* source, int typeClass, int geometryFilter, Array<Layer*>& out) override
    {
        calls.push_back("Enum " + std::to_string(typeClass) + " " + std::to_string(geometryFilter));
        EXPECT_EQ(source, Source());
        for (FakeLayer& f : layers) {
            bool vector = (f.type >= 4 && f.type <= 11) || f.type == 42;
            bool table = f.type >= 24 && f.type <= 28;
            bool take = false;
            if (typeClass == 3)
                take = (vector && (geometryFilter == 0 || f.geometry == geometryFilter || f.geometry == 4))
                    || (table && f.coordinates && (geometryFilter == 0 || geometryFilter == 1));
            else if (typeClass == 23)
                take = table && !f.coordinates;
            else if (typeClass == 2)
                take = true;
            if (take)
                out.Add(AsLayer(&f));
        }
    }
    int GetType(const Layer* l) override { return Fake(l)->type; }
    int GetGeometryType(const Layer* l) override { return Fake(l)->geometry; }
    void GetName(const Layer* l, String& out) override { out.Set(Fake(l)->name.c_str()); }
    LayerGroup* GetParentGroup(const Layer* l) override
    {
        return Fake(l)->group ? reinterpret_cast<LayerGroup*>(&groupMarker) : Source();
    }
    void GetGroupName(const LayerGroup*, String& out) override { out.Set("Survey"); }
    int GetFlag(const Layer* l, Flag flag) override
    {
        const FakeLayer* f = Fake(l);
        return flag == Visible ? f->visible : flag == Info ? f->info : f->edit;
    }
    void SetFlag(Layer* l, Flag flag, int v) override
    {
        FakeLayer* f = const_cast<FakeLayer*>(Fake(l));
        (flag == Visible ? f->visible : flag == Info ? f->info : f->edit) = v;
        calls.push_back("Set " + f->name + " " + std::to_string(int(flag)) + "=" + std::to_string(v));
    }
    bool HasFilteredRecords(const Layer* l) override { return Fake(l)->filtered; }
    bool HasCoordinateFields(const Layer* l) override { return Fake(l)->coordinates; }
    const char* GetTypeShortName(int type) override { return type == 5 ? "SHP" : type == 27 ? "CSV" : "?"; }
    int GetTypeIcon(int type) override { return type == 5 ? 24 : 50; }
    void ScheduleRedraw() override { calls.push_back("Redraw"); }

    LayerGroup* Source() { return reinterpret_cast<LayerGroup*>(&sourceMarker); }

    std::vector<FakeLayer> layers;
    std::vector<std::string> calls;
    int sourceMarker = 0;
    int groupMarker = 0;
};

class CountingSelector : public LayerSelectorButton {
public:
    bool Change() override { return ++changes, true; }
    int changes = 0;
};

std::string NewestTitle()
{
    std::lock_guard<std::mutex> guard(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    return list.GetCount() ? list[list.GetCount() - 1]->title.GetText() : "";
}

class LayerSelectors : public PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        tree.layers = {
            { "Points", 5, 1, 0, 1, 1, 1, false, false },
            { "Lines", 5, 2, 1, 0, 1, 0, true, false },
            { "Wells", 27, 0, 0, 1, 0, 1, false, true },
            { "Owners", 25, 0, 0, 1, 1, 0, false, false },
        };
        SetLayerTree(&tree);
        selector = new CountingSelector;
        page->AddButton(selector, 86, "Survey layer", 1, "", 0, nullptr, 0, 1);
        surface.Layout();
    }
    void TearDown() override
    {
        SetLayerTree(nullptr);
        PickerTest::TearDown();
    }
    Panel* Popup() { return dynamic_cast<Panel*>(surface.FindByName("SelectLayerPanel")); }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        Panel* list = Popup() ? dynamic_cast<Panel*>(Popup()->FindByName("Layers")) : nullptr;
        for (Control* c = list ? list->firstChild : nullptr; c; c = c->next) {
            Button* b = static_cast<Button*>(c);
            rows.push_back(std::to_string(c->id) + " " + c->name.GetText() + " | " + b->secondText.GetText());
        }
        return rows;
    }
    RecordingTree tree;
    CountingSelector* selector = nullptr;
};

TEST_F(LayerSelectors, ListsQualifyingLayersWithIconsTypesAndGroups)
{
    struct Case {
        int typeClass, geometry, needEdit, needInfo;
        bool tables, none;
        std::vector<std::string> rows;
    } cases[] = {
        { 3, 0, 0, 0, false, false,
            { "21 Points | SHP", "22 Lines (Filtered) | SHP [ Survey ]", "21 Wells | CSV" } },
        { 3, 2, 0, 0, false, true, { "0 <None> | ", "22 Lines (Filtered) | SHP [ Survey ]" } },
        { 3, 1, 1, 0, true, false, { "21 Points | SHP", "21 Wells | CSV" } },
        { 3, 0, 1, 1, false, false, { "21 Points | SHP" } },
        { 23, 0, 0, 0, false, false, { "50 Owners | ?" } },
    };
    // Geometry types 1..4 turn the multi-feature icon into their own;
    // a table with coordinate fields is a point layer.
    for (Case& k : cases) {
        tree.calls.clear();
        selector->Init(tree.Source(), &surface, k.typeClass, k.geometry, k.needEdit, k.needInfo, k.tables);
        selector->offerNone = k.none;
        ASSERT_TRUE(selector->Click(1, 1)) << k.typeClass << "/" << k.geometry;
        EXPECT_EQ(Rows(), k.rows) << k.typeClass << "/" << k.geometry;
        if (k.tables) {
            EXPECT_EQ(tree.calls, (std::vector<std::string> { "Enum 3 1", "Enum 23 0" }));
        }
        Popup()->Destroy(false, true);
    }
}

TEST_F(LayerSelectors, ChoosingARowAppliesTheChoiceAndClosesTheList)
{
    selector->Init(tree.Source(), &surface, 3, 0, 1, 0, false);
    selector->offerNone = 1;
    selector->makeVisible = 1;
    // Require editable lists only Points and Wells; Lines is not editable.
    tree.layers[1].edit = 1;
    ASSERT_TRUE(selector->Click(1, 1));
    tree.layers[1].edit = 0;
    surface.Draw(nullptr);
    Panel* list = dynamic_cast<Panel*>(Popup()->FindByName("Layers"));
    Tap(list->FindByName("Lines (Filtered)"));
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(selector->currentLayer, AsLayer(&tree.layers[1]));
    EXPECT_EQ(selector->changes, 1);
    EXPECT_EQ(NewestTitle(), "Layer is not editable!");
    EXPECT_EQ(tree.calls.back(), "Redraw");
    EXPECT_EQ(tree.layers[1].visible, 1);
    surface.Draw(nullptr);

    // Make editable switches editing on; "<None>" empties the choice.
    selector->makeEditable = 1;
    ASSERT_TRUE(selector->Click(1, 1));
    Tap(dynamic_cast<Panel*>(Popup()->FindByName("Layers"))->FindByName("Wells"));
    EXPECT_EQ(selector->currentLayer, AsLayer(&tree.layers[2]));
    ASSERT_TRUE(selector->Click(1, 1));
    tree.calls.clear();
    Tap(dynamic_cast<Panel*>(Popup()->FindByName("Layers"))->FindByName("<None>"));
    EXPECT_EQ(selector->currentLayer, nullptr);
    EXPECT_EQ(selector->changes, 3);
    EXPECT_TRUE(tree.calls.empty());
}

TEST_F(LayerSelectors, NothingQualifiesGivesAMessageAndNoList)
{
    selector->Init(tree.Source(), &surface, 12, 0, 0, 0, false);
    selector->offerNone = 1;
    EXPECT_FALSE(selector->Click(1, 1));
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(NewestTitle(), "There is no layer with appropriate type!");
    LayerSelectorButton unset;
    EXPECT_FALSE(unset.Click(1, 1));

    // Wide, tall and square selectors draw with and without a layer.
    for (int w : { 300, 60, 61 }) {
        selector->width = w;
        selector->height = 60;
        selector->currentLayer = w == 300 ? AsLayer(&tree.layers[0]) : nullptr;
        EXPECT_TRUE(selector->Draw(nullptr));
    }
}

} // namespace
