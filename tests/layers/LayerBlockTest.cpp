// The common keys of a layer block: reading, writing and the path rules.
#include "layers/Layer.h"
#include "layers/LayerPaths.h"

#include "LayerTestSupport.h"
#include "features/CodeList.h"
#include "foundation/AppGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

// A layer that also carries the keys the map and the data layers own, so
// that every rule of the reader has a property to land in.
class BlockLayer : public Layer {
public:
    BlockLayer()
    {
        Locked.next = &Source;
        Source.DefineText(ValueFilePath, "", "Source", "Source", "", &CdtFile);
        CdtFile.DefineText(ValueFilePath, "", "CdtFile", "CdtFile", "", &OwnerUser);
        OwnerUser.DefineText(ValueString, "", "OwnerUser", "OwnerUser", "", &Scale);
        Scale.DefineReal(ValueReal, 5000, "Scale", "Scale", "", &East);
        East.DefineReal(ValueReal, 0, "East", "East", "", &North);
        North.DefineReal(ValueReal, 0, "North", "North", "", &LabelScaleMax);
        LabelScaleMax.DefineReal(ValueReal, 200000, "LabelScaleMax", "LabelScaleMax", "", nullptr);
    }

    Property Source;
    Property CdtFile;
    Property OwnerUser;
    Property Scale;
    Property East;
    Property North;
    Property LabelScaleMax;
};

// Answers from a table of paths instead of the disk and records what it
// was asked to create or load.
class FakeFiles : public LayerFileAccess {
public:
    int Exists(const char* path) override
    {
        auto hit = entries.find(path);
        return hit == entries.end() ? 0 : hit->second;
    }
    int MakeFolders(const char* path) override
    {
        created.insert(path);
        entries[path] = 2;
        return 1;
    }
    bool LoadCodeLists(const char* path) override
    {
        loaded.insert(path);
        return true;
    }

    std::map<std::string, int> entries;
    std::set<std::string> created;
    std::set<std::string> loaded;
};

class LayerBlockTest : public LayerFolderTest {
protected:
    // Reads block text (the lines inside a block) from a project file in the
    // test folder; the line that ended the common part is kept in line.
    bool Load(Layer& layer, const std::string& text, int mode = 0, const std::string& name = "project.rvp")
    {
        WriteTextFile(Path(name), text);
        File file;
        EXPECT_TRUE(OpenText(file, Path(name)));
        return layer.LoadProject(&file, &line, mode);
    }

    std::string Save(Layer& layer, int mode = 0, int indent = 2, const std::string& name = "saved.rvp")
    {
        File file;
        EXPECT_TRUE(CreateText(file, Path(name)));
        EXPECT_TRUE(layer.SaveProject(&file, indent, mode));
        EXPECT_TRUE(file.Close());
        return ReadTextFile(Path(name));
    }

    String line;
};

} // namespace

TEST_F(LayerBlockTest, KeysMatchWithoutCaseAndTheBlockEndStaysInLine)
{
    BlockLayer layer;
    EXPECT_TRUE(Load(layer, "Visible=0\r\n\tname=Roads\r\nEDIT = 1\r\nInfo\t=0\r\n  End VectorMap\r\nName=After\r\n"));
    EXPECT_EQ(layer.Visible.GetInt(), 0);
    EXPECT_EQ(TextOf(layer.Name), "Roads");
    // "EDIT = 1" leaves "= 1" as the value, which reads as no number.
    EXPECT_EQ(layer.Edit.GetInt(), 0);
    EXPECT_STREQ(line.GetText(), "  End VectorMap");

    BlockLayer nested;
    EXPECT_TRUE(Load(nested, "Name=A\nbegin Class\nName=B\n"));
    EXPECT_EQ(TextOf(nested.Name), "A");
    EXPECT_STREQ(line.GetText(), "begin Class");

    BlockLayer open;
    EXPECT_FALSE(Load(open, "Name=A\nVisible=0\n"));
    EXPECT_EQ(open.Visible.GetInt(), 0);
    EXPECT_FALSE(Load(open, ""));
}

TEST_F(LayerBlockTest, ScaleAndCoordinateClamps)
{
    const struct {
        const char* line;
        const char* key;
        double expected;
    } cases[] = {
        {"Scale=0.05", "Scale", 100000},
        {"Scale=2e9", "Scale", 100000},
        {"Scale=0.1", "Scale", 0.1},
        {"Scale=1e9", "Scale", 1e9},
        {"scale=abc", "Scale", 100000},
        {"Scale=1e999", "Scale", 100000},
        {"Scale=-1e999", "Scale", 100000},
        {"East=-20050000.001", "East", 0},
        {"East=-20050000", "East", -20050000},
        {"North=20050000", "North", 20050000},
        {"North=20050001", "North", 0},
        {"North=1e999", "North", 0},
        {"east=nan", "East", 0},
        {"East=12.5", "East", 12.5},
    };
    for (const auto& c : cases) {
        BlockLayer layer;
        layer.East.SetReal(7);
        layer.North.SetReal(7);
        Load(layer, std::string(c.line) + "\n");
        Property* p = layer.GetProperties();
        while (p && p->name != c.key)
            p = p->next;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetReal(), c.expected) << c.line;
    }
}

TEST_F(LayerBlockTest, GeomTypeAndLabelScale)
{
    const struct {
        const char* value;
        int geomType;
    } cases[] = {{"Point", 1}, {"line", 2}, {"Area", 3}, {"Multi", 4}, {"Raster", 16}, {"None", 0}, {"Polygon", 0},
        {"", 0}};
    for (const auto& c : cases) {
        BlockLayer layer;
        layer.geomType = 9;
        Load(layer, std::string("GeomType=") + c.value + "\n");
        EXPECT_EQ(layer.geomType, c.geomType) << c.value;
    }
    BlockLayer layer;
    Load(layer, "LabelScale=5000\n");
    EXPECT_EQ(layer.LabelScaleMax.GetReal(), 5000);
}

TEST_F(LayerBlockTest, BadLinesGiveDefaultsOrNullsAndNeverStopTheBlock)
{
    std::string longText(100 * 1024, 'x');
    BlockLayer layer;
    std::string text = "just some words\n"
                       "=\n"
                       "==3\n"
                       "NoSuchKey=1\n"
                       "ScaleMin=abc\n"
                       "ScaleMax=nan\n"
                       "LastRefreshTime=1e999\n"
                       "ExportGridEpsg=\n"
                       "CopyRight="
        + longText + "\n" + "Name=\xC3\x28\xFF broken\n" + "Locked=1\n";
    EXPECT_FALSE(Load(layer, text));
    EXPECT_EQ(layer.ScaleMin.GetReal(), 0);
    EXPECT_EQ(layer.ScaleMax.GetReal(), 0);
    EXPECT_EQ(layer.ExportGridEpsg.GetInt(), NoIntValue);
    EXPECT_EQ(TextOf(layer.CopyRight), longText);
    EXPECT_EQ(TextOf(layer.Name), "\xC3\x28\xFF broken");
    EXPECT_EQ(layer.Locked.GetInt(), 1);
    EXPECT_TRUE(layer.IsVisibleAtScale(1000));
}

TEST_F(LayerBlockTest, TemplateModeRenewsIdentityOnLoadAndBlanksItOnSave)
{
    BlockLayer layer;
    layer.ID.SetText("KEEP-ME");
    layer.LastRefreshTime.SetReal(123456);
    layer.OwnerUser.SetText("owner");
    std::string saved = Save(layer, 1, 1);
    EXPECT_NE(saved.find("\tID=\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tLastRefreshTime=0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tOwnerUser=\r\n"), std::string::npos);
    EXPECT_EQ(TextOf(layer.ID), "KEEP-ME");
    EXPECT_EQ(layer.LastRefreshTime.GetReal(), 123456);
    EXPECT_EQ(TextOf(layer.OwnerUser), "owner");

    BlockLayer loaded;
    std::string before = TextOf(loaded.ID);
    Load(loaded, "ID=FROM-FILE\nLastRefreshTime=99\nOwnerUser=someone\n", 1);
    EXPECT_NE(TextOf(loaded.ID), "FROM-FILE");
    EXPECT_NE(TextOf(loaded.ID), before);
    EXPECT_EQ(TextOf(loaded.ID).size(), 35u);
    EXPECT_EQ(loaded.LastRefreshTime.GetReal(), 0);
    EXPECT_EQ(TextOf(loaded.OwnerUser), "");

    BlockLayer ordinary;
    Load(ordinary, "ID=FROM-FILE\nLastRefreshTime=99\nOwnerUser=someone\n", 0);
    EXPECT_EQ(TextOf(ordinary.ID), "FROM-FILE");
    EXPECT_EQ(ordinary.LastRefreshTime.GetReal(), 99);
    EXPECT_EQ(TextOf(ordinary.OwnerUser), "someone");
}

TEST_F(LayerBlockTest, WrittenAndReadBackEqualPropertyByProperty)
{
    BlockLayer layer;
    layer.Visible.SetInt(0);
    layer.Name.SetText("Roads and = signs");
    layer.Edit.SetInt(1);
    layer.Platform.SetInt(2);
    layer.ExportGridEpsg.SetInt(23700);
    layer.ScaleMin.SetReal(1000.5);
    layer.ScaleMax.SetReal(NoRealValue);
    layer.LastRefreshTime.SetReal(3.9e9 + 0.25);
    layer.CopyRight.SetText("\xC2\xA9 \xC5\x90rs\xC3\xA9g");
    layer.Scale.SetReal(2500);
    layer.East.SetReal(-123.456);
    layer.geomType = 3;
    std::string saved = Save(layer);
    EXPECT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(saved.find("\t\tName=Roads and = signs\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\t\tScaleMax=\r\n"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - 17), "\t\tGeomType=Area\r\n");

    BlockLayer back;
    EXPECT_FALSE(Load(back, saved, 0, "saved.rvp"));
    ExpectSameChain(layer.GetProperties(), back.GetProperties());
    EXPECT_EQ(back.geomType, 3);

    // A plain layer's block as well.
    Layer plain;
    plain.Name.SetText("Plain");
    plain.geomType = 4;
    std::string plainText = Save(plain, 0, 0, "plain.rvp");
    Layer plainBack;
    Load(plainBack, plainText + "End Layer\n", 0, "plain.rvp");
    ExpectSameChain(plain.GetProperties(), plainBack.GetProperties());
    EXPECT_EQ(plainBack.geomType, 4);
}

TEST_F(LayerBlockTest, LineBreaksInsideValuesCannotForgeKeys)
{
    BlockLayer layer;
    layer.CopyRight.SetText("first\r\nEnd Layer\nLocked=1");
    std::string saved = Save(layer);
    BlockLayer back;
    EXPECT_FALSE(Load(back, saved));
    EXPECT_EQ(TextOf(back.CopyRight), "first  End Layer Locked=1");
    EXPECT_EQ(back.Locked.GetInt(), 0);
}

TEST_F(LayerBlockTest, SaveStopsAtTheFirstFailedWrite)
{
    BlockLayer layer;
    File closed;
    EXPECT_FALSE(layer.SaveProject(&closed, 0, 0));
    EXPECT_FALSE(layer.SaveProject(nullptr, 0, 0));
    EXPECT_FALSE(layer.LoadProject(nullptr, &line, 0));
}

// ---- Source and CdtFile on the disk

TEST_F(LayerBlockTest, SourceResolvesAgainstTheProjectFolder)
{
    WriteTextFile(Path("data/roads.map"), "x");
    WriteTextFile(Path("rivers.map"), "x");
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"data\\roads.map", Path("data/roads.map")}, // exists
        {"other/rivers.map", Path("rivers.map")}, // missing; its name beside the project exists
        {"lakes/lakes.map", Path("lakes/lakes.map")}, // missing everywhere
        {"./data/../data/roads.map", Path("./data/../data/roads.map")},
    };
    for (const auto& c : cases) {
        BlockLayer layer;
        Load(layer, std::string("Source=") + c.value + "\n");
        EXPECT_EQ(TextOf(layer.Source), c.expected) << c.value;
    }
    // The missing folders inside the project's folder are made.
    EXPECT_TRUE(std::filesystem::is_directory(Path("other")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("lakes")));

    for (const char* ignored : {"0", ""}) {
        BlockLayer layer;
        layer.Source.SetText("/kept.map");
        Load(layer, std::string("Source=") + ignored + "\n");
        EXPECT_EQ(TextOf(layer.Source), "/kept.map");
    }
}

TEST_F(LayerBlockTest, SourceNeverMakesFoldersOutsideTheProject)
{
    std::string outside = m_dir.string() + "_outside/deep/";
    std::filesystem::remove_all(m_dir.string() + "_outside");
    for (int mode : {0, 1}) {
        BlockLayer layer;
        Load(layer, "Source=" + outside + "roads.map\n", mode, "proj/project.rvp");
        EXPECT_EQ(TextOf(layer.Source), outside + "roads.map");
        BlockLayer up;
        Load(up, "Source=../up/roads.map\n", mode, "proj/project.rvp");
        EXPECT_EQ(TextOf(up.Source), Path("up/roads.map"));
        BlockLayer climbing;
        Load(climbing, "Source=data/../../climb/roads.map\n", mode, "proj/project.rvp");
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.string() + "_outside"));
    EXPECT_FALSE(std::filesystem::exists(Path("up")));
    EXPECT_FALSE(std::filesystem::exists(Path("climb")));
    EXPECT_FALSE(std::filesystem::exists(Path("proj/data")));
}

TEST_F(LayerBlockTest, CloudProjectKeepsItsFilesInItsFolder)
{
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"/etc/important.map", Path("proj/important.map")},
        {"..\\..\\victim.shp", Path("proj/victim.shp")},
        {"data/../../x.map", Path("proj/x.map")},
        {"data/roads.map", Path("proj/data/roads.map")},
    };
    for (const auto& c : cases) {
        BlockLayer layer;
        Load(layer, std::string("Source=") + c.value + "\n", 2, "proj/project.rvp");
        EXPECT_EQ(TextOf(layer.Source), c.expected) << c.value;
    }
    BlockLayer nameless;
    nameless.Source.SetText("kept");
    Load(nameless, "Source=../..\n", 2, "proj/project.rvp");
    EXPECT_EQ(TextOf(nameless.Source), "kept");
    EXPECT_TRUE(std::filesystem::is_directory(Path("proj/data")));
}

TEST_F(LayerBlockTest, SourceAndCdtFileAreWrittenRelative)
{
    BlockLayer layer;
    layer.Source.SetText(Path("data/roads.map").c_str());
    layer.CdtFile.SetText("0");
    std::string saved = Save(layer, 0, 1);
    EXPECT_NE(saved.find("\tSource=data/roads.map\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tCdtFile=0\r\n"), std::string::npos);

    layer.Source.SetText("");
    layer.CdtFile.SetText(Path("lists/general.cdt").c_str());
    std::filesystem::create_directories(Path("sub"));
    saved = Save(layer, 0, 1, "sub/saved.rvp");
    EXPECT_NE(saved.find("\tSource=\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tCdtFile=../lists/general.cdt\r\n"), std::string::npos);
}

TEST_F(LayerBlockTest, CdtFileLoadsTheCodeListsOrFallsBackToTheDataFolder)
{
    String savedRoot = DataRoot();
    SetDataRoot((Folder() + "root/").c_str());
    WriteTextFile(Path("lists/trees.cdt"), "#Species\n1\tOak\n2\tAsh\n");
    WriteTextFile(Path("root/general.cdt"), "#Kind\n1\tRoad\n");

    BlockLayer layer;
    Load(layer, "CdtFile=lists\\trees.cdt\n");
    EXPECT_EQ(TextOf(layer.CdtFile), Path("lists/trees.cdt"));
    EXPECT_NE(GetGlobalEnums().Find("Species"), nullptr);

    BlockLayer missing;
    Load(missing, "CdtFile=nowhere.cdt\n");
    EXPECT_EQ(TextOf(missing.CdtFile), Path("root/general.cdt"));
    EXPECT_NE(GetGlobalEnums().Find("Kind"), nullptr);

    // Neither the file nor the fallback can be read: the value stays.
    std::filesystem::remove(Path("root/general.cdt"));
    BlockLayer unreadable;
    unreadable.CdtFile.SetText("before");
    Load(unreadable, "CdtFile=nowhere.cdt\n");
    EXPECT_EQ(TextOf(unreadable.CdtFile), "before");

    // A file that is no code list.
    WriteTextFile(Path("photo.cdt"), std::string("\x89PNG\r\n\x1a\n\0\0garbage", 18));
    BlockLayer garbage;
    Load(garbage, "CdtFile=photo.cdt\n");

    BlockLayer ignored;
    ignored.CdtFile.SetText("before");
    Load(ignored, "CdtFile=0\n");
    EXPECT_EQ(TextOf(ignored.CdtFile), "before");
    GetGlobalEnums().Clear();
    SetDataRoot(savedRoot);
}

// ---- The path rules on Windows-style paths, as strings only

TEST(LayerPaths, SourceRulesOnDrivePaths)
{
    const struct {
        const char* value;
        int mode;
        std::vector<std::string> existing;
        const char* expected; // null: ignored
        std::vector<std::string> created;
    } cases[] = {
        {"data\\roads.map", 0, {"C:/P/", "C:/P/data/"}, "C:/P/data/roads.map", {}},
        {"data\\roads.map", 0, {"C:/P/"}, "C:/P/data/roads.map", {"C:/P/data/"}},
        {"data\\roads.map", 0, {"C:/P/", "C:/P/roads.map"}, "C:/P/roads.map", {"C:/P/data/"}},
        {"data\\roads.map", 0, {"C:/P/", "C:/P/data/", "C:/P/data/roads.map", "C:/P/roads.map"},
            "C:/P/data/roads.map", {}},
        {"D:\\GIS\\roads.map", 0, {"C:/P/"}, "D:/GIS/roads.map", {}},
        {"D:\\GIS\\roads.map", 0, {"C:/P/", "C:/P/roads.map"}, "C:/P/roads.map", {}},
        {"D:\\GIS\\roads.map", 2, {"C:/P/"}, "C:/P/roads.map", {}},
        {"../roads.map", 0, {"C:/P/"}, "C:/roads.map", {}},
        {"../roads.map", 2, {"C:/P/"}, "C:/P/roads.map", {}},
        {"0", 0, {}, nullptr, {}},
        {"", 2, {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        FakeFiles files;
        for (const std::string& path : c.existing)
            files.entries[path] = path.back() == '/' ? 2 : 1;
        String out;
        bool taken = ResolveSourcePath("C:/P/project.rvp", c.value, c.mode, files, out);
        SCOPED_TRACE(std::string(c.value) + " mode " + std::to_string(c.mode));
        ASSERT_EQ(taken, c.expected != nullptr);
        if (c.expected) {
            EXPECT_STREQ(out.GetText(), c.expected);
        }
        EXPECT_EQ(files.created, std::set<std::string>(c.created.begin(), c.created.end()));
    }
}

TEST(LayerPaths, CdtAndStoredPathsOnDrivePaths)
{
    FakeFiles files;
    files.entries["C:/P/lists/a.cdt"] = 1;
    String out;
    ASSERT_TRUE(ResolveCdtPath("C:/P/project.rvp", "lists\\a.cdt", "C:/Data/", files, out));
    EXPECT_STREQ(out.GetText(), "C:/P/lists/a.cdt");
    ASSERT_TRUE(ResolveCdtPath("C:/P/project.rvp", "b.cdt", "C:/Data/", files, out));
    EXPECT_STREQ(out.GetText(), "C:/Data/general.cdt");
    EXPECT_FALSE(ResolveCdtPath("C:/P/project.rvp", "0", "C:/Data/", files, out));

    const struct {
        const char* value;
        const char* stored;
    } stored[] = {
        {"C:/P/data/roads.map", "data/roads.map"},
        {"C:/Q/roads.map", "../Q/roads.map"},
        {"D:/roads.map", "D:/roads.map"},
        {"0", "0"},
        {"", ""},
    };
    for (const auto& s : stored) {
        MakeStoredPath("C:/P/project.rvp", s.value, out);
        EXPECT_STREQ(out.GetText(), s.stored) << s.value;
    }
}

TEST(LayerPaths, InsideFolder)
{
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"C:/P/a.map", "C:/P/", true},
        {"C:/P/d/a.map", "C:/P/", true},
        {"C:/P/./d/../a.map", "C:/P/", true},
        {"C:/P/../a.map", "C:/P/", false},
        {"C:/PX/a.map", "C:/P/", false},
        {"C:/P/", "C:/P/", false},
        {"/a/b", "/a/", true},
        {"/a/../../b", "/", false},
        {"a.map", "", false},
        {"../a.map", "C:/P/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}
