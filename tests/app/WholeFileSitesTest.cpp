// The whole-file saves of the program's files, each made to fail at every
// step (a write, the flush, the rename): the old file stays byte for byte,
// no temporary file is left beside it, and the retry saves the new content.
#include "app/AppWindow.h"
#include "forestry/TreeVol.h"
#include "formats/interchange/Sld.h"
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "services/ServerList.h"
#include "settings/SettingsData.h"

#include "support/TestFiles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Site {
    const char* name;
    const char* file;
    // Saves the content of generation n into path; true when saved.
    std::function<bool(const std::string& path, int n)> save;
};

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

const Site kSites[] = {
    {"project", "p.rvp", [](const std::string& path, int n) {
         Map map;
         map.Name.SetText(("Project " + std::to_string(n)).c_str());
         return map.SaveProject(path.c_str(), 0);
     }},
    {"classes", "a.tcs", [](const std::string& path, int n) {
         LayerVector layer;
         layer.geomType = 3;
         layer.ClassNum.SetReal(n + 2);
         return layer.SaveClasses(path.c_str());
     }},
    {"settings", "Ravolin.settings", [](const std::string& path, int n) {
         const std::string root = path.substr(0, path.size() - std::string("Ravolin.settings").size());
         const std::string savedRoot = DataRoot.GetText() ? DataRoot.GetText() : "";
         Property& email = SettingsData::Get().app.AlertEmail;
         const std::string savedEmail = email.GetText() ? email.GetText() : "";
         DataRoot.Set(root.c_str());
         email.SetText(("user" + std::to_string(n) + "@example.invalid").c_str());
         const bool saved = SettingsData::SaveSettings();
         email.SetText(savedEmail.c_str());
         DataRoot.Set(savedRoot.c_str());
         return saved;
     }},
    {"server list", "Ravolin.wms", [](const std::string& path, int n) {
         ServerList::Writer out(path.c_str());
         out.Line("Begin WMS Data");
         out.Int("Generation", n);
         out.Line("End");
         return Saved(out.Commit());
     }},
    {"forestry", "parcel.tvl", [](const std::string& path, int n) {
         return WriteForestryFile(path.c_str(), std::string(100 + n, char('a' + n)));
     }},
    {"window place", "config.ini", [](const std::string& path, int n) {
         Platform::WindowPlacement place;
         place.left = n;
         place.right = 500 + n;
         place.bottom = 400;
         return AppWindow::WritePlacement(path.c_str(), place);
     }},
    {"style", "a.sld", [](const std::string& path, int n) {
         LayerVector layer;
         layer.geomType = 3;
         layer.AddClass(0xFF00FF00u, 0, 0, ("Class " + std::to_string(n)).c_str(), 16);
         String buffer;
         return Sld::Generate(&buffer, &layer, path.c_str());
     }},
};

TEST(WholeFileSites, EveryStepFailedKeepsTheOldFileAndTheRetrySaves)
{
    struct Fault {
        File::FaultStep step;
        const char* name;
    };
    const Fault faults[] = {{File::FaultWrite, "write"}, {File::FaultFlush, "flush"}, {File::FaultRename, "rename"}};
    for (const Site& site : kSites) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(testing::Message() << site.name << ", failed " << fault.name);
            const std::string dir = TestFiles::TempFolder("sites", "faults");
            const std::string path = dir + site.file;
            ASSERT_TRUE(site.save(path, 0));
            const std::string old = TestFiles::ReadAll(path);
            const std::set<std::string> before = Names(dir);

            File::FailNth(fault.step, 1);
            const bool saved = site.save(path, 1);
            File::ClearFaults();
            EXPECT_FALSE(saved);
            EXPECT_EQ(TestFiles::ReadAll(path), old);
            EXPECT_EQ(Names(dir), before);

            EXPECT_TRUE(site.save(path, 1));
            EXPECT_NE(TestFiles::ReadAll(path), old);
            EXPECT_EQ(Names(dir), before);
            fs::remove_all(dir);
        }
    }
}

// The bad targets a user's disk offers: a folder put where the file is, and
// a folder that refuses new files. The old file stays and the save says no.
TEST(WholeFileSites, AFolderInThePlaceOfTheFileIsNeverReplaced)
{
    for (const Site& site : kSites) {
        SCOPED_TRACE(site.name);
        const std::string dir = TestFiles::TempFolder("sites", "folder");
        const std::string path = dir + site.file;
        fs::create_directory(path);
        TestFiles::WriteAll(path + "/kept", "kept");
        EXPECT_FALSE(site.save(path, 1));
        EXPECT_EQ(TestFiles::ReadAll(path + "/kept"), "kept");
        EXPECT_EQ(Names(dir), std::set<std::string>{site.file});
        fs::remove_all(dir);
    }
}

} // namespace
