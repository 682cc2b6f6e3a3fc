#include "platform/DataProtection.h"
#include "support/SystemTestTools.h"

#include <gtest/gtest.h>

using TestSupport::TempDir;

namespace {

// Points the key folder at a temporary folder for the life of the object.
class KeyHome {
public:
    KeyHome() : saved_(Get("XDG_CONFIG_HOME")) { setenv("XDG_CONFIG_HOME", (dir_.Path() + "config").c_str(), 1); }
    ~KeyHome()
    {
        if (saved_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
    std::string KeyFile() const { return dir_.Path() + "config/ravolin/protection.key"; }
    const TempDir& Dir() const { return dir_; }

private:
    static std::string Get(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    TempDir dir_;
    std::string saved_;
};

int ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(DataProtection, SealsWithAPrivateRandomKey)
{
    KeyHome home;
    EXPECT_EQ(Platform::ProtectionKeyFolder(), home.Dir().Path() + "config/ravolin/");
    const std::string secret = "caster-pass\x01\xff word";
    std::string sealed, sealedAgain, clear;
    ASSERT_TRUE(Platform::ProtectBytes(secret, sealed));
    EXPECT_EQ(sealed.find("caster-pass"), std::string::npos);
    EXPECT_EQ(ModeOf(home.KeyFile()), 0600);
    EXPECT_EQ(ModeOf(home.Dir().Path() + "config/ravolin"), 0700);
    EXPECT_EQ(TestSupport::ReadAll(home.KeyFile()).size(), 32u);

    ASSERT_TRUE(Platform::ProtectBytes(secret, sealedAgain));
    EXPECT_NE(sealed, sealedAgain); // a fresh nonce each time
    ASSERT_TRUE(Platform::UnprotectBytes(sealed, clear));
    EXPECT_EQ(clear, secret);
    ASSERT_TRUE(Platform::UnprotectBytes(sealedAgain, clear));
    EXPECT_EQ(clear, secret);

    std::string empty;
    ASSERT_TRUE(Platform::ProtectBytes("", empty));
    ASSERT_TRUE(Platform::UnprotectBytes(empty, clear));
    EXPECT_EQ(clear, "");
}

TEST(DataProtection, ChangedBytesOrAnotherKeyDoNotOpen)
{
    KeyHome home;
    std::string sealed, clear;
    ASSERT_TRUE(Platform::ProtectBytes("secret", sealed));
    for (size_t i : {size_t(0), size_t(30), sealed.size() - 1}) {
        std::string changed = sealed;
        changed[i] ^= 1;
        EXPECT_FALSE(Platform::UnprotectBytes(changed, clear)) << i;
        EXPECT_EQ(clear, "");
    }
    EXPECT_FALSE(Platform::UnprotectBytes(sealed.substr(0, 20), clear));
    EXPECT_FALSE(Platform::UnprotectBytes("", clear));

    // Another user's key (here: a new key after the old one is gone).
    std::filesystem::remove(home.KeyFile());
    EXPECT_FALSE(Platform::UnprotectBytes(sealed, clear));
    std::string other;
    ASSERT_TRUE(Platform::ProtectBytes("x", other));
    EXPECT_FALSE(Platform::UnprotectBytes(sealed, clear));

    // A key file of the wrong size is no key.
    std::ofstream(home.KeyFile(), std::ios::trunc) << "short";
    EXPECT_FALSE(Platform::UnprotectBytes(other, clear));
}

TEST(DataProtection, KeyReadableByOthersIsNarrowedAndStaleTemporariesGo)
{
    KeyHome home;
    std::string sealed, clear;
    ASSERT_TRUE(Platform::ProtectBytes("secret", sealed));
    chmod(home.KeyFile().c_str(), 0644);
    EXPECT_TRUE(Platform::UnprotectBytes(sealed, clear));
    EXPECT_EQ(clear, "secret");
    EXPECT_EQ(ModeOf(home.KeyFile()), 0600);

    // An interrupted creation left its temporary key; the next creation
    // removes it once it is old, and leaves a fresh one alone.
    std::filesystem::remove(home.KeyFile());
    const std::string folder = home.Dir().Path() + "config/ravolin/";
    std::ofstream(folder + "protection.key.AbC123") << "half";
    std::ofstream(folder + "protection.key.NeW456") << "half";
    struct timespec old[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
    utimensat(AT_FDCWD, (folder + "protection.key.AbC123").c_str(), old, 0);
    ASSERT_TRUE(Platform::ProtectBytes("again", sealed));
    EXPECT_FALSE(std::filesystem::exists(folder + "protection.key.AbC123"));
    EXPECT_TRUE(std::filesystem::exists(folder + "protection.key.NeW456"));
}

TEST(DataProtection, WithoutAHomeNothingIsSealed)
{
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    std::string sealed;
    EXPECT_EQ(Platform::ProtectionKeyFolder(), "");
    EXPECT_FALSE(Platform::ProtectBytes("secret", sealed));
    EXPECT_EQ(sealed, "");
    setenv("HOME", savedHome.c_str(), 1);
    if (savedConfig.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST(DataProtection, PrivateFilesAreOwnerOnly)
{
    TempDir dir;
    std::string fresh = dir.Path() + "fresh";
    ASSERT_TRUE(Platform::CreatePrivateFile(fresh));
    EXPECT_EQ(ModeOf(fresh), 0600);

    std::string old = dir.Write("old", "old bytes", 0644);
    ASSERT_TRUE(Platform::CreatePrivateFile(old));
    EXPECT_EQ(ModeOf(old), 0600);
    EXPECT_EQ(TestSupport::ReadAll(old), "");

    std::string target = dir.Write("target", "keep", 0644);
    std::filesystem::create_symlink(target, dir.Path() + "link");
    EXPECT_FALSE(Platform::CreatePrivateFile(dir.Path() + "link"));
    EXPECT_EQ(TestSupport::ReadAll(target), "keep");
    EXPECT_FALSE(Platform::CreatePrivateFile(dir.Path() + "missing/folder/file"));
}
