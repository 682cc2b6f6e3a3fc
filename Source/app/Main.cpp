#include "coords/FeatureHooks.h"

#include <cstdio>
#include <cstring>

// Entry of the program. The window and the message loop arrive with the
// application shell; until then the program wires the subsystems that exist
// and reports what it is.
int main(int argc, char** argv)
{
    InstallFeatureGridHooks();
    std::printf("Ravolin %s\n", RAVOLIN_VERSION);
    if (argc > 1 && std::strcmp(argv[1], "--version") != 0)
        std::printf("Project: %s\n", argv[1]);
    return 0;
}
