#include "reports/ReportFixture.h"
#include "reports/ReportPanels.h"

#include "features/Table.h"
#include "foundation/DateTime.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// An area table with the programme's fields, the shipped logos under a data
// root of the test's own, and a report saving into the project folder.
class ReportAkgTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        map.projection.grid.projectionType = ProjNone;
        oldRoot.Set(DataRoot().GetText());
        SetDataRoot((dir + "data/").c_str());
        fs::create_directories(dir + "data/Templates");
        for (const char* logo : {"akglogo1.jpg", "akglogo2.jpg"})
            fs::copy_file(std::string(RAVOLIN_SOURCE_DIR) + "/Userdir/Templates/" + logo,
                dir + "data/Templates/" + logo);
        for (const char* name : {"Merest_vegzo_neve", "Meromuszer_neve", "Igenylo_neve", "Ugyfelazonosito",
                 "Igenylo_cime", "Helyseg", "Blokkazonosito", "KotvETerSorszam", "Kotvall_egyedi_elnevezes",
                 "AKG_celprogram"})
            ASSERT_NE(table.AddField(name, ValueString, 254, 0, 0, "", false), nullptr);
        ASSERT_NE(table.AddField("Meres_kezdete", ValueTime, 0, 0, 0, "", false), nullptr);
        ASSERT_NE(table.AddField("Tamterulet", ValueReal, 12, 4, 0, "", false), nullptr);
        ASSERT_NE(table.AddField("KET_kerulete", ValueReal, 12, 2, 0, "", false), nullptr);
        main = std::make_unique<MapView>(&map, nullptr);
        main->SetViewSize(200, 200);
        report.mapView = main.get();
        ASSERT_TRUE(report.CreatePrintView());
        report.DonePlaceProp.SetText("Gödöllő");
        report.PrintMapDpi.SetInt(100);
    }
    void TearDown() override
    {
        SetDataRoot(oldRoot.GetText());
        ReportFixture::TearDown();
    }

    // A square parcel of side metres with its identifier, address and
    // supportable area.
    void AddParcel(const char* id, const char* address, double hectares, double side = 100, int flags = 0)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        r.SetText(table.FindField("Igenylo_neve"), "Kiss Anna");
        r.SetText(table.FindField("KotvETerSorszam"), id);
        r.SetText(table.FindField("Igenylo_cime"), address);
        r.SetText(table.FindField("AKG_celprogram"), "Szántóföldi");
        r.values[table.FindField("Tamterulet")].SetReal(hectares);
        r.values[table.FindField("KET_kerulete")].SetReal(1234.56);
        r.values[table.FindField("Meres_kezdete")].SetReal(MakeTime(2024, 4, 5, 9, 7, 31));
        r.geometry.Init(GeometryArea);
        const double x = 1000.0 * table.GetRecordCount();
        for (Point p : {Point {x, 0, 0}, Point {x + side, 0, 0}, Point {x + side, side, 0}, Point {x, side, 0}})
            r.geometry.AddPoint(p);
        ASSERT_TRUE(table.AddRecord(r, WriteLoad));
        table.slots[table.GetRecordCount() - 1].flags |= uint16_t(flags);
    }
    void Read(int index, Record& record)
    {
        ASSERT_TRUE(table.Populate(record));
        ASSERT_TRUE(table.GetRecord(index, record, true, nullptr));
    }
    std::string Make(Record& record, int type)
    {
        String path;
        return report.Generate(&record, &table, true, type, path) ? std::string(path.GetText()) : std::string();
    }
    static bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }
    // The words pdftotext finds whose right edge lies beyond x, as
    // "word@xMax " pieces; with of, only the words of that text.
    static std::string WordsBeyond(const std::string& pdf, double x, const std::string& of = "")
    {
        const std::string boxes = PdfTools::Boxes(pdf);
        const std::string words = " " + of + " ";
        std::string out;
        for (size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
            const double xMax = std::atof(boxes.c_str() + boxes.find("xMax=\"", at) + 6);
            const size_t open = boxes.find('>', at) + 1;
            const std::string word = boxes.substr(open, boxes.find("</word>", open) - open);
            if (xMax > x + 0.5 && (of.empty() || words.find(" " + word + " ") != std::string::npos))
                out += word + "@" + std::to_string(xMax) + " ";
        }
        return out;
    }

    Table table;
    std::unique_ptr<MapView> main;
    String oldRoot;
};

TEST_F(ReportAkgTest, Form2021ReadsBackWithLogosSplitAddressAndDate)
{
    const std::string address = "4400 Nyíregyháza, Kossuth Lajos utca 123. második emelet 4. ajtó, "
                                "bejárat az udvar felől a kapualj mögött";
    AddParcel("K-17", address.c_str(), 12.345);
    Record record;
    Read(0, record);
    report.DoneDateProp.SetReal(MakeTime(2024, 4, 5, 0, 0, 0));
    const std::string pdf = Make(record, 1);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfTools::InfoField(pdf, "Pages"), "2");
    EXPECT_NE(TestFiles::RunCommand("qpdf --check " + PdfTools::Quote(pdf) + " 2>&1").find("No syntax"),
        std::string::npos);
    const std::string text = PdfTools::Text(pdf, false);
    String date;
    date.SetDateTime(MakeTime(2024, 4, 5, 0, 0, 0), 2, DateOrder(), DateSeparator());
    String start;
    start.SetDateTime(MakeTime(2024, 4, 5, 9, 7, 31), 3, DateOrder(), DateSeparator());
    const std::string minutes = std::string(start.GetText()).substr(0, start.GetLength() - 3);
    for (const std::string& piece : {std::string("Területmérési jegyzőkönyv"), std::string("I. Általános adatok"),
             std::string("Támogatást igénylő neve: Kiss Anna"), "Mérés kezdete (év, hó, nap, óra, perc): " + minutes,
             std::string("benyújtó felűlet által generált egyedi azonosító): K-17"), std::string("Szántóföldi"),
             std::string("különbsége): 12.35 ha"), std::string("kerülete: 1 234.6 m"),
             std::string("II. Pontszámos területszámítási vázrajz"), std::string("Körbemért terület"),
             "Kelt: Gödöllő, " + std::string(date.GetText()), std::string("mérést végző aláírása"),
             std::string("PH")})
        EXPECT_TRUE(Has(text, piece)) << piece << "\n" << text;
    // The seconds are gone from the start of the measurement.
    EXPECT_FALSE(Has(text, start.GetText()));
    // The address goes over lines broken at blanks, each within the page,
    // and the second page's wide heading too: no word reaches the margin.
    std::string joined = text;
    for (char& c : joined)
        c = c == '\n' ? ' ' : c;
    EXPECT_TRUE(Has(joined, "Támogatást igénylő lakcíme/székhelye: " + address)) << text;
    EXPECT_TRUE(Has(joined, "II. Pontszámos területszámítási vázrajz (shape fájl a mellékelt adathordozón)")) << text;
    EXPECT_EQ(WordsBeyond(pdf, 595 - 36), "");
    // Header and footer logos on both pages, the map on the second.
    const std::string images = TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(pdf));
    int headers = 0, footers = 0;
    for (size_t at = 0; (at = images.find("196    71", at)) != std::string::npos; ++at)
        ++headers;
    for (size_t at = 0; (at = images.find("382   109", at)) != std::string::npos; ++at)
        ++footers;
    EXPECT_EQ(headers, 2) << images;
    EXPECT_EQ(footers, 2) << images;
    // The logos are this form's alone.
    EXPECT_EQ(report.headerImage.height, 0);
    EXPECT_EQ(report.footerImage.height, 0);
    EXPECT_EQ(report.printView->Marks().report.GetPointCount(), 0);
}

TEST_F(ReportAkgTest, OlderFormListsTheDataInTwoColumns)
{
    AddParcel("K-2", "Eger, Fő tér 1.", 0.5);
    // A long address stays in the left column, over as many lines as it takes.
    const std::string longAddress = "4400 Nyíregyháza, Kossuth Lajos utca 123. második emelet 4. ajtó, "
                                    "bejárat az udvar felől a kapualj mögött";
    AddParcel("K-3", longAddress.c_str(), 0.5);
    Record wide;
    Read(1, wide);
    const std::string widePdf = Make(wide, 0);
    ASSERT_FALSE(widePdf.empty());
    std::string wideText = PdfTools::Text(widePdf, false);
    for (char& c : wideText)
        c = c == '\n' ? ' ' : c;
    EXPECT_TRUE(Has(wideText, "-címe: " + longAddress)) << wideText;
    EXPECT_EQ(WordsBeyond(widePdf, 595 / 2 - 6, longAddress), "");
    Record record;
    Read(0, record);
    const std::string pdf = Make(record, 0);
    ASSERT_FALSE(pdf.empty());
    const std::string text = PdfTools::Text(pdf, false);
    for (const char* piece : {"Mérés adatai", "-neve: Kiss Anna", "-címe: Eger, Fő tér 1.", "-sorszáma: K-2",
             "-terület: 0.5 ha", "-kerület: 1234.56 m", "III. Pontszámos területszámítási jegyzőkönyv",
             "Sum area = 10000.00 m2", "Dátum: ", "Customer's signature"})
        EXPECT_TRUE(Has(text, piece)) << piece << "\n" << text;
    EXPECT_EQ(TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(pdf)).find("196    71"), std::string::npos);
}

TEST_F(ReportAkgTest, BadRecordsGiveAClearReportOrNone)
{
    // No supportable area, a broken one: the measured area stands in.
    for (double bad : {0.0, -9999.0, std::nan("")}) {
        table.FreeRecords();
        AddParcel("K-1", "Pécs", bad, 200);
        Record record;
        Read(0, record);
        const std::string pdf = Make(record, 1);
        ASSERT_FALSE(pdf.empty()) << bad;
        EXPECT_TRUE(Has(PdfTools::Text(pdf, false), "különbsége): 4.00 ha")) << bad << PdfTools::Text(pdf, false);
    }
    // A 10 kB address without blanks, and the logos gone.
    fs::remove_all(dir + "data/Templates");
    table.FreeRecords();
    AddParcel("K-1", std::string(10000, 'x').c_str(), 1);
    Record record;
    Read(0, record);
    EXPECT_FALSE(Make(record, 1).empty());
    EXPECT_FALSE(Make(record, 0).empty());

    // A record without any of the fields still reports its geometry.
    Record bare;
    bare.geometry.Init(GeometryArea);
    for (Point p : {Point {0, 0, 0}, Point {10, 0, 0}, Point {10, 10, 0}})
        bare.geometry.AddPoint(p);
    EXPECT_FALSE(Make(bare, 1).empty());

    // A line is no area: the 2021 form refuses it and nothing is saved.
    const size_t before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    Record line;
    line.geometry.Init(GeometryLine);
    line.geometry.AddPoint(Point {0, 0, 0});
    line.geometry.AddPoint(Point {5, 5, 0});
    EXPECT_TRUE(Make(line, 1).empty());
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())), before);
    EXPECT_EQ(report.headerImage.height, 0);
}

TEST_F(ReportAkgTest, BatchSavesEveryRecordUnderItsIdentifier)
{
    AddParcel("12", "a", 1);
    AddParcel("gone", "a", 1, 100, RecordDeleted);
    AddParcel("12", "a", 1);
    AddParcel("7", "a", 1);
    AddParcel("../x", "a", 1);
    EXPECT_EQ(report.PrintAkgBatch(table), 4);
    EXPECT_EQ(NewestLog().first, "4 AKG jelentes nyomtatva!");
    for (const char* name : {"12_1.pdf", "12_2.pdf", "7_1.pdf"})
        EXPECT_TRUE(fs::exists(dir + name)) << name;
    EXPECT_FALSE(fs::exists(dir + "gone_1.pdf"));
    // Every file lies in the project folder.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.path().extension() == ".pdf" ? 1 : 0;
    EXPECT_EQ(files, 4);
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path().parent_path() / "x_1.pdf"));

    Table other;
    ASSERT_NE(other.AddField("Name", ValueString, 10, 0, 0, "", false), nullptr);
    EXPECT_EQ(report.PrintAkgBatch(other), 0);
    EXPECT_EQ(NewestLog().first, "KotvETerSorszam mező hiányzik!");
    core.hasProject = false;
    EXPECT_EQ(report.PrintAkgBatch(table), 0);
}

TEST_F(ReportAkgTest, PanelOffersBothFormsAndTheOlderButtonRunsTheBatch)
{
    AddParcel("5", "a", 1);
    AddParcel("6", "a", 1);
    Record record;
    Read(0, record);
    Panel host;
    report.PrintAllProp.SetInt(1);
    ASSERT_TRUE(report.BuildSettingsPanel(&host, &record, &table, true));
    EXPECT_EQ(report.PrintAllProp.GetInt(), 0);
    std::string names;
    auto* props = dynamic_cast<Panel*>(host.FindByName("ReportPropPanel"));
    ASSERT_NE(props, nullptr);
    for (Control* c = props->firstChild; c; c = c->next)
        names += std::string(static_cast<Input*>(c)->property->name.GetText()) + " ";
    EXPECT_EQ(names, "ReportFielName PdfPaperSize PrintMapDpi DonePlaceProp DoneDateProp PrintAllProp ");
    ASSERT_NE(host.FindByName("ButtonPanel"), nullptr);
    auto* older = dynamic_cast<GenerateButton*>(host.FindByName("AKG régi"));
    ASSERT_NE(older, nullptr);
    ASSERT_NE(host.FindByName("AKG 2021"), nullptr);
    // "Mindet nyomtat" on: the batch, always in the 2021 form; the panel stays.
    report.PrintAllProp.SetInt(1);
    EXPECT_TRUE(older->Click(0, 0));
    EXPECT_TRUE(fs::exists(dir + "5_1.pdf"));
    EXPECT_TRUE(fs::exists(dir + "6_1.pdf"));
    EXPECT_TRUE(Has(PdfTools::Text(dir + "5_1.pdf", false), "Kelt: "));
    EXPECT_NE(host.FindByName("ReportSettingsPanel"), nullptr);
    host.DeleteChildren();
}

} // namespace
