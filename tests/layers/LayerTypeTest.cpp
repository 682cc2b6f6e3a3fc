#include "layers/LayerType.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LayerTypeInfo, RowsStandInCodeOrderWithTheirKeywords)
{
    const struct {
        int code;
        const char* keyword;
        const char* extensions;
        int icon;
    } cases[] = {
        {0, "LayerNone", "Layer none", 1},
        {1, "LayerGroup", "Layer group", 38},
        {3, "LayerVector", ".map.shp.strata.dxf.mif.bna.json.geojson", 24},
        {5, "VectorShp", ".shp", 24},
        {12, "LayerRaster", ".tif.bmp.jpg.png.ers.bil.lan.ecw.jp2.hdr", 25},
        {22, "RasterENVI", ".hdr", 25},
        {28, "TableCrd", ".crd", 26},
        {32, "TmsBingSattelite", "BINGSAT", 76},
        {42, "VectorWFS", "WFS", 76},
        {43, "LayerGroupPrivate", "Private layer group ", 38},
    };
    for (const auto& c : cases) {
        const LayerTypeInfo* row = GetLayerTypeInfo(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_EQ(row->code, c.code);
        EXPECT_STREQ(row->keyword, c.keyword);
        EXPECT_STREQ(row->extensions, c.extensions);
        EXPECT_EQ(row->icon, c.icon);
    }
    for (int code = 0; code < kLayerTypeCount; ++code)
        EXPECT_EQ(kLayerTypeInfo[code].code, code);
    EXPECT_EQ(GetLayerTypeInfo(19)->keyword, nullptr);
    EXPECT_EQ(GetLayerTypeInfo(44), nullptr);
    EXPECT_EQ(GetLayerTypeInfo(-1), nullptr);
    const LayerTypeInfo& end = kLayerTypeInfo[kLayerTypeCount];
    EXPECT_TRUE(end.code == 0 && !end.keyword && !end.shortName && !end.extensions && !end.description && end.icon == 0);
}

TEST(LayerTypeInfo, CategoryOfEveryCode)
{
    // code ranges and the category they give
    const struct {
        int first, last, category;
    } ranges[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 3, 0}, {4, 11, 3}, {12, 12, 0}, {13, 22, 12}, {23, 23, 0},
        {24, 28, 23}, {29, 40, 29}, {41, 41, 41}, {42, 42, 3}, {43, 43, 43}, {44, 50, 0}, {-5, -1, 0},
    };
    for (const auto& r : ranges) {
        for (int code = r.first; code <= r.last; ++code)
            EXPECT_EQ(LayerTypeInfo::GetCategory(code), r.category) << code;
    }
    EXPECT_EQ(GetLayerTypeInfo(19)->GetCategory(), 12);
}
