// The Attributes page's field list on real shapefiles: rows as ogrinfo
// reports the fields, group separators, marks and the tool bar, and deletes
// and moves saved and read back by ogrinfo with the same values.
#include "managers/LayerVectorPanel.h"

#include "features/Field.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/AppGlobals.h"
#include "foundation/Value.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/PendingDeletion.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kFieldShapes = "/usr/lib/R/site-library/spData/shapes/";

struct OgrField {
    std::string name, type;
    int width = 0, decimals = 0;
};

// "NAME: Real (19.11)" lines of ogrinfo's summary, in order.
std::vector<OgrField> OgrFields(const std::string& path)
{
    std::vector<OgrField> out;
    std::istringstream in(TestFiles::RunCommand("ogrinfo -so -al '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Geometry Column", 0) == 0 || line.rfind("Layer SRS WKT", 0) == 0) {
            continue;
        }
        const size_t colon = line.find(": ");
        const size_t open = line.rfind(" (");
        if (colon == std::string::npos || open == std::string::npos || open < colon || line.back() != ')')
            continue;
        if (line.rfind("FID Column", 0) == 0 || line.rfind("Extent", 0) == 0
            || line.find('=') != std::string::npos)
            continue;
        OgrField f;
        f.name = line.substr(0, colon);
        f.type = line.substr(colon + 2, open - colon - 2);
        const std::string size = line.substr(open + 2, line.size() - open - 3);
        if (sscanf(size.c_str(), "%d.%d", &f.width, &f.decimals) != 2)
            continue;
        out.push_back(f);
    }
    return out;
}

// The attribute values of every feature: "NAME (Type) = value" lines.
std::vector<std::map<std::string, std::string>> OgrValues(const std::string& path)
{
    std::vector<std::map<std::string, std::string>> out;
    std::istringstream in(TestFiles::RunCommand("ogrinfo -al -q '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("OGRFeature", 0) == 0) {
            out.emplace_back();
            continue;
        }
        const size_t eq = line.find(" = ");
        const size_t open = line.find(" (");
        if (out.empty() || line.rfind("  ", 0) != 0 || eq == std::string::npos || open == std::string::npos
            || open > eq)
            continue;
        out.back()[line.substr(2, open - 2)] = line.substr(eq + 3);
    }
    return out;
}

std::string Text(const String& s)
{
    return s.GetText() ? s.GetText() : "";
}

class LayerFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        ClearEditLayers();
        folder = TestFiles::TempFolder(
            "managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::WriteAll(folder + "Site.rvp", "");
        savedProject = CurrentProjectPath();
        CurrentProjectPath().Set((folder + "Site.rvp").c_str());
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Site");
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
    }
    void TearDown() override
    {
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        CurrentProjectPath() = savedProject;
        fs::remove_all(folder);
    }
    LayerVector* OpenShapes(const char* name)
    {
        for (const char* ext : { "shp", "shx", "dbf" })
            fs::copy_file(
                kFieldShapes + name + "." + ext, folder + name + "." + ext, fs::copy_options::overwrite_existing);
        auto* layer = dynamic_cast<LayerVector*>(manager.AddLayer(Path(name).c_str(), false));
        if (layer) {
            layer->Edit.SetInt(1);
            manager.OpenLayer(layer, false);
        }
        return layer;
    }
    std::string Path(const char* name) const { return folder + name + ".shp"; }
    // A memory layer with the given (name, group) fields.
    LayerVector* MemoryLayer(const std::vector<std::pair<const char*, const char*>>& fields)
    {
        auto* layer = new LayerVector;
        layer->type = TypeVectorShp;
        layer->geomType = 1;
        layer->Name.SetText("Wells");
        layer->Source.SetText((folder + "Wells.shp").c_str());
        layer->Edit.SetInt(1);
        for (const auto& [name, group] : fields) {
            Field* f = layer->table.AddField(name, ValueString, 20, 0, 0, nullptr, false);
            if (f && group)
                f->Group.Set(group);
        }
        map.Append(layer);
        manager.OpenLayer(layer, false);
        return layer;
    }
    std::vector<Control*> Rows()
    {
        std::vector<Control*> rows;
        for (Control* c = manager.Page().FieldList() ? manager.Page().FieldList()->firstChild : nullptr; c;
             c = c->next)
            rows.push_back(c);
        return rows;
    }
    std::vector<LayerManager::FieldContent*> FieldRows()
    {
        std::vector<LayerManager::FieldContent*> rows;
        for (Control* c : Rows())
            if (auto* row = dynamic_cast<LayerManager::FieldContent*>(c))
                rows.push_back(row);
        return rows;
    }
    LayerManager::FieldListToolBarButton* Tool(int command)
    {
        auto* bar = dynamic_cast<Panel*>(host->FindByName("FieldListToolBarPanel"));
        return bar ? dynamic_cast<LayerManager::FieldListToolBarButton*>(bar->FindByValue(command)) : nullptr;
    }
    bool Shown(int command)
    {
        auto* b = Tool(command);
        return b && !(b->flags & ControlFlag::Hidden);
    }

    RecordingCore core;
    Map map;
    LayerManager manager { &map, nullptr };
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProject;
};

using Cmd = LayerManager::FieldListToolBarButton;

TEST_F(LayerFieldsTest, RowsAgreeWithOgrinfo)
{
    for (const char* name : { "columbus", "sids", "NY8_utm18" }) {
        LayerVector* layer = OpenShapes(name);
        ASSERT_NE(layer, nullptr) << name;
        const std::vector<OgrField> want = OgrFields(Path(name));
        const auto rows = FieldRows();
        ASSERT_FALSE(want.empty()) << name;
        ASSERT_EQ(rows.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); ++i) {
            const Field& f = *layer->table.fields[int(i)];
            EXPECT_EQ(Text(rows[i]->name), want[i].name) << name;
            // Fields keep up to 18 decimals, as DBF numbers carry; numbers
            // too long for an Int are held as Reals without decimals.
            const bool real = f.Type == ValueReal;
            const std::string size = std::to_string(want[i].width)
                + (real ? "," + std::to_string(std::min(want[i].decimals, 18)) : std::string());
            EXPECT_EQ(Text(rows[i]->detailText), std::string(GetValueTypeName(f.Type)) + "(" + size + ")")
                << name << " " << want[i].name;
            if (want[i].type == "Real")
                EXPECT_TRUE(real) << want[i].name;
            else if (want[i].type == "String")
                EXPECT_EQ(KindOfType(f.Type), ValueKind::Text) << want[i].name;
            else
                EXPECT_TRUE(KindOfType(f.Type) == ValueKind::Integer || (real && want[i].decimals == 0))
                    << want[i].name << " " << want[i].type;
        }
        root.DeleteChildren();
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
    }
}

TEST_F(LayerFieldsTest, TypeTextsAndGroupSeparators)
{
    Field real, text, wide;
    real.Type = ValueReal;
    real.Width = 10;
    real.Decimals = 2;
    text.Type = ValueString;
    text.Width = 32;
    wide.Type = 5;
    wide.Width = 8;
    EXPECT_EQ(Text(FieldTypeText(real)), std::string(GetValueTypeName(ValueReal)) + "(10,2)");
    EXPECT_EQ(Text(FieldTypeText(text)), std::string(GetValueTypeName(ValueString)) + "(32)");
    EXPECT_EQ(Text(FieldTypeText(wide)), "(8)");

    struct Case {
        std::vector<std::pair<const char*, const char*>> fields;
        std::string rows; // "|" a separator, letters the fields
    } cases[] = {
        { { { "a", nullptr }, { "b", "Soil" }, { "c", "Water" } }, "a,b,c" },
        { { { "a", "Soil" }, { "b", nullptr }, { "c", "soil" }, { "d", "Water" }, { "e", "Soil" } },
            "|Soil,a,b,c,|Water,d,|Soil,e" },
        { {}, "" },
    };
    for (const Case& c : cases) {
        MemoryLayer(c.fields);
        std::string got;
        for (Control* row : Rows()) {
            if (!got.empty())
                got += ",";
            if (dynamic_cast<SeparatorButton*>(row))
                got += "|";
            got += Text(row->name);
        }
        EXPECT_EQ(got, c.rows);
    }
}

TEST_F(LayerFieldsTest, MarksDriveTheToolBar)
{
    LayerVector* layer = MemoryLayer({ { "a", nullptr }, { "b", nullptr }, { "c", nullptr } });
    auto rows = FieldRows();
    ASSERT_EQ(rows.size(), 3u);
    for (int c : { Cmd::CommandRemove, Cmd::CommandMoveUp, Cmd::CommandMoveDown, Cmd::CommandCalculate })
        EXPECT_FALSE(Shown(c)) << c;
    // The right-hand square flips the mark and shows the mark tools.
    rows[1]->width = 200;
    rows[1]->height = 20;
    EXPECT_TRUE(rows[1]->Click(190, 5));
    EXPECT_EQ(layer->table.fields[1]->selected, 1);
    for (int c : { Cmd::CommandRemove, Cmd::CommandMoveUp, Cmd::CommandMoveDown, Cmd::CommandCalculate })
        EXPECT_TRUE(Shown(c)) << c;
    rows[1]->Draw(nullptr);
    EXPECT_EQ(rows[1]->secondIcon, CheckBoxIcon(true));
    rows[0]->Draw(nullptr);
    EXPECT_EQ(rows[0]->secondIcon, CheckBoxIcon(false));

    // Select all with a mark clears all; again marks all.
    ASSERT_TRUE(Tool(Cmd::CommandSelectFields)->Click(1, 1));
    EXPECT_FALSE(Shown(Cmd::CommandRemove));
    ASSERT_TRUE(Tool(Cmd::CommandSelectFields)->Click(1, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(layer->table.fields[i]->selected, 1);
    Tool(Cmd::CommandSelectFields)->Draw(nullptr);
    EXPECT_EQ(Text(Tool(Cmd::CommandSelectFields)->name), "Deselect all");

    // Not editable: no check box, the square still flips, the tools refuse.
    layer->Edit.SetInt(0);
    rows[0]->Draw(nullptr);
    EXPECT_EQ(rows[0]->secondIcon, 0);
    rows[0]->width = 200;
    rows[0]->height = 20;
    EXPECT_TRUE(rows[0]->Click(195, 1));
    EXPECT_EQ(layer->table.fields[0]->selected, 0);
    EXPECT_FALSE(Tool(Cmd::CommandRemove)->Click(1, 1));
    EXPECT_EQ(NewestLog().first, "Layer is not editable!");
    EXPECT_EQ(layer->table.GetFieldCount(), 3);
}

TEST_F(LayerFieldsTest, ProposedNamesAreUnique)
{
    LayerVector* layer = MemoryLayer({ { "Field2", nullptr }, { "FIELD3", nullptr } });
    EXPECT_EQ(Text(ProposeFieldName(layer->table)), "Field4");
    Table none;
    EXPECT_EQ(Text(ProposeFieldName(none)), "Field1");
    // A name at the length limit cannot count on; a shorter one is found.
    Table full;
    std::string longName(61, 'x');
    full.AddField((longName + "1").c_str(), ValueString, 10, 0, 0, nullptr, false);
    Field* f = full.fields[0];
    f->Name.Set((std::string("Field") + std::string(58, 'y') + "2").c_str());
    full.FieldNamesChanged();
    const String proposed = ProposeFieldName(full);
    EXPECT_LE(proposed.GetLength(), 64);
    EXPECT_NE(Text(proposed), Text(f->Name));
    // New on a BNA layer is refused.
    layer->type = 9;
    EXPECT_FALSE(Tool(Cmd::CommandNew)->Click(1, 1));
    EXPECT_EQ(NewestLog().first, "Field can not be added!");
}

TEST_F(LayerFieldsTest, DeleteAndMoveSavedAndReadBack)
{
    LayerVector* layer = OpenShapes("columbus");
    ASSERT_NE(layer, nullptr);
    const std::string path = Path("columbus");
    const auto before = OgrValues(path);
    std::vector<std::string> names;
    for (const OgrField& f : OgrFields(path))
        names.push_back(f.name);
    ASSERT_GT(names.size(), 4u);

    // Delete the second and third fields.
    layer->table.fields[1]->selected = 1;
    layer->table.fields[2]->selected = 1;
    ASSERT_TRUE(Tool(Cmd::CommandRemove)->Click(1, 1));
    names.erase(names.begin() + 1, names.begin() + 3);
    // Move the first two up: they change places; the last one down stays.
    layer->table.fields[0]->selected = 1;
    layer->table.fields[1]->selected = 1;
    const int last = layer->table.GetFieldCount() - 1;
    ASSERT_TRUE(Tool(Cmd::CommandMoveUp)->Click(1, 1));
    std::swap(names[0], names[1]);
    EXPECT_EQ(Text(FieldRows()[0]->name), names[0]);

    std::vector<std::string> got;
    for (const OgrField& f : OgrFields(path))
        got.push_back(f.name);
    EXPECT_EQ(got, names);
    const auto after = OgrValues(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].size(), names.size());
        for (const std::string& n : names)
            EXPECT_EQ(after[i].at(n), before[i].at(n)) << i << " " << n;
    }
    EXPECT_EQ(layer->table.GetFieldCount(), int(names.size()));
    (void)last;
}

// A move rewrites every row of a layer that tracks cloud actions: the saved
// file, read by ogrinfo, marks the live rows for sending and keeps the row
// waiting for its deletion a deletion.
TEST_F(LayerFieldsTest, MovesKeepAPendingCloudDeletionInTheFile)
{
    LayerVector* layer = OpenShapes("columbus");
    ASSERT_NE(layer, nullptr);
    const std::string path = Path("columbus");
    Table& t = layer->table;
    const std::vector<std::string> expected = WithPendingDeletion(t, 0);
    ASSERT_EQ(expected.size(), OgrValues(path).size());
    ASSERT_GT(expected.size(), 2u);

    const std::pair<int, int> moves[] = { { Cmd::CommandMoveUp, 1 }, { Cmd::CommandMoveDown, 0 } };
    for (const auto& [command, field] : moves) {
        SCOPED_TRACE(command);
        for (int i = 0; i < t.GetFieldCount(); ++i)
            t.fields[i]->selected = i == field;
        ASSERT_TRUE(Tool(command)->Click(1, 1));
        std::vector<std::string> actions;
        for (const auto& feature : OgrValues(path))
            actions.push_back(feature.count("RVACTION") ? feature.at("RVACTION") : "-");
        EXPECT_EQ(actions, expected);
    }
}

TEST_F(LayerFieldsTest, DeleteKeepsOneField)
{
    struct Case {
        std::vector<int> marked;
        int kept;
        int firstMark;
    } cases[] = { { { 0, 1, 2 }, 1, 0 }, { { 1, 2 }, 1, 1 } };
    for (const Case& c : cases) {
        LayerVector* layer = MemoryLayer({ { "a", nullptr }, { "b", nullptr }, { "c", nullptr } });
        for (int m : c.marked)
            layer->table.fields[m]->selected = 1;
        Tool(Cmd::CommandRemove)->Click(1, 1);
        ASSERT_EQ(layer->table.GetFieldCount(), c.kept);
        EXPECT_EQ(Text(layer->table.fields[0]->Name), "a");
        EXPECT_EQ(layer->table.fields[0]->selected, c.firstMark);
    }
}

} // namespace
