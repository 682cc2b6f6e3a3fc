// Layer selectors over a small map: which layers are listed and how, what a
// choice changes, and the message when nothing qualifies.
#include <mutex>
#include <string>
#include <vector>

#include "features/Record.h"
#include "foundation/LogWriter.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/LayerSelectorButton.h"
#include "support/RecordingCore.h"
#include "ui/PickerFixture.h"

namespace {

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
        // Points and Wells (a table placed by two coordinate fields) in the
        // map, Lines in the group "Survey", Owners a plain table.
        points = Add(&map, "Points", TypeVectorShp, 1, 1, 1, 1);
        auto* survey = new LayerGroup;
        survey->type = TypeLayerGroup;
        survey->Name.SetText("Survey");
        map.Append(survey);
        lines = Add(survey, "Lines", TypeVectorShp, 2, 0, 1, 0);
        Record r;
        ASSERT_TRUE(lines->table.Populate(r));
        ASSERT_TRUE(lines->table.AddRecord(r, WriteLoad));
        lines->table.slots[0].flags |= RecordFiltered;
        wells = Add(&map, "Wells", TypeTableCsv, 1, 1, 0, 1);
        wells->XPosField.SetInt(2);
        wells->YPosField.SetInt(3);
        owners = Add(&map, "Owners", TypeTableDbf, 0, 1, 1, 0);
        selector = new CountingSelector;
        page->AddButton(selector, 86, "Survey layer", 1, "", 0, nullptr, 0, 1);
        surface.Layout();
    }
    static LayerVector* Add(LayerGroup* into, const char* name, int type, int geometry, int visible, int info,
        int edit)
    {
        auto* layer = new LayerVector;
        layer->type = type;
        layer->geomType = geometry;
        layer->Name.SetText(name);
        layer->Visible.SetInt(visible);
        layer->Info.SetInt(info);
        layer->Edit.SetInt(edit);
        into->Append(layer);
        return layer;
    }
    Panel* Popup() { return dynamic_cast<Panel*>(surface.FindByName("SelectLayerPanel")); }
    Panel* List() { return Popup() ? dynamic_cast<Panel*>(Popup()->FindByName("Layers")) : nullptr; }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (Control* c = List() ? List()->firstChild : nullptr; c; c = c->next) {
            Button* b = static_cast<Button*>(c);
            rows.push_back(std::to_string(c->id) + " " + c->name.GetText() + " | " + b->secondText.GetText());
        }
        return rows;
    }
    RecordingCore core;
    Map map;
    LayerVector* points = nullptr;
    LayerVector* lines = nullptr;
    LayerVector* wells = nullptr;
    LayerVector* owners = nullptr;
    CountingSelector* selector = nullptr;
};

TEST_F(LayerSelectors, ListsQualifyingLayersWithIconsTypesAndGroups)
{
    struct Case {
        int typeClass, geometry, needEdit, needInfo;
        bool tables, none;
        std::vector<std::string> rows;
    } cases[] = {
        { TypeLayerVector, 0, 0, 0, false, false,
            { "21 Points | SHP", "22 Lines (Filtered) | SHP [ Survey ]", "21 Wells | CSV(Excel)" } },
        // A point table of coordinate fields passes every geometry filter.
        { TypeLayerVector, 2, 0, 0, false, true,
            { "0 <None> | ", "22 Lines (Filtered) | SHP [ Survey ]", "21 Wells | CSV(Excel)" } },
        { TypeLayerVector, 0, 0, 0, true, false,
            { "21 Points | SHP", "22 Lines (Filtered) | SHP [ Survey ]", "21 Wells | CSV(Excel)",
                "26 Owners | DBF" } },
        { TypeLayerVector, 1, 1, 0, true, false, { "21 Points | SHP", "21 Wells | CSV(Excel)" } },
        { TypeLayerVector, 0, 1, 1, false, false, { "21 Points | SHP" } },
        { TypeLayerTable, 0, 0, 0, false, false, { "26 Owners | DBF" } },
    };
    // Geometry types 1..4 turn the multi-feature icon into their own; a
    // table with coordinate fields is a point layer.
    for (Case& k : cases) {
        selector->Init(&map, &surface, k.typeClass, k.geometry, k.needEdit, k.needInfo, k.tables);
        selector->OfferNone(k.none);
        ASSERT_TRUE(selector->Click(1, 1)) << k.typeClass << "/" << k.geometry;
        EXPECT_EQ(Rows(), k.rows) << k.typeClass << "/" << k.geometry;
        Popup()->Destroy(false, true);
    }
}

TEST_F(LayerSelectors, ChoosingARowAppliesTheChoiceAndClosesTheList)
{
    selector->Init(&map, &surface, TypeLayerVector, 0, 1, 0, false);
    selector->OfferNone(true);
    selector->MakeChosenVisible(true);
    // Require editable lists only editable layers; Lines stops being one
    // while the list is open.
    lines->Edit.SetInt(1);
    ASSERT_TRUE(selector->Click(1, 1));
    lines->Edit.SetInt(0);
    surface.Draw(nullptr);
    Tap(List()->FindByName("Lines (Filtered)"));
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(selector->CurrentLayer(), lines);
    EXPECT_EQ(selector->changes, 1);
    EXPECT_EQ(NewestTitle(), "Layer is not editable!");
    EXPECT_EQ(lines->Visible.GetInt(), 1);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
    surface.Draw(nullptr);

    // Make editable switches editing on; "<None>" empties the choice.
    selector->MakeChosenEditable(true);
    selector->RequireEditable(false);
    ASSERT_TRUE(selector->Click(1, 1));
    Tap(List()->FindByName("Lines (Filtered)"));
    EXPECT_EQ(lines->Edit.GetInt(), 1);
    ASSERT_TRUE(selector->Click(1, 1));
    core.Clear();
    Tap(List()->FindByName("<None>"));
    EXPECT_EQ(selector->CurrentLayer(), nullptr);
    EXPECT_EQ(selector->changes, 3);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 0);
}

TEST_F(LayerSelectors, NothingQualifiesGivesAMessageAndNoList)
{
    selector->Init(&map, &surface, TypeLayerRaster, 0, 0, 0, false);
    selector->OfferNone(true);
    EXPECT_FALSE(selector->Click(1, 1));
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_EQ(NewestTitle(), "There is no layer with appropriate type!");
    LayerSelectorButton unset;
    EXPECT_FALSE(unset.Click(1, 1));

    // Wide, tall and square selectors draw with and without a layer.
    for (int w : { 300, 60, 61 }) {
        selector->width = w;
        selector->height = 60;
        selector->ShowLayer(w == 300 ? points : nullptr);
        EXPECT_TRUE(selector->Draw(nullptr));
    }
}

} // namespace
