#include "app/App.h"
#include "app/AppEntry.h"
#include "drives/DriveSelectorClient.h" // the file selector's online drives
#include "formats/vector/VectorMapTab.h" // MAP/TAB layers and the position log
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "formats/vector/VectorStrata.h"
#include "formats/vector/VectorGeoJson.h" // GeoJSON layers
#include "formats/vector/VectorBna.h" // BNA layers
#include "formats/vector/VectorMifMid.h" // MIF/MID layers
#include "formats/vector/VectorDxf.h" // DXF layers
#include "foundation/FileOps.h"
#include "raster/RasterRaw.h"
#include "services/RasterWms.h" // WMS layers and their server list
#include "services/RasterTms.h" // tile map layers
#include "services/VectorWfs.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: ravolin-win [PROJECT]\n"
    "       ravolin-win --help | --version\n"
    "\n"
    "Ravolin, a field GIS. PROJECT is the project file to open.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

constexpr int kGoOn = -1;

// Reads the command line into *project (null when none is given); answers
// kGoOn, or the exit code when the program has nothing more to do.
int ReadCommandLine(int argc, char** argv, const char** project)
{
    *project = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("Ravolin %s\n", RAVOLIN_VERSION);
            return 0;
        }
        if (arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "ravolin-win: unknown option \"%s\" (see --help)\n", arg);
            return 2;
        }
        if (*project) {
            std::fprintf(stderr, "ravolin-win: give one project file, not several (see --help)\n");
            return 2;
        }
        int kind = FileExists(arg);
        if (kind != 1) {
            std::fprintf(stderr, kind == 2 ? "ravolin-win: \"%s\" is a folder, not a project file\n"
                                           : "ravolin-win: the project file \"%s\" does not exist\n",
                arg);
            return 2;
        }
        *project = arg;
    }
    return kGoOn;
}

} // namespace

// Entry of the program: checks the command line, then runs the window.
int main(int argc, char** argv)
{
    const char* project = nullptr;
    int exitCode = ReadCommandLine(argc, argv, &project);
    if (exitCode != kGoOn)
        return exitCode;
    // The layer classes of the formats, for every project the program opens.
    VectorShpDbf::Register();
    VectorText::Register();
    VectorStrata::Register(); // Strata layer files
    VectorGeoJson::Register(); // GeoJSON layers
    VectorBna::Register(); // BNA layers
    VectorMifMid::Register(); // MIF/MID layers
    VectorDxf::Register(); // DXF layers
    // MAP/TAB layers and tables; the position log keeps its records in them.
    VectorMapTab::Register();
    static MapTabLogStorage logStorage;
    SetVectorLogStorage(&logStorage);
    RegisterRasterClasses();
    VectorWFS::Register(); // WFS layers of a project
    RasterWMS::Register(); // WMS layers of a project
    RasterTMS::Register(); // tile map layers of a project
    static DriveSelectorClient drives;
    SetDriveClient(&drives);
    std::printf("Ravolin %s\n", RAVOLIN_VERSION);
    if (project)
        std::printf("Project: %s\n", project);
    std::fflush(stdout);
    return AppEntry::Run(GetApp(), project);
}
