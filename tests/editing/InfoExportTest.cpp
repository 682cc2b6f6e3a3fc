#include "editing/InfoExport.h"

#include "coords/GridItem.h"
#include "features/Record.h"
#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"
#include "foundation/ToolCommands.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/Input.h"
#include "tables/LastMessage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;
namespace fs = std::filesystem;

// The x, y of every POINT in ogrinfo's text.
std::vector<std::pair<double, double>> PointsOf(const std::string& info)
{
    std::vector<std::pair<double, double>> out;
    for (size_t at = info.find("POINT"); at != std::string::npos; at = info.find("POINT", at + 5)) {
        const size_t open = info.find('(', at);
        double x = 0, y = 0;
        if (open != std::string::npos && std::sscanf(info.c_str() + open + 1, "%lf %lf", &x, &y) == 2)
            out.push_back({x, y});
    }
    return out;
}

// x, y (longitude, latitude) of cs2cs for the given "x y" lines.
std::vector<std::pair<double, double>> Cs2cs(const std::string& lines, int from, int to)
{
    const std::string text = RunCommand("printf '" + lines + "' | cs2cs -f %.9f EPSG:" + std::to_string(from)
        + " EPSG:" + std::to_string(to) + " 2>&1");
    std::istringstream in(text);
    std::vector<std::pair<double, double>> out;
    double lat, lon, z;
    while (in >> lat >> lon >> z)
        out.push_back({lon, lat});
    return out;
}

// Three trees in EOV (EPSG 23700), the first and the third selected, in a
// map whose project file lies in a folder of its own.
class InfoExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFiles::TempFolder("infoexport", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::WriteAll(folder + "p.rvp", "");
        savedProjections.Set(ProjectionFolder().GetText());
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        map = std::make_unique<Map>();
        ASSERT_TRUE(map->SetProjectPath((folder + "p.rvp").c_str()));
        GridItem eov;
        ASSERT_TRUE(Grid::FindByEpsg(23700, eov));
        map->projection.grid.SetGridItem(eov);
        layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryPoint;
        layer->Coordinates3d.SetInt(0);
        layer->SetGeomDec(2);
        layer->table.AddField("Species", ValueString, 20, 0, 0, nullptr, false);
        layer->table.AddField("Height", ValueReal, 10, 2, 0, nullptr, false);
        layer->table.AddField("Age", ValueInt, 6, 0, 0, nullptr, false);
        layer->Source.SetText((folder + "trees.shp").c_str());
        layer->Name.SetText("trees");
        const char* species[] = {"Oak", "Ash", "Elm"};
        for (int i = 0; i < 3; ++i) {
            Record record;
            ASSERT_TRUE(layer->table.Populate(record));
            ASSERT_TRUE(record.geometry.FromText(points[i]));
            record.values[0].SetText(species[i]);
            record.values[1].SetReal(10.25 + i);
            record.values[2].SetInt(40 + i);
            ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
        }
        layer->table.slots[0].flags |= RecordSelected;
        layer->table.slots[2].flags |= RecordSelected;
        Editing::GetExportSettings().Reset();
        Editing::GetExportSettings().PropExportFileName.SetText("out");
    }
    void TearDown() override
    {
        File::ClearFaults();
        Editing::GetExportSettings().Reset();
        map.reset();
        CurrentProjectPath().Clear();
        SetProjectionFolder(savedProjections.GetText());
        chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
    }
    bool Export(int code, bool recordOnly = false, MapView* view = nullptr)
    {
        Editing::GetExportSettings().PropExportFileType.SetInt(code);
        return Editing::ExportInfoLayer(layer, recordOnly, view);
    }
    void ExportGridTo(int epsg)
    {
        GridItem item;
        ASSERT_TRUE(Grid::FindByEpsg(epsg, item));
        Editing::GetExportSettings().exportGrid.SetGridItem(item);
        Editing::GetExportSettings().PropUseCurrentProjection.SetInt(0);
    }
    std::string Path() { return Editing::LastExportPath().GetText(); }
    // ogrinfo's summary of a file.
    static std::string Ogr(const std::string& source)
    {
        return RunCommand("ogrinfo -ro -al -q '" + source + "' 2>&1");
    }

    const char* points[3] = {"point:[650000.12,240000.5]", "point:[651000,241000]", "point:[652500.75,239800.25]"};
    RecordingCore core;
    String savedProjections;
    std::string folder;
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr; // owned by map
};

// Every format writes the two selected trees; GDAL reads back what it can
// read, our own readers the rest.
TEST_F(InfoExportTest, EveryFormatHoldsTheSelectedRecords)
{
    struct Case {
        int code;
        const char* file;
        const char* ogrSource; // null: read by our reader
    } cases[] = {
        {TypeVectorShp, "shpfile.shp", ""},
        {TypeTableDbf, "dbffile.dbf", ""},
        {TypeVectorMif, "miffile.mif", ""},
        {TypeVectorDxf, "dxffile.dxf", ""},
        {TypeVectorGeoJson, "jsonfile.json", ""},
        {TypeTableCsv, "csvfile.csv", ""},
        {TypeTableTxt, "txtfile.txt", "CSV:"},
        {TypeVectorMap, "mapfile.map", nullptr},
        {TypeTableTab, "tabfile.tab", nullptr},
        {TypeVectorBna, "bnafile.bna", nullptr},
        {TypeTableCrd, "crdfile.crd", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Names apart: a shapefile's ".dbf" would push the table's name on.
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
        Editing::GetExportSettings().PropExportFileName.SetText(stem.c_str());
        ASSERT_TRUE(Export(c.code));
        EXPECT_EQ(Path(), folder + c.file);
        EXPECT_EQ(LastMessage(), "2 record/s exported!");
        if (c.ogrSource) {
            const std::string info = Ogr(c.ogrSource + Path());
            if (c.code == TypeVectorDxf) {
                // DXF keeps no attribute table: the points are what comes back.
                EXPECT_NE(info.find("650000.12 240000.5"), std::string::npos) << info;
                EXPECT_NE(info.find("652500.75 239800.25"), std::string::npos) << info;
                EXPECT_EQ(info.find("651000"), std::string::npos) << info;
                continue;
            }
            EXPECT_NE(info.find("Oak"), std::string::npos) << info;
            EXPECT_NE(info.find("Elm"), std::string::npos) << info;
            EXPECT_EQ(info.find("Ash"), std::string::npos) << info;
            // Text exports may write decimal commas (CsvExportDecimalsWithComma).
            EXPECT_TRUE(info.find("12.25") != std::string::npos || info.find("12,25") != std::string::npos) << info;
            EXPECT_NE(info.find("42"), std::string::npos) << info;
            continue;
        }
        std::unique_ptr<LayerVector> back;
        if (c.code == TypeVectorMap || c.code == TypeTableTab)
            back = std::make_unique<VectorMapTab>(c.code);
        else if (c.code == TypeVectorBna)
            back = std::make_unique<VectorBna>();
        else
            back = std::make_unique<VectorText>(c.code);
        back->Source.SetText(Path().c_str());
        ASSERT_TRUE(back->Load(nullptr));
        ASSERT_EQ(back->table.GetRecordCount(), 2);
        Record record;
        ASSERT_TRUE(back->table.Populate(record));
        ASSERT_TRUE(back->table.GetRecord(1, record, false, nullptr));
        const int field = back->table.FindField(c.code == TypeVectorBna ? "Name1" : "Species");
        if (field >= 0) {
            EXPECT_STREQ(record.GetText(field), "Elm");
        }
        if (c.code != TypeTableTab) {
            ASSERT_EQ(record.geometry.GetPointCount(), 1);
            EXPECT_NEAR(record.geometry.GetPoint(0).x, 652500.75, 1e-6);
            EXPECT_NEAR(record.geometry.GetPoint(0).y, 239800.25, 1e-6);
        }
    }
}

// EOV to longitude and latitude: the coordinates agree with cs2cs and carry
// eight decimals, the ".prj" says WGS84; MIF and GeoJSON are labelled with
// the system their coordinates are in.
TEST_F(InfoExportTest, ReprojectionAgreesWithCs2csAndLabelsTheFiles)
{
    ExportGridTo(4326);
    const auto expected = Cs2cs("650000.12 240000.5\\n652500.75 239800.25\\n", 23700, 4326);
    ASSERT_EQ(expected.size(), 2u);
    for (int code : {TypeVectorShp, TypeVectorGeoJson, TypeVectorMif}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(Export(code));
        const std::string info = Ogr(Path());
        const auto got = PointsOf(info);
        ASSERT_EQ(got.size(), 2u) << info;
        for (size_t i = 0; i < 2; ++i) {
            // The catalogue's datum shift and PROJ's differ by about 0.1 m.
            EXPECT_NEAR(got[i].first, expected[i].first, 3e-6) << info;
            EXPECT_NEAR(got[i].second, expected[i].second, 3e-6) << info;
        }
        if (code == TypeVectorShp) {
            EXPECT_NE(info.find("POINT (19.04744758 47.50393708)"), std::string::npos) << info;
            const std::string same = RunCommand(
                "/usr/bin/python3 -c \"from osgeo import osr; s = osr.SpatialReference(); "
                "s.SetFromUserInput(open('" + folder + "out.prj').read()); t = osr.SpatialReference(); "
                "t.ImportFromEPSG(4326); print(s.IsSame(t, ['IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES']))\" 2>&1");
            EXPECT_EQ(same, "1\n");
        }
    }
}

// A UTM zone map exported to WGS84 agrees with cs2cs; an export grid equal
// to the map's, or none at all, transforms nothing.
TEST_F(InfoExportTest, OnlyAnotherExportGridTransforms)
{
    GridItem utm;
    ASSERT_TRUE(Grid::FindByEpsg(32634, utm));
    map->projection.grid.SetGridItem(utm);
    ExportGridTo(4326);
    ASSERT_TRUE(Export(TypeVectorGeoJson));
    const auto expected = Cs2cs("650000.12 240000.5\\n652500.75 239800.25\\n", 32634, 4326);
    const auto got = PointsOf(Ogr(Path()));
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(expected.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(got[i].first, expected[i].first, 2e-8);
        EXPECT_NEAR(got[i].second, expected[i].second, 2e-8);
    }
    for (int grid : {32634, 0}) {
        SCOPED_TRACE(grid);
        if (grid)
            ExportGridTo(grid);
        else
            Editing::GetExportSettings().exportGrid.Reset();
        ASSERT_TRUE(Export(TypeVectorShp));
        EXPECT_NE(Ogr(Path()).find("POINT (650000.12 240000.5)"), std::string::npos);
    }
}

// Names: made safe, counted up past every file an earlier export left (the
// archive too), refused when empty or too long.
TEST_F(InfoExportTest, NamesAreUniqueSafeAndRefusedWhenEmptyOrTooLong)
{
    Editing::ExportSettings& s = Editing::GetExportSettings();
    for (const char* want : {"out.csv", "out2.csv", "out3.csv"}) {
        ASSERT_TRUE(Export(TypeTableCsv));
        EXPECT_EQ(Path(), folder + want);
    }
    s.PropExportFileName.SetText("a/../b\x01\tc");
    ASSERT_TRUE(Export(TypeTableCsv));
    EXPECT_EQ(Path(), folder + "a____b__c.csv");

    // A table of the shapefile's name moves the shapefile on, not over it.
    ASSERT_TRUE(Export(TypeTableDbf));
    EXPECT_EQ(Path(), folder + "a____b__c.dbf");
    ASSERT_TRUE(Export(TypeVectorShp));
    EXPECT_EQ(Path(), folder + "a____b__c2.shp");

    s.PropExportFileName.SetText("zipped");
    s.PropExportFileZip.SetInt(1);
    ASSERT_TRUE(Export(TypeVectorShp));
    ASSERT_TRUE(Export(TypeVectorShp));
    EXPECT_EQ(Path(), folder + "zipped2.shp");
    EXPECT_TRUE(fs::exists(folder + "zipped.zip"));
    EXPECT_TRUE(fs::exists(folder + "zipped2.zip"));
    EXPECT_FALSE(fs::exists(folder + "zipped2.shp"));

    struct Bad {
        std::string name;
        const char* message;
    } bad[] = {{"", "Name is empty!"}, {"  ", "Name is empty!"}, {std::string(300, 'x'), "File name is too long!"}};
    for (const Bad& b : bad) {
        s.PropExportFileName.SetText(b.name.c_str());
        EXPECT_FALSE(Export(TypeTableCsv));
        EXPECT_EQ(LastMessage(), b.message);
    }
    s.PropExportFileName.SetText("strata");
    EXPECT_FALSE(Export(TypeVectorStrata));
    EXPECT_FALSE(fs::exists(folder + "strata.strata"));
}

// The archive holds the layer's files and the picture, which are gone from
// the folder; the picture decodes.
TEST_F(InfoExportTest, ZipHoldsTheFilesAndThePicture)
{
    MapView view(map.get(), nullptr);
    view.SetViewSize(64, 48);
    Editing::ExportSettings& s = Editing::GetExportSettings();
    s.PropExportJpeg.SetInt(1);
    ASSERT_TRUE(Export(TypeVectorShp, false, &view));
    ASSERT_TRUE(fs::exists(folder + "out.jpg"));
    EXPECT_EQ(RunCommand("djpeg -pnm '" + folder + "out.jpg' | head -c 2"), "P6");
    EXPECT_NE(RunCommand("djpeg -pnm '" + folder + "out.jpg' | head -2"), "");

    s.PropExportFileName.SetText("packed");
    s.PropExportFileZip.SetInt(1);
    ASSERT_TRUE(Export(TypeVectorMif, false, &view));
    const std::string zip = folder + "packed.zip";
    EXPECT_NE(RunCommand("unzip -t '" + zip + "'").find("No errors detected"), std::string::npos);
    const std::string names = RunCommand("zipinfo -1 '" + zip + "' | sort | tr '\\n' ' '");
    EXPECT_EQ(names, "packed.jpg packed.mid packed.mif ");
    for (const char* gone : {"packed.mif", "packed.mid", "packed.jpg"})
        EXPECT_FALSE(fs::exists(folder + gone)) << gone;
    EXPECT_NE(Ogr("/vsizip/" + zip + "/packed.mif").find("Elm"), std::string::npos);

    // Without a view to draw the picture is refused and the option cleared.
    s.PropExportFileZip.SetInt(0);
    ASSERT_TRUE(Export(TypeTableCsv));
    EXPECT_EQ(s.PropExportJpeg.GetInt(), 0);
    EXPECT_TRUE(fs::exists(Path()));
}

// The open record alone, and failures: no project folder, a read-only one,
// a disk that fails; nothing half-written stays, no archive is made of
// files that did not come out whole.
TEST_F(InfoExportTest, RecordOnlyAndFailuresLeaveNothingHalfWritten)
{
    ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
    ASSERT_TRUE(layer->activeRecord.geometry.FromText("point:[1,2]"));
    layer->activeRecord.values[0].SetText("Open");
    ASSERT_TRUE(Export(TypeVectorGeoJson, true));
    EXPECT_EQ(LastMessage(), "1 record/s exported!");
    EXPECT_NE(Ogr(Path()).find("Open"), std::string::npos);

    Editing::GetExportSettings().PropExportFileZip.SetInt(1);
    int run = 0;
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        for (int nth = 1; nth <= 4; ++nth) {
            SCOPED_TRACE(std::to_string(step) + " " + std::to_string(nth));
            const std::string name = "fail" + std::to_string(++run);
            Editing::GetExportSettings().PropExportFileName.SetText(name.c_str());
            File::FailNth(step, nth);
            Export(TypeVectorShp);
            File::ClearFaults();
            // The archive whole, or the files whole with a ZIP error, or
            // nothing: never a temporary file or a broken archive.
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string file = entry.path().filename().string();
                EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
                if (file == name + ".zip") {
                    EXPECT_NE(RunCommand("unzip -t '" + entry.path().string() + "'").find("No errors"), std::string::npos);
                } else if (file == name + ".shp") {
                    EXPECT_NE(Ogr(entry.path().string()).find("Elm"), std::string::npos);
                }
            }
        }
    }

    if (geteuid() != 0) {
        chmod(folder.c_str(), 0555);
        Editing::GetExportSettings().PropExportFileName.SetText("locked");
        EXPECT_FALSE(Export(TypeTableCsv));
        chmod(folder.c_str(), 0755);
    }
    fs::remove(folder + "p.rvp");
    fs::remove_all(folder);
    EXPECT_FALSE(Export(TypeTableCsv));
    EXPECT_EQ(LastMessage(), "Project folder not found!");
}

} // namespace

// The panel of command 118 offers the text choices only for the text
// formats, no projection for a DBF, and the output projection only when the
// current one is not used.
TEST_F(InfoExportTest, PanelShowsTheChoicesThatApplyToTheFormat)
{
    ASSERT_TRUE(Editing::RegisterExportCommands());
    Panel side;
    Editing::Shell().rightPanel = &side;
    SetInfoLayer(layer);
    const int opened = RunToolCommand(118, 0, nullptr);
    Editing::Shell().rightPanel = nullptr;
    SetInfoLayer(nullptr);
    Editing::UnregisterExportCommands();
    ASSERT_EQ(opened, 1);
    Control* panel = side.FindByName("ExportSelectedPanel");
    ASSERT_NE(panel, nullptr);
    std::function<Input*(Control*, Property&)> input = [&](Control* in, Property& p) -> Input* {
        auto* holder = dynamic_cast<Panel*>(in);
        for (Control* c = holder ? holder->firstChild : nullptr; c; c = c->next) {
            auto* i = dynamic_cast<Input*>(c);
            if (i && i->property == &p)
                return i;
            if (Input* deeper = input(c, p))
                return deeper;
        }
        return nullptr;
    };
    auto shown = [&](const char* name) {
        Control* c = panel->FindByName(name);
        return c && !(c->flags & ControlFlag::Hidden);
    };
    Editing::ExportSettings& settings = Editing::GetExportSettings();
    Input* format = input(panel, settings.PropExportFileType);
    Input* current = input(panel, settings.PropUseCurrentProjection);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(shown("Output projection"));
    const struct {
        int code;
        bool text, projection;
    } cases[] = {{TypeVectorShp, false, true}, {TypeTableCsv, true, false}, {TypeTableTxt, true, false},
        {TypeTableDbf, false, false}, {TypeTableCrd, false, true}, {TypeVectorGeoJson, false, true}};
    for (const auto& c : cases) {
        settings.PropExportFileType.SetInt(c.code);
        EXPECT_TRUE(format->Change());
        EXPECT_EQ(shown("TextExportPanel"), c.text) << c.code;
        EXPECT_EQ(shown("ExportProjectionPanel"), c.projection) << c.code;
    }
    settings.PropUseCurrentProjection.SetInt(0);
    EXPECT_TRUE(current->Change());
    EXPECT_TRUE(shown("Output projection"));
    settings.PropUseCurrentProjection.SetInt(1);
    EXPECT_TRUE(current->Change());
    EXPECT_FALSE(shown("Output projection"));
}
