#pragma once
// A data root of the test's own holding one server list file; the list in
// memory is cleared before and after each test.
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

class ServerListTest : public ::testing::Test {
protected:
    ServerListTest(const char* fileName, std::function<void()> clearList)
        : fileName_(fileName)
        , clearList_(std::move(clearList))
    {
    }
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / (fileName_ + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        oldRoot.Set(DataRoot().GetText());
        SetDataRoot((folder.string() + "/").c_str());
        clearList_();
    }
    void TearDown() override
    {
        File::ClearFaults();
        SetDataRoot(oldRoot.GetText());
        clearList_();
        std::filesystem::remove_all(folder);
    }
    std::string ListPath() const { return (folder / fileName_).string(); }
    void Write(const std::string& text) { std::ofstream(ListPath(), std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(ListPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path folder;
    String oldRoot;

private:
    std::string fileName_;
    std::function<void()> clearList_;
};
