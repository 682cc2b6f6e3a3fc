#include "CloudFixture.h"

#include "cloud/CloudDocument.h"
#include "support/NewestLog.h"

#include <filesystem>
#include <fstream>
#include <thread>

using namespace CloudTest;

namespace {

std::string Bytes(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char((i * 131 + seed) % 256);
    return out;
}

std::string Sha256(const std::string& path)
{
    return RunOutput("sha256sum '" + path + "' | cut -c1-64 | tr -d '\\n'");
}

} // namespace

class CloudDocument : public CloudFixture {
protected:
    std::string Base() { return server->Url("/en/api/", "https"); }
    // One finished upload per line: name size sha256 chunk,chunk
    std::string Documents()
    {
        std::string dump = folder.Slash() + "documents.json";
        WriteAll(dump, Control("/control/documents"));
        return RunOutput("jq -r '.[] | \"\\(.name) \\(.size) \\(.sha256) \\(.chunks | map(tostring) | join(\",\"))\"' '" +
            dump + "'");
    }
    std::string Steps() { return Control("/control/steps"); }
    int MainSteps()
    {
        const std::string all = Steps();
        int n = 0;
        for (size_t at = all.find("file_mainupload_test"); at != std::string::npos;
             at = all.find("file_mainupload_test", at + 1))
            ++n;
        return n;
    }
};

TEST_F(CloudDocument, ChunksArriveWholeAndInOrder)
{
    struct Case {
        size_t size;
        const char* chunks;
    } cases[] = {
        { 3000000, "1048578,1048577,902845" },
        { 1, "1" },
        { 1048578, "1048578" },
        { 1048579, "1048578,1" },
        { 2097155, "1048578,1048577" },
        { 0, "" },
    };
    std::string expected;
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "doc " + std::to_string(n) + ".jpg";
        WriteAll(folder.Slash() + name, Bytes(c.size, unsigned(n++)));
        EXPECT_TRUE(Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), name.c_str())) << c.size;
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is uploaded."), name));
        expected += name + " " + std::to_string(c.size) + " " + Sha256(folder.Slash() + name) + " " + c.chunks + "\n";
    }
    EXPECT_EQ(Documents(), expected);
}

TEST_F(CloudDocument, RefusalsAndBrokenStepsFail)
{
    const std::string file = folder.Slash() + "a.jpg";
    WriteAll(file, Bytes(1500000, 7));
    struct Case {
        const char* step;
        const char* mode;
        const char* body;
        const char* logged; // the newest message's detail, "" for none of ours
    } cases[] = {
        { "file_preupload_test", "raw", R"({"success":"false","message":"Quota full"})", "Quota full" },
        { "file_preupload_test", "raw", R"({"success":"true"})", "GUID is empty!" },
        { "file_preupload_test", "raw", R"({"success":"true","guid":""})", "GUID is empty!" },
        { "file_preupload_test", "raw", "<html>proxy</html>",
            "The service's answer to file_preupload_test is no JSON object at byte 0 of 18." },
        { "file_preupload_test", "raw", R"({"success":"true","guid":"ab)",
            "The service's answer to file_preupload_test was cut short or damaged at byte 28 of 28." },
        { "file_preupload_test", "500", "", "" },
        { "file_preupload_test", "drop", "", "" },
        { "file_mainupload_test", "drop", "", "" },
        { "file_mainupload_test", "500", "", "" },
        { "file_postupload_test", "drop", "", "" },
        { "file_postupload_test", "raw", R"({"success":"false","message":"Not stored"})", "Not stored" },
        { "file_postupload_test", "raw", R"({"success":"true",)",
            "The service's answer to file_postupload_test was cut short or damaged at byte 18 of 18." },
    };
    for (const Case& c : cases) {
        const int before = LogCount();
        const int sent = MainSteps();
        Control("/control/fault", std::string("{\"path\":\"") + c.step + "\",\"mode\":\"" + c.mode +
                "\",\"body\":" + Quoted(c.body) + "}");
        EXPECT_FALSE(Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), "a.jpg")) << c.step << c.body;
        if (*c.logged)
            EXPECT_EQ(NewestLog(), std::make_pair(std::string("File Upload error!"), std::string(c.logged)))
                << c.step << " " << c.body;
        else
            EXPECT_EQ(LogCount(), before) << c.step << " " << c.mode;
        // A failed pre-upload sends no bytes; a failed chunk is the last.
        const std::string step = c.step;
        EXPECT_EQ(MainSteps() - sent, step == "file_preupload_test" ? 0 : step == "file_mainupload_test" ? 1 : 2)
            << c.step << " " << c.mode;
    }
    EXPECT_EQ(Documents(), "");

    // No such file, no name, a plain address off this machine: nothing is asked.
    const std::string steps = Steps();
    EXPECT_FALSE(Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), "missing.jpg"));
    EXPECT_FALSE(Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), ""));
    EXPECT_FALSE(Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), nullptr));
    EXPECT_FALSE(Cloud::UploadDocument("http://example.invalid/en/api/", folder.Slash().c_str(), "a.jpg"));
    EXPECT_EQ(Steps(), steps);
    // The file as it was.
    EXPECT_EQ(ReadAll(file), Bytes(1500000, 7));
}

TEST_F(CloudDocument, AFileCutShortWhileItsUploadStartsIsNoDocument)
{
    // The chunks are read while the pre-upload is answered: the file is cut
    // while that answer is held, within its second chunk.
    const std::string file = folder.Slash() + "cut.jpg";
    WriteAll(file, Bytes(3000000, 3));
    Fault("file_preupload_test", "hold");
    bool uploaded = true;
    std::thread upload([&] { uploaded = Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), "cut.jpg"); });
    AwaitHeld();
    std::filesystem::resize_file(file, 1500000);
    Control("/control/release");
    upload.join();
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File Upload error!"), std::string("The file cannot be read.")));
    EXPECT_EQ(Documents(), "");
    // Whole again, it goes up whole.
    WriteAll(file, Bytes(3000000, 3));
    EXPECT_TRUE(Cloud::UploadDocument(Base().c_str(), folder.Slash().c_str(), "cut.jpg"));
    EXPECT_EQ(Documents(), "cut.jpg 3000000 " + Sha256(file) + " 1048578,1048577,902845\n");
}
