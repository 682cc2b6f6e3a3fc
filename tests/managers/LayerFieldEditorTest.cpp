// The field editor and the whole-layer field work on real shapefiles: new,
// renamed, moved and retyped fields saved and read back by ogrinfo, names
// converted as iconv converts them, geometry fields against shapely, the
// encoding switch, and saves that fail or meet a busy worker.
#include "managers/LayerVectorPanel.h"

#include "coords/GridItem.h"
#include "features/Field.h"
#include "features/FieldCalculation.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/Value.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/AddRecord.h"
#include "support/NewestLog.h"
#include "support/PendingDeletion.h"
#include "support/PanelInputs.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kEditorShapes = "/usr/lib/R/site-library/spData/shapes/";

// "NAME: Real (10.2)" of ogrinfo's summary, in order, as "NAME Real(10.2)".
std::vector<std::string> EditorOgrFields(const std::string& path)
{
    std::vector<std::string> out;
    std::istringstream in(TestFiles::RunCommand("ogrinfo -so -al '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        const size_t open = line.rfind(" (");
        if (colon == std::string::npos || open == std::string::npos || open < colon || line.back() != ')'
            || line.find('=') != std::string::npos || line.rfind("Extent", 0) == 0
            || line.rfind("Geometry", 0) == 0 || line.rfind("Layer", 0) == 0 || line.rfind("FID", 0) == 0)
            continue;
        out.push_back(
            line.substr(0, colon) + " " + line.substr(colon + 2, open - colon - 2) + line.substr(open + 1));
    }
    return out;
}

// The values of one field, feature by feature.
std::vector<std::string> EditorOgrColumn(
    const std::string& path, const std::string& layer, const std::string& field)
{
    std::vector<std::string> out;
    std::istringstream in(TestFiles::RunCommand(
        "ogrinfo -q -al -sql 'SELECT \"" + field + "\" FROM \"" + layer + "\"' '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (line.rfind("  ", 0) == 0 && eq != std::string::npos)
            out.push_back(line.substr(eq + 3));
    }
    return out;
}

// One line per feature from shapely over ogrinfo's WKT: what expr gives.
std::vector<double> ShapelyColumn(const std::string& path, const std::string& expr)
{
    const std::string script = "import sys,re\nfrom shapely import wkt\n"
                               "for line in sys.stdin:\n"
                               "  line=line.strip()\n"
                               "  if re.match(r'^(MULTI)?(POLYGON|POINT|LINESTRING)',line):\n"
                               "    g=wkt.loads(line)\n"
                               "    print(repr("
        + expr + "))\n";
    const std::string py = fs::path(path).parent_path().string() + "/geometry_check.py";
    TestFiles::WriteAll(py, script);
    std::istringstream in(
        TestFiles::RunCommand("ogrinfo -q -al '" + path + "' 2>/dev/null | /usr/bin/python3 '" + py + "'"));
    std::vector<double> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(std::stod(line));
    return out;
}

std::string EditorText(const String& s)
{
    return s.GetText() ? s.GetText() : "";
}

// The DBF header's field names, bytes as stored.
std::vector<std::string> DbfNames(const std::string& dbf)
{
    const std::string bytes = TestFiles::ReadAll(dbf);
    std::vector<std::string> out;
    for (size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\x0D'; at += 32) {
        std::string name = bytes.substr(at, 11);
        name.resize(std::strlen(name.c_str()));
        out.push_back(name);
    }
    return out;
}

class LayerFieldEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        ClearEditLayers();
        File::ClearFaults();
        folder = TestFiles::TempFolder(
            "managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::WriteAll(folder + "Site.rvp", "");
        savedProject = CurrentProjectPath();
        CurrentProjectPath().Set((folder + "Site.rvp").c_str());
        savedProjections.Set(ProjectionFolder().GetText());
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Site");
        LayerManagerShell().layerPanel = host;
        core.answer = true;
        ASSERT_TRUE(manager.Open(host));
    }
    void TearDown() override
    {
        File::ClearFaults();
        ReleaseBusyFlag();
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        CurrentProjectPath() = savedProject;
        SetProjectionFolder(savedProjections.GetText());
        fs::remove_all(folder);
    }
    void UseGrid(int epsg)
    {
        GridItem item;
        ASSERT_TRUE(Grid::FindByEpsg(epsg, item));
        map.projection.grid.SetGridItem(item);
    }
    LayerVector* Open(const char* name)
    {
        for (const char* ext : { "shp", "shx", "dbf" })
            fs::copy_file(kEditorShapes + name + "." + ext, folder + name + "." + ext,
                fs::copy_options::overwrite_existing);
        // The set comes without a ".prj": one an earlier save left would
        // have its numbers converted from that system.
        fs::remove(folder + name + ".prj");
        return OpenHere(name);
    }
    // The layer of the shapefile of that name in the folder, editable.
    LayerVector* OpenHere(const char* name)
    {
        auto* layer = dynamic_cast<LayerVector*>(manager.AddLayer(Path(name).c_str(), false));
        if (layer) {
            layer->Edit.SetInt(1);
            manager.OpenLayer(layer, false);
        }
        return layer;
    }
    std::string Path(const char* name) const { return folder + name + ".shp"; }
    SaveCancelHeaderButton* Header()
    {
        auto* panel = dynamic_cast<Panel*>(host->FindByName("LayerFieldPanel"));
        return panel ? dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild) : nullptr;
    }
    // The value behind an input of the open editor, as the user types or
    // chooses it.
    Property* Typed(const char* label)
    {
        return InputOf(host->FindByName("LayerFieldPanel"), label);
    }
    // An input of the open editor, by its label.
    Control* EditorInput(const char* label)
    {
        auto* panel = dynamic_cast<Panel*>(host->FindByName("LayerFieldPanel"));
        return panel ? panel->FindByName(label) : nullptr;
    }
    // The editor opened on a new field of the given name and type.
    SaveCancelHeaderButton* NewField(
        LayerVector* layer, const char* name, int type, int width, int decimals)
    {
        if (!manager.OpenNewField(layer, name))
            return nullptr;
        Typed("Type")->SetInt(type);
        Typed("Width")->SetInt(width);
        Typed("Decimal")->SetInt(decimals);
        return Header();
    }
    int FieldIndex(LayerVector* layer, const char* name) { return layer->table.FindField(name); }

    RecordingCore core;
    Map map;
    LayerManager manager { &map, nullptr };
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProject;
    String savedProjections;
};

TEST_F(LayerFieldEditorTest, AddRenameMoveAndRetypeReadBackByOgrinfo)
{
    LayerVector* layer = Open("columbus");
    ASSERT_NE(layer, nullptr);
    const std::string path = Path("columbus");
    const auto area = EditorOgrColumn(path, "columbus", "AREA");
    const auto polyId = EditorOgrColumn(path, "columbus", "POLYID");
    std::vector<std::string> fields = EditorOgrFields(path);
    ASSERT_EQ(fields[0].rfind("AREA Real(", 0), 0u);
    const std::string areaType = fields[0].substr(5);

    // A new Real field with a default computed for every record.
    auto* header = NewField(layer, "Height", ValueReal, 10, 2);
    ASSERT_NE(header, nullptr);
    Typed("Default value")->SetText("Zero");
    // A group on a layer whose first field has none gives that one "Group1".
    Typed("Group name")->SetText("Survey");
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(EditorText(layer->table.fields[0]->Group), "Group1");
    EXPECT_EQ(EditorText(layer->table.fields[layer->table.GetFieldCount() - 1]->Group), "Survey");
    EXPECT_EQ(host->FindByName("LayerFieldPanel"), nullptr);
    fields.push_back("Height Real(10.2)");
    EXPECT_EQ(EditorOgrFields(path), fields);
    EXPECT_EQ(EditorOgrColumn(path, "columbus", "Height"), std::vector<std::string>(area.size(), "0.00"));

    // AREA renamed and moved behind PERIMETER in one save: the moved field
    // gets the name, its values come along.
    ASSERT_TRUE(manager.OpenField(layer, 0));
    Typed("Field name")->SetText("SURFACE");
    Typed("Move field")->SetInt(1);
    ASSERT_TRUE(Header()->PressSave());
    EXPECT_EQ(EditorText(layer->table.fields[1]->Name), "SURFACE");
    fields[0] = fields[1];
    fields[1] = "SURFACE " + areaType;
    EXPECT_EQ(EditorOgrFields(path), fields);
    EXPECT_EQ(EditorOgrColumn(path, "columbus", "SURFACE"), area);

    // POLYID as text keeps its numbers; a case-only rename changes nothing.
    const int at = FieldIndex(layer, "POLYID");
    ASSERT_GE(at, 0);
    ASSERT_TRUE(manager.OpenField(layer, at));
    Typed("Field name")->SetText("");
    ASSERT_TRUE(Header()->PressSave());
    EXPECT_EQ(EditorText(layer->table.fields[at]->Name), "POLYID");
    ASSERT_TRUE(manager.OpenField(layer, at));
    Typed("Field name")->SetText("polyid");
    Typed("Type")->SetInt(ValueString);
    Typed("Width")->SetInt(12);
    ASSERT_TRUE(Header()->PressSave());
    EXPECT_EQ(EditorText(layer->table.fields[at]->Name), "POLYID");
    EXPECT_EQ(EditorOgrFields(path)[size_t(at)], "POLYID String(12.0)");
    EXPECT_EQ(EditorOgrColumn(path, "columbus", "POLYID"), polyId);

    // Not editable: "(Read only)" after the layer's name, read-only inputs,
    // no save half, and a save refused.
    layer->Edit.SetInt(0);
    ASSERT_TRUE(manager.OpenField(layer, 0));
    EXPECT_EQ(EditorText(Header()->secondText), "columbus (Read only)");
    EXPECT_EQ(Header()->saveEnabled, 0);
    auto* name = dynamic_cast<Input*>(host->FindByName("Field name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->readOnly, 1);
    EXPECT_FALSE(Header()->PressSave());
    EXPECT_EQ(NewestLog().first, "Layer is not editable!");
    Header()->PressCancel();
    layer->Edit.SetInt(1);

    // The choices of the layer panel follow the field set.
    String choices;
    ASSERT_TRUE(LayerManager::FillEnumFieldSingle(layer, choices));
    EXPECT_NE(EditorText(choices).find(";SURFACE;"), std::string::npos);
    EXPECT_EQ(layer->Label1.GetEnumCount(), layer->table.GetFieldCount() + 1);
}

// The editor's move of a field rewrites every row of a layer that tracks
// cloud actions: ogrinfo reads the live rows marked for sending and the row
// waiting for its deletion still a deletion.
TEST_F(LayerFieldEditorTest, MoveKeepsAPendingCloudDeletionInTheFile)
{
    LayerVector* layer = Open("columbus");
    ASSERT_NE(layer, nullptr);
    const std::string path = Path("columbus");
    Table& t = layer->table;
    const std::vector<std::string> expected = WithPendingDeletion(t, 1);
    ASSERT_EQ(expected.size(), EditorOgrColumn(path, "columbus", "AREA").size());
    ASSERT_GT(expected.size(), 2u);

    ASSERT_TRUE(manager.OpenField(layer, 0));
    Typed("Move field")->SetInt(2);
    ASSERT_TRUE(Header()->PressSave());
    ASSERT_EQ(EditorText(t.fields[2]->Name), "AREA");
    EXPECT_EQ(EditorOgrColumn(path, "columbus", "RVACTION"), expected);
}

TEST_F(LayerFieldEditorTest, EncodingKeepsAPendingCloudDeletionInTheFile)
{
    LayerVector* layer = Open("columbus");
    ASSERT_NE(layer, nullptr);
    const std::string path = Path("columbus");
    Table& t = layer->table;
    ASSERT_NE(t.AddField("NOTE", ValueString, 20, 0, 0, nullptr, false), nullptr);
    const std::vector<std::string> expected = WithPendingDeletion(t, 1);
    ASSERT_EQ(expected.size(), EditorOgrColumn(path, "columbus", "AREA").size());
    ASSERT_GT(expected.size(), 2u);

    ASSERT_TRUE(manager.OpenField(layer, FieldIndex(layer, "NOTE")));
    Typed("Encoded")->SetInt(1);
    ASSERT_TRUE(Header()->PressSave());
    EXPECT_EQ(EditorOgrColumn(path, "columbus", "RVACTION"), expected);
}

TEST_F(LayerFieldEditorTest, NamesAreConvertedAsIconvDoesAndKeepElevenBytes)
{
    LayerVector* layer = Open("columbus");
    ASSERT_NE(layer, nullptr);
    layer->CodePage.SetInt(1250);
    // Each character through iconv on its own: what CP1250 lacks is "?".
    auto iconv = [&](const std::string& utf8) {
        std::string out;
        for (size_t i = 0; i < utf8.size();) {
            size_t n = 1;
            while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80)
                ++n;
            const std::string one = utf8.substr(i, n);
            TestFiles::WriteAll(folder + "one.txt", one);
            std::string got
                = TestFiles::RunCommand("iconv -f UTF-8 -t CP1250 '" + folder + "one.txt' 2>/dev/null");
            out += got.empty() ? "?" : got;
            i += n;
        }
        for (char& c : out)
            if (c == '?')
                c = '_';
        return out;
    };
    struct Case {
        std::string typed;
        bool fits;
    } cases[] = {
        { "Vízfolyás", true }, // 11 bytes of UTF-8, 9 in the page
        { "Dělka€", true },
        { "水位", true },
        { "a?b", true },
        { "Erdőgazdaság", false }, // 12 letters
        { std::string(200, 'n'), false },
    };
    for (const Case& c : cases) {
        const std::string coded = iconv(c.typed);
        auto* header = NewField(layer, "x", ValueString, 10, 0);
        ASSERT_NE(header, nullptr);
        Typed("Field name")->SetText(c.typed.c_str());
        Control* typing = EditorInput("Field name");
        ASSERT_NE(typing, nullptr);
        ASSERT_TRUE(typing->Change());
        EXPECT_EQ(EditorText(manager.FieldEditor().Name().message).rfind("#E", 0) == 0, !c.fits) << c.typed;
        EXPECT_EQ(header->PressSave(), c.fits) << c.typed;
        if (!c.fits) {
            EXPECT_EQ(NewestLog().first, "Field name is too long!");
            header->PressCancel();
            continue;
        }
        EXPECT_EQ(DbfNames(folder + "columbus.dbf").back(), coded) << c.typed;
        String back;
        back.SetFromCodePage(coded.c_str(), 1250);
        EXPECT_EQ(EditorText(layer->table.fields[layer->table.GetFieldCount() - 1]->Name), EditorText(back));
    }
    // Control characters and broken UTF-8 become "_" as well.
    EXPECT_EQ(EditorText(StorableFieldName("a\tb\x01", 1250)), "a_b_");
    EXPECT_EQ(EditorText(StorableFieldName("a\xC3(z", 1209)), "a_(z");
    // Other layer types take a long name.
    layer->type = TypeVectorGeoJson;
    auto* header = NewField(layer, "Erdőgazdaság", ValueString, 10, 0);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->PressSave());
}

TEST_F(LayerFieldEditorTest, TypesDefaultsAndBadSizes)
{
    LayerVector* layer = Open("columbus");
    ASSERT_NE(layer, nullptr);
    // A function as default sets the type and width it gives.
    struct Pick {
        const char* function;
        int type, width;
    } picks[] = { { "Sats", ValueInt, 8 }, { "GUID", ValueString, 35 }, { "Username", ValueString, 40 },
        { "East", ValueReal, 10 }, { "Now", ValueTime, 20 }, { "TrueFalse", ValueBool, 1 },
        { "Copy", ValueBool, 1 } };
    ASSERT_NE(NewField(layer, "Pick", ValueString, 16, 0), nullptr);
    auto hidden = [&](const char* input) {
        Control* c = host->FindByName(input);
        return c && (c->flags & ControlFlag::Hidden) != 0;
    };
    EXPECT_TRUE(hidden("Decimal"));
    EXPECT_FALSE(hidden("Encoded"));
    EXPECT_EQ(host->FindByName("Move field"), nullptr);
    // The type sets the inputs shown and the default width.
    Control* typing = EditorInput("Type");
    ASSERT_NE(typing, nullptr);
    Typed("Type")->SetInt(ValueReal);
    EXPECT_TRUE(typing->Change());
    EXPECT_FALSE(hidden("Decimal"));
    EXPECT_TRUE(hidden("Encoded"));
    EXPECT_EQ(manager.FieldEditor().Width().GetInt(), 10);
    EXPECT_EQ(manager.FieldEditor().Length().GetInt(), 2);
    Typed("Type")->SetInt(ValueDate);
    EXPECT_TRUE(typing->Change());
    EXPECT_EQ(manager.FieldEditor().Width().GetInt(), 8);
    EXPECT_EQ(manager.FieldEditor().Length().GetInt(), 2);
    EXPECT_TRUE(hidden("Decimal"));
    Control* chooser = EditorInput("Default value");
    ASSERT_NE(chooser, nullptr);
    for (const Pick& p : picks) {
        Typed("Default value")->SetText(p.function);
        EXPECT_TRUE(chooser->Change()) << p.function;
        EXPECT_EQ(manager.FieldEditor().Type().GetInt(), p.type) << p.function;
        EXPECT_EQ(manager.FieldEditor().Width().GetInt(), p.width) << p.function;
    }
    Typed("Default value")->SetText("[AREA] * 2");
    EXPECT_FALSE(chooser->Change());
    Header()->PressCancel();

    // Bad widths and decimals end as sizes the table and the file can hold.
    struct Size {
        int width, decimals;
        int wantWidth, wantDecimals;
    } sizes[] = { { -5, -3, 10, 2 }, { 0, 7, 10, 2 }, { 8, -3, 8, 0 }, { 1000000, 1000000, 8192, 18 },
        { 12, 4, 12, 4 } };
    int n = 0;
    for (const Size& s : sizes) {
        const std::string name = "R" + std::to_string(n++);
        auto* header = NewField(layer, name.c_str(), ValueReal, s.width, s.decimals);
        ASSERT_NE(header, nullptr);
        ASSERT_TRUE(header->PressSave()) << s.width;
        const Field& f = *layer->table.fields[layer->table.GetFieldCount() - 1];
        EXPECT_EQ(f.Width, s.wantWidth) << s.width;
        EXPECT_EQ(f.Decimals, s.wantDecimals) << s.width;
    }
    // The file stays readable, every row with every field.
    EXPECT_EQ(EditorOgrColumn(Path("columbus"), "columbus", "R2").size(), 49u);

    // A default expression that fails leaves the records empty, no crash;
    // an empty layer of one field takes a field too.
    auto* header = NewField(layer, "Broken", ValueReal, 10, 2);
    Typed("Default value")->SetText("[NOPE] +");
    ASSERT_TRUE(header->PressSave());
    EXPECT_GE(FieldIndex(layer, "Broken"), 0);
    auto* empty = new LayerVector;
    empty->type = TypeVectorShp;
    empty->geomType = 3;
    empty->Edit.SetInt(1);
    empty->table.AddField("ONLY", ValueString, 10, 0, 0, nullptr, false);
    map.Append(empty);
    manager.OpenLayer(empty, false);
    header = NewField(empty, "Next", ValueInt, 0, 0);
    ASSERT_NE(header, nullptr);
    Typed("Default value")->SetText("Inc");
    ASSERT_TRUE(header->PressSave());
    ASSERT_EQ(empty->table.GetFieldCount(), 2);
    EXPECT_EQ(empty->table.fields[1]->Width, 8);
}

TEST_F(LayerFieldEditorTest, EncodedScramblesEveryRecordAndRollsBackOnAFailure)
{
    LayerVector* layer = Open("sids");
    ASSERT_NE(layer, nullptr);
    const std::string path = Path("sids");
    const auto names = EditorOgrColumn(path, "sids", "NAME");
    ASSERT_EQ(names.size(), 100u);
    const int at = FieldIndex(layer, "NAME");
    ASSERT_GE(at, 0);
    std::vector<std::string> scrambled;
    for (const std::string& n : names) {
        String s(n.c_str());
        s.Scramble();
        scrambled.push_back(EditorText(s));
    }
    auto toggle = [&](int on) {
        EXPECT_TRUE(manager.OpenField(layer, at));
        Typed("Encoded")->SetInt(on);
        return Header()->PressSave();
    };
    ASSERT_TRUE(toggle(1));
    EXPECT_EQ(layer->table.fields[at]->Encoded, 1);
    EXPECT_EQ(EditorOgrColumn(path, "sids", "NAME"), scrambled);
    ASSERT_TRUE(toggle(0));
    EXPECT_EQ(EditorOgrColumn(path, "sids", "NAME"), names);

    // Record 60 cannot be read: the 60 done are put back, the flag stays.
    RecordSlot& broken = layer->table.slots[60];
    const int32_t length = broken.blobLength;
    broken.blobLength = 3;
    EXPECT_FALSE(toggle(1));
    broken.blobLength = length;
    EXPECT_EQ(NewestLog().first, "Field encoding is not successful!");
    EXPECT_EQ(layer->table.fields[at]->Encoded, 0);
    Record record;
    ASSERT_TRUE(layer->table.Populate(record));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, record, true, nullptr));
        EXPECT_EQ(record.values[at].GetText(), names[size_t(i)]) << i;
        EXPECT_EQ(layer->table.slots[i].flags & RecordChanged, 0) << i;
    }
    Header()->PressCancel();
}

TEST_F(LayerFieldEditorTest, AFailedOrPostponedSaveKeepsTheChangeInMemoryAndTheFile)
{
    struct Case {
        const char* what;
        bool busy;
        const char* message;
    } cases[] = { { "rename fails", false, nullptr }, { "worker busy", true, "Layer's saving postponed!" } };
    for (const Case& c : cases) {
        LayerVector* layer = Open("columbus");
        ASSERT_NE(layer, nullptr) << c.what;
        const std::string path = Path("columbus");
        const auto before = EditorOgrFields(path);
        const std::string dbf = TestFiles::ReadAll(folder + "columbus.dbf");
        auto* header = NewField(layer, "Later", ValueInt, 6, 0);
        ASSERT_NE(header, nullptr);
        if (c.busy) {
            TakeBusyFlag();
            core.answer = false;
        } else {
            File::FailNth(File::FaultRename, 1);
        }
        header->PressSave();
        File::ClearFaults();
        ReleaseBusyFlag();
        core.answer = true;
        if (c.message) {
            EXPECT_EQ(NewestLog().first, c.message) << c.what;
        }
        EXPECT_EQ(TestFiles::ReadAll(folder + "columbus.dbf"), dbf) << c.what;
        EXPECT_EQ(EditorOgrFields(path), before) << c.what;
        EXPECT_GE(FieldIndex(layer, "Later"), 0) << c.what;
        EXPECT_TRUE(layer->table.fieldsChanged) << c.what;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        // The next save writes it.
        EXPECT_EQ(SaveFieldLayer(layer), EditSave::Saved);
        EXPECT_EQ(EditorOgrFields(path).back(), "Later Integer(6.0)") << c.what;
        map.Erase("Site");
        root.DeleteChildren();
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
    }
}

TEST_F(LayerFieldEditorTest, GeometryFieldsAgreeWithShapely)
{
    const double areaUnit = GetUnitFactor(CurrentCalculationUnits().area);
    const double lengthUnit = GetUnitFactor(CurrentCalculationUnits().length);
    struct Case {
        const char* shapes;
        int epsg;
        std::vector<std::pair<std::string, std::string>> fields; // name, shapely expression
        double decimals;
    } cases[] = {
        { "NY8_utm18", 32618,
            { { "Area", "g.area/" + std::to_string(areaUnit) },
                { "Perimeter", "g.length/" + std::to_string(lengthUnit) } },
            2 },
        { "baltim", 32618, { { "East", "g.x" }, { "North", "g.y" } }, 2 },
        { "baltim", 4326, { { "Lon", "g.x" }, { "Lat", "g.y" } }, 6 },
    };
    for (const Case& c : cases) {
        UseGrid(c.epsg);
        LayerVector* layer = Open(c.shapes);
        ASSERT_NE(layer, nullptr) << c.shapes;
        const int before = layer->table.GetFieldCount();
        LayerManager::AddGeomFieldsConfirmPanel confirm(manager, layer);
        ASSERT_TRUE(confirm.PressOk()) << c.shapes;
        const int added = layer->table.GetFieldCount() - before;
        EXPECT_EQ(added, layer->geomType == 1 ? 3 : 2) << c.shapes;
        // Twice adds nothing.
        ASSERT_TRUE(confirm.PressOk());
        EXPECT_EQ(layer->table.GetFieldCount() - before, added);
        const std::string path = Path(c.shapes);
        for (const auto& [name, expr] : c.fields) {
            const Field* f = layer->table.GetField(name.c_str());
            ASSERT_NE(f, nullptr) << name;
            EXPECT_EQ(f->Type, ValueReal);
            EXPECT_EQ(f->Width, 12);
            EXPECT_EQ(f->Decimals, int(c.decimals));
            const auto stored = EditorOgrColumn(path, c.shapes, name);
            const auto want = ShapelyColumn(path, expr);
            ASSERT_EQ(stored.size(), want.size()) << c.shapes << " " << name;
            ASSERT_FALSE(want.empty());
            for (size_t i = 0; i < want.size(); ++i)
                // To the stored decimals, and for areas and perimeters two
                // millionths more: the layer keeps its vertices to millimetres.
                EXPECT_NEAR(std::stod(stored[i]), want[i],
                    0.51 * std::pow(10.0, -c.decimals) + 2e-6 * std::fabs(want[i]))
                    << c.shapes << " " << name << " " << i;
        }
        map.Erase("Site");
        root.DeleteChildren();
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
        for (const char* ext : { "shp", "shx", "dbf" })
            fs::remove(folder + c.shapes + "." + ext);
    }
}

// A new field's calculation and the recalculation of marked fields tell of
// each field, the new one and its calculated dependents, whose cells could
// not keep their results; a record met by two passes is counted once.
TEST_F(LayerFieldEditorTest, RecalculationsNameTheFieldsThatCannotKeepTheirResults)
{
    UseGrid(32618);
    struct SavedLayer final : LayerVector {
        bool Save(Table*) override { return !locked; }
        bool locked = false;
    };
    auto* layer = new SavedLayer;
    layer->Edit.SetInt(1);
    layer->table.AddField("N", ValueInt, 8, 0, 0, nullptr, false);
    // Calculated from the field about to be made.
    Field* dep = layer->table.AddField("Dep", ValueInt, 2, 0, 0, nullptr, false);
    ASSERT_NE(dep, nullptr);
    dep->Calculate.Set("[Tens] + 50");
    for (const char* n : {"1", "5", "20"})
        AddRecord(*layer, "point:[1,1]", {n, "7"});
    map.Append(layer);
    manager.OpenLayer(layer, false);

    // Tens 10, 50 and 200 (past its 2 places); Dep 60, then 100 (past its).
    int start = LogCount();
    ASSERT_NE(NewField(layer, "Tens", ValueInt, 2, 0), nullptr);
    Typed("Calculated value")->SetText("[N] * 10");
    ASSERT_TRUE(Header()->PressSave());
    const std::string refusal = " - records could not take the value|The value does not fit the field: ";
    EXPECT_EQ(MessagesSince(start), "1" + refusal + "Dep\n1" + refusal + "Tens\n");
    const int tens = FieldIndex(layer, "Tens");
    ASSERT_EQ(tens, 2);
    Record r;
    ASSERT_TRUE(layer->table.Populate(r));
    const int want[][2] = {{60, 10}, {7, 50}, {7, NoIntValue}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, false, nullptr));
        EXPECT_EQ(r.values[1].integer, want[i][0]) << i;
        EXPECT_EQ(r.values[2].integer, want[i][1]) << i;
    }

    // Its default and its calculation both refuse the third record.
    layer->table.fields[tens]->Default.Set("[N] * 10");
    layer->table.fields[tens]->selected = 1;
    ASSERT_TRUE(manager.OpenRecalcFields(layer));
    auto* panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    InputOf(panel, "Recalculation type")->SetInt(3);
    start = LogCount();
    ASSERT_TRUE(dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild)->PressSave());
    // The refusal last, so that the message card shows it.
    EXPECT_EQ(MessagesSince(start), "Field recalculation is successful!|\n1" + refusal + "Tens\n");

    // A run whose save fails tells its refusal once; the retry, which has no
    // marked field left to compute, tells it again as a run that saves does.
    layer->table.fields[tens]->selected = 1;
    ASSERT_TRUE(manager.OpenRecalcFields(layer));
    panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    InputOf(panel, "Recalculation type")->SetInt(3);
    auto* header = dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild);
    layer->locked = true;
    start = LogCount();
    EXPECT_FALSE(header->PressSave());
    EXPECT_EQ(MessagesSince(start), "1" + refusal + "Tens\n");
    layer->locked = false;
    start = LogCount();
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(MessagesSince(start), "Field recalculation is successful!|\n1" + refusal + "Tens\n");
}

TEST_F(LayerFieldEditorTest, RecalculationOfMarkedFields)
{
    // Value 7 is not used: 34 entries.
    EXPECT_EQ(manager.FieldEditor().Functions().GetCount(), 34);
    EXPECT_EQ(EditorText(manager.FieldEditor().Functions()[7].name), "East");
    EXPECT_EQ(EditorText(manager.FieldEditor().Functions()[7].group), "Geometry");
    EXPECT_EQ(manager.FieldEditor().Default().GetEnumCount(), 34);

    UseGrid(32618);
    LayerVector* layer = Open("NY8_utm18");
    ASSERT_NE(layer, nullptr);
    // No mark: nothing opens.
    EXPECT_FALSE(manager.OpenRecalcFields(layer));
    // A field whose calculation is the area, its values spoilt, marked.
    const int pop = FieldIndex(layer, "POP8");
    ASSERT_GE(pop, 0);
    ASSERT_TRUE(manager.OpenField(layer, pop));
    Typed("Calculated value")->SetText("Area");
    Typed("Width")->SetInt(14);
    Typed("Decimal")->SetInt(2);
    ASSERT_TRUE(Header()->PressSave());
    layer->table.fields[pop]->selected = 1;
    ASSERT_TRUE(manager.OpenRecalcFields(layer));
    auto* panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    auto* header = dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild);
    ASSERT_NE(header, nullptr);
    InputOf(panel, "Recalculation type")->SetInt(2); // the default only: "Null" leaves the values
    const auto before = EditorOgrColumn(Path("NY8_utm18"), "NY8_utm18", "POP8");
    InputOf(panel, "Recalculation type")->SetInt(1);
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(NewestLog().first, "Field recalculation is successful!");
    EXPECT_EQ(layer->table.fields[pop]->selected, 0);
    const auto after = EditorOgrColumn(Path("NY8_utm18"), "NY8_utm18", "POP8");
    const auto want = ShapelyColumn(
        Path("NY8_utm18"), "g.area/" + std::to_string(GetUnitFactor(CurrentCalculationUnits().area)));
    ASSERT_EQ(after.size(), want.size());
    ASSERT_NE(after, before);
    for (size_t i = 0; i < want.size(); i += 20)
        EXPECT_NEAR(std::stod(after[i]), want[i], 0.01 * std::max(1.0, want[i])) << i;
    // Again: every record holds its result, none is rewritten, and that is
    // no failure.
    layer->table.fields[pop]->selected = 1;
    ASSERT_TRUE(manager.OpenRecalcFields(layer));
    panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    InputOf(panel, "Recalculation type")->SetInt(1);
    EXPECT_TRUE(dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild)->PressSave());
    EXPECT_EQ(NewestLog().first, "Field recalculation is successful!");
    EXPECT_EQ(EditorOgrColumn(Path("NY8_utm18"), "NY8_utm18", "POP8"), after);

    // In a cloud project a system field is skipped and keeps its mark.
    Field* user = layer->table.AddField("RVUSER", ValueString, 20, 0, 0, nullptr, false);
    ASSERT_NE(user, nullptr);
    user->selected = 1;
    map.LastRefreshTime.SetReal(1.0);
    ASSERT_TRUE(manager.OpenRecalcFields(layer));
    panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild)->PressSave();
    EXPECT_EQ(user->selected, 1);
    map.LastRefreshTime.SetReal(0);

    // No record to compute is a failure; no geometry type, no geometry fields.
    auto* empty = new LayerVector;
    empty->Edit.SetInt(1);
    Field* only = empty->table.AddField("ONLY", ValueInt, 8, 0, 0, "Zero", false);
    map.Append(empty);
    manager.OpenLayer(empty, false);
    only->selected = 1;
    ASSERT_TRUE(manager.OpenRecalcFields(empty));
    panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    InputOf(panel, "Recalculation type")->SetInt(3);
    EXPECT_FALSE(dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild)->PressSave());
    EXPECT_EQ(NewestLog().first, "Field recalculation is not successful!");
    EXPECT_EQ(NewestLog().second, "ONLY");
    LayerManager::AddGeomFieldsConfirmPanel confirm(manager, empty);
    EXPECT_FALSE(confirm.PressOk());
    EXPECT_EQ(NewestLog().first, "Invalid geom type!");
    EXPECT_EQ(empty->table.GetFieldCount(), 1);
}


// A point shapefile made by ogr2ogr from a CSV and its column types.
void OgrShapefile(const std::string& shp, const std::string& csv, const std::string& types)
{
    const std::string base = shp.substr(0, shp.size() - 4);
    TestFiles::WriteAll(base + "_in.csv", csv);
    TestFiles::WriteAll(base + "_in.csvt", types);
    TestFiles::RunCommand("ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:32618 -oo GEOM_POSSIBLE_NAMES=WKT "
                          "-oo KEEP_GEOM_COLUMNS=NO '"
        + shp + "' '" + base + "_in.csv' 2>&1");
    fs::remove(base + "_in.csv");
    fs::remove(base + "_in.csvt");
}

// python's reading of the DBF's bytes: per live record, the named cells'
// texts as written, trimmed, joined by "|", one record a line.
std::string DbfCells(const std::string& dbf, const std::string& names)
{
    return TestFiles::RunCommand("/usr/bin/python3 - '" + dbf + "' '" + names + "' <<'PY'\n"
        "import sys\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "count, head, size = (int.from_bytes(b[a:a + n], 'little') for a, n in ((4, 4), (8, 2), (10, 2)))\n"
        "columns, at = [], 32\n"
        "while b[at] != 0x0D:\n"
        "    columns.append((b[at:at + 11].split(b'\\0')[0].decode(), b[at + 16]))\n"
        "    at += 32\n"
        "for i in range(count):\n"
        "    r, o, cells = b[head + i * size:head + (i + 1) * size], 1, {}\n"
        "    for name, width in columns:\n"
        "        cells[name] = r[o:o + width].decode('utf-8').strip()\n"
        "        o += width\n"
        "    if r[0:1] == b' ':\n"
        "        print('|'.join(cells[n] for n in sys.argv[2].split(',')))\n"
        "PY\n");
}

// A file's bytes, or "(none)" when there is no such file.
std::string Plain(const std::string& path)
{
    return fs::exists(path) ? TestFiles::ReadAll(path) : "(none)";
}

// The folder's file names but the backups, whose generations a failed
// save's roll-back may shift.
std::set<std::string> FolderNames(const std::string& dir)
{
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".bk") == std::string::npos)
            out.insert(name);
    }
    return out;
}

// Every place of a number field's width and a text field's letters: each
// result is stored as its text, or refused with the field named and its
// cell left as it was; never a silent 0, wrap or cut. A result with more
// decimals than the field's is rounded half away from zero, as the table's
// field calculator stores it: both saves give the same bytes.
TEST_F(LayerFieldEditorTest, RecalculationAtTheEdgesOfAFieldStoresTheResultOrRefusesIt)
{
    UseGrid(32618);
    struct Edge {
        const char* name;
        const char* type; // as the CSV's types give it
        const char* expression;
        const char* stored; // the DBF's text; nullptr: refused, the cell kept
    } edges[] = {
        {"Top", "Real(8.2)", "99999.99", "99999.99"}, // the largest 8 places take
        {"Past", "Real(8.2)", "100000", nullptr}, // one unit more needs 9
        {"Neg", "Real(8.2)", "-9999.99", "-9999.99"}, // the sign takes a place
        {"NegPast", "Real(8.2)", "-10000", nullptr},
        {"RoundUp", "Real(8.2)", "2.125", "2.13"}, // exact in binary: half away from zero
        {"RoundNeg", "Real(8.2)", "-2.125", "-2.13"},
        {"RoundIn", "Real(8.2)", "99999.994", "99999.99"},
        {"RoundOut", "Real(8.2)", "99999.995", nullptr}, // kept as 100000.00
        {"IntTop", "Integer(4)", "9999", "9999"},
        {"IntPast", "Integer(4)", "10000", nullptr},
        {"IntNeg", "Integer(4)", "-999", "-999"},
        {"IntNegPast", "Integer(4)", "-1000", nullptr},
        // No decimals: the file's column is read as whole numbers, which
        // take a result's whole part toward zero, as every whole-number cell.
        {"Whole", "Real(6.0)", "-12345.5", "-12345"},
        {"WholeEdge", "Real(6.0)", "-99999.9", "-99999"},
        {"WholePast", "Real(6.0)", "-100000", nullptr},
        {"Text", "String(5)", "\"abcde\"", "abcde"},
        {"TextPast", "String(5)", "\"abcdef\"", nullptr},
        {"Huge", "Real(8.2)", "1e300", nullptr},
        // A text result into a number: a number's text is that number, an
        // empty one the empty cell (shapelib's stars), a word none.
        {"NumText", "Real(8.2)", "\"12.5\"", "12.50"},
        {"EmptyText", "Real(8.2)", "\"\"", "********"},
        {"Word", "Real(8.2)", "\"abc\"", nullptr},
        {"IntWord", "Integer(4)", "\"abc\"", nullptr},
    };
    std::string header = "WKT", types = "\"WKT\"", row = "\"POINT (500000 4500000)\"", names, want, refusals;
    for (const Edge& e : edges) {
        header += std::string(",") + e.name;
        types += std::string(",\"") + e.type + "\"";
        row += ",1";
        names += (names.empty() ? "" : ",") + std::string(e.name);
        if (!e.stored)
            refusals += "1 - records could not take the value|The value does not fit the field: "
                + std::string(e.name) + "\n";
    }
    // The recalculation of every field marked, and the table's calculator
    // field by field on a copy of the same file.
    for (const char* copy : {"edges", "calc"})
        OgrShapefile(Path(copy), header + "\n" + row + "\n", types + "\n");
    // What ogr2ogr wrote of the 1 each cell holds: a refused cell keeps it.
    const std::string held = DbfCells(folder + "edges.dbf", names);
    ASSERT_EQ(DbfCells(folder + "calc.dbf", names), held);
    std::vector<std::string> heldCells;
    for (size_t from = 0, bar; from < held.size(); from = bar + 1) {
        bar = held.find_first_of("|\n", from);
        heldCells.push_back(held.substr(from, bar - from));
    }
    ASSERT_EQ(heldCells.size(), std::size(edges));
    for (size_t k = 0; k < std::size(edges); ++k)
        want += (k ? "|" : "") + std::string(edges[k].stored ? edges[k].stored : heldCells[k]);
    want += "\n";
    LayerVector* layer = OpenHere("edges");
    ASSERT_NE(layer, nullptr);
    for (const Edge& e : edges) {
        Field* f = layer->table.GetField(e.name);
        ASSERT_NE(f, nullptr) << e.name;
        f->Calculate.Set(e.expression);
        f->selected = 1;
    }
    ASSERT_TRUE(manager.OpenRecalcFields(layer));
    auto* panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
    ASSERT_NE(panel, nullptr);
    InputOf(panel, "Recalculation type")->SetInt(1);
    const int start = LogCount();
    ASSERT_TRUE(dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild)->PressSave());
    EXPECT_EQ(MessagesSince(start), "Field recalculation is successful!|\n" + refusals);
    EXPECT_EQ(DbfCells(folder + "edges.dbf", names), want);

    LayerVector* calc = OpenHere("calc");
    ASSERT_NE(calc, nullptr);
    for (const Edge& e : edges) {
        int refused = 0;
        calc->CalculateField(calc->table.FindField(e.name), e.expression, false, &refused);
        EXPECT_EQ(refused, e.stored ? 0 : 1) << e.name;
    }
    ASSERT_EQ(SaveFieldLayer(calc), EditSave::Saved);
    EXPECT_EQ(DbfCells(folder + "calc.dbf", names), want);
}

// A recalculation whose save fails at any write, flush or rename keeps the
// file as it was and says so; pressed again, it saves every record once,
// each with python's value, marked for the service.
TEST_F(LayerFieldEditorTest, RecalculationRetriedAfterEachFailedStepOfItsSave)
{
    UseGrid(32618);
    const char* const widths[] = {"1.5", "1.004", "-2.25", "333.3"};
    std::string csv = "WKT,Name,Twice,Width,RVACTION\n";
    for (size_t k = 0; k < std::size(widths); ++k)
        csv += "\"POINT (" + std::to_string(500000 + 20 * k) + " 4500000)\"," + char('a' + k) + ",0," + widths[k] + ",O\n";
    OgrShapefile(Path("plots"), csv, "\"WKT\",\"String(4)\",\"Real(8.2)\",\"Real(12.4)\",\"String(1)\"\n");
    LayerVector* layer = OpenHere("plots");
    ASSERT_NE(layer, nullptr);
    const int twice = layer->table.FindField("Twice");
    ASSERT_GE(twice, 0);
    const char* const exts[] = {".shp", ".shx", ".dbf"};
    struct Fault {
        File::FaultStep step;
        const char* name;
    } faults[] = {{File::FaultWrite, "write"}, {File::FaultFlush, "flush"}, {File::FaultRename, "rename"}};
    int times = 2;
    for (const Fault& fault : faults) {
        bool failed = false;
        for (int nth = 1; nth <= 4; ++nth, ++times) {
            SCOPED_TRACE(testing::Message() << fault.name << " " << nth);
            // Each pass a new multiple, so that every record changes.
            const std::string expression = "[Width] * " + std::to_string(times);
            layer->table.fields[twice]->Calculate.Set(expression.c_str());
            layer->table.fields[twice]->selected = 1;
            ASSERT_TRUE(manager.OpenRecalcFields(layer));
            auto* panel = dynamic_cast<Panel*>(root.FindByName("RecalcFieldsPanel"));
            ASSERT_NE(panel, nullptr);
            InputOf(panel, "Recalculation type")->SetInt(1);
            auto* header = dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild);
            std::vector<std::string> before;
            for (const char* ext : exts)
                before.push_back(Plain(folder + "plots" + ext));
            const std::set<std::string> names = FolderNames(folder);
            File::FailNth(fault.step, nth);
            const bool saved = header->PressSave();
            File::ClearFaults();
            // A step that fails nothing the save needs (a read's close, past
            // the last write) lets it through: what it saved is checked below.
            failed = failed || !saved;
            if (!saved) {
                EXPECT_NE(NewestLog().first, "Field recalculation is successful!");
                for (size_t k = 0; k < std::size(exts); ++k)
                    EXPECT_EQ(Plain(folder + "plots" + exts[k]), before[k]) << exts[k];
                EXPECT_EQ(FolderNames(folder), names);
                // The same panel's mark again.
                ASSERT_EQ(root.FindByName("RecalcFieldsPanel"), panel);
                EXPECT_TRUE(header->PressSave());
            }
            EXPECT_EQ(NewestLog().first, "Field recalculation is successful!");
            EXPECT_EQ(root.FindByName("RecalcFieldsPanel"), nullptr);
            // python's values of the formula, each record once, marked to
            // go up; ogrinfo reads the whole set.
            std::string list;
            for (const char* w : widths)
                list += std::string(list.empty() ? "" : ",") + w;
            EXPECT_EQ(DbfCells(folder + "plots.dbf", "Name,Twice,RVACTION"),
                TestFiles::RunCommand("/usr/bin/python3 -c 'import math\nfor k, w in enumerate([" + list
                    + "]):\n x = w * " + std::to_string(times)
                    + "\n print(\"%s|%.2f|U\" % (chr(97 + k), math.trunc(x * 100 + math.copysign(0.5, x)) / 100))'"));
            const std::string info = TestFiles::RunCommand("ogrinfo -ro -al -q '" + Path("plots") + "' 2>&1");
            EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
            size_t features = 0;
            for (size_t at = info.find("OGRFeature"); at != std::string::npos; at = info.find("OGRFeature", at + 1))
                ++features;
            EXPECT_EQ(features, std::size(widths));
        }
        EXPECT_TRUE(failed) << fault.name << ": no such step failed the save";
    }
}

} // namespace
