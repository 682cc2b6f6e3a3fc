// The WMS server list file and the WMS layer's selection tree.
#include "services/RasterWms.h"
#include "services/WmsData.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "ServerListTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class WmsDataTest : public ServerListTest {
protected:
    WmsDataTest()
        : ServerListTest("Ravolin.wms", [] { WMSData::GetList().Clear(); })
    {
    }
};

} // namespace

TEST_F(WmsDataTest, ReadsBlocksInAnyCaseAndKeysAfterEnd)
{
    Write("\xEF\xBB\xBF"
          "LayerNames=before-any-block\r\n"
          "begin wms data\r\n  name=Topo\r\n\tURL=http://h/cgi?map=a.map\r\n\tEPSG=23700\r\n"
          "\tMinX=19\r\n\tLayerNames=roads,rivers\tcut\r\n\tPassword=old-clear\r\n\tinfotype=HTML\r\nEND\r\n"
          "\tMaxY=47.5\r\n"
          "Begin WMS Data\r\n\tName=second\r\n\tEPSG=x\r\nEnd\r\n");
    ASSERT_TRUE(WMSData::LoadItems());
    Array<WMSDataItem>& list = WMSData::GetList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[0].Name.GetText(), "Topo");
    EXPECT_STREQ(list[0].URL.GetText(), "http://h/cgi?map=a.map");
    EXPECT_EQ(list[0].EPSG, 23700);
    EXPECT_DOUBLE_EQ(list[0].MinX, 19);
    EXPECT_DOUBLE_EQ(list[0].MaxY, 47.5); // after "End": still the entry before
    EXPECT_STREQ(list[0].LayerNames.GetText(), "roads,rivers"); // a tab ends the value
    EXPECT_STREQ(list[0].Password.GetText(), "old-clear");
    EXPECT_STREQ(list[0].InfoType.GetText(), "HTML");
    EXPECT_EQ(list[1].EPSG, 0);

    std::filesystem::remove(ListPath());
    EXPECT_FALSE(WMSData::LoadItems());
    EXPECT_EQ(list.GetCount(), 2); // unchanged
}

TEST_F(WmsDataTest, SavesLayersByNameAndUrlWithSealedPasswords)
{
    ASSERT_TRUE(WMSData::SaveItems()); // empty list: only the byte-order mark
    EXPECT_EQ(Read(), "\xEF\xBB\xBF");
    ASSERT_TRUE(WMSData::LoadItems());
    EXPECT_EQ(WMSData::GetList().GetCount(), 0);

    RasterWMS layer;
    layer.Name.SetText("Topo");
    layer.URL.SetText("http://h/wms");
    layer.LoginName.SetText("surveyor");
    layer.Password.SetText("s3cret-pass");
    layer.EPSG.SetInt(4326);
    layer.MinX.SetReal(19.0);
    layer.MaxY.SetReal(47.123456789012345);
    layer.LayerNames.SetText("roads,rivers");
    EXPECT_TRUE(WMSData::SaveItem(&layer));
    layer.Name.SetText("TOPO");
    layer.URL.SetText("HTTP://H/WMS");
    layer.EPSG.SetInt(23700);
    EXPECT_TRUE(WMSData::SaveItem(&layer)); // same server: replaced
    layer.Name.SetText("Other");
    EXPECT_TRUE(WMSData::SaveItem(&layer)); // new name: appended
    ASSERT_EQ(WMSData::GetList().GetCount(), 2);
    EXPECT_EQ(WMSData::GetList()[0].EPSG, 23700);

    ASSERT_TRUE(WMSData::SaveItems());
    std::string text = Read();
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_NE(text.find("\xEF\xBB\xBF"
                        "Begin WMS Data\r\n\tName=TOPO\r\n\tURL=HTTP://H/WMS\r\n\tLoginName=surveyor\r\n\tPassword="),
        std::string::npos);
    EXPECT_NE(text.find("\tEPSG=23700\r\n\tMinX=19\r\n\tMinY=0\r\n\tMaxX=0\r\n\tMaxY=47.123456789\r\n"
                        "\tInfoType=TEXT\r\n\tLayerNames=roads,rivers\r\nEnd\r\n"),
        std::string::npos);

    WMSData::GetList().Clear();
    ASSERT_TRUE(WMSData::LoadItems());
    ASSERT_EQ(WMSData::GetList().GetCount(), 2);
    EXPECT_STREQ(WMSData::GetList()[1].Password.GetText(), "s3cret-pass");
    EXPECT_STREQ(WMSData::GetList()[1].Name.GetText(), "Other");
}

TEST(WmsLayerTreeTest, SelectionStatesAndSelectedLayers)
{
    // root(group) -> a, b(group) -> b1, b2
    RasterWMS layer;
    auto* root = new WMSLayerItem;
    auto* a = new WMSLayerItem;
    auto* b = new WMSLayerItem;
    auto* b1 = new WMSLayerItem;
    auto* b2 = new WMSLayerItem;
    root->FirstChild = a;
    a->Next = b;
    b->FirstChild = b1;
    b1->Next = b2;
    a->Name.Set("a");
    b1->Name.Set("b 1");
    b2->Name.Set("b2");
    a->Srs.Set("4326");
    b2->Srs.Set("3857x");
    a->MinX = -10, a->MinY = 40, a->MaxX = 5, a->MaxY = 50;
    b->MinX = 0, b->MinY = 35, b->MaxX = 10, b->MaxY = 48;
    b2->MinX = 1, b2->MinY = 30, b2->MaxX = 20, b2->MaxY = 45;
    layer.LayerTree = root;

    bool unselected = false, selected = false;
    root->GetSelectedState(unselected, selected);
    EXPECT_TRUE(unselected);
    EXPECT_FALSE(selected);
    b->Select(true);
    a->Selected = true;
    unselected = selected = false;
    root->GetSelectedState(unselected, selected);
    EXPECT_FALSE(unselected);
    EXPECT_TRUE(selected);
    b1->Selected = false;
    unselected = selected = false;
    root->GetSelectedState(unselected, selected);
    EXPECT_TRUE(unselected && selected); // partial

    String names;
    double box[4] = { 0, 0, 0, 0 };
    layer.ProcessSelectedLayers(layer.LayerTree, names, box);
    EXPECT_STREQ(names.GetText(), "a,b2"); // the group b has no name
    EXPECT_EQ(layer.EPSG.GetInt(), 3857); // the last selected node visited decides
    EXPECT_DOUBLE_EQ(box[0], -10);
    EXPECT_DOUBLE_EQ(box[1], 30);
    EXPECT_DOUBLE_EQ(box[2], 20);
    EXPECT_DOUBLE_EQ(box[3], 50);
}

TEST(WmsLayerTreeTest, VeryDeepTreesAreFreedWithoutRecursion)
{
    RasterWMS layer;
    WMSLayerItem* node = layer.LayerTree = new WMSLayerItem;
    for (int i = 0; i < 200000; ++i)
        node = node->FirstChild = new WMSLayerItem;
    layer.LayerTree->Select(true);
    bool unselected = false, selected = false;
    layer.LayerTree->GetSelectedState(unselected, selected);
    EXPECT_TRUE(selected);
    EXPECT_FALSE(unselected);
}

TEST(WmsLayerTreeTest, ProjectionByExactEpsgCode)
{
    RasterWMS layer;
    EXPECT_TRUE(layer.SetProjectionByEpsg(23700));
    Point p;
    p.x = 19.04857178 * 3.14159265358979323846 / 180;
    p.y = 47.14439372 * 3.14159265358979323846 / 180;
    ASSERT_EQ(layer.ServiceGrid.Tran(p, false), 1);
    EXPECT_NEAR(p.x, 650000, 1);
    EXPECT_NEAR(p.y, 200000, 1);
    EXPECT_FALSE(layer.SetProjectionByEpsg(999999)); // unknown: grid kept
    EXPECT_FALSE(layer.SetProjectionByEpsg(0));
}
