#include "gnss/SatView.h"

#include "coords/Grid.h"
#include "gnss/Gnss.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

uint32_t PixelAt(const Canvas& c, int x, int y)
{
    return c.RowPixels(y)[x] | 0xFF000000;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 8)
            return false;
    return true;
}

} // namespace

TEST(SatView, CorrectionAndSolutionRules)
{
    SettingsData::Get().extDevices.locationSourceEnum.SetInt(1);
    struct Case {
        double x;
        int quality;
        bool sbas;
        const char *correction, *solution;
    } cases[] = {
        {0, 4, false, "-", "-"},
        {19, 4, false, "External", "RTK"},
        {19, 5, false, "External", "FLRTK"},
        {19, 1, true, "Code diff.", "SBAS"},
        {19, 2, false, "Code diff.", "SBAS"},
        {19, 12, true, "-", "-"},
        {19, 1, false, "None", "Auton."},
    };
    for (const Case& c : cases) {
        GNSS g;
        g.position.x = c.x;
        g.fixQuality = c.quality;
        if (c.sbas)
            g.satellites[100].constellation = ConstellationSbas; // any slot counts
        SatView view(&g, nullptr);
        String correction, solution;
        view.GetSolutionNames(correction, solution);
        EXPECT_STREQ(correction.GetText(), c.correction) << c.quality;
        EXPECT_STREQ(solution.GetText(), c.solution) << c.quality;
    }
    EXPECT_STREQ(SatView::QualityName(11).GetText(), "Geoloc.");
    EXPECT_STREQ(SatView::QualityName(42).GetText(), "42");
    EXPECT_STREQ(SatView::QualityName(-1).GetText(), "-1");
}

TEST(SatView, SatellitesLandOnThePolarPlot)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(600, 900));
    canvas.SetUiMetrics(0.2);
    canvas.SetTheme(0);
    canvas.ResetClip();
    Panel parent;
    parent.width = 600;
    parent.height = 900;
    GNSS g;
    g.satellitesInView = 4;
    // Overhead, on the horizon to the east, an empty slot, and no constellation.
    g.satellites[0] = {5, 90, 0, 40, ConstellationGps};
    g.satellites[1] = {7, 0, 90, 40, ConstellationGlonass};
    g.satellites[2] = {9, 0, 0, 40, ConstellationGalileo};
    g.satellites[3] = {3, 45, 180, 40, ConstellationOther};
    Grid grid;
    SatView view(&g, &grid);
    view.parent = &parent;
    view.width = 600;
    view.height = 900;
    ASSERT_TRUE(view.Draw(&canvas));
    if (const char* dump = std::getenv("RAVOLIN_DUMP_PPM")) {
        FILE* f = std::fopen(dump, "wb");
        std::fprintf(f, "P6 600 900 255\n");
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 600; ++x) {
                uint32_t p = PixelAt(canvas, x, y);
                unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }

    int base = canvas.baseSize;
    int pad = canvas.boxStyle < 3 ? canvas.spacing : 2 * canvas.spacing;
    int R = std::min({(600 - 600 / 4) / 2, 600 / 2 - base / 2, 900 / 2 - base / 2, 3 * base});
    int centre = R == (600 - 600 / 4) / 2 ? (600 - 2 * pad) / 2 : R + base / 2 + pad;
    int inside = base / 8 - 2; // within the dot, away from its PRN digit
    EXPECT_TRUE(Near(PixelAt(canvas, centre + inside * 7 / 10, centre + inside * 7 / 10),
        SatView::ConstellationColour(ConstellationGps)));
    EXPECT_TRUE(Near(PixelAt(canvas, centre + R, centre + inside * 7 / 10),
        SatView::ConstellationColour(ConstellationGlonass)));
    // Nothing of Galileo's colour in the plot: its slot is empty. (The
    // legend's bar lies below the plot.)
    uint32_t galileo = SatView::ConstellationColour(ConstellationGalileo);
    int found = 0;
    for (int y = 0; y < centre + R; ++y)
        for (int x = 0; x < 600; ++x)
            found += PixelAt(canvas, x, y) == galileo;
    EXPECT_EQ(found, 0);

    view.parent = nullptr;
    EXPECT_FALSE(view.Draw(&canvas));
}
