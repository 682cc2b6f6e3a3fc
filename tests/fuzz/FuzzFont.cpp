// Opens arbitrary bytes as a font and draws every character it maps below
// 512 plus a few from higher pages. Besides the sanitizers' findings it
// checks that every glyph made is well formed.
#include "gfx/canvas/Canvas.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string& TempPath()
{
    static std::string path = [] {
        char pattern[] = "/tmp/rvfuzzfontXXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        return std::string(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = TempPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Canvas canvas;
    if (!canvas.SetSize(64, 32) || !canvas.font.Open(path.c_str(), 1))
        return 0;
    Font& font = canvas.font;
    Check(font.unitsPerEm >= 0 && font.ascent >= 0);
    const int high[] = {0x2026, 0x20AC, 0xF041, 0xFFFF};
    for (int i = 0; i < 512 + 4; ++i) {
        int code = i < 512 ? i : high[i - 512];
        const Glyph* g = font.GetGlyph(code);
        if (!g)
            continue;
        Check(g->pointCount > 0 && g->points);
        Check(g->points[g->pointCount - 1].flags & GlyphPoint::ContourEnd);
        Check(font.FindGlyph(code) == g);
    }
    // The text drawing over whatever the font holds.
    canvas.AddTextPath(0, 0, 16 * 256, "Ab\xC3\xA1\xE2\x82\xAC\t.\n\xFFz", 0);
    canvas.FillPath(0xFF000000, 1, 0);
    return 0;
}
