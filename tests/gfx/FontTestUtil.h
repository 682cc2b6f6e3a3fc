#pragma once

#include <string>
#include <vector>

#include "foundation/AppGlobals.h"

// A fixture font of tests/data/ui.
inline std::string FixtureFont(const char* name)
{
    return std::string(RAVOLIN_TEST_DATA) + "/ui/" + name;
}

// The folder of the test program, where the build puts the shipped fonts;
// the program folder of the canvas points there.
inline std::string ShippedFontFolder()
{
    return GetDefaultAppFolder().GetText();
}

inline std::string ShippedFont(const char* family)
{
    return ShippedFontFolder() + family + ".ttf";
}

inline void UseShippedFonts()
{
    SetAppFolder(ShippedFontFolder().c_str());
}

// Reads or writes a whole file.
std::vector<unsigned char> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
