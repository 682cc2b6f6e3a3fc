#include "formats/interchange/LegacyImports.h"

#include "foundation/LogWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int CountLogLines(const char* title)
{
    std::lock_guard<std::mutex> guard(GetLogLock());
    int n = 0;
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = 0; i < list.GetCount(); ++i)
        n += std::strcmp(list[i]->title.GetText(), title) == 0;
    return n;
}

TEST(LegacyImports, EveryReaderRefusesWithTheFileFormatError)
{
    const char* kTitle = "Unsupported file format!";
    const int before = CountLogLines(kTitle);
    EXPECT_FALSE(DAT::Load(nullptr, "/tmp/a.dat"));
    DAT::Clear();
    DAT::Clear();
    EXPECT_FALSE(EXP::Load(nullptr, nullptr, "/tmp/a.exp"));
    EXPECT_FALSE(SMP::Load(nullptr, nullptr, "/tmp/a.smp"));
    EXPECT_FALSE(SMP::Parlagfu(nullptr));
    EXPECT_EQ(CountLogLines(kTitle), before + 4);
}

} // namespace
