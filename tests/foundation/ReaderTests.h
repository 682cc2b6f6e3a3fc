#pragma once
// Helpers of the pull reader tests: fixture paths, whole files, token text
// written the way the oracle scripts write it, and a fixture with a document
// file of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

    std::filesystem::path m_dir;

private:
    std::string m_prefix;
    std::string m_fileName;
};
