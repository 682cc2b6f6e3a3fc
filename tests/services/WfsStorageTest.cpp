// The WFS server list file: blocks, keys, sealed passwords, replacing by
// name and address, and safe writing.
#include "services/WfsStorage.h"

#include "services/VectorWfs.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "layers/Map.h"
#include "ServerListTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class WfsStorageTest : public ServerListTest {
protected:
    WfsStorageTest()
        : ServerListTest("Ravolin.wfs", [] { WFSStorage::GetList().Clear(); })
    {
    }
};

} // namespace

TEST_F(WfsStorageTest, ReadsBlocksKeysAndNumbers)
{
    Write("Name=outside\r\n"
          "begin wfs data\r\n\tName=Roads\r\n\tURL=http://h/wfs?map=a.map&x=1\r\n\tEPSG=0x5C7C\r\n"
          "\tMinX=19.0503\r\n\tLayer=  spaced\ttail\r\n\tPassword=clear-old\r\nEND\r\n"
          "\tMaxY=47.5\r\n"
          "  Begin WFS Data\r\n"
          "BEGIN WFS DATA\r\n\tName=roads\r\n\tURL=http://h/wfs?map=a.map&x=1\r\n\tEPSG=nonsense\r\nEnd\r\n");
    ASSERT_TRUE(WFSStorage::Load());
    Array<WFSStorageItem>& list = WFSStorage::GetList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[0].URL.GetText(), "http://h/wfs?map=a.map&x=1"); // "=" inside kept
    EXPECT_EQ(list[0].EPSG, 23676);
    EXPECT_DOUBLE_EQ(list[0].MinX, 19.0503);
    EXPECT_DOUBLE_EQ(list[0].MaxY, 47.5); // after "End", still the last block's
    EXPECT_STREQ(list[0].Layer.GetText(), "spaced"); // a tab ends the value
    EXPECT_STREQ(list[0].Password.GetText(), "clear-old"); // an older clear password
    EXPECT_EQ(list[1].EPSG, 0);

    // Saving a layer named like either entry replaces the first of them.
    VectorWFS layer;
    layer.Name.SetText("ROADS");
    layer.URL.SetText("HTTP://H/wfs?map=a.map&x=1");
    layer.TypeName.SetText("roads");
    layer.MinX.SetReal(47.123456789012345);
    ASSERT_TRUE(WFSStorage::SaveItem(&layer));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[0].Name.GetText(), "ROADS");
    layer.URL.SetText("http://other/");
    WFSStorage::SaveItem(&layer);
    EXPECT_EQ(list.GetCount(), 3);

    EXPECT_FALSE(std::filesystem::remove(ListPath()) && WFSStorage::Load()); // missing: false
    EXPECT_EQ(list.GetCount(), 3); // and unchanged
}

TEST_F(WfsStorageTest, WritesSealedPasswordsAndQuotedValuesThroughATemporaryFile)
{
    VectorWFS layer;
    layer.Name.SetText("\"Quoted\" name");
    layer.URL.SetText("http://h/wfs");
    layer.LoginName.SetText("surveyor");
    layer.Password.SetText("s3cret-pass");
    layer.TypeName.SetText("a\tb\r\nEPSG=1");
    layer.EPSG.SetInt(23700);
    layer.MinX.SetReal(47.123456789012345);
    WFSStorage::SaveItem(&layer);
    ASSERT_TRUE(WFSStorage::Save());
    std::string text = Read();
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_NE(text.find("Begin WFS Data\r\n\tName="), std::string::npos);
    EXPECT_NE(text.find("\tMinX=47.123456789\r\n"), std::string::npos);
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos); // never in the clear
    EXPECT_NE(text.find("\r\nEnd\r\n"), std::string::npos);

    WFSStorage::GetList().Clear();
    ASSERT_TRUE(WFSStorage::Load());
    Array<WFSStorageItem>& list = WFSStorage::GetList();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].Name.GetText(), "\"Quoted\" name");
    EXPECT_STREQ(list[0].Layer.GetText(), "a\tb\r\nEPSG=1"); // no forged key line
    EXPECT_EQ(list[0].EPSG, 23700);
    EXPECT_STREQ(list[0].Password.GetText(), "s3cret-pass");

    // A failed write keeps the old list.
    std::string before = Read();
    list[0].Name.Set("Changed");
    File::FailNth(File::FaultWrite, 1);
    EXPECT_FALSE(WFSStorage::Save());
    File::ClearFaults();
    EXPECT_EQ(Read(), before);
    EXPECT_FALSE(std::filesystem::exists(ListPath() + ".tmp"));
}

TEST_F(WfsStorageTest, ProjectBlockSealsThePasswordAndReadsOldClearOnes)
{
    VectorWFS::Register();
    std::string project = (folder / "p.rvp").string();
    {
        Map map;
        auto* layer = new VectorWFS();
        layer->Name.SetText("Roads");
        layer->Password.SetText("block-secret");
        layer->URL.SetText("http://h/wfs");
        map.Append(layer);
        map.projection.SetDefault();
        ASSERT_TRUE(map.SaveProject(project.c_str(), 0));
    }
    std::ifstream in(project, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    EXPECT_EQ(text.find("block-secret"), std::string::npos);
    ASSERT_NE(text.find("Begin VectorWFS"), std::string::npos);

    size_t at = text.find("Password=");
    ASSERT_NE(at, std::string::npos);
    for (const char* stored : { "", "old-clear" }) {
        std::string edited = text;
        if (*stored) {
            size_t end = edited.find('\r', at);
            edited.replace(at, end - at, std::string("Password=") + stored);
        }
        std::ofstream(project, std::ios::binary) << edited;
        Map map;
        int records = 0;
        int layers = 0;
        ASSERT_TRUE(map.LoadProject(project.c_str(), &records, &layers, 0));
        auto* layer = dynamic_cast<VectorWFS*>(map.FindLayer("Roads"));
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->Password.GetText(), *stored ? stored : "block-secret");
        EXPECT_STREQ(layer->URL.GetText(), "http://h/wfs");
    }
}
