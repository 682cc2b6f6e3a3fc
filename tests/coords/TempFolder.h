#pragma once
// Fixtures with a fresh folder per test, removed afterwards; the second one
// also points ProjectionFolder at it for the test's run.

#include "foundation/AppGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

class TempFolderTest : public ::testing::Test {
protected:
    // prefix starts the folder's name, before the process id and test name.
    explicit TempFolderTest(const char* prefix) : m_prefix(prefix) {}

    void SetUp() override
    {
        // Parameterised test names hold a '/'.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = std::filesystem::temp_directory_path() / (m_prefix + std::to_string(getpid()) + "_" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;

private:
    std::string m_prefix;
};

class ProjectionFolderTest : public TempFolderTest {
protected:
    explicit ProjectionFolderTest(const char* prefix) : TempFolderTest(prefix) {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_saved = ProjectionFolder();
        SetProjectionFolder((m_dir.string() + "/").c_str());
    }
    void TearDown() override
    {
        SetProjectionFolder(m_saved);
        TempFolderTest::TearDown();
    }

    String m_saved;
};
