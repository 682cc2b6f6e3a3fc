// Copies of catalogue records and of coordinate systems: every value comes
// over, the open grid files stay with the source.
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

class GridCopy : public ProjectionFolderTest {
protected:
    GridCopy() : ProjectionFolderTest("rv_gridcopy_") {}
};

GridItem FullRecord()
{
    GridItem r;
    r.gridId = 3821;
    r.epsgCode = 31467;
    r.epsgCode2 = 4314;
    r.region.Set("Europe - Western");
    r.country.Set("Germany");
    r.gridName.Set("DHDN / 3-degree Gauss-Kruger zone 3");
    r.type.Set("TMDS");
    r.datumName.Set("DHDN");
    r.ellipsoidName.Set("Bessel 1841");
    r.typeOld.Set("TM");
    r.proj4.Set("+proj=tmerc +lat_0=0 +lon_0=9");
    double* reals[] = {&r.lon0, &r.lat0, &r.lat1, &r.lat2, &r.gridScale, &r.falseEasting, &r.falseNorthing,
        &r.semiMajorAxis, &r.invFlattening, &r.deltaX, &r.deltaY, &r.deltaZ, &r.rotX, &r.rotY, &r.rotZ,
        &r.datumScale, &r.southBoundLat, &r.northBoundLat, &r.westBoundLon, &r.eastBoundLon, &r.unitScale,
        &r.vertScale, &r.ddx, &r.ddy, &r.ddz, &r.drx, &r.dry, &r.drz, &r.dds};
    double v = 1.25;
    for (double* d : reals)
        *d = v += 1.5;
    return r;
}

} // namespace

TEST(GridItemCopy, CopiesEveryFieldAndOwnsItsTexts)
{
    GridItem source = FullRecord();
    GridItem target;
    target.gridName.Set("old name that is longer than the new one, to be replaced");
    EXPECT_EQ(&target.CopyFrom(source), &target);
    EXPECT_EQ(target.gridId, 3821);
    EXPECT_EQ(target.epsgCode, 31467);
    EXPECT_EQ(target.epsgCode2, 4314);
    EXPECT_STREQ(target.typeOld.GetText(), "TM");
    EXPECT_STREQ(target.ellipsoidName.GetText(), "Bessel 1841");
    EXPECT_STREQ(target.proj4.GetText(), "+proj=tmerc +lat_0=0 +lon_0=9");
    EXPECT_EQ(target.dds, source.dds);
    EXPECT_EQ(target.eastBoundLon, source.eastBoundLon);
    EXPECT_EQ(target.vertScale, source.vertScale);
    EXPECT_EQ(GridItem::Compare(&target, &source), 0);
    // The copy's texts are its own.
    source.gridName.Set("changed");
    EXPECT_STREQ(target.gridName.GetText(), "DHDN / 3-degree Gauss-Kruger zone 3");
    EXPECT_EQ(&target.CopyFrom(target), &target);
    EXPECT_STREQ(target.country.GetText(), "Germany");
}

// A grid-shift system whose grid file the source has open: the copy starts
// with it closed, opens its own on the first conversion, and converts the
// same; the source keeps working after the copy is gone and the other way.
TEST_F(GridCopy, CopyOpensItsOwnGridFile)
{
    const char* beta = "/usr/share/proj/BETA2007.gsb";
    if (!fs::exists(beta))
        GTEST_FAIL() << "proj-data is not installed (no " << beta << ")";
    fs::copy_file(beta, Path("DatumShift.gsb"));

    auto source = std::make_unique<Grid>();
    ASSERT_TRUE(source->SetGridItem(FullRecord()));
    source->SetEllipsoid(6377397.155, 299.1528128, 598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7);
    source->SetProjection(514, 9, 0, 0, 0, 1, 3500000, 0, 1, 1);
    Grid wgs;
    Point first{9.5, 50.5, 100};
    ASSERT_EQ(Grid::Tran(wgs, *source, first, false), 1);
    ASSERT_TRUE(source->correctionGrid.IsOpen());
    EXPECT_FALSE(source->stale);

    Grid copy;
    EXPECT_EQ(&copy.CopyFrom(*source), &copy);
    EXPECT_FALSE(copy.correctionGrid.IsOpen());
    EXPECT_TRUE(copy.stale);
    EXPECT_EQ(copy.nadCon.rows, 0);
    EXPECT_TRUE(copy.CompareDatum(*source));
    EXPECT_TRUE(copy.CompareGrid(*source));
    GridItem a, b;
    source->GetGridItem(a);
    copy.GetGridItem(b);
    EXPECT_EQ(GridItem::Compare(&a, &b), 0);
    EXPECT_EQ(b.gridId, 3821);
    EXPECT_EQ(b.epsgCode2, 4314);
    EXPECT_STREQ(b.proj4.GetText(), "+proj=tmerc +lat_0=0 +lon_0=9");
    EXPECT_EQ(copy.westBound, source->westBound);
    EXPECT_EQ(copy.northBound, source->northBound);

    Point p{9.5, 50.5, 100};
    ASSERT_EQ(Grid::Tran(wgs, copy, p, false), 1);
    EXPECT_TRUE(copy.correctionGrid.IsOpen());
    EXPECT_EQ(p.x, first.x);
    EXPECT_EQ(p.y, first.y);

    // Each closes only its own file.
    source->correctionGrid.Close();
    Point q{9.5, 50.5, 100};
    ASSERT_EQ(Grid::Tran(wgs, copy, q, false), 1);
    EXPECT_EQ(q.x, first.x);
    Grid second;
    second.CopyFrom(copy);
    source.reset();
    copy.correctionGrid.Close();
    Point r{9.5, 50.5, 100};
    ASSERT_EQ(Grid::Tran(wgs, second, r, false), 1);
    EXPECT_EQ(r.y, first.y);
}
