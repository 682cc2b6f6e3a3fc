#include "foundation/Translation.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("rv_lang_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        Translation::Load(nullptr); // back to English
        fs::remove_all(m_dir);
    }

    std::string Write(const std::string& text)
    {
        std::string p = (m_dir / "Test.lang").string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    fs::path m_dir;
};

} // namespace

TEST_F(TranslationTest, LoadsPairsSkipsCommentsAndFoldsCase)
{
    std::string p = Write("\xEF\xBB\xBF"
                          "Layer's loading failed!\r\n"
                          "A r\xC3\xA9teg bet\xC3\xB6lt\xC3\xA9se nem siker\xC3\xBClt!\r\n"
                          "// comment between pairs\r\n"
                          "\r\n"
                          "Zoom\\nin\r\n"
                          "Nagy\\N\xC3\xADt\xC3\xA1s\r\n"
                          "Apple\n"
                          "Alma\n"
                          "Orphan key without translation");
    EXPECT_TRUE(Translation::Load(p.c_str()));
    EXPECT_EQ(Translation::GetCount(), 3);
    EXPECT_STREQ(Translation::Lookup("Layer's loading failed!"),
        "A r\xC3\xA9teg bet\xC3\xB6lt\xC3\xA9se nem siker\xC3\xBClt!");
    EXPECT_STREQ(Translation::Lookup("LAYER'S LOADING FAILED!"),
        "A r\xC3\xA9teg bet\xC3\xB6lt\xC3\xA9se nem siker\xC3\xBClt!");
    EXPECT_STREQ(Translation::Lookup("Zoom\nin"), "Nagy\n\xC3\xADt\xC3\xA1s");
    EXPECT_STREQ(Translation::Lookup("apple"), "Alma");

    const char* missing = "Not in the dictionary";
    EXPECT_EQ(Translation::Lookup(missing), missing);
    EXPECT_EQ(Translation::Lookup("Orphan key without translation"), std::string("Orphan key without translation"));
    EXPECT_EQ(Translation::Lookup(nullptr), nullptr);
}

TEST_F(TranslationTest, EmptyTranslationStopsEarlyButKeepsWhatWasRead)
{
    // Keys in reverse order: an unsorted dictionary would miss some of them.
    std::string text;
    for (char c = 'z'; c >= 'a'; --c)
        text += std::string("Key ") + c + "\nText " + c + "\n";
    text += "Broken key\n\nAfter\nNever loaded\n";
    std::string p = Write(text);
    EXPECT_FALSE(Translation::Load(p.c_str()));
    EXPECT_EQ(Translation::GetCount(), 26);
    for (char c = 'a'; c <= 'z'; ++c) {
        std::string key = std::string("key ") + c;
        EXPECT_EQ(std::string(Translation::Lookup(key.c_str())), std::string("Text ") + c);
    }
    EXPECT_STREQ(Translation::Lookup("After"), "After");
}

TEST_F(TranslationTest, ReadsUtf16FilesAndEmptiesOnAMissingFile)
{
    std::string fixture = std::string(RAVOLIN_TEST_DATA) + "/foundation/utf16.lang";
    EXPECT_TRUE(Translation::Load(fixture.c_str()));
    EXPECT_STREQ(Translation::Lookup("File does not exist!"), "A f\xC3\xA1jl nem l\xC3\xA9tezik!");
    EXPECT_FALSE(Translation::Load((m_dir / "Missing.lang").string().c_str()));
    EXPECT_EQ(Translation::GetCount(), 0);
    EXPECT_STREQ(Translation::Lookup("File does not exist!"), "File does not exist!");
}

TEST_F(TranslationTest, ReloadWhileOtherThreadsLookUp)
{
    std::string a = (m_dir / "A.lang").string();
    std::string b = (m_dir / "B.lang").string();
    std::ofstream(a, std::ios::binary) << "Save\nMentés\nOpen\nMegnyitás\n";
    std::ofstream(b, std::ios::binary) << "Save\nSpeichern\nOpen\nÖffnen\n";
    ASSERT_TRUE(Translation::Load(a.c_str()));
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    for (int k = 0; k < 4; ++k) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::string t = Translation::Lookup("Save");
                if (t != "Mentés" && t != "Speichern")
                    ++wrong;
            }
        });
    }
    for (int k = 0; k < 200; ++k)
        ASSERT_TRUE(Translation::Load((k % 2 ? a : b).c_str()));
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
