#include "reports/ReportFixture.h"

#include "features/Geometry.h"

#include <cmath>
#include <limits>

namespace {

class ReportGeometryTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        ASSERT_TRUE(report.NewPdfDocument());
        report.document.SetFont(12, false);
    }
    static Geometry Make(int type, const std::vector<std::vector<Point>>& parts)
    {
        Geometry g;
        g.Init(type);
        for (const auto& part : parts) {
            GeometryPart p;
            for (const Point& pt : part)
                p.Add(pt);
            g.parts.Add(p);
        }
        return g;
    }
    // The saved document's text with every run of blanks made one blank.
    std::string SavedText()
    {
        std::string path = Save();
        EXPECT_FALSE(path.empty());
        std::string check;
        EXPECT_TRUE(PdfTools::Check(path, &check)) << check;
        lastPath = path;
        std::string text = PdfTools::Text(path);
        std::string out;
        for (char c : text)
            if (c != ' ' || out.empty() || out.back() != ' ')
                out += c;
        return out;
    }
    std::string lastPath;
};

Point P(double x, double y)
{
    Point p;
    p.x = x;
    p.y = y;
    p.z = 0;
    return p;
}

TEST_F(ReportGeometryTest, ListingsOfTheWorkedExamples)
{
    const struct {
        const char* name;
        int type;
        std::vector<std::vector<Point>> parts;
        std::vector<std::string> lines;
    } cases[] = {
        {"square", GeometryArea, {{P(0, 0), P(0, 100), P(100, 100), P(100, 0)}},
            {"PointID, Easting, Northing, Length", "1. section", "1. 0.00, 0.00, 100.00", "4. 100.00, 0.00, 100.00",
                "Sum area = 10000.00 m2 (1.00 ha)", "Sum perimeter = 400.00 m (0.40 km)",
                "Total area = 10000.00 m2 (1.00 ha)", "Total perimeter = 400.00 m (0.40 km)"}},
        {"hole", GeometryArea,
            {{P(0, 0), P(0, 100), P(100, 100), P(100, 0)}, {P(10, 10), P(20, 10), P(20, 20), P(10, 20)}},
            {"2. section", "5. 10.00, 10.00, 10.00", "8. 10.00, 20.00, 10.00", "Sum area = 100.00 m2 (0.01 ha)",
                "Total area = 9900.00 m2 (0.99 ha)", "Total perimeter = 440.00 m (0.44 km)"}},
        {"line", GeometryLine, {{P(0, 0), P(30, 40), P(30, 0)}},
            {"1. 0.00, 0.00, 50.00", "2. 30.00, 40.00, 40.00", "3. 30.00, 0.00, 30.00",
                "Sum length = 90.00 m (0.09 km)", "Total length = 90.00 m (0.09 km)"}},
        {"points", GeometryPoint, {{P(5, 6)}, {P(7, 8)}}, {"1. 5.00, 6.00, 0.00", "2. section", "2. 7.00, 8.00, 0.00"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(report.NewPdfDocument());
        report.document.SetFont(12, false);
        Geometry g = Make(c.type, c.parts);
        int y = report.PrintGeometry(g, 800);
        EXPECT_LT(y, 800) << c.name;
        std::string text = SavedText();
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << text;
        if (c.type == GeometryPoint) {
            EXPECT_EQ(text.find("Total"), std::string::npos) << c.name;
        }
    }
}

TEST_F(ReportGeometryTest, GeographicListingsInDegreesAndMetres)
{
    map.projection.grid.projectionType = 100;
    Geometry g = Make(GeometryLine, {{P(19.0, 47.0), P(19.001, 47.0)}});
    report.PrintGeometry(g, 800);
    std::string text = SavedText();
    double metres = 0.001 * std::cos(47.0 * 0.017453292519943295) * 111319.49;
    char expected[96];
    std::snprintf(expected, sizeof expected, "1. 19.000000, 47.000000, %.2f", metres);
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    std::snprintf(expected, sizeof expected, "Sum length = %.2f m", metres);
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(ReportGeometryTest, SumsAgreeWithShapely)
{
    // An irregular field with a hole running the other way, listed in a
    // projected system.
    std::vector<Point> outer = {P(650123.25, 240010.5), P(650310.75, 240055.0), P(650402.0, 240260.25),
        P(650220.5, 240330.0), P(650090.0, 240190.75)};
    std::vector<Point> hole = {P(650230.0, 240190.0), P(650230.0, 240150.0), P(650200.0, 240150.0)};
    Geometry g = Make(GeometryArea, {outer, hole});
    report.PrintGeometry(g, 800);
    std::string text = SavedText();
    auto wkt = [](const std::vector<Point>& ring) {
        std::string s = "(";
        for (size_t i = 0; i <= ring.size(); ++i) {
            const Point& p = ring[i % ring.size()];
            s += (i ? ", " : "") + std::to_string(p.x) + " " + std::to_string(p.y);
        }
        return s + ")";
    };
    std::string script = "import sys\nfrom shapely import wkt\ng = wkt.loads(sys.argv[1])\n"
                         "print('%.2f %.2f' % (g.area, g.exterior.length + sum(r.length for r in g.interiors)))\n";
    std::string out = TestFiles::RunCommand("/usr/bin/python3 -c " + PdfTools::Quote(script) + " "
        + PdfTools::Quote("POLYGON (" + wkt(outer) + ", " + wkt(hole) + ")"));
    std::istringstream in(out);
    std::string area, perimeter;
    in >> area >> perimeter;
    ASSERT_FALSE(perimeter.empty()) << out;
    EXPECT_NE(text.find("Total area = " + area + " m2"), std::string::npos) << area << "\n" << text;
    EXPECT_NE(text.find("Total perimeter = " + perimeter + " m"), std::string::npos) << perimeter;
}

TEST_F(ReportGeometryTest, LongListingsBreakPagesAndNumberOn)
{
    std::vector<Point> points;
    for (int i = 0; i < 150; ++i)
        points.push_back(P(i * 10.0, 0));
    Geometry g = Make(GeometryLine, {points, {P(0, 5), P(0, 10)}});
    int y = report.PrintGeometry(g, 800);
    EXPECT_GE(y, report.margin - 40);
    EXPECT_GE(report.document.pageCount, 3);
    std::string text = SavedText();
    EXPECT_NE(text.find("150. 1490.00, 0.00, 1490.00"), std::string::npos);
    EXPECT_NE(text.find("151. 0.00, 5.00, 5.00"), std::string::npos);
    EXPECT_NE(text.find("Total length = 1495.00 m (1.50 km)"), std::string::npos);
}

TEST_F(ReportGeometryTest, UnprintableCoordinatesStillGiveAValidDocument)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Geometry g = Make(GeometryArea, {{P(nan, 0), P(1e300, -1e300), P(inf, 5), P(0, nan)}});
    report.PrintGeometry(g, 800);
    int below = 500;
    report.PrintGeometryTable(g, below);
    Geometry empty;
    empty.Init(GeometryArea);
    report.PrintGeometry(empty, 300);
    std::string text = SavedText();
    EXPECT_NE(text.find("Total area = 0.00 m2 (0.00 ha)"), std::string::npos) << text;
}

TEST_F(ReportGeometryTest, BoxedTableOfAnArea)
{
    Geometry line = Make(GeometryLine, {{P(0, 0), P(1, 1)}});
    int y = 800;
    EXPECT_FALSE(report.PrintGeometryTable(line, y));
    // 12345.6 m2 in one ring: 100 x 123.456.
    Geometry single = Make(GeometryArea, {{P(500000, 200000), P(500000, 200123.456), P(500100, 200123.456),
                                             P(500100, 200000)}});
    y = 760;
    EXPECT_TRUE(report.PrintGeometryTable(single, y));
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 760);
    std::string text = SavedText();
    EXPECT_NE(text.find("Körbemért terület"), std::string::npos);
    EXPECT_NE(text.find("X koordináta"), std::string::npos);
    EXPECT_NE(text.find("500 000.00"), std::string::npos) << text;
    EXPECT_NE(text.find("200 123.46"), std::string::npos);
    EXPECT_NE(text.find("Terület: 12 346 m2"), std::string::npos);
    EXPECT_NE(text.find("Kerület: 447 m"), std::string::npos);
    EXPECT_EQ(text.find("Terület számítás"), std::string::npos);

    ASSERT_TRUE(report.NewPdfDocument());
    // Far east: grouped digits.
    const double e = 1234567.891;
    Geometry holed = Make(GeometryArea, {{P(e, 0), P(e, 200), P(e + 200, 200), P(e + 200, 0)},
                                            {P(e + 10, 10), P(e + 20, 10), P(e + 20, 20), P(e + 10, 20)},
                                            {P(e + 50, 50), P(e + 60, 50), P(e + 60, 60)}});
    y = 760;
    EXPECT_TRUE(report.PrintGeometryTable(holed, y));
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 760);
    text = SavedText();
    EXPECT_NE(text.find("Kivett területek"), std::string::npos);
    EXPECT_NE(text.find("1 234 567.89"), std::string::npos) << text;
    EXPECT_NE(text.find("1 234 627.89"), std::string::npos) << text;
    EXPECT_NE(text.find("Belső gyűrű sorszáma"), std::string::npos);
    EXPECT_NE(text.find("Terület: 150 m2"), std::string::npos) << text;
    EXPECT_NE(text.find("Terület számítás: 40 000 - 150 = 39 850 m2 ( 3.98 ha )"), std::string::npos) << text;
}

} // namespace
