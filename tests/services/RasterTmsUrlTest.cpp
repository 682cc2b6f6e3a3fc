// Tile layer server settings: address splitting, custom templates, the
// built-in presets' tile addresses, quadkeys, old project codes and safe
// cache folder names.
#include "services/RasterTms.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "foundation/HttpClient.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

TEST(RasterTmsUrl, SplitsAddresses)
{
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        { "https://h.example:8443/a/b?c=1&d=/x", true, "h.example", 8443, "/a/b?c=1&d=/x" },
        { "host.example/tiles/1.png", false, "host.example", 80, "/tiles/1.png" },
        { " http://plain.example", false, "plain.example", 80, "" },
        { "https://q.example?x=1", true, "q.example", 443, "?x=1" },
        { "http://:99", false, "", 99, "" },
        { "", false, "", 80, "" },
    };
    for (const Case& c : cases) {
        bool secure = !c.secure;
        String host;
        String path;
        int port = -1;
        RasterTMS::SplitServerUrl(c.url, secure, host, port, path);
        EXPECT_EQ(secure, c.secure) << c.url;
        EXPECT_STREQ(host.GetText(), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_STREQ(path.GetText(), c.path) << c.url;
    }
}

TEST(RasterTmsUrl, QuadkeysFollowTheTileGrid)
{
    EXPECT_STREQ(RasterTMS::Quadkey(3, 5, 3).GetText(), "213");
    EXPECT_STREQ(RasterTMS::Quadkey(0, 0, 1).GetText(), "0");
    EXPECT_STREQ(RasterTMS::Quadkey(1, 1, 1).GetText(), "3");
    EXPECT_STREQ(RasterTMS::Quadkey(0, 0, 0).GetText(), "");
}

TEST(RasterTmsUrl, CustomTemplatesBecomeServerSettings)
{
    struct Case {
        const char* url;
        bool ok;
        int format;
        bool secure;
        int port;
        const char* host;
        const char* path;
    } cases[] = {
        { "https://t.example/${z}/${x}/${y}.png", true, RasterTMS::TilePng, true, 443, "t.example", "/@4/@2/@3.@5" },
        { "http://t.example:8080/${Z}/${X}/${Y}.JPG", true, RasterTMS::TileJpg, false, 8080, "t.example",
            "/@4/@2/@3.@5" },
        { "http://mt.google.example/vt?x=${x}&y=${y}&z=${z}", true, RasterTMS::TileJpg, false, 80,
            "mt.google.example", "/vt?x=@2&y=@3&z=@4" },
        { "http://t.example/${z}/${x}/${y}.png?key=1", true, RasterTMS::TilePng, false, 80, "t.example",
            "/@4/@2/@3.png?key=1" },
        { "http://t.example/${z}/${x}/1.png", false, 0, false, 0, "", "" },
        { "http://t.example/${z}/${x}/${y}.tif", false, 0, false, 0, "", "" },
        { "", false, 0, false, 0, "", "" },
    };
    for (const Case& c : cases) {
        RasterTMS layer;
        layer.SubdomainName1.SetText("a");
        layer.UseQuadkey.SetInt(1);
        layer.TMSURL.SetText(c.url);
        EXPECT_EQ(layer.ParseCustomUrl(), c.ok) << c.url;
        EXPECT_STREQ(layer.TMSURL.GetText(), c.url);
        if (!c.ok) {
            EXPECT_EQ(layer.TileFormatCode, 0) << c.url; // nothing changed
            EXPECT_STREQ(layer.SubdomainName1.GetText(), "a");
            continue;
        }
        EXPECT_EQ(layer.TileFormatCode, c.format) << c.url;
        EXPECT_EQ(layer.SecureConn.GetInt() != 0, c.secure) << c.url;
        EXPECT_EQ(layer.Port.GetInt(), c.port) << c.url;
        EXPECT_STREQ(layer.Domain.GetText(), c.host) << c.url;
        EXPECT_STREQ(layer.URI.GetText(), c.path) << c.url;
        EXPECT_EQ(layer.UseQuadkey.GetInt(), 0);
        EXPECT_STREQ(layer.SubdomainName1.GetText(), "");
    }
}

TEST(RasterTmsUrl, PresetsBuildTileAddresses)
{
    RasterTMS::Hosts saved = RasterTMS::GetHosts();
    RasterTMS::GetHosts().openStreet.Set("@1.osm.test");
    RasterTMS::GetHosts().bing.Set("ecn.@1.bing.test");
    struct Case {
        int code;
        int x, y, z, sub;
        const char* url;
        const char* type;
    } cases[] = {
        { RasterTMS::OpenStreet, 4513, 2863, 13, 1, "http://b.osm.test:80/13/4513/2863.png", "OpenStreet" },
        { RasterTMS::BingSat, 3, 5, 3, 0, "http://ecn.t0.bing.test:80/comp/ch/213?it=A,G,L", "BingSat" },
        { RasterTMS::BingRoad, 1, 1, 1, 2, "http://ecn.t2.bing.test:80/comp/ch/3?it=G,VE,BX,L,LA", "BingRoad" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<RasterTMS> layer(RasterTMS::MakePreset(c.code));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->type, TypeRasterTMS);
        EXPECT_STREQ(layer->ServerType.GetText(), c.type);
        String url;
        ASSERT_TRUE(layer->BuildTileUrl(c.x, c.y, c.z, c.sub, url));
        EXPECT_STREQ(url.GetText(), c.url);
    }
    std::unique_ptr<RasterTMS> topo(RasterTMS::MakePreset(RasterTMS::OpenTopo));
    EXPECT_EQ(topo->Port.GetInt(), 443);
    EXPECT_STREQ(topo->Name.GetText(), "Open Topo Map");
    RasterTMS odd(5, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    EXPECT_EQ(odd.ServerCode, 5);
    EXPECT_STREQ(odd.ServerType.GetText(), "OpenStreet");
    RasterTMS xyz(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TileJpg, false);
    EXPECT_STREQ(xyz.ServerType.GetText(), "XYZTMS");
    EXPECT_STREQ(xyz.TileFormat.GetText(), "JPG");
    RasterTMS::GetHosts() = saved;
}

TEST(RasterTmsUrl, GoogleKeyAddressesUseHttps)
{
    Property& key = SettingsData::Get().map.GoogleMapsApiKey;
    String savedKey(key.GetText());
    key.SetText("K3Y");
    std::unique_ptr<RasterTMS> road(RasterTMS::MakePreset(RasterTMS::GoogleRoad));
    road->SwitchGoogleUrl(true);
    EXPECT_EQ(road->Port.GetInt(), 443);
    EXPECT_STREQ(road->Domain.GetText(), RasterTMS::GetHosts().googleStatic.GetText());
    // The key joins each request from the setting; the stored address has none.
    EXPECT_EQ(std::string(road->URI.GetText()).find("key"), std::string::npos) << road->URI.GetText();
    String url;
    ASSERT_TRUE(road->BuildTileUrl(0, 0, 1, 0, url));
    EXPECT_EQ(std::string(url.GetText()).rfind("https://", 0), 0u);
    EXPECT_NE(std::string(url.GetText()).find("&format=png&key=K3Y"), std::string::npos) << url.GetText();
    key.SetText("N3W");
    ASSERT_TRUE(road->BuildTileUrl(0, 0, 1, 0, url));
    EXPECT_NE(std::string(url.GetText()).find("&key=N3W"), std::string::npos) << url.GetText();
    road->SwitchGoogleUrl(false);
    EXPECT_EQ(std::string(road->URI.GetText()).find("key="), std::string::npos);
    EXPECT_STREQ(road->SubdomainName3.GetText(), "mt2");
    EXPECT_NE(std::string(road->Domain.GetText()).find("@1"), std::string::npos);
    ASSERT_TRUE(road->BuildTileUrl(0, 0, 1, 0, url));
    EXPECT_EQ(std::string(url.GetText()).find("N3W"), std::string::npos) << url.GetText();
    key.SetText(savedKey.GetText());
}

// Neither the project file nor a project written by an older version keeps
// the user's key after a load and a save.
TEST(RasterTmsProject, TheGoogleKeyStaysOutOfTheProjectFile)
{
    RasterTMS::Register();
    Property& key = SettingsData::Get().map.GoogleMapsApiKey;
    String savedKey(key.GetText());
    key.SetText("S3CRET");
    const std::string folder = TestFiles::TempFolder("tms", "key");
    const std::string project = folder + "p.rvp";
    {
        Map map;
        RasterTMS* layer = RasterTMS::MakePreset(RasterTMS::GoogleSat);
        layer->Name.SetText("Sat");
        layer->SwitchGoogleUrl(true);
        map.Append(layer);
        map.projection.SetDefault();
        ASSERT_TRUE(map.SaveProject(project.c_str(), 0));
    }
    std::string text = TestFiles::ReadAll(project);
    ASSERT_NE(text.find("staticmap"), std::string::npos);
    EXPECT_EQ(text.find("S3CRET"), std::string::npos);

    // An old file with the key inside the address.
    const size_t at = text.find("&format=@5");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 10, "&key=S3CRET");
    TestFiles::WriteAll(project, text);
    {
        Map map;
        int records = 0;
        int layers = 0;
        map.LoadProject(project.c_str(), &records, &layers, 0);
        auto* layer = dynamic_cast<RasterTMS*>(map.FindLayer("Sat"));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(std::string(layer->URI.GetText()).find("key="), std::string::npos) << layer->URI.GetText();
        EXPECT_NE(std::string(layer->URI.GetText()).find("&format=@5"), std::string::npos);
        ASSERT_TRUE(map.SaveProject(project.c_str(), 0));
    }
    EXPECT_EQ(TestFiles::ReadAll(project).find("S3CRET"), std::string::npos);
    std::filesystem::remove_all(folder);
    key.SetText(savedKey.GetText());
}

TEST(RasterTmsUrl, ServerNamesBecomeOneFolder)
{
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {
        { "Topo", "Topo" },
        { "../..", ".._.." },
        { "..", "_.." },
        { ".", "_." },
        { "", "_" },
        { "a/b\\c\td", "a_b_c_d" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(RasterTMS::SafeFolderName(c.name).GetText(), c.folder) << c.name;
    String oldRoot(DataRoot().GetText());
    SetDataRoot("/data/");
    RasterTMS layer(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer.ServerName.SetText("../../etc");
    EXPECT_STREQ(layer.CacheFolder().GetText(), "/data/Background/.._.._etc/");
    RasterTMS bing(RasterTMS::BingSat, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    EXPECT_STREQ(bing.CacheFolder().GetText(), "/data/Background/BingSat/");
    SetDataRoot(oldRoot.GetText());
}

TEST(RasterTmsProject, OldCodesLoadAndUnknownOnesFail)
{
    RasterTMS::Register();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tms-project-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string project = (folder / "p.rvp").string();
    {
        Map map;
        RasterTMS* layer = RasterTMS::MakePreset(RasterTMS::OpenStreet);
        layer->Name.SetText("Tiles");
        layer->Dx.SetReal(2.5);
        map.Append(layer);
        map.projection.SetDefault();
        ASSERT_TRUE(map.SaveProject(project.c_str(), 0));
    }
    std::ifstream in(project, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    ASSERT_NE(text.find("Begin RasterTMS"), std::string::npos);
    EXPECT_EQ(text.find("World_"), std::string::npos); // cut off the chain
    EXPECT_NE(text.find("TMSURL="), std::string::npos);

    auto replaceValue = [](std::string& t, const std::string& key, const std::string& value) {
        size_t at = t.find("\t" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        size_t end = t.find('\r', at);
        t.replace(at, end - at, "\t" + key + "=" + value);
    };
    struct Case {
        const char* type;
        const char* format;
        int code; // 0: the layer is not loaded
        int formatCode;
    } cases[] = {
        { "OSM", "12", RasterTMS::OpenStreet, RasterTMS::TilePng },
        { "30", "11", RasterTMS::GoogleHybrid, RasterTMS::TileJpg },
        { "xyztms", "png", RasterTMS::XyzTms, RasterTMS::TilePng },
        { "Nope", "PNG", 0, 0 },
        { "BingSat", "TIF", 0, 0 },
    };
    for (const Case& c : cases) {
        std::string edited = text;
        replaceValue(edited, "ServerType", c.type);
        replaceValue(edited, "TileFormat", c.format);
        std::ofstream(project, std::ios::binary) << edited;
        Map map;
        int records = 0;
        int layers = 0;
        map.LoadProject(project.c_str(), &records, &layers, 0);
        auto* layer = dynamic_cast<RasterTMS*>(map.FindLayer("Tiles"));
        if (!c.code) {
            // The reader decides whether a failed layer stays; it never gets a tile format.
            EXPECT_TRUE(!layer || layer->TileFormatCode == 0) << c.type;
            continue;
        }
        ASSERT_NE(layer, nullptr) << c.type;
        EXPECT_EQ(layer->ServerCode, c.code) << c.type;
        EXPECT_EQ(layer->TileFormatCode, c.formatCode) << c.type;
        EXPECT_DOUBLE_EQ(layer->Dx.GetReal(), 2.5);
        EXPECT_STREQ(layer->URI.GetText(), "/@4/@2/@3.@5");
    }
    std::filesystem::remove_all(folder);
}

TEST(RasterTmsGoogle, KeyCheckAndVersionFetchOverHttps)
{
    TestSupport::TempFolder folder;
    TestSupport::TestCertificates certs(folder.Path());
    ASSERT_TRUE(certs.ok);
    TestSupport::LocalHttpServer server(certs.certFile, certs.keyFile);
    ASSERT_TRUE(server.Running());
    SetHttpCaFile(certs.caFile.c_str());
    SetNetworkCheck([] { return true; });
    RasterTMS::Hosts saved = RasterTMS::GetHosts();
    std::string host = "127.0.0.1:" + std::to_string(server.Port());
    RasterTMS::GetHosts().googleStatic.Set(host.c_str());
    RasterTMS::GetHosts().webApi.Set(host.c_str());
    Property& key = SettingsData::Get().map.GoogleMapsApiKey;
    String savedKey(key.GetText());

    struct Case {
        const char* key;
        int before;
        int after;
    } cases[] = { { "good", 0, 1 }, { "short", 0, 2 }, { "bad", 1, 2 }, { "", 1, 1 } };
    for (const Case& c : cases) {
        key.SetText(c.key);
        RasterTMS::ApiKeyState = c.before;
        RasterTMS::VerifyGoogleMapsApiKeyAsync();
        EXPECT_EQ(RasterTMS::ApiKeyState, c.after) << c.key;
    }
    EXPECT_STREQ(RasterTMS::GetApiKeyMessage().GetText(), "The provided API key is invalid.");
    String count;
    ASSERT_TRUE(HttpGetText(server.Url("/count?path=/maps/api/staticmap", "https").c_str(), nullptr, nullptr,
        count, TransferLimits::kSmallText));
    EXPECT_STREQ(count.GetText(), "3"); // no request without a key

    RasterTMS::GetGoogleMapsVersionAsync();
    EXPECT_EQ(RasterTMS::GoogleVersionState, 2);
    std::unique_ptr<RasterTMS> sat(RasterTMS::MakePreset(RasterTMS::GoogleSat));
    EXPECT_EQ(RasterTMS::ApiKeyState, 0); // a new tile layer checks again
    RasterTMS::GoogleVersionState = 2;
    String url;
    ASSERT_TRUE(sat->BuildTileUrl(1, 2, 3, 0, url));
    EXPECT_NE(std::string(url.GetText()).find("/kh/v=987&x=1&y=2&z=3"), std::string::npos) << url.GetText();

    // The static map's centre lies 12 pixels south of the tile's.
    key.SetText("good");
    sat->SwitchGoogleUrl(true);
    ASSERT_TRUE(sat->BuildTileUrl(0, 0, 1, 0, url));
    EXPECT_EQ(std::string(url.GetText()).rfind("https://", 0), 0u);
    EXPECT_NE(std::string(url.GetText()).find("center=62.915233,-90&zoom=1"), std::string::npos) << url.GetText();

    key.SetText(savedKey.GetText());
    RasterTMS::GetHosts() = saved;
    SetNetworkCheck(nullptr);
    SetHttpCaFile(nullptr);
}
