// The tool-command registry: who owns a code, what an unowned code answers,
// and the registrations it refuses.
#include "foundation/Core.h"
#include "foundation/ToolCommands.h"

#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ToolCommands : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto [first, last] : registered)
            UnregisterToolCommands(first, last);
    }
    bool Register(int first, int last, const char* owner)
    {
        bool taken = RegisterToolCommands(first, last, [this, owner](int code, int flag, const char* text) {
            runs.push_back(std::string(owner) + " " + std::to_string(code) + " " + std::to_string(flag) + " "
                + (text ? text : "-"));
            return code;
        });
        if (taken)
            registered.push_back({first, last});
        return taken;
    }

    std::vector<std::pair<int, int>> registered;
    std::vector<std::string> runs;
};

TEST_F(ToolCommands, TheOwnerOfTheCodeRunsIt)
{
    ASSERT_TRUE(Register(100, 149, "editing"));
    ASSERT_TRUE(Register(150, 150, "tables"));
    EXPECT_EQ(RunToolCommand(100, 0, nullptr), 100);
    EXPECT_EQ(RunToolCommand(149, 1, "x"), 149);
    EXPECT_EQ(RunToolCommand(150, 0, "y"), 150);
    EXPECT_EQ(runs, (std::vector<std::string> {"editing 100 0 -", "editing 149 1 x", "tables 150 0 y"}));
    // Core's operation runs the registry also before the application is up.
    SetCore(nullptr, nullptr);
    EXPECT_EQ(GetCore().ExecToolCommand(120, 0, nullptr), 120);
    EXPECT_TRUE(HasToolCommand(150));
    EXPECT_FALSE(HasToolCommand(151));
}

TEST_F(ToolCommands, AnUnownedCodeFailsAndSaysNotAvailable)
{
    ASSERT_TRUE(Register(100, 125, "editing"));
    for (int code : {126, 99, -1}) {
        const int before = LogCount();
        EXPECT_EQ(RunToolCommand(code, 0, nullptr), 0);
        EXPECT_EQ(LogCount(), before + 1);
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Not available!"), "Tool command " + std::to_string(code)));
    }
    EXPECT_TRUE(runs.empty());
    // A range taken back is nobody's again.
    ASSERT_TRUE(UnregisterToolCommands(100, 125));
    registered.clear();
    EXPECT_EQ(RunToolCommand(110, 0, nullptr), 0);
    EXPECT_FALSE(UnregisterToolCommands(100, 125));
}

TEST_F(ToolCommands, DoubleOwnersAndBadRangesAreRefusedWithAMessage)
{
    ASSERT_TRUE(Register(100, 120, "editing"));
    const struct {
        int first;
        int last;
        const char* detail;
    } refused[] = {
        {110, 110, "Already owned by 100-120: 110"}, // a code registered twice
        {100, 120, "Already owned by 100-120: 100-120"},
        {90, 100, "Already owned by 100-120: 90-100"}, // overlapping at either end
        {120, 130, "Already owned by 100-120: 120-130"},
        {50, 200, "Already owned by 100-120: 50-200"}, // around it
        {140, 130, "Backwards range: 140-130"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.detail);
        EXPECT_FALSE(Register(c.first, c.last, "intruder"));
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Tool commands not registered!"), std::string(c.detail)));
    }
    EXPECT_FALSE(RegisterToolCommands(200, 210, nullptr));
    EXPECT_EQ(NewestLog().second, "No handler: 200-210");
    // The first owner keeps all its codes; the neighbours are free.
    EXPECT_EQ(RunToolCommand(110, 0, nullptr), 110);
    EXPECT_EQ(runs, std::vector<std::string> {"editing 110 0 -"});
    EXPECT_TRUE(Register(121, 130, "tables"));
    EXPECT_TRUE(Register(99, 99, "tools"));
}

} // namespace
