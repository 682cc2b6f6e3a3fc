#include "reports/ReportFixture.h"
#include "reports/ReportPanels.h"

#include "features/Table.h"
#include "foundation/DateTime.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A parcel table of named rows, the report printing into the project
// folder, and a print view for the maps.
class ReportRecordsTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        map.projection.grid.projectionType = ProjNone;
        ASSERT_NE(table.AddField("Name", ValueString, 20, 0, 0, "", false), nullptr);
        ASSERT_NE(table.AddField("Owner", ValueString, 20, 0, 0, "", false), nullptr);
        main = std::make_unique<MapView>(&map, nullptr);
        main->SetViewSize(200, 200);
        report.mapView = main.get();
        ASSERT_TRUE(report.CreatePrintView());
    }

    // A 100 m square parcel with its name, flagged as given.
    void AddParcel(const char* name, int flags = 0)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        r.SetText(0, name);
        r.SetText(1, "Kovacs");
        r.geometry.Init(GeometryArea);
        const double x = 1000.0 * table.GetRecordCount();
        for (Point p : {Point {x, 0, 0}, Point {x + 100, 0, 0}, Point {x + 100, 100, 0}, Point {x, 100, 0}})
            r.geometry.AddPoint(p);
        ASSERT_TRUE(table.AddRecord(r, WriteLoad));
        table.slots[table.GetRecordCount() - 1].flags |= uint16_t(flags);
    }

    void ReadBack(int index, Record& record)
    {
        ASSERT_TRUE(table.Populate(record));
        ASSERT_TRUE(table.GetRecord(index, record, true, nullptr));
    }

    std::string Generate(Record* record, Table* t)
    {
        String path;
        return report.Generate(record, t, false, 0, path) ? std::string(path.GetText()) : std::string();
    }

    static std::string Today()
    {
        String date;
        FormatDateTime(GetNowTime(), date, 2, DateOrder(), DateSeparator());
        return date.GetText();
    }

    Table table;
    std::unique_ptr<MapView> main;
};

TEST_F(ReportRecordsTest, SubtitlePlaceholdersInAnyCase)
{
    const std::string today = Today();
    const struct {
        const char* typed;
        std::string expected; // "" : checked by shape below
    } cases[] = {{"Measured <date>", "Measured " + today}, {"<DATE> and <Date>", today + " and " + today},
        {"No placeholders", "No placeholders"}, {"", ""}};
    for (const auto& c : cases) {
        report.ReportSubTitle.SetText(c.typed);
        String out = report.MakeSubTitle();
        EXPECT_EQ(std::string(out.GetText() ? out.GetText() : ""), c.expected) << c.typed;
    }
    report.ReportSubTitle.SetText("at <time>.");
    String out = report.MakeSubTitle();
    const std::string time = out.GetText();
    ASSERT_EQ(time.size(), 12u) << time;
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(time[8], ':');
}

TEST_F(ReportRecordsTest, RecordReportHoldsItsBlocksAsSet)
{
    AddParcel("P-17");
    Record record;
    ReadBack(0, record);
    report.ReportTitle.SetText("Area Measuring Report");
    report.ReportSubTitle.SetText("Measured <date>");
    report.PrintAttributes.SetInt(1);
    report.DisplayVerticesOnMap.SetInt(1);
    const std::string full = Generate(&record, &table);
    ASSERT_FALSE(full.empty());
    const std::string text = PdfTools::Text(full);
    for (const std::string& piece : {std::string("Area Measuring Report"), "Measured " + Today(),
             std::string("Map with Vertices"), std::string("Report with Vertices"), std::string("10000.00 m2"),
             std::string("Attributes"), std::string("P-17"), std::string("Kovacs"), std::string("Done:"),
             std::string("Surveyor's signature"), std::string("Customer's signature")})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_NE(TestFiles::RunCommand("qpdf --check " + PdfTools::Quote(full) + " 2>&1").find("No syntax or stream"),
        std::string::npos);
    // The vertices are marked on the report's map.
    EXPECT_EQ(report.printView->Marks().report.GetPointCount(), 4);

    // All three blocks off: title, subtitle and the closing block only.
    report.PrintMapView.SetInt(0);
    report.PrintCoordList.SetInt(0);
    report.PrintAttributes.SetInt(0);
    const std::string bare = Generate(&record, &table);
    ASSERT_FALSE(bare.empty());
    const std::string short_ = PdfTools::Text(bare);
    EXPECT_NE(short_.find("Area Measuring Report"), std::string::npos);
    EXPECT_NE(short_.find("Customer's signature"), std::string::npos);
    for (const char* gone : {"Map with Vertices", "Report with Vertices", "Attributes", "P-17"})
        EXPECT_EQ(short_.find(gone), std::string::npos) << gone;
    EXPECT_EQ(TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(bare)).find("jpeg"), std::string::npos);
    // The next report clears the vertices of the last.
    EXPECT_EQ(report.printView->Marks().report.GetPointCount(), 0);
}

TEST_F(ReportRecordsTest, LandscapeMapIsAThirdOfThePageHigh)
{
    AddParcel("P-1");
    Record record;
    ReadBack(0, record);
    report.Landscape.SetInt(1);
    report.PrintCoordList.SetInt(0);
    const std::string pdf = Generate(&record, &table);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfTools::InfoField(pdf, "Page size").substr(0, 10), "841 x 595 ");
    // 769 x 198 points at 200 dpi.
    const std::string list = TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(pdf));
    EXPECT_NE(list.find("2136   550"), std::string::npos) << list;
}

// The record's map leaves room around the parcel for its vertex numbers
// and edge lengths: nothing drawn touches the map's frame.
TEST_F(ReportRecordsTest, RecordMapLeavesRoomForItsLabels)
{
    AddParcel("P-1");
    Record record;
    ReadBack(0, record);
    report.PrintCoordList.SetInt(0);
    report.DisplayVerticesOnMap.SetInt(1);
    const std::string pdf = Generate(&record, &table);
    ASSERT_FALSE(pdf.empty());
    const std::string dir = std::filesystem::path(pdf).parent_path().string() + "/images";
    std::filesystem::create_directories(dir);
    TestFiles::RunCommand("pdfimages -png " + PdfTools::Quote(pdf) + " " + PdfTools::Quote(dir + "/map"));
    const std::string said = TestFiles::RunCommand("/usr/bin/python3 -c \"\n"
        "import sys, glob\nfrom PIL import Image\n"
        "im = Image.open(sorted(glob.glob(sys.argv[1] + '/map*.png'))[0]).convert('L')\n"
        "w, h = im.size\nbox = im.point(lambda v: 255 if v < 200 else 0).getbbox()\n"
        "print('none' if not box else 'ok' if min(box[0], box[1], w - box[2], h - box[3]) >= 0.03 * min(w, h) "
        "else 'touches %s of %dx%d' % (box, w, h))\n\" " + PdfTools::Quote(dir) + " 2>&1");
    EXPECT_EQ(said, "ok\n");
    std::filesystem::remove_all(dir);
}

TEST_F(ReportRecordsTest, EmptyAndBrokenGeometriesStillGiveAReport)
{
    Record record;
    ASSERT_TRUE(table.Populate(record));
    record.SetText(0, "empty");
    record.geometry.Init(GeometryArea);
    EXPECT_FALSE(Generate(&record, &table).empty());
    record.geometry.AddPoint(Point {NAN, 1, 0});
    record.geometry.AddPoint(Point {2, 1e300, 0});
    EXPECT_FALSE(Generate(&record, &table).empty());
}

TEST_F(ReportRecordsTest, TableReportSkipsHiddenRowsAndHonoursTheSelection)
{
    AddParcel("kept-1");
    AddParcel("deleted", RecordDeleted);
    AddParcel("filtered", RecordFiltered);
    AddParcel("kept-2", RecordSelected);
    report.ReportTitle.SetText("Parcels");
    report.ReportSubTitle.SetText("List");
    const std::string all = Generate(nullptr, &table);
    ASSERT_FALSE(all.empty());
    std::string text = PdfTools::Text(all);
    EXPECT_NE(text.find("kept-1"), std::string::npos) << text;
    EXPECT_NE(text.find("kept-2"), std::string::npos);
    EXPECT_EQ(text.find("deleted"), std::string::npos);
    EXPECT_EQ(text.find("filtered"), std::string::npos);

    report.SelectedRecords.SetInt(1);
    text = PdfTools::Text(Generate(nullptr, &table));
    EXPECT_EQ(text.find("kept-1"), std::string::npos);
    EXPECT_NE(text.find("kept-2"), std::string::npos);

    // No selected row: title and subtitle alone.
    table.slots[3].flags &= uint16_t(~RecordSelected);
    text = PdfTools::Text(Generate(nullptr, &table));
    EXPECT_NE(text.find("Parcels"), std::string::npos);
    EXPECT_NE(text.find("List"), std::string::npos);
    EXPECT_EQ(text.find("kept"), std::string::npos);
}

// Every value of every record is on a page: grids that meet a page bottom
// go on whole, and one taller than a page is split between its rows.
TEST_F(ReportRecordsTest, TableReportPrintsEveryValueAcrossPageBreaks)
{
    struct Case {
        int records, fields, columns;
    } cases[] = {{12, 14, 2}, {3, 130, 2}, {40, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " x " << c.fields << " in " << c.columns);
        Table wide;
        for (int f = 0; f < c.fields; ++f)
            ASSERT_NE(wide.AddField(("F" + std::to_string(f)).c_str(), ValueString, 12, 0, 0, "", false), nullptr);
        for (int r = 0; r < c.records; ++r) {
            Record rec;
            ASSERT_TRUE(wide.Populate(rec));
            for (int f = 0; f < c.fields; ++f)
                rec.SetText(f, ("v" + std::to_string(r) + "x" + std::to_string(f) + "q").c_str());
            ASSERT_TRUE(wide.AddRecord(rec, WriteLoad));
        }
        report.RowColNum.SetInt(c.columns);
        report.ReportTitle.SetText("Wide");
        const std::string path = Generate(nullptr, &wide);
        ASSERT_FALSE(path.empty());
        const std::string text = PdfTools::Text(path);
        int found = 0;
        for (int r = 0; r < c.records; ++r)
            for (int f = 0; f < c.fields; ++f)
                found += text.find("v" + std::to_string(r) + "x" + std::to_string(f) + "q") != std::string::npos;
        EXPECT_EQ(found, c.records * c.fields);
        std::filesystem::remove(path);
    }
}

// A page holds as many one-row grids as reach no lower than the bottom
// margin: a full page leaves less than a row free below its last one.
TEST_F(ReportRecordsTest, TableReportFillsEachPageToItsBottomMargin)
{
    Table grid;
    for (int f = 0; f < 4; ++f)
        ASSERT_NE(grid.AddField(("F" + std::to_string(f)).c_str(), ValueString, 12, 0, 0, "", false), nullptr);
    for (int r = 0; r < 150; ++r) {
        Record rec;
        ASSERT_TRUE(grid.Populate(rec));
        for (int f = 0; f < 4; ++f)
            rec.SetText(f, ("v" + std::to_string(r) + "x" + std::to_string(f)).c_str());
        ASSERT_TRUE(grid.AddRecord(rec, WriteLoad));
    }
    report.RowColNum.SetInt(4);
    report.ReportTitle.SetText("Rows");
    for (int paper : {1, 2, 3}) { // A4, A3, A2: their heights leave different rests
        SCOPED_TRACE(testing::Message() << "paper " << paper);
        report.PdfPaperSize.SetInt(paper);
        const std::string path = Generate(nullptr, &grid);
        ASSERT_FALSE(path.empty());
        // Lowest word bottom of each page (pdftotext's boxes run top-down).
        std::vector<double> lowest;
        double pageHeight = 0;
        std::istringstream in(PdfTools::Boxes(path));
        for (std::string line; std::getline(in, line);) {
            if (line.find("<page ") != std::string::npos) {
                pageHeight = std::stod(line.substr(line.find("height=\"") + 8));
                lowest.push_back(0);
            } else if (line.find("<word ") != std::string::npos && !lowest.empty()) {
                lowest.back() = std::max(lowest.back(), std::stod(line.substr(line.find("yMax=\"") + 6)));
            }
        }
        ASSERT_GE(lowest.size(), 2u);
        const double margin = report.margin, row = 2.0 * report.document.fontSize;
        for (size_t page = 0; page + 1 < lowest.size(); ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page + 1);
            const double free = (pageHeight - margin) - lowest[page];
            EXPECT_GT(free, -report.document.fontSize / 2.0); // at most a descent into the margin
            EXPECT_LT(free, row);
        }
        std::filesystem::remove(path);
    }
}

TEST_F(ReportRecordsTest, SettingsPanelOffersWhatTheReportUses)
{
    Panel host;
    EXPECT_FALSE(report.BuildSettingsPanel(&host, nullptr, nullptr, false));
    report.PrintAllProp.SetInt(1);

    auto names = [&host] {
        std::string out;
        auto* props = dynamic_cast<Panel*>(host.FindByName("ReportPropPanel"));
        for (Control* c = props ? props->firstChild : nullptr; c; c = c->next) {
            auto* input = dynamic_cast<Input*>(c);
            out += std::string(input && input->property ? input->property->name.GetText() : "?") + " ";
        }
        host.DeleteChildren();
        return out;
    };
    Record point;
    ASSERT_TRUE(table.Populate(point));
    point.geometry.Init(GeometryPoint);
    ASSERT_TRUE(report.BuildSettingsPanel(&host, &point, &table, false));
    EXPECT_EQ(report.PrintAllProp.GetInt(), 0);
    EXPECT_STREQ(report.ReportTitle.GetText(), "Point Measuring Report");
    EXPECT_EQ(names(), "ReportFielName ReportTitle ReportSubTitle PdfPaperSize Landscape PrintMapView PrintMapDpi "
                       "PrintCoordList PrintAttributes ");

    Record area;
    ASSERT_TRUE(table.Populate(area));
    area.geometry.Init(GeometryArea);
    ASSERT_TRUE(report.BuildSettingsPanel(&host, &area, &table, false));
    EXPECT_STREQ(report.ReportTitle.GetText(), "Area Measuring Report");
    EXPECT_NE(names().find("DisplayVerticesOnMap"), std::string::npos);

    // The table report keeps the last title.
    report.ReportTitle.SetText("My parcels");
    ASSERT_TRUE(report.BuildSettingsPanel(&host, nullptr, &table, false));
    EXPECT_STREQ(report.ReportTitle.GetText(), "My parcels");
    EXPECT_EQ(names(), "ReportFielName ReportTitle ReportSubTitle PdfPaperSize Landscape RowColNum SelectedRecords ");
}

TEST_F(ReportRecordsTest, GenerateButtonSavesAndClosesOrKeepsThePanelOpen)
{
    AddParcel("P-3");
    Panel host;
    ASSERT_TRUE(report.BuildSettingsPanel(&host, nullptr, &table, false));
    auto* button = dynamic_cast<GenerateButton*>(host.FindByName("Generate PDF"));
    ASSERT_NE(button, nullptr);

    // Without a project nothing is written and the panel stays.
    core.hasProject = false;
    EXPECT_FALSE(button->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "There is no loaded project, please load one!");
    ASSERT_NE(host.FindByName("ReportSettingsPanel"), nullptr);

    // A name that climbs out of the folder is saved inside it.
    core.hasProject = true;
    report.ReportFielName.SetText("../../escape");
    const std::string escaped = Generate(nullptr, &table);
    ASSERT_FALSE(escaped.empty());
    EXPECT_EQ(fs::path(escaped).parent_path().string() + "/", dir);
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path().parent_path() / "escape.pdf"));

    // Names keep what file systems take and lose only what they refuse.
    const std::pair<const char*, const char*> names[] = {
        {"KET-000123_1", "KET-000123_1.pdf"},
        {"Erdő 12.A", "Erdő 12.A.pdf"},
        {"Лес 7", "Лес 7.pdf"},
        {"a:b*c?\"d<e>f|g", "a_b_c__d_e_f_g.pdf"},
        {"..hidden. ", "hidden.pdf"},
    };
    for (const auto& [typed, saved] : names) {
        report.ReportFielName.SetText(typed);
        const std::string path = Generate(nullptr, &table);
        EXPECT_EQ(fs::path(path).filename().string(), saved) << typed;
        EXPECT_EQ(fs::path(path).parent_path().string() + "/", dir) << typed;
    }

    // The document viewer is a recorder on PATH.
    fs::create_directories(dir + "bin");
    const std::string opened = dir + "opened.txt";
    TestFiles::WriteAll(dir + "bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n");
    fs::permissions(dir + "bin/xdg-open", fs::perms::owner_all);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir + "bin:" + oldPath).c_str(), 1);
    report.ReportFielName.SetText("Parcels");
    EXPECT_TRUE(button->Click(0, 0));
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(fs::exists(dir + "Parcels.pdf"));
    EXPECT_EQ(host.FindByName("ReportSettingsPanel"), nullptr);
    for (int i = 0; i < 200 && TestFiles::ReadAll(opened).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TestFiles::ReadAll(opened), dir + "Parcels.pdf\n");
}

} // namespace
