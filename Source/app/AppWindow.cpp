#include "app/AppWindow.h"

#include "app/App.h"
#include "forestry/Basal.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/WholeFileSave.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "platform/FileSystem.h"
#include "platform/SpeechVoice.h"
#include "settings/SettingsData.h"
#include "ui/controls/UiState.h"
#include "ui/surface/SurfaceWindow.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace AppWindow {

namespace {

constexpr int kLongPressFirstMs = 600;
constexpr int kLongPressRepeatMs = 100;
constexpr int kRedrawDelayMs = 100;
constexpr int kWheelSettleMs = 300;
// Other programs' sections share the file: it may grow well past 64 KB.
constexpr long kIniMaxBytes = 4 * 1024 * 1024;
constexpr int kIniMaxLine = 4095;

// Messages of the file-synchronisation panel (RequestRedraw kinds 2 and 3).
constexpr int kFileSyncThrottled = 2;
constexpr int kFileSyncNow = 3;

std::string ConfigPath()
{
    return std::string(DataRoot().GetText() ? DataRoot().GetText() : "") + "config.ini";
}

bool FocusedInput()
{
    return FocusControl() && CompareText(FocusControl()->name.GetText(), "inputPanel", false) == 0;
}

bool FileSyncPanelVisible(App& app)
{
    Panel* left = dynamic_cast<Panel*>(app.FindByName("LeftPanel"));
    if (!left || (left->flags & ControlFlag::Hidden))
        return false;
    Panel* sync = dynamic_cast<Panel*>(left->FindByName("FileSyncContentPanel"));
    return sync && !(sync->flags & ControlFlag::Hidden);
}

void ZoomAtPointer(App& app, double factor)
{
    if (!BusyFlagHeld()) {
        int px = 0;
        int py = 0;
        Platform::GetPointerPosition(px, py);
        app.Panel::Zoom(px, py, factor, 0);
    }
    Present(app, 2);
}

void Escape(App& app)
{
    if (FocusControl() && FocusControl() != &app) {
        FocusControl()->Key(27, 0, 0);
    } else {
        app.OpenExitPanel();
    }
    Present(app, 0);
}

void OnChar(App& app, int code)
{
    if (code == 27) {
        Escape(app);
        return;
    }
    // Space, '1' and '2' are the zoom keys unless an input takes them.
    if (!FocusedInput()) {
        if (code == ' ') {
            ZoomAtPointer(app, 1.0);
            return;
        }
        if (code == '1') {
            ZoomAtPointer(app, 0.8);
            return;
        }
        if (code == '2') {
            ZoomAtPointer(app, 1.25);
            return;
        }
    }
    if (FocusControl() && FocusControl() != &app)
        FocusControl()->Key(code, 0, 0);
    Present(app, 0);
}

void OnKeyDown(App& app, int key)
{
    switch (key) {
    case Platform::VkEscape:
        Escape(app);
        return;
    case Platform::VkPageUp:
    case 0x2B:
    case 0x73:
        ZoomAtPointer(app, 0.8);
        return;
    case Platform::VkPageDown:
    case 0x2D:
    case 0x72:
        ZoomAtPointer(app, 1.25);
        return;
    case Platform::VkEnd:
    case Platform::VkHome:
    case Platform::VkLeft:
    case Platform::VkRight:
    case Platform::VkDelete:
        if (!FocusedInput())
            return;
        if (FocusControl() != &app)
            FocusControl()->Key(key, 1, 0);
        Present(app, 0);
        return;
    default:
        return;
    }
}

void OnTimer(App& app, int id)
{
    State& state = GetState();
    switch (id) {
    case Platform::TimerRedraw:
        Platform::KillWindowTimer(Platform::TimerRedraw);
        if (app.mainMapView)
            app.mainMapView->SetRenderPending(true);
        Present(app, 0);
        break;
    case Platform::TimerLongPress:
        if (!app.dragStarted)
            app.LongClick(app.lastX, app.lastY);
        Platform::SetWindowTimer(Platform::TimerLongPress, kLongPressRepeatMs);
        Present(app, 1);
        break;
    case Platform::TimerPosition: {
        Platform::KillWindowTimer(Platform::TimerPosition);
        if (state.windowShown) {
            app.RefreshGnssPosition();
            app.Draw(nullptr);
            Platform::InvalidateWindow();
        }
        LayerVector* survey = EditLayers().surveyLayer;
        if (survey && survey->measureState == 1)
            app.MeasureSurvey();
        break;
    }
    case Platform::TimerSpare2: // settle after a wheel zoom
        Platform::KillWindowTimer(Platform::TimerSpare2);
        Present(app, 3);
        break;
    default:
        break;
    }
}

void OnCrossThread(App& app, int64_t kind)
{
    State& state = GetState();
    if (kind == kRestartRedraw) {
        RestartRedrawTimer(app);
        return;
    }
    // An input thread had a new sentence.
    if (kind == kArmPositionTimer) {
        Platform::SetWindowTimer(Platform::TimerPosition, 10);
        return;
    }
    if (kind == kFileSyncThrottled || kind == kFileSyncNow) {
        if (!FileSyncPanelVisible(app))
            return;
        double now = GetNowTime();
        if (kind == kFileSyncThrottled && !(now - 2.0 > app.lastFileSyncRedraw))
            return;
        app.lastFileSyncRedraw = now;
    }
    if (state.windowShown) {
        Present(app, 1);
        Platform::InvalidateWindow();
    }
}

void OnClose(App& app, int64_t forced)
{
    State& state = GetState();
    if (forced) {
        FinalClose(app);
        return;
    }
    if (!state.windowShown) {
        Platform::WindowPlacement now;
        if (!Platform::GetWindowPlacement(now)) {
            FinalClose(app);
            return;
        }
        now.flags = state.saved.flags;
        now.showState = state.saved.flags == 2 ? 3 : 1;
        if (!Platform::SetWindowPlacement(now)) {
            FinalClose(app);
            return;
        }
        state.saved = now;
        Present(app, 0);
    }
    app.OpenExitPanel();
    app.Draw(nullptr);
    Platform::InvalidateWindow();
}

// Trims blanks at both ends in place.
std::string Trimmed(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

bool ReadSmallFile(const char* path, std::string& out)
{
    out.clear();
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (out.size() + n > size_t(kIniMaxBytes)) {
            ok = false;
            break;
        }
        out.append(buffer, n);
    }
    std::fclose(f);
    return ok;
}

} // namespace

State& GetState()
{
    static State state;
    return state;
}

double InterfaceScale()
{
    double percent = SettingsData::Get().ui.PixelSize.GetReal();
    double factor = 1.0;
    // An edited settings file may hold anything; keep the interface usable.
    if (std::isfinite(percent) && percent >= 25 && percent <= 400)
        factor = 100.0 / percent;
    return factor * 0.2;
}

void RestartRedrawTimer(App& app)
{
    MapView* view = app.mainMapView;
    if (view && unsigned(app.clock() - view->LastRenderTime()) <= unsigned(kRedrawDelayMs))
        Platform::KillWindowTimer(Platform::TimerRedraw);
    Platform::SetWindowTimer(Platform::TimerRedraw, kRedrawDelayMs);
}

int Present(App& app, int mode)
{
    int w = 0;
    int h = 0;
    Platform::GetClientSize(w, h);
    if (w <= 0 || h <= 0)
        return 0;
    if (mode == 0) {
        app.RenderFrame(InterfaceScale());
    } else if (mode >= 2) {
        // The open photo measurement renders its photo view instead.
        const bool photo = app.basal && app.basal->RenderPhotoView(mode == 3);
        if (!photo && app.mainMapView)
            app.mainMapView->Render(mode == 3);
        app.RenderFrame(InterfaceScale());
    }
    const Canvas& c = app.canvas;
    if (!c.pixels)
        return 0;
    Platform::PresentBackBuffer(c.pixels, c.width, c.height, c.stride);
    Platform::SetBusyCursor(BusyFlagHeld());
    return 1;
}

bool Proc(const Platform::WindowMessage& message, void* context)
{
    App& app = *static_cast<App*>(context);
    State& state = GetState();
    const int x = int(message.a);
    const int y = int(message.b);
    switch (message.id) {
    case Platform::WmPaint:
        Present(app, 0);
        return true;
    case Platform::WmSize: {
        Platform::WindowPlacement now;
        if (Platform::GetWindowPlacement(now))
            state.windowShown = now.showState != 2;
        WindowVisible() = state.windowShown;
        if (state.windowShown)
            Platform::InvalidateWindow();
        return true;
    }
    case Platform::WmMinimised:
        state.windowShown = message.a ? 0 : 1;
        WindowVisible() = state.windowShown;
        if (state.windowShown)
            Platform::InvalidateWindow();
        return true;
    case Platform::WmClose:
        OnClose(app, message.a);
        return true;
    case Platform::WmLogMessage:
        if (state.windowShown) {
            app.Message();
            app.OfferPendingSurvey();
            Platform::InvalidateWindow();
        }
        return true;
    case Platform::WmCrossThread:
        OnCrossThread(app, message.a);
        return true;
    case Platform::WmKeyDown:
        OnKeyDown(app, x);
        return true;
    case Platform::WmChar:
        if (message.a == 27) {
            Escape(app);
            return true;
        }
        if (int code = SurfaceWindow::ToCodePage(uint32_t(message.a)))
            OnChar(app, code);
        return true;
    case Platform::WmTimer:
        OnTimer(app, x);
        return true;
    case Platform::WmPointerMove:
        if (!message.c)
            return false;
        app.Drag(x, y, 0, 0);
        Present(app, 1);
        return true;
    case Platform::WmPointerDown:
        app.lastPressX = x;
        app.Surface::Press(x, y);
        Present(app, 1);
        Platform::SetWindowTimer(Platform::TimerLongPress, kLongPressFirstMs);
        Platform::CapturePointer(true);
        return true;
    case Platform::WmPointerUp:
        Platform::KillWindowTimer(Platform::TimerLongPress);
        app.Release(x, y);
        Present(app, 1);
        Platform::CapturePointer(false);
        return true;
    case Platform::WmWheel:
        if (!BusyFlagHeld())
            app.Panel::Zoom(x, y, message.c > 0 ? 1.25 : 0.8, 0);
        Present(app, 1);
        Platform::SetWindowTimer(Platform::TimerSpare2, kWheelSettleMs);
        return true;
    case Platform::WmDropFiles: {
        std::vector<std::string> names;
        Platform::TakeDroppedFiles(names);
        if (!state.windowShown)
            return true;
        Array<String> files;
        for (const std::string& name : names)
            files.Add(String(name.c_str()));
        app.AddFromDragNDrop(files);
        app.Draw(nullptr);
        Platform::InvalidateWindow();
        return true;
    }
    default:
        return false;
    }
}

bool ParseIniInt(const char* text, int& out)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!std::isxdigit((unsigned char)*text) || (base == 10 && !std::isdigit((unsigned char)*text)))
        return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, base);
    if (errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != 0)
        return false;
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = int(value);
    return true;
}

bool ReadIniValue(const char* iniPath, const char* section, const char* key, String& out)
{
    std::string text;
    if (!iniPath || !ReadSmallFile(iniPath, text))
        return false;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() > size_t(kIniMaxLine))
            continue;
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            inSection = close != std::string::npos
                && CompareText(Trimmed(line.substr(1, close - 1)).c_str(), section, false) == 0;
            continue;
        }
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        if (CompareText(Trimmed(line.substr(0, eq)).c_str(), key, false) == 0) {
            out.Set(Trimmed(line.substr(eq + 1)).c_str());
            return true;
        }
    }
    return false;
}

bool ReadPlacement(const char* iniPath, Platform::WindowPlacement& out)
{
    String flag;
    if (!ReadIniValue(iniPath, "WinPlace", "flag", flag) || !flag.GetText() || flag.GetText()[0] != '0')
        return false;
    int flags = 0;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    String value;
    bool ok = ParseIniInt(flag.GetText(), flags);
    ok = ok && ReadIniValue(iniPath, "WinPlace", "top", value) && ParseIniInt(value.GetText(), top);
    ok = ok && ReadIniValue(iniPath, "WinPlace", "left", value) && ParseIniInt(value.GetText(), left);
    ok = ok && ReadIniValue(iniPath, "WinPlace", "bottom", value) && ParseIniInt(value.GetText(), bottom);
    ok = ok && ReadIniValue(iniPath, "WinPlace", "right", value) && ParseIniInt(value.GetText(), right);
    // A rectangle without area cannot be shown.
    if (!ok || right <= left || bottom <= top)
        return false;
    out.flags = unsigned(flags);
    out.showState = 1;
    out.left = left;
    out.top = top;
    out.right = right;
    out.bottom = bottom;
    return true;
}

bool WritePlacement(const char* iniPath, const Platform::WindowPlacement& placement)
{
    if (!iniPath || !*iniPath)
        return false;
    // Other sections of the file stay as they were; a file too large to read
    // whole is left alone rather than cut.
    std::string old;
    Platform::PathStat there;
    if (!ReadSmallFile(iniPath, old) && Platform::StatPath(iniPath, there))
        return false;
    std::string kept;
    bool skip = false;
    size_t pos = 0;
    while (pos < old.size()) {
        size_t end = old.find('\n', pos);
        if (end == std::string::npos)
            end = old.size();
        std::string line = old.substr(pos, end - pos);
        pos = end + 1;
        std::string trimmed = Trimmed(line);
        if (!trimmed.empty() && trimmed[0] == '[') {
            size_t close = trimmed.find(']');
            skip = close != std::string::npos
                && CompareText(Trimmed(trimmed.substr(1, close - 1)).c_str(), "WinPlace", false) == 0;
        }
        if (!skip)
            kept += line + "\n";
    }
    char block[256];
    std::snprintf(block, sizeof block, "[WinPlace]\nflag=%u\ntop=%d\nleft=%d\nbottom=%d\nright=%d\n",
        placement.flags, placement.top, placement.left, placement.bottom, placement.right);
    std::string text = kept + block;
    WholeFileOptions options;
    options.tempSuffix = ".tmp";
    return Saved(SaveWholeFile(iniPath, text.data(), text.size(), options));
}

namespace {

bool HasArea(const Platform::DisplayArea& d)
{
    return d.width > 0 && d.height > 0;
}

int64_t Overlap(const Platform::WindowPlacement& p, const Platform::DisplayArea& d)
{
    const int64_t w = std::min<int64_t>(p.right, int64_t(d.x) + d.width) - std::max<int64_t>(p.left, d.x);
    const int64_t h = std::min<int64_t>(p.bottom, int64_t(d.y) + d.height) - std::max<int64_t>(p.top, d.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Keeps the start of a span inside [from, from + room) and its length within room.
void Clamp(int64_t& start, int64_t& length, int64_t from, int64_t room)
{
    length = std::clamp<int64_t>(length, 1, room);
    start = std::clamp<int64_t>(start, from, from + room - length);
}

} // namespace

Platform::WindowPlacement FitPlacement(const Platform::WindowPlacement& wanted,
    const std::vector<Platform::DisplayArea>& displays)
{
    const Platform::DisplayArea* best = nullptr;
    int64_t most = -1;
    for (const Platform::DisplayArea& d : displays) {
        if (!HasArea(d))
            continue;
        const int64_t overlap = Overlap(wanted, d);
        const bool whole = wanted.left >= d.x && wanted.top >= d.y && wanted.right <= int64_t(d.x) + d.width
            && wanted.bottom <= int64_t(d.y) + d.height && wanted.right > wanted.left && wanted.bottom > wanted.top;
        if (whole)
            return wanted;
        if (overlap > most) {
            most = overlap;
            best = &d;
        }
    }
    if (!best)
        return wanted;
    Platform::WindowPlacement out = wanted;
    int64_t x = wanted.left;
    int64_t y = wanted.top;
    int64_t w = int64_t(wanted.right) - wanted.left;
    int64_t h = int64_t(wanted.bottom) - wanted.top;
    Clamp(x, w, best->x, best->width);
    Clamp(y, h, best->y, best->height);
    out.left = int(x);
    out.top = int(y);
    out.right = int(x + w);
    out.bottom = int(y + h);
    return out;
}

Platform::WindowPlacement FirstPlacement(int width, int height,
    const std::vector<Platform::DisplayArea>& displays)
{
    Platform::WindowPlacement out;
    out.right = std::max(width, 1);
    out.bottom = std::max(height, 1);
    for (const Platform::DisplayArea& d : displays) {
        if (!HasArea(d))
            continue;
        const int w = std::min(out.right, d.width);
        const int h = std::min(out.bottom, d.height);
        out.left = d.x + (d.width - w) / 2;
        out.top = d.y + (d.height - h) / 2;
        out.right = out.left + w;
        out.bottom = out.top + h;
        break;
    }
    return out;
}

void RestorePlacement()
{
    State& state = GetState();
    state.windowShown = 1;
    WindowVisible() = 1;
    Platform::GetWindowPlacement(state.saved);
    // The frame the window manager adds must fit on the display too.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    Platform::GetWindowFrame(top, left, bottom, right);
    std::vector<Platform::DisplayArea> displays = Platform::GetUsableDisplays();
    for (Platform::DisplayArea& d : displays) {
        d.x += left;
        d.y += top;
        d.width -= left + right;
        d.height -= top + bottom;
    }
    Platform::WindowPlacement stored;
    if (ReadPlacement(ConfigPath().c_str(), stored)) {
        state.saved = FitPlacement(stored, displays);
        Platform::SetWindowPlacement(state.saved);
        return;
    }
    // A window closed maximised opens maximised again.
    String flag;
    if (ReadIniValue(ConfigPath().c_str(), "WinPlace", "flag", flag) && flag.GetText()
        && flag.GetText()[0] == '2') {
        state.saved.showState = 3;
        Platform::SetWindowPlacement(state.saved);
        return;
    }
    Platform::WindowPlacement first = FirstPlacement(
        state.saved.right - state.saved.left, state.saved.bottom - state.saved.top, displays);
    first.flags = state.saved.flags;
    state.saved = first;
    Platform::SetWindowPlacement(state.saved);
}

void FinalClose(App& app)
{
    State& state = GetState();
    Platform::WindowPlacement now;
    if (Platform::GetWindowPlacement(now)) {
        now.flags = now.showState == 3 ? 2 : 0;
        state.saved = now;
        WritePlacement(ConfigPath().c_str(), now);
    }
    Platform::KillWindowTimer(Platform::TimerRedraw);
    Platform::DestroyMainWindow();
    app.voice.reset();
}

} // namespace AppWindow
