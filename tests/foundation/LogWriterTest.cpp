#include "foundation/LogWriter.h"

#include "foundation/AppGlobals.h"
#include "foundation/Translation.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Records what it is shown, and whether the log writer's lock was free then.
class RecordingDisplay : public LogBaseDisplay {
public:
    bool Show(LogBaseEntry* entry) override
    {
        bool free = GetLogLock().try_lock();
        if (free)
            GetLogLock().unlock();
        std::lock_guard<std::mutex> lock(m_lock);
        shown.push_back(entry);
        if (!free)
            lockHeld = true;
        return true;
    }

    std::vector<LogBaseEntry*> shown;
    bool lockHeld = false;

private:
    std::mutex m_lock;
};

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ravolin-log-XXXXXX";
        m_root = mkdtemp(pattern);
        m_root += "/";
        InitAppGlobals(nullptr, m_root.c_str(), nullptr, nullptr, nullptr);
        CloseLogFiles();
        SetLogDisplays(&messages, &progress);
    }

    void TearDown() override
    {
        SetLogDisplays(nullptr, nullptr);
        CloseLogFiles();
        for (const char* name : {"rvLog.txt", "rvNmeaLog.txt", "rvCloudLog.txt"})
            std::remove((m_root + name).c_str());
        rmdir(m_root.c_str());
    }

    LogBaseEntry* Last()
    {
        std::lock_guard<std::mutex> lock(GetLogLock());
        Array<LogBaseEntry*>& list = GetLogEntries();
        return list.GetCount() ? list[list.GetCount() - 1] : nullptr;
    }

    int Count()
    {
        std::lock_guard<std::mutex> lock(GetLogLock());
        return GetLogEntries().GetCount();
    }

    std::string m_root;
    RecordingDisplay messages;
    RecordingDisplay progress;
};

} // namespace

TEST_F(LogWriterTest, LogFileLinesAndEncodings)
{
    EXPECT_TRUE(LogMessage(LogGeneral, "Open", "a.shp"));
    EXPECT_TRUE(LogMessage(LogGeneral, "Open", nullptr));
    EXPECT_TRUE(LogMessage(LogGeneral, nullptr, "a.shp"));
    EXPECT_TRUE(LogMessage(LogGeneral, "", "\xC5\x91"));
    EXPECT_TRUE(LogMessage(LogCloud, "Upload", "ok"));
    EXPECT_TRUE(LogMessage(LogCloud, "Upload", ""));
    EXPECT_TRUE(LogMessage(LogNmea, "ignored", "$GPGGA,1*5C"));
    EXPECT_TRUE(LogMessage(LogNmea, "ignored", nullptr));
    EXPECT_TRUE(LogMessage(LogNmea, nullptr, "\xC5\x91")); // U+0151 is F5 in code page 1250

    EXPECT_EQ(ReadFile(m_root + "rvLog.txt"), "\xEF\xBB\xBFOpen - a.shp\r\nOpen\r\na.shp\r\n\xC5\x91\r\n");
    EXPECT_EQ(ReadFile(m_root + "rvCloudLog.txt"), "\xEF\xBB\xBFUpload: ok\r\nUpload\r\n");
    EXPECT_EQ(ReadFile(m_root + "rvNmeaLog.txt"), "$GPGGA,1*5C\r\n\r\n\xF5\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LogWriterTest, FirstLineOfARunEmptiesTheOldFile)
{
    {
        std::ofstream old(m_root + "rvLog.txt", std::ios::binary);
        old << "previous run\r\n";
    }
    ASSERT_TRUE(LogMessage(LogGeneral, "New", nullptr));
    EXPECT_EQ(ReadFile(m_root + "rvLog.txt"), "\xEF\xBB\xBFNew\r\n");
}

TEST_F(LogWriterTest, MissingDataRootFailsEachTimeAndRecovers)
{
    std::string missing = m_root + "not-yet/";
    InitAppGlobals(nullptr, missing.c_str(), nullptr, nullptr, nullptr);
    for (int kind : {LogGeneral, LogNmea, LogCloud}) {
        EXPECT_FALSE(LogMessage(kind, "a", "b"));
        EXPECT_FALSE(LogMessage(kind, "a", "b"));
    }
    EXPECT_FALSE(Exists(missing));

    ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
    EXPECT_TRUE(LogMessage(LogGeneral, "a", "b"));
    EXPECT_EQ(ReadFile(missing + "rvLog.txt"), "\xEF\xBB\xBF" "a - b\r\n");
    CloseLogFiles();
    std::remove((missing + "rvLog.txt").c_str());
    rmdir(missing.c_str());

    // A data root that is really a file cannot hold logs either.
    std::string file = m_root + "plain";
    std::ofstream(file) << "x";
    InitAppGlobals(nullptr, file.c_str(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(LogMessage(LogCloud, "a", "b"));
    std::remove(file.c_str());

    InitAppGlobals(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(LogMessage(LogGeneral, "no data root", nullptr));
}

TEST_F(LogWriterTest, MessagesBecomeEntriesAndTheDisplayIsToldOutsideTheLock)
{
    int before = Count();
    struct Case {
        int kind;
        const char* title;
        const char* detail;
        int flags;
    } cases[] = {
        {LogError, "Layer's loading failed!", "a.shp", LogPopupFlags},
        {LogWarning, "Careful!", nullptr, 0x23080},
        {LogInformation, nullptr, "detail only", 0x3080},
        {LogNote, "Note", "history only", LogPopupFlags},
        {9, "Unknown kind", nullptr, LogPopupFlags},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LogMessage(c.kind, c.title, c.detail, c.flags));
        auto* entry = dynamic_cast<LogEntry*>(Last());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, c.kind);
        EXPECT_STREQ(entry->title.GetText(), c.title ? c.title : "");
        EXPECT_FALSE(entry->title.IsAbsent());
        EXPECT_EQ(entry->detail.IsAbsent(), c.detail == nullptr);
        EXPECT_STREQ(entry->detail.GetText(), c.detail ? c.detail : "");
        EXPECT_EQ(entry->displayFlags, c.flags);
        EXPECT_TRUE(entry->unread);
        EXPECT_EQ(entry->icon, 0);
        EXPECT_GT(entry->time, 63113731200.0);
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back(), entry);
    }
    EXPECT_EQ(Count(), before + 5);
    EXPECT_EQ(messages.shown.size(), 5u);
    EXPECT_FALSE(messages.lockHeld);
    EXPECT_TRUE(LogMessageForward(LogError, "Forwarded", nullptr));
    EXPECT_EQ(Count(), before + 6);

    SetLogDisplays(nullptr, nullptr);
    EXPECT_TRUE(LogMessage(LogError, "Nobody listens", nullptr));
    EXPECT_EQ(messages.shown.size(), 6u);
}

TEST(PeerText, ControlCharactersAndLengthAreTamed)
{
    struct Case {
        const char* in;
        int max;
        const char* out;
    } cases[] = {
        { "ICY 401 Unauthorized\r\nServer: x\r\n", 256, "ICY 401 Unauthorized  Server: x  " },
        { "\x1b[2J\x1b]0;title\x07gone\x7f", 256, "?[2J?]0;title?gone?" },
        { "\xc3\xa1rv\xc3\xadz\ttab", 256, "\xc3\xa1rv\xc3\xadz tab" },
        { "0123456789", 4, "0123" },
        { nullptr, 256, "" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PeerText(c.in, c.max).GetText() ? PeerText(c.in, c.max).GetText() : "", c.out) << c.out;
}

TEST_F(LogWriterTest, FileErrorsFromTheTable)
{
    ASSERT_TRUE(LogFileError(FileError::CannotOpen, "C:/x.shp"));
    auto* entry = dynamic_cast<LogEntry*>(Last());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, LogError);
    EXPECT_STREQ(entry->title.GetText(), "File cannot be opened!");
    EXPECT_STREQ(entry->detail.GetText(), "Please check if the file exists: C:/x.shp!");
    EXPECT_EQ(entry->displayFlags, LogPopupFlags);

    ASSERT_TRUE(LogFileError(FileError::CannotOpenForSaving, "C:/x.shp"));
    EXPECT_STREQ(Last()->detail.GetText(), "Make sure that the storage device is not full or write protected!");
    ASSERT_TRUE(LogFileError(FileError::CountMismatch, nullptr));
    EXPECT_STREQ(Last()->title.GetText(), "Count of geometries and data records are different!");
    ASSERT_TRUE(LogFileError(FileError::Damaged, nullptr));
    EXPECT_STREQ(Last()->detail.GetText(), "Please check the content of the file %s!");

    int count = Count();
    for (int code : {0, 11, 13, -1})
        EXPECT_FALSE(LogFileError(static_cast<FileError>(code), "x"));
    EXPECT_EQ(Count(), count);

    // Details that name the file are shown in the user's language.
    std::string lang = m_root + "Test.lang";
    {
        std::ofstream out(lang, std::ios::binary);
        out << "Please check if the file exists: %s!\nNincs meg: %s!\n";
    }
    ASSERT_TRUE(Translation::Load(lang.c_str()));
    ASSERT_TRUE(LogFileError(FileError::IndexCannotOpen, "b.shx"));
    EXPECT_STREQ(Last()->detail.GetText(), "Nincs meg: b.shx!");
    Translation::Load((m_root + "none.lang").c_str());
    std::remove(lang.c_str());
}

TEST_F(LogWriterTest, ProgressEntryLifecycle)
{
    ProgressEntry* slot = nullptr;
    EXPECT_FALSE(ProgressEntry::Update(&slot, "x", 1, 0));

    ASSERT_TRUE(ProgressEntry::Start(&slot, "Loading layers", 5000, 7, 1, false));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(Last(), slot);
    EXPECT_STREQ(slot->title.GetText(), "Loading layers");
    EXPECT_EQ(slot->total, 100); // a mode other than 0 counts in percent
    EXPECT_EQ(slot->mode, 1);
    EXPECT_EQ(slot->icon, 7);
    EXPECT_EQ(slot->owner, &slot);
    EXPECT_GE(slot->id, 0);
    EXPECT_LT(slot->id, 1000000000);
    EXPECT_TRUE(slot->shownOnce);
    EXPECT_FALSE(slot->done);
    EXPECT_EQ(slot->current, 0);
    EXPECT_EQ(slot->displayFlags, LogPopupFlags);
    ASSERT_EQ(progress.shown.size(), 1u);
    EXPECT_EQ(progress.shown[0], slot);
    EXPECT_TRUE(messages.shown.empty());

    slot->current = 40;
    ASSERT_TRUE(ProgressEntry::Update(&slot, "Drawing", 250, 3));
    EXPECT_STREQ(slot->title.GetText(), "Drawing");
    EXPECT_EQ(slot->total, 250);
    EXPECT_EQ(slot->icon, 3);
    EXPECT_EQ(slot->mode, 0);
    EXPECT_EQ(progress.shown.size(), 1u); // the next redraw shows it

    ProgressEntry* entry = slot;
    ProgressEntry::Finish(&slot);
    EXPECT_EQ(slot, nullptr); // the holder no longer reaches the finished entry
    EXPECT_TRUE(entry->done);
    EXPECT_EQ(entry->owner, nullptr);
    EXPECT_EQ(progress.shown.size(), 2u);
    EXPECT_FALSE(progress.lockHeld);
    // A second finish (a manager closing after its work ended) is a no-op.
    entry->title.Set("Kept");
    ProgressEntry::Finish(&slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_STREQ(entry->title.GetText(), "Kept");
    EXPECT_EQ(progress.shown.size(), 2u);
    EXPECT_FALSE(ProgressEntry::Update(&slot, "Again", 1, 0));

    ProgressEntry* plain = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&plain, "Counting", 5000, 0, 0, true));
    EXPECT_EQ(plain->total, 5000);
    EXPECT_FALSE(plain->shownOnce);
    ProgressEntry* none = nullptr;
    ProgressEntry::Finish(&none);
    EXPECT_EQ(progress.shown.size(), 3u);
}

TEST_F(LogWriterTest, ProgressEntryIsCompleteWhenPublished)
{
    // The user-interface thread reads the newest entry under the lock while
    // workers start progress entries: it must never see an entry whose mode
    // or shown flag is still being set.
    SetLogDisplays(nullptr, nullptr);
    std::atomic<bool> stop { false };
    std::atomic<int> incomplete { 0 };
    std::thread reader([&] {
        while (!stop) {
            std::lock_guard<std::mutex> lock(GetLogLock());
            Array<LogBaseEntry*>& list = GetLogEntries();
            auto* entry = list.GetCount() ? dynamic_cast<ProgressEntry*>(list[list.GetCount() - 1]) : nullptr;
            if (entry && std::strcmp(entry->title.GetText(), "Syncing") == 0) {
                if (entry->mode != 2 || !entry->shownOnce)
                    ++incomplete;
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        ProgressEntry* slot = nullptr;
        ASSERT_TRUE(ProgressEntry::Start(&slot, "Syncing", 10, 0, 2, false));
        ProgressEntry::Finish(&slot);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(incomplete, 0);
}

TEST_F(LogWriterTest, ClearResetsTheEntryState)
{
    LogEntry message;
    message.kind = 2;
    message.icon = 4;
    message.displayFlags = 1;
    message.title.Set("kept");
    message.Clear();
    EXPECT_EQ(message.kind, 0);
    EXPECT_EQ(message.icon, 0);
    EXPECT_EQ(message.displayFlags, LogPopupFlags);
    EXPECT_FALSE(message.unread);
    EXPECT_STREQ(message.title.GetText(), "kept");

    ProgressEntry work;
    work.total = 9;
    work.current = 5;
    work.done = true;
    work.mode = 2;
    work.shownOnce = true;
    work.Clear();
    EXPECT_EQ(work.total, 0);
    EXPECT_EQ(work.current, 0);
    EXPECT_FALSE(work.done);
    EXPECT_EQ(work.mode, 0);
    EXPECT_FALSE(work.shownOnce);
    EXPECT_EQ(work.displayFlags, 0x13080);
}

TEST_F(LogWriterTest, ManyThreadsLogAtOnce)
{
    int before = Count();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                LogMessage(LogInformation, "Worker", "message");
                LogMessage(LogGeneral, "Worker", std::to_string(t).c_str());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Count(), before + 400);
    EXPECT_EQ(messages.shown.size(), 400u);
    std::string log = ReadFile(m_root + "rvLog.txt");
    int lines = 0;
    for (size_t at = log.find("Worker - "); at != std::string::npos; at = log.find("Worker - ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 400);
    EXPECT_EQ(log.size(), 3u + 400 * std::string("Worker - 0\r\n").size());
}

// A hold keeps its thread's messages and log lines, only that thread's:
// nothing is shown or written until Show, which gives them in order (an
// absent detail stays absent); letting the holder go drops them.
TEST_F(LogWriterTest, HeldMessagesWaitForShowOrAreDropped)
{
    const int before = Count();
    HeldMessages kept;
    HeldMessages dropped;
    {
        MessageHold hold(kept);
        EXPECT_TRUE(LogMessage(LogError, "Listing failed!", "HTTP 500"));
        {
            MessageHold inner(dropped);
            EXPECT_TRUE(LogMessage(LogWarning, "inner", "gone"));
        }
        EXPECT_TRUE(LogMessage(LogGeneral, "Listing", nullptr));
        std::thread other([] { LogMessage(LogNote, "other thread", "shown"); });
        other.join();
        EXPECT_TRUE(LogMessage(LogNote, "Detail-less", nullptr));
    }
    ASSERT_EQ(Count(), before + 1);
    EXPECT_STREQ(Last()->title.GetText(), "other thread");
    EXPECT_FALSE(Exists(m_root + "rvLog.txt"));
    ASSERT_EQ(dropped.list.size(), 1u);

    kept.Show();
    EXPECT_TRUE(kept.list.empty());
    ASSERT_EQ(Count(), before + 3);
    {
        std::lock_guard<std::mutex> lock(GetLogLock());
        Array<LogBaseEntry*>& list = GetLogEntries();
        EXPECT_STREQ(list[before + 1]->title.GetText(), "Listing failed!");
        EXPECT_STREQ(list[before + 1]->detail.GetText(), "HTTP 500");
        EXPECT_STREQ(list[before + 2]->title.GetText(), "Detail-less");
        EXPECT_TRUE(list[before + 2]->detail.IsEmpty());
    }
    EXPECT_EQ(ReadFile(m_root + "rvLog.txt"), "\xEF\xBB\xBFListing\r\n");
}
