#pragma once

#include "foundation/Property.h"
#include "settings/SettingsData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace SettingsTest {

struct Item {
    int value;
    std::string name;
    std::string label;
    std::string extraText = {};
    bool operator==(const Item&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << "{" << i.value << ", '" << i.name << "', '" << i.label << "', '" << i.extraText
              << "'}";
}

inline std::vector<Item> ItemsOf(const Property& p)
{
    std::vector<Item> out;
    for (int i = 0; i < p.GetEnumCount(); ++i) {
        EnumItem e;
        p.GetEnumItem(i, e);
        out.push_back({e.value, e.name.GetText(), e.label.GetText(), e.extraText.GetText()});
    }
    return out;
}

inline std::vector<int> ItemValues(const Property& p)
{
    std::vector<int> out;
    for (const Item& i : ItemsOf(p))
        out.push_back(i.value);
    return out;
}

// The names met walking next from first; stops after 100 steps so a loop
// shows as a long list instead of a hang.
inline std::vector<std::string> ChainNames(const Property* first)
{
    std::vector<std::string> out;
    for (const Property* p = first; p && out.size() < 100; p = p->next)
        out.push_back(p->name.GetText());
    return out;
}

inline std::string TextOf(const Property& p)
{
    const char* t = p.GetText();
    return t ? t : "<null>";
}

// A fresh folder below the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rvsettingsXXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        path_ = mkdtemp(buffer.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string Path() const { return path_ + "/"; }

    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

private:
    std::string path_;
};

// Every test starts from a store holding its defaults, whatever the tests
// before it in the same process changed.
class FreshStoreForEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        SettingsData& store = SettingsData::Get();
        store.~SettingsData();
        new (&store) SettingsData();
    }
};

inline const bool kFreshStoreRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStoreForEachTest);
    return true;
}();

} // namespace SettingsTest
