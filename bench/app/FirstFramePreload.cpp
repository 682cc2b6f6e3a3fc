// Loaded into the program by the start-up benchmark (LD_PRELOAD): before
// each frame is presented it looks at the middle of the window, where the
// map stands. The sample project's orthophoto shows there as many colours,
// the splash and an empty map as a few. At the first such frame it writes
// the clock, the process's CPU time and the clock of the very first frame
// (the splash) to the benchmark's pipe and ends the program.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPatch = 160;
constexpr size_t kPhotoColours = 400;

// Counts distinct colours up to kPhotoColours in a small open-addressed
// table, stopping there: the check runs at every presented frame, and its
// time counts as the program's own.
bool ShowsPhoto(SDL_Renderer* renderer)
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w < kPatch || h < kPatch)
        return false;
    std::vector<uint32_t> px(size_t(kPatch) * kPatch);
    SDL_Rect area { w / 2 - kPatch / 2, h / 2 - kPatch / 2, kPatch, kPatch };
    if (SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_ARGB8888, px.data(), kPatch * 4) != 0)
        return false;
    constexpr size_t kSlots = 1024; // a power of two well above kPhotoColours
    uint32_t slots[kSlots];
    bool used[kSlots] = {};
    size_t distinct = 0;
    for (uint32_t colour : px) {
        size_t i = (colour * 2654435761u) >> 22;
        while (used[i] && slots[i] != colour)
            i = (i + 1) & (kSlots - 1);
        if (used[i])
            continue;
        used[i] = true;
        slots[i] = colour;
        if (++distinct >= kPhotoColours)
            return true;
    }
    return false;
}

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using Present = void (*)(SDL_Renderer*);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    static const char* fd = std::getenv("RV_BENCH_FIRST_FRAME_FD");
    static double first = 0;
    timespec now {};
    if (first == 0) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        first = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    if (fd && ShowsPhoto(renderer)) {
        real(renderer);
        clock_gettime(CLOCK_MONOTONIC, &now);
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const double report[3] = { double(now.tv_sec) + double(now.tv_nsec) / 1e9,
            Seconds(usage.ru_utime) + Seconds(usage.ru_stime), first };
        if (write(std::atoi(fd), report, sizeof report) != ssize_t(sizeof report))
            _exit(1);
        _exit(0);
    }
    real(renderer);
}
