#pragma once
// Fresh folders per test, text files written and read back, and the
// property-by-property comparison of two chains.

#include "foundation/File.h"
#include "foundation/Property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class LayerFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = std::filesystem::temp_directory_path() / ("rv_layers_" + std::to_string(getpid()) + "_" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The test folder with a final "/", or a path inside it.
    std::string Folder() const { return m_dir.string() + "/"; }
    std::string Path(const std::string& name) const { return Folder() + name; }

    std::filesystem::path m_dir;
};

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Opens a text file for reading the way the project reader does.
inline bool OpenText(File& file, const std::string& path)
{
    return file.Open(path.c_str(), File::kRead | File::kText, 1209);
}

inline bool CreateText(File& file, const std::string& path)
{
    return file.Open(path.c_str(), File::kWrite | File::kText, 1209);
}

inline std::string TextOf(const Property& p)
{
    const char* text = p.GetText();
    return text ? text : "";
}

// Every property of two chains: same names, kinds and value texts.
inline void ExpectSameChain(const Property* a, const Property* b)
{
    int index = 0;
    for (; a && b; a = a->next, b = b->next, ++index) {
        SCOPED_TRACE(std::string("property ") + a->name.GetText());
        EXPECT_STREQ(a->name.GetText(), b->name.GetText());
        EXPECT_EQ(a->type, b->type);
        EXPECT_EQ(TextOf(*a), TextOf(*b));
    }
    EXPECT_TRUE(!a && !b) << "chains differ in length after " << index;
}

inline int ChainLength(const Property* p)
{
    int n = 0;
    for (; p; p = p->next)
        ++n;
    return n;
}
