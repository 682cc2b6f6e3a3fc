// Loads arbitrary bytes as the settings file, then saves and loads the saved
// file in turn: the saves must settle, so whatever a damaged file leaves in
// the store survives saving. One round may still change a value by the
// file's own rule (an antenna height of 0 takes the rod height when read), so
// the second and third saves are compared byte for byte. Secrets are left
// out (no place for the user's key), which keeps the saves comparable.
#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string f = "/tmp/rv_fuzz_settings_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(f);
        SetDataRoot(f.c_str());
        unsetenv("HOME");
        setenv("XDG_CONFIG_HOME", "not-absolute", 1);
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "Ravolin.settings";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    SettingsData::LoadSettings();
    std::string saves[3];
    for (std::string& saved : saves) {
        Check(SettingsData::SaveSettings());
        saved = ReadAll(path);
        Check(SettingsData::LoadSettings());
    }
    Check(saves[1] == saves[2]);
    return 0;
}
