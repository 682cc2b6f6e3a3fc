// The vector layer's block: sub-blocks, field reconciliation and modes.
#include "ProjectTestSupport.h"

#include "layers/LayerCloud.h"

#include <gtest/gtest.h>

namespace {

class VectorBlockTest : public ProjectTest {
protected:
    // Reads a block body (after its "Begin" line) into a fresh layer whose
    // parent is map; the file's own path is the project path.
    bool ReadBlock(FakeVector& layer, const std::string& body, int mode = 0)
    {
        WriteTextFile(Path("p.rvp"), body);
        File file;
        if (!OpenText(file, Path("p.rvp")))
            return false;
        layer.parent = &map;
        String line;
        bool ok = layer.LoadProject(&file, &line, mode);
        if (ok)
            lastLine = line.GetText();
        return ok;
    }
    std::vector<std::string> FieldNames(const FakeVector& layer)
    {
        std::vector<std::string> names;
        for (Field* f : const_cast<FakeVector&>(layer).table.fields)
            names.push_back(f->Name.GetText());
        return names;
    }

    Map map;
    std::string lastLine;
};

TEST_F(VectorBlockTest, SubBlocksAndFieldAttributesRoundTrip)
{
    WriteTextFile(Path("roads.map"), "A,B,C\n3\n");
    FakeVector layer;
    ASSERT_TRUE(ReadBlock(layer,
        "\t\tName=Roads\n\t\tSource=roads.map\n"
        "\t\tBegin Class\n\t\t\tValue=1\n\t\t\tLabel=Main\n\t\tEnd Class\n"
        "\t\tBegin SelectExpr\n\t\t\tName=big\n\t\t\tExpr=A > 1\n\t\tEnd SelectExpr\n"
        "\t\tBegin Legend\n\t\t\tName=skipped\n\t\tEnd Legend\n"
        "\t\tScaleMax=5000\n"
        "\t\tBegin Relation\n\t\t\tName=r\n\t\t\tField=A\n\t\t\tJoinLayer=x\n\t\t\tJoinField=B\n"
        "\t\t\tCaseSensitive=2\n\t\tEnd Relation\n"
        "\t\tBegin Field\n\t\t\tName=B\n\t\t\tType=Bool\n\t\t\tWidth=1\n\t\t\tAlias=Bee\n\t\t\tSearchable=yes\n"
        "\t\t\tReadOnly=2\n\t\t\tRequired=1\n\t\t\tGroupIcon=1005\n\t\tEnd Field\n"
        "\t\tBegin Field\n\t\t\tName=A\n\t\t\tType=document/media\n\t\t\tWidth=12\n\t\tEnd Field\n"
        "\t\tBegin Field\n\t\t\tName=D\n\t\t\tType=Integer\n\t\tEnd Field\n"
        "\tEnd VectorMap\n"));
    EXPECT_EQ(lastLine, "\tEnd VectorMap");
    EXPECT_EQ(layer.loads, 1);
    EXPECT_DOUBLE_EQ(layer.ScaleMax.GetReal(), 5000);
    ASSERT_EQ(layer.classes.GetCount(), 1);
    EXPECT_STREQ(layer.classes[0]->Label.GetText(), "Main");
    ASSERT_EQ(layer.savedExpressions.GetCount(), 1);
    EXPECT_STREQ(layer.savedExpressions[0].Expr.GetText(), "A > 1");
    ASSERT_EQ(layer.relations.GetCount(), 1);
    EXPECT_TRUE(layer.relations[0].CaseSensitive);

    // Block order first, then the data file's other fields; D added.
    EXPECT_EQ(FieldNames(layer), (std::vector<std::string>{"B", "A", "D", "C"}));
    Field* b = layer.table.fields[0];
    EXPECT_EQ(b->Type, ValueBool);
    EXPECT_STREQ(b->Alias.GetText(), "Bee");
    EXPECT_EQ(b->Searchable, 0);
    EXPECT_EQ(b->ReadOnly, 0);
    EXPECT_EQ(b->Required, 1);
    EXPECT_EQ(b->GroupIcon, 1005);
    EXPECT_EQ(layer.table.fields[1]->Type, ValueDocument);
    EXPECT_EQ(layer.table.fields[3]->Searchable, 1);
    // The records followed their fields.
    Record record;
    layer.table.Populate(record);
    ASSERT_TRUE(layer.table.GetRecord(2, record, true, nullptr));
    EXPECT_STREQ(record.GetText(1), "A2");
    EXPECT_STREQ(record.GetText(3), "C2");

    // Written and read again: the same block text.
    File out;
    ASSERT_TRUE(CreateText(out, Path("again.rvp")));
    ASSERT_TRUE(layer.SaveProject(&out, 2, 0));
    out.WriteLine("\tEnd VectorMap");
    out.Close();
    std::string first = ReadTextFile(Path("again.rvp"));
    EXPECT_NE(first.find("\t\tBegin Expression\r\n\t\t\tName=big\r\n"), std::string::npos);
    EXPECT_EQ(first.find("Legend"), std::string::npos);
    FakeVector second;
    second.parent = &map;
    File in;
    ASSERT_TRUE(OpenText(in, Path("again.rvp")));
    String line;
    ASSERT_TRUE(second.LoadProject(&in, &line, 0));
    in.Close();
    File out2;
    ASSERT_TRUE(CreateText(out2, Path("again2.rvp")));
    ASSERT_TRUE(second.SaveProject(&out2, 2, 0));
    out2.WriteLine("\tEnd VectorMap");
    out2.Close();
    EXPECT_EQ(ReadTextFile(Path("again2.rvp")), first);
}

TEST_F(VectorBlockTest, CloudLayerDropsUnnamedFieldsButKeepsAllWhenNoneNamed)
{
    WriteTextFile(Path("c.map"), "A,B,RVACTION,C\n1\n");
    FakeVector named;
    ASSERT_TRUE(ReadBlock(named,
        "\t\tSource=c.map\n\t\tBegin Field\n\t\t\tName=B\n\t\tEnd Field\n"
        "\t\tBegin Field\n\t\t\tName=A\n\t\tEnd Field\n\t\tBegin Field\n\t\t\tName=RVACTION\n\t\tEnd Field\n"
        "\tEnd VectorMap\n"));
    EXPECT_EQ(FieldNames(named), (std::vector<std::string>{"B", "A", "RVACTION"}));
    EXPECT_EQ(named.table.actionField, 2);

    FakeVector none;
    ASSERT_TRUE(ReadBlock(none, "\t\tSource=c.map\n\tEnd VectorMap\n"));
    EXPECT_EQ(none.table.GetFieldCount(), 4);
}

TEST_F(VectorBlockTest, CoordinateFieldsAndPrecision)
{
    WriteTextFile(Path("t.map"), "A,B,C,D\n0\n");
    const struct {
        const char* keys;
        int x, y, z, precision;
    } cases[] = {
        {"XPosField=3\nYPosField=4\nZPosField=5\nGeomDec=0\n", 1, 2, 3, 0},
        // The property refuses 14 and keeps its 3.
        {"XPosField=3\nYPosField=4\nZPosField=9\nGeomDec=14\n", 1, 2, -1, 3},
        {"XPosField=3\nYPosField=9\n", -1, -1, -1, 3},
        {"XPosField=1\nYPosField=4\n", -1, -1, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        FakeVector layer;
        ASSERT_TRUE(ReadBlock(layer, std::string("Source=t.map\n") + c.keys + "End VectorMap\n"));
        EXPECT_EQ(layer.table.xField, c.x);
        EXPECT_EQ(layer.table.yField, c.y);
        EXPECT_EQ(layer.table.zField, c.z);
        EXPECT_EQ(layer.table.precision, c.precision);
    }
}

TEST_F(VectorBlockTest, FailuresOfTheBlock)
{
    WriteTextFile(Path("f.map"), "A\n0\n");
    const char* bodies[] = {
        "Source=f.map\nBegin Class\nValue=1\n",             // class reaches the end of the file
        "Source=f.map\nBegin Field\nName=A\n",              // field block never closed
        "Source=f.map\nBegin Class\nValue=1\nBegin Field\n", // class stops at a Begin line
        "Name=x\n",                                          // no End line at all
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        FakeVector layer;
        EXPECT_FALSE(ReadBlock(layer, body));
    }
    FakeVector::failLoad = true;
    FakeVector layer;
    EXPECT_FALSE(ReadBlock(layer, "Source=f.map\nEnd VectorMap\n"));
    FakeVector::failLoad = false;
    FakeVector missing;
    EXPECT_TRUE(ReadBlock(missing, "Source=gone.map\nEnd VectorMap\n"));
    EXPECT_EQ(missing.loads, 0);
}

TEST_F(VectorBlockTest, TemplateAndUploadedLayersTakeTheirFieldsFromTheBlock)
{
    FakeVector layer;
    ASSERT_TRUE(ReadBlock(layer,
        "Source=C:/Old/Data/roads.map\nTemplateLayer=2\nBegin Field\nName=Kind\nType=String\nWidth=20\nEnd Field\n"
        "End VectorMap\n",
        1));
    EXPECT_EQ(std::string(layer.Source.GetText()), Path("roads.map"));
    EXPECT_EQ(layer.geomType, 2);
    EXPECT_EQ(layer.loads, 0);
    EXPECT_EQ(FieldNames(layer), (std::vector<std::string>{"Kind"}));

    // A layer uploaded with a new cloud project writes its empty data file,
    // inside the project folder even when the text names a path elsewhere.
    FakeVector uploaded;
    UploadedLayerIds().Clear();
    UploadedLayerIds().Add(String("ABC-1"));
    std::filesystem::create_directories(Path("inner"));
    WriteTextFile(Path("outside.map"), "keep me");
    ProjectTest::TearDown();
    ProjectTest::SetUp();
    std::filesystem::create_directories(Path("proj"));
    WriteTextFile(Path("outside.map"), "keep me");
    WriteTextFile(Path("proj/p.rvp"),
        "ID=abc-1\nSource=../outside.map\nBegin Field\nName=N\nEnd Field\nEnd VectorMap\n");
    File file;
    ASSERT_TRUE(OpenText(file, Path("proj/p.rvp")));
    String line;
    uploaded.parent = &map;
    ASSERT_TRUE(uploaded.LoadProject(&file, &line, 2));
    EXPECT_EQ(uploaded.saves, 1);
    EXPECT_EQ(std::string(uploaded.Source.GetText()), Path("proj/outside.map"));
    EXPECT_EQ(ReadTextFile(Path("outside.map")), "keep me");
    UploadedLayerIds().Clear();
}

} // namespace
