#include "forestry/BasalModel.h"

#include "settings/SettingsData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Stand point and the species of each band of one photo.
struct BasalModelPhoto {
    int standPoint;
    std::vector<const char*> species;
};

BasalMeasure BasalModelMeasure(const std::vector<BasalModelPhoto>& photos)
{
    BasalMeasure m;
    int n = 0;
    for (const BasalModelPhoto& p : photos) {
        const std::string path = "/photos/" + std::to_string(++n) + ".jpg";
        EXPECT_TRUE(m.AddPhoto(path.c_str(), p.standPoint));
        for (const char* s : p.species) {
            BasalBand band;
            band.species.Set(s);
            m.photos.back().bands.push_back(band);
        }
    }
    return m;
}

std::vector<const char*> BasalModelRepeat(const char* species, int n)
{
    return std::vector<const char*>(size_t(n), species);
}

} // namespace

TEST(BasalModel, BasalAreaIsTheMeanCountOverEveryStandPoint)
{
    struct Case {
        const char* what;
        std::vector<BasalModelPhoto> photos;
        const char* species; // null: all
        double area;
    };
    auto kst3b2 = BasalModelRepeat("KST", 3);
    kst3b2.push_back("B");
    kst3b2.push_back("b");
    const std::vector<Case> cases = {
        {"no bands", {{1, {}}, {2, {}}}, nullptr, 0},
        // The angle count with a factor of 1 m2/ha: the stems over all stand points.
        {"a stand point without bands still counts", {{1, BasalModelRepeat("KST", 9)}, {2, {}}}, nullptr, 4.5},
        {"three stand points, one empty", {{1, BasalModelRepeat("B", 4)}, {3, {}}, {2, BasalModelRepeat("B", 2)}}, nullptr, 2},
        {"photos of one stand point add up",
            {{1, BasalModelRepeat("B", 6)}, {1, BasalModelRepeat("B", 4)}, {2, BasalModelRepeat("B", 8)}}, nullptr, 9},
        {"one species over all stand points", {{1, kst3b2}, {2, BasalModelRepeat("B", 5)}}, "KST", 1.5},
        {"case does not part species", {{1, kst3b2}, {2, BasalModelRepeat("B", 5)}}, "b", 3.5},
        {"all species", {{1, kst3b2}, {2, BasalModelRepeat("B", 5)}}, nullptr, 5},
        {"a band without species matches no given text", {{1, {"", "KST"}}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BasalMeasure m = BasalModelMeasure(c.photos);
        m.SetStat();
        EXPECT_DOUBLE_EQ(m.CalcBasalArea(c.species), c.area);
    }
}

TEST(BasalModel, StatisticRowsAreSortedAndMergedWithoutRegardToCase)
{
    BasalMeasure m = BasalModelMeasure({{2, {"kst", "B", ""}}, {1, {"KST", "", "Kst", "b"}}});
    ASSERT_TRUE(m.SetStat());
    struct Row {
        int standPoint;
        const char* species;
        int count;
    };
    const std::vector<Row> expected = {{1, "b", 1}, {1, "KST", 2}, {1, "", 1}, {2, "B", 1}, {2, "kst", 1}, {2, "", 1}};
    ASSERT_EQ(m.stats.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.stats[i].standPoint, expected[i].standPoint);
        EXPECT_TRUE(m.stats[i].species == expected[i].species) << m.stats[i].species.GetText();
        EXPECT_EQ(m.stats[i].count, expected[i].count);
    }
    // Without bands the rows go and the area is 0.
    for (BasalPhoto& p : m.photos)
        p.bands.clear();
    EXPECT_FALSE(m.SetStat());
    EXPECT_TRUE(m.stats.empty());
    EXPECT_EQ(m.CalcBasalArea(nullptr), 0);
}

TEST(BasalModel, PhotoPathsAreUniqueWithoutRegardToCase)
{
    BasalMeasure m;
    EXPECT_TRUE(m.AddPhoto("/w/2024-1-1.jpg", 1));
    EXPECT_FALSE(m.AddPhoto("/W/2024-1-1.JPG", 2));
    EXPECT_TRUE(m.AddPhoto(nullptr, 3));
    EXPECT_FALSE(m.AddPhoto("", 3)); // two absent paths are equal
    ASSERT_EQ(m.photos.size(), 2u);
    EXPECT_EQ(m.photos[0].standPoint, 1);
    EXPECT_EQ(m.FindPhoto("/w/2024-1-1.JPG"), &m.photos[0]);
    // A copy has photos of its own.
    BasalMeasure copy = m;
    copy.photos[0].bands.push_back(BasalBand());
    EXPECT_TRUE(m.photos[0].bands.empty());
}

TEST(BasalModel, SpeciesTableLookups)
{
    EXPECT_EQ(BasalSpeciesCode("kst"), 111);
    EXPECT_EQ(BasalSpeciesCode("JF"), 961);
    EXPECT_EQ(BasalSpeciesCode("None"), 1);
    EXPECT_EQ(BasalSpeciesCode(""), 0);
    EXPECT_EQ(BasalSpeciesCode(nullptr), 0);
    EXPECT_EQ(BasalSpeciesCode("Oak"), -1);
    EXPECT_STREQ(BasalSpeciesOfCode(931), "LF");
    EXPECT_STREQ(BasalSpeciesOfCode(0), "");
    EXPECT_STREQ(BasalSpeciesOfCode(-1), "");
    EXPECT_STREQ(BasalSpeciesOfCode(112), "");
    EXPECT_EQ(BasalSpeciesColour("onY", 0), 0xFFFFFF80u);
    EXPECT_EQ(BasalSpeciesColour("Oak", 0xFFFFC0C0), 0xFFFFC0C0u);
    EXPECT_EQ(BasalSpeciesColour("", 0xFFFFC0C0), 0xFFFFC0C0u);
    EXPECT_EQ(BasalSpeciesTable[BasalSpeciesCountRows].code, 0);
}

TEST(BasalModel, CriticalWidthAndCountedBands)
{
    // The default camera (13.2 mm sensor, 10.44 mm image distance).
    const BasalCamera camera = BasalCamera::FromSettings(5472, 3648);
    EXPECT_DOUBLE_EQ(camera.sensorWidth, 13.2);
    EXPECT_DOUBLE_EQ(camera.imageDist, 10.44);
    const double w = camera.BasalWidth(2736);
    EXPECT_NEAR(w, 86.55, 0.01);
    // tan(a/2) * 2 * W * d / s at the centre, wider towards the edges.
    EXPECT_NEAR(w, 2 * std::tan(BasalCriticalAngle / 2) * 5472 * 10.44 / 13.2, 1e-9);
    EXPECT_GT(camera.BasalWidth(100), w);
    // The corrected image distance is larger, so the band made with the
    // uncorrected width is just short of the angle until it is widened.
    EXPECT_FALSE(camera.IsBandCounted(2736 - w / 2, 1824, 2736 + w / 2, 1824));
    EXPECT_TRUE(camera.IsBandCounted(2736 - w / 2 - 0.2, 1824, 2736 + w / 2 + 0.2, 1824));
    // Rows are pitched 8.8 mm per image height: a vertical band of the
    // same length counts much sooner than by the horizontal pitch.
    const double rowsForAngle = std::tan(BasalCriticalAngle) * (10.44 * 3000 / (3000 - 10.44)) / (8.8 / 3648);
    EXPECT_FALSE(camera.IsBandCounted(2736, 1824, 2736, 1824 + rowsForAngle - 0.5));
    EXPECT_TRUE(camera.IsBandCounted(2736, 1824, 2736, 1824 + rowsForAngle + 0.5));
    // No photo: nothing.
    const BasalCamera none;
    EXPECT_EQ(none.BasalWidth(10), 0);
    EXPECT_FALSE(none.IsBandCounted(0, 0, 1000, 0));
    // NaN ends, and ends so far out that the rays overflow, do not count.
    EXPECT_FALSE(camera.IsBandCounted(NAN, 0, 100, 0));
    EXPECT_FALSE(camera.IsBandCounted(-1e300, 0, 1e300, 0));
    EXPECT_TRUE(camera.IsBandCounted(-1e6, 0, 1e6, 0));
}

TEST(BasalModel, CameraTypePresetsTheGeometry)
{
    SettingsData::SettingsStockCamera& s = SettingsData::Get().stockCamera;
    s.CameraType.SetInt(2);
    s.ApplyCameraType();
    const BasalCamera small = BasalCamera::FromSettings(4000, 3000);
    EXPECT_DOUBLE_EQ(small.sensorWidth, 6.08);
    EXPECT_DOUBLE_EQ(small.imageDist, 4.92);
    s.CameraType.SetInt(1);
    s.ApplyCameraType();
    EXPECT_DOUBLE_EQ(BasalCamera::FromSettings(4000, 3000).sensorWidth, 13.2);
}
