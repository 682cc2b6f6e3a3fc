// The tile server list file: blocks, keys, numbers, replacing by server
// name, quoted values and safe writing.
#include "services/TmsData.h"

#include "services/RasterTms.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "ServerListTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class TmsDataTest : public ServerListTest {
protected:
    TmsDataTest()
        : ServerListTest("Ravolin.tms", [] { TMSData::GetList().Clear(); })
    {
    }
};

} // namespace

TEST_F(TmsDataTest, ReadsBlocksKeysAndNumbers)
{
    Write("\tName=outside\r\n"
          "begin tms data\r\n\tName=Topo\r\n\tServerName=topo\r\n\tURL=http://h/t?a=1&b=${z}\r\n"
          "\tRasterFormat=1\r\n\tUseQuadKey=0x1\r\n\tDx=0.10000000149\r\n\tDy=-2.5\r\n"
          "\tTranColor=-1\r\n\tPort=nonsense\r\n\tUnknown=9\r\nEND\r\n"
          "\tSecureConn=1\r\n"
          "  Begin TMS Data\r\n"
          "BEGIN TMS DATA\r\n\tServerName=second\r\n\tPort=8080\r\n\tPort=99999999999999999999\r\nEnd\r\n"
          "Begin TMS Data\r\n\tDomain=a.example\r\n");
    ASSERT_TRUE(TMSData::LoadItems());
    Array<TMSDataItem>& list = TMSData::GetList();
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list[0].Name.GetText(), "Topo");
    EXPECT_STREQ(list[0].URL.GetText(), "http://h/t?a=1&b=${z}"); // "=" inside kept
    EXPECT_EQ(list[0].UseQuadKey, 1);
    EXPECT_EQ(list[0].Dx, 0.1f);
    EXPECT_EQ(list[0].Dy, -2.5f);
    EXPECT_EQ(static_cast<uint32_t>(list[0].TranColor), 0xFFFFFFFFu);
    EXPECT_EQ(list[0].Port, 0); // does not parse
    EXPECT_EQ(list[0].SecureConn, 1); // after "End", still the last block's
    EXPECT_STREQ(list[1].ServerName.GetText(), "second");
    EXPECT_EQ(list[2].Port, 0); // no "Port" line
    EXPECT_STREQ(list[2].Domain.GetText(), "a.example");

    std::filesystem::remove(ListPath());
    EXPECT_FALSE(TMSData::LoadItems()); // missing: false
    EXPECT_EQ(list.GetCount(), 3); // and unchanged
}

TEST_F(TmsDataTest, SavesReplacesByServerNameAndRoundTrips)
{
    TMSDataItem a;
    a.Name.Set("First");
    a.ServerName.Set("Tiles");
    a.URL.Set("https://h/${z}/${x}/${y}.png");
    TMSData::SaveItem(std::move(a));
    TMSDataItem b;
    b.Name.Set("\"Quoted\" name");
    b.ServerName.Set("TILES"); // differs only in case: replaces
    b.URL.Set("a\tb\r\n\tPort=1");
    b.RasterFormat = 1;
    b.Dx = 0.1f;
    b.Port = 8443;
    b.TranColor = -1;
    b.SubdomainName2.Set("b");
    TMSData::SaveItem(std::move(b));
    TMSDataItem c;
    c.ServerName.Set("other");
    TMSData::SaveItem(std::move(c));
    Array<TMSDataItem>& list = TMSData::GetList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[0].ServerName.GetText(), "TILES");

    ASSERT_TRUE(TMSData::SaveItems());
    std::string text = Read();
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_NE(text.find("Begin TMS Data\r\n\tName="), std::string::npos);
    EXPECT_NE(text.find("\tDx=0.10000000149\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tTranColor=-1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tSubdomainName1=\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nEnd\r\n"), std::string::npos);

    list.Clear();
    ASSERT_TRUE(TMSData::LoadItems());
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[0].Name.GetText(), "\"Quoted\" name");
    EXPECT_STREQ(list[0].URL.GetText(), "a\tb\r\n\tPort=1"); // no forged key line
    EXPECT_EQ(list[0].Port, 8443);
    EXPECT_EQ(list[0].Dx, 0.1f);
    EXPECT_EQ(list[0].TranColor, -1);
    EXPECT_EQ(list[0].RasterFormat, 1);
    EXPECT_STREQ(list[0].SubdomainName2.GetText(), "b");

    // A failed write keeps the old list.
    std::string before = Read();
    list[0].Name.Set("Changed");
    File::FailNth(File::FaultWrite, 1);
    EXPECT_FALSE(TMSData::SaveItems());
    File::ClearFaults();
    EXPECT_EQ(Read(), before);
    EXPECT_FALSE(std::filesystem::exists(ListPath() + ".tmp"));
}

TEST_F(TmsDataTest, TakesTheServerOfALayer)
{
    RasterTMS layer(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TileJpg, false);
    layer.Name.SetText("Mine");
    layer.ServerName.SetText("mine");
    layer.TMSURL.SetText("https://t.example:8443/${z}/${x}/${y}.jpg");
    ASSERT_TRUE(layer.ParseCustomUrl());
    layer.Dy.SetReal(-1.25);
    ASSERT_TRUE(TMSData::SaveItem(&layer));
    Array<TMSDataItem>& list = TMSData::GetList();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].URL.GetText(), "https://t.example:8443/${z}/${x}/${y}.jpg");
    EXPECT_STREQ(list[0].URI.GetText(), "/@4/@2/@3.@5");
    EXPECT_EQ(list[0].RasterFormat, 0);
    EXPECT_EQ(list[0].SecureConn, 1);
    EXPECT_EQ(list[0].Port, 8443);
    EXPECT_EQ(list[0].Dy, -1.25f);
}
