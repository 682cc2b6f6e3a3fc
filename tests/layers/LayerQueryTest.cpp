#include "layers/LayerVector.h"

#include "features/SnapEngine.h"
#include "foundation/DateTime.h"

#include "AddRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int> Records(const Array<InfoHit>& hits)
{
    std::vector<int> out;
    for (const InfoHit& hit : hits)
        out.push_back(hit.record);
    return out;
}

// The root of a tree as the group will be: it finds layers by their ID.
class FakeRoot : public Layer {
public:
    Layer* FindLayerByGuid(const char* id) override
    {
        ++lookups;
        for (Layer* layer : layers) {
            const char* own = layer->ID.GetText();
            if (own && std::string(own) == id)
                return layer;
        }
        return nullptr;
    }
    std::vector<Layer*> layers;
    int lookups = 0;
};

} // namespace

// Hits and strictly-inside vertices computed by shapely.
TEST(LayerQuery, InfoAndVerticesMatchTheShapelyTable)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/layers/query_table.txt");
    ASSERT_TRUE(in.good());
    LayerVector layer;
    layer.geomType = kLayerGeomMulti;
    std::string line;
    int queries = 0;
    while (std::getline(in, line)) {
        const std::string body = line.substr(2);
        const size_t semicolon = body.find(';');
        if (line[0] == 'R') {
            AddRecord(layer, body.c_str());
            continue;
        }
        Geometry query;
        ASSERT_TRUE(query.FromText(body.substr(0, semicolon).c_str()));
        const std::string expected = body.substr(semicolon + 1);
        if (line[0] == 'Q') {
            SCOPED_TRACE(body);
            Array<InfoHit> hits;
            ASSERT_TRUE(layer.GetInfo(&query, &hits, 1000, 20, false));
            std::string got;
            for (int r : Records(hits))
                got += (got.empty() ? "" : ",") + std::to_string(r);
            EXPECT_EQ(got, expected);
            ++queries;
            continue;
        }
        GeometryPart vertices;
        ASSERT_TRUE(layer.GetVerticesInArea(&query, &vertices));
        std::stringstream points(expected);
        std::string point;
        int k = 0;
        while (points >> point) {
            ASSERT_LT(k, vertices.GetCount());
            const double x = std::stod(point.substr(0, point.find(',')));
            const double y = std::stod(point.substr(point.find(',') + 1));
            EXPECT_NEAR(vertices[k].x, x, 1e-9) << k;
            EXPECT_NEAR(vertices[k].y, y, 1e-9) << k;
            ++k;
        }
        EXPECT_EQ(k, vertices.GetCount());
        Geometry line2;
        ASSERT_TRUE(line2.FromText("line:[0,0 100,100]"));
        EXPECT_FALSE(layer.GetVerticesInArea(&line2, &vertices));
    }
    EXPECT_EQ(queries, 46);
}

TEST(LayerQuery, InfoToleranceTextsAndLimits)
{
    LayerVector layer;
    layer.geomType = 2;
    const char* names[] = { "A", "B", "C", "D", "E", "F", "G", "H" };
    for (const char* name : names)
        layer.table.AddField(name, name[0] == 'C' ? ValueTime : ValueString, 20, 0, 0, nullptr, false);
    for (int k = 0; k < 30; ++k)
        AddRecord(layer, "line:[0,0 100,0]", { "a", "", "-9999", "d", "e", "f", "g", "h" });

    Geometry query;
    ASSERT_TRUE(query.FromText("point:[50,2]"));
    Array<InfoHit> hits;
    ASSERT_TRUE(layer.GetInfo(&query, &hits, 1000, 20, false));
    ASSERT_EQ(hits.GetCount(), 20);
    EXPECT_EQ(hits[19].record, 19);
    EXPECT_EQ(std::string(hits[0].text.GetText()), "a   d e f");
    EXPECT_EQ(hits[0].layer, &layer);

    ASSERT_TRUE(query.FromText("point:[50,3]"));
    hits.Clear();
    ASSERT_TRUE(layer.GetInfo(&query, &hits, 1000, 20, false));
    EXPECT_EQ(hits.GetCount(), 0);
    // Degrees on a geographic map: 2.5352e-05 at 1:1000.
    ASSERT_TRUE(query.FromText("point:[50,0.000025]"));
    ASSERT_TRUE(layer.GetInfo(&query, &hits, 1000, 20, true));
    EXPECT_EQ(hits.GetCount(), 20);
    hits.Clear();
    ASSERT_TRUE(query.FromText("point:[50,0.000026]"));
    ASSERT_TRUE(layer.GetInfo(&query, &hits, 1000, 20, true));
    EXPECT_EQ(hits.GetCount(), 0);
}

TEST(LayerQuery, FindSelectAndSnap)
{
    LayerVector layer;
    layer.geomType = 1;
    layer.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    AddRecord(layer, "point:[0,0]", { "Oak" });
    AddRecord(layer, "point:[10,0]", { "Birch" });
    AddRecord(layer, "point:[20,0]", { "oak tree" });
    ASSERT_TRUE(layer.table.DeleteRecord(1, WriteLoad));

    Array<InfoHit> hits;
    ASSERT_TRUE(layer.Find("oak", &hits, 0));
    ASSERT_EQ(hits.GetCount(), 2);
    for (const InfoHit& hit : hits)
        EXPECT_EQ(hit.marker, -1);
    hits.Clear();
    ASSERT_TRUE(layer.Find("oak", &hits, 1));
    EXPECT_EQ(hits.GetCount(), 1);

    layer.table.slots[0].flags |= RecordSelected;
    EXPECT_TRUE(layer.Select(2));
    EXPECT_TRUE(layer.Select(2));
    EXPECT_EQ(layer.table.slots[0].flags & RecordSelected, RecordSelected);
    EXPECT_EQ(layer.table.slots[1].flags & RecordSelected, 0);
    EXPECT_TRUE(layer.Select(1));
    EXPECT_EQ(layer.table.slots[1].flags & RecordSelected, RecordSelected); // deleted ones too
    EXPECT_TRUE(layer.Select(0));
    EXPECT_EQ(layer.table.slots[2].flags & RecordSelected, 0);

    SnapEngine engine;
    engine.modes = SnapVertex;
    engine.cursor = Point { 19, 1, 0 };
    engine.reference = engine.cursor;
    engine.tolerance = 25;
    engine.searchBox = BoundingBox { 14, -5, 24, 5 };
    EXPECT_EQ(layer.Snap(&engine), SnapVertex);
    EXPECT_EQ(engine.layer, &layer);
    EXPECT_EQ(engine.recordIndex, 2);
    EXPECT_EQ(engine.snapped.x, 20);
}

TEST(LayerQuery, RelatedRecordsScanTheJoinTableInPlace)
{
    FakeRoot root;
    LayerVector trees, species;
    trees.parent = &root;
    species.parent = &root;
    species.ID.SetText("sp-1");
    root.layers = { &trees, &species };
    trees.table.AddField("Kind", ValueString, 20, 0, 0, nullptr, false);
    species.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    species.table.AddField("Count", ValueInt, 10, 0, 0, nullptr, false);
    AddRecord(trees, "point:[0,0]", { "Oak" });
    AddRecord(trees, "point:[0,0]", { "7" });
    for (const char* name : { "Pine", "OAK", "Oak", "Birch", "oak" })
        AddRecord(species, "point:[0,0]", { name, "7" });
    ASSERT_TRUE(species.table.DeleteRecord(4, WriteLoad));

    const struct {
        const char* field;
        const char* join;
        const char* joinField;
        bool caseSensitive;
    } links[] = { { "Kind", "sp-1", "Name", false }, { "Kind", "sp-1", "Name", true },
        { "Kind", "sp-1", "Count", false }, { "Kind", "sp-1", "Missing", false },
        { "Kind", "nobody", "Name", false }, { "Nope", "sp-1", "Name", false } };
    for (const auto& link : links) {
        LayerRelation relation;
        relation.Field.Set(link.field);
        relation.JoinLayer.Set(link.join);
        relation.JoinField.Set(link.joinField);
        relation.CaseSensitive = link.caseSensitive;
        ASSERT_TRUE(trees.relations.Add(relation));
    }

    Array<int> out;
    EXPECT_EQ(trees.GetRelatedRecords(0, 0, &out), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(trees.GetRelatedRecords(0, 1, &out), 1);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(trees.GetRelatedRecords(1, 2, &out), 4);
    for (int relation : { 3, 4, 5, 6, -1 })
        EXPECT_EQ(trees.GetRelatedRecords(0, relation, &out), 0) << relation;
    EXPECT_EQ(out.GetCount(), 0);
    // The join table keeps its order: record 0 is still Pine.
    Record first;
    ASSERT_TRUE(species.table.Populate(first));
    ASSERT_TRUE(species.table.GetRecord(0, first, false, nullptr));
    EXPECT_STREQ(first.GetText(0), "Pine");
    EXPECT_GT(root.lookups, 0);

    root.layers = { &trees, &root };
    EXPECT_EQ(trees.GetRelatedRecords(0, 0, &out), 0); // not a vector layer
}
