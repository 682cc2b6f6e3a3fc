// Loads arbitrary bytes as "Ravolin.tooldef", saves the definitions, loads
// the saved file and saves again: the two saves must be the same bytes, so
// whatever a damaged file yields survives a round through the writer.
#include "app/App.h"
#include "foundation/AppGlobals.h"

#include <cstdint>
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
        std::string f = "/tmp/rv_fuzz_tooldef_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(f);
        SetDataRoot(f.c_str());
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "Ravolin.tooldef";
    static App* app = new App;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Check(app->LoadToolDef());
    for (const ToolDefItem& item : app->toolDefs)
        Check(item.toolSet >= 0 && item.toolSet <= 8 && item.setDefaultTool >= 0 && item.setDefaultTool < 64);
    Check(app->SaveToolDef());
    const std::string first = ReadAll(path);
    Check(app->LoadToolDef());
    Check(app->SaveToolDef());
    Check(ReadAll(path) == first);
    return 0;
}
