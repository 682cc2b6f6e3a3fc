#include "reports/ReportFixture.h"

#include "support/NewestLog.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using ReportTest = ReportFixture;

TEST_F(ReportTest, SettingsFormOneChainOfFourteenAndSixAlone)
{
    const char* chain[] = {"ReportFielName", "ReportTitle", "ReportSubTitle", "LogoPath", "PdfPaperSize",
        "Landscape", "PrintMapView", "PrintMapDpi", "PrintCoordList", "DisplayVerticesOnMap", "PrintAttributes",
        "UsedFields", "RowColNum", "SelectedRecords"};
    Property* p = report.GetProps();
    for (const char* name : chain) {
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(std::string(p->name.GetText()), name);
        p = p->next;
    }
    EXPECT_EQ(p, nullptr);
    for (Property* alone : {&report.PrintMapScale, &report.PrintMapLegend, &report.PrintGrid, &report.DonePlaceProp,
             &report.DoneDateProp, &report.PrintAllProp})
        EXPECT_EQ(alone->next, nullptr) << alone->name.GetText();

    const struct {
        Property* p;
        const char* text;
        const char* label;
    } defaults[] = {{&report.ReportFielName, "Report", "File name"}, {&report.PdfPaperSize, "1", "Size"},
        {&report.Landscape, "0", "Landscape"}, {&report.PrintMapView, "1", "Print the map"},
        {&report.PrintMapDpi, "200", "Map resolution (DPI)"}, {&report.UsedFields, "<All>", "Used fields"},
        {&report.RowColNum, "2", "Column count"}, {&report.PrintMapScale, "10000", "Scale 1 :"},
        {&report.PrintMapLegend, "0", "Legend"}, {&report.PrintAllProp, "0", "Mindet nyomtat"}};
    for (const auto& d : defaults) {
        EXPECT_STREQ(d.p->GetText(), d.text) << d.p->name.GetText();
        EXPECT_STREQ(d.p->label.GetText(), d.label) << d.p->name.GetText();
    }
    EXPECT_EQ(report.PdfPaperSize.GetEnumCount(), 5);
    EXPECT_EQ(report.PrintMapLegend.GetEnumCount(), 3);
    EXPECT_TRUE(report.UsedFields.multiSelect);
    EXPECT_EQ(report.margin, 36);
    EXPECT_EQ(report.headerImage.dpi, 160);
}

TEST_F(ReportTest, PaperSizesWithLandscapeAndOutOfRangeAsA4)
{
    const struct {
        int size;
        int landscape;
        int width, height;
    } cases[] = {{1, 0, 595, 841}, {1, 1, 841, 595}, {2, 0, 841, 1190}, {3, 0, 1190, 1683}, {4, 1, 2383, 1683},
        {5, 0, 2383, 3370}, {0, 0, 595, 841}, {6, 1, 841, 595}, {-3, 0, 595, 841}};
    for (const auto& c : cases) {
        report.PdfPaperSize.SetInt(c.size);
        report.Landscape.SetInt(c.landscape);
        int w = 0, h = 0;
        report.GetPdfPageSize(w, h);
        EXPECT_EQ(w, c.width) << c.size << " " << c.landscape;
        EXPECT_EQ(h, c.height) << c.size << " " << c.landscape;
    }
    report.PdfPaperSize.SetInt(1);
    report.Landscape.SetInt(1);
    ASSERT_TRUE(report.NewPdfDocument());
    std::string path = Save();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(PdfTools::InfoField(path, "Page size").find("841 x 595"), std::string::npos);
}

TEST_F(ReportTest, SavedNamesCountUpInTheProjectFolder)
{
    TestFiles::WriteAll(dir + "Report.pdf", "one");
    TestFiles::WriteAll(dir + "report2.PDF", "two");
    ASSERT_TRUE(report.NewPdfDocument());
    report.document.DrawText("Harmadik jelentés", 36, 800);
    std::string path = Save();
    EXPECT_EQ(path, dir + "Report3.pdf");
    EXPECT_FALSE(report.document.IsOpen());
    EXPECT_NE(PdfTools::Text(path).find("Harmadik jelentés"), std::string::npos);
    EXPECT_EQ(TestFiles::ReadAll(dir + "Report.pdf"), "one");
}

TEST_F(ReportTest, UnsafeNamesAndMissingFoldersAreRefused)
{
    // A typed name only ever becomes a plain file name in the folder, its
    // accented letters kept.
    report.ReportFielName.SetText("../../évi jelentés");
    ASSERT_TRUE(report.NewPdfDocument());
    EXPECT_EQ(Save(), dir + "_.._évi jelentés.pdf");

    const struct {
        const char* name;
        bool project;
        std::string folder;
        const char* message;
    } cases[] = {{"", true, dir, "Unable to save PDF file!"},
        {"Report", true, dir + "gone/", "Unable to save PDF file!"},
        {"Report", false, "", "There is no loaded project, please load one!"}};
    for (const auto& c : cases) {
        report.ReportFielName.SetText(c.name);
        core.hasProject = c.project;
        core.projectFolder = c.folder;
        ASSERT_TRUE(report.NewPdfDocument());
        EXPECT_EQ(Save(), "") << c.name;
        EXPECT_EQ(NewestLog().first, c.message) << c.name;
        EXPECT_FALSE(report.document.IsOpen());
    }
    EXPECT_FALSE(fs::exists("Report.pdf"));
    EXPECT_FALSE(fs::exists(dir + "gone"));
}

TEST_F(ReportTest, ColumnCountIsKeptWithinTheRecordAndEight)
{
    const struct {
        int cells;
        int rowColNum;
        int columns;
        int colWidth;
    } cases[] = {{5, 2, 2, 262}, {1, 2, 1, 523}, {20, 12, 8, 65}, {5, 0, 0, 523}, {5, -4, 0, 523}, {3, 3, 3, 174}};
    ASSERT_TRUE(report.NewPdfDocument());
    for (const auto& c : cases) {
        Record record;
        std::vector<CellSpec> cells(size_t(c.cells), CellSpec{"Field", "value"});
        Fill(record, cells);
        report.RowColNum.SetInt(c.rowColNum);
        report.SetCurrentColWith(record);
        EXPECT_EQ(report.RowColNum.GetInt(), c.columns) << c.cells << " " << c.rowColNum;
        EXPECT_EQ(report.colWidth, c.colWidth) << c.cells << " " << c.rowColNum;
    }
}

TEST_F(ReportTest, PageBreaksLeaveRoomForTheFooter)
{
    std::string logo = dir + "logo.jpg";
    WriteJpeg(logo, 320, 160);
    const struct {
        int y;
        int needed;
        bool footer;
        bool header;
        bool broke;
        int after;
    } cases[] = {{120, 40, false, false, false, 120}, {120, 40, true, false, true, 805}, {60, 40, false, false, true, 805},
        {60, 40, false, true, true, 733}, {805, 600, true, true, false, 805}};
    for (const auto& c : cases) {
        ASSERT_TRUE(report.NewPdfDocument());
        report.footerImage.Set(c.footer ? logo.c_str() : "", c.footer ? 160 : 0, 320);
        report.headerImage.Set(c.header ? logo.c_str() : "", c.header ? 160 : 0, 320);
        int y = c.y;
        EXPECT_EQ(report.NewPdfPage(y, c.needed), c.broke) << c.y << " " << c.needed;
        EXPECT_EQ(y, c.after) << c.y << " " << c.needed;
        EXPECT_EQ(report.document.pageCount, c.broke ? 2 : 1);
    }
    report.footerImage.Set("", 0, 0);
    report.headerImage.Set("", 0, 0);
}

TEST_F(ReportTest, CentredTextWiderThanItsBoxStartsAtTheLeft)
{
    ASSERT_TRUE(report.NewPdfDocument());
    std::string wide = "Widewidewidewidewidewidewidewidewidewidewidewidewidewide";
    int w = report.document.TextWidth(wide.c_str());
    ASSERT_GT(w, 200);
    report.PrintText(wide.c_str(), 100, 700, 200, 1);
    report.PrintText("Centred", 100, 600, 200, 1);
    report.PrintText("Right", 100, 500, 200, 2);
    int centred = 100 + (200 - report.document.TextWidth("Centred")) / 2;
    int right = 100 + 200 - report.document.TextWidth("Right");
    std::string path = Save();
    EXPECT_NEAR(PdfTools::WordLeft(path, wide), 100, 0.5);
    EXPECT_NEAR(PdfTools::WordLeft(path, "Centred"), centred, 0.5);
    EXPECT_NEAR(PdfTools::WordLeft(path, "Right"), right, 0.5);
}

TEST_F(ReportTest, RecordGridSkipsHiddenCellsAndShadesItsRows)
{
    ASSERT_TRUE(report.NewPdfDocument());
    Record five;
    Fill(five, {{"Név", "Kovács Éva"}, {"Kor", "42", ValueInt}, {"Hely", "Győr"}, {"Terület", "1.5", ValueReal},
        {"Titok", "x", ValueEncoded}});
    report.RowColNum.SetInt(2);
    EXPECT_EQ(report.PrintRecordGrid(five, 700, true, true), 700 - 2 * 22 - 22);
    // 4 of 6 cells shown in two columns take exactly two rows.
    Record six;
    Fill(six, {{"A", "1"}, {"B", "2", ValueString, true}, {"C", "3"}, {"D", "4", ValueString, true}, {"E", "5"},
        {"F", "6"}});
    EXPECT_EQ(report.PrintRecordGrid(six, 600, false, true), 600 - 22 - 22);
    report.RowColNum.SetInt(0);
    EXPECT_EQ(report.PrintRecordGrid(six, 500, false, false), 500);
    report.RowColNum.SetInt(-2);
    EXPECT_EQ(report.PrintRecordGrid(six, 500, false, false), 500);
    std::string path = Save();
    ASSERT_FALSE(path.empty());
    std::string content = PdfTools::Uncompressed(path);
    // The shaded band of three rows: two lines of 11 points each.
    EXPECT_NE(content.find("36 645 523 66 re"), std::string::npos);
    std::string text = PdfTools::Text(path, false);
    for (const char* shown : {"Név", "Kovács Éva", "Győr", "42", "1.5", "**Encoded**"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (const char* hidden : {"B\n", "D\n", "\n2\n", "\n4\n"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
}

TEST_F(ReportTest, FormCutsLongValuesAtTheFrontUnderGroupHeaders)
{
    ASSERT_TRUE(report.NewPdfDocument());
    Array<Field*> fields;
    const struct {
        const char* name;
        const char* group;
    } specs[] = {{"Owner", "Személy"}, {"Address", "Személy"}, {"Note", "Egyéb"}, {"Done", "Egyéb"}};
    for (const auto& s : specs) {
        Field* f = new Field;
        f->Name.Set(s.name);
        f->Group.Set(s.group);
        fields.Add(f);
    }
    std::string longValue = std::string(400, 'x') + " vége a hosszú szövegnek";
    Record record;
    Fill(record, {{"Owner", "Kiss Ágnes"}, {"Address", longValue.c_str()}, {"Note", "rövid"}, {"Done", "1", ValueBool}});
    int y = report.PrintTableFormat(record, 780, fields);
    EXPECT_LT(y, 780 - 3 * 11);
    for (Field* f : fields)
        delete f;
    std::string path = Save();
    std::string text = PdfTools::Text(path, false);
    for (const char* shown : {"Személy", "Egyéb", "Kiss Ágnes", "rövid", "Yes", "vége a hosszú szövegnek"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    size_t dots = text.find("...");
    ASSERT_NE(dots, std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(400, 'x')), std::string::npos);
}

// A logo file that is there and cannot be used is said with its path and
// where it stopped being a JPEG; a missing one prints nothing and says nothing.
TEST_F(ReportTest, DamagedLogoFilesNameThePathAndThePlace)
{
    const std::string good = dir + "good.jpg";
    WriteJpeg(good, 32, 16);
    const std::string whole = TestFiles::ReadAll(good);
    ASSERT_GT(whole.size(), 8u);
    std::string noMarker = whole;
    noMarker[2] = 'x';
    const size_t cut = whole.size() / 2;
    const std::string n = std::to_string(whole.size());
    const struct {
        std::string bytes;
        std::string where;
    } cases[] = {
        { "", "empty" },
        { std::string("\x89PNG\r\n\x1a\n", 8) + std::string(21, '\0'), "no JPEG image at byte 0 of 29" },
        { noMarker, "no JPEG image at byte 2 of " + n },
        { whole.substr(0, whole.size() - 2),
            "no JPEG image at byte " + std::to_string(whole.size() - 2) + " of "
                + std::to_string(whole.size() - 2) },
        { whole.substr(0, cut), "no JPEG image at byte " },
    };
    ASSERT_TRUE(report.NewPdfDocument());
    const std::string path = dir + "logo.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        TestFiles::WriteAll(path, c.bytes);
        int y = 700;
        EXPECT_FALSE(report.PrintImageFile(path.c_str(), y, 16, 32, true, 160));
        EXPECT_EQ(y, 700);
        const auto said = NewestLog();
        EXPECT_EQ(said.first, "File is damaged!");
        EXPECT_EQ(said.second.rfind("Please check the content of the file " + path + ", " + c.where, 0), 0u)
            << said.second;
    }
    std::filesystem::remove(path);
    const int before = LogCount();
    int y = 700;
    EXPECT_FALSE(report.PrintImageFile(path.c_str(), y, 16, 32, true, 160));
    EXPECT_EQ(LogCount(), before);
    EXPECT_TRUE(report.PrintImageFile(good.c_str(), y, 16, 32, true, 160));
}

TEST_F(ReportTest, ManyPagesWithAccentsLogoAndGridsPassTheChecks)
{
    std::string logo = dir + "logo.jpg";
    WriteJpeg(logo, 320, 160);
    std::string png = dir + "fake.jpg";
    TestFiles::WriteAll(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    report.headerImage.Set(logo.c_str(), 160, 320);
    ASSERT_TRUE(report.NewPdfDocument());
    int y = report.document.PageHeight() - report.margin;
    ASSERT_TRUE(report.PrintImageFile(logo.c_str(), y, 160, 320, true, 160));
    EXPECT_EQ(y, 841 - 3 * 36);
    EXPECT_FALSE(report.PrintImageFile((dir + "missing.jpg").c_str(), y, 160, 320, true, 160));
    EXPECT_FALSE(report.PrintImageFile(png.c_str(), y, 16, 16, true, 160)); // refused, the page goes on
    y = 841 - 3 * 36;
    Record record;
    for (int i = 0; i < 60; ++i) {
        std::string n = std::to_string(i + 1);
        std::string owner = "Tulajdonos " + n + " Őrség";
        Fill(record, {{"Sorszám", n.c_str(), ValueInt}, {"Név", owner.c_str()}, {"Terület", "12.25", ValueReal}});
        y = report.PrintRecordGrid(record, y, i % 2 == 0, true);
    }
    EXPECT_GT(report.document.pageCount, 2);
    int pages = report.document.pageCount;
    std::string path = Save();
    ASSERT_FALSE(path.empty());
    std::string check;
    EXPECT_TRUE(PdfTools::Check(path, &check)) << check;
    EXPECT_EQ(PdfTools::InfoField(path, "Pages"), std::to_string(pages));
    std::string text = PdfTools::Text(path);
    // Poppler takes the Unicode map without a word: no warning before the text.
    EXPECT_EQ(text.find("Syntax"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(PdfTools::Uncompressed(path).find("beginbfrange"), std::string::npos);
    EXPECT_NE(text.find("Tulajdonos 60 Őrség"), std::string::npos);
    EXPECT_NE(text.find("Sorszám"), std::string::npos);
    // The logo heads every page.
    std::string images = TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(path) + " | grep -c jpeg");
    EXPECT_EQ(std::stoi(images), pages);
    report.headerImage.Set("", 0, 0);
}

} // namespace
