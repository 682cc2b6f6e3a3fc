#include "gnss/Survey.h"
#include "support/RecordingCore.h"

#include "features/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <string>
#include <vector>

namespace {

struct Xy {
    double x, y;
};

void ExpectPoints(const Array<Point>& got, const std::vector<Xy>& want, const std::string& what)
{
    ASSERT_EQ(got.GetCount(), int(want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[int(i)].x, want[i].x, 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[int(i)].y, want[i].y, 1e-9) << what << " point " << i;
        EXPECT_EQ(got[int(i)].z, 0) << what;
    }
}

Geometry Line(std::initializer_list<Xy> xy)
{
    Geometry g;
    g.Init(GeometryLine);
    for (const Xy& p : xy)
        g.AddPoint(Point {p.x, p.y, 5});
    return g;
}

} // namespace

TEST(Survey, MethodsOnTheWorkedBaselines)
{
    const Point a0 {0, 0, 0}, east {100, 0, 0}, north {0, 100, 0}, far {1000, 2000, 0}, farB {1000, 2100, 0};
    struct Case {
        const char* what;
        Point a, b;
        int method, side;
        const char *ta, *tb;
        bool ok;
        std::vector<Xy> points;
    } cases[] = {
        {"angles left", a0, east, SurveyAngleIntersection, 1, "45", "45", true, {{50, 50}}},
        {"angles right", a0, east, SurveyAngleIntersection, 2, "45", "45", true, {{50, -50}}},
        {"distances", a0, east, SurveyDistanceIntersection, 1, "60", "80", true, {{36, 48}}},
        {"polar", a0, north, SurveyPolar, 2, "10", "90", true, {{10, 0}}},
        {"rectangular", a0, east, SurveyRectangular, 2, "30", "5", true, {{30, -5}}},
        {"azimuth", far, farB, SurveyAzimuth, 1, "10", "90", true, {{1010, 2000}}},
        {"inverse azimuth", far, farB, SurveyInverseAzimuth, 1, "10", "90", true, {{990, 2000}}},
        {"pairs", a0, east, SurveyRectangular, 1, "10 20  30", "40\t50", true, {{10, 40}, {20, 50}}},
        {"parallel after a point", a0, east, SurveyAngleIntersection, 1, "45 90", "45 90", false, {{50, 50}}},
        {"nearly parallel", a0, east, SurveyAngleIntersection, 1, "45", "135", false, {}},
        {"circles apart", a0, Point {30, 0, 0}, SurveyDistanceIntersection, 1, "10", "10", false, {}},
        {"no baseline", a0, a0, SurveyAzimuth, 1, "10", "90", false, {}},
        {"empty list", a0, east, SurveyPolar, 1, "", "90", false, {}},
        {"unknown method", a0, east, 6, 1, "1", "1", false, {}},
        {"no numbers", a0, east, SurveyRectangular, 1, "nan x", "1 1", true, {{0, 1}, {0, 1}}},
        {"nan baseline", Point {NAN, 0, 0}, east, SurveyRectangular, 1, "1", "1", false, {}},
    };
    for (const Case& c : cases) {
        Array<Point> points;
        EXPECT_EQ(Survey::CalculateSurveyCoordinates(c.a, c.b, points, c.method, c.ta, c.tb, c.side), c.ok) << c.what;
        ExpectPoints(points, c.points, c.what);
    }
    // Huge words never give a point that is not finite.
    Array<Point> points;
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += i % 2 ? "1e999 " : "-1e308 ";
    Survey::CalculateSurveyCoordinates(a0, east, points, SurveyPolar, many.c_str(), many.c_str(), 1);
    for (int i = 0; i < points.GetCount(); ++i)
        ASSERT_TRUE(std::isfinite(points[i].x) && std::isfinite(points[i].y));
}

TEST(Survey, DivisionOfALineOfHundred)
{
    Geometry line = Line({{0, 0}, {40, 0}, {40, 60}});
    struct Case {
        int method;
        const char* text;
        bool ok;
        std::vector<Xy> points;
    } cases[] = {
        { DivideSections, "4", true, { { 25, 0 }, { 40, 10 }, { 40, 35 } } },
        { DivideSections, "1", false, {} },
        { DivideSections, "  ", false, {} },
        { DivideSections, "2000000000", false, {} },
        { DivideSections, "10001", false, {} }, // a few typed digits, never millions of points
        { DivideEqualLengths, "0.009", false, {} },
        { DivideEqualLengths, "30", true, { { 30, 0 }, { 40, 20 }, { 40, 50 } } },
        { DivideEqualLengths, "100", true, {} },
        { DivideEqualLengths, "0", false, {} },
        { DivideEqualLengths, "1e-300", false, {} },
        { DivideDistances, "10 -5 20", true, { { 10, 0 }, { 30, 0 } } },
        { DivideDistances, "60 60", true, { { 40, 20 } } },
        { DivideDistances, "", false, {} },
        { DivideRatios, "1 1", true, { { 40, 10 } } },
        { DivideRatios, "1 2 1", true, { { 25, 0 }, { 40, 35 } } },
        { DivideRatios, "-1 0", true, {} },
        { 7, "1", false, {} },
    };
    for (const Case& c : cases) {
        Array<Point> points;
        std::string what = std::to_string(c.method) + " '" + c.text + "'";
        EXPECT_EQ(Survey::CalculateDivisionCoordinates(line, points, c.method, c.text), c.ok) << what;
        ExpectPoints(points, c.points, what);
    }
    Array<Point> points;
    EXPECT_TRUE(Survey::CalculateDivisionCoordinates(line, points, DivideEqualLengths, "2.5"));
    EXPECT_EQ(points.GetCount(), 39);
    points.SetCount(0);
    EXPECT_TRUE(Survey::CalculateDivisionCoordinates(line, points, DivideSections, "10000"));
    EXPECT_EQ(points.GetCount(), 9999);

    Geometry area = line;
    area.type = GeometryArea;
    EXPECT_FALSE(Survey::CalculateDivisionCoordinates(area, points, DivideSections, "2"));
    Geometry flat = Line({{5, 5}, {5, 5}});
    EXPECT_FALSE(Survey::CalculateDivisionCoordinates(flat, points, DivideSections, "2"));
    // Zero-length segments are walked over.
    Geometry stutter = Line({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 0}});
    points.SetCount(0);
    EXPECT_TRUE(Survey::CalculateDivisionCoordinates(stutter, points, DivideSections, "4"));
    ExpectPoints(points, {{5, 0}, {10, 0}, {15, 0}}, "stutter");
}

TEST(Survey, PropertiesFollowTheMethodAndDrawRecomputes)
{
    RecordingCore core;
    RecordingCore::SurveyViewState& view = core.surveyView;
    Survey survey(nullptr);
    EXPECT_EQ(survey.SurveyParamA.next, &survey.SurveyParamB);
    EXPECT_EQ(survey.SurveyParamB.next, &survey.SurveyParamSide);
    EXPECT_EQ(survey.SurveyParamSide.GetEnumCount(), 2);
    EXPECT_EQ(survey.SurveyParamSide.GetInt(), 1);

    survey.EnumSurveyType.SetInt(2);
    survey.SurveyParamA.SetText("9");
    survey.UpdatePointSurveyProps();
    EXPECT_STREQ(survey.SurveyParamA.label.GetText(), "Distance");
    EXPECT_STREQ(survey.SurveyParamB.label.GetText(), "Angle");
    EXPECT_TRUE(String(survey.SurveyParamA.GetText()).IsEmpty());

    survey.EnumDivideType.SetInt(DivideEqualLengths);
    survey.UpdateDivideProp();
    EXPECT_STREQ(survey.DivideParam.label.GetText(), "Length");
    EXPECT_EQ(survey.DivideParam.type, ValueReal);
    EXPECT_DOUBLE_EQ(survey.DivideParam.GetReal(), 1.0);

    survey.EnumSurveyType.SetInt(SurveyRectangular);
    survey.SurveyParamA.SetText("30 40");
    survey.SurveyParamB.SetText("5 5");
    view.points.Add(Point {1, 1, 1});
    ASSERT_TRUE(survey.DrawSurveyPoints());
    ExpectPoints(view.points, {{30, 5}, {40, 5}}, "draw");
    EXPECT_EQ(view.draws, 1);
    survey.SurveyParamB.SetText("");
    EXPECT_FALSE(survey.DrawSurveyPoints());
    EXPECT_EQ(view.draws, 1);
}

// Baselines, measurements and answers made by GEOS (shapely); see
// tests/data/gnss/make_survey_cases.py.
TEST(Survey, AgreesWithGeosReference)
{
    std::ifstream file(RAVOLIN_TEST_DATA "/gnss/survey_reference.txt");
    ASSERT_TRUE(file.good());
    int counted[3] = {};
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "divide") {
            Geometry g;
            g.Init(GeometryLine);
            std::string word;
            while (in >> word && word != ";")
                g.AddPoint(Point {std::stod(word), (in >> word, std::stod(word)), 0});
            int n = 0;
            in >> n >> word;
            Array<Point> points;
            ASSERT_TRUE(Survey::CalculateDivisionCoordinates(g, points, DivideSections, std::to_string(n).c_str()));
            ASSERT_EQ(points.GetCount(), n - 1) << line;
            for (int k = 0; k < n - 1; ++k) {
                double x, y;
                in >> x >> y;
                EXPECT_NEAR(points[k].x, x, 1e-6) << line;
                EXPECT_NEAR(points[k].y, y, 1e-6) << line;
            }
            ++counted[2];
            continue;
        }
        Point a, b;
        double ma, mb, x, y;
        int side;
        in >> a.x >> a.y >> b.x >> b.y >> ma >> mb >> side >> x >> y;
        bool angle = kind == "angle";
        Array<Point> points;
        std::string ta = std::to_string(ma), tb = std::to_string(mb);
        char buf[2][64];
        std::snprintf(buf[0], sizeof buf[0], "%.6f", ma);
        std::snprintf(buf[1], sizeof buf[1], "%.6f", mb);
        ASSERT_TRUE(Survey::CalculateSurveyCoordinates(a, b, points,
            angle ? SurveyAngleIntersection : SurveyDistanceIntersection, buf[0], buf[1], side)) << line;
        ASSERT_EQ(points.GetCount(), 1);
        // Circles are polygons in GEOS: a millimetre; lines are exact.
        double tolerance = angle ? 1e-5 : 1e-3;
        EXPECT_NEAR(points[0].x, x, tolerance) << line;
        EXPECT_NEAR(points[0].y, y, tolerance) << line;
        ++counted[angle ? 0 : 1];
    }
    EXPECT_GE(counted[0], 30);
    EXPECT_GE(counted[1], 20);
    EXPECT_GE(counted[2], 10);
}
