#include "ui/surface/SurfaceWindow.h"

#include "foundation/String.h"
#include "ui/controls/UiState.h"
#include "ui/surface/Surface.h"

namespace SurfaceWindow {

namespace {

constexpr int kLongPressFirstMs = 600;
constexpr int kLongPressRepeatMs = 100;

} // namespace

bool Open(Surface& surface, const char* title, int width, int height, bool visible, const char** error)
{
    if (!Platform::CreateMainWindow(title, width, height, visible, Proc, &surface, error))
        return false;
    WindowVisible() = 1;
    Platform::InvalidateWindow();
    return true;
}

bool Present(Surface& surface)
{
    const Canvas& c = surface.canvas;
    return Platform::PresentBackBuffer(c.pixels, c.width, c.height, c.stride);
}

bool RenderFrame(Surface& surface)
{
    int w = 0;
    int h = 0;
    Platform::GetClientSize(w, h);
    if (w <= 0 || h <= 0)
        return false;
    surface.Resize(w, h, nullptr, kPixelSize);
    surface.ProcessRequests();
    surface.Draw(nullptr);
    return Present(surface);
}

int ToCodePage(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return int(codePoint);
    if (codePoint > 0xFFFF)
        return 0;
    char utf8[4] = {0, 0, 0, 0};
    if (codePoint < 0x800) {
        utf8[0] = char(0xC0 | (codePoint >> 6));
        utf8[1] = char(0x80 | (codePoint & 0x3F));
    } else {
        utf8[0] = char(0xE0 | (codePoint >> 12));
        utf8[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
        utf8[2] = char(0x80 | (codePoint & 0x3F));
    }
    String narrow;
    if (!narrow.SetToCodePage(utf8, 1250) || narrow.IsEmpty())
        return 0;
    int code = (unsigned char)narrow.GetText()[0];
    // Characters outside the code page come back as a question mark.
    return code == '?' ? 0 : code;
}

bool Proc(const Platform::WindowMessage& message, void* context)
{
    Surface& surface = *static_cast<Surface*>(context);
    int x = int(message.a);
    int y = int(message.b);
    switch (message.id) {
    case Platform::WmPaint:
        return RenderFrame(surface);
    case Platform::WmSize:
        Platform::InvalidateWindow();
        return true;
    case Platform::WmMinimised:
        WindowVisible() = message.a ? 0 : 1;
        if (WindowVisible())
            Platform::InvalidateWindow();
        return true;
    case Platform::WmPointerDown:
        Platform::CapturePointer(true);
        surface.Press(x, y);
        Platform::SetWindowTimer(Platform::TimerLongPress, kLongPressFirstMs);
        Present(surface);
        return true;
    case Platform::WmPointerMove:
        if (!message.c)
            return false;
        surface.Drag(x, y, 0, 0);
        Present(surface);
        return true;
    case Platform::WmPointerUp:
        Platform::KillWindowTimer(Platform::TimerLongPress);
        Platform::CapturePointer(false);
        surface.Release(x, y);
        Present(surface);
        return true;
    case Platform::WmWheel:
        surface.Zoom(x, y, message.c > 0 ? 1.25 : 0.8, 0);
        Present(surface);
        return true;
    case Platform::WmKeyDown:
        surface.Key(x, 1, 0);
        Platform::InvalidateWindow();
        return true;
    case Platform::WmChar: {
        int code = ToCodePage(uint32_t(message.a));
        if (code == 0)
            return false;
        surface.Key(code, 0, 0);
        Platform::InvalidateWindow();
        return true;
    }
    case Platform::WmTimer:
        if (x == Platform::TimerLongPress) {
            Platform::SetWindowTimer(Platform::TimerLongPress, kLongPressRepeatMs);
            surface.LongClick(surface.lastX, surface.lastY);
            Present(surface);
        } else if (x == Platform::TimerRedraw) {
            Platform::KillWindowTimer(Platform::TimerRedraw);
            Platform::InvalidateWindow();
        }
        return true;
    case Platform::WmLogMessage: {
        bool shown = surface.Message();
        Present(surface);
        return shown;
    }
    case Platform::WmClose:
        if (message.a == 1) {
            Platform::DestroyMainWindow();
            return true;
        }
        surface.OpenExitPanel();
        Present(surface);
        return true;
    default:
        return false;
    }
}

} // namespace SurfaceWindow
