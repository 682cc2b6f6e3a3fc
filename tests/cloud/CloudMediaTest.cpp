// Media files of records through the fake service over HTTPS: files of 0,
// 1 MiB and 1 MiB + 1 bytes reassembled by the fake and fetched back (cmp),
// refused, failing and cut chunk replies, a delete, query values that try to
// add parameters.
#include "cloud/CloudMedia.h"
#include "cloud/CloudFixture.h"
#include "foundation/LogWriter.h"
#include "support/NewestLog.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace CloudTest;

std::string MediaBytes(size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char((i * 131 + i / 1009) & 0xFF);
    return out;
}

int MessageCount(const char* title)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    int n = 0;
    for (LogBaseEntry* entry : GetLogEntries())
        n += entry->title == title ? 1 : 0;
    return n;
}

class CloudMediaTest : public CloudFixture {
protected:
    std::string Make(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.Slash() + name;
        WriteAll(path, bytes);
        return path;
    }
    // The chunk names of the uploads so far, read by jq.
    std::string Chunks()
    {
        const std::string dump = folder.Slash() + "bodies.json";
        WriteAll(dump, Control("/control/bodies"));
        return RunOutput("jq -r '[.[] | select(.path == \"media_upload\") | .body | fromjson | .chunk] | join(\" \")' '"
            + dump + "'");
    }
    bool SameFiles(const std::string& a, const std::string& b)
    {
        return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
    }
};

TEST_F(CloudMediaTest, FilesAreReassembledFetchedAndDeleted)
{
    struct Case {
        size_t size;
        const char* chunks;
    };
    const Case cases[] = {{0, ""}, {1048576, "1-1"}, {1048577, "1-2 2-2"}};
    int n = 0;
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string guid = "0000000" + std::to_string(n) + "-0000ABCD";
        const std::string local = Make("photo" + std::to_string(n++) + ".jpg", MediaBytes(c.size));
        ASSERT_TRUE(Cloud::UploadMedia(local.c_str(), "P1", "L1", guid.c_str()));
        if (*c.chunks)
            expected += (expected.empty() ? "" : " ") + std::string(c.chunks);
        EXPECT_EQ(Chunks(), expected + "\n");
        if (c.size == 0)
            continue; // nothing is sent for an empty file
        const std::string stored = folder.Slash() + "stored.bin";
        WriteAll(stored, Control("/control/media?project=P1&layer=L1&guid=" + guid + "&extension=.jpg"));
        EXPECT_TRUE(SameFiles(local, stored));

        const fs::path target = fs::path(folder.Path()) / "back" / "any.jpg";
        fs::create_directories(target.parent_path());
        ASSERT_TRUE(Cloud::DownloadMedia(target.string().c_str(), "P1", "L1", guid.c_str()));
        EXPECT_TRUE(SameFiles(local, (target.parent_path() / (guid + ".jpg")).string()));

        EXPECT_TRUE(Cloud::DeleteMedia("P1", "L1", guid.c_str(), ".jpg"));
        EXPECT_EQ(Control("/control/media_list").find(guid), std::string::npos);
        // Gone: the service says so, and so does the answer.
        EXPECT_FALSE(Cloud::DeleteMedia("P1", "L1", guid.c_str(), ".jpg"));
    }
    EXPECT_GE(MessageCount("File is uploaded"), 3);
    EXPECT_GE(MessageCount("Media file deletion error!"), 2);
}

TEST_F(CloudMediaTest, AChunkCountsOnlyWhenTheServiceConfirmsIt)
{
    // Faults on the second chunk of a two-chunk file.
    // detail: what the card says, when the test knows it.
    struct Case {
        const char* mode;
        const char* body;
        const char* detail = nullptr;
    };
    const Case cases[] = { { "refuse", "" }, { "500", "" }, { "html", "" }, { "cut", "" }, { "drop", "" },
        { "raw", "{\"success\":\"false\"}" }, { "raw", "{}" },
        { "raw", "{\"success\":\"true\",\"x\":[",
            "The service's answer to media_upload was cut short or damaged at byte 23 of 23." } };
    const std::string local = Make("big.png", MediaBytes(1048577));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.body);
        Control("/control/fault", std::string("{\"path\":\"media_upload\",\"mode\":\"") + c.mode
                + "\",\"skip\":1,\"count\":1,\"body\":" + Quoted(c.body) + "}");
        const int errors = MessageCount("Media file upload error!");
        EXPECT_FALSE(Cloud::UploadMedia(local.c_str(), "P1", "L1", "00000001-00000002"));
        EXPECT_EQ(MessageCount("Media file upload error!"), errors + 1);
        if (c.detail) {
            EXPECT_EQ(
                NewestLog(), std::make_pair(std::string("Media file upload error!"), std::string(c.detail)));
        }
    }
    // And the same file goes whole once the service answers again.
    ASSERT_TRUE(Cloud::UploadMedia(local.c_str(), "P1", "L1", "00000001-00000002"));
    const std::string stored = folder.Slash() + "stored.bin";
    WriteAll(stored, Control("/control/media?project=P1&layer=L1&guid=00000001-00000002&extension=.png"));
    EXPECT_TRUE(SameFiles(local, stored));
}

TEST_F(CloudMediaTest, MissingFilesAndFailedDownloadsLeaveEverythingAsItWas)
{
    EXPECT_FALSE(Cloud::UploadMedia((folder.Slash() + "gone.jpg").c_str(), "P1", "L1", "00000001-00000003"));
    // A download the service cannot answer keeps the local file.
    const std::string local = Make("00000001-00000004.jpg", "old bytes");
    for (const char* mode : {"500", "cut", "huge"}) {
        SCOPED_TRACE(mode);
        Control("/control/media_put?project=P1&layer=L1&guid=00000001-00000004&extension=.jpg", "new bytes");
        Fault("media_download", mode);
        EXPECT_FALSE(Cloud::DownloadMedia(local.c_str(), "P1", "L1", "00000001-00000004"));
        EXPECT_EQ(ReadAll(local), "old bytes");
    }
    EXPECT_FALSE(Cloud::DownloadMedia(local.c_str(), "P1", "L1", "00000009-00000009"));
    EXPECT_FALSE(Cloud::DownloadMedia(local.c_str(), "P1", "L1", "../escape"));
    EXPECT_EQ(ReadAll(local), "old bytes");
    EXPECT_FALSE(fs::exists(fs::path(folder.Path()).parent_path() / "escape.jpg"));
}

TEST_F(CloudMediaTest, QueryValuesCannotAddParameters)
{
    // A path without a dot has no extension; ids with "&" and "=" stay data.
    const std::string local = Make("noext", "abc");
    ASSERT_TRUE(Cloud::UploadMedia(local.c_str(), "P1&layerid=X", "L 1", "g&chunk=9-9"));
    const std::string list = Control("/control/media_list");
    EXPECT_NE(list.find("P1&layerid=X/L 1/g&chunk=9-9\""), std::string::npos) << list;
}

} // namespace
