// The built-in camera: a pop-up over the main window with the live picture
// of the first capture device and a "Take a picture" button. The photo is
// written at the device's resolution through a temporary name; then the
// focused control gets the key 1001.
#include "tables/DocumentPanel.h"
#include "raster/JpegPicture.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "platform/Camera.h"
#include "raster/JpegWriter.h"
#include "gfx/canvas/Canvas.h"
#include "foundation/UiTasks.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

void ShowCaptureError(int id, int code)
{
    const char* text = id == 101 ? "Unable to set the capture device!"
        : id == 103 ? "An error occurred during preview!\nPlease check if the camera usage is enabled for Ravolin "
                      "Camera Capture on your device."
        : id == 104 ? "An error occurred during recording!"
                    : "Unable to capture photo!\nPlease check if the camera usage is enabled for Ravolin Camera "
                      "Capture on your device.";
    char line[300];
    std::snprintf(line, sizeof line, "%s (hr = 0x%X)", text, unsigned(code));
    LogMessage(LogError, line, nullptr);
}

// YUYV (two pixels in four bytes) to blue, green, red, unused.
void YuyvToBgrx(const Platform::CameraFrame& f, std::vector<uint8_t>& out)
{
    out.assign(size_t(f.width) * size_t(f.height) * 4, 0);
    const size_t need = size_t(f.width) * size_t(f.height) * 2;
    if (f.bytes.size() < need || f.width % 2)
        return out.clear();
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (size_t i = 0, o = 0; i + 3 < need; i += 4, o += 8) {
        const int y0 = f.bytes[i] - 16, u = f.bytes[i + 1] - 128, y1 = f.bytes[i + 2] - 16, v = f.bytes[i + 3] - 128;
        for (int k = 0; k < 2; ++k) {
            const int c = 298 * (k ? y1 : y0);
            out[o + 4 * k + 0] = clamp((c + 516 * u + 128) >> 8);
            out[o + 4 * k + 1] = clamp((c - 100 * u - 208 * v + 128) >> 8);
            out[o + 4 * k + 2] = clamp((c + 409 * v + 128) >> 8);
        }
    }
}

// Blue, green, red samples, top row first, into opaque 0xAARRGGBB pixels
// with the bottom row first, as the canvas holds its rows.
void FlipIntoImage(const uint8_t* samples, int spp, int width, int height, std::vector<uint32_t>& image)
{
    image.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = samples + size_t(y) * size_t(width) * size_t(spp);
        uint32_t* out = image.data() + size_t(height - 1 - y) * size_t(width);
        for (int x = 0; x < width; ++x, p += spp)
            out[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

class CameraPanel;

class PreviewControl : public Control {
public:
    bool Draw(Canvas* canvas) override;
    CameraPanel* owner = nullptr;
};

class TakePictureButton : public Button {
public:
    bool Click(int, int) override;
    CameraPanel* owner = nullptr;
};

class CloseCameraButton : public Button {
public:
    bool Click(int, int) override;
    CameraPanel* owner = nullptr;
};

class CameraPanel : public Panel {
public:
    CameraPanel(std::unique_ptr<Platform::CameraSource> device, const char* target)
        : source(std::move(device)), path(target)
    {
    }
    ~CameraPanel() override { StopPreview(); }

    void StartPreview()
    {
        stop = false;
        // The preview thread only reads frames and asks for a redraw; it
        // waits on nothing of the interface thread.
        worker = std::thread([this] {
            InstallCrashHandler();
            Platform::CameraFrame frame;
            while (!stop.load()) {
                if (!source->ReadFrame(frame)) {
                    // A camera gone or silent stops the preview.
                    failed = true;
                    std::weak_ptr<bool> living = alive;
                    CameraPanel* self = this;
                    PostUiTask([living, self] {
                        if (!living.expired())
                            self->ShowStatus(false);
                    });
                    GetCore().ScheduleRedraw();
                    break;
                }
                {
                    std::lock_guard<std::mutex> hold(lock);
                    latest = frame;
                }
                GetCore().ScheduleRedraw();
            }
        });
    }
    void StopPreview()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (source)
            source->Stop();
    }
    bool TakePicture();
    void ShowStatus(bool previewing)
    {
        if (status)
            status->name.Set(previewing ? "Previewing"
                                        : "Please select a device or start preview (using the default device).");
    }

    std::unique_ptr<Platform::CameraSource> source;
    Content* status = nullptr; // a child
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::string path;
    std::thread worker;
    std::atomic<bool> stop {false};
    std::atomic<bool> failed {false};
    std::mutex lock;
    Platform::CameraFrame latest;
};

bool PreviewControl::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas || !owner)
        return false;
    canvas->FillRect(0, 0, width, height, 0xFF000000);
    Platform::CameraFrame frame;
    {
        std::lock_guard<std::mutex> hold(owner->lock);
        frame = owner->latest;
    }
    std::vector<uint32_t> image;
    if (!CameraFrameImage(frame, image))
        return true;
    // The whole frame in the control, aspect kept.
    const double scale = std::min(double(width) / frame.width, double(height) / frame.height);
    const int w = int(frame.width * scale), h = int(frame.height * scale);
    canvas->DrawImage((width - w) / 2, (height - h) / 2, w, h, image.data(), frame.width, frame.height);
    return true;
}

bool CameraPanel::TakePicture()
{
    CallTrace trace("CameraCapture::TakePicture");
    Platform::CameraFrame frame;
    {
        std::lock_guard<std::mutex> hold(lock);
        frame = latest;
    }
    // A camera gone mid-preview gives no picture: its last frame is old.
    bool ok = !failed.load() && frame.width > 0 && frame.height > 0 && FileExists(path.c_str()) == 0;
    std::vector<uint8_t> bgrx;
    if (ok && frame.format == Platform::CameraYuyv) {
        YuyvToBgrx(frame, bgrx);
        ok = !bgrx.empty() && frame.width <= 65535 && frame.height <= 65535;
    } else if (ok && frame.format == Platform::CameraMjpeg) {
        // The device's JPEG as it came, once a decoder has read it whole and
        // found the size the device reported.
        std::vector<uint32_t> decoded;
        ok = CameraFrameImage(frame, decoded);
    } else {
        ok = false;
    }
    WholeFileOptions options;
    options.codePage = 0;
    options.tempSuffix = ".part";
    ok = ok && Saved(SaveWholeFile(path.c_str(), [&frame, &bgrx](File& sink) {
        if (frame.format == Platform::CameraMjpeg)
            return sink.WriteExact(frame.bytes.data(), int(frame.bytes.size()));
        JpegWriter writer;
        JpegWriter::InitColorTables();
        writer.sink = &sink;
        writer.width = uint16_t(frame.width);
        writer.height = uint16_t(frame.height);
        writer.stride = frame.width * 4;
        writer.pixels = bgrx.data();
        writer.quality = 90;
        return writer.Encode();
    }, options));
    if (!ok) {
        ShowCaptureError(106, 0x80004005);
        return false;
    }
    return true;
}

bool TakePictureButton::Click(int, int)
{
    if (!owner || !owner->TakePicture())
        return false;
    Panel* host = owner;
    Control* root = owner->GetRoot();
    host->Destroy(true, true);
    // The photo is there: the focused control (the document editor) adds it.
    if (FocusControl() && FocusControl() != root)
        FocusControl()->Key(1001, 0, 0);
    return true;
}

bool CloseCameraButton::Click(int, int)
{
    return owner && owner->Destroy(true, true);
}

} // namespace

bool CameraFrameImage(const Platform::CameraFrame& frame, std::vector<uint32_t>& image)
{
    image.clear();
    if (frame.width <= 0 || frame.height <= 0 || int64_t(frame.width) * frame.height > (int64_t(64) << 20))
        return false;
    const size_t count = size_t(frame.width) * size_t(frame.height);
    if (frame.format == Platform::CameraMjpeg) {
        // A frame of another size than the device's, or broken, shows nothing.
        JpegDecoder decoder;
        if (!decoder.OpenBytes(frame.bytes) || decoder.GetWidth() != frame.width
            || decoder.GetHeight() != frame.height)
            return false;
        std::vector<uint8_t> bgr(count * 3);
        JpegBlockRequest q;
        q.endX = frame.width;
        q.endY = frame.height;
        q.data = bgr.data();
        q.dataSize = bgr.size();
        q.stride = frame.width * 3;
        q.colorMode = kModeRgb;
        if (!decoder.LoadBlock(q))
            return false;
        FlipIntoImage(bgr.data(), 3, frame.width, frame.height, image);
        return true;
    }
    if (frame.format != Platform::CameraYuyv)
        return false;
    std::vector<uint8_t> bgrx;
    YuyvToBgrx(frame, bgrx);
    if (bgrx.empty())
        return false;
    FlipIntoImage(bgrx.data(), 4, frame.width, frame.height, image);
    return true;
}

bool CameraCapture(const char* path)
{
    CallTrace trace("CameraCapture");
    if (!path || !*path)
        return false;
    std::unique_ptr<Platform::CameraSource> source = Platform::OpenCamera();
    if (!source || !source->Start()) {
        ShowCaptureError(103, 0xC00D3EA2);
        return true;
    }
    Panel* root = FocusControl() ? dynamic_cast<Panel*>(FocusControl()->GetRoot()) : nullptr;
    if (!root) {
        source->Stop();
        return false;
    }
    auto* panel = new CameraPanel(std::move(source), path);
    panel->vertical = 1;
    auto* preview = new PreviewControl;
    preview->owner = panel;
    panel->Add(preview, 0, "Preview", 100);
    panel->status = new Content;
    panel->status->ChangeFlags(ControlFlag::TranslateName, 0);
    panel->Add(panel->status, 0, "CaptureStatus", 1);
    panel->ShowStatus(true);
    Panel* row = panel->AddPanel(new Panel, 0, "CameraButtons", 1, false, false, true);
    auto* take = new TakePictureButton;
    take->owner = panel;
    row->AddButton(take, 87, "Take a picture", 3, "", 0, nullptr, 0, 1);
    auto* close = new CloseCameraButton;
    close->owner = panel;
    row->AddButton(close, 18, "Close", 1, "", 0, nullptr, 0, 1);
    if (!root->Open(panel, ControlFlag::Popup, 8, 8, 0, 0)) {
        delete panel;
        return false;
    }
    panel->StartPreview();
    return true;
}
