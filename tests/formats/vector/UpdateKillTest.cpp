#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"

#include "foundation/Value.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

// One save per child, the child traced by the test: it is killed at the
// entry of a chosen system call, so the kill points can be walked one by
// one (every call that changes a file) or drawn at random among all the
// calls of the save. After each kill the layer must load the old version or
// the new one, every record once, here and in ogrinfo where it reads the
// format. RAVOLIN_KILL_RUNS sets the random kills per format (200).

namespace fs = std::filesystem;

namespace {

constexpr int kBase = 40; // records of version 0
constexpr int kCycle = 5; // version i changes every fifth record and adds one

enum class Shape { None, Point, FixedPoint };

struct KillCase {
    const char* name;
    const char* file;
    Shape shape;
    bool ogr; // ogrinfo reads the names and versions
    bool ogrCount; // ogrinfo reads the records only
    bool addOnly = false; // versions only add a record (a text table's appends)
};

int VersionOf(const KillCase& c, int j, int i)
{
    int added = j < kBase ? 0 : j - kBase + 1;
    int changed = c.addOnly ? 0 : i - ((i - j) % kCycle + kCycle) % kCycle;
    return std::max(added, changed >= 1 ? changed : 0);
}

std::unique_ptr<LayerVector> MakeLayer(const KillCase& c, const std::string& dir)
{
    std::string ext = LowerExtension(c.file);
    std::unique_ptr<LayerVector> layer;
    if (ext == ".map")
        layer = std::make_unique<VectorMapTab>(TypeVectorMap);
    else if (ext == ".tab")
        layer = std::make_unique<VectorMapTab>(TypeTableTab);
    else if (ext == ".bna")
        layer = std::make_unique<VectorBna>();
    else if (ext == ".csv")
        layer = std::make_unique<VectorText>(TypeTableCsv);
    else if (ext == ".txt")
        layer = std::make_unique<VectorText>(TypeTableTxt);
    else if (ext == ".crd")
        layer = std::make_unique<VectorText>(TypeTableCrd);
    else if (ext == ".mif")
        layer = std::make_unique<VectorMifMid>();
    else if (ext == ".dxf")
        layer = std::make_unique<VectorDxf>();
    else if (ext == ".geojson")
        layer = std::make_unique<VectorGeoJson>();
    else
        layer = std::make_unique<VectorShpDbf>();
    layer->geomType = c.shape == Shape::None ? GeometryNone : GeometryPoint;
    layer->Coordinates3d.SetInt(0);
    layer->Source.SetText((dir + c.file).c_str());
    return layer;
}

bool IsBna(const KillCase& c)
{
    return LowerExtension(c.file) == ".bna";
}

int NameField(const KillCase& c, const Table& t)
{
    return t.FindField(IsBna(c) ? "Label1" : "Name");
}

int VersionField(const KillCase& c, const Table& t)
{
    return t.FindField(IsBna(c) ? "Label2" : "V");
}

void Fill(const KillCase& c, const Table& t, Record& r, int j, int v)
{
    r.values[NameField(c, t)].SetText(("r" + std::to_string(j)).c_str());
    Property& version = r.values[VersionField(c, t)];
    if (t.fields[VersionField(c, t)]->Type == ValueInt)
        version.SetInt(v);
    else
        version.SetText(std::to_string(v).c_str());
    if (c.shape == Shape::None)
        return;
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{j * 10.0 + (c.shape == Shape::Point ? v * 0.5 : 0), double(j), 0});
}

std::string Text(Record& r, int field)
{
    String value;
    r.FormatValue(field, value, false);
    return value.GetText() ? value.GetText() : "";
}

// Which row holds record j, or why the layer is not one version whole.
std::string ReadVersion(const KillCase& c, LayerVector& layer, int& version, std::map<int, int>& rows)
{
    const Table& t = layer.table;
    int count = t.GetRecordCount(), name = NameField(c, t), ver = VersionField(c, t);
    if (name < 0 || ver < 0)
        return "no Name or V field";
    version = count - kBase;
    rows.clear();
    Record r;
    layer.table.Populate(r);
    for (int row = 0; row < count; ++row) {
        if (!layer.table.GetRecord(row, r, false, nullptr))
            return "row " + std::to_string(row) + " unreadable";
        std::string n = Text(r, name);
        int j = n.size() > 1 ? std::atoi(n.c_str() + 1) : -1;
        if (j < 0 || j >= count || !rows.emplace(j, row).second)
            return "stray or repeated record '" + n + "'";
        int v = VersionOf(c, j, version), got = std::atoi(Text(r, ver).c_str());
        if (got != v)
            return "record " + std::to_string(j) + " of version " + std::to_string(got) + " in set version "
                + std::to_string(version);
        if (c.shape == Shape::Point
            && (r.geometry.GetPointCount() != 1 || r.geometry.GetPoint(0).x != j * 10.0 + v * 0.5))
            return "shape of record " + std::to_string(j) + " from another version";
    }
    return std::string();
}

bool NextVersion(const KillCase& c, LayerVector& layer, int i, const std::map<int, int>& rows)
{
    Record r;
    layer.table.Populate(r);
    for (const auto& [j, row] : rows) {
        if (VersionOf(c, j, i) == VersionOf(c, j, i - 1))
            continue;
        if (!layer.table.GetRecord(row, r, true, nullptr))
            return false;
        Fill(c, layer.table, r, j, VersionOf(c, j, i));
        if (!layer.table.UpdateRecord(row, r, WriteUser, true))
            return false;
    }
    r.Clear();
    Fill(c, layer.table, r, kBase + i - 1, i);
    return layer.table.AddRecord(r, WriteUser);
}

bool WriteVersion(const KillCase& c, const std::string& dir, int v)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
    if (IsBna(c))
        layer->CreateDefaultFields(false);
    else {
        layer->table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
        layer->table.AddField("V", ValueInt, 8, 0, 0, nullptr, false);
    }
    Record r;
    layer->table.Populate(r);
    for (int j = 0; j < kBase + v; ++j) {
        r.Clear();
        Fill(c, layer->table, r, j, VersionOf(c, j, v));
        if (!layer->table.AddRecord(r, WriteUser))
            return false;
    }
    return layer->Save();
}

// ogrinfo's view: the same count, and where it reads them the same versions.
std::string OgrCheck(const KillCase& c, const std::string& path, int version)
{
    std::istringstream info(TestFiles::RunCommand("ogrinfo -ro -q -al '" + path + "' 2>&1"));
    std::string line;
    int features = 0, j = -1;
    std::map<int, int> seen;
    while (std::getline(info, line)) {
        if (line.find("ERROR") != std::string::npos)
            return line;
        if (line.rfind("OGRFeature", 0) == 0)
            ++features;
        if (!c.ogr)
            continue;
        size_t at = line.find("Name (");
        if (at != std::string::npos && line.find(") = r", at) != std::string::npos) {
            j = std::atoi(line.c_str() + line.find(") = r", at) + 5);
            if (++seen[j] > 1)
                return "ogrinfo: record " + std::to_string(j) + " twice";
        }
        at = line.find("  V (");
        if (at != std::string::npos && std::atoi(line.c_str() + line.find(") = ", at) + 4) != VersionOf(c, j, version))
            return "ogrinfo: record " + std::to_string(j) + " of another version";
    }
    return features == kBase + version ? std::string() : "ogrinfo counts " + std::to_string(features);
}

// The calls that change files: killed at its entry, a call never happened.
bool ChangesFiles(long nr)
{
    switch (nr) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
    case SYS_open: case SYS_openat: case SYS_creat: case SYS_rename: case SYS_renameat: case SYS_renameat2:
    case SYS_link: case SYS_linkat: case SYS_unlink: case SYS_unlinkat: case SYS_truncate: case SYS_ftruncate:
    case SYS_fsync: case SYS_fdatasync: case SYS_fallocate:
        return true;
    default:
        return false;
    }
}

struct Traced {
    bool killed = false;
    int calls = 0; // calls counted before the kill, or in the whole save
    int status = 0;
};

// The child loads the layer, makes the next version and stops; from there
// its calls are counted, and it is killed at the entry of call killAt
// (0: never). Only calls that change files count, unless every is set.
Traced SaveTraced(const KillCase& c, const std::string& dir, int killAt, bool every)
{
    Traced run;
    pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
        int version = 0;
        std::map<int, int> rows;
        if (!layer->Load(nullptr) || !ReadVersion(c, *layer, version, rows).empty())
            _exit(3);
        if (!NextVersion(c, *layer, version + 1, rows))
            _exit(4);
        raise(SIGSTOP);
        _exit(layer->Save() ? 0 : 5);
    }
    bool started = false, entry = true;
    for (;;) {
        if (waitpid(pid, &run.status, 0) != pid || WIFEXITED(run.status) || WIFSIGNALED(run.status))
            return run;
        int sig = WSTOPSIG(run.status);
        if (!started && sig == SIGSTOP) {
            started = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
            sig = 0;
        } else if (sig == (SIGTRAP | 0x80)) {
            if (entry) {
                long nr = ptrace(PTRACE_PEEKUSER, pid, offsetof(struct user_regs_struct, orig_rax), nullptr);
                if ((every || ChangesFiles(nr)) && ++run.calls == killAt) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &run.status, 0);
                    run.killed = true;
                    return run;
                }
            }
            entry = !entry;
            sig = 0;
        }
        ptrace(started ? PTRACE_SYSCALL : PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(long(sig)));
    }
}

struct Settings {
    Settings()
        : fullSave(SettingsData::Get().map.ShpFullSave.GetInt())
        , header(SettingsData::Get().map.CsvHasHeader.GetInt())
    {
        SettingsData::Get().map.ShpFullSave.SetInt(0);
        SettingsData::Get().map.CsvHasHeader.SetInt(1);
    }
    ~Settings()
    {
        SettingsData::Get().map.ShpFullSave.SetInt(fullSave);
        SettingsData::Get().map.CsvHasHeader.SetInt(header);
    }
    int fullSave, header;
};

int RandomRuns()
{
    const char* runs = std::getenv("RAVOLIN_KILL_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 200;
}

const KillCase kCases[] = {
    {"maptab", "k.map", Shape::Point, false, false},
    {"tab", "k.tab", Shape::None, false, false},
    {"bna", "k.bna", Shape::Point, false, false},
    {"csv", "k.csv", Shape::None, true, false},
    {"csvappend", "k.csv", Shape::None, true, false, true},
    {"txt", "k.txt", Shape::None, false, false},
    {"crd", "k.crd", Shape::FixedPoint, false, false},
    {"shp", "k.shp", Shape::Point, true, false},
    {"mifmid", "k.mif", Shape::Point, true, false},
    {"dxf", "k.dxf", Shape::Point, false, true},
    {"geojson", "k.geojson", Shape::Point, true, false},
};

// The layer after a kill: the old version or the new one, whole, with no
// commit record left; the version it holds comes back in version.
std::string CheckAfterKill(const KillCase& c, const std::string& dir, int& version, bool killed, bool ogr)
{
    int before = version;
    std::map<int, int> rows;
    std::unique_ptr<LayerVector> layer = MakeLayer(c, dir);
    if (!layer->Load(nullptr))
        return "the layer does not load: " + NewestLog().first + " " + NewestLog().second;
    std::string fault = ReadVersion(c, *layer, version, rows);
    if (fault.empty() && (version < before + (killed ? 0 : 1) || version > before + 1))
        fault = "version " + std::to_string(version) + " after a save from " + std::to_string(before);
    if (fault.empty() && fs::exists(dir + c.file + ".commit"))
        fault = "a commit record left after the load";
    if (fault.empty() && ogr && (c.ogr || c.ogrCount))
        fault = OgrCheck(c, dir + c.file, version);
    return fault;
}

} // namespace

TEST(UpdateKill, AKillBetweenAnyTwoFileChangesLeavesTheOldOrTheNewRowsOnce)
{
    Settings settings;
    for (const KillCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string dir = TestFiles::TempFolder("walk", c.name) + "/";
        std::string start = TestFiles::TempFolder("walkstart", c.name) + "/";
        ASSERT_TRUE(WriteVersion(c, start, 0));
        int points = 0, newer = 0;
        // The same save each time, from the same files.
        for (int at = 1;; ++at) {
            fs::remove_all(dir);
            fs::copy(start, dir);
            int version = 0;
            Traced run = SaveTraced(c, dir, at, false);
            ASSERT_TRUE(run.killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0))
                << "the child stopped with " << run.status;
            int before = version;
            std::string fault = CheckAfterKill(c, dir, version, run.killed, at % 3 == 0 || !run.killed);
            if (!fault.empty()) {
                ADD_FAILURE() << c.name << " killed before file change " << at << ": " << fault;
                break;
            }
            newer += version > before;
            if (!run.killed)
                break;
            ++points;
        }
        std::printf("[ kill -9 ] %s: every one of %d file changes of a save killed, %d left the new version\n",
            c.name, points, newer);
        fs::remove_all(dir);
        fs::remove_all(start);
    }
}

TEST(UpdateKillRandom, KillsAtRandomCallsOfTheSaveLeaveTheOldOrTheNewRowsOnce)
{
    Settings settings;
    const int runs = RandomRuns();
    for (const KillCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string dir = TestFiles::TempFolder("random", c.name) + "/";
        int version = 0;
        ASSERT_TRUE(WriteVersion(c, dir, 0));
        Traced calm = SaveTraced(c, dir, 0, true);
        ASSERT_TRUE(WIFEXITED(calm.status) && WEXITSTATUS(calm.status) == 0) << calm.status;
        ASSERT_EQ(CheckAfterKill(c, dir, version, false, false), "");
        std::mt19937 random(91);
        // The calls of the next saves are about as many: some kills land
        // after the save, which must then hold.
        std::uniform_int_distribution<int> call(1, calm.calls + calm.calls / 8);
        int newer = 0;
        for (int run = 0; run < runs; ++run) {
            Traced killed = SaveTraced(c, dir, call(random), true);
            ASSERT_TRUE(killed.killed || (WIFEXITED(killed.status) && WEXITSTATUS(killed.status) == 0))
                << "the child stopped with " << killed.status;
            int before = version;
            std::string fault = CheckAfterKill(c, dir, version, killed.killed, run % 20 == 0);
            if (!fault.empty()) {
                ADD_FAILURE() << c.name << " run " << run << ": " << fault;
                break;
            }
            newer += version > before;
            // Back to the first version now and then: the saves stay the
            // size the kill points were drawn for, and the children cheap.
            if (version >= 16) {
                ASSERT_TRUE(WriteVersion(c, dir, 0));
                version = 0;
            }
        }
        std::printf("[ kill -9 ] %s: %d kills among %d calls of a save, %d left the new version\n", c.name, runs,
            calm.calls, newer);
        fs::remove_all(dir);
    }
}

namespace {

const KillCase& Case(const std::string& name)
{
    for (const KillCase& c : kCases)
        if (name == c.name)
            return c;
    return kCases[0];
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of the first kill of a save from version `from` after which the
// save had taken: its commit record is whole and nothing else was done.
bool FindWholeRecord(const KillCase& c, const std::string& start, const std::string& pending, int from)
{
    std::string dir = pending.substr(0, pending.size() - 1) + "-walk/";
    for (int at = 1; at < 400; ++at) {
        fs::remove_all(dir);
        fs::copy(start, dir);
        Traced run = SaveTraced(c, dir, at, false);
        if (!run.killed)
            return false;
        fs::remove_all(pending);
        fs::copy(dir, pending);
        int version = from;
        if (!CheckAfterKill(c, dir, version, true, false).empty())
            return false;
        if (version == from + 1)
            return fs::exists(pending + c.file + ".commit");
    }
    return false;
}

} // namespace

TEST(UpdateKill, ACommitRecordCutAnywhereLeavesTheOldRowsAndSaysItRolledBack)
{
    Settings settings;
    for (const KillCase& c : {Case("maptab"), Case("mifmid")}) {
        SCOPED_TRACE(c.name);
        std::string root = TestFiles::TempFolder("cut", c.name) + "/";
        std::string start = root + "start/", pending = root + "pending/", dir = root + "cut/";
        ASSERT_TRUE(WriteVersion(c, start, 0));
        ASSERT_TRUE(FindWholeRecord(c, start, pending, 0));
        const std::string record = ReadAll(pending + c.file + ".commit");
        for (size_t cut = 0; cut <= record.size(); ++cut) {
            fs::remove_all(dir);
            fs::copy(pending, dir);
            fs::resize_file(dir + c.file + ".commit", cut);
            const int messages = LogCount("Unfinished save rolled back!", (dir + c.file).c_str());
            int version = 0;
            std::string fault = CheckAfterKill(c, dir, version, true, cut % 97 == 0);
            // Whole, the record is the save's: it is carried out.
            int want = cut == record.size() ? 1 : 0;
            if (fault.empty() && version != want)
                fault = "version " + std::to_string(version);
            if (fault.empty() && LogCount("Unfinished save rolled back!", (dir + c.file).c_str()) != messages + 1 - want)
                fault = "no word of the roll-back";
            if (!fault.empty()) {
                ADD_FAILURE() << "record cut at " << cut << " of " << record.size() << ": " << fault;
                break;
            }
        }
        fs::remove_all(root);
    }
}

TEST(UpdateKill, ARecordOfRowsTheFileDoesNotHaveLeavesTheFileAndSaysItRolledBack)
{
    Settings settings;
    for (const KillCase& c : {Case("maptab"), Case("tab"), Case("bna"), Case("crd"), Case("shp")}) {
        SCOPED_TRACE(c.name);
        std::string root = TestFiles::TempFolder("stray", c.name) + "/";
        std::string start = root + "start/", pending = root + "pending/", other = root + "other/";
        // The record is of a save of version 3; the files it finds are the
        // shorter ones of version 0.
        ASSERT_TRUE(WriteVersion(c, start, 3));
        ASSERT_TRUE(FindWholeRecord(c, start, pending, 3));
        ASSERT_TRUE(WriteVersion(c, other, 0));
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(other)) {
            fs::copy_file(entry.path(), pending + entry.path().filename().string(), fs::copy_options::overwrite_existing);
            files[entry.path().filename().string()] = ReadAll(entry.path().string());
        }
        const int messages = LogCount("Unfinished save rolled back!", (pending + c.file).c_str());
        int version = 0;
        EXPECT_EQ(CheckAfterKill(c, pending, version, true, false), "");
        EXPECT_EQ(version, 0);
        EXPECT_EQ(LogCount("Unfinished save rolled back!", (pending + c.file).c_str()), messages + 1);
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(ReadAll(pending + name), bytes) << name << " changed";
        fs::remove_all(root);
    }
}
