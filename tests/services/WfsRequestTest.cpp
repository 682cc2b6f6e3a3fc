// The WFS layer against a loopback server: capabilities, schema, features,
// the extent rule and the swap of the worker's rows on the interface thread.
#include "services/VectorWfs.h"

#include "support/LocalHttpServer.h"

#include "features/Record.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "foundation/UiTasks.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Online()
{
    return true;
}

class WfsRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNetworkCheck(Online);
        ASSERT_TRUE(server.Running());
    }
    void TearDown() override
    {
        RunUiTasks();
        SetNetworkCheck(nullptr);
    }

    std::string Queries(const std::string& path)
    {
        String answer;
        HttpGetText(server.Url("/queries?path=" + path).c_str(), nullptr, nullptr, answer,
            TransferLimits::kSmallText);
        return answer.GetText();
    }

    int Requests(const std::string& path, const char* kind)
    {
        std::string all = Queries(path);
        int n = 0;
        for (size_t at = all.find(kind); at != std::string::npos; at = all.find(kind, at + 1))
            ++n;
        return n;
    }

    void Point(VectorWFS& layer, const std::string& folder)
    {
        layer.URL.SetText(server.Url("/serve/services/wfs/" + folder).c_str());
    }

    TestSupport::LocalHttpServer server;
};

} // namespace

TEST_F(WfsRequestTest, CapabilitiesFillTheChoicesAndBounds)
{
    VectorWFS layer;
    Point(layer, "basic");
    layer.TypeName.SetText("parcels");
    ASSERT_TRUE(layer.GetCapabilities());
    ASSERT_EQ(layer.TypeName.GetEnumCount(), 2);
    EXPECT_STREQ(layer.TypeName.GetText(), "roads"); // the first again
    EnumItem second;
    ASSERT_TRUE(layer.TypeName.GetEnumItem(1, second));
    EXPECT_EQ(second.value, 2);
    EXPECT_STREQ(second.name.GetText(), "parcels");
    EXPECT_EQ(layer.EPSG.GetInt(), 0); // the last SRS: a URN gives 0
    EXPECT_DOUBLE_EQ(layer.MinX.GetReal(), 18.5);
    EXPECT_DOUBLE_EQ(layer.MinY.GetReal(), 47.45);
    EXPECT_DOUBLE_EQ(layer.MaxX.GetReal(), 19.25);
    EXPECT_DOUBLE_EQ(layer.MaxY.GetReal(), 48.0);

    VectorWFS missing;
    Point(missing, "nowhere");
    EXPECT_FALSE(missing.GetCapabilities()); // 404 page: a failed request
}

TEST_F(WfsRequestTest, LoadFetchesSwapsAndSkipsCoveredViews)
{
    Map map;
    auto* layer = new VectorWFS();
    layer->Name.SetText("Roads");
    map.Append(layer);
    Point(*layer, "basic?map=/srv/a.map");
    layer->TypeName.SetText("roads");
    layer->table.precision = 8;

    const double view[4] = { 19.05, 47.45, 19.25, 47.55 };
    ASSERT_TRUE(layer->Load(view));
    EXPECT_EQ(layer->table.GetRecordCount(), 0); // not before the interface thread takes them
    RunUiTasks();
    ASSERT_EQ(layer->table.GetFieldCount(), 4); // from the schema
    ASSERT_EQ(layer->table.GetRecordCount(), 2);
    Record record;
    layer->table.Populate(record);
    ASSERT_TRUE(layer->table.GetRecord(1, record, true, nullptr));
    EXPECT_EQ(record.GetInt(0), 2);
    EXPECT_STREQ(record.GetText(1), "Well");
    EXPECT_EQ(layer->geomType, GeometryPoint);
    EXPECT_NEAR(record.geometry.parts[0][0].z, 130.5, 1e-9);

    std::string path = "/serve/services/wfs/basic";
    std::string sent = Queries(path);
    EXPECT_NE(sent.find("map=/srv/a.map&service=WFS&version=1.0.0&request=GetFeature&typeName=roads"
                        "&maxFeatures=5000&BBOX=19.05,47.45,19.25,47.55&outputFormat=json"),
        std::string::npos)
        << sent;

    // Inside the fetched area and below the limit: no request.
    const double inner[4] = { 19.1, 47.5, 19.2, 47.52 };
    EXPECT_TRUE(layer->Load(inner));
    EXPECT_EQ(Requests(path, "GetFeature"), 1);
    // A limit the answer reached asks again; the schema is not asked again.
    layer->MaxFeatures.SetInt(2);
    EXPECT_TRUE(layer->Load(inner));
    EXPECT_EQ(Requests(path, "GetFeature"), 2);
    EXPECT_EQ(Requests(path, "DescribeFeatureType"), 1);
    RunUiTasks();
    EXPECT_DOUBLE_EQ(layer->LoadedExtent[0], 19.1);

    // No extent: a request without a box, the fetched area unchanged.
    EXPECT_TRUE(layer->Load(nullptr));
    EXPECT_EQ(Requests(path, "BBOX"), 2);
    EXPECT_DOUBLE_EQ(layer->LoadedExtent[0], 19.1);
    RunUiTasks();
}

TEST_F(WfsRequestTest, FailuresAreAskedAgainAndEmptyAnswersReported)
{
    Map map;
    map.Name.SetText("Map");
    auto* group = new LayerGroup();
    group->Name.SetText("Group");
    map.Append(group);
    auto* layer = new VectorWFS();
    layer->Name.SetText("Roads");
    group->Append(layer);
    Point(*layer, "empty");
    layer->TypeName.SetText("roads");

    const double view[4] = { 1, 2, 3, 4 };
    EXPECT_FALSE(layer->Load(view));
    EXPECT_EQ(LogCount("WFS service error!", "[Map] [Group] Roads"), 1);
    EXPECT_DOUBLE_EQ(layer->LoadedExtent[2], 0); // a failed request counts for nothing
    EXPECT_FALSE(layer->Load(view));
    EXPECT_EQ(Requests("/serve/services/wfs/empty", "GetFeature"), 2);

    // A layer freed before the interface thread runs the swap is left alone.
    auto* gone = new VectorWFS();
    Point(*gone, "basic");
    gone->TypeName.SetText("roads");
    EXPECT_TRUE(gone->GetFeature(nullptr));
    delete gone;
    RunUiTasks();

    EXPECT_FALSE(layer->Save());
}
