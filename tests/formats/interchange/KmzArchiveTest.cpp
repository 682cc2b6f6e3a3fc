#include "formats/interchange/KmzArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Kmz : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("rv_kmz_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<uint8_t> Load(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // A zip made by Python's zipfile from name=text pairs, deflated.
    std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& files)
    {
        const fs::path script = dir / "zip.py";
        std::ofstream out(script);
        out << "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
        for (const auto& [name, text] : files)
            out << "z.writestr(" << '"' << name << '"' << ", " << '"' << text << '"' << ")\n";
        out << "z.close()\n";
        out.close();
        const fs::path zip = dir / "a.kmz";
        EXPECT_EQ(std::system(("/usr/bin/python3 '" + script.string() + "' '" + zip.string() + "'").c_str()), 0);
        return Load(zip);
    }

    fs::path dir;
};

TEST_F(Kmz, OgrWrittenKmzGivesItsDocument)
{
    const fs::path json = dir / "in.geojson";
    std::ofstream(json) << "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":"
                           "{\"name\":\"P1\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[19.5,47.25]}}]}";
    const fs::path kmz = dir / "out.kmz";
    ASSERT_EQ(std::system(("ogr2ogr -f LIBKML '" + kmz.string() + "' '" + json.string() + "' 2>/dev/null").c_str()),
        0);
    KmzArchive archive;
    std::string error;
    ASSERT_TRUE(archive.Open(Load(kmz), error)) << error;
    const KmzArchive::Entry* doc = archive.FindDocument();
    ASSERT_NE(doc, nullptr);
    std::vector<uint8_t> text;
    ASSERT_TRUE(archive.Extract(*doc, text, error)) << error;
    const std::string kml(text.begin(), text.end());
    EXPECT_NE(kml.find("<kml"), std::string::npos);
    // The document links the layer's own entry.
    ASSERT_NE(kml.find("layers/in.kml"), std::string::npos) << kml;
    const KmzArchive::Entry* layer = nullptr;
    for (const KmzArchive::Entry& e : archive.GetEntries())
        layer = e.name == "layers/in.kml" ? &e : layer;
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(archive.Extract(*layer, text, error)) << error;
    EXPECT_NE(std::string(text.begin(), text.end()).find("19.5,47.25"), std::string::npos);
}

TEST_F(Kmz, FirstKmlEntryWhenNoDocKmlAndNoneWithoutKml)
{
    KmzArchive archive;
    std::string error;
    ASSERT_TRUE(archive.Open(Zip({ { "files/a.png", "x" }, { "sub/Map.KML", "<kml/>" } }), error)) << error;
    ASSERT_NE(archive.FindDocument(), nullptr);
    EXPECT_EQ(archive.FindDocument()->name, "sub/Map.KML");

    ASSERT_TRUE(archive.Open(Zip({ { "files/a.png", "x" } }), error)) << error;
    EXPECT_EQ(archive.FindDocument(), nullptr);
}

TEST_F(Kmz, HostileArchivesAreRefused)
{
    KmzArchive archive;
    std::string error;
    for (const char* name : { "../evil.kml", "a/../../evil.kml", "/etc/evil.kml", "a\\\\b.kml", "C:x.kml" }) {
        EXPECT_FALSE(archive.Open(Zip({ { name, "<kml/>" } }), error)) << name;
        EXPECT_NE(error.find("outside"), std::string::npos) << name;
    }
    EXPECT_TRUE(KmzArchive::IsSafeName("a/..b/c..kml"));

    // Not a zip, and a zip cut short.
    EXPECT_FALSE(archive.Open({ 'P', 'K', 3, 4 }, error));
    std::vector<uint8_t> zip = Zip({ { "doc.kml", "<kml><Document/></kml>" } });
    std::vector<uint8_t> cut(zip.begin(), zip.begin() + zip.size() / 2);
    EXPECT_FALSE(archive.Open(cut, error));

    // Sizes that lie: the central directory's sizes sit at offsets 20 and 24
    // of its record.
    const uint8_t sig[] = { 'P', 'K', 1, 2 };
    const auto central = std::search(zip.begin(), zip.end(), std::begin(sig), std::end(sig)) - zip.begin();
    ASSERT_LT(static_cast<size_t>(central), zip.size());
    for (int offset : { 20, 24 }) {
        for (uint32_t lie : { 1u, 0x7FFFFFFFu, 0xFFFFFFFFu }) {
            std::vector<uint8_t> bad = zip;
            std::memcpy(&bad[central + offset], &lie, 4);
            std::vector<uint8_t> out;
            if (archive.Open(bad, error)) {
                ASSERT_NE(archive.FindDocument(), nullptr);
                EXPECT_FALSE(archive.Extract(*archive.FindDocument(), out, error)) << offset << " " << lie;
                EXPECT_TRUE(out.empty());
            }
        }
    }
    // Damaged deflate data.
    std::vector<uint8_t> bad = zip;
    const size_t dataAt = 30 + 7;
    for (size_t i = dataAt; i < dataAt + 6 && i < bad.size(); ++i)
        bad[i] ^= 0xA5;
    std::vector<uint8_t> out;
    if (archive.Open(bad, error) && archive.FindDocument()) {
        EXPECT_FALSE(archive.Extract(*archive.FindDocument(), out, error));
    }
}

// The resident set's peak since it was last reset, in bytes.
long PeakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) * 1024;
    return -1;
}

TEST_F(Kmz, AnEntryInflatesWithinLittleMoreThanItsOwnSize)
{
    // 64 MiB of placemarks, deflated by Python's zipfile.
    const fs::path zip = dir / "big.kmz";
    const std::string script = "import zipfile, sys\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                               "z.writestr('doc.kml', b'<Placemark><name>p</name></Placemark>\\n' * (64 * 1024 * 1024 // 38))\n"
                               "z.close()\n";
    std::ofstream(dir / "big.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "big.py").string() + "' '" + zip.string() + "'").c_str()), 0);
    KmzArchive archive;
    std::string error;
    ASSERT_TRUE(archive.Open(Load(zip), error)) << error;
    ASSERT_NE(archive.FindDocument(), nullptr);
    const size_t size = archive.FindDocument()->size;
    // Measured in a child, whose peak starts at what it holds now.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = PeakResident();
        std::vector<uint8_t> out;
        bool ok = archive.Extract(*archive.FindDocument(), out, error) && out.size() == size;
        long growth = ok ? PeakResident() - before : -1;
        ssize_t written = write(fds[1], &growth, sizeof growth);
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(fds[1]);
    long growth = 0;
    ASSERT_EQ(read(fds[0], &growth, sizeof growth), ssize_t(sizeof growth));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_GT(growth, 0) << "the entry did not inflate";
    // The entry itself, an eighth more for the address sanitizer's shadow
    // and a little for the rest; doubling would hold half as much again.
    EXPECT_LT(double(growth), double(size) * 1.25) << growth << " bytes at the peak for an entry of " << size;
}

} // namespace
