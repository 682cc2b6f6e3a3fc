#include <cstdio>
#include <cstring>

// Entry of the program. The window and the message loop arrive with the
// application shell; until then the program reports what it is.
int main(int argc, char** argv)
{
    std::printf("Ravolin %s\n", RAVOLIN_VERSION);
    if (argc > 1 && std::strcmp(argv[1], "--version") != 0)
        std::printf("Project: %s\n", argv[1]);
    return 0;
}
