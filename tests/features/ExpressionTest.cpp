#include "features/CodeList.h"
#include "features/Expression.h"
#include "features/GeometryTestUtil.h"
#include "foundation/DateTime.h"
#include "support/RecordingCore.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Cells of a sample record: Name "OAK" (String), Height 12 (Int), Girth
// 1.5 (Real), Code "7x" (Enum by name), Null -9999 (Int), Empty absent
// String, Date 2024-01-31 (Date), Word "ÁÉő" in UTF-8 (String).
class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cells.SetCount(8);
        Define(0, ValueString, "Name", "OAK");
        Define(1, ValueInt, "Height", "12");
        Define(2, ValueReal, "Girth", "1.5");
        Define(3, ValueEnumByName, "Code", "7x");
        Define(4, ValueInt, "Null", nullptr);
        cells[5].type = ValueString;
        cells[5].name.Set("Empty");
        Define(6, ValueDate, "Date", nullptr);
        cells[6].real = MakeTime(2024, 1, 31, 0, 0, 0);
        Define(7, ValueString, "Word", "\xC3\x81\xC3\x89\xC5\x91");
        expression = std::make_unique<Expression>();
    }

    void Define(int i, int type, const char* name, const char* text)
    {
        cells[i].type = type;
        cells[i].name.Set(name);
        cells[i].SetText(text);
    }

    // "R <real>", "I <int>", "S <text>" ("S null" for a missing text), or
    // "E <message> @<offset>".
    std::string Eval(const char* text)
    {
        if (!expression->Evaluate(text, cells))
            return std::string("E ") + expression->errorMessage + " @"
                + std::to_string(expression->GetErrorOffset(text));
        const Value& v = expression->GetResult();
        switch (v.type) {
        case ValueInt:
            return "I " + std::to_string(v.integer);
        case ValueReal: {
            String s;
            s.AppendReal(v.real, 15, false);
            return std::string("R ") + s.GetText();
        }
        case ValueString:
            return v.text.IsAbsent() ? "S null" : std::string("S ") + v.text.GetText();
        default:
            return "type " + std::to_string(v.type);
        }
    }

    Array<Property> cells;
    std::unique_ptr<Expression> expression;
};

struct Case {
    const char* text;
    const char* expected;
};

TEST_F(ExpressionTest, OperatorsPrecedenceAndTypes)
{
    const Case cases[] = {
        {"1 + 2 * 3", "R 7"},
        {"(1 + 2) * 3", "R 9"},
        {"2 ^ 3 ^ 2", "R 64"},
        {"10 - 4 - 3", "R 3"},
        {"8 / 4 / 2", "R 1"},
        {"-2 ^ 2", "R 4"},
        {"3 - -2", "R 5"},
        {"1.5e2+0.25", "R 150.25"},
        {"1 < 2 and 2 < 3", "I 1"},
        {"1 And 2", "I 1"},
        {"1&0", "I 0"},
        {"0 | 2", "I 1"},
        {"0 Or 0", "I 0"},
        {"-1 and 1", "I 0"},
        {"-1 or 0", "I 0"},
        {"1 = 1", "I 1"},
        {"1 <> 1", "I 0"},
        {"1 /= 2", "I 1"},
        {"2 >= 2", "I 1"},
        {"2 > 2", "I 0"},
        {"2 <= 1", "I 0"},
        {"1 + 1 = 2 & 3 > 2", "I 1"},
        {"[Name] = \"oak\"", "I 1"},
        {"\"abc\" < \"abd\"", "I 1"},
        {"\"b\" > \"ABC\"", "I 1"},
        {"\"ab\" * 3", "S ababab"},
        {"\"ab\" * 0", "S ab"},
        {"\"x\" + 5", "S x5"},
        {"\"x\" + 1.25 + null()", "S x1.25"},
        {"5 + \"2\"", "R 7"},
        {"\"12\" = 12", "I 1"},
        {"\"7\" - 2", "R 5"},
        {"[Empty] = [Empty]", "I 1"},
        {"[Empty] > \"zzz\"", "I 1"},
        {"[Empty] + \"a\"", "S a"},
        {"[Height] + [Girth]", "R 13.5"},
        {"[HEIGHT]*2", "R 24"},
        {"[Null]", "R -9999"},
        {"[Null] + 1", "R -9998"},
        {"[Code]", "S 7x"},
        {"[Date] = days(\"2024-01-31\")", "I 1"},
        {"1 / 0 > 1e300", "I 1"},
        {"sqrt(-1) = sqrt(-1)", "I 0"},
        {"1 + 2) + 5", "R 3"},
        {"7, 8", "R 7"},
        {" \t\n1\n+\t2 ", "R 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, ErrorTextsAndPositions)
{
    const Case cases[] = {
        {"-(2)", "E Bad operator @1"},
        {"1 AND 2", "E Bad operator @2"},
        {"1 == 1", "E Bad operand @3"},
        {"1 + \r2", "E Bad operand @4"},
        {"[Missing] + 1", "E Field is missing @8"},
        {"(1 + [Missing])", "E Field is missing @13"},
        {"[Name", "E ] is missing @5"},
        {"\"abc", "E \" is missing @4"},
        {"1 + \"abc", "E \" is missing @8"},
        {"sqrt 4", "E Unknown function @0"},
        {"foo(1)", "E Unknown function @0"},
        {"Sqrt(4)", "E Bad operand @0"},
        {"atan2(1)", "E , is missing @7"},
        {"sqrt(1, 2)", "E ) is missing @6"},
        {"pi( )", "E ) is missing @3"},
        {"(1 + 2", "E ) is missing @6"},
        {"(1, 2)", "E ) is missing @2"},
        {"1 +", "E Bad operand @3"},
        {"", "E Bad operand @0"},
        {"1 # 2", "E Bad operator @2"},
        {"mid(\"abc\", 1 2)", "E Bad operator @13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, StackLimits)
{
    // 32 opening parentheses: the innermost operand is the 33rd value.
    std::string deep = "1";
    for (int k = 0; k < 32; ++k)
        deep += "+(1";
    std::string closed = deep + std::string(32, ')');
    EXPECT_EQ(Eval(closed.c_str()), "E Stack overflow @" + std::to_string(closed.size() - 33));
    // One level less fits: 32 values with 31 operators pending.
    std::string fits = "1";
    for (int k = 0; k < 31; ++k)
        fits += "+(1";
    fits += std::string(31, ')');
    EXPECT_EQ(Eval(fits.c_str()), "R 32");

    // Field values count like any other.
    std::string fields = "[Height]";
    for (int k = 0; k < 32; ++k)
        fields += "+([Height]";
    EXPECT_EQ(Eval(fields.c_str()).substr(0, 16), "E Stack overflow");
}

TEST_F(ExpressionTest, NestingDepthIsLimited)
{
    const int limit = Expression::DepthLimit;
    // The whole expression is one level, so limit - 1 parentheses fit.
    std::string fits = std::string(limit - 1, '(') + "1" + std::string(limit - 1, ')');
    EXPECT_EQ(Eval(fits.c_str()), "R 1");
    std::string over = std::string(limit, '(') + "1" + std::string(limit, ')');
    EXPECT_EQ(Eval(over.c_str()), "E Stack overflow @" + std::to_string(limit));
    // Hostile depths end with the same error instead of exhausting the native stack.
    std::string parentheses(100000, '(');
    EXPECT_EQ(Eval(parentheses.c_str()).substr(0, 16), "E Stack overflow");
    std::string calls;
    for (int k = 0; k < 50000; ++k)
        calls += "abs(";
    EXPECT_EQ(Eval(calls.c_str()).substr(0, 16), "E Stack overflow");
}

TEST_F(ExpressionTest, TextRepetitionIsCapped)
{
    EXPECT_EQ(Eval("len(\"ab\" * 4096)"), "R 8192");
    EXPECT_EQ(Eval("\"ab\" * 4097"), "E Operator error @6");
    EXPECT_EQ(Eval("\"ab\" * 2000000000 * 2000000000"), "E Operator error @6");
    // An empty text is answered at once, whatever the count.
    EXPECT_EQ(Eval("\"\"*2147483647"), "S ");
    EXPECT_EQ(Eval("len(\"\" * 2147483647 * 2147483647)"), "R 0");
    // The cap is a run-time failure of the compiled program too.
    ASSERT_TRUE(expression->Compile("[Name] * [Height]", cells));
    ASSERT_TRUE(expression->Run(cells));
    EXPECT_STREQ(expression->GetResult().text.GetText(), "OAKOAKOAKOAKOAKOAKOAKOAKOAKOAKOAKOAK");
    cells[1].integer = 5000;
    EXPECT_FALSE(expression->Run(cells));
    EXPECT_STREQ(expression->errorMessage, "Operator error");
}

// A cell compared with a literal runs without the value stack; every pair of
// cell and literal kinds must give what the stack gives.
TEST_F(ExpressionTest, CellAgainstLiteralComparisons)
{
    const Case cases[] = {
        {"[Height] > 11", "I 1"},
        {"[Height] >= 12", "I 1"},
        {"[Height] < 12", "I 0"},
        {"[Height] <= 12", "I 1"},
        {"[Height] = 12", "I 1"},
        {"[Height] <> 12", "I 0"},
        {"[Girth] /= 1.5", "I 0"},
        {"[Null] = -9999", "I 1"},
        {"[Date] > 0", "I 1"},
        {"[Name] = \"oak\"", "I 1"},
        {"[Name] < \"oal\"", "I 1"},
        {"[Name] > \"OAK\"", "I 0"},
        {"[Name] <> \"Oak\"", "I 0"},
        {"[Name] >= \"\"", "I 1"},
        {"[Empty] > \"zzz\"", "I 1"},
        {"[Empty] = \"\"", "I 0"},
        {"[Word] = \"\xC3\xA1\xC3\xA9\xC5\x90\"", "I 1"},
        {"[Code] = 7", "I 0"},
        {"[Name] > 5", "I 1"},
        {"[Height] = \"12\"", "I 1"},
        {"[Height] < \"9\"", "I 0"},
        {"[Height] > 10 and [Name] = \"oak\"", "I 1"},
        {"[Height] > 2 * 6", "I 0"},
        {"1 + [Height] > 12", "I 1"},
        {"[Height] * 2 > 23", "I 1"},
        {"([Height] = 12) + 1", "R 2"},
        {"if([Height] = 12, [Name], \"no\")", "S OAK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
    // Not a number: only "not equal" holds.
    cells[2].real = std::nan("");
    EXPECT_EQ(Eval("[Girth] <> 1"), "I 1");
    EXPECT_EQ(Eval("[Girth] = 1"), "I 0");
    EXPECT_EQ(Eval("[Girth] >= 0"), "I 0");
    // A program run on fewer cells than it was compiled for fails there.
    const char* text = "[Word] = \"x\"";
    ASSERT_TRUE(expression->Compile(text, cells));
    cells.SetCount(7);
    EXPECT_FALSE(expression->Run(cells));
    EXPECT_STREQ(expression->errorMessage, "Field is missing");
    EXPECT_EQ(expression->GetErrorOffset(text), 0);
}

// "and" and "or" skip their right operand once the left one decides: the
// results must be those of evaluating both, and a right operand that would
// fail is still run.
TEST_F(ExpressionTest, AndOrGiveTheSameWhenTheRightSideIsSkipped)
{
    const Case cases[] = {
        {"[Height] > 20 and [Name] = \"oak\"", "I 0"},
        {"[Height] > 10 and [Name] = \"oak\"", "I 1"},
        {"[Height] > 10 or [Name] = \"x\"", "I 1"},
        {"[Height] > 20 or [Name] = \"oak\"", "I 1"},
        {"[Height] > 20 or [Name] = \"x\"", "I 0"},
        {"-1 and 1", "I 0"},
        {"-1 or 0", "I 0"},
        {"0.5 or 0", "I 0"},
        {"2 and [Girth]", "I 1"},
        {"\"abc\" and 1", "I 0"},
        {"0 and 1 or 1", "I 1"},
        {"1 or 0 and 0", "I 0"},
        {"1 or (0 and 0)", "I 1"},
        {"0 and (1 or 1) and 1", "I 0"},
        {"[Height] = 12 and [Girth] > 1 and [Name] <> \"\" and [Word] = \"x\"", "I 0"},
        {"([Height] > 20 and [Name] = \"oak\") + 5", "R 5"},
        {"[Height] + ([Girth] > 2 or 1 + [Height] > 12) * 10", "R 22"},
        {"if(0 and [Height], \"y\", \"n\")", "S n"},
        // Right operands that fail are never skipped.
        {"0 and \"ab\" * 5000", "E Operator error @12"},
        {"1 or len(\"ab\" * 5000)", "E Operator error @15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
    // The compiled program follows the cells past its skips.
    ASSERT_TRUE(expression->Compile("[Height] > 10 and [Name] = \"oak\" or [Girth] > 2", cells));
    for (const int height : {12, 3, 11, 30}) {
        cells[1].integer = height;
        cells[2].real = height / 4.0;
        ASSERT_TRUE(expression->Run(cells));
        EXPECT_EQ(expression->IsTrue(), height > 10 || height / 4.0 > 2) << height;
    }
}

TEST_F(ExpressionTest, CompiledProgramFollowsTheCells)
{
    const char* text = "if([Height] > 10, [Name] + \"!\", fix([Girth], 2))";
    ASSERT_TRUE(expression->Compile(text, cells));
    for (int height : {12, 3, 11}) {
        cells[1].integer = height;
        cells[2].real = height / 4.0;
        ASSERT_TRUE(expression->Run(cells));
        const char* got = expression->GetResult().text.GetText();
        if (height > 10)
            EXPECT_STREQ(got, "OAK!");
        else
            EXPECT_STREQ(got, "0.75");
    }
}

TEST_F(ExpressionTest, FunctionTableAndGroups)
{
    EXPECT_STREQ(GetExpressionFunction(0)->name, "null");
    EXPECT_STREQ(GetExpressionFunction(44)->syntax, "posz(idx)");
    EXPECT_EQ(GetExpressionFunction(45), nullptr);
    EXPECT_EQ(GetExpressionFunction(-1), nullptr);
    EXPECT_STREQ(GetExpressionGroupName(1), "Constant functions");
    EXPECT_STREQ(GetExpressionGroupName(10), "Geometric functions");
    EXPECT_STREQ(GetExpressionGroupName(11), "");
    // Every function parses with its own syntax text once the names become
    // literal arguments.
    int counts[4] = {};
    for (int n = 0; n < ExpressionFunctionCount; ++n) {
        const ExpressionFunction* f = GetExpressionFunction(n);
        ASSERT_GE(f->group, 1);
        ASSERT_LE(f->group, 10);
        ++counts[f->argumentCount];
        std::string call = std::string(f->name) + "(";
        for (int a = 0; a < f->argumentCount; ++a)
            call += a ? ", 1" : "1";
        call += ")";
        EXPECT_NE(Eval(call.c_str()).substr(0, 1), "E") << call;
    }
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[2], 8);
    EXPECT_EQ(counts[3], 4);
    // Unknown numbers do nothing; an empty stack is the only failure.
    expression->valueCount = 1;
    EXPECT_TRUE(expression->CallFunction(45));
    expression->valueCount = 0;
    EXPECT_FALSE(expression->CallFunction(3));
}

TEST_F(ExpressionTest, MathAndConversionFunctions)
{
    const Case cases[] = {
        {"null()", "R -9999"},
        {"pi()", "R 3.14159265358979"},
        {"sqrt(16) + ln(exp(2)) + lg(1000)", "R 9"},
        {"sin(0) + cos(0) + tan(0)", "R 1"},
        {"asin(1) = pi() / 2 & acos(1) = 0 & atan(1) = pi() / 4", "I 1"},
        {"atan2(0, 1)", "R 1.5707963267949"},
        {"atan2(1, 0)", "R 0"},
        {"atan2(\"0\", 1)", "S 1.57079632679"},
        {"hypot(3, 4)", "R 5"},
        {"deg(pi())", "R 180"},
        {"abs(rad(180) - pi()) < 1e-12", "I 1"},
        {"abs(-2.5)", "R 2.5"},
        {"floor(-2.5)", "R -3"},
        {"round(2.5, 1)", "R 3"},
        {"round(-2.5, 1)", "R -2"},
        {"round(1234, 100)", "R 1200"},
        {"round(7, 0)", "R 7"},
        {"round(\"1234\", 100)", "S 1200"},
        {"rand(0)", "R 0"},
        {"rand(10) < 10 & rand(10) >= 0", "I 1"},
        {"chr(65)", "S A"},
        {"chr(321)", "S A"},
        {"chr(0)", "S "},
        {"asc(\"A\")", "R 65"},
        {"asc(\"\")", "R 0"},
        {"asc(null())", "R -9999"},
        {"asc([Empty])", "S null"},
        {"len([Word])", "R 3"},
        {"len(12.5)", "R 4"},
        {"len([Empty])", "R 0"},
        {"upper(\"abc\u00e9\")", "S ABC\u00c9"},
        {"lower([Word])", "S \u00e1\u00e9\u0151"},
        {"upper(12)", "R 12"},
        {"val(\"12.5kg\")", "R 12.5"},
        {"val(3)", "R 3"},
        {"str(12.5) + \"|\"", "S 12.5|"},
        {"str(null())", "S "},
        {"str(1/3)", "S 0.333333333333"},
        {"fix(3.14159, 2)", "S 3.14"},
        {"fix(2, 3)", "S 2.000"},
        {"gen(3.14159, 3)", "S 3.14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, TextAndConditionalFunctions)
{
    const Case cases[] = {
        {"left(\"Hello\", 2)", "S He"},
        {"left(\"Hello\", 5)", "S Hello"},
        {"left(\"Hello\", 6)", "S Hello"},
        {"left(\"Hello\", -1)", "S Hello"},
        {"left(\"Hello\", 0)", "S "},
        {"left([Word], 1)", "S \xC3"},
        {"left(12345, 2)", "R 12345"},
        {"right(\"Hello\", 3)", "S llo"},
        {"right(\"Hello\", 9)", "S Hello"},
        {"mid(\"Hello\", 2, 3)", "S ell"},
        {"mid(\"Hello\", 4, 10)", "S lo"},
        {"mid(\"Hello\", 9, 1)", "S "},
        {"find(\"Hello\", \"LL\")", "R 3"},
        {"find(\"Hello\", \"x\")", "R 0"},
        {"find(\"Hello\", \"\")", "R 1"},
        {"find([Empty], \"a\")", "R 0"},
        {"find(12345, 34)", "R 3"},
        {"replace(\"a-B-b\", \"b\", \"x\")", "S a-x-x"},
        {"replace(\"abc\", \"\", \"x\")", "S abc"},
        {"replace(\"abc\", \"b\", null())", "S ac"},
        {"if(-1, \"a\", \"b\")", "S a"},
        {"if(0, \"a\", 2)", "R 2"},
        {"if(\"1\", 1 < 2, 0)", "I 1"},
        {"if([Height] > 10, [Name], \"low\") + \"!\"", "S OAK!"},
        {"upper(left([Name] + \"tree\", 4))", "S OAKT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, LookupThroughGlobalCodeLists)
{
    GlobalEnums& enums = GetGlobalEnums();
    enums.Clear();
    ASSERT_TRUE(enums.AddHeader("$Species"));
    ASSERT_TRUE(enums.AddItem(0, 1, "1", "OAK", "Quercus robur", 0));
    ASSERT_TRUE(enums.AddItem(0, 2, "2", "ASH", "Fraxinus", 0));
    // Bound to the name that Height's value reads as.
    ASSERT_TRUE(enums.AddHeader("#12"));
    ASSERT_TRUE(enums.AddItem(1, 4, "4", "IV", "42", 0));
    enums.Sort();
    const Case cases[] = {
        {"lookup(\"species\", \"oak\", 1)", "S Quercus robur"},
        {"lookup(\"Species\", \"fraxinus\", 0)", "S ASH"},
        {"lookup(\"Species\", \"elm\", 1)", "S elm"},
        {"lookup(\"Nolist\", [Name], 1)", "S OAK"},
        {"lookup(\"Species\", [Empty], 1)", "S "},
        {"lookup([Height], \"x\", 1)", "R 0"},
        {"lookup([Height], \"iv\", 1)", "R 42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
    enums.Clear();
}

TEST_F(ExpressionTest, UserAndDates)
{
    EXPECT_EQ(Eval("user()"), "S null");
    {
        RecordingCore core;
        core.cloudUser = "alice";
        EXPECT_EQ(Eval("user() + \"!\""), "S alice!");
    }

    const int order = DateOrder();
    const char separator = DateSeparator();
    SetDateOrder(0);
    SetDateSeparator('/');
    EXPECT_EQ(Eval("date(days(\"2024/01/31 12:30\"))").substr(0, 18), "S 2024/01/31 12:30");
    EXPECT_EQ(Eval("date(null())"), "S ");
    EXPECT_EQ(Eval("days(\"2000/01/01\")"), "R 63113731200");
    // 0 is now, as is a missing text for days().
    EXPECT_EQ(Eval("days([Empty]) > days(\"2020/01/01\")"), "I 1");
    EXPECT_EQ(Eval("left(date(0), 2)"), "S 20");
    SetDateOrder(order);
    SetDateSeparator(separator);
}

TEST_F(ExpressionTest, GeometryMeasures)
{
    // A 10 x 10 square with a 2 x 2 hole (counter-clockwise), and a triangle.
    Geometry g = MakeGeometry(GeometryArea, {{{0, 0, 5}, {0, 10, 6}, {10, 10}, {10, 0}},
                                                {{2, 2}, {4, 2}, {4, 4}, {2, 4}},
                                                {{20, 0}, {20, 3}, {24, 0}}});
    g.labelPoint = Point{5, 6, 7};
    expression->geometry = &g;
    const Case cases[] = {
        {"area(0)", "R 102"},
        {"area(1)", "R 100"},
        {"area(2)", "R -4"},
        {"area(4)", "R 0"},
        {"area(-1)", "R 0"},
        {"perim(0)", "R 60"},
        {"perim(3)", "R 12"},
        {"length(1)", "R 30"},
        {"length(0)", "R 44"},
        {"posx(0) + posy(0) + posz(0)", "R 18"},
        {"posx(2)", "R 0"},
        {"posy(2)", "R 10"},
        {"posz(1)", "R 5"},
        {"posx(5)", "R 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text), c.expected) << c.text;
    expression->geometry = nullptr;
    EXPECT_EQ(Eval("area(0) + posx(0) + length(1)"), "R 0");
}

} // namespace
