#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"

#include "foundation/Value.h"
#include "settings/SettingsData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Saves killed at random moments. Each run forks a child that loads the set
// and saves one version after another until it is killed; the set read back
// must be one version whole, and not older than the last save the child
// finished. RAVOLIN_KILL_RUNS sets the runs per format (the long run: 200).

namespace fs = std::filesystem;

namespace {

constexpr int kBase = 300; // records of version 0
constexpr int kCycle = 5; // version i changes every fifth record and adds one

struct KillCase {
    const char* name;
    const char* file;
    int fullSave; // for shapefiles: changed rows rewrite the set whole
    bool whole; // fields marked changed before each save: a whole rewrite
};

// The version of record j in set version i; records from kBase on were
// added one per version.
int VersionOf(int j, int i)
{
    int added = j < kBase ? 0 : j - kBase + 1;
    int changed = i - ((i - j) % kCycle + kCycle) % kCycle;
    return std::max(added, changed >= 1 ? changed : 0);
}

bool HasGeometry(const KillCase& c)
{
    return LowerExtension(c.file) != ".tab";
}

std::unique_ptr<LayerVector> MakeLayer(const KillCase& c, const std::string& dir)
{
    std::unique_ptr<LayerVector> layer;
    if (LowerExtension(c.file) == ".shp")
        layer = std::make_unique<VectorShpDbf>();
    else
        layer = std::make_unique<VectorMapTab>(HasGeometry(c) ? TypeVectorMap : TypeTableTab);
    layer->geomType = HasGeometry(c) ? GeometryArea : GeometryNone;
    layer->Coordinates3d.SetInt(0);
    layer->Source.SetText((dir + c.file).c_str());
    return layer;
}

// Record j as version v: its name, the version and an area whose size and
// place follow the version (so shapes grow, shrink and move).
void Fill(const KillCase& c, Record& r, int j, int v)
{
    r.values[0].SetText(("r" + std::to_string(j)).c_str());
    r.values[1].SetInt(v);
    if (!HasGeometry(c))
        return;
    r.geometry.Init(GeometryArea);
    int points = 4 + v % 3;
    for (int k = 0; k < points; ++k)
        r.geometry.AddPoint(Point{j * 50.0 + v * 0.25 + (k == 1 || k == 2 ? 10 : 0) + k * 0.5, k >= 2 ? 10.0 : 0.0, 0});
}

// Moves a loaded layer from version i - 1 to version i.
bool NextVersion(const KillCase& c, LayerVector& layer, int i, const std::map<int, int>& rows)
{
    Record r;
    layer.table.Populate(r);
    for (const auto& [j, row] : rows) {
        if (VersionOf(j, i) == VersionOf(j, i - 1))
            continue;
        if (!layer.table.GetRecord(row, r, true, nullptr))
            return false;
        Fill(c, r, j, VersionOf(j, i));
        if (!layer.table.UpdateRecord(row, r, WriteUser, true))
            return false;
    }
    r.Clear();
    Fill(c, r, kBase + i - 1, i);
    if (c.whole)
        layer.table.fieldsChanged = true;
    return layer.table.AddRecord(r, WriteUser);
}

// Which row holds record j, or an explanation of why the set is not one
// version whole.
std::string ReadVersion(const KillCase& c, LayerVector& layer, int& version, std::map<int, int>& rows)
{
    int count = layer.table.GetRecordCount();
    version = count - kBase;
    rows.clear();
    Record r;
    layer.table.Populate(r);
    Record want;
    layer.table.Populate(want);
    for (int row = 0; row < count; ++row) {
        if (!layer.table.GetRecord(row, r, false, nullptr))
            return "row " + std::to_string(row) + " unreadable";
        int j = std::atoi(r.values[0].GetText() + 1);
        if (j < 0 || j >= count || !rows.emplace(j, row).second)
            return std::string("stray or repeated record ") + r.values[0].GetText();
        int v = VersionOf(j, version);
        Fill(c, want, j, v);
        if (r.values[1].GetInt() != v)
            return "record " + std::to_string(j) + " of version " + std::to_string(r.values[1].GetInt())
                + " in set version " + std::to_string(version);
        if (HasGeometry(c)
            && (r.geometry.GetPointCount() != want.geometry.GetPointCount()
                || r.geometry.GetPoint(0).x != want.geometry.GetPoint(0).x))
            return "shape of record " + std::to_string(j) + " from another version";
    }
    return std::string();
}

// ogrinfo's view of a shapefile: the same count and versions.
std::string OgrCheck(const std::string& shp, int version)
{
    std::istringstream info(TestFiles::RunCommand("ogrinfo -ro -q -al -geom=SUMMARY '" + shp + "' 2>&1"));
    std::string line;
    int features = 0, j = -1;
    while (std::getline(info, line)) {
        if (line.find("ERROR") != std::string::npos)
            return line;
        if (line.rfind("OGRFeature", 0) == 0)
            ++features;
        size_t at = line.find("Name (String) = r");
        if (at != std::string::npos)
            j = std::atoi(line.c_str() + at + 17);
        at = line.find("V (Integer) = ");
        if (at != std::string::npos && std::atoi(line.c_str() + at + 14) != VersionOf(j, version))
            return "ogrinfo: record " + std::to_string(j) + " of another version";
    }
    return features == kBase + version ? std::string() : "ogrinfo counts " + std::to_string(features);
}

// A fresh set at version v, as the start and after a broken run.
bool WriteVersion(const KillCase& c, const std::string& dir, int v)
{
    for (const auto& entry : fs::directory_iterator(dir))
        fs::remove(entry.path());
    std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
    layer->table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
    layer->table.AddField("V", ValueInt, 8, 0, 0, nullptr, false);
    Record r;
    layer->table.Populate(r);
    for (int j = 0; j < kBase + v; ++j) {
        r.Clear();
        Fill(c, r, j, VersionOf(j, v));
        if (!layer->table.AddRecord(r, WriteUser))
            return false;
    }
    return layer->Save();
}

struct FullSave {
    explicit FullSave(int on)
        : old(SettingsData::Get().map.ShpFullSave.GetInt())
    {
        SettingsData::Get().map.ShpFullSave.SetInt(on);
    }
    ~FullSave() { SettingsData::Get().map.ShpFullSave.SetInt(old); }
    int old;
};

// The child: load, then save versions until killed, one byte per finished
// save on the pipe.
[[noreturn]] void SaveForever(const KillCase& c, const std::string& dir, int out)
{
    std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
    int version = 0;
    std::map<int, int> rows;
    if (!layer->Load(nullptr) || !ReadVersion(c, *layer, version, rows).empty())
        _exit(3);
    for (int i = version + 1;; ++i) {
        if (!NextVersion(c, *layer, i, rows) || !layer->Save())
            _exit(4);
        rows.emplace(kBase + i - 1, layer->table.GetRecordCount() - 1);
        if (write(out, "s", 1) != 1)
            _exit(5);
    }
}

struct ChildRun {
    int saved = 0; // saves the child reported finished
    int status = 0;
    std::chrono::steady_clock::time_point firstSave, lastSave;
};

// Starts the child and kills it once it has finished `wait` saves and a
// further `delay` passed.
ChildRun KillChild(const std::function<void(int)>& saveForever, int wait, std::chrono::microseconds delay)
{
    int pipeFds[2];
    ChildRun run;
    if (pipe(pipeFds) != 0)
        return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        saveForever(pipeFds[1]);
        _exit(6);
    }
    close(pipeFds[1]);
    char byte;
    while (run.saved < wait && read(pipeFds[0], &byte, 1) == 1) {
        run.lastSave = std::chrono::steady_clock::now();
        if (++run.saved == 1)
            run.firstSave = run.lastSave;
    }
    if (delay.count() > 0)
        usleep(useconds_t(delay.count()));
    kill(pid, SIGKILL);
    while (read(pipeFds[0], &byte, 1) == 1)
        ++run.saved;
    close(pipeFds[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

int RunsPerFormat()
{
    const char* runs = std::getenv("RAVOLIN_KILL_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 24;
}

} // namespace

TEST(SaveKill, EveryKilledSaveLeavesTheOldOrTheNewSetWhole)
{
    const KillCase cases[] = {
        {"maptab", "k.map", 0, true},
        {"tab", "k.tab", 0, true},
        {"shpfull", "k.shp", 1, false},
        {"shpupdate", "k.shp", 0, false},
    };
    const int runs = RunsPerFormat();
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        FullSave setting(c.fullSave);
        std::string dir = TestFiles::TempFolder("kill", c.name);
        auto child = [&](int out) { SaveForever(c, dir, out); };
        ASSERT_TRUE(WriteVersion(c, dir, 0));
        // A few undisturbed saves give the span the kills are spread over.
        ChildRun calm = KillChild(child, 4, std::chrono::microseconds(0));
        ASSERT_GE(calm.saved, 4) << "the child stopped with " << calm.status;
        auto span = std::chrono::duration_cast<std::chrono::microseconds>(calm.lastSave - calm.firstSave) * 2 / 3;

        std::mt19937 random(70);
        int whole = 0, version = 0, ogrChecked = 0;
        std::map<int, int> rows;
        {
            std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
            ASSERT_TRUE(layer->Load(nullptr));
            ASSERT_EQ(ReadVersion(c, *layer, version, rows), "");
        }
        for (int run = 0; run < runs; ++run) {
            auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, span.count())(random));
            ChildRun killed = KillChild(child, 1, delay);
            ASSERT_TRUE(WIFSIGNALED(killed.status)) << "the child stopped with " << killed.status;
            int before = version;
            std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
            std::string fault = layer->Load(nullptr) ? ReadVersion(c, *layer, version, rows) : "the set does not load";
            if (fault.empty() && (version < before + killed.saved || version > before + killed.saved + 1))
                fault = "version " + std::to_string(version) + " after " + std::to_string(killed.saved)
                    + " saves from " + std::to_string(before);
            if (fault.empty() && LowerExtension(c.file) == ".shp" && run % 6 == 0) {
                fault = OgrCheck(dir + c.file, version);
                ++ogrChecked;
            }
            EXPECT_EQ(fault, "") << "run " << run;
            EXPECT_FALSE(fs::exists(dir + c.file + ".commit")) << "run " << run;
            whole += fault.empty();
            if (!fault.empty()) {
                version = before;
                ASSERT_TRUE(WriteVersion(c, dir, version));
            }
        }
        std::printf("[ kill -9 ] %s: %d of %d runs left a whole set (%d also read by ogrinfo), last version %d,"
                    " kills spread over %lld us\n",
            c.name, whole, runs, ogrChecked, version, static_cast<long long>(span.count()));
        if (whole == runs)
            fs::remove_all(dir);
    }
}

namespace {

// The version a file of the two-file set holds ("a.x v12"), -1 for anything else.
int FileVersion(const std::string& path, const std::string& name)
{
    const std::string text = TestFiles::ReadAll(path);
    const std::string head = name + " v";
    if (text.rfind(head, 0) != 0 || text.size() == head.size())
        return -1;
    for (size_t k = head.size(); k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return -1;
    return std::atoi(text.c_str() + head.size());
}

// The set after a restart: both files of one version, each generation the
// version its number says, and nothing else in the folder.
std::string ReadGenerations(const std::string& dir, int& version)
{
    if (!FinishSaveSet(dir + "a.x"))
        return "the set was not finished";
    version = FileVersion(dir + "a.x", "a.x");
    if (version < 0 || FileVersion(dir + "a.y", "a.y") != version)
        return "a.x and a.y are not one version whole";
    size_t expected = 0;
    for (const char* name : {"a.x", "a.y"}) {
        for (int n = 0; n <= 3 && version - n >= 0; ++n, ++expected) {
            const std::string path = dir + name + (n ? ".bk" + std::to_string(n) : "");
            if (FileVersion(path, name) != version - n)
                return path + " holds " + TestFiles::ReadAll(path) + " in set version " + std::to_string(version);
        }
    }
    // A temporary written before the commit began is the next save's to replace.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.path().extension() != ".tmp";
    return files == expected ? std::string() : std::to_string(files - expected) + " files left over";
}

} // namespace

TEST(SaveKill, EveryKilledSaveLeavesEachBackupGenerationInItsPlace)
{
    std::string dir = TestFiles::TempFolder("kill", "generations");
    TestFiles::WriteAll(dir + "a.x", "a.x v0");
    TestFiles::WriteAll(dir + "a.y", "a.y v0");
    auto child = [&](int out) {
        int version = 0;
        if (!ReadGenerations(dir, version).empty())
            _exit(3);
        for (int i = version + 1;; ++i) {
            const std::string x = "a.x v" + std::to_string(i), y = "a.y v" + std::to_string(i);
            SaveFiles files;
            if (!files.Write(dir + "a.x", x.data(), x.size()) || !files.Write(dir + "a.y", y.data(), y.size())
                || !files.Commit())
                _exit(4);
            if (write(out, "s", 1) != 1)
                _exit(5);
        }
    };
    ChildRun calm = KillChild(child, 4, std::chrono::microseconds(0));
    ASSERT_GE(calm.saved, 4) << "the child stopped with " << calm.status;
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(calm.lastSave - calm.firstSave) / 3;
    int version = 0;
    ASSERT_EQ(ReadGenerations(dir, version), "");
    std::mt19937 random(71);
    const int runs = RunsPerFormat();
    for (int run = 0; run < runs; ++run) {
        auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, span.count())(random));
        ChildRun killed = KillChild(child, 1, delay);
        ASSERT_TRUE(WIFSIGNALED(killed.status)) << "the child stopped with " << killed.status;
        const int before = version;
        ASSERT_EQ(ReadGenerations(dir, version), "") << "run " << run;
        EXPECT_GE(version, before + killed.saved) << "run " << run;
        EXPECT_LE(version, before + killed.saved + 1) << "run " << run;
    }
    fs::remove_all(dir);
}
