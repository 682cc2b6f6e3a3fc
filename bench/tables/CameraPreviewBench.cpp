// One preview frame of the camera: a fed 640x480 YUYV frame turned into the
// preview picture and drawn scaled into a 700x560 canvas, as the capture
// panel draws it (budget 40 ms, 25 frames a second; no outside library
// draws into our canvas). It answers a hash of the drawn pixels.
#include "Answer.h"
#include "tables/DocumentPanel.h"
#include "gfx/canvas/Canvas.h"

#include <benchmark/benchmark.h>

namespace {

void CameraPreview_ours(benchmark::State& state)
{
    Platform::CameraFrame frame {640, 480, Platform::CameraYuyv, {}};
    frame.bytes.resize(size_t(640) * 480 * 2);
    for (size_t i = 0; i < frame.bytes.size(); ++i)
        frame.bytes[i] = uint8_t((i * 7 + i / 1280) & 0xFF);
    Canvas canvas;
    canvas.SetSize(700, 560);
    std::vector<uint32_t> image;
    for (auto _ : state) {
        CameraFrameImage(frame, image);
        canvas.FillRect(0, 0, 700, 560, 0xFF000000);
        canvas.DrawImage(0, 0, 700, 525, image.data(), 640, 480);
        benchmark::ClobberMemory();
    }
    uint32_t hash = 2166136261u;
    for (int y = 0; y < 560; ++y)
        hash = HashBytes(canvas.RowPixels(y), 700 * 4, hash);
    SetAnswer(state, hash);
}
BENCHMARK(CameraPreview_ours)->Name("CameraPreview/ours")->Unit(benchmark::kMillisecond);

} // namespace
