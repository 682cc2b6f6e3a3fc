#include "platform/SystemPaths.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(SystemPaths, ProgramFolderHoldsTheTestBinary)
{
    std::string exe = Platform::ExecutablePath();
    std::string folder = Platform::ProgramFolder();
    ASSERT_FALSE(exe.empty());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(exe.rfind(folder, 0), 0u);
    EXPECT_EQ(exe.find('/', folder.size()), std::string::npos);
}

TEST(SystemPaths, DocumentsFolderFollowsTheEnvironment)
{
    const char* oldXdg = std::getenv("XDG_DOCUMENTS_DIR");
    const char* oldHome = std::getenv("HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    std::string savedHome = oldHome ? oldHome : "";
    setenv("XDG_DOCUMENTS_DIR", "/tmp/docs", 1);
    EXPECT_EQ(Platform::DocumentsFolder(), "/tmp/docs/");
    setenv("XDG_DOCUMENTS_DIR", "relative/not/used", 1);
    setenv("HOME", "/home/field", 1);
    EXPECT_EQ(Platform::DocumentsFolder(), "/home/field/Documents/");
    if (oldXdg)
        setenv("XDG_DOCUMENTS_DIR", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}
