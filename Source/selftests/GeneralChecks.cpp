#include "selftests/UnitTest.h"

#include "features/Expression.h"
#include "features/Geometry.h"
#include "foundation/Array.h"
#include "foundation/DateTime.h"
#include "foundation/Paths.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "foundation/WideString.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

bool Holds(const Array<int>& a, std::initializer_list<int> expected, int count)
{
    if (a.GetCount() != count)
        return false;
    int i = 0;
    for (int v : expected)
        if (a[i++] != v)
            return false;
    return true;
}

bool Exact(const String& s, const char* text)
{
    return std::strcmp(s.GetText(), text) == 0;
}

void SetTo(String& s, const char* text)
{
    s.Clear();
    s.Append(text);
}

} // namespace

namespace UnitTest {

bool ArrayTest()
{
    Array<int> a, b, c;
    for (int v : {5, 3, 7, 2, 1})
        if (!a.Add(v))
            return false;
    if (!Holds(a, {5, 3, 7, 2, 1}, 5))
        return false;
    // A value already held is not added again.
    if (a.IndexOf(1) != 4 || !Holds(a, {5, 3, 7, 2}, 5))
        return false;
    b.Assign(a);
    if (!Holds(b, {5, 3, 7, 2, 1}, 5))
        return false;
    if (!b.Append(a) || b.GetCount() != 10)
        return false;
    b.Assign(a);
    if (3 < b.GetCount() && !b.InsertArray(3, a))
        return false;
    if (!Holds(b, {5, 3, 7, 5, 3}, 10))
        return false;
    if (!b.Remove(3, 5) || !Holds(b, {5, 3, 7, 2, 1}, 5))
        return false;
    if (!b.Move(1, 4) || !Holds(b, {5, 7, 2, 1, 3}, 5))
        return false;
    b.Assign(a);
    if (b.IndexOf(7) != 2)
        return false;
    if (b.GetCount() > 1)
        b.Sort(0, b.GetCount() - 1, CompareIntAscending);
    if (!Holds(b, {1, 2, 3, 5, 7}, 5))
        return false;
    if (b.BinarySearch(5, CompareIntAscending) != 3)
        return false;
    b.Reverse();
    if (!Holds(b, {7, 5, 3, 2, 1}, 5))
        return false;
    b.Assign(a);
    c.TakeOver(b);
    return Holds(c, {5, 3, 7, 2, 1}, 5) && b.GetCount() == 0;
}

bool StringTest()
{
    String s, t;
    s.AppendChar('a');
    if (s.GetCharCount() != 1 || !Exact(s, "a"))
        return false;
    SetTo(s, "Ansi");
    if (s.GetCharCount() != 4 || !Exact(s, "Ansi"))
        return false;
    s.Clear();
    s.AppendCodePoint(0xC1);
    s.AppendCodePoint(0xE1);
    if (s.GetCharCount() != 2 || s.GetLength() != 4 || !Exact(s, "\xC3\x81\xC3\xA1"))
        return false;
    s.Clear();
    s.AppendHex(13287680u);
    if (s != "00C1CA00")
        return false;
    SetTo(t, "abc");
    s = t;
    if (s.GetCharCount() != 3 || !Exact(s, "abc"))
        return false;
    s.AppendChar('-');
    if (s.GetCharCount() != 4 || !Exact(s, "abc-"))
        return false;
    s.Append("alfa");
    if (s != "abc-alfa")
        return false;
    s.AppendChar('-');
    s.Append(t.GetText());
    if (s != "abc-alfa-abc")
        return false;
    SetTo(s, "alfa");
    SetTo(t, "alma");
    if (!(s != t) || s != "aLFa")
        return false;
    if (s.Find('f') != 2 || s.FindNoCase("fa") != 2)
        return false;
    SetTo(s, "TextNextFlex");
    s.Replace("xt", "rev");
    if (s != "TerevNerevFlex")
        return false;
    SetTo(s, "Alfa29");
    s.IncrementNumber(64);
    if (s != "Alfa30")
        return false;
    SetTo(s, "Numeric");
    s.Truncate(3);
    if (s != "Num")
        return false;
    SetTo(s, "Numeric");
    s.Mid(2, 3);
    if (s != "mer")
        return false;
    SetTo(s, "Numeric");
    s.Mid(5, 10); // the count ends at the end of the text
    if (s != "ic")
        return false;
    SetTo(s, "\xC5\x90\xC5\xB1");
    s.RemoveLastChar();
    if (s.GetCharCount() != 1)
        return false;
    int n = 0;
    double x = 0;
    SetTo(s, "356 a");
    s.ReadInt(n);
    if (n != 356)
        return false;
    SetTo(s, "-314.15E-2 a");
    s.ReadReal(x);
    if (x != -3.1415)
        return false;
    SetTo(s, "alfa\tbeta");
    s.ReadWord(t);
    if (t != "alfa")
        return false;
    SetTo(s, "25 2.45 delta");
    double read = 0;
    s.ReadInt(n);
    s.ReadReal(read);
    s.ReadWord(t);
    if (n != 25 || read != 2.45 || t != "delta")
        return false;
    String masked;
    SetTo(s, "12345678");
    s.ApplyMask(masked, "(##) ###-###", false);
    if (masked != "(12) 345-678")
        return false;
    s.Clear();
    s.AppendInt(15);
    if (s != "15")
        return false;
    s.Clear();
    s.AppendNumber(3.14);
    if (s != "3.14")
        return false;
    s.Clear();
    s.AppendInt(15);
    s.AppendReal(3.12, 12, false);
    s.Append("alfa");
    if (s != "153.12alfa")
        return false;
    s.Clear();
    s.AppendInt(25);
    s.Append(" ");
    s.AppendReal(read, 12, false);
    s.Append(" ");
    s.Append(t.GetText());
    if (s != "25 2.45 delta")
        return false;
    // "szöveg" in Windows-1250: the one byte F6 stands for the letter.
    const std::string cp1250Word = std::string("sz") + char(0xF6) + "veg";
    s.Clear();
    s.AppendJson(("Teszt\b\t\n\f\r\"/\\" + cp1250Word).c_str());
    if (s != ("\"Teszt\\b\\t\\n\\f\\r\\\"\\/\\\\" + cp1250Word + "\"").c_str())
        return false;

    // Paths.
    s.Clear();
    if (!s.MakePath("maps/2024/forest/north/plots/", "survey", "log") || s != "maps/2024/forest/north/plots/survey.log")
        return false;
    s.Clear();
    ResolveRelativePath(s, "data/a/b/c/plan.exp", "plan.cdt");
    if (s != "data/a/b/c/plan.cdt")
        return false;
    s.Clear();
    if (!s.MakeRelativePath("Maps/Project/area.map", "Maps/Neben") || s != "../Neben")
        return false;
    SetTo(s, "maps\\2024\\forest\\north\\plots\\survey.log");
    s.BackslashToSlash();
    if (s.Find('\\') != -1)
        return false;
    String part;
    if (!s.GetExtension(part) || part != ".log")
        return false;
    if (!s.GetFileTitle('/', part) || part != "survey")
        return false;
    if (!s.GetAfterLast('/', part) || part != "survey.log")
        return false;
    if (!GetFolderOfPath(s.GetText(), part) || part != "maps/2024/forest/north/plots/")
        return false;

    // Windows-1250 both ways, directly and through UTF-16.
    const char cp1250[] = "\x41\x61\xC1\xE1\xD5\xF5\xDB\xFB";
    if (!s.SetFromCodePage(cp1250, 1250) || !t.SetToCodePage(s.GetText(), 1250))
        return false;
    if (CompareText(t.GetText(), cp1250, true) != 0 || std::strcmp(t.GetText(), cp1250) != 0)
        return false;
    WideString wide;
    return wide.SetFromCodePage(cp1250, 1250) && t.SetFromWideCp1250(wide.GetText())
        && std::strcmp(t.GetText(), cp1250) == 0;
}

bool DateTimeTest()
{
    constexpr double kReference = 63663290793.0;
    int year, month, day, hour, minute;
    double seconds;
    SplitTime(kReference, year, month, day, hour, minute, seconds);
    if (year != 2017 || month != 5 || day != 31 || hour != 15 || minute != 26 || seconds != 33.0)
        return false;
    // A clock set before the reference moment is wrong.
    if (GetNowTime() < kReference)
        return false;
    double t = 0;
    if (!ParseDateTime(t, "2016.5.21. 12:32:42", 0) || t == -9999)
        return false;
    String s;
    return FormatDateTime(t, s, 3, 0, '-') && s == "2016-05-21 12:32:42";
}

bool GeometryTest()
{
    Geometry g;
    g.Init(GeometryArea);
    for (auto [x, y] : {std::pair{10, 10}, {10, 40}, {50, 40}, {50, 10}})
        if (!g.AddPoint({double(x), double(y), 0}))
            return false;
    if (!g.parts.AddEmpty())
        return false;
    for (auto [x, y] : {std::pair{20, 20}, {40, 20}, {40, 30}, {21, 31}})
        if (!g.AddPoint({double(x), double(y), 0}))
            return false;
    String text;
    if (!g.ToText(text) || !g.FromText(text.GetText()) || g.parts.GetCount() != 2)
        return false;
    if (!g.parts[1].Insert({30, 35, 0}, 2) || !g.RemovePoint(1, 2))
        return false;
    GeometryPart& last = g.parts[g.parts.GetCount() - 1];
    if (!g.AddPoint({30, 15, 0}) || !g.RemovePoint(g.parts.GetCount() - 1, last.GetCount() - 1))
        return false;
    if (g.parts[1].GetCount() != 4)
        return false;
    g.parts[1][3] = {20, 30, 0};
    double length = 0, perimeter = 0;
    for (const GeometryPart& part : g.parts) {
        length += part.GetLength(false);
        perimeter += part.GetPerimeter(false);
    }
    if (length != 150 || perimeter != 200 || g.GetArea(false) != 1000)
        return false;
    if (g.UpdateBox().minX != 10)
        return false;
    Geometry shape;
    if (!shape.MakeRectangle(10, 10, 40, 30, 0) || !shape.MakeEllipse(100, 50, 20, 10, 0, 360))
        return false;
    // A regular pentagon around (100, 50).
    shape.Init(GeometryArea);
    Point p{150, 60, 0};
    const double turn = -72 * M_PI / 180;
    for (int i = 0; i < 5; ++i) {
        if (!shape.AddPoint(p))
            return false;
        const double dx = p.x - 100, dy = p.y - 50;
        p = {100 + dx * std::cos(turn) - dy * std::sin(turn), 50 + dx * std::sin(turn) + dy * std::cos(turn), 0};
    }
    return shape.GetPointCount() == 5;
}

bool ExpressionTest()
{
    Array<Property> cells;
    if (!cells.SetCount(3))
        return false;
    cells[0].DefineInt(ValueInt, 20, "ID", nullptr, nullptr, nullptr);
    cells[1].DefineText(ValueString, "alfa", "Name", nullptr, nullptr, nullptr);
    cells[2].DefineReal(ValueReal, 4.56, "Area", nullptr, nullptr, nullptr);
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"5+6*2", 17},
        {"[ID]*2+[Area]*100", 495.99999999999994},
        {"floor(sin(25*3.141596/180)*10000)", 4226},
    };
    Expression e;
    for (const Case& c : cases) {
        if (!e.Evaluate(c.text, cells) || e.GetResult().GetReal() != c.expected)
            return false;
    }
    if (!e.Evaluate("[Name]+\"beta\"+25", cells))
        return false;
    const char* text = e.GetResult().GetText();
    return text && CompareText(text, "alfabeta25", false) == 0;
}

} // namespace UnitTest
