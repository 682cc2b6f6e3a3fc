// Reading WMS capabilities into the layer tree: both versions, the root's
// codes and box, nesting, hostile and cut documents, service errors.
#include "services/RasterWms.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "layers/Map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WmsCapabilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        GridItem rec;
        ASSERT_TRUE(Grid::FindByEpsg(3857, rec));
        map.GetGrid()->SetGridItem(rec);
        layer = new RasterWMS();
        ASSERT_TRUE(map.Insert(layer, 0));
    }
    void TearDown() override { SetProjectionFolder(saved); }

    bool Read(const std::string& xml) { return layer->ProcessCapabilitiesXML(String(xml.c_str())); }

    String saved;
    Map map;
    RasterWMS* layer = nullptr;
};

const char kV111[] = R"(<?xml version='1.0' encoding="UTF-8"?>
<WMT_MS_Capabilities version="1.1.1">
<Capability><Request><GetMap><Format>image/jpeg</Format><Format>image/png</Format>
<DCPType><HTTP><Get><OnlineResource xlink:href="http://127.0.0.1:8080/cgi?map=/x/a.map&amp;"/></Get></HTTP></DCPType>
</GetMap></Request>
<Layer><Name>root</Name><Title><![CDATA[All <layers>]]></Title>
<SRS>EPSG:4326</SRS><SRS>EPSG:3857</SRS><SRS>EPSG:23700</SRS>
<LatLonBoundingBox minx="16" miny="45" maxx="23" maxy="49" />
<LayerLimit>5</LayerLimit>
<Layer queryable="1"><Name>roads</Name><Title>Roads</Title><SRS>EPSG:23700</SRS>
<LatLonBoundingBox minx="18" miny="46" maxx="20" maxy="48"/></Layer>
<Layer><Title>Group</Title>
<Layer><Name>rivers</Name><Abstract>Water</Abstract></Layer>
<Layer></Layer>
<Layer><Name>lakes</Name><LatLonBoundingBox minx="5" miny="5" maxx="5" maxy="9"/></Layer>
</Layer>
</Layer></Capability></WMT_MS_Capabilities>)";

} // namespace

TEST_F(WmsCapabilitiesTest, Version111TreeCodesBoxAndGetMapAddress)
{
    ASSERT_TRUE(Read(kV111));
    EXPECT_STREQ(layer->GetMapURL.GetText(), "http://127.0.0.1:8080/cgi?map=/x/a.map&"); // entity decoded
    EXPECT_EQ(layer->EPSG.GetInt(), 3857); // the map's own code is offered
    ASSERT_EQ(layer->SrsList.GetCount(), 3);
    EXPECT_STREQ(layer->SrsList[2].GetText(), "23700");
    // The root box converted into the map's Web Mercator metres.
    EXPECT_NEAR(layer->MinX.GetReal(), 16 * 6378137.0 * 3.14159265358979 / 180, 1);
    EXPECT_GT(layer->MaxY.GetReal(), 6000000);

    WMSLayerItem* root = layer->LayerTree;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Next, nullptr);
    EXPECT_STREQ(root->Title.GetText(), "All <layers>"); // CDATA markers removed
    WMSLayerItem* roads = root->FirstChild;
    ASSERT_NE(roads, nullptr);
    EXPECT_STREQ(roads->Name.GetText(), "roads");
    EXPECT_STREQ(roads->Srs.GetText(), "23700");
    WMSLayerItem* group = roads->Next;
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->Name.IsEmpty());
    EXPECT_STREQ(group->Title.GetText(), "Group");
    WMSLayerItem* rivers = group->FirstChild;
    ASSERT_NE(rivers, nullptr);
    EXPECT_STREQ(rivers->Abstract.GetText(), "Water");
    EXPECT_STREQ(rivers->Srs.GetText(), "3857"); // none of its own: the root's chosen code
    EXPECT_DOUBLE_EQ(rivers->MinX, layer->MinX.GetReal()); // no box: the root's
    WMSLayerItem* lakes = rivers->Next; // the empty layer element makes no node
    ASSERT_NE(lakes, nullptr);
    EXPECT_STREQ(lakes->Name.GetText(), "lakes");
    EXPECT_DOUBLE_EQ(lakes->MinX, layer->MinX.GetReal()); // a box without area: the root's
    EXPECT_EQ(lakes->Next, nullptr);
    EXPECT_EQ(lakes->FirstChild, nullptr);

    // Reading again frees the old tree and appends the codes once more.
    ASSERT_TRUE(Read(kV111));
    EXPECT_EQ(layer->SrsList.GetCount(), 6);
}

TEST_F(WmsCapabilitiesTest, Version130WithNamespaceBeforeTheVersion)
{
    const char doc[] = R"(<WMS_Capabilities xmlns="http://www.opengis.net/wms" version="1.3.0">
<Capability><Layer><Title>Top</Title><CRS>CRS:84</CRS><CRS>EPSG:4326</CRS>
<EX_GeographicBoundingBox><westBoundLongitude>10</westBoundLongitude><eastBoundLongitude>20</eastBoundLongitude>
<southBoundLatitude>40</southBoundLatitude><northBoundLatitude>50</northBoundLatitude></EX_GeographicBoundingBox>
<Layer><Name>only</Name></Layer></Layer></Capability></WMS_Capabilities>)";
    layer->URL.SetText("http://127.0.0.1/wms");
    ASSERT_TRUE(Read(doc));
    EXPECT_EQ(layer->EPSG.GetInt(), 4326); // no 3857 offered: 4326
    EXPECT_DOUBLE_EQ(layer->MinX.GetReal(), 10); // not converted: not the map's code
    EXPECT_DOUBLE_EQ(layer->MinY.GetReal(), 40);
    EXPECT_DOUBLE_EQ(layer->MaxX.GetReal(), 20);
    EXPECT_DOUBLE_EQ(layer->MaxY.GetReal(), 50);
    EXPECT_STREQ(layer->GetMapURL.GetText(), "http://127.0.0.1/wms"); // the layer's URL
    ASSERT_NE(layer->LayerTree, nullptr);
    ASSERT_NE(layer->LayerTree->FirstChild, nullptr);
    EXPECT_STREQ(layer->LayerTree->FirstChild->Name.GetText(), "only");
}

TEST_F(WmsCapabilitiesTest, DocumentsWithoutUsableLayersFail)
{
    EXPECT_FALSE(Read(""));
    EXPECT_FALSE(Read("<WMT_MS_Capabilities version=\"1.1.1\"><LayerLimit>3</LayerLimit></WMT_MS_Capabilities>"));
    EXPECT_EQ(layer->LayerTree, nullptr);
    EXPECT_FALSE(Read("<WMT_MS_Capabilities><Layer><Name>open</Name>")); // never closed
    // A document with one empty layer element and nothing else: a tree of none.
    EXPECT_TRUE(Read("<WMT_MS_Capabilities><Layer></Layer></WMT_MS_Capabilities>"));
    EXPECT_EQ(layer->LayerTree, nullptr);
    // Every cut of a real document: an answer, never a crash.
    std::string full = kV111;
    for (size_t cut = 0; cut < full.size(); cut += 7)
        Read(full.substr(0, cut));
}

TEST_F(WmsCapabilitiesTest, VeryDeepNestingReadsWithoutRecursion)
{
    std::string doc = "<WMT_MS_Capabilities version=\"1.1.1\">";
    const int depth = 10000;
    for (int i = 0; i < depth; ++i)
        doc += "<Layer><Name>n</Name>";
    for (int i = 0; i < depth; ++i)
        doc += "</Layer>";
    doc += "</WMT_MS_Capabilities>";
    ASSERT_TRUE(Read(doc));
    int levels = 0;
    for (WMSLayerItem* node = layer->LayerTree; node; node = node->FirstChild)
        ++levels;
    EXPECT_EQ(levels, depth);
}

TEST_F(WmsCapabilitiesTest, ServiceMessagesFromFailedAnswers)
{
    struct Case {
        const char* answer;
        const char* message;
    } cases[] = {
        { "<?xml version='1.0'?><ServiceExceptionReport version=\"1.1.1\"><ServiceException code=\"LayerNotDefined\">"
          "msWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given.</ServiceException></ServiceExceptionReport>",
            "ServiceExceptionReport version=\"1.1.1\"><ServiceException code=\"LayerNotDefined\">"
            "msWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given.</ServiceException>" },
        { "<html><head><title>401 Unauthorized</title></head><body><p>Bad credentials given</p></body></html>",
            "Bad credentials given" },
        { "<html>nothing to say</html>", "" },
    };
    for (const Case& c : cases) {
        layer->FailedResponse.Set(c.answer);
        String message;
        EXPECT_FALSE(layer->SearchForWMSError(message));
        std::string got = message.GetText() ? message.GetText() : "";
        EXPECT_EQ(got.find(std::string(c.message).substr(0, 30)), 0u) << c.answer << " -> " << got;
        EXPECT_EQ(layer->FailedResponse.IsEmpty(), *c.message != 0);
    }
}
