#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace SettingsTest;

TEST(LanguageSetting, ItemsInListOrder)
{
    SettingsData::SettingsLanguage l;
    EXPECT_EQ(l.LangEnum.GetInt(), 1);
    EXPECT_EQ(l.LangEnum.next, nullptr);
    EXPECT_EQ(ItemValues(l.LangEnum),
        (std::vector<int>{7, 6, 1, 11, 9, 2, 8, 12, 4, 3, 13, 5, 14, 10}));
    for (const Item& i : ItemsOf(l.LangEnum))
        EXPECT_EQ(i.label, i.name);
}

TEST(LanguageSetting, LocaleChoosesTheLanguage)
{
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int expected;
    } cases[] = {
        {nullptr, nullptr, "hr_HR.UTF-8", 5},
        {nullptr, nullptr, "ja_JP.UTF-8", 1},
        {nullptr, nullptr, "bs_BA", 5},
        {nullptr, nullptr, "sr_RS@latin", 5},
        {nullptr, nullptr, "de_AT.UTF-8", 9},
        {nullptr, nullptr, "HU", 2},
        {nullptr, nullptr, "lv_LV", 8},
        {nullptr, nullptr, "lt", 12},
        {nullptr, nullptr, "pt_BR", 3},
        {nullptr, nullptr, "tr_TR", 10},
        {nullptr, nullptr, "ro_RO", 13},
        {nullptr, nullptr, "bg_BG", 6},
        {nullptr, nullptr, "es_ES", 14},
        {nullptr, nullptr, "fr_CA", 11},
        {nullptr, nullptr, "pl_PL", 4},
        {nullptr, nullptr, "C", 1},
        {nullptr, nullptr, "POSIX", 1},
        {nullptr, nullptr, "deu_DE", 1},
        {nullptr, nullptr, nullptr, 1},
        {"fr_FR.UTF-8", "de_DE", "hu_HU", 11},
        {"", "de_DE", "hu_HU", 9},
        {"", "", "hu_HU", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsData::SettingsLanguage::LanguageForLocale(c.lcAll, c.lcMessages, c.lang),
            c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
}

TEST(LanguageSetting, SystemChoiceAndLanguageFile)
{
    SettingsData::SettingsLanguage l;
    std::string savedAll = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", "pl_PL.UTF-8", 1);
    l.ChooseSystemLanguage();
    if (savedAll.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", savedAll.c_str(), 1);
    EXPECT_EQ(l.LangEnum.GetInt(), 4);

    String savedFolder = AppFolder();
    SetAppFolder("/opt/ravolin/");
    String path;
    EXPECT_TRUE(l.GetLanguageFilePath(path));
    EXPECT_STREQ(path.GetText(), "/opt/ravolin/Lang/Polish.lang");
    // A stored choice replaces the system one; Bosnian only comes this way.
    l.LangEnum.SetText("7");
    EXPECT_TRUE(l.GetLanguageFilePath(path));
    EXPECT_STREQ(path.GetText(), "/opt/ravolin/Lang/Bosnian.lang");
    l.LangEnum.SetText("15");
    EXPECT_FALSE(l.GetLanguageFilePath(path));
    EXPECT_STREQ(path.GetText(), "");
    SetAppFolder(savedFolder);
}
