#pragma once

// The cloud client against the fake service of tests/support over HTTPS
// with the test CA, and small shapefile cloud layers.

#include "cloud/Cloud.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace CloudTest {

inline bool Online()
{
    return true;
}

using TestFiles::ReadAll;
using TestFiles::WriteAll;

inline std::string RunOutput(const std::string& command)
{
    return TestFiles::RunCommand(command);
}

// A JSON string literal of text.
inline std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\u0000"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// One record of a layer as the tests compare them.
struct Row {
    std::string id, action, name;
    int number = 0;
    std::string geometry;
    bool deleted = false;
};

class CloudFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The cloud log goes to one folder for the whole program.
        static TestSupport::TempFolder root;
        savedDataRoot = DataRoot().GetText();
        savedDevice = DeviceIdentity().GetText();
        SetDataRoot(root.Slash().c_str());
        SetDeviceIdentity("DEVICE01");
        // One CA for the program: openssl is slow on a loaded machine.
        static TestSupport::TestCertificates made(root.Path());
        certs = &made;
    }

    static void TearDownTestSuite()
    {
        // Suites after this one in the process run without the cloud log:
        // its lines are disk writes that a write-fault test would count.
        CloseLogFiles();
        SetDataRoot(savedDataRoot.c_str());
        SetDeviceIdentity(savedDevice.c_str());
    }

    void SetUp() override
    {
        SettingsData& settings = SettingsData::Get();
        auto text = [](const char* t) { return std::string(t ? t : ""); };
        savedSettings = {text(settings.app.CloudBaseUrl.GetText()), text(settings.CloudUser.GetText()),
            text(settings.CloudPassword.GetText()), text(CurrentProjectPath().GetText()),
            settings.app.SyncMedia.GetInt()};
        core = std::make_unique<RecordingCore>();
        core->cloudUser = "anna";
        map = MakeMap();
        ASSERT_TRUE(certs->ok);
        server = std::make_unique<TestSupport::LocalHttpServer>(certs->certFile, certs->keyFile,
            std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_cloud_server.py");
        ASSERT_TRUE(server->Running());
        SetNetworkCheck(Online);
        SetHttpCaFile(certs->caFile.c_str());
        SetBase(server->Url("/en/api/", "https"));
        SetAccount("anna", "5f4dcc3b5aa765d61d8327deb882cf99");
    }

    void TearDown() override
    {
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
        ResetHttpTimeouts();
        server.reset();
        map.reset();
        // The settings a test changed, the project it opened among them.
        SetBase(savedSettings.base);
        SetAccount(savedSettings.user.c_str(), savedSettings.password.c_str());
        CurrentProjectPath().Set(savedSettings.project.c_str());
        SettingsData::Get().app.SyncMedia.SetInt(savedSettings.syncMedia);
    }

    static void SetBase(const std::string& url)
    {
        SettingsData::StoreText(SettingsData::Get().app.CloudBaseUrl, url.c_str());
    }
    static void SetAccount(const char* user, const char* password)
    {
        SettingsData::StoreText(SettingsData::Get().CloudUser, user);
        SettingsData::StoreText(SettingsData::Get().CloudPassword, password);
    }

    // A control request of the fake; its answer.
    std::string Control(const std::string& path, const std::string& json = {})
    {
        String response;
        String body;
        body.Set(json.c_str());
        body.SetLength(body.GetLength());
        bool ok = json.empty()
            ? HttpGet(server->Url(path, "https").c_str(), "", "", response, TransferLimits::kCloudReply)
            : HttpPost(server->Url(path, "https").c_str(), body, response, TransferLimits::kCloudReply);
        EXPECT_TRUE(ok) << path;
        return std::string(response.GetData() ? response.GetData() : "", size_t(response.GetCount()));
    }
    // Until the fake holds a request.
    void AwaitHeld()
    {
        bool held = false;
        for (int i = 0; i < 3000 && !held; ++i) {
            held = Control("/control/held") == "1";
            if (!held)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(held);
    }
    void Fault(const std::string& path, const std::string& mode, int skip = 0, int count = 1)
    {
        Control("/control/fault", "{\"path\":\"" + path + "\",\"mode\":\"" + mode + "\",\"skip\":"
                + std::to_string(skip) + ",\"count\":" + std::to_string(count) + "}");
    }
    // Every captured body passes jq too; answers the paths in order.
    std::vector<std::string> CheckedBodies()
    {
        std::string dump = folder.Slash() + "bodies.json";
        std::string all = Control("/control/bodies");
        if (FILE* f = std::fopen(dump.c_str(), "w")) {
            std::fputs(all.c_str(), f);
            std::fclose(f);
        }
        // A body the fake could not parse is stored as null; jq parses each
        // body text again.
        std::string out = RunOutput("jq -r '.[] | if .body == null then \"BAD \" + .path else "
                                    "(.body | fromjson | .username) as $u | .path end' '" + dump + "' 2>&1");
        std::vector<std::string> paths;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos)
                end = out.size();
            paths.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        for (const std::string& p : paths)
            EXPECT_EQ(p.rfind("cloud/", 0) == 0 || p.rfind("get_", 0) == 0, true) << p;
        return paths;
    }

    // A shapefile layer with the fields Name and Number, prepared for the
    // cloud and marked as a cloud layer of project "P1".
    VectorShpDbf& MakeLayer(const std::string& file, const char* layerId = "L1", Map* owner = nullptr)
    {
        auto* layer = new VectorShpDbf();
        (owner ? owner : map.get())->Append(layer);
        layer->geomType = GeometryPoint;
        layer->Coordinates3d.SetInt(0);
        layer->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
        layer->table.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
        layer->Source.SetText((folder.Slash() + file).c_str());
        layer->Name.SetText(file.c_str());
        layer->ID.SetText(layerId);
        EXPECT_TRUE(layer->PrepareForCloud());
        layer->LastRefreshTime.SetReal(1.0);
        return *layer;
    }

public:
    static void AddPointFor(VectorShpDbf& layer, const char* id, const char* name, int number, double x, int mode)
    {
        Record record;
        layer.table.Populate(record);
        record.geometry.Init(GeometryPoint);
        Point p;
        p.x = x;
        p.y = 2;
        p.z = 0;
        record.geometry.AddPoint(p);
        record.values[layer.table.FindField("Name")].SetText(name);
        record.values[layer.table.FindField("Number")].SetInt(number);
        if (id)
            record.values[layer.table.FindField("RVID")].SetText(id);
        ASSERT_TRUE(layer.table.AddRecord(record, mode));
    }

protected:

    // The live rows by id (deleted slots apart).
    static std::map<std::string, Row> Rows(VectorShpDbf& layer)
    {
        std::map<std::string, Row> rows;
        Table& t = layer.table;
        Record record;
        t.Populate(record);
        for (int i = 0; i < t.GetRecordCount(); ++i) {
            if (!t.slots[i].blob || !t.GetRecord(i, record, true, nullptr))
                continue;
            Row row;
            row.id = record.GetText(t.FindField("RVID"));
            row.action = record.GetText(t.FindField("RVACTION"));
            row.name = record.GetText(t.FindField("Name"));
            row.number = record.GetInt(t.FindField("Number"));
            row.deleted = (t.slots[i].flags & RecordDeleted) != 0;
            if (row.deleted)
                continue;
            EXPECT_EQ(rows.count(row.id), 0u) << "twice: " << row.id;
            rows[row.id] = row;
        }
        return rows;
    }

    // The service's records of a layer: id -> action.
    std::map<std::string, std::string> Store(const std::string& layerId = "L1")
    {
        std::string json = Control("/control/store?project=P1&layer=" + layerId);
        std::map<std::string, std::string> out;
        JsonReader reader;
        reader.SetText(json.c_str());
        String name, value;
        std::string id;
        for (int token; (token = reader.Next(name, value)) != JsonReader::kEndOfInput && token != JsonReader::kError;) {
            if (token == JsonReader::kValue && name == "id")
                id = value.GetText();
            if (token == JsonReader::kValue && name == "action")
                out[id] = value.GetText();
        }
        return out;
    }

    static std::unique_ptr<Map> MakeMap()
    {
        auto made = std::make_unique<Map>();
        made->ID.SetText("P1");
        made->LastRefreshTime.SetReal(1.0);
        return made;
    }

    TestSupport::TempFolder folder;
    std::unique_ptr<RecordingCore> core;
    std::unique_ptr<Map> map;
    static inline TestSupport::TestCertificates* certs = nullptr;
    static inline std::string savedDataRoot, savedDevice;
    struct SavedSettings {
        std::string base, user, password, project;
        int syncMedia = 0;
    } savedSettings;
    std::unique_ptr<TestSupport::LocalHttpServer> server;
};

} // namespace CloudTest
