#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"

#include <cstdlib>

namespace {

struct LanguageRow {
    int value;
    const char* name;
};

// In the order the language list shows them.
const LanguageRow kLanguages[] = {
    {7, "Bosnian"}, {6, "Bulgarian"}, {1, "English"}, {11, "French"}, {9, "German"},
    {2, "Hungarian"}, {8, "Latvian"}, {12, "Lithuanian"}, {4, "Polish"}, {3, "Portuguese"},
    {13, "Romanian"}, {5, "Serbian"}, {14, "Spanish"}, {10, "Turkish"},
};

struct LocaleRow {
    const char* code; // ISO 639 language code of the locale
    int value;
};

// Serbian, Croatian and Bosnian share one system language and get Serbian,
// so Bosnian is never chosen by itself.
const LocaleRow kLocales[] = {
    {"bg", 6}, {"de", 9}, {"es", 14}, {"fr", 11}, {"hu", 2}, {"pl", 4}, {"pt", 3},
    {"ro", 13}, {"sr", 5}, {"hr", 5}, {"bs", 5}, {"tr", 10}, {"lv", 8}, {"lt", 12},
};

const int kEnglish = 1;

} // namespace

SettingsData::SettingsLanguage::SettingsLanguage()
{
    LangEnum.DefineInt(ValueEnumByValue, kEnglish, "LangEnum", "Language", "Language of the app",
        nullptr);
    for (const LanguageRow& row : kLanguages)
        LangEnum.AddEnumItem(row.value, row.name, row.name, 0, nullptr);
}

int SettingsData::SettingsLanguage::LanguageForLocale(const char* lcAll, const char* lcMessages,
    const char* lang)
{
    const char* locale = nullptr;
    for (const char* candidate : {lcAll, lcMessages, lang}) {
        if (candidate && *candidate) {
            locale = candidate;
            break;
        }
    }
    if (!locale)
        return kEnglish;
    // The language code runs up to the territory, code set or modifier.
    char code[4] = {};
    int n = 0;
    for (const char* p = locale; *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p) {
        if (n == 3)
            return kEnglish;
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        code[n++] = c;
    }
    for (const LocaleRow& row : kLocales)
        if (CompareText(row.code, code, true) == 0)
            return row.value;
    return kEnglish;
}

void SettingsData::SettingsLanguage::ChooseSystemLanguage()
{
    LangEnum.SetInt(LanguageForLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
        std::getenv("LANG")));
}

bool SettingsData::SettingsLanguage::GetLanguageFilePath(String& out) const
{
    out.Clear();
    int index = LangEnum.FindEnumValue(LangEnum.GetInt());
    if (index < 0)
        return false;
    out.Set(AppFolder().GetText());
    out.Append("Lang/");
    out.Append(LangEnum.items[index].name.GetText());
    out.Append(".lang");
    return true;
}
