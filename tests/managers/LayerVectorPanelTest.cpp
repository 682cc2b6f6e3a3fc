// The vector layer panel: its pages and the inputs that reclassify, reload
// or reposition the layer; the class list with its editors and class files;
// the relation editor.
#include "managers/LayerVectorPanel.h"

#include "managers/LayerRelationPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/LayerClass.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/PanelInputs.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSpDataShapes = "/usr/lib/R/site-library/spData/shapes/";

std::string PanelText(const char* t)
{
    return t ? t : "";
}

// The names of a panel's children, comma separated.
std::string ChildNames(Panel* panel)
{
    std::string out;
    for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next) {
        if (!out.empty())
            out += ",";
        out += PanelText(c->name.GetText());
    }
    return out;
}

class LayerVectorPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    LayerVector* AddShapes(const char* name)
    {
        for (const char* ext : {"shp", "shx", "dbf"})
            fs::copy_file(kSpDataShapes + name + "." + ext, folder + name + "." + ext, fs::copy_options::overwrite_existing);
        return dynamic_cast<LayerVector*>(manager.AddLayer((folder + name + ".shp").c_str(), false));
    }
    // A memory layer with classes of three colours.
    LayerVector* ClassedLayer(const char* name, int geomType, int classes)
    {
        auto* layer = new LayerVector;
        layer->type = TypeVectorShp;
        layer->geomType = geomType;
        layer->Name.SetText(name);
        layer->Source.SetText((folder + name + ".shp").c_str());
        for (int i = 0; i < classes; ++i) {
            LayerClass* c = layer->AddClass();
            std::string value = std::to_string(i * 10) + " - " + std::to_string(i * 10 + 10);
            c->Value.SetText(value.c_str());
            c->Label.SetText(("class " + std::to_string(i)).c_str());
            c->Symbol.SetInt(1001 + i);
            c->FillColor.SetInt(int(0xFF000010u + i));
        }
        map.Append(layer);
        return layer;
    }
    // An input of the relation editor, by its label.
    Property* Relation(const char* label) { return InputOf(root.FindByName("RelationPanel"), label); }
    template <class T>
    T* Find(const char* name)
    {
        return dynamic_cast<T*>(host->FindByName(name));
    }
    std::vector<LayerManager::ClassContent*> ClassRows()
    {
        std::vector<LayerManager::ClassContent*> rows;
        for (Control* c = manager.Page().ClassList() ? manager.Page().ClassList()->firstChild : nullptr; c; c = c->next)
            if (auto* row = dynamic_cast<LayerManager::ClassContent*>(c))
                rows.push_back(row);
        return rows;
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProject;
};

TEST_F(LayerVectorPanelTest, OpensSevenPagesAndKeepsTheLastTab)
{
    LayerVector* layer = ClassedLayer("Roads", 2, 2);
    map.LastRefreshTime.SetReal(0);
    EXPECT_FALSE(manager.OpenLayer(nullptr, false));
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* outer = Find<LayerManager::LayerPanel>("OpenedLayerPanel");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(manager.GetOpenedLayer(), layer);
    auto* header = dynamic_cast<Button*>(outer->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(PanelText(header->name.GetText()), "Roads");
    EXPECT_EQ(PanelText(header->secondText.GetText()), "Site");
    EXPECT_EQ(ChildNames(Find<Panel>("TabPanel")), "General,Style,Classes,Label,Attributes,Data,Relation");
    ASSERT_NE(manager.Page().Pages(), nullptr);
    EXPECT_EQ(ChildNames(manager.Page().Pages()),
        "GeneralTab,StyleTab,ClassListPanel,LabelsPanel,AttributesTab,DataTab,RelationListPanel");
    EXPECT_EQ(ClassRows().size(), 2u);
    // The General page: the GNSS rows between the separators, the GUID last.
    auto* general = Find<Panel>("GeneralTab");
    const std::string rows = ChildNames(general);
    EXPECT_NE(rows.find("GNSS survey,Measure mode,Average measure,Distance Tolerance,Settings,Source,Layer source,"
                        "Cloud layer,Remote folder link,Geometry decimals,3D coordinates,Code page,"
                        "Copyright information,GUID"),
        std::string::npos)
        << rows;
    // The GNSS settings row opens the shell's panel; the GUID row shows the ID.
    auto* gnss = dynamic_cast<LayerManager::OpenGnssSettingsContent*>(general->FindByName("Settings"));
    ASSERT_NE(gnss, nullptr);
    gnss->Click(1, 1);
    EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int>{25});
    auto* guid = dynamic_cast<LayerManager::GuidContent*>(general->FindByName("GUID"));
    ASSERT_NE(guid, nullptr);
    guid->Draw(nullptr);
    EXPECT_EQ(PanelText(guid->detailText.GetText()), PanelText(layer->ID.GetText()));
    EXPECT_FALSE(PanelText(layer->ID.GetText()).empty());
    EXPECT_EQ(ChildNames(Find<Panel>("StyleTab")),
        "Style,Classify,Classes,Palette,Transparency,Vertex display scale,Outline display scale");

    // The tab shown last is shown again, by this layer and the next.
    auto* relationTab = dynamic_cast<Button*>(Find<Panel>("TabPanel")->lastChild);
    ASSERT_NE(relationTab, nullptr);
    relationTab->Click(1, 1);
    EXPECT_EQ(manager.Page().Tab(), 6);
    outer->Destroy(false, false);
    EXPECT_EQ(manager.Page().Pages(), nullptr);
    EXPECT_EQ(manager.Page().ClassList(), nullptr);
    LayerVector* other = ClassedLayer("Wells", 1, 0);
    ASSERT_TRUE(manager.OpenLayer(other, false));
    EXPECT_EQ(manager.Page().Tab(), 6);
    EXPECT_EQ(manager.Page().Pages()->scrollToIndex, 6);
    EXPECT_TRUE(ClassRows().empty());
}

TEST_F(LayerVectorPanelTest, SectionLengthAndPositionRowsFollowGeometryAndKind)
{
    struct Case {
        int type, geometry;
        bool sectionLength, positionFields;
    } cases[] = {
        {TypeVectorShp, 0, false, false},
        {TypeVectorShp, 1, false, false},
        {TypeVectorShp, 2, true, false},
        {TypeVectorShp, 3, true, false},
        {TypeVectorShp, 4, true, false},
        {TypeTableCsv, 1, false, true},
        {TypeTableDbf, 0, false, true},
    };
    for (const Case& c : cases) {
        LayerVector* layer = ClassedLayer("L", c.geometry, 1);
        layer->type = c.type;
        ASSERT_TRUE(manager.OpenLayer(layer, false)) << c.type;
        const std::string label = ChildNames(Find<Panel>("LabelsPanel"));
        const std::string data = ChildNames(Find<Panel>("DataTab"));
        EXPECT_EQ(label.find("Display section length") != std::string::npos, c.sectionLength) << c.geometry;
        EXPECT_EQ(data.find("Position fields,East coordinate field,North coordinate field,Altitude field")
                != std::string::npos,
            c.positionFields)
            << c.type << " " << data;
        Find<Panel>("OpenedLayerPanel")->Destroy(false, false);
    }
}

TEST(PositionFieldIndexes, NoneOnEastOrNorthClearsBoth)
{
    struct Case {
        int x, y, z;
        int east, north, altitude;
    } cases[] = {
        {2, 3, 4, 0, 1, 2},
        {1, 3, 4, -1, -1, 2}, // "<None>" east
        {3, 1, 1, -1, -1, -1},
        {3, 2, 1, 1, 0, -1}, // "<None>" altitude only
        {7, 2, 2, -1, -1, 0}, // beyond the fields
        {0, 2, 9, -1, -1, -1},
        {-2147483647 - 1, 2, 2, -1, -1, 0},
    };
    for (const Case& c : cases) {
        int e = 9, n = 9, a = 9;
        PositionFieldIndexes(c.x, c.y, c.z, 5, e, n, a);
        EXPECT_EQ(e, c.east) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(n, c.north) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(a, c.altitude) << c.x << "," << c.y << "," << c.z;
    }
}

TEST_F(LayerVectorPanelTest, PositionInputStoresTheTableFieldsAndSaves)
{
    LayerVector* layer = AddShapes("columbus");
    ASSERT_NE(layer, nullptr);
    LayerManager::SetPosFieldInput input(manager, layer);
    layer->XPosField.SetInt(14); // X
    layer->YPosField.SetInt(15); // Y
    layer->ZPosField.SetInt(1);
    const int saves = core.Count("Invoke 4");
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(layer->table.xField, 12);
    EXPECT_EQ(layer->table.yField, 13);
    EXPECT_EQ(layer->table.zField, -1);
    EXPECT_EQ(core.Count("Invoke 4"), saves + 1);
}

TEST_F(LayerVectorPanelTest, ClassifyingFromTheStylePageRebuildsTheListWithNumpyBounds)
{
    LayerVector* layer = AddShapes("columbus");
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    // The field choices list the fields after "<None>".
    EXPECT_EQ(layer->ClassField.GetEnumCount(), layer->table.GetFieldCount() + 1);
    String shown;
    layer->ClassField.GetEnumNameByValue(10, shown);
    EXPECT_EQ(PanelText(shown.GetText()), "CRIME");

    auto* style = dynamic_cast<LayerManager::ClassifyInput*>(Find<Panel>("StyleTab")->FindByName("Style"));
    ASSERT_NE(style, nullptr);
    layer->Style.SetInt(3); // equal intervals
    layer->ClassField.SetInt(10);
    layer->ClassNum.SetReal(5);
    const int saves = core.Count("Invoke 4");
    EXPECT_TRUE(style->Change());
    EXPECT_EQ(core.Count("Invoke 4"), saves + 1);
    const auto rows = ClassRows();
    ASSERT_EQ(int(rows.size()), layer->classes.GetCount());
    // Five ranges and the class of the rest.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(PanelText(rows[5]->GetClass()->Label.GetText()), "<other>");

    const std::string bounds = TestFiles::RunCommand(
        "ogrinfo -q -al -sql 'SELECT CRIME FROM columbus' '" + folder + "columbus.shp' | "
        "sed -n 's/.*CRIME (Real) = //p' | /usr/bin/python3 -c \""
        "import sys,numpy as np\n"
        "v=np.array([float(l) for l in sys.stdin if l.strip()])\n"
        "s=(v.max()-v.min())/4\n"
        "print(' '.join('%.9g %.9g'%(v.min()+j*s,v.min()+(j+1)*s) for j in range(5)))\"");
    std::istringstream in(bounds);
    for (int i = 0; i < 5; ++i) {
        auto* row = rows[size_t(i)];
        double lo = NAN, hi = NAN;
        in >> lo >> hi;
        EXPECT_NEAR(row->GetClass()->lowerValue, lo, 1e-6) << bounds;
        EXPECT_NEAR(row->GetClass()->upperValue, hi, 1e-6) << bounds;
        EXPECT_FALSE(row->IsChecked());
    }
}

// A point layer written in code page cp1250 or cp852 with no ".cpg": its
// texts after the code page choice equal what ogrinfo reads in that page.
TEST_F(LayerVectorPanelTest, CodePageChoiceReloadsTheTextsAsOgrinfoReadsThem)
{
    const std::string json = folder + "names.geojson";
    TestFiles::WriteAll(json,
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"Žluťoučký kůň\"},"
        "\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}},"
        "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"Příliš šíleně čárka\"},"
        "\"geometry\":{\"type\":\"Point\",\"coordinates\":[3,4]}}]}");
    struct Case {
        const char* encoding;
        int page;
    } cases[] = {{"CP1250", 1250}, {"CP852", 852}};
    for (const Case& c : cases) {
        const std::string base = std::string("names") + c.encoding;
        const std::string shp = folder + base + ".shp";
        TestFiles::RunCommand("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=" + std::string(c.encoding) + " '" + shp +
            "' '" + json + "' 2>&1");
        fs::remove(folder + base + ".cpg");
        ASSERT_TRUE(fs::exists(shp)) << c.encoding;
        const std::string expected = TestFiles::RunCommand("SHAPE_ENCODING=" + std::string(c.encoding) +
            " ogrinfo -q -al '" + shp + "' | sed -n 's/.*NAME (String) = //p'");
        ASSERT_NE(expected.find("ů"), std::string::npos) << expected;

        auto* layer = dynamic_cast<LayerVector*>(manager.AddLayer(shp.c_str(), false));
        ASSERT_NE(layer, nullptr);
        // Start in a page that is surely wrong.
        layer->CodePage.SetInt(c.page == 852 ? 1250 : 852);
        ASSERT_TRUE(layer->Load(nullptr));
        ASSERT_TRUE(manager.OpenLayer(layer, false));
        auto* input = Find<LayerManager::CodePageInput>("Code page");
        ASSERT_NE(input, nullptr);
        input->Press(1, 1);
        // Choosing the page in use, or no page, changes nothing.
        EXPECT_FALSE(input->Change());
        layer->CodePage.SetInt(0);
        EXPECT_FALSE(input->Change());
        layer->CodePage.SetInt(c.page);
        EXPECT_TRUE(input->Change()) << c.encoding;
        std::string read;
        Record record;
        layer->table.Populate(record);
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            ASSERT_TRUE(layer->table.GetRecord(i, record, false, nullptr));
            read += PanelText(record.GetText(0)) + "\n";
        }
        EXPECT_EQ(read, expected) << c.encoding;
        // A file gone meanwhile: the choice is refused and the page kept.
        if (c.page == 852) {
            fs::rename(shp, shp + ".away");
            input->Press(1, 1);
            layer->CodePage.SetInt(1250);
            EXPECT_FALSE(input->Change());
            EXPECT_EQ(layer->CodePage.GetInt(), 852);
            fs::rename(shp + ".away", shp);
        }
        Find<Panel>("OpenedLayerPanel")->Destroy(false, false);
    }
}

TEST_F(LayerVectorPanelTest, ReloadResetsTheGeometryOnlyForTheEntityFilter)
{
    LayerVector* layer = AddShapes("columbus");
    ASSERT_NE(layer, nullptr);
    LayerManager::ReloadLayerInput platform(manager, layer), entity(manager, layer, true);
    layer->geomType = 7;
    EXPECT_TRUE(platform.Change());
    EXPECT_EQ(layer->table.GetRecordCount(), 49);
    layer->EntityFilter.SetInt(3);
    EXPECT_TRUE(entity.Change());
    EXPECT_EQ(layer->geomType, 3);
    EXPECT_EQ(layer->table.GetRecordCount(), 49);
    LayerManager::ReloadLayerInput none(manager, nullptr);
    EXPECT_FALSE(none.Change());
}

TEST(ClassBounds, RangesLoneNumbersAndBadTexts)
{
    struct Case {
        const char* text;
        double lower, upper; // before: 1, 2
    } cases[] = {
        {"10 - 20", 10, 20},
        {"10-20", 10, 20},
        {"10;20", 10, 20},
        {"-5 - 5", -5, 5},
        {"10", 10, 2},
        {"abc", 0, 0},
        {"-", 0, 2},
        {"", 1, 2},
        {"nan", 0, 0},
        {"1e999", 1, 2},
        {"1e999 - 7", 1, 7},
        {"2.5e3 ; -1e-2", 2500, -0.01},
    };
    for (const Case& c : cases) {
        double lower = 1, upper = 2;
        ReadClassBounds(c.text, lower, upper);
        EXPECT_DOUBLE_EQ(lower, c.lower) << c.text;
        EXPECT_DOUBLE_EQ(upper, c.upper) << c.text;
    }
}

TEST_F(LayerVectorPanelTest, ClassRowsToggleVisibilityCheckAndOpenTheEditor)
{
    LayerVector* layer = ClassedLayer("Stands", 3, 3);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto rows = ClassRows();
    ASSERT_EQ(rows.size(), 3u);
    LayerManager::ClassContent* row = rows[1];
    row->width = 300;
    row->height = 40;
    const int saves = core.Count("Invoke 4");
    EXPECT_TRUE(row->Click(5, 5));
    EXPECT_EQ(layer->classes[1]->Visible.GetInt(), 0);
    EXPECT_TRUE(row->Click(5, 5));
    EXPECT_EQ(layer->classes[1]->Visible.GetInt(), 1);
    EXPECT_EQ(core.Count("Invoke 4"), saves);
    EXPECT_TRUE(row->Click(295, 5));
    EXPECT_TRUE(row->IsChecked());
    EXPECT_FALSE(rows[0]->IsChecked());

    // The editor: its value row moves the label and the bounds along.
    EXPECT_TRUE(row->Click(150, 5));
    auto* editor = Find<Panel>("Layerclass panel");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ChildNames(Find<Panel>("Layerclass")),
        "Visiblity,Value,Label,Display scale,Label display scale,Symbol,Line,Fill");
    auto* value = Find<LayerManager::ClassValueInput>("Value");
    ASSERT_NE(value, nullptr);
    layer->classes[1]->Value.SetText("-5 - 5");
    EXPECT_TRUE(value->Change());
    EXPECT_EQ(PanelText(layer->classes[1]->Label.GetText()), "-5 - 5");
    EXPECT_EQ(layer->classes[1]->lowerValue, -5);
    EXPECT_EQ(layer->classes[1]->upperValue, 5);
    // A rebuild starts unchecked.
    ASSERT_NE(manager.Page().ClassList(), nullptr);
    ASSERT_TRUE(manager.Page().ClassList()->Rebuild());
    for (auto* r : ClassRows())
        EXPECT_FALSE(r->IsChecked());
}

TEST_F(LayerVectorPanelTest, PreviewFallsBackToTheCircleGoesHollowAndDarkens)
{
    LayerVector* layer = ClassedLayer("Wells", 1, 1);
    LayerClass* c = layer->classes[0];
    LayerManager::ClassContent row(manager, c, 1);
    struct Case {
        int symbol, shown;
    } symbols[] = {{1000, 1006}, {1192, 1006}, {1001, 1001}, {1191, 1191}, {0, 1006}};
    for (const auto& s : symbols) {
        c->Symbol.SetInt(s.symbol);
        EXPECT_EQ(row.PreviewSymbol(), s.shown) << s.symbol;
    }
    c->SymbolColor.SetInt(int(0xFF2040A0u));
    c->Fill.SetInt(3001);
    EXPECT_EQ(row.PreviewFill(false), 0xFF2040A0u);
    uint32_t night = 0xFF2040A0u;
    NightModeColor(night);
    EXPECT_EQ(row.PreviewFill(true), night);
    c->Fill.SetInt(3000);
    EXPECT_EQ(row.PreviewFill(false), 0x00FFFFFFu);
    // Lines show their line colour, areas their fill colour.
    c->LineColor.SetInt(int(0xFF0000FFu));
    EXPECT_EQ(LayerManager::ClassContent(manager, c, 2).PreviewFill(false), 0xFF0000FFu);
    c->FillColor.SetInt(int(0xFF00FF00u));
    EXPECT_EQ(LayerManager::ClassContent(manager, c, 3).PreviewFill(false), 0xFF00FF00u);
}

TEST_F(LayerVectorPanelTest, RowsDrawEveryGeometryHiddenAndWithHugeLabels)
{
    LayerVector* layer = ClassedLayer("Stands", 3, 1);
    const std::string huge(10240, 'x');
    layer->classes[0]->Label.SetText(huge.c_str());
    layer->classes[0]->Visible.SetInt(0);
    Canvas canvas;
    canvas.SetSize(300, 40);
    canvas.SetUiMetrics(0.2);
    canvas.SetTheme(0);
    canvas.SetFont(kDefaultFontFamily);
    for (int geometry : {0, 1, 2, 3, 4, 16}) {
        LayerManager::ClassContent row(manager, layer->classes[0], geometry);
        row.width = 300;
        row.height = 40;
        EXPECT_TRUE(row.Draw(&canvas)) << geometry;
        EXPECT_EQ(PanelText(row.detailText.GetText()), huge);
    }
}

TEST_F(LayerVectorPanelTest, SetAllWritesOnlyTheChangedLooksToTheCheckedClasses)
{
    LayerVector* layer = ClassedLayer("Stands", 3, 4);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* setAll = Find<LayerManager::SetAllClassesButton>("Set all");
    ASSERT_NE(setAll, nullptr);
    EXPECT_FALSE(setAll->Click(1, 1));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("No selected class!"), std::string("Please select classes!")));

    auto rows = ClassRows();
    for (int i : {0, 1, 3})
        rows[i]->SetChecked(true);
    layer->classes[0]->ScaleMax.SetReal(1000.2);
    ASSERT_TRUE(setAll->Click(1, 1));
    auto* editor = Find<ClassEditorPanel>("Layerclass panel");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ChildNames(Find<Panel>("Layerclass")), "Display scale,Label display scale,Symbol,Line,Fill");
    manager.ClassEditor().Template()->FillColor.SetInt(int(0xFF123456u));
    manager.ClassEditor().Template()->ScaleMax.SetReal(1500.7);
    editor->Destroy(false, false);
    EXPECT_EQ(NewestLog().first, "3 classes are set!");
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(uint32_t(layer->classes[i]->FillColor.GetInt()), 0xFF123456u) << i;
        EXPECT_EQ(layer->classes[i]->ScaleMax.GetReal(), 1500) << i;
        EXPECT_EQ(layer->classes[i]->Symbol.GetInt(), 1001 + i) << i;
        EXPECT_EQ(PanelText(layer->classes[i]->Label.GetText()), "class " + std::to_string(i));
    }
    EXPECT_EQ(uint32_t(layer->classes[2]->FillColor.GetInt()), 0xFF000012u);

    // A fraction of a scale is no change; nothing changed says so.
    layer->classes[0]->ScaleMax.SetReal(1000.2);
    ASSERT_TRUE(setAll->Click(1, 1));
    manager.ClassEditor().Template()->ScaleMax.SetReal(1000.9);
    Find<Panel>("Layerclass panel")->Destroy(false, false);
    EXPECT_EQ(NewestLog().first, "0 class is set!");
    EXPECT_EQ(layer->classes[1]->ScaleMax.GetReal(), 1500);

    // One changed class is still "classes".
    for (int i : {0, 3})
        rows[i]->SetChecked(false);
    ASSERT_TRUE(setAll->Click(1, 1));
    manager.ClassEditor().Template()->Symbol.SetInt(1100);
    Find<Panel>("Layerclass panel")->Destroy(false, false);
    EXPECT_EQ(NewestLog().first, "1 classes are set!");
    EXPECT_EQ(layer->classes[1]->Symbol.GetInt(), 1100);
}

TEST_F(LayerVectorPanelTest, ClassFilesAreWrittenBesideTheSourceAndReadBack)
{
    LayerVector* layer = ClassedLayer("My layer 1", 3, 3);
    layer->ClassField.SetInt(2);
    layer->table.AddField("CODE", ValueInt, 5, 0, 0, nullptr, false);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* open = Find<LayerManager::OpenSaveLoadLayerClassesButton>("Save classes");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->Click(1, 1));
    ASSERT_NE(Find<Panel>("SaveClassesPanel"), nullptr);
    EXPECT_EQ(PanelText(manager.NewLayer().Name().GetText()), "My_layer_1");
    auto* tcs = Find<LayerManager::SaveLayerClassesButton>("TCS");
    ASSERT_NE(tcs, nullptr);

    // An empty name is refused and the panel stays.
    manager.NewLayerChoices().ChooseName("");
    EXPECT_FALSE(tcs->Click(1, 1));
    EXPECT_EQ(NewestLog().first, "File name is empty!");
    // A typed path cannot leave the layer's folder.
    manager.NewLayerChoices().ChooseName("../up");
    EXPECT_TRUE(tcs->Click(1, 1));
    EXPECT_TRUE(fs::exists(folder + "___up.tcs"));
    EXPECT_EQ(Find<Panel>("SaveClassesPanel"), nullptr);

    ASSERT_TRUE(manager.OpenSaveClassesPanel());
    tcs = Find<LayerManager::SaveLayerClassesButton>("TCS");
    ASSERT_TRUE(tcs->Click(1, 1));
    ASSERT_TRUE(manager.OpenSaveClassesPanel());
    tcs = Find<LayerManager::SaveLayerClassesButton>("TCS");
    ASSERT_TRUE(tcs->Click(1, 1));
    EXPECT_TRUE(fs::exists(folder + "My_layer_1.tcs"));
    EXPECT_TRUE(fs::exists(folder + "My_layer_2.tcs") || fs::exists(folder + "My_layer_11.tcs"))
        << TestFiles::RunCommand("ls '" + folder + "'");
    EXPECT_EQ(NewestLog().first, "File is saved successfully!");

    ASSERT_TRUE(manager.OpenSaveClassesPanel());
    auto* sld = Find<LayerManager::SaveLayerClassesButton>("SLD");
    ASSERT_NE(sld, nullptr);
    ASSERT_TRUE(sld->Click(1, 1));
    const std::string sldPath = folder + "My_layer_1.sld";
    ASSERT_TRUE(fs::exists(sldPath));
    EXPECT_EQ(TestFiles::RunCommand("xmllint --noout '" + sldPath + "' 2>&1; echo $?"), "0\n");
    // MapServer takes the style: one class per class, the fill colours kept.
    const std::string applied = TestFiles::RunCommand("/usr/bin/python3 -c \""
        "import mapscript\n"
        "m=mapscript.mapObj()\n"
        "l=mapscript.layerObj(m)\n"
        "l.name='My layer 1'\n"
        "l.type=mapscript.MS_LAYER_POLYGON\n"
        "l.data='" + kSpDataShapes + "columbus.shp'\n"
        "l.applySLD(open('" + sldPath + "').read(),'My layer 1')\n"
        "print(l.numclasses)\n"
        "for i in range(l.numclasses):\n"
        "  c=l.getClass(i).getStyle(0).color\n"
        "  print(c.red,c.green,c.blue)\" 2>&1");
    EXPECT_EQ(applied, "3\n16 0 0\n17 0 0\n18 0 0\n");

    // Loaded back into another layer.
    LayerVector* other = ClassedLayer("Other", 3, 0);
    Find<Panel>("OpenedLayerPanel")->Destroy(false, false);
    ASSERT_TRUE(manager.OpenLayer(other, false));
    auto* load = Find<LayerManager::OpenSaveLoadLayerClassesButton>("Load classes");
    ASSERT_TRUE(load->Click(1, 1));
    auto* selector = Find<LayerManager::TcsFileSelector>("Load classes");
    if (!selector)
        for (Control* c = host->firstChild; c && !selector; c = c->next)
            selector = dynamic_cast<LayerManager::TcsFileSelector*>(c);
    ASSERT_NE(selector, nullptr);
    FolderEntry entry;
    entry.text3.Set(folder.c_str());
    entry.sortName.Set("My_layer_1.tcs");
    selector->selection.Add(entry);
    ASSERT_TRUE(selector->OpenFile());
    ASSERT_EQ(other->classes.GetCount(), 3);
    EXPECT_EQ(ClassRows().size(), 3u);
    EXPECT_EQ(uint32_t(other->classes[2]->FillColor.GetInt()), 0xFF000012u);
    // A file cut short leaves the selector to choose again.
    const std::string whole = TestFiles::ReadAll(folder + "My_layer_1.tcs");
    TestFiles::WriteAll(folder + "cut.tcs", whole.substr(0, whole.size() / 2));
    selector->selection.Clear();
    entry.sortName.Set("cut.tcs");
    selector->selection.Add(entry);
    EXPECT_FALSE(selector->OpenFile());
}

TEST_F(LayerVectorPanelTest, ClassFileOfALayerWithoutAFolderGoesToTheProjectFolder)
{
    LayerVector* layer = ClassedLayer("Service", 1, 2);
    layer->Source.SetText("");
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    ASSERT_TRUE(manager.OpenSaveClassesPanel());
    ASSERT_TRUE(Find<LayerManager::SaveLayerClassesButton>("TCS")->Click(1, 1));
    EXPECT_TRUE(fs::exists(folder + "Service.tcs"));
    // Without a project there is nowhere to write.
    CurrentProjectPath().Set("");
    ASSERT_TRUE(manager.OpenSaveClassesPanel());
    EXPECT_FALSE(Find<LayerManager::SaveLayerClassesButton>("TCS")->Click(1, 1));
    EXPECT_NE(Find<Panel>("SaveClassesPanel"), nullptr);
}

TEST_F(LayerVectorPanelTest, RelationsAreMadeChangedDeletedAndWrittenWithTheProject)
{
    LayerVector* layer = ClassedLayer("Trees", 1, 1);
    layer->table.AddField("SPECIES", ValueString, 20, 0, 0, nullptr, false);
    LayerVector* join = ClassedLayer("Species", 1, 1);
    join->table.AddField("CODE", ValueString, 20, 0, 0, nullptr, false);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* page = Find<Panel>("RelationListPanel");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ChildNames(page), "New relation");
    EXPECT_FALSE(manager.OpenRelation(0, layer));

    auto* add = dynamic_cast<Content*>(page->firstChild);
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->Click(1, 1));
    auto* header = dynamic_cast<SaveCancelHeaderButton*>(
        static_cast<Panel*>(root.FindByName("RelationPanel"))->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(Relation("Field")->GetEnumCount(), 2);
    // Without a join layer nothing is stored.
    EXPECT_FALSE(header->PressSave());
    EXPECT_EQ(layer->relations.GetCount(), 0);
    auto* chooser = dynamic_cast<LayerSelectorButton*>(root.FindByName("Join layer"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->Choose(join));
    EXPECT_EQ(Relation("Join field")->GetEnumCount(), 2);
    Relation("Name")->SetText("Kinds");
    Relation("Field")->SetText("SPECIES");
    Relation("Join field")->SetText("CODE");
    Relation("Case sensitive")->SetInt(1);
    const int saves = core.Count("Invoke 4");
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(root.FindByName("RelationPanel"), nullptr);
    EXPECT_EQ(core.Count("Invoke 4"), saves);
    ASSERT_EQ(layer->relations.GetCount(), 1);
    EXPECT_EQ(PanelText(layer->relations[0].JoinLayer.GetText()), PanelText(join->ID.GetText()));
    EXPECT_EQ(ChildNames(page), "New relation,Kinds");

    // The saved block.
    {
        const std::string path = folder + "block.txt";
        File file;
        ASSERT_TRUE(file.Open(path.c_str(), File::kWrite | File::kText, 1209));
        ASSERT_TRUE(layer->SaveProject(&file, 1, 0));
        file.Close();
        const std::string block = TestFiles::ReadAll(path);
        EXPECT_NE(block.find("Begin Relation"), std::string::npos) << block;
        EXPECT_NE(block.find("Name=Kinds"), std::string::npos) << block;
        EXPECT_NE(block.find("Field=SPECIES"), std::string::npos) << block;
        EXPECT_NE(block.find("JoinLayer=" + PanelText(join->ID.GetText())), std::string::npos) << block;
        EXPECT_NE(block.find("JoinField=CODE"), std::string::npos) << block;
        EXPECT_NE(block.find("CaseSensitive=1"), std::string::npos) << block;
    }

    // Changed through its row; the join layer found again by its GUID.
    auto* row = dynamic_cast<Content*>(page->lastChild);
    ASSERT_TRUE(row->Click(1, 1));
    EXPECT_EQ(dynamic_cast<RelationPanel*>(root.FindByName("RelationPanel"))->JoinLayer(), join);
    EXPECT_EQ(PanelText(Relation("Name")->GetText()), "Kinds");
    Relation("Name")->SetText("Kinds of trees");
    header = dynamic_cast<SaveCancelHeaderButton*>(
        static_cast<Panel*>(root.FindByName("RelationPanel"))->firstChild);
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(ChildNames(page), "New relation,Kinds of trees");

    // A relation whose join layer is gone opens without one and cannot be saved.
    layer->relations[0].JoinLayer.Set("no-such-layer");
    ASSERT_TRUE(manager.OpenRelation(0, layer));
    EXPECT_EQ(dynamic_cast<RelationPanel*>(root.FindByName("RelationPanel"))->JoinLayer(), nullptr);
    header = dynamic_cast<SaveCancelHeaderButton*>(
        static_cast<Panel*>(root.FindByName("RelationPanel"))->firstChild);
    EXPECT_FALSE(header->PressSave());
    auto* remove = dynamic_cast<Button*>(root.FindByName("RelationPanel")->FindByName("Delete"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->Click(1, 1));
    EXPECT_EQ(layer->relations.GetCount(), 0);
    EXPECT_EQ(ChildNames(page), "New relation");
    EXPECT_EQ(root.FindByName("RelationPanel"), nullptr);
}

} // namespace

namespace {

// The GNSS tool's shortcut opens the survey layer's panel from outside the
// list, on its General page.
TEST_F(LayerVectorPanelTest, SurveyLayerOpensFromOutsideOnTheGeneralPage)
{
    LayerVector* layer = ClassedLayer("Survey", 1, 1);
    SetSurveyLayer(layer);
    manager.RememberPage(4);
    ASSERT_TRUE(manager.OpenSingleLayer(host));
    EXPECT_NE(host->FindByName("OpenedLayerPanel-SingleFromOutSide"), nullptr);
    EXPECT_EQ(manager.GetOpenedLayer(), layer);
    EXPECT_EQ(manager.Page().Tab(), 0);
    SetSurveyLayer(nullptr);
}

} // namespace
