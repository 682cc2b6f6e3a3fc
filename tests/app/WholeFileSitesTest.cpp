// The whole-file saves of the program's files, each made to fail at every
// step (a write, the flush, the rename): the old file stays byte for byte,
// no temporary file is left beside it, and the retry saves the new content.
#include "app/AppWindow.h"
#include "drives/Drives.h"
#include "forestry/TreeVol.h"
#include "formats/interchange/Sld.h"
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "layers/LayerVector.h"
#include "layers/StrataFile.h"
#include "layers/Map.h"
#include "raster/LayerRaster.h"
#include "services/ServerList.h"
#include "settings/SettingsData.h"

#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Site {
    const char* name;
    const char* file;
    bool tells; // a failed save leaves a message for the user
    // Saves the content of generation n into path; true when saved.
    std::function<bool(const std::string& path, int n)> save;
    // The generation a file's bytes hold whole, -1 for a torn file; none
    // for the saves the kill test leaves out.
    std::function<int(const std::string& bytes)> generation;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The number after key in a file that ends as a whole save of it ends.
int NumberAfter(const std::string& bytes, const std::string& key, const std::string& end)
{
    const size_t at = bytes.find(key);
    if (!EndsWith(bytes, end) || at == std::string::npos)
        return -1;
    return std::atoi(bytes.c_str() + at + key.size());
}

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

const Site kSites[] = {
    {"project", "p.rvp", true, [](const std::string& path, int n) {
         Map map;
         map.Name.SetText(("Project " + std::to_string(n)).c_str());
         return map.SaveProject(path.c_str(), 0);
     },
     [](const std::string& bytes) { return NumberAfter(bytes, "\tName=Project ", "End Project\r\n"); }},
    {"classes", "a.tcs", true, [](const std::string& path, int n) {
         LayerVector layer;
         layer.geomType = 3;
         layer.ClassNum.SetReal(n + 2);
         return layer.SaveClasses(path.c_str());
     },
     [](const std::string& bytes) { return NumberAfter(bytes, "ClassNum=", "End Cls\r\n") - 2; }},
    {"settings", "Ravolin.settings", true, [](const std::string& path, int n) {
         const std::string root = path.substr(0, path.size() - std::string("Ravolin.settings").size());
         const std::string savedRoot = DataRoot().GetText() ? DataRoot().GetText() : "";
         Property& email = SettingsData::Get().app.AlertEmail;
         const std::string savedEmail = email.GetText() ? email.GetText() : "";
         SetDataRoot(root.c_str());
         email.SetText(("user" + std::to_string(n) + "@example.invalid").c_str());
         const bool saved = SettingsData::SaveSettings();
         email.SetText(savedEmail.c_str());
         SetDataRoot(savedRoot.c_str());
         return saved;
     },
     [](const std::string& bytes) { return NumberAfter(bytes, "=user", "End\r\n"); }},
    {"server list", "Ravolin.wms", true, [](const std::string& path, int n) {
         ServerList::Writer out(path.c_str());
         out.Line("Begin WMS Data");
         out.Int("Generation", n);
         out.Line("End");
         return Saved(out.Commit());
     },
     [](const std::string& bytes) { return NumberAfter(bytes, "\tGeneration=", "End\r\n"); }},
    {"forestry", "parcel.tvl", false, [](const std::string& path, int n) {
         return WriteForestryFile(path.c_str(), std::string(100 + n, char('a' + n)));
     },
     nullptr},
    {"window place", "config.ini", false, [](const std::string& path, int n) {
         Platform::WindowPlacement place;
         place.left = n;
         place.right = 500 + n;
         place.bottom = 400;
         return AppWindow::WritePlacement(path.c_str(), place);
     },
     nullptr},
    {"style", "a.sld", true, [](const std::string& path, int n) {
         LayerVector layer;
         layer.geomType = 3;
         layer.AddClass(0xFF00FF00u, 0, 0, ("Class " + std::to_string(n)).c_str(), 16);
         String buffer;
         return Sld::Generate(&buffer, &layer, path.c_str());
     },
     nullptr},
    {"world file", "image.wld", false, [](const std::string& path, int n) {
         LayerRaster layer;
         layer.width = 100;
         layer.height = 50;
         layer.Source.SetText((path.substr(0, path.size() - 4) + ".bil").c_str());
         layer.geoX[0] = n + 1;
         return layer.SaveWorldFile("", false);
     },
     nullptr},
    {"drive credential", "drive.key", false, [](const std::string& path, int n) {
         return DriveRelay::WriteCredential(path.c_str(), ("token-" + std::to_string(n)).c_str());
     },
     nullptr},
    {"strata", "s.str", false, [](const std::string& path, int n) {
         StrataFile file;
         if (!file.Create(path.c_str()) || !file.AddField("N", 2, 0, 10))
             return false;
         file.fields[0].currentInt = n;
         return file.AddRecord() && file.Close();
     },
     nullptr},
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

            const int messages = LogCount();
            File::FailNth(fault.step, 1);
            const bool saved = site.save(path, 1);
            File::ClearFaults();
            EXPECT_FALSE(saved);
            EXPECT_TRUE(!site.tells || LogCount() > messages) << "no message";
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
TEST(WholeFileSites, AFolderInThePlaceOfTheFileOrARefusingFolderKeepsWhatIsThere)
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

        // An immutable folder (root writes through permissions) takes no
        // temporary file; where chattr cannot mark it, this part is left out.
        fs::create_directory(dir);
        ASSERT_TRUE(site.save(path, 0));
        const std::string old = TestFiles::ReadAll(path);
        const std::string folder = "'" + dir + "'";
        if (std::system(("chattr +i " + folder + " 2> /dev/null").c_str()) == 0) {
            const bool saved = site.save(path, 1);
            EXPECT_EQ(std::system(("chattr -i " + folder).c_str()), 0);
            EXPECT_FALSE(saved);
            EXPECT_EQ(TestFiles::ReadAll(path), old);
            EXPECT_EQ(Names(dir), std::set<std::string>{site.file});
        }
        fs::remove_all(dir);
    }
}

// A child saves generation after generation and reports each finished save
// on the pipe; it is killed after its first report and a random delay.
// Answers the saves it finished, or -1 when it stopped by itself.
int KillSavingChild(const Site& site, const std::string& path, int from, std::chrono::microseconds delay)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (int n = from;; ++n)
            if (!site.save(path, n) || write(fds[1], "s", 1) != 1)
                _exit(3);
    }
    close(fds[1]);
    char byte;
    int saved = read(fds[0], &byte, 1) == 1 ? 1 : 0;
    usleep(useconds_t(delay.count()));
    kill(pid, SIGKILL);
    while (read(fds[0], &byte, 1) == 1)
        ++saved;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? saved : -1;
}

// Saves killed at random moments leave the old file or the new one whole,
// never older than the last save the child finished, and a retry saves.
// RAVOLIN_KILL_RUNS sets the runs per file (50 by default).
TEST(WholeFileSites, EveryKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    const char* given = std::getenv("RAVOLIN_KILL_RUNS");
    const int runs = given && std::atoi(given) > 0 ? std::atoi(given) : 50;
    std::mt19937 random(11);
    for (const Site& site : kSites) {
        if (!site.generation)
            continue;
        SCOPED_TRACE(site.name);
        const std::string dir = TestFiles::TempFolder("sites", "kill");
        const std::string path = dir + site.file;
        ASSERT_TRUE(site.save(path, 0));
        ASSERT_EQ(site.generation(TestFiles::ReadAll(path)), 0);
        // A few saves' time is the span the kills are spread over.
        const auto start = std::chrono::steady_clock::now();
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(site.save(path, n));
        const long span = long(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start).count());
        int generation = 3, whole = 0;
        for (int run = 0; run < runs; ++run) {
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random));
            const int saved = KillSavingChild(site, path, generation + 1, delay);
            ASSERT_GE(saved, 1) << "run " << run << ": the child stopped by itself";
            const int found = site.generation(TestFiles::ReadAll(path));
            EXPECT_TRUE(found == generation + saved || found == generation + saved + 1)
                << "run " << run << ": generation " << found << " after " << saved << " saves from " << generation;
            whole += found >= 0;
            generation = found >= 0 ? found : generation;
        }
        EXPECT_EQ(whole, runs);
        ASSERT_TRUE(site.save(path, generation + 1));
        EXPECT_EQ(site.generation(TestFiles::ReadAll(path)), generation + 1);
        // The temporary file a kill leaves is replaced by the next save.
        EXPECT_EQ(Names(dir), std::set<std::string>{site.file});
        fs::remove_all(dir);
    }
}

} // namespace
