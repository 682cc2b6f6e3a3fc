#include "mapview/MapView.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "layers/Map.h"
#include "support/GoldenImage.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PrintLayoutTest : ::testing::Test {
    RecordingCore core;
    Map map;
    std::unique_ptr<MapView> view;

    void SetUp() override
    {
        SetAppFolder(GetDefaultAppFolder().GetText());
        map.projection.grid.projectionType = ProjNone;
        view = std::make_unique<MapView>(&map, nullptr);
        view->SetClock([] { return 0; });
        view->SetViewSize(480, 360);
        view->SetShowScaleBar(false);
        view->SetView(5000, 3000, 20000, false);
    }
    // The view's sheet with change made to it.
    template <typename Change>
    void Sheet(Change change)
    {
        PrintLayout sheet = view->PageLayout();
        change(sheet);
        view->SetPageLayout(sheet);
    }
    bool Differs(const Canvas& c)
    {
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.RowPixels(y)[x] != 0xFFFFFFFFu)
                    return true;
        return false;
    }
};

TEST_F(PrintLayoutTest, DefaultsAndPlacement)
{
    EXPECT_EQ(view->PageLayout().scale, 10000);
    EXPECT_EQ(view->PageLayout().shown, 0);
    EXPECT_STREQ(view->PageLayout().title.GetText(), "Title");
    EXPECT_STREQ(view->PageLayout().description.GetText(), "Layout description");
    Sheet([](PrintLayout& s) { s.shown = 1; });
    ASSERT_TRUE(view->Render(false));
    EXPECT_DOUBLE_EQ(view->PageLayout().halfWidth, 2100);
    EXPECT_DOUBLE_EQ(view->PageLayout().halfHeight, 1485);
    // The sheet's corners land where the view puts 5000 -+ 2100, 3000 -+ 1485.
    int r[4];
    view->PageRectToScreen(0, 0, 420, 297, r);
    double x, y;
    view->Transform().MapToScreen(2900, 1515, x, y);
    EXPECT_NEAR(r[0] / 256.0, x, 1.0 / 256);
    EXPECT_NEAR(r[1] / 256.0, y, 1.0 / 256);
    view->Transform().MapToScreen(7100, 4485, x, y);
    EXPECT_NEAR(r[2] / 256.0, x, 1.0 / 256);
    EXPECT_NEAR(r[3] / 256.0, y, 1.0 / 256);
    // Reset puts the defaults back without rendering.
    Sheet([](PrintLayout& s) { s.scale = 500; });
    int renders = view->RenderCount();
    view->Reset(false, 0);
    EXPECT_EQ(view->PageLayout().scale, 10000);
    EXPECT_EQ(view->PageLayout().shown, 0);
    EXPECT_EQ(view->RenderCount(), renders);
}

TEST_F(PrintLayoutTest, AtOneToTenThousandGolden)
{
    view->SetViewSize(640, 480);
    view->SetScale(50000, false);
    Sheet([](PrintLayout& s) {
        s.shown = 1;
        s.legend = 2;
        s.title.Set("Survey 7");
    });
    ASSERT_TRUE(view->Render(false));
    EXPECT_EQ(
        CompareGoldenImage(view->OwnCanvas(), std::string(RAVOLIN_TEST_DATA) + "/mapview/print_layout.img"),
        "");
}

TEST_F(PrintLayoutTest, PortraitPagesAndAbsurdScales)
{
    Sheet([](PrintLayout& s) {
        s.shown = 2;
        s.pageWidth = 297;
        s.pageHeight = 420;
    });
    ASSERT_TRUE(view->Render(false));
    EXPECT_GT(view->PageLayout().halfHeight, view->PageLayout().halfWidth);
    // Opaque sheet: the centre of the map area is white even with a map.
    EXPECT_EQ(view->OwnCanvas().RowPixels(190)[250], 0xFFFFFFFFu);
    for (int scale : { 0, 1, -5, 1000000000 }) {
        Sheet([&](PrintLayout& s) { s.scale = scale; });
        EXPECT_TRUE(view->Render(false)) << scale;
        if (scale <= 0) {
            EXPECT_FALSE(Differs(view->OwnCanvas())) << scale;
        }
    }
}

TEST_F(PrintLayoutTest, DatePlaceholderIsReplaced)
{
    view->SetScale(50000, false);
    Sheet([](PrintLayout& s) { s.shown = 1; });
    String today;
    FormatDateTime(GetNowTime(), today, 2, DateOrder(), DateSeparator());
    auto pixels = [this](const char* title) {
        Sheet([&](PrintLayout& s) { s.title.Set(title); });
        EXPECT_TRUE(view->Render(false));
        const uint32_t* first = view->OwnCanvas().RowPixels(view->OwnCanvas().height - 1);
        return std::vector<uint32_t>(first, first + view->OwnCanvas().width * view->OwnCanvas().height);
    };
    std::vector<uint32_t> placeholder = pixels("<date>");
    EXPECT_EQ(placeholder, pixels(today.GetText()));
    EXPECT_NE(placeholder, pixels("<dat>"));
}

} // namespace
