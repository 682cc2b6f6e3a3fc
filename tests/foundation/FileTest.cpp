#include "foundation/File.h"
#include "platform/PositionedFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("rv_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        std::string p = PathOf(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string Fixture(const char* name) { return std::string(RAVOLIN_TEST_DATA) + "/foundation/" + name; }

    // Every line of a file, read until ReadLine says the end.
    static std::vector<std::string> ReadAll(File& f, char stop1 = '\n', char stop2 = 0, char stop3 = 0)
    {
        std::vector<std::string> lines;
        String line;
        for (int guard = 0; guard < 100000 && f.ReadLine(line, stop1, stop2, stop3); ++guard)
            lines.push_back(line.GetText());
        return lines;
    }

    fs::path m_dir;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(FileTest, TextReadDetectsByteOrderMarks)
{
    struct Case {
        const char* fixture;
        int codePageAsked;
        int codePageFound;
        Lines lines;
    } cases[] = {
        { "lines-utf8bom.txt", 1250, 1209, { "els\xC5\x91 sor", "m\xC3\xA1sodik" } },
        { "lines-cp1250.txt", 1250, 1250, { "els\xC5\x91 sor", "m\xC3\xA1sodik" } },
        // Letters whose low byte is a line feed, carriage return or 0
        // (U+010A, U+040A, U+010D, U+0100) stay text.
        { "lines-utf16.txt", 1250, 1200,
            { "\xC4\x8A\xC3\xA1rka", "\xD0\x8A\xD0\xB8\xD0\xB2\xD0\xB0 \xC4\x8D"
                                     "as \xC4\x80",
                "", "utols\xC3\xB3" } },
        // Half a unit at the end is dropped.
        { "truncated-utf16.txt", 1209, 1200,
            { "\xC4\x8A\xC3\xA1rka", "\xD0\x8A\xD0\xB8\xD0\xB2\xD0\xB0 \xC4\x8D"
                                     "as \xC4\x80",
                "", "utols" } },
    };
    for (const Case& c : cases) {
        File f;
        ASSERT_TRUE(f.Open(Fixture(c.fixture).c_str(), 0x11, c.codePageAsked)) << c.fixture;
        EXPECT_EQ(f.GetCodePage(), c.codePageFound) << c.fixture;
        EXPECT_EQ(ReadAll(f), c.lines) << c.fixture;
    }
    // Without a mark reading starts at byte 0.
    File f;
    ASSERT_TRUE(f.Open(Fixture("lines-cp1250.txt").c_str(), 0x11, 1250));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.GetChar(), 'e');
}

TEST_F(FileTest, TextWriteStartsWithTheMarkOfItsCodePage)
{
    struct Case {
        int codePage;
        std::string expected;
    } cases[] = {
        { 1200, std::string("\xFF\xFE", 2) + std::string("\x51\x01" "a\0\r\0\n\0", 8) },
        { 1209, "\xEF\xBB\xBF\xC5\x91" "a\r\n" },
        { 1250, "\xF5" "a\r\n" },
        { 1252, "?a\r\n" },
    };
    for (const Case& c : cases) {
        std::string p = PathOf("out.txt");
        File f;
        ASSERT_TRUE(f.Open(p.c_str(), 0x12, c.codePage));
        EXPECT_TRUE(f.WriteLine("\xC5\x91" "a"));
        EXPECT_TRUE(f.Close());
        EXPECT_EQ(ReadBytes(p), c.expected) << c.codePage;
        // And it reads back.
        ASSERT_TRUE(f.Open(p.c_str(), 0x11, c.codePage));
        EXPECT_EQ(ReadAll(f), Lines { c.codePage == 1252 ? "?a" : "\xC5\x91" "a" });
    }
}

TEST_F(FileTest, LinesInTextAndBinaryMode)
{
    struct Case {
        std::string bytes;
        int flags;
        Lines lines;
    } cases[] = {
        { "a\r\nb", 0x11, { "a", "b" } },
        { "a\r\nb", 1, { "a\r", "b" } },
        { "\n", 0x11, { "" } },
        { "\n\nx\n", 0x11, { "", "", "x" } },
        { "x\r", 0x11, { "x" } },
        { "", 0x11, {} },
        { std::string("one\0two", 7), 1, { "one", "two" } },
    };
    for (const Case& c : cases) {
        std::string p = WriteBytes("lines.txt", c.bytes);
        File f;
        ASSERT_TRUE(f.Open(p.c_str(), c.flags, 1209));
        EXPECT_EQ(ReadAll(f), c.lines);
        String line;
        EXPECT_FALSE(f.ReadLine(line)); // stays at the end
    }
}

TEST_F(FileTest, StopBytesSplitTokens)
{
    std::string p = WriteBytes("tokens.txt", "alfa beta\tgamma\ndelta");
    File f;
    ASSERT_TRUE(f.Open(p.c_str(), 1, 1209));
    EXPECT_EQ(ReadAll(f, ' ', '\t', '\n'), (Lines { "alfa", "beta", "gamma", "delta" }));
}

// Lines of 0 to 40 bytes, so that every kind of end falls at every place of
// a 16-byte step and of the read buffer's end, read back as written.
TEST_F(FileTest, LineEndsAtEveryOffset)
{
    struct Case {
        const char* name;
        int flags;
        std::string ends[2]; // after even and odd lines
        char stops[3];
        bool keepsReturn;
    } cases[] = {
        { "text, CR LF", 0x11, { "\r\n", "\r\n" }, { '\n', 0, 0 }, false },
        { "text, LF", 0x11, { "\n", "\n" }, { '\n', 0, 0 }, false },
        { "binary, CR LF", 1, { "\r\n", "\r\n" }, { '\n', 0, 0 }, true },
        { "binary, zero", 1, { std::string(1, '\0'), std::string(1, '\0') }, { '\n', 0, 0 }, false },
        { "stop bytes", 1, { " ", "\t" }, { ' ', '\t', '\n' }, false },
    };
    for (const Case& c : cases) {
        std::string bytes;
        Lines written;
        for (int k = 0; bytes.size() < 100000; ++k) {
            std::string line(size_t(k % 41), char('a' + k % 26));
            if (!line.empty())
                line.back() = '.';
            bytes += line + c.ends[k % 2];
            written.push_back(c.keepsReturn ? line + "\r" : line);
        }
        File f;
        ASSERT_TRUE(f.Open(WriteBytes("ends.txt", bytes).c_str(), c.flags, 1209)) << c.name;
        const Lines read = ReadAll(f, c.stops[0], c.stops[1], c.stops[2]);
        EXPECT_EQ(read.size(), written.size()) << c.name;
        EXPECT_TRUE(read == written) << c.name;
    }
}

TEST_F(FileTest, LongLines)
{
    // A single-byte line converts its first 8192 bytes; the next read starts
    // on the following line. A UTF-8 line longer than the read buffer comes
    // back whole.
    std::string longLine(10000, '\xF5');
    std::string hugeLine(200000, 'x');
    hugeLine[100000] = 'y';
    std::string p = WriteBytes("long.txt", longLine + "\nnext\n");
    File f;
    ASSERT_TRUE(f.Open(p.c_str(), 0x11, 1250));
    String line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line.GetLength(), 8192 * 2);
    EXPECT_EQ(line.GetCharCount(), 8192);
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_STREQ(line.GetText(), "next");

    p = WriteBytes("huge.txt", hugeLine + "\r\nend");
    ASSERT_TRUE(f.Open(p.c_str(), 0x11, 1209));
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(std::string(line.GetText()), hugeLine);
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_STREQ(line.GetText(), "end");
}

TEST_F(FileTest, PathsWithBackslashesAndNonAsciiNames)
{
    std::string p = PathOf("t\xC3\xA9rk\xC3\xA9p.txt");
    File f;
    ASSERT_TRUE(f.Open(p.c_str(), 2, 1209));
    EXPECT_TRUE(f.WriteText("data"));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadBytes(p), "data");
    std::string back = p;
    for (char& c : back) {
        if (c == '/')
            c = '\\';
    }
    ASSERT_TRUE(f.Open(back.c_str(), 1, 1209));
    EXPECT_EQ(f.GetChar(), 'd');
    EXPECT_STREQ(f.GetPath().GetText(), back.c_str());
    EXPECT_FALSE(f.PutChar('x')); // opened for reading only
    EXPECT_FALSE(f.WriteExact("x", 1));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadBytes(p), "data");
}

TEST_F(FileTest, FailuresAnswerWithoutCrashing)
{
    File f;
    EXPECT_FALSE(f.Open(PathOf("missing.txt").c_str(), 0x11, 1209));
    EXPECT_FALSE(f.Open(m_dir.string().c_str(), 0x11, 1209)); // a folder
    EXPECT_FALSE(f.Open(m_dir.string().c_str(), 0x12, 1209));
    EXPECT_FALSE(f.Open(nullptr, 1, 1209));
    EXPECT_FALSE(f.Open("", 1, 1209));
    EXPECT_FALSE(f.Open(PathOf("no/such/folder/x.txt").c_str(), 2, 1209));
    EXPECT_FALSE(f.IsOpen());
    String line;
    char buf[4];
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_EQ(f.GetChar(), -1);
    EXPECT_FALSE(f.ReadExact(buf, 4));
    EXPECT_EQ(f.Read(buf, 4), 0);
    EXPECT_FALSE(f.PutChar('x'));
    EXPECT_FALSE(f.WriteExact("x", 1));
    EXPECT_FALSE(f.WriteText("x"));
    EXPECT_FALSE(f.Seek(0, 0));
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_TRUE(f.Close());
    EXPECT_TRUE(f.Close());
}

TEST_F(FileTest, OnlyRegularFilesOpenForReading)
{
    // A FIFO would block the open until a writer came; a device never ends.
    const std::string fifo = PathOf("pipe.shp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    File f;
    EXPECT_FALSE(f.Open(fifo.c_str(), File::kRead, 1209));
    EXPECT_FALSE(f.Open(fifo.c_str(), File::kRead | File::kText, 1209));
    EXPECT_FALSE(f.Open("/dev/zero", File::kRead, 1209));
    Platform::PositionedFile positioned;
    EXPECT_FALSE(positioned.Open(fifo.c_str()));
    EXPECT_FALSE(positioned.Open("/dev/zero"));
    // A link to a regular file is still one.
    const std::string plain = WriteBytes("plain.txt", "data");
    fs::create_symlink(plain, PathOf("link.txt"));
    EXPECT_TRUE(f.Open(PathOf("link.txt").c_str(), File::kRead, 1209));
    EXPECT_TRUE(positioned.Open(PathOf("link.txt").c_str()));
}

TEST_F(FileTest, CloseReportsDataThatCouldNotBeWritten)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    File f;
    ASSERT_TRUE(f.Open("/dev/full", 2, 1209));
    EXPECT_TRUE(f.WriteText("buffered for now"));
    EXPECT_FALSE(f.Close());
}

TEST_F(FileTest, BinaryBytesRoundTripThroughTheBuffer)
{
    std::mt19937 rng(11);
    std::string data(300000, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    std::string p = PathOf("bin.dat");
    File f;
    ASSERT_TRUE(f.Open(p.c_str(), 2, 1209));
    size_t at = 0;
    for (int chunk : { 1, 7, 65536, 3, 100000, 70000 }) {
        ASSERT_TRUE(f.WriteExact(data.data() + at, chunk));
        at += static_cast<size_t>(chunk);
    }
    while (at < data.size())
        ASSERT_TRUE(f.PutChar(static_cast<unsigned char>(data[at++])));
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(data.size()));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadBytes(p), data);

    ASSERT_TRUE(f.Open(p.c_str(), 1, 1209));
    std::string back(data.size(), '\0');
    at = 0;
    for (int chunk : { 5, 65540, 1, 120000 }) {
        ASSERT_TRUE(f.ReadExact(&back[at], chunk));
        at += static_cast<size_t>(chunk);
    }
    back[at++] = static_cast<char>(f.GetChar());
    EXPECT_EQ(f.Tell(), static_cast<int64_t>(at));
    EXPECT_EQ(f.Read(&back[at], 1 << 20), static_cast<int>(data.size() - at));
    EXPECT_EQ(back, data);
    EXPECT_FALSE(f.ReadExact(&back[0], 1));
    EXPECT_EQ(f.GetChar(), -1);
    // Seeking inside and outside what was read ahead.
    ASSERT_TRUE(f.Seek(1000, 0));
    EXPECT_EQ(f.GetChar(), static_cast<unsigned char>(data[1000]));
    ASSERT_TRUE(f.Seek(-2, 1));
    EXPECT_EQ(f.GetChar(), static_cast<unsigned char>(data[999]));
    ASSERT_TRUE(f.Seek(-1, 2));
    EXPECT_EQ(f.GetChar(), static_cast<unsigned char>(data.back()));
    EXPECT_FALSE(f.Seek(-5, 0));
}

TEST_F(FileTest, ReadWriteAndAppendModes)
{
    std::string p = WriteBytes("rw.txt", "hello world");
    File f;
    ASSERT_TRUE(f.Open(p.c_str(), 0, 1209)); // read and write an existing file
    char buf[6] = {};
    ASSERT_TRUE(f.ReadExact(buf, 5));
    EXPECT_STREQ(buf, "hello");
    EXPECT_TRUE(f.PutChar('_'));
    EXPECT_EQ(f.GetChar(), 'w');
    ASSERT_TRUE(f.Seek(0, 0));
    String line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_STREQ(line.GetText(), "hello_world");
    ASSERT_TRUE(f.Close());
    EXPECT_FALSE(f.Open(PathOf("absent.txt").c_str(), 0, 1209));

    ASSERT_TRUE(f.Open(p.c_str(), 0x14, 1209));
    EXPECT_EQ(f.Tell(), 11);
    EXPECT_TRUE(f.WriteText("!\n?"));
    EXPECT_TRUE(f.WriteLine(""));
    ASSERT_TRUE(f.Close());
    ASSERT_TRUE(f.Open(PathOf("new.txt").c_str(), 0x14, 1209)); // append creates
    EXPECT_TRUE(f.WriteText("n"));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadBytes(p), "hello_world!\r\n?\r\n");
    EXPECT_EQ(ReadBytes(PathOf("new.txt")), "n");
}

TEST(MemFile, BehavesLikeAFileInMemory)
{
    MemFile m;
    EXPECT_EQ(m.GetCodePage(), 1209);
    EXPECT_TRUE(m.WriteExact("abc", 3));
    EXPECT_EQ(m.Tell(), 3);
    EXPECT_EQ(m.GetChar(), -1);
    ASSERT_TRUE(m.Seek(0, 0));
    EXPECT_EQ(m.GetChar(), 'a');
    EXPECT_FALSE(m.Seek(3, 0));
    EXPECT_FALSE(m.Seek(-1, 0));
    EXPECT_EQ(m.Tell(), 1);
    char buf[10] = {};
    EXPECT_TRUE(m.ReadExact(buf, 10));
    EXPECT_STREQ(buf, "bc");
    EXPECT_FALSE(m.ReadExact(buf, 10));
    EXPECT_FALSE(m.ReadExact(nullptr, 1));
    EXPECT_FALSE(m.WriteExact("x", 0));

    ASSERT_TRUE(m.Seek(1, 0));
    EXPECT_TRUE(m.PutChar('B')); // overwrites
    EXPECT_TRUE(m.PutChar('C'));
    EXPECT_TRUE(m.PutChar('\n')); // appends, no carriage return
    EXPECT_TRUE(m.WriteText("\xC5\x91 line"));
    ASSERT_EQ(m.GetSize(), 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetBytes().GetData()), 11), "aBC\n\xC5\x91 line");

    ASSERT_TRUE(m.Seek(-11, 2));
    String line;
    ASSERT_TRUE(m.ReadLine(line));
    EXPECT_STREQ(line.GetText(), "aBC");
    ASSERT_TRUE(m.ReadLine(line));
    EXPECT_STREQ(line.GetText(), "\xC5\x91 line");
    EXPECT_FALSE(m.ReadLine(line));

    EXPECT_TRUE(m.Close());
    EXPECT_EQ(m.GetSize(), 0);
    EXPECT_EQ(m.Tell(), 11);
}

namespace {

// The fault seam counts steps across files and fails only the armed one.
TEST_F(FileTest, FaultSeamFailsTheNthWriteFlushOrRename)
{
    const std::string chunk(40 * 1024, 'x'); // two fill one buffer
    File f;
    File::FailNth(File::FaultWrite, 2);
    ASSERT_TRUE(f.Open(PathOf("a.bin").c_str(), File::kWrite, 1209));
    EXPECT_TRUE(f.WriteExact(chunk.data(), int(chunk.size())));
    EXPECT_TRUE(f.WriteExact(chunk.data(), int(chunk.size()))); // first write
    EXPECT_FALSE(f.WriteExact(chunk.data(), int(chunk.size()))); // the second fails
    EXPECT_FALSE(f.Close()); // and the file reports it

    File::FailNth(File::FaultFlush, 2);
    ASSERT_TRUE(f.Open(PathOf("b.bin").c_str(), File::kWrite, 1209));
    EXPECT_TRUE(f.WriteExact("ab", 2));
    EXPECT_TRUE(f.Flush());
    EXPECT_FALSE(f.Close()); // the second flush
    File::FailNth(File::FaultFlush, 0);
    ASSERT_TRUE(f.Open(PathOf("b.bin").c_str(), File::kWrite, 1209));
    EXPECT_TRUE(f.WriteExact("cd", 2));
    EXPECT_TRUE(f.Close()); // disarmed

    File::FailNth(File::FaultRename, 1);
    EXPECT_FALSE(File::ReplaceFile(PathOf("b.bin").c_str(), PathOf("c.bin").c_str()));
    EXPECT_TRUE(fs::exists(PathOf("b.bin")));
    EXPECT_TRUE(File::ReplaceFile(PathOf("b.bin").c_str(), PathOf("c.bin").c_str()));
    EXPECT_FALSE(fs::exists(PathOf("b.bin")));
    std::ifstream in(PathOf("c.bin"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "cd");
    File::ClearFaults();
}

} // namespace
