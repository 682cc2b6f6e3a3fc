// Files sent from one user to another through the fake service's relay over
// HTTPS: the chunks checked with coreutils base64, the received files with
// sha256sum; refused, lost and repeated chunks, 30 failures, bad replies, a
// receiver killed mid-file.
#include "cloud/CloudFixture.h"
#include "cloud/CloudTransfer.h"
#include "support/NewestLog.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace CloudTest;

std::string Pattern(size_t n, int seed)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char((i * 131 + size_t(seed) * 7 + i / 997) & 0xFF);
    return out;
}

// Entries of the message list with this title.
int Boxes(const char* title)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    int n = 0;
    for (LogBaseEntry* entry : GetLogEntries())
        n += entry->title == title ? 1 : 0;
    return n;
}

class CloudTransferTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        Control("/control/users", R"({"rows":[[11,"anna"],[12,"eva"]]})");
        Cloud::SetTransferPause(5);
        fs::create_directories(out.Path());
    }
    void TearDown() override
    {
        Cloud::SetTransferPause(1000);
        CloudFixture::TearDown();
    }
    FileInfo Entry(const std::string& name, const std::string& bytes, const std::string& senderFolder = "",
        const std::string& receiverFolder = "")
    {
        fs::create_directories(sent.Path() / senderFolder);
        std::ofstream((sent.Path() / senderFolder / name).string(), std::ios::binary) << bytes;
        FileInfo f;
        f.name.Set(name.c_str());
        f.text4.Set(senderFolder.c_str());
        f.text3.Set(receiverFolder.c_str());
        f.size = int64_t(bytes.size());
        return f;
    }
    std::string Sha(const fs::path& p) { return RunOutput("sha256sum < '" + p.string() + "' | cut -c1-64"); }
    // The modes of the send_file requests from the from-th on, read by jq.
    std::string Modes(int from = 0)
    {
        std::string dump = folder.Slash() + "bodies.json";
        WriteAll(dump, Control("/control/bodies"));
        return RunOutput("jq -r '[.[] | select(.path == \"cloud/send_file\") | .body | fromjson | .mode | tostring]["
            + std::to_string(from) + ":] | join(\" \")' '" + dump + "'");
    }
    int Sent()
    {
        const std::string modes = Modes();
        return int(std::count(modes.begin(), modes.end(), ' ')) + (modes == "\n" ? 0 : 1);
    }
    void Queue(const std::string& chunks)
    {
        Control("/control/relay_put", R"({"sender":11,"receiver":12,"chunks":)" + chunks + "}");
    }
    bool ReceiveAsEva()
    {
        SetAccount("eva", "pw");
        const bool ok = Cloud::ReceiveFiles(11, out.Slash().c_str());
        SetAccount("anna", "5f4dcc3b5aa765d61d8327deb882cf99");
        return ok;
    }

    TestSupport::TempFolder sent, out;
};

TEST_F(CloudTransferTest, FilesGoInChunksAndArriveWhole)
{
    Array<FileInfo> files;
    files.Add(Entry("big.bin", Pattern(1048577, 1)));
    files.Add(Entry("empty.txt", ""));
    files.Add(Entry("notes.txt", "ten bytes!", "sub/", "docs/"));
    ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "Hello Eva", files));
    // Two chunks of the first file, none for the empty one, one for the third, the end.
    EXPECT_EQ(Modes(), "0 2 1 3\n");
    // The first chunk's data is the first MiB in base64 (coreutils decodes it).
    const std::string dump = folder.Slash() + "bodies.json";
    RunOutput("jq -r '[.[] | select(.path == \"cloud/send_file\")][0].body | fromjson | .data' '" + dump
        + "' | base64 -d > '" + folder.Slash() + "chunk'");
    EXPECT_EQ(ReadAll(folder.Slash() + "chunk"), Pattern(1048577, 1).substr(0, 1048576));
    EXPECT_EQ(RunOutput("jq -r '[.[] | select(.path == \"cloud/send_file\")] | map(.body | fromjson | "
                        "(.rootPath // \"-\") + \"|\" + (.message // \"-\") + \"|\" + (.relativePath // \"-\") + \"|\" "
                        "+ ((.size // 0) | tostring) + \"|\" + (.transmittedSize | tostring)) | join(\" \")' '"
                        + dump + "'"),
        sent.Slash() + "|Hello Eva|big.bin|1048577|1048576 -|-|-|0|1048577 -|-|docs/notes.txt|10|10 -|-|-|0|0\n");

    // The old copy of the receiver is replaced only by the whole file.
    std::ofstream((out.Path() / "big.bin").string()) << "old";
    EXPECT_TRUE(ReceiveAsEva());
    EXPECT_EQ(Sha(out.Path() / "big.bin"), Sha(sent.Path() / "big.bin"));
    EXPECT_EQ(ReadAll(out.Slash() + "docs/notes.txt"), "ten bytes!");
    EXPECT_FALSE(fs::exists(out.Path() / "empty.txt"));
    EXPECT_EQ(NewestLog().first, "File transfer message from the sender:");
    EXPECT_EQ(NewestLog().second, "Hello Eva");
    EXPECT_EQ(Control("/control/relay"), "{\"11-12\": 0}");
    EXPECT_FALSE(fs::exists(out.Path() / "big.bin.rvpart"));
}

TEST_F(CloudTransferTest, TheSenderRepeatsFailedChunksAndCountsWhatWentWhole)
{
    {
        // Nothing to send: no request, success.
        Array<FileInfo> none;
        EXPECT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", none));
        EXPECT_EQ(Modes(), "\n");
    }
    // A missing first file: the transfer begins with mode 1, without root
    // path or message, and reports failure.
    Array<FileInfo> files;
    FileInfo missing;
    missing.name.Set("gone.txt");
    missing.size = 5;
    files.Add(missing);
    files.Add(Entry("a.txt", "aaaaa"));
    EXPECT_FALSE(Cloud::SendFiles(12, sent.Slash().c_str(), "m", files));
    EXPECT_EQ(Modes(), "1 3\n");

    // A refusal with 5002 is silent and the chunk goes again.
    Queue("[]");
    Control("/control/replies",
        R"({"path":"cloud/send_file","bodies":["{\"success\":\"false\",\"errorCode\":5002,\"errorMsg\":\"Relay busy\"}"]})");
    int from = Sent();
    Array<FileInfo> one;
    one.Add(Entry("x.txt", "xxxxx"));
    ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", one));
    EXPECT_EQ(Boxes("Relay busy"), 0);
    EXPECT_EQ(Modes(from), "0 0 3\n");
    // Another code shows its message.
    Control("/control/replies",
        R"({"path":"cloud/send_file","bodies":["{\"success\":\"false\",\"errorCode\":17,\"errorMsg\":\"Relay full\"}"]})");
    ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", one));
    EXPECT_EQ(Boxes("Relay full"), 1);

    // The reply of a served chunk lost: the relay sees the chunk twice and
    // the receiver writes it once.
    Queue("[]");
    from = Sent();
    Fault("cloud/send_file", "lost", 1, 1);
    Array<FileInfo> two;
    two.Add(Entry("two.bin", Pattern(1048576 + 7, 2)));
    ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", two));
    EXPECT_EQ(Modes(from), "0 2 2 3\n");
    EXPECT_TRUE(ReceiveAsEva());
    EXPECT_EQ(Sha(out.Path() / "two.bin"), Sha(sent.Path() / "two.bin"));

    // Thirty failures in a row end it.
    Fault("cloud/send_file", "500", 0, 30);
    from = Sent();
    EXPECT_FALSE(Cloud::SendFiles(12, sent.Slash().c_str(), "", one));
    EXPECT_EQ(Sent() - from, 30);
}

TEST_F(CloudTransferTest, BadRelayRepliesWriteNothingAndKeepTheOldFile)
{
    const std::string ok5 = R"("data":"aGVsbG8=")"; // "hello"
    const struct {
        const char* what;
        std::string chunks;
    } cases[] = {
        {"unknown status", R"([{"status":7}])"},
        {"status 2 first", R"([{"status":2,"transmittedSize":5,)" + ok5 + "}]"},
        {"not base64", R"([{"status":0,"relativePath":"t.txt","size":5,"transmittedSize":5,"data":"@@@@"}])"},
        {"beyond its size", R"([{"status":0,"relativePath":"t.txt","size":3,"transmittedSize":5,)" + ok5 + "}]"},
        {"negative size", R"([{"status":0,"relativePath":"t.txt","size":-5,"transmittedSize":5,)" + ok5 + "}]"},
        {"huge size", R"([{"status":0,"relativePath":"t.txt","size":99999999999,"transmittedSize":5,)" + ok5 + "}]"},
        {"no data", R"([{"status":0,"relativePath":"t.txt","size":5,"transmittedSize":0,"data":""}])"},
        {"status text", R"([{"status":"zero","relativePath":"t.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"dot dot", R"([{"status":0,"relativePath":"../t.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"inner dot dot", R"([{"status":0,"relativePath":"a/../../t.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"absolute", R"([{"status":0,"relativePath":"/tmp/t.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"backslash", R"([{"status":0,"relativePath":"a\\t.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"colon", R"([{"status":0,"relativePath":"c:t.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"NUL", R"([{"status":0,"relativePath":"t.txt\u0000x","size":5,"transmittedSize":5,)" + ok5 + "}]"},
        {"stopped mid-file", R"([{"status":0,"relativePath":"t.txt","size":10,"transmittedSize":5,)" + ok5 + "}]"},
        {"a second file before the first ended",
            R"([{"status":0,"relativePath":"t.txt","size":10,"transmittedSize":5,)" + ok5
                + R"(},{"status":1,"relativePath":"u.txt","size":5,"transmittedSize":5,)" + ok5 + "}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        std::ofstream((out.Path() / "t.txt").string()) << "old";
        Queue(c.chunks);
        EXPECT_FALSE(ReceiveAsEva());
        EXPECT_EQ(ReadAll(out.Slash() + "t.txt"), "old");
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(out.Path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 1);
        EXPECT_FALSE(fs::exists(fs::path(out.Path()).parent_path() / "t.txt"));
    }
    // A chunk repeated by the relay is written once.
    Queue(R"([{"status":0,"relativePath":"t.txt","size":10,"transmittedSize":5,)" + ok5
        + R"(},{"status":2,"transmittedSize":5,)" + ok5 + R"(},{"status":2,"transmittedSize":10,)" + ok5
        + R"(},{"status":3}])");
    EXPECT_TRUE(ReceiveAsEva());
    EXPECT_EQ(ReadAll(out.Slash() + "t.txt"), "hellohello");
    // A sender that lost the reply to a chunk sends it again: the first, a
    // middle or the last chunk of a file of three, and the first of a later
    // file. The first again starts its file over; every case ends whole.
    const std::string first = R"({"status":0,"relativePath":"t.txt","size":15,"transmittedSize":5,)" + ok5 + "}";
    const std::string middle = R"({"status":2,"transmittedSize":10,)" + ok5 + "}";
    const std::string last = R"({"status":2,"transmittedSize":15,)" + ok5 + "}";
    const std::string later = R"({"status":1,"relativePath":"u.txt","size":5,"transmittedSize":5,)" + ok5 + "}";
    for (const auto& [what, chunks] : std::vector<std::pair<const char*, std::string>> {
             {"first", first + "," + first + "," + middle + "," + last},
             {"middle", first + "," + middle + "," + middle + "," + last},
             {"last", first + "," + middle + "," + last + "," + last},
             {"later file's first", first + "," + middle + "," + last + "," + later + "," + later},
         }) {
        SCOPED_TRACE(what);
        const bool twoFiles = chunks.find("u.txt") != std::string::npos;
        Queue("[" + chunks + (twoFiles ? "" : "," + later) + R"(,{"status":3}])");
        EXPECT_TRUE(ReceiveAsEva());
        EXPECT_EQ(ReadAll(out.Slash() + "t.txt"), "hellohellohello");
        EXPECT_EQ(ReadAll(out.Slash() + "u.txt"), "hello");
    }
}

// A rename that fails at each step in turn (the part file's own rename over
// its target among them, as on another file system): the target is the old
// file or the whole new one, never a part, and nothing is left beside it.
TEST_F(CloudTransferTest, AFailedRenameAtEveryStepLeavesTheOldFileOrTheWholeNewOne)
{
    const std::string chunks = R"([{"status":0,"relativePath":"t.txt","size":10,"transmittedSize":5,"data":"aGVsbG8="},)"
                               R"({"status":2,"transmittedSize":10,"data":"aGVsbG8="},{"status":3}])";
    int arrived = 0;
    for (int nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        std::ofstream((out.Path() / "t.txt").string()) << "old";
        Queue(chunks);
        File::FailNth(File::FaultRename, nth);
        const bool ok = ReceiveAsEva();
        File::ClearFaults();
        const std::string now = ReadAll(out.Slash() + "t.txt");
        EXPECT_EQ(now, ok ? "hellohello" : "old");
        arrived += ok;
        for (const auto& e : fs::recursive_directory_iterator(out.Path()))
            EXPECT_EQ(e.path().filename(), "t.txt") << e.path();
    }
    EXPECT_GT(arrived, 0);

    // A target on another file system than the transfers folder: no rename
    // reaches it, so the whole file is copied over it.
    std::string other = "/dev/shm/rvtestXXXXXX";
    struct stat shm {}, tmp {};
    if (!mkdtemp(other.data()) || stat(other.c_str(), &shm) != 0 || stat(out.Path().c_str(), &tmp) != 0
        || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system for the copy";
    std::ofstream(other + "/t.txt") << "old";
    Queue(chunks);
    SetAccount("eva", "pw");
    EXPECT_TRUE(Cloud::ReceiveFiles(11, (other + "/").c_str()));
    SetAccount("anna", "5f4dcc3b5aa765d61d8327deb882cf99");
    EXPECT_EQ(ReadAll(other + "/t.txt"), "hellohello");
    int files = 0;
    for (const auto& e : fs::directory_iterator(other))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    fs::remove_all(other);
}

// A note of an earlier run that does not read: the file starts over, and
// the note is said with the line that failed.
TEST_F(CloudTransferTest, ADamagedTransferNoteIsSaidAndTheFileStartsOver)
{
    const std::string note = std::string(DataRoot().GetText()) + "Transfers/from-11.txt";
    auto said = [](const std::string& text) {
        std::lock_guard<std::mutex> hold(GetLogLock());
        for (LogBaseEntry* entry : GetLogEntries())
            if (entry->detail.GetText() && std::strstr(entry->detail.GetText(), text.c_str()))
                return true;
        return false;
    };
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"../t.txt\n10\n5\npart\n", 1},
        {"t.txt\nten\n5\npart\n", 2},
        {"t.txt\n10\n11\npart\n", 3},
        {"t.txt\n10\n5\nhalf\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fs::create_directories(fs::path(note).parent_path());
        std::ofstream(note) << c.text;
        Queue(R"([{"status":0,"relativePath":"t.txt","size":5,"transmittedSize":5,"data":"aGVsbG8="},{"status":3}])");
        EXPECT_TRUE(ReceiveAsEva());
        EXPECT_EQ(ReadAll(out.Slash() + "t.txt"), "hello");
        EXPECT_TRUE(said(note + ", line " + std::to_string(c.line)));
    }
}

// A receiving process killed between two chunks of a file: the old copy is
// untouched and nothing of the new one is left beside it.
TEST_F(CloudTransferTest, AReceiverKilledMidFileLeavesTheOldFileAndNoPart)
{
    Array<FileInfo> files;
    files.Add(Entry("big.bin", Pattern(2500000, 3)));
    ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", files));
    std::ofstream((out.Path() / "big.bin").string()) << "old";
    // The first chunk, its acknowledgement, then the request for the second
    // chunk is held: by then a MiB of the file is written.
    Control("/control/fault", R"({"path":"cloud/receive_file","mode":"hold","skip":2})");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReceiveAsEva();
        _exit(0);
    }
    bool isHeld = false;
    for (int k = 0; k < 3000 && !isHeld; ++k) {
        isHeld = Control("/control/held") == "1";
        if (!isHeld)
            usleep(20000);
    }
    EXPECT_TRUE(isHeld);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    Control("/control/release");
    EXPECT_EQ(ReadAll(out.Slash() + "big.bin"), "old");
    int entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(out.Path())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "big.bin");
    }
    EXPECT_EQ(entries, 1);
}

// A sender or a receiver killed (SIGKILL) while the service holds each of
// its requests in turn: after a restart the receiver goes on from the last
// chunk it stored and the sender sends again; the file arrives whole (as
// sha256sum reads it), once, and the relay is left empty.
TEST_F(CloudTransferTest, KilledAtEveryRequestTheFileArrivesWholeAndOnce)
{
    Array<FileInfo> files;
    files.Add(Entry("big.bin", Pattern(1048576 + 100, 4)));
    // Runs body in a child killed while the service holds the request after
    // skip others of path; false when the request was never reached.
    auto killedAt = [&](const char* path, int skip, const std::function<void()>& body) {
        Control("/control/fault", std::string("{\"path\":\"") + path + "\",\"mode\":\"hold\",\"skip\":"
            + std::to_string(skip) + "}");
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            body();
            _exit(0);
        }
        bool isHeld = false;
        for (int k = 0; k < 3000 && !isHeld && child > 0; ++k) {
            isHeld = Control("/control/held") == "1";
            if (!isHeld)
                usleep(20000);
        }
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        // The held request is served after its sender died: its reply is lost.
        Control("/control/release");
        for (int k = 0; k < 3000 && Control("/control/held") == "1"; ++k)
            usleep(20000);
        Control("/control/faults_clear");
        return isHeld;
    };
    auto arrivedOnce = [&] {
        EXPECT_EQ(Sha(out.Path() / "big.bin"), Sha(sent.Path() / "big.bin"));
        int entries = 0;
        for (const auto& e : fs::recursive_directory_iterator(out.Path()))
            entries += e.is_regular_file();
        EXPECT_EQ(entries, 1);
        EXPECT_EQ(Control("/control/relay"), "{\"11-12\": 0}");
    };
    // Receiving: ask, acknowledge, ask, acknowledge, the end mark.
    for (int skip = 0; skip < 5; ++skip) {
        SCOPED_TRACE("receive request " + std::to_string(skip));
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        Queue("[]");
        ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", files));
        EXPECT_TRUE(killedAt("cloud/receive_file", skip, [&] { ReceiveAsEva(); }));
        // Before the last chunk nothing of the file is at its target.
        if (skip < 3) {
            EXPECT_FALSE(fs::exists(out.Path() / "big.bin"));
        }
        // The restart goes on; a relay already empty (the end mark went) has
        // nothing more to say.
        if (Control("/control/relay") != "{\"11-12\": 0}") {
            EXPECT_TRUE(ReceiveAsEva());
        }
        arrivedOnce();
    }
    // Sending: the two chunks and the end mark. The user sends again.
    for (int skip = 0; skip < 3; ++skip) {
        SCOPED_TRACE("send request " + std::to_string(skip));
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        Queue("[]");
        EXPECT_TRUE(killedAt("cloud/send_file", skip, [&] { Cloud::SendFiles(12, sent.Slash().c_str(), "", files); }));
        ASSERT_TRUE(Cloud::SendFiles(12, sent.Slash().c_str(), "", files));
        while (Control("/control/relay") != "{\"11-12\": 0}")
            ASSERT_TRUE(ReceiveAsEva());
        arrivedOnce();
    }
}

TEST(CloudTransferPaths, OnlyPathsInsideTheFolderAreTaken)
{
    for (const char* good : {"a.txt", "docs/a.txt", "a/b/c.shp", ".hidden", "a..b.txt", "x/..y/z"})
        EXPECT_TRUE(Cloud::IsSafeRelativePath(good, int(std::strlen(good)))) << good;
    for (const char* bad : {"", "/a", "..", "../a", "a/..", "a/../b", "a\\b", "c:a", "a/", "a\tb"})
        EXPECT_FALSE(Cloud::IsSafeRelativePath(bad, int(std::strlen(bad)))) << bad;
    EXPECT_FALSE(Cloud::IsSafeRelativePath("a\0b", 3));
}

} // namespace
