// Draws arbitrary bytes as an icon path text into a small canvas, at a few
// box sizes and positions, partly outside the canvas. The sanitizers catch
// reads past the text; nothing may be written outside the buffer.
#include "gfx/canvas/Canvas.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    static Canvas canvas;
    static bool ready = canvas.SetSize(48, 48);
    if (!ready)
        return 0;
    const int boxes[][3] = {{0, 0, 48}, {-20, 30, 64}, {10, 10, 4}, {0, 0, 1 << 20}};
    for (const auto& b : boxes)
        canvas.DrawIconPath(b[0] * 256, b[1] * 256, b[2] * 256, 0xFFFF0000, text.data(), 0xFF00FF00);
    return 0;
}
