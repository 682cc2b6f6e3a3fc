#include "layers/LayerClass.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class LayerClassTest : public LayerFolderTest {
protected:
    // Reads one class body from text; the line that ended it stays in line.
    bool Load(LayerClass& c, const std::string& text)
    {
        WriteTextFile(Path("class.txt"), text);
        File file;
        EXPECT_TRUE(OpenText(file, Path("class.txt")));
        return c.LoadProject(&file, &line);
    }

    String line;
};

} // namespace

TEST_F(LayerClassTest, NewClassBodyCarriesTheDefaults)
{
    LayerClass c;
    EXPECT_EQ(ChainLength(c.GetProperties()), 14);
    File file;
    ASSERT_TRUE(CreateText(file, Path("new.txt")));
    EXPECT_TRUE(c.SaveProject(&file, 2));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadTextFile(Path("new.txt")),
        "\xEF\xBB\xBF"
        "\t\tVisible=1\r\n"
        "\t\tValue=\r\n"
        "\t\tLabel=1\r\n"
        "\t\tScaleMax=0\r\n"
        "\t\tLabelScaleMax=0\r\n"
        "\t\tSymbol=1000\r\n"
        "\t\tSymbolSize=10\r\n"
        "\t\tSymbolColor=-4136705\r\n"
        "\t\tLine=2001\r\n"
        "\t\tLineSize=0.2\r\n"
        "\t\tLineColor=-16777216\r\n"
        "\t\tFill=3001\r\n"
        "\t\tFillSize=10\r\n"
        "\t\tFillColor=-4128832\r\n");
    EXPECT_EQ(c.Symbol.type, ValueSymbol);
    EXPECT_EQ(c.Line.type, ValueLine);
    EXPECT_EQ(c.Fill.type, ValueFill);
    EXPECT_EQ(c.FillColor.type, ValueColor);
    EXPECT_STREQ(c.Visible.label.GetText(), "Visiblity");
    EXPECT_EQ(c.lowerValue, 0);
    EXPECT_EQ(c.upperValue, 0);

    File closed;
    EXPECT_FALSE(c.SaveProject(&closed, 0));
}

TEST_F(LayerClassTest, ValueTextsGiveTheirRange)
{
    const struct {
        const char* text;
        double lower, upper;
    } cases[] = {
        {"10 - 20", 10, 20},
        {"-5 - 5", -5, 5},
        {"10-20", 10, 20},
        {"7", 7, 7},
        {"-5", -5, -5},
        {"Oak", 0, 0},
        {"2.5e1 ; 1E2", 25, 100},
        {"\t3\t/\t4", 3, 4},
        {"7 -", 7, 7},
        {"-", 0, 0},
        {"1e", 1, 1},
        {"--", 0, 0},
        {"", 0, 0},
        {"1e999", HUGE_VAL, HUGE_VAL},
    };
    for (const auto& c : cases) {
        LayerClass lc;
        lc.lowerValue = lc.upperValue = 99;
        Load(lc, std::string("Value=") + c.text + "\n");
        EXPECT_EQ(lc.lowerValue, c.lower) << c.text;
        EXPECT_EQ(lc.upperValue, c.upper) << c.text;
        EXPECT_EQ(TextOf(lc.Value), c.text);
    }
    LayerClass none;
    Load(none, "Label=x\n");
    EXPECT_EQ(none.lowerValue, 0);
    EXPECT_EQ(none.upperValue, 0);
}

TEST_F(LayerClassTest, BodyLinesAndWhereTheBodyEnds)
{
    LayerClass c;
    EXPECT_TRUE(Load(c,
        "\tsymbolcolor=-8323073\n"
        "\tLabel=  Old oak trees \n"
        "\tLabel=Oak\n"
        "\tno equals sign\n"
        "\tUnknown=5\n"
        "\tLineSize=abc\n"
        "\tFillSize=\n"
        "\tLabel\n"
        "\tEnd Class\n"
        "\tLabel=Other\n"));
    EXPECT_EQ(uint32_t(c.SymbolColor.GetInt()), 0xFF80FFFFu);
    EXPECT_EQ(TextOf(c.Label), "");
    EXPECT_EQ(c.LineSize.GetReal(), 0);
    EXPECT_EQ(c.FillSize.GetReal(), NoRealValue);
    EXPECT_STREQ(line.GetText(), "\tEnd Class");

    LayerClass blanks;
    Load(blanks, "Label=  Old oak trees \nEnd Class\n");
    EXPECT_EQ(TextOf(blanks.Label), "  Old oak trees ");

    LayerClass twice;
    Load(twice, "Label=A\nLabel=B\nEnd Class\n");
    EXPECT_EQ(TextOf(twice.Label), "B");

    LayerClass next;
    EXPECT_TRUE(Load(next, "Label=A\nBegin Class\nLabel=B\n"));
    EXPECT_EQ(TextOf(next.Label), "A");
    EXPECT_STREQ(line.GetText(), "Begin Class");

    // A body that runs to the end of the file.
    LayerClass open;
    EXPECT_FALSE(Load(open, "Label=A\nSymbol=1006\n"));
    EXPECT_EQ(open.Symbol.GetInt(), 1006);
    EXPECT_FALSE(open.LoadProject(nullptr, &line));
}

TEST_F(LayerClassTest, WrittenAndReadBackEqualPropertyByProperty)
{
    LayerClass fresh;
    File out;
    ASSERT_TRUE(CreateText(out, Path("fresh.txt")));
    out.WriteLine("Begin Class");
    fresh.SaveProject(&out, 1);
    out.WriteLine("End Class");
    ASSERT_TRUE(out.Close());
    File in;
    ASSERT_TRUE(OpenText(in, Path("fresh.txt")));
    ASSERT_TRUE(in.ReadLine(line));
    LayerClass back;
    EXPECT_TRUE(back.LoadProject(&in, &line));
    EXPECT_STREQ(line.GetText(), "End Class");
    ExpectSameChain(fresh.GetProperties(), back.GetProperties());
    EXPECT_EQ(back.lowerValue, fresh.lowerValue);
    EXPECT_EQ(back.upperValue, fresh.upperValue);

    LayerClass changed;
    changed.Visible.SetInt(0);
    changed.Value.SetText("12.5 - 40");
    changed.Label.SetText("12.5 \xE2\x80\x93 40 m\xC2\xB2\nsecond line");
    changed.ScaleMax.SetReal(25000);
    changed.LabelScaleMax.SetReal(NoRealValue);
    changed.Symbol.SetInt(1006);
    changed.SymbolSize.SetReal(3.25);
    changed.SymbolColor.SetInt(int(0xFF80FFFFu));
    changed.LineColor.SetInt(0x00123456);
    changed.FillColor.SetInt(int(0x80FFFFFFu));
    changed.SetRangeFromText("12.5 - 40");
    ASSERT_TRUE(CreateText(out, Path("changed.txt")));
    changed.SaveProject(&out, 0);
    ASSERT_TRUE(out.Close());
    LayerClass changedBack;
    EXPECT_FALSE(Load(changedBack, ReadTextFile(Path("changed.txt"))));
    changed.Label.SetText("12.5 \xE2\x80\x93 40 m\xC2\xB2 second line");
    ExpectSameChain(changed.GetProperties(), changedBack.GetProperties());
    EXPECT_EQ(changedBack.lowerValue, 12.5);
    EXPECT_EQ(changedBack.upperValue, 40);
}

TEST(SelectionClass, IsOneProgramWideClass)
{
    LayerClass& a = GetSelectionClass();
    EXPECT_EQ(&a, &GetSelectionClass());
    EXPECT_EQ(ChainLength(a.GetProperties()), 14);
}
