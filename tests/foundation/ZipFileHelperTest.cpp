#include "foundation/File.h"
#include "foundation/ZipFileHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string DataPath(const std::string& name)
{
    return std::string(RAVOLIN_TEST_DATA) + "/foundation/" + name;
}

// Exit status and output of a shell command line built from our own paths.
int RunCommand(const std::string& command, std::string& out)
{
    out.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    return pclose(pipe);
}

bool HaveTool(const char* name)
{
    std::string out;
    return RunCommand(std::string("command -v ") + name, out) == 0;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Entry {
    std::string name; // raw bytes
    std::string line; // the rest of inspect.py's line
};

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("rv_zip_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        fs::path p = m_dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p.string();
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // The archive as Python's zipfile reads it; the last line tells whether
    // every CRC matched.
    std::vector<std::string> Inspect(const std::string& archive)
    {
        std::string out;
        int rc = RunCommand("python3 '" + DataPath("zip/inspect.py") + "' '" + archive + "'", out);
        EXPECT_EQ(rc, 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Raw entry names in order, from the archive's bytes: every local header.
    static std::vector<std::string> Names(const std::string& archive)
    {
        std::ifstream in(archive, std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> names;
        for (size_t at = 0; at + 30 <= b.size();) {
            if (b.compare(at, 4, "PK\x03\x04") != 0)
                break;
            auto u16 = [&](size_t o) { return size_t((unsigned char)b[at + o]) | size_t((unsigned char)b[at + o + 1]) << 8; };
            auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
            size_t nameLength = u16(26), extra = u16(28), packed = u32(18);
            names.push_back(b.substr(at + 30, nameLength));
            at += 30 + nameLength + extra + packed;
            if (u16(6) & 8)
                at += 16; // data descriptor after the data
        }
        return names;
    }

    static std::vector<std::string> Added(const ZipFileHelper& zip)
    {
        std::vector<std::string> out;
        for (const String& s : zip.GetAdded())
            out.push_back(s.GetText());
        return out;
    }

    fs::path m_dir;
};

void SetLocalModified(const std::string& path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    auto sys = std::chrono::system_clock::from_time_t(std::mktime(&t));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

} // namespace

TEST(ZipFileHelper, ReplaceExtension)
{
    struct Case {
        const char* path;
        const char* out;
    };
    const Case cases[] = {
        { "/d/trees.shp", "/d/trees.zip" },
        { "/d/a.b/trees", "/d/a.b/trees.zip" },
        { "trees", "trees.zip" },
        { "/d.x/t.tar.gz", "/d.x/t.tar.zip" },
        { "/d/trees.", "/d/trees.zip" },
    };
    for (const Case& c : cases) {
        String out;
        EXPECT_TRUE(ZipFileHelper::ReplaceExtension(c.path, "zip", out)) << c.path;
        EXPECT_STREQ(out.GetText(), c.out);
    }
    String out;
    EXPECT_FALSE(ZipFileHelper::ReplaceExtension(("/" + std::string(4095, 'a')).c_str(), "zip", out));
}

TEST_F(ZipTest, ShapefileSetWithoutOptionalCompanions)
{
    std::string shp = Write("trees.shp", "shape bytes");
    std::string shx = Write("trees.shx", "");
    std::string dbf = Write("trees.dbf", std::string(200000, 'd'));
    ZipFileHelper zip;
    ASSERT_TRUE(zip.Open(shp.c_str(), ZipFileHelper::kLayerShpDbf, true, true));
    EXPECT_EQ(Added(zip), (std::vector<std::string> { shp, shx, dbf }));
    std::string archive = PathOf("trees.zip");
    EXPECT_EQ(Names(archive), (std::vector<std::string> { "trees.shp", "trees.shx", "trees.dbf" }));
    EXPECT_FALSE(fs::exists(archive + ".tmp"));
    {
        std::string out;
        EXPECT_EQ(RunCommand("unzip -tq '" + archive + "'", out), 0) << out;
        EXPECT_EQ(RunCommand("zipinfo -1 '" + archive + "'", out), 0) << out;
        EXPECT_EQ(out, "trees.shp\ntrees.shx\ntrees.dbf\n");
    }
    if (!HaveTool("python3"))
        GTEST_FAIL() << "python3 cannot run (install python3)";
    std::vector<std::string> lines = Inspect(archive);
    ASSERT_EQ(lines.size(), 4u);
    // Deflated (8) at the highest level (flag bit 1), no flag for UTF-8
    // names (bit 11), no extra field or comment.
    EXPECT_NE(lines[0].find(" 0002 8 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find(" 200000 "), std::string::npos) << lines[2];
    EXPECT_NE(lines[0].find(" 0 0"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[3], "crc ok");
}

TEST_F(ZipTest, AFailedRenameKeepsTheOldArchive)
{
    std::string shp = Write("trees.shp", "shape bytes");
    Write("trees.shx", "");
    Write("trees.dbf", "old rows");
    ZipFileHelper zip;
    ASSERT_TRUE(zip.Open(shp.c_str(), ZipFileHelper::kLayerShpDbf, true, true));
    const std::string archive = PathOf("trees.zip");
    std::ifstream first(archive, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(first)), {});
    ASSERT_FALSE(old.empty());

    Write("trees.dbf", std::string(5000, 'n'));
    File::FailNth(File::FaultRename, 1);
    ZipFileHelper again;
    EXPECT_FALSE(again.Open(shp.c_str(), ZipFileHelper::kLayerShpDbf, true, true));
    File::ClearFaults();
    std::ifstream kept(archive, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), old);
    EXPECT_FALSE(fs::exists(archive + ".tmp"));
}

TEST_F(ZipTest, MissingRequiredCompanionFailsAfterWhatWasAdded)
{
    std::string shp = Write("trees.shp", "s");
    std::string shx = Write("trees.shx", "x");
    Write("trees.prj", "p");
    // The failed archive never replaces the old one, whether it is closed
    // by the caller or by the destructor.
    Write("trees.zip", "old archive");
    {
        ZipFileHelper zip;
        EXPECT_FALSE(zip.Open(shp.c_str(), ZipFileHelper::kLayerShpDbf, true, true));
        EXPECT_EQ(Added(zip), (std::vector<std::string> { shp, shx }));
        EXPECT_FALSE(zip.Close());
    }
    {
        ZipFileHelper zip;
        EXPECT_FALSE(zip.Open(shp.c_str(), ZipFileHelper::kLayerShpDbf, true, false));
    }
    std::ifstream in(PathOf("trees.zip"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old archive");
    EXPECT_FALSE(fs::exists(PathOf("trees.zip.tmp")));

    struct Case {
        const char* file;
        int type;
        bool ok;
        int entries;
    };
    const Case cases[] = {
        { "map/roads.map", ZipFileHelper::kLayerMapTab, false, 0 },
        { "mif/roads.mif", ZipFileHelper::kLayerMifMid, false, 0 },
        { "jpg/photo.jpg", ZipFileHelper::kLayerRasterJpeg, true, 1 },
        { "txt/notes.txt", 0, true, 1 },
        { "missing/none.shp", ZipFileHelper::kLayerShpDbf, false, 0 },
    };
    for (const Case& c : cases) {
        std::string path = PathOf(c.file);
        if (std::string(c.file).find("missing") == std::string::npos)
            Write(c.file, "data");
        ZipFileHelper zip;
        EXPECT_EQ(zip.Open(path.c_str(), c.type, true, true), c.ok) << c.file;
        zip.Close();
        String archive;
        ZipFileHelper::ReplaceExtension(path.c_str(), "zip", archive);
        EXPECT_EQ(int(Names(archive.GetText()).size()), c.entries) << c.file;
    }
}

TEST_F(ZipTest, CompanionsByLayerType)
{
    struct Case {
        std::vector<std::string> files; // the main file first
        int type;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        { { "a/t.shp", "a/t.shx", "a/t.dbf", "a/t.prj", "a/t.cpg", "a/t.qix" }, ZipFileHelper::kLayerShpDbf,
            { "t.shp", "t.shx", "t.dbf", "t.prj", "t.cpg" } },
        // Companions that differ only in case, as copied from other systems.
        { { "b/Trees.SHP", "b/Trees.shx", "b/TREES.DBF" }, ZipFileHelper::kLayerShpDbf,
            { "Trees.SHP", "Trees.shx", "TREES.DBF" } },
        { { "c/m.map", "c/m.tab" }, ZipFileHelper::kLayerMapTab, { "m.map", "m.tab" } },
        { { "d/m.mif", "d/m.mid" }, ZipFileHelper::kLayerMifMid, { "m.mif", "m.mid" } },
        { { "e/p.jpg", "e/p.jgw" }, ZipFileHelper::kLayerRasterJpeg, { "p.jpg", "p.jgw" } },
        { { "f/p.tif", "f/p.tfw" }, 1, { "p.tif" } },
    };
    for (const Case& c : cases) {
        for (const std::string& f : c.files)
            Write(f, f);
        std::string main = PathOf(c.files[0]);
        ZipFileHelper zip;
        EXPECT_TRUE(zip.Open(main.c_str(), c.type, true, true)) << main;
        String archive;
        ZipFileHelper::ReplaceExtension(main.c_str(), "zip", archive);
        EXPECT_EQ(Names(archive.GetText()), c.entries) << main;
        EXPECT_EQ(zip.GetAdded().GetCount(), int(c.entries.size()));
    }
}

TEST_F(ZipTest, SeveralOpensShareOneArchiveAndNamesHaveNoFolder)
{
    std::string one = Write("one/same.txt", "first");
    std::string two = Write("two/same.txt", "second");
    std::string layer = Write("layer.mif", "mif");
    Write("layer.mid", "mid");
    // An older archive of the same name is replaced.
    Write("layer.zip", "old archive bytes");
    ZipFileHelper zip;
    ASSERT_TRUE(zip.Open(layer.c_str(), ZipFileHelper::kLayerMifMid, true, false));
    ASSERT_TRUE(zip.Open(one.c_str(), 0, false, false));
    ASSERT_TRUE(zip.Open(two.c_str(), 0, false, true));
    EXPECT_EQ(Added(zip).size(), 4u);
    EXPECT_EQ(Names(PathOf("layer.zip")), (std::vector<std::string> { "layer.mif", "layer.mid", "same.txt", "same.txt" }));
    // Closed: adding fails until a new archive is created.
    EXPECT_FALSE(zip.AddFile(one.c_str()));
    EXPECT_FALSE(zip.Open(one.c_str(), 0, false, false));
}

TEST_F(ZipTest, NamesInCodePage852AndLocalTimes)
{
    // "fő ág.txt": ő is 0x8B and á 0xA0 in code page 852.
    std::string accented = Write("fő ág.txt", "x");
    std::string plain = Write("plain.txt", "");
    std::string odd = Write("odd.txt", "y");
    SetLocalModified(accented, 2021, 6, 15, 13, 45, 22);
    SetLocalModified(plain, 1999, 12, 31, 23, 59, 58);
    SetLocalModified(odd, 2024, 2, 29, 0, 0, 7);
    ZipFileHelper zip;
    ASSERT_TRUE(zip.Open(accented.c_str(), 0, true, false));
    ASSERT_TRUE(zip.Open(plain.c_str(), 0, false, false));
    ASSERT_TRUE(zip.Open(odd.c_str(), 0, false, true));
    std::string archive = PathOf("fő ág.zip");
    EXPECT_EQ(Names(archive)[0], "f\x8B \xA0g.txt");
    if (!HaveTool("python3"))
        GTEST_FAIL() << "python3 cannot run (install python3)";
    std::vector<std::string> lines = Inspect(archive);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), Hex("f\x8B \xA0g.txt"));
    EXPECT_NE(lines[0].find(" 2021-06-15 13:45:22 1 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 1999-12-31 23:59:58 0 "), std::string::npos) << lines[1];
    // The entry's time field counts seconds in steps of two.
    EXPECT_NE(lines[2].find(" 2024-02-29 00:00:06 1 "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "crc ok");
}

TEST_F(ZipTest, ZippedShapefileOpensInOgrinfo)
{
    // The shapefile set ogr2ogr made from trees.csv (make-fixtures.sh).
    for (const char* ext : { "shp", "shx", "dbf", "prj", "cpg" })
        fs::copy_file(DataPath(std::string("ogr/trees.") + ext), m_dir / (std::string("trees.") + ext));
    ZipFileHelper zip;
    ASSERT_TRUE(zip.Open(PathOf("trees.shp").c_str(), ZipFileHelper::kLayerShpDbf, true, true));
    EXPECT_EQ(zip.GetAdded().GetCount(), 5);
    if (!HaveTool("ogrinfo"))
        GTEST_FAIL() << "ogrinfo cannot run (install gdal-bin)";
    std::string out;
    EXPECT_EQ(RunCommand("ogrinfo -ro -al -so '/vsizip/" + PathOf("trees.zip") + "'", out), 0) << out;
    EXPECT_NE(out.find("Feature Count: 3"), std::string::npos) << out;
}

TEST_F(ZipTest, PlantedTemporaryLinkIsNotFollowed)
{
    std::string layer = Write("layer.txt", "data");
    std::string victim = Write("outside/victim", "keep");
    for (bool dangling : { false, true }) {
        fs::remove(PathOf("layer.zip.tmp"));
        fs::create_symlink(dangling ? PathOf("outside/nothing") : victim, PathOf("layer.zip.tmp"));
        ZipFileHelper zip;
        EXPECT_TRUE(zip.Open(layer.c_str(), 0, true, true));
        EXPECT_EQ(Names(PathOf("layer.zip")), (std::vector<std::string> { "layer.txt" }));
        std::ifstream in(victim, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
        EXPECT_FALSE(fs::exists(PathOf("outside/nothing")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf("layer.zip.tmp"))));
    }
}

TEST_F(ZipTest, EntryNamesCarryNoFolderOrControlCharacter)
{
    // Paths are given with "\\" separators, which name the same files.
    struct Case {
        const char* onDisk;
        const char* given;
        const char* entry;
    };
    const Case cases[] = {
        { "C:/Windows/evil.txt", "C:\\Windows\\evil.txt", "evil.txt" },
        { "sub/up.txt", "sub\\up.txt", "up.txt" },
        { "bell\x07\ttab.txt", "bell\x07\ttab.txt", "bell__tab.txt" },
        { "c:drive.txt", "c:drive.txt", "c_drive.txt" },
    };
    for (const Case& c : cases) {
        Write(std::string("names/") + c.onDisk, "x");
        std::string path = PathOf("names") + "/" + c.given;
        ZipFileHelper zip;
        ASSERT_TRUE(zip.Open(path.c_str(), 0, true, true)) << c.given;
        String archive;
        ZipFileHelper::ReplaceExtension((PathOf("names") + "/" + c.onDisk).c_str(), "zip", archive);
        EXPECT_EQ(Names(archive.GetText()), (std::vector<std::string> { c.entry })) << c.given;
    }
}
