#pragma once

#include "platform/WindowHost.h"

class Surface;

// Drives a Surface from the main window: paints resize it to the window,
// run the queued requests and draw the whole tree; pointer, wheel, key,
// timer and message events become the surface's calls.
namespace SurfaceWindow {

// Millimetres per pixel that the shell passes to Surface::Resize.
constexpr double kPixelSize = 0.2;

bool Open(Surface& surface, const char* title, int width, int height, bool visible,
    const char** error = nullptr);
// The window procedure; context is the Surface.
bool Proc(const Platform::WindowMessage& message, void* context);
// Resize, requests, full draw and upload: one frame.
bool RenderFrame(Surface& surface);
// Uploads what the canvas holds now, without drawing.
bool Present(Surface& surface);
// A typed character as the Windows-1250 code the controls expect; 0 when
// the code page has no such character.
int ToCodePage(uint32_t codePoint);

} // namespace SurfaceWindow
