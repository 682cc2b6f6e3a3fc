#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The computer's camera: the first video capture device, giving YUYV or
// MJPEG frames at the device's resolution. Tests put a source of their own
// in its place.
namespace Platform {

enum CameraFormat { CameraYuyv = 1, CameraMjpeg = 2 };

struct CameraFrame {
    int width = 0;
    int height = 0;
    int format = 0;
    std::vector<uint8_t> bytes;
};

class CameraSource {
public:
    virtual ~CameraSource() = default;
    // Starts the stream; false when the device refuses.
    virtual bool Start() = 0;
    // The next frame; waits at most about a second. False when none came or
    // the device failed.
    virtual bool ReadFrame(CameraFrame& out) = 0;
    virtual void Stop() = 0;
};

using CameraFactory = std::function<std::unique_ptr<CameraSource>()>;

// The first capture device, null without one.
std::unique_ptr<CameraSource> OpenCamera();
// Replaces the device search (tests); null restores it.
void SetCameraFactory(CameraFactory factory);

} // namespace Platform
