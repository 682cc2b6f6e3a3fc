#pragma once

// The drive clients against the fake relay of tests/support over HTTPS with
// the test CA; messages caught from the log.

#include "drives/Drives.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/TransferLists.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace DriveTest {

inline bool Online()
{
    return true;
}

struct Shown {
    std::string title, detail;
};

class MessageCatcher : public LogBaseDisplay {
public:
    bool Show(LogBaseEntry* entry) override
    {
        shown.push_back({ entry->title.GetText(), entry->detail.GetText() });
        return true;
    }
    std::vector<Shown> shown;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The relay's file pattern.
inline std::string Pattern(size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char((i * 7 + 3) % 251);
    return out;
}

class DriveFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestSupport::TempFolder root;
        static TestSupport::TestCertificates made(root.Path());
        certs = &made;
        // The sealing key lives in a folder of the test's own.
        setenv("XDG_CONFIG_HOME", (root.Slash() + "config").c_str(), 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE(certs->ok);
        server = std::make_unique<TestSupport::LocalHttpServer>(certs->certFile, certs->keyFile,
            std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_drive_relay.py");
        ASSERT_TRUE(server->Running());
        SetNetworkCheck(Online);
        SetHttpCaFile(certs->caFile.c_str());
        SettingsData::StoreText(SettingsData::Get().app.DriveRelayUrl, server->Url("/hu/api/", "https").c_str());
        SettingsData::StoreText(SettingsData::Get().app.workDir, folder.Slash().c_str());
        SetLogDisplays(&messages, nullptr);
        DriveTransferItems().Clear();
        DriveTransferItem item;
        item.progress = &progress;
        DriveTransferItems().Add(item);
    }

    void TearDown() override
    {
        // No token, code or relay address reaches a message.
        for (const Shown& m : messages.shown)
            for (const char* secret : { "A-", "R-", "G-", "XY", "hu/api", "https:" })
                EXPECT_EQ((m.title + m.detail).find(secret), std::string::npos) << m.title << " / " << m.detail;
        SetLogDisplays(nullptr, nullptr);
        DriveTransferItems().Clear();
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
        server.reset();
    }

    std::string Control(const std::string& path, const std::string& json = {})
    {
        String response;
        String body(json.c_str());
        body.SetLength(body.GetLength());
        std::string url = server->Url(path, "https");
        bool ok = json.empty() ? HttpGet(url.c_str(), "", "", response, TransferLimits::kCloudReply)
                               : HttpPost(url.c_str(), body, response, TransferLimits::kCloudReply);
        EXPECT_TRUE(ok) << path;
        return std::string(response.GetData() ? response.GetData() : "", size_t(response.GetCount()));
    }
    void Script(const std::string& drive, const std::string& bodiesJson)
    {
        Control("/control/replies", "{\"path\":\"" + drive + "\",\"bodies\":" + bodiesJson + "}");
    }
    // One field of every request, each as the python relay printed it.
    std::string Requests() { return Control("/control/requests"); }

    std::string Cred(const char* name) { return folder.Slash() + name; }

    static TestSupport::TestCertificates* certs;
    std::unique_ptr<TestSupport::LocalHttpServer> server;
    TestSupport::TempFolder folder;
    MessageCatcher messages;
    ProgressEntry* progress = nullptr;
};

inline TestSupport::TestCertificates* DriveFixture::certs = nullptr;

} // namespace DriveTest
