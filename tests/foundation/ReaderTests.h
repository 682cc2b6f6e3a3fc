#pragma once
// Helpers of the pull reader tests: fixture paths, whole files, token text
// written the way the oracle scripts write it, the token streams and their
// checks against the oracle files, and a fixture with a document file of its
// own.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string DataPath(const std::string& name)
{
    return std::string(RAVOLIN_TEST_DATA) + "/foundation/" + name;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Control bytes and the backslash written out, as the oracle script does.
inline std::string Quote(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// One line per token until the error or the end kind, with a bound against a
// reader that never stops. next(line) reads one token, describes it in line
// and returns its kind; lastKind gets the kind that ended the stream.
template <class Next>
std::vector<std::string> DrainTokens(Next next, int errorKind, int endKind, int* lastKind = nullptr)
{
    std::vector<std::string> lines;
    for (int guard = 0; guard < 100000; ++guard) {
        std::string line;
        int kind = next(line);
        lines.push_back(line);
        if (kind == errorKind || kind == endKind) {
            if (lastKind)
                *lastKind = kind;
            return lines;
        }
    }
    ADD_FAILURE() << "the reader did not stop";
    return lines;
}

inline std::string JoinTokens(const std::vector<std::string>& lines, const char* separator)
{
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : separator) + line;
    return out;
}

// Every document with the extension in the fixture folder read from memory
// (fromText) and from its file (fromFile) gives the tokens of its .tokens
// oracle file; a "bad-" document has no oracle and must end in a token that
// starts with errorStart the same way both times. Returns the documents
// checked.
template <class FromText, class FromFile>
int CheckAgainstOracle(const std::string& folder, const std::string& extension, const std::string& errorStart,
    FromText fromText, FromFile fromFile)
{
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath(folder))) {
        if (entry.path().extension() != extension)
            continue;
        std::string path = entry.path().string();
        std::string text = ReadBytes(path);
        std::string stem = entry.path().stem().string();
        if (stem.rfind("bad-", 0) == 0) {
            std::vector<std::string> tokens = fromText(text);
            EXPECT_EQ(tokens.back().substr(0, errorStart.size()), errorStart) << stem;
            EXPECT_EQ(fromFile(path), tokens) << stem;
            ++checked;
            continue;
        }
        std::vector<std::string> expected;
        std::ifstream in(DataPath(folder + "/" + stem + ".tokens"));
        for (std::string line; std::getline(in, line);)
            expected.push_back(line);
        EXPECT_FALSE(expected.empty()) << stem;
        if (expected.empty())
            continue;
        EXPECT_EQ(fromText(text), expected) << stem;
        EXPECT_EQ(fromFile(path), expected) << stem;
        ++checked;
    }
    return checked;
}

// A fresh folder per test, removed afterwards, for one document file.
class DocumentFileTest : public ::testing::Test {
protected:
    // prefix starts the folder's name; fileName is the document's name in it.
    DocumentFileTest(const char* prefix, const char* fileName) : m_prefix(prefix), m_fileName(fileName) {}

    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path()
            / (m_prefix + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writes the document anew; returns its path.
    std::string Write(const std::string& bytes) const
    {
        std::string path = (m_dir / m_fileName).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // The document read from a file after blank padding that moves every
    // byte of it across the file reader's 64 KB block edge gives the
    // expected tokens each time.
    template <class FromFile>
    void ExpectSameAcrossBlockEdge(const std::string& doc, const std::vector<std::string>& expected, FromFile fromFile)
    {
        for (int pad = 65536 - int(doc.size()) - 1; pad <= 65536 + 1; ++pad) {
            std::string text = std::string(size_t(pad), ' ') + doc;
            EXPECT_EQ(fromFile(Write(text)), expected) << pad;
        }
    }

    std::filesystem::path m_dir;

private:
    std::string m_prefix;
    std::string m_fileName;
};
