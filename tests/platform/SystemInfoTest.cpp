#include "platform/SystemInfo.h"
#include "support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using TestSupport::TempDir;

TEST(SystemInfo, PrettyNameFromOsRelease)
{
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {
        {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted \\ kept'\n", "Single quoted \\ kept"},
        {"PRETTY_NAME=\"Esc \\\"aped\\\" \\$x\"\n", "Esc \"aped\" $x"},
        {"PRETTY_NAME=Bare # comment\n", "Bare"},
        {"NAME=\"No pretty name\"\n", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string file = dir.Write("os-release", c.file);
        EXPECT_EQ(Platform::ReadOsPrettyName(file, dir.Path() + "missing"), c.name) << c.file;
    }
    std::string fallback = dir.Write("usr-os-release", "PRETTY_NAME=\"From usr\"\n");
    EXPECT_EQ(Platform::ReadOsPrettyName(dir.Path() + "missing", fallback), "From usr");
    EXPECT_EQ(Platform::ReadOsPrettyName(dir.Path() + "missing", dir.Path() + "gone"), "");
}

namespace {

// Sets RAVOLIN_OS_RELEASE (or removes it for nullptr) for the life of the
// object.
class OsReleaseVariable {
public:
    explicit OsReleaseVariable(const char* value)
    {
        if (const char* old = std::getenv("RAVOLIN_OS_RELEASE"))
            saved_ = old, had_ = true;
        if (value)
            setenv("RAVOLIN_OS_RELEASE", value, 1);
        else
            unsetenv("RAVOLIN_OS_RELEASE");
    }
    ~OsReleaseVariable()
    {
        if (had_)
            setenv("RAVOLIN_OS_RELEASE", saved_.c_str(), 1);
        else
            unsetenv("RAVOLIN_OS_RELEASE");
    }

private:
    std::string saved_;
    bool had_ = false;
};

} // namespace

TEST(SystemInfo, OsReleaseStandInOnlyByAbsolutePath)
{
    TempDir dir;
    const std::string standIn = dir.Write("os-release", "NAME=Tablet\nPRETTY_NAME=\"CHC LT700 (field)\"\n");
    const std::string relative = "os-release";
    struct Case {
        const char* value;
        std::string file;
    } cases[] = {
        {nullptr, "/etc/os-release"},
        {"", "/etc/os-release"},
        {relative.c_str(), "/etc/os-release"},
        {"~/os-release", "/etc/os-release"},
        {standIn.c_str(), standIn},
    };
    for (const Case& c : cases) {
        OsReleaseVariable set(c.value);
        EXPECT_EQ(Platform::OsReleaseFile(), c.file) << (c.value ? c.value : "unset");
    }
    OsReleaseVariable set(standIn.c_str());
    EXPECT_EQ(Platform::ReadOsPrettyName(Platform::OsReleaseFile(), dir.Path() + "missing"), "CHC LT700 (field)");
}

TEST(SystemInfo, MountPointsBelowMediaAndMnt)
{
    TempDir dir;
    std::string table = dir.Write("mounts",
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sdb1 /media/user/USB\\040STICK vfat rw 0 0\n"
        "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
        "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
        "/dev/sdd1 /mnt/data2 ext4 rw 0 0\n"
        "/dev/sde1 /mnt ext4 rw 0 0\n"
        "/dev/sdf1 /home ext4 rw 0 0\n"
        "/dev/sdg1 /media/semi;colon ext4 rw 0 0\n"
        "/dev/sdh1 /mediafake ext4 rw 0 0\n"
        "garbage-without-fields\n");
    EXPECT_EQ(Platform::ListMountPoints(table), "/;/media/user/USB STICK;/mnt/data;/mnt/data2;");
    EXPECT_EQ(Platform::ListMountPoints(dir.Path() + "missing"), "");
    // The live table always yields the root.
    EXPECT_EQ(Platform::ListMountPoints().compare(0, 2, "/;"), 0);
}

TEST(SystemInfo, MachineIdentityFoldsToFourBytes)
{
    struct Case {
        const char* file;
        bool ok;
        uint32_t folded;
    } cases[] = {
        {"0000000000000000000000001234abcd\n", true, 0xCDAB3412u},
        {"0102040810204080000000000000FF00", true, 0x88BB2211u},
        {"short\n", false, 0},
        {"zz00000000000000000000000000000000", false, 0},
        {"", false, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        uint32_t out = 7;
        std::string file = dir.Write("machine-id", c.file);
        EXPECT_EQ(Platform::ReadMachineIdentity(out, file), c.ok) << c.file;
        if (c.ok) {
            EXPECT_EQ(out, c.folded) << c.file;
        }
    }
    uint32_t out = 0;
    EXPECT_FALSE(Platform::ReadMachineIdentity(out, dir.Path() + "missing"));
}
