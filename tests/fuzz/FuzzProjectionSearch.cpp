// The projection selector on hostile input: the first line is the search
// text, the rest the lines of the catalogue "Grid.txt" after its header.
// Searching, paging, a region, a country and a choice must neither crash
// nor overrun.
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "mapview/ProjectionSelector.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A stand-in editor that takes the hand-over, so the selector stays.
class Holder final : public Panel {
public:
    bool Change() override { return true; }
};

// A scratch projection folder of this run, removed when the run ends.
struct Scratch {
    Scratch()
    {
        folder = (std::filesystem::temp_directory_path() / ("rv_fuzz_projection_" + std::to_string(getpid())))
                     .string()
            + "/";
        std::filesystem::create_directories(folder);
        SetProjectionFolder(folder.c_str());
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

const std::string& Folder()
{
    static Scratch scratch;
    return scratch.folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    std::string query = input.substr(0, end);
    std::string lines = end == std::string::npos ? std::string() : input.substr(end + 1);
    std::string path = Folder() + "Grid.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    for (int k = 0; k < GridItem::FieldCount; ++k)
        std::fprintf(file, "%s%s", k ? "\t" : "", GridItem::GetKey(k));
    std::fputc('\n', file);
    std::fwrite(lines.data(), 1, lines.size(), file);
    std::fclose(file);

    Holder holder;
    holder.name.Set("ProjManagerPanel");
    Grid target;
    auto* selector = new ProjectionSelector(&target, query.c_str(), false, true);
    holder.Add(selector, 0, nullptr, 100);
    selector->TypeSearch(query.c_str());
    selector->Search();
    selector->Page(true);
    selector->Page(false);
    if (selector->Listed().GetCount() > 0)
        selector->Choose(selector->Listed()[0]);
    selector->PressButton(12, "Europe - Western");
    if (selector->Listed().GetCount() > 0) {
        String country(selector->Listed()[0].country.GetText());
        selector->PressButton(15, country.GetText());
        selector->PressButton(0, "");
    }
    selector->PressButton(0, "");
    return 0;
}
