// The shell-command registry: the handler gets the arguments, a second
// owner and an empty handler are refused, and a number taken back answers
// false again.
#include "foundation/Core.h"
#include "foundation/ShellCommands.h"

#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Numbers no shell command uses, so the App's never meet these.
constexpr int kFirst = 1000;
constexpr int kSecond = 1001;

TEST(ShellCommands, OneHandlerPerNumberRunsWithItsArguments)
{
    std::vector<std::string> runs;
    ASSERT_TRUE(RegisterShellCommand(kFirst, [&runs](int a, int b, const char* text) {
        runs.push_back(std::to_string(a) + " " + std::to_string(b) + " " + (text ? text : "-"));
        return a > 0;
    }));
    // Core's operation looks the number up also before the application is up.
    SetCore(nullptr, nullptr);
    EXPECT_TRUE(GetCore().Invoke(kFirst, 1, 2, "x"));
    EXPECT_FALSE(RunShellCommand(kFirst, 0, -1, nullptr)); // the handler's own answer
    EXPECT_EQ(runs, (std::vector<std::string> {"1 2 x", "0 -1 -"}));

    EXPECT_FALSE(RegisterShellCommand(kFirst, [](int, int, const char*) { return true; }));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Shell command not registered!"),
                               std::string("Already has a handler: 1000")));
    EXPECT_FALSE(RegisterShellCommand(kSecond, nullptr));
    EXPECT_EQ(NewestLog(),
        std::make_pair(std::string("Shell command not registered!"), std::string("No handler: 1001")));
    EXPECT_FALSE(HasShellCommand(kSecond));

    // Taken back, the number is nobody's: false, noted once however often.
    ASSERT_TRUE(UnregisterShellCommand(kFirst));
    EXPECT_FALSE(UnregisterShellCommand(kFirst));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(GetCore().Invoke(kFirst, 1, 2, "x"));
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(LogCount("Shell command not available", "Shell command 1000"), 1);
}

} // namespace
