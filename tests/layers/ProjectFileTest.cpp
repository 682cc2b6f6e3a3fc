// The project file: frame, layer blocks, edit layers, modes, the private
// group file, safe saving and hostile input.
#include "ProjectTestSupport.h"

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <fstream>
#include <sstream>
#include "support/NewestLog.h"

namespace {

using TestFiles::RunCommand;

class ProjectFileTest : public ProjectTest {
protected:
    // A map with a vector layer A, a group G holding a raster R and a
    // subgroup S with a table T, and a private group holding P.
    void BuildTree(Map& map)
    {
        WriteTextFile(Path("a.map"), "X,Y\n2\n");
        WriteTextFile(Path("t.tab"), "K\n1\n");
        WriteTextFile(Path("p.map"), "Q\n0\n");
        map.Name.SetText("Sample");
        map.projection.SetDefault();
        auto* a = new FakeVector();
        a->Name.SetText("A");
        a->Source.SetText(Path("a.map").c_str());
        a->Edit.SetInt(1);
        a->geomType = 1;
        a->Load(nullptr);
        map.Append(a);
        auto* g = new LayerGroup();
        g->Name.SetText("G");
        auto* r = new FakeRaster();
        r->Name.SetText("R");
        g->Append(r);
        auto* s = new LayerGroup();
        s->Name.SetText("S");
        auto* t = new FakeVector();
        t->type = TypeTableTab;
        t->Name.SetText("T");
        t->Source.SetText(Path("t.tab").c_str());
        t->Load(nullptr);
        s->Append(t);
        g->Append(s);
        map.Append(g);
        auto* privateGroup = new LayerGroup();
        privateGroup->type = TypeLayerGroupPrivate;
        privateGroup->Name.SetText("Mine");
        auto* p = new FakeVector();
        p->Name.SetText("P");
        p->Source.SetText(Path("p.map").c_str());
        p->Load(nullptr);
        privateGroup->Append(p);
        map.Append(privateGroup);
        SetDrawLayer(a);
        SetInfoLayer(r);
    }

    bool Load(Map& map, const std::string& path, int mode = 0, int* records = nullptr, int* layers = nullptr)
    {
        int r = 0;
        int l = 0;
        return map.LoadProject(path.c_str(), records ? records : &r, layers ? layers : &l, mode);
    }

    // A project whose tree is the given lines, with a projection block.
    std::string Project(const std::string& tree, const std::string& tail = "")
    {
        return "Begin Project\r\n\tName=P\r\n" + tree + "\tBegin Projection\r\n\tEnd Projection\r\n" + tail
            + "End Project\r\n";
    }
};

TEST_F(ProjectFileTest, MultiLevelProjectRoundTripsByteForByte)
{
    std::string first;
    {
        Map map;
        BuildTree(map);
        ASSERT_TRUE(map.SaveProject(Path("p.rvp").c_str(), 0));
        first = ReadTextFile(Path("p.rvp"));
    }
    EXPECT_EQ(first.rfind("\xEF\xBB\xBF" "Begin Project\r\n", 0), 0u);
    std::string kind = RunCommand("file -b '" + Path("p.rvp") + "'");
    EXPECT_NE(kind.find("BOM"), std::string::npos) << kind;
    EXPECT_NE(kind.find("CRLF"), std::string::npos) << kind;
    // The group blocks as the tree nests them.
    for (const char* piece : {"\r\n\tBegin VectorMap\r\n\t\tID=", "\r\n\tEnd VectorMap\r\n\tBegin LayerGroup\r\n\t\tID=",
             "\r\n\t\tBegin RasterTif\r\n\t\t\tID=", "\r\n\t\tEnd RasterTif\r\n\t\tBegin LayerGroup\r\n",
             "\r\n\t\t\tBegin TableTab\r\n", "\r\n\t\tSource=a.map\r\n", "\t\tDrawLayer=A\r\n\t\tInfoLayer=R\r\n"}) {
        EXPECT_NE(first.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(first.find("Mine"), std::string::npos);
    std::string privateText = ReadTextFile(Path("PRIVATE/layers.rvpriv"));
    EXPECT_EQ(privateText.rfind("\xEF\xBB\xBF" "Begin LayerGroupPrivate\r\n", 0), 0u);
    EXPECT_NE(privateText.find("\t\tSource=p.map\r\n"), std::string::npos) << privateText;

    ClearEditLayers();
    Map again;
    ASSERT_TRUE(Load(again, Path("p.rvp")));
    EXPECT_EQ(CurrentProjectPath().GetText(), Path("p.rvp"));
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_STREQ(again.FindLayer("t")->Name.GetText(), "T");
    EXPECT_EQ(again.FindLayer("T")->parent->parent, again.GetAt(1));
    EXPECT_EQ(EditLayers().drawLayer, again.FindLayer("A"));
    EXPECT_EQ(EditLayers().infoLayer, again.FindLayer("R"));
    ASSERT_NE(again.GetPrivateGroup(), nullptr);
    EXPECT_EQ(again.GetPrivateGroup()->GetCount(), 1);
    EXPECT_EQ(std::string(static_cast<FakeVector*>(again.GetPrivateGroup()->GetAt(0))->Source.GetText()),
        Path("p.map"));
    ASSERT_TRUE(again.SaveProject(Path("p.rvp").c_str(), 0));
    EXPECT_EQ(ReadTextFile(Path("p.rvp")), first);
    EXPECT_EQ(ReadTextFile(Path("PRIVATE/layers.rvpriv")), privateText);
}

TEST_F(ProjectFileTest, FirstLineAndEncodings)
{
    const struct {
        std::string text;
        bool opens;
    } cases[] = {
        {Project(""), true},
        {"begin project\r\n\tName=P\r\nEnd Project\r\n", true},
        {"Begin Job\nName=P\nEnd Project\n", true},
        {"\xEF\xBB\xBF" "Begin Project\r\nEnd Project\r\n", true},
        {"Begin Project \r\nEnd Project\r\n", false},
        {"", false},
        {"Begin Project\r\n\tName=P\r\n", false}, // the tree never closes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteTextFile(Path("h.rvp"), c.text);
        Map map;
        EXPECT_EQ(Load(map, Path("h.rvp")), c.opens);
    }

    // The same project as UTF-16 little-endian, converted by iconv.
    WriteTextFile(Path("u8.rvp"), Project("\tBegin VectorMap\r\n\t\tName=Út\r\n\tEnd VectorMap\r\n"));
    std::string converted = RunCommand("printf '\\377\\376' > '" + Path("u16.rvp") + "' && iconv -f UTF-8 -t UTF-16LE '"
        + Path("u8.rvp") + "' >> '" + Path("u16.rvp") + "' && echo ok");
    ASSERT_EQ(converted, "ok\n");
    Map wide;
    ASSERT_TRUE(Load(wide, Path("u16.rvp")));
    ASSERT_NE(wide.FindLayer("ÚT"), nullptr);
    EXPECT_STREQ(wide.Name.GetText(), "P");

    // One byte short: an odd length ends the last unit early, never a crash.
    std::string bytes = ReadTextFile(Path("u16.rvp"));
    WriteTextFile(Path("odd.rvp"), bytes.substr(0, bytes.size() - 1));
    Map odd;
    Load(odd, Path("odd.rvp"));
}

TEST_F(ProjectFileTest, ProjectionBlockAndMapKeys)
{
    WriteTextFile(Path("none.rvp"), "Begin Project\r\n\tGeomDec=3\r\n\tScale=0\r\n\tEast=30000000\r\nEnd Project\r\n");
    Map plain;
    ASSERT_TRUE(Load(plain, Path("none.rvp")));
    EXPECT_EQ(plain.projection.grid.gridId, 3623);
    EXPECT_DOUBLE_EQ(plain.Scale.GetReal(), 100000);
    EXPECT_DOUBLE_EQ(plain.East.GetReal(), 0);
    EXPECT_EQ(plain.GeomDec.GetInt(), 3);

    const struct {
        const char* geomDec;
        int expected;
    } decimals[] = {{"3", 8}, {"10", 10}};
    for (const auto& d : decimals) {
        WriteTextFile(Path("geo.rvp"), std::string("Begin Project\r\n\tGeomDec=") + d.geomDec
            + "\r\n\tBegin Projection\r\n\t\tGridId=1\r\n\t\tType=GEO\r\n\tEnd Projection\r\nEnd Project\r\n");
        Map geo;
        ASSERT_TRUE(Load(geo, Path("geo.rvp")));
        ASSERT_EQ(geo.projection.grid.projectionType, ProjGeographic);
        EXPECT_EQ(geo.GeomDec.GetInt(), d.expected);
    }

    CurrentProjectPath().Set("/old/path.rvp");
    const char* broken[] = {
        "Begin Project\r\n\tBegin Projection\r\n\t\tGridId=1\r\n",
        "Begin Project\r\n\tBegin Projection\r\n\t\tGridId=1\r\n\tBegin Other\r\nEnd Project\r\n",
    };
    for (const char* text : broken) {
        WriteTextFile(Path("bad.rvp"), text);
        Map map;
        EXPECT_FALSE(Load(map, Path("bad.rvp")));
    }
    EXPECT_STREQ(CurrentProjectPath().GetText(), "/old/path.rvp");

    // A garbage projection block loads with whatever the grid makes of it.
    WriteTextFile(Path("junk.rvp"), "Begin Project\r\n\tBegin Projection\r\n\t\tType=%%%\r\n\t\tLon0=x\r\n"
                                    "\t\tSemiMajorAxis=-5\r\n\t\tnoequals\r\n\tEnd Projection\r\nEnd Project\r\n");
    Map junk;
    Load(junk, Path("junk.rvp"));
}

TEST_F(ProjectFileTest, EditLayerAssignments)
{
    WriteTextFile(Path("a.map"), "X\n0\n");
    std::string tree = "\tBegin VectorMap\r\n\t\tName=Draw\r\n\t\tEdit=1\r\n\t\tSource=a.map\r\n\tEnd VectorMap\r\n"
                       "\tBegin VectorMap\r\n\t\tName=Locked\r\n\t\tEdit=0\r\n\tEnd VectorMap\r\n"
                       "\tBegin RasterTif\r\n\t\tName=Img\r\n\tEnd RasterTif\r\n";
    std::string edits = "\tBegin EditLayers\r\n\t\tDrawLayer=draw\r\n\t\tSurveyLayer=Locked\r\n"
                        "\t\tGisLayer=Nowhere\r\n\t\tRasterLayer=Draw\r\n\t\tInfoLayer=\"Img\"\r\n"
                        "\t\tCoGoLayer\r\n\tEnd EditLayers\r\n";
    WriteTextFile(Path("e.rvp"), Project(tree, edits));
    Map map;
    ASSERT_TRUE(Load(map, Path("e.rvp")));
    EXPECT_EQ(EditLayers().drawLayer, map.FindLayer("Draw"));
    EXPECT_EQ(EditLayers().surveyLayer, nullptr);
    EXPECT_EQ(EditLayers().gisLayer, nullptr);
    EXPECT_EQ(EditLayers().rasterLayer, nullptr);
    EXPECT_EQ(EditLayers().infoLayer, map.FindLayer("Img"));

    // Without a projection block the line after the tree is not looked at.
    ClearEditLayers();
    WriteTextFile(Path("n.rvp"), "Begin Project\r\n" + tree + edits + "End Project\r\n");
    Map second;
    Load(second, Path("n.rvp"));
    EXPECT_EQ(EditLayers().drawLayer, nullptr);
}

// A project written by hand may put layers after its projection block:
// they are in the tree, and the edit layers may name them; an unknown block
// there fails the load as it does before the projection.
TEST_F(ProjectFileTest, LayersAfterTheProjectionBlock)
{
    WriteTextFile(Path("a.map"), "X\n0\n");
    const std::string before = "\tBegin VectorMap\r\n\t\tName=First\r\n\tEnd VectorMap\r\n";
    const std::string after = "\tBegin VectorMap\r\n\t\tName=Late\r\n\t\tEdit=1\r\n\t\tSource=a.map\r\n"
                              "\tEnd VectorMap\r\n\tBegin RasterTif\r\n\t\tName=Img\r\n\tEnd RasterTif\r\n";
    const std::string edits = "\tBegin EditLayers\r\n\t\tDrawLayer=Late\r\n\tEnd EditLayers\r\n";
    WriteTextFile(Path("late.rvp"), Project(before, after + edits));
    Map map;
    ASSERT_TRUE(Load(map, Path("late.rvp")));
    ASSERT_EQ(map.GetCount(), 3);
    EXPECT_NE(map.FindLayer("First"), nullptr);
    EXPECT_NE(map.FindLayer("Img"), nullptr);
    EXPECT_EQ(EditLayers().drawLayer, map.FindLayer("Late"));

    ClearEditLayers();
    WriteTextFile(Path("unknown.rvp"), Project(before, after + "\tBegin Nothing\r\n\tEnd Nothing\r\n"));
    Map broken;
    EXPECT_FALSE(Load(broken, Path("unknown.rvp")));
}

// Names that differ only in letter case: the one written exactly is taken,
// whatever comes first in the tree.
TEST_F(ProjectFileTest, EditLayersPreferTheExactName)
{
    std::string tree = "\tBegin VectorMap\r\n\t\tName=T\r\n\t\tEdit=0\r\n\tEnd VectorMap\r\n"
                       "\tBegin VectorMap\r\n\t\tName=t\r\n\t\tEdit=1\r\n\tEnd VectorMap\r\n"
                       "\tBegin VectorMap\r\n\t\tName=g\r\n\t\tEdit=1\r\n\tEnd VectorMap\r\n"
                       "\tBegin VectorMap\r\n\t\tName=G\r\n\t\tEdit=1\r\n\tEnd VectorMap\r\n";
    std::string edits = "\tBegin EditLayers\r\n\t\tDrawLayer=t\r\n\t\tSurveyLayer=T\r\n"
                        "\t\tGisLayer=G\r\n\t\tCoGoLayer=G\r\n\tEnd EditLayers\r\n";
    WriteTextFile(Path("case.rvp"), Project(tree, edits));
    Map map;
    ASSERT_TRUE(Load(map, Path("case.rvp")));
    ASSERT_EQ(map.GetCount(), 4);
    EXPECT_EQ(EditLayers().drawLayer, map.GetAt(1));
    EXPECT_EQ(EditLayers().surveyLayer, nullptr); // "T" is not editable
    EXPECT_EQ(EditLayers().gisLayer, map.GetAt(3));
    EXPECT_EQ(EditLayers().cogoLayer, map.GetAt(3));
}

TEST_F(ProjectFileTest, FailureTableOfTheLayerBlocks)
{
    WriteTextFile(Path("exists.map"), "X\n0\n");
    FakeVector::failLoad = true;
    std::string tree = "\tBegin VectorMap\r\n\t\tName=Broken\r\n\t\tSource=exists.map\r\n\tEnd VectorMap\r\n"
                       "\tBegin VectorMap\r\n\t\tName=Gone\r\n\t\tSource=gone.map\r\n\tEnd VectorMap\r\n"
                       "\tBegin vectormap\r\n\t\tName=Last\r\n\tEnd VectorMap\r\n";
    WriteTextFile(Path("f.rvp"), Project(tree));
    Map map;
    LogWatch log;
    EXPECT_TRUE(Load(map, Path("f.rvp")));
    FakeVector::failLoad = false;
    EXPECT_EQ(log.Count("Layer's loading failed!"), 1);
    EXPECT_EQ(map.FindLayer("Broken"), nullptr);
    EXPECT_NE(map.FindLayer("Gone"), nullptr);
    EXPECT_NE(map.FindLayer("Last"), nullptr);

    // An unknown keyword inside a subgroup fails the whole read.
    WriteTextFile(Path("v.rvp"),
        Project("\tBegin LayerGroup\r\n\t\tBegin LayerVector\r\n\t\tEnd LayerVector\r\n\tEnd LayerGroup\r\n"));
    Map bad;
    EXPECT_FALSE(Load(bad, Path("v.rvp")));
}

TEST_F(ProjectFileTest, TemplateModes)
{
    Map map;
    BuildTree(map);
    map.LastRefreshTime.SetReal(100);
    map.OwnerUser.SetText("anna");
    CurrentProjectPath().Set(Path("p.rvp").c_str());
    ASSERT_TRUE(map.SaveProject(Path("tpl.rvp").c_str(), 1));
    std::string text = ReadTextFile(Path("tpl.rvp"));
    EXPECT_NE(text.find("\r\n\tID=\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\tOwnerUser=\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\tLastRefreshTime=0\r\n"), std::string::npos);
    // The editable layer inside the project folder became a template layer.
    EXPECT_NE(text.find("\t\tTemplateLayer=1\r\n"), std::string::npos);
    EXPECT_EQ(static_cast<FakeVector*>(map.FindLayer("A"))->TemplateLayer.GetInt(), 0);

    std::filesystem::create_directories(Path("new"));
    std::filesystem::copy_file(Path("tpl.rvp"), Path("new/n.rvp"));
    Map created;
    int records = -1;
    int layers = -1;
    ASSERT_TRUE(Load(created, Path("new/n.rvp"), 1, &records, &layers));
    EXPECT_EQ(records, 0);
    EXPECT_EQ(layers, 0);
    auto* a = static_cast<FakeVector*>(created.FindLayer("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->TemplateLayer.GetInt(), 0);
    EXPECT_EQ(a->saves, 1);
    EXPECT_EQ(std::string(a->Source.GetText()), Path("new/a.map"));
    EXPECT_TRUE(std::filesystem::exists(Path("new/a.map")));
    EXPECT_DOUBLE_EQ(created.LastRefreshTime.GetReal(), 0);
    EXPECT_FALSE(CloudProjectOpen());
}

TEST_F(ProjectFileTest, FailedSaveLeavesTheOldProject)
{
    Map map;
    BuildTree(map);
    ASSERT_TRUE(map.SaveProject(Path("p.rvp").c_str(), 0));
    std::string old = ReadTextFile(Path("p.rvp"));
    map.Name.SetText("Changed");
    // The temporary file cannot be made (a folder stands in its place): the
    // save fails before the project is touched.
    std::filesystem::create_directories(Path("p.rvp.tmp"));
    LogWatch log;
    EXPECT_FALSE(map.SaveProject(Path("p.rvp").c_str(), 0));
    EXPECT_EQ(log.Count("Project's saving failed!"), 1);
    EXPECT_EQ(ReadTextFile(Path("p.rvp")), old);
    // A full disk: the first write of the buffer fails.
    std::filesystem::remove_all(Path("p.rvp.tmp"));
    File::FailNth(File::FaultWrite, 1);
    EXPECT_FALSE(map.SaveProject(Path("p.rvp").c_str(), 0));
    File::ClearFaults();
    EXPECT_EQ(ReadTextFile(Path("p.rvp")), old);
    EXPECT_FALSE(std::filesystem::exists(Path("p.rvp.tmp")));
}

TEST_F(ProjectFileTest, CloudStateCountsAndOwner)
{
    Map map;
    map.LastRefreshTime.SetReal(10);
    EXPECT_TRUE(map.CountCloudChanges());
    auto* layer = new FakeVector();
    layer->LastRefreshTime.SetReal(5);
    layer->table.AddField("RVACTION", ValueString, 1, 0, WriteLoad, nullptr, false);
    Record record;
    layer->table.Populate(record);
    for (const char* action : {"U", "u", "O", "D"}) {
        record.SetText(0, action);
        layer->table.AddRecord(record, WriteLoad);
    }
    layer->table.slots[3].flags |= RecordDeleted;
    map.Append(layer);
    ASSERT_TRUE(map.CountCloudChanges());
    EXPECT_EQ(map.GetChangedRecords(), 2);
    EXPECT_EQ(map.GetChangedLayers(), 1);
    map.LastRefreshTime.SetReal(0);
    EXPECT_FALSE(map.CountCloudChanges());
    EXPECT_EQ(map.GetChangedRecords(), 0);

    core.cloudUser = "bob";
    for (const char* owner : {"Bob", "anna", ""}) {
        WriteTextFile(Path("c.rvp"), Project(std::string("\tLastRefreshTime=12\r\n\tOwnerUser=") + owner + "\r\n"));
        Map cloud;
        ASSERT_TRUE(Load(cloud, Path("c.rvp")));
        EXPECT_TRUE(CloudProjectOpen());
        EXPECT_EQ(ProjectOwner(), std::string(owner) == "Bob") << owner;
    }
}

// A data file deleted behind the project's back costs no format the rest of
// the project: the layer keeps its place and block, unloaded, and the layer
// after it opens once.
TEST_F(ProjectFileTest, MissingDataKeepsItsLayerInEveryFormat)
{
    WriteTextFile(Path("after.map"), "K\n2\n");
    for (const char* keyword : {"VectorMap", "VectorGeoJson", "TableTab"}) {
        SCOPED_TRACE(keyword);
        const std::string block = std::string("\tBegin ") + keyword + "\r\n\t\tName=Gone\r\n\t\tSource=gone.dat\r\n"
            + "\t\tBegin Field\r\n\t\t\tName=KEEP\r\n\t\tEnd Field\r\n\tEnd " + keyword + "\r\n";
        WriteTextFile(Path("g.rvp"),
            Project(block + "\tBegin VectorMap\r\n\t\tName=After\r\n\t\tSource=after.map\r\n\tEnd VectorMap\r\n"));
        CurrentProjectPath().Set("");
        LogWatch log;
        Map map;
        ASSERT_TRUE(Load(map, Path("g.rvp")));
        EXPECT_EQ(CurrentProjectPath().GetText(), Path("g.rvp"));
        EXPECT_EQ(log.Count("Layer's loading failed!"), 0);
        auto* gone = dynamic_cast<FakeVector*>(map.FindLayer("Gone"));
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->loads, 0);
        EXPECT_EQ(gone->table.FindField("KEEP"), 0);
        auto* after = dynamic_cast<FakeVector*>(map.FindLayer("After"));
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->loads, 1);
        EXPECT_EQ(after->table.GetRecordCount(), 2);
        ASSERT_TRUE(map.SaveProject(Path("again.rvp").c_str(), 0));
        EXPECT_NE(ReadTextFile(Path("again.rvp")).find("\t\tName=Gone\r\n"), std::string::npos);
    }
}

TEST_F(ProjectFileTest, HostileProjectTexts)
{
    Map source;
    BuildTree(source);
    ASSERT_TRUE(source.SaveProject(Path("full.rvp").c_str(), 0));
    std::string full = ReadTextFile(Path("full.rvp"));
    // Cut after every line within the tree and the projection: false (a
    // loaded map would be saved back over the project with its tail
    // missing). The edit-layer block may end early.
    size_t treeEnd = full.find("End Projection");
    ASSERT_NE(treeEnd, std::string::npos);
    for (size_t at = full.find('\n'); at < treeEnd; at = full.find('\n', at + 1)) {
        WriteTextFile(Path("cut.rvp"), full.substr(0, at + 1));
        Map map;
        EXPECT_FALSE(Load(map, Path("cut.rvp"))) << "cut after byte " << at;
    }
    // A layer block of a kind the program does not know stops the tree: the
    // load fails instead of answering success for the layers before it.
    WriteTextFile(Path("unknown.rvp"),
        Project("\tBegin VectorNotAClass\r\n\t\tName=X\r\n\tEnd VectorNotAClass\r\n\tBegin LayerGroup\r\n"
                "\t\tName=After\r\n\tEnd LayerGroup\r\n"));
    {
        LogWatch unknownLog;
        Map unknown;
        EXPECT_FALSE(Load(unknown, Path("unknown.rvp")));
        EXPECT_EQ(unknownLog.Count("Layer's loading failed!"), 1);
    }
    // Missing "End" lines and keys without "=".
    WriteTextFile(Path("ends.rvp"), "Begin Project\r\nnoequals\r\n\tBegin LayerGroup\r\n\t\tBegin VectorMap\r\n"
                                    "\t\tName\r\n\tBegin LayerGroup\r\n");
    Map ends;
    EXPECT_FALSE(Load(ends, Path("ends.rvp")));

    // Groups nested far too deep are refused, not recursed into.
    {
        std::ofstream out(Path("deep.rvp"), std::ios::binary);
        out << "Begin Project\r\n";
        for (int k = 0; k < 100000; ++k)
            out << "Begin LayerGroup\r\n";
        for (int k = 0; k < 100000; ++k)
            out << "End LayerGroup\r\n";
        out << "End Project\r\n";
    }
    LogWatch log;
    Map deep;
    EXPECT_FALSE(Load(deep, Path("deep.rvp")));
    EXPECT_EQ(log.Count("Layer's loading failed!"), 1);
}

int MessageCount()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    return GetLogEntries().GetCount();
}

// The line (from 1) holding byte at of text, counted here from the text.
int LineOfByte(const std::string& text, size_t at)
{
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

// A damaged project text fails its load with a message naming the file and
// the line (or byte) where reading stopped; the file is left as it was.
TEST_F(ProjectFileTest, DamagedProjectTextsSayTheFileAndWhereReadingStopped)
{
    const std::string head = "Begin Project\r\n\tName=P\r\n";
    const std::string layer = "\tBegin VectorMap\r\n\t\tName=A\r\n\t\tSource=a.map\r\n";
    const std::string nul = head + std::string("\tScale=5") + '\0' + '\0' + "000\r\nEnd Project\r\n";
    const struct {
        const char* name;
        std::string text; // empty with missing: no file at all
        bool missing;
        std::string title;
        std::string place; // after the path
    } cases[] = {
        {"missing", "", true, "File cannot be opened!", ""},
        {"empty", "", false, "File is damaged!", ", ends at line 1: no \"Begin Project\""},
        {"no head", "Begin Nothing\r\nEnd Nothing\r\n", false, "File is damaged!",
            ", line 1: no \"Begin Project\""},
        {"cut in a layer", head + layer, false, "File is damaged!",
            ", ends at line " + std::to_string(LineOfByte(head + layer, (head + layer).size() - 1))
                + ": a layer block"},
        {"cut in the projection", head + "\tBegin Projection\r\n", false, "File is damaged!",
            ", ends at line 3: the projection block"},
        {"zero bytes", nul, false, "File is damaged!",
            ", byte " + std::to_string(nul.find('\0')) + " (line 3) is 0"},
        {"unknown kind", head + "\tBegin VectorNotAClass\r\n\tEnd VectorNotAClass\r\nEnd Project\r\n", false,
            "Layer's loading failed!", ", line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string(c.name) + ".rvp");
        if (!c.missing)
            WriteTextFile(path, c.text);
        const int start = MessageCount();
        Map map;
        EXPECT_FALSE(Load(map, path));
        const std::string said = MessagesSince(start);
        EXPECT_NE(said.find(c.title + "|"), std::string::npos) << said;
        EXPECT_NE(said.find(path + c.place), std::string::npos) << said;
        if (!c.missing) {
            EXPECT_EQ(ReadTextFile(path), c.text);
        }
    }
}

TEST_F(ProjectFileTest, PrivateGroupComesBackAndADamagedOneWarns)
{
    {
        Map map;
        BuildTree(map);
        ASSERT_TRUE(map.SaveProject(Path("p.rvp").c_str(), 0));
    }
    // Saved and reopened twice: the private layers survive.
    for (int round = 0; round < 2; ++round) {
        Map map;
        ASSERT_TRUE(Load(map, Path("p.rvp")));
        ASSERT_NE(map.GetPrivateGroup(), nullptr);
        EXPECT_NE(map.GetPrivateGroup()->FindLayerSource(Path("p.map").c_str()), nullptr);
        ASSERT_TRUE(map.SaveProject(Path("p.rvp").c_str(), 0));
    }
    WriteTextFile(Path("PRIVATE/layers.rvpriv"), "\xEF\xBB\xBF" "Begin LayerGroupPrivate\r\n\tBegin VectorMap\r\n");
    LogWatch log;
    const int start = MessageCount();
    Map map;
    EXPECT_TRUE(Load(map, Path("p.rvp")));
    EXPECT_EQ(map.GetPrivateGroup(), nullptr);
    EXPECT_EQ(log.Count("Layer's loading failed!"), 1);
    // Cut in its second line: the file and that line are named.
    EXPECT_NE(MessagesSince(start).find(Path("PRIVATE/layers.rvpriv") + ", ends at line 2"), std::string::npos)
        << MessagesSince(start);
}

TEST_F(ProjectFileTest, ProjectPathFolderAndUploadCheck)
{
    Map map;
    String folder("unchanged");
    EXPECT_FALSE(map.GetProjectFolder(&folder));
    EXPECT_STREQ(folder.GetText(), "unchanged");
    WriteTextFile(Path("p.rvp"), "x");
    EXPECT_FALSE(map.SetProjectPath(Path("missing.rvp").c_str()));
    ASSERT_TRUE(map.SetProjectPath(Path("p.rvp").c_str()));
    ASSERT_TRUE(map.GetProjectFolder(&folder));
    EXPECT_EQ(std::string(folder.GetText()), Folder());
    CurrentProjectPath().Set("bare.rvp");
    ASSERT_TRUE(map.GetProjectFolder(&folder));
    EXPECT_STREQ(folder.GetText(), "");
    CurrentProjectPath().Set(Path("p.rvp").c_str());

    auto add = [&map](const char* name, const std::string& source, int edit, int code) {
        auto* layer = new FakeVector();
        layer->Name.SetText(name);
        layer->Source.SetText(source.c_str());
        layer->Edit.SetInt(edit);
        layer->type = code;
        map.Append(layer);
    };
    add("inside", Path("data/in.map"), 1, TypeVectorMap);
    add("wfs", "/elsewhere/w.map", 1, TypeVectorWFS);
    add("readonly", "/elsewhere/r.map", 0, TypeVectorMap);
    String out;
    EXPECT_TRUE(map.CheckCloudUploadPath(&out));
    add("outside", "/elsewhere/o.map", 1, TypeVectorMap);
    EXPECT_FALSE(map.CheckCloudUploadPath(&out));
    EXPECT_STREQ(out.GetText(), "/elsewhere/o.map");

    map.Erase("");
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_STREQ(map.Name.GetText(), "");
}

TEST_F(ProjectFileTest, EditLayersChosenOnlyFromASingleCandidate)
{
    Map map;
    auto* line = new FakeVector();
    line->geomType = 2;
    line->Edit.SetInt(1);
    map.Append(line);
    map.SetEditLayers();
    EXPECT_EQ(EditLayers().surveyLayer, line);
    EXPECT_EQ(EditLayers().drawLayer, line);
    EXPECT_EQ(EditLayers().gisLayer, line);
    EXPECT_EQ(EditLayers().cogoLayer, nullptr);

    ClearEditLayers();
    auto* table = new FakeVector();
    table->type = TypeTableTab;
    table->Edit.SetInt(1);
    map.Append(table);
    map.SetEditLayers();
    EXPECT_EQ(EditLayers().drawLayer, nullptr);
}

TEST_F(ProjectFileTest, NewMapDefaultsAndKeyOrder)
{
    Map map;
    Map other;
    EXPECT_NE(std::string(map.ID.GetText()), other.ID.GetText());
    EXPECT_STREQ(map.GetMapId(), map.ID.GetText());
    EXPECT_STREQ(map.Name.GetText(), "MapName");
    EXPECT_EQ(map.GeomDec.GetInt(), 3);
    EXPECT_EQ(map.Scalebar.GetInt(), 1);
    EXPECT_EQ(map.GridSwitch.GetInt(), 1);
    std::string keys;
    for (Property* p = map.GetProperties(); p; p = p->next)
        keys += std::string(p->name.GetText()) + " ";
    EXPECT_EQ(keys, "ID Name Source GeomDec Scale East North Scalebar Grid CdtFile BackColor LastRefreshTime "
                    "OwnerUser Parlagfu LogoUrl ");
    auto* child = new FakeVector();
    map.Append(child);
    EXPECT_EQ(child->GetGrid(), &map.projection.grid);
    EXPECT_STREQ(child->GetMapId(), map.ID.GetText());
}

// Values recorded by scripts/layers/record-root-bounds.sh with cs2cs.
class ShippedCatalogueTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        m_saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    }
    void TearDown() override
    {
        SetProjectionFolder(m_saved);
        ProjectTest::TearDown();
    }
    String m_saved;
};

TEST_F(ShippedCatalogueTest, ImportProjectionAndProjectedRootBounds)
{
    std::ifstream in(RAVOLIN_TEST_DATA "/layers/root_bounds.txt");
    std::string row;
    int checked = 0;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#')
            continue;
        std::istringstream fields(row);
        int id = 0;
        double expected[4];
        fields >> id >> expected[0] >> expected[1] >> expected[2] >> expected[3];
        SCOPED_TRACE(id);
        Map map;
        if (id == 3816) {
            ASSERT_TRUE(map.SetImportProjection());
        } else {
            GridItem item;
            ASSERT_TRUE(Grid::FindById(id, item));
            ASSERT_TRUE(map.projection.grid.SetGridItem(item));
        }
        map.CalcBound(0);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(map.bound[k], expected[k], 1.0) << k;
        ++checked;
    }
    EXPECT_EQ(checked, 2);

    SetProjectionFolder((Folder() + "empty/").c_str());
    Map map;
    EXPECT_FALSE(map.SetImportProjection());
}

} // namespace
