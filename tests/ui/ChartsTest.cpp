// Statistics rows, bar and pie charts and their header.
#include <gtest/gtest.h>

#include "support/RecordingCore.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "gfx/CanvasTestUtil.h"
#include "ControlHarness.h"
#include "gfx/FontTestUtil.h"
#include "foundation/LogWriter.h"
#include "ui/controls/UiState.h"
#include "ui/widgets/Charts.h"

namespace {

constexpr int B = 64;

std::string RunWithInput(const std::string& command, const std::string& input)
{
    const std::string inputPath = ::testing::TempDir() + "chart_input.txt";
    FILE* f = std::fopen(inputPath.c_str(), "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    std::string out;
    FILE* p = popen((command + " < '" + inputPath + "'").c_str(), "r");
    if (!p)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    std::remove(inputPath.c_str());
    return out;
}

TEST(Chart, PiePercentagesAndOtherAgreeWithPython)
{
    if (std::system("command -v python3 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    // Forty values, value i counted i times, so no two counts tie; some
    // values negative.
    ChartControl chart;
    std::string input;
    for (int i = 1; i <= 40; ++i) {
        const double v = (i - 10) * 1.25;
        for (int j = 0; j < i; ++j) {
            EXPECT_TRUE(chart.AddNumber(v));
            input += std::to_string(v) + "\n";
        }
    }
    // Not-a-number and infinities have no place on the chart.
    EXPECT_FALSE(chart.AddNumber(NAN));
    EXPECT_FALSE(chart.AddNumber(INFINITY));
    chart.chartMode = 2;
    ASSERT_EQ(chart.ItemCount(), 40);
    chart.BuildSlices(32);
    std::string ours;
    for (int k = 1; k <= 32; ++k) {
        String label, value;
        uint32_t colour;
        ASSERT_TRUE(chart.GetItemTexts(k, label, value, colour));
        ours += std::string(label.GetText()) + " " + value.GetText() + "\n";
    }
    char other[32];
    std::snprintf(other, sizeof other, "Other %.1f%%\n", chart.OtherPercent(32));
    ours += other;
    EXPECT_EQ(
        ours, RunWithInput("python3 '" + std::string(RAVOLIN_TEST_DATA) + "/ui/charts/percent.py'", input));

    // Bars list all forty in value order with their counts.
    chart.chartMode = 1;
    String label, value;
    uint32_t colour;
    ASSERT_TRUE(chart.GetItemTexts(1, label, value, colour));
    EXPECT_STREQ(label.GetText(), "-11.25");
    EXPECT_STREQ(value.GetText(), "1");
    ASSERT_TRUE(chart.GetItemTexts(40, label, value, colour));
    EXPECT_STREQ(value.GetText(), "40");
    EXPECT_FALSE(chart.GetItemTexts(41, label, value, colour));
}

TEST(Chart, TextsHistogramsAndEmptyData)
{
    UseShippedFonts();
    HarnessRoot root(300, 300, B);
    ChartControl* chart = static_cast<ChartControl*>(root.Add(new ChartControl, 0, "Chart", 100));
    // No data: bars answer false; the pie is all "Other" at 0.0 %.
    root.Frame();
    EXPECT_FALSE(chart->Draw(&root.canvas));
    chart->chartMode = 2;
    EXPECT_TRUE(chart->Draw(&root.canvas));
    EXPECT_EQ(chart->OtherPercent(0), 0.0);

    chart->dataKind = 2;
    chart->AddText("oak");
    chart->AddText("");
    chart->AddText("OAK");
    String label, value;
    uint32_t colour;
    chart->BuildSlices(chart->ItemCount());
    ASSERT_EQ(chart->ItemCount(), 2);
    bool sawEmpty = false;
    for (int k = 1; k <= 2; ++k) {
        chart->GetItemTexts(k, label, value, colour);
        sawEmpty |= std::string(label.GetText()) == "Empty";
        EXPECT_NE(colour, 0u);
    }
    EXPECT_TRUE(sawEmpty);
    EXPECT_TRUE(chart->Draw(&root.canvas));

    // Histogram classes: whole-number percentages; all-zero classes draw
    // bars of no length.
    struct Case {
        std::vector<int> counts;
        int total;
        const char* firstValue;
    } cases[] = { { { 5, 5, 5 }, 15, "5, 33.0%" }, { { 0, 0, 0 }, 0, "0, 0.0%" } };
    for (const Case& k : cases) {
        ChartControl classes;
        classes.dataKind = 3;
        classes.channel.classCounts = k.counts;
        classes.channel.total = k.total;
        classes.channel.start = 10;
        classes.channel.classWidth = 2.5;
        classes.BuildSlices(3);
        classes.GetItemTexts(1, label, value, colour);
        EXPECT_STREQ(label.GetText(), "10 - 12.5");
        EXPECT_STREQ(value.GetText(), k.firstValue);
        root.Add(&classes, 0, "Classes", 1);
        root.Frame();
        EXPECT_TRUE(classes.Draw(&root.canvas));
        // Taken back out: it lives on the stack.
        root.lastChild = chart;
        chart->next = nullptr;
        classes.parent = nullptr;
    }
}

TEST(Chart, ZeroMatchesThePlaceholderSliceAndTheHeaderSwitchesForms)
{
    ChartControl chart;
    chart.AddNumber(0);
    chart.AddNumber(5);
    chart.BuildSlices(chart.ItemCount());
    String label, value;
    uint32_t colour;
    chart.GetItemTexts(1, label, value, colour);
    EXPECT_EQ(colour, chart.slices[0].colour);
    ChartHeaderButton header;
    header.chart = &chart;
    EXPECT_TRUE(header.PressSave());
    EXPECT_EQ(chart.chartMode, 2);
    EXPECT_TRUE(header.PressSave());
    EXPECT_EQ(chart.chartMode, 1);
}

TEST(StatContent, ClickCopiesNameAndValue)
{
    RecordingCore core;
    StatContent row;
    row.name.Set("Mean");
    EXPECT_TRUE(row.Click(0, 0));
    EXPECT_EQ(core.clipboard, "Mean: ");
    row.detailText.Set("12.5");
    row.Click(0, 0);
    EXPECT_EQ(core.clipboard, "Mean: 12.5");
}

TEST(ChartGolden, PieWithOtherAndBars)
{
    UseShippedFonts();
    HarnessRoot root(480, 320, B);
    Panel* row = root.AddPanel(new Panel, 0, "Row", 100, false, false, true);
    ChartControl* pie = static_cast<ChartControl*>(row->Add(new ChartControl, 0, "Pie", 50));
    ChartControl* bars = static_cast<ChartControl*>(row->Add(new ChartControl, 0, "Bars", 50));
    pie->chartMode = 2;
    pie->maxSlices = 4;
    const int counts[] = { 30, 20, 12, 8, 5, 1 };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < counts[i]; ++j) {
            pie->AddNumber(i + 1);
            bars->AddNumber(i + 1);
        }
    // The palette's colours are shuffled per run; fixed ones for the picture.
    const uint32_t fixed[] = {0xFFFFFFFF, 0xFF2060D0, 0xFFD03030, 0xFF30B040, 0xFFE0C020, 0xFF9040C0, 0xFF40C0C0};
    for (ChartControl* chart : {pie, bars}) {
        chart->BuildSlices(6);
        for (size_t i = 0; i < chart->slices.size(); ++i)
            chart->slices[i].colour = fixed[i];
    }
    root.Frame();
    DumpPng(root.canvas, "widgets_chart");
    EXPECT_EQ(CompareGolden(root.canvas, "widgets_chart"), "");
}

} // namespace
