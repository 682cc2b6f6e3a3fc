#include "platform/WindowHost.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace Platform {
namespace {

// Codes of our one registered SDL event type.
enum WakeCode : int {
    WakePosted = 1, // messages wait in the posted queue
    WakeTimer = 2, // data1 = timer id, data2 = generation
    WakePaint = 3,
};

struct SendBox {
    WindowMessage message;
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    bool result = false;
};

struct TimerSlot {
    SDL_TimerID sdlId = 0;
    uintptr_t generation = 0;
};

struct HostState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    WindowProc proc = nullptr;
    void* context = nullptr;
    // Read by other threads (posting, painting), so atomic.
    std::atomic<std::thread::id> uiThread {};
    std::atomic<uint32_t> eventType {0};
    std::map<int, TimerSlot> timers;
    uintptr_t timerGeneration = 0;
    std::atomic<bool> paintPending {false};

    // Guards alive and the two queues; other threads reach only these.
    std::mutex queueLock;
    bool alive = false;
    std::deque<WindowMessage> posted;
    std::deque<SendBox*> sends;

    // Application shell: dropped names and the two cursors.
    std::vector<std::string> dropped;
    SDL_Cursor* arrowCursor = nullptr;
    SDL_Cursor* waitCursor = nullptr;
    bool busyCursor = false;
};

HostState g_host;

XErrorHandler g_otherXErrors = nullptr;

// SDL wakes its waiting loop by sending an event to our window over a second
// connection, even from the loop's own thread while it dispatches the click
// that closes the window. The server may take that send after the destroy,
// and the BadWindow surfaces when SDL closes the connection; Xlib's usual
// answer is to end the program with status 1. A wake-up for a window that is
// gone needs no answer.
int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return g_otherXErrors ? g_otherXErrors(display, error) : 0;
}

// Set before SDL starts its video: SDL keeps the handler it finds, calls it
// from its own and puts it back on shutdown, which is when the late error
// is read. Only a global pointer, so harmless without an X server.
void CatchLateWakeErrors()
{
    XErrorHandler before = XSetErrorHandler(OnXError);
    if (before != OnXError)
        g_otherXErrors = before;
}

void PushWake(int code, void* data1 = nullptr, void* data2 = nullptr)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = g_host.eventType;
    event.user.code = code;
    event.user.data1 = data1;
    event.user.data2 = data2;
    SDL_PushEvent(&event);
}

uint32_t TimerTick(uint32_t interval, void* param)
{
    // Runs on SDL's timer thread: only wake the window's thread.
    uintptr_t packed = reinterpret_cast<uintptr_t>(param);
    PushWake(WakeTimer, reinterpret_cast<void*>(packed & 0xFFFF), reinterpret_cast<void*>(packed >> 16));
    return interval;
}

bool Call(const WindowMessage& message)
{
    return g_host.proc ? g_host.proc(message, g_host.context) : false;
}

void FinishSend(SendBox* box, bool result)
{
    std::lock_guard<std::mutex> guard(box->lock);
    box->result = result;
    box->done = true;
    box->doneSignal.notify_all();
}

void RunQueued()
{
    for (;;) {
        WindowMessage message;
        SendBox* box = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_host.queueLock);
            if (!g_host.sends.empty()) {
                box = g_host.sends.front();
                g_host.sends.pop_front();
            } else if (!g_host.posted.empty()) {
                message = g_host.posted.front();
                g_host.posted.pop_front();
            } else {
                return;
            }
        }
        if (box)
            FinishSend(box, Call(box->message));
        else
            Call(message);
        if (!g_host.window)
            return;
    }
}

int VirtualKeyOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_PAGEUP: return VkPageUp;
    case SDLK_PAGEDOWN: return VkPageDown;
    case SDLK_END: return VkEnd;
    case SDLK_HOME: return VkHome;
    case SDLK_LEFT: return VkLeft;
    case SDLK_UP: return VkUp;
    case SDLK_RIGHT: return VkRight;
    case SDLK_DOWN: return VkDown;
    case SDLK_DELETE: return VkDelete;
    case SDLK_F3: return 0x72;
    case SDLK_F4: return 0x73;
    default: return 0;
    }
}

// Control keys that arrive as characters, as they do from a Windows keyboard.
int ControlCharOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: return 0;
    }
}

// Decodes UTF-8 text into code points; malformed bytes are skipped.
void DeliverText(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned c = *p;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                break;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (i <= extra) {
            p += i;
            continue;
        }
        p += extra + 1;
        Call({WmChar, (int64_t)code, 0, 0});
    }
}

void Dispatch(const SDL_Event& event)
{
    if (event.type == g_host.eventType) {
        switch (event.user.code) {
        case WakePosted:
            RunQueued();
            break;
        case WakeTimer: {
            int id = (int)reinterpret_cast<uintptr_t>(event.user.data1);
            auto found = g_host.timers.find(id);
            // A tick queued before the timer was killed or restarted is stale.
            if (found != g_host.timers.end()
                && found->second.generation == reinterpret_cast<uintptr_t>(event.user.data2))
                Call({WmTimer, id, 0, 0});
            break;
        }
        case WakePaint:
            g_host.paintPending = false;
            Call({WmPaint, 0, 0, 0});
            break;
        }
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Call({WmClose, 0, 0, 0}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: Call({WmSize, event.window.data1, event.window.data2, 0}); break;
        case SDL_WINDOWEVENT_MINIMIZED: Call({WmMinimised, 1, 0, 0}); break;
        case SDL_WINDOWEVENT_RESTORED: Call({WmMinimised, 0, 0, 0}); break;
        case SDL_WINDOWEVENT_EXPOSED: Call({WmPaint, 0, 0, 0}); break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            Call({WmPointerDown, event.button.x, event.button.y, 0});
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            Call({WmPointerUp, event.button.x, event.button.y, 0});
        break;
    case SDL_MOUSEMOTION:
        Call({WmPointerMove, event.motion.x, event.motion.y, (event.motion.state & SDL_BUTTON_LMASK) ? 1 : 0});
        break;
    case SDL_MOUSEWHEEL: {
        int y = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        if (y == 0)
            break;
        int mx = 0;
        int my = 0;
        SDL_GetMouseState(&mx, &my);
        Call({WmWheel, mx, my, y > 0 ? 1 : -1});
        break;
    }
    case SDL_KEYDOWN: {
        SDL_Keycode key = event.key.keysym.sym;
        if ((event.key.keysym.mod & KMOD_CTRL) && key == SDLK_v) {
            Call({WmChar, 22, 0, 0});
        } else if (int vk = VirtualKeyOf(key)) {
            Call({WmKeyDown, vk, 1, 0});
        } else if (int ch = ControlCharOf(key)) {
            Call({WmChar, ch, 0, 0});
        }
        break;
    }
    case SDL_TEXTINPUT:
        DeliverText(event.text.text);
        break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            g_host.dropped.emplace_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE:
        if (!g_host.dropped.empty())
            Call({WmDropFiles, (int64_t)g_host.dropped.size(), 0, 0});
        break;
    default:
        break;
    }
}

void DropTexture()
{
    if (g_host.texture)
        SDL_DestroyTexture(g_host.texture);
    g_host.texture = nullptr;
    g_host.textureWidth = 0;
    g_host.textureHeight = 0;
}

} // namespace

bool CreateMainWindow(const char* title, int width, int height, bool visible, WindowProc proc,
    void* context, const char** error)
{
    return CreateMainWindowAt(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        visible, proc, context, error);
}

bool CreateMainWindowAt(const char* title, int atX, int atY, int width, int height, bool visible,
    WindowProc proc, void* context, const char** error)
{
    const char* dummy = nullptr;
    const char** why = error ? error : &dummy;
    if (g_host.window) {
        *why = "the window is already open";
        return false;
    }
    // Ctrl+C in a terminal must stop the program, not ask to close the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The picture is finished in memory; the window only shows it. The plain
    // framebuffer path needs no GL driver, which Xvfb and the offscreen driver
    // lack or emulate slowly. The environment can still choose otherwise.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    CatchLateWakeErrors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        *why = SDL_GetError();
        return false;
    }
    if (g_host.eventType.load() == 0)
        g_host.eventType = SDL_RegisterEvents(1);
    uint32_t windowFlags = SDL_WINDOW_RESIZABLE | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    g_host.window = SDL_CreateWindow(title ? title : "", atX, atY, width, height, windowFlags);
    if (g_host.window)
        g_host.renderer = SDL_CreateRenderer(g_host.window, -1, 0);
    if (!g_host.window || !g_host.renderer) {
        *why = SDL_GetError();
        if (g_host.window)
            SDL_DestroyWindow(g_host.window);
        g_host.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
        return false;
    }
    SDL_StartTextInput();
    g_host.proc = proc;
    g_host.context = context;
    g_host.uiThread = std::this_thread::get_id();
    g_host.paintPending = false;
    std::lock_guard<std::mutex> guard(g_host.queueLock);
    g_host.alive = true;
    return true;
}

void DestroyMainWindow()
{
    if (!g_host.window)
        return;
    for (auto& timer : g_host.timers)
        SDL_RemoveTimer(timer.second.sdlId);
    g_host.timers.clear();
    std::deque<SendBox*> waiting;
    {
        std::lock_guard<std::mutex> guard(g_host.queueLock);
        g_host.alive = false;
        g_host.posted.clear();
        waiting.swap(g_host.sends);
    }
    // Senders waiting on a window that is gone get false.
    for (SendBox* box : waiting)
        FinishSend(box, false);
    DropTexture();
    g_host.dropped.clear();
    if (g_host.arrowCursor)
        SDL_FreeCursor(g_host.arrowCursor);
    if (g_host.waitCursor)
        SDL_FreeCursor(g_host.waitCursor);
    g_host.arrowCursor = nullptr;
    g_host.waitCursor = nullptr;
    g_host.busyCursor = false;
    SDL_DestroyRenderer(g_host.renderer);
    SDL_DestroyWindow(g_host.window);
    g_host.renderer = nullptr;
    g_host.window = nullptr;
    g_host.proc = nullptr;
    g_host.context = nullptr;
    g_host.uiThread = std::thread::id {};
    SDL_StopTextInput();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

bool MainWindowExists()
{
    return g_host.window != nullptr;
}

void GetClientSize(int& width, int& height)
{
    width = 0;
    height = 0;
    if (g_host.window)
        SDL_GetWindowSize(g_host.window, &width, &height);
}

void SetWindowTitle(const char* title)
{
    if (g_host.window)
        SDL_SetWindowTitle(g_host.window, title ? title : "");
}

bool PumpMessages(int waitMs)
{
    if (!g_host.window)
        return false;
    SDL_Event event;
    bool have = waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) != 0 : SDL_PollEvent(&event) != 0;
    while (have && g_host.window) {
        Dispatch(event);
        have = SDL_PollEvent(&event) != 0;
    }
    return g_host.window != nullptr;
}

void RunMessageLoop()
{
    SDL_Event event;
    while (g_host.window) {
        if (SDL_WaitEvent(&event))
            Dispatch(event);
    }
}

bool SetWindowTimer(int id, int intervalMs)
{
    if (!g_host.window || id < 0 || id > 0xFFFF || intervalMs <= 0)
        return false;
    KillWindowTimer(id);
    uintptr_t generation = ++g_host.timerGeneration;
    uintptr_t packed = (uintptr_t)id | (generation << 16);
    SDL_TimerID sdlId = SDL_AddTimer((uint32_t)intervalMs, TimerTick, reinterpret_cast<void*>(packed));
    if (sdlId == 0)
        return false;
    g_host.timers[id] = {sdlId, generation};
    return true;
}

void KillWindowTimer(int id)
{
    auto found = g_host.timers.find(id);
    if (found == g_host.timers.end())
        return;
    SDL_RemoveTimer(found->second.sdlId);
    g_host.timers.erase(found);
}

bool PostWindowMessage(int id, int64_t a, int64_t b, int64_t c)
{
    {
        std::lock_guard<std::mutex> guard(g_host.queueLock);
        if (!g_host.alive)
            return false;
        g_host.posted.push_back({id, a, b, c});
    }
    PushWake(WakePosted);
    return true;
}

bool OnWindowThread()
{
    // A default id matches no thread, so no window means no window thread.
    return std::this_thread::get_id() == g_host.uiThread.load();
}

bool SendWindowMessage(int id, int64_t a, int64_t b, int64_t c)
{
    if (OnWindowThread())
        return Call({id, a, b, c});
    SendBox box;
    box.message = {id, a, b, c};
    {
        std::lock_guard<std::mutex> guard(g_host.queueLock);
        if (!g_host.alive)
            return false;
        g_host.sends.push_back(&box);
    }
    PushWake(WakePosted);
    std::unique_lock<std::mutex> wait(box.lock);
    box.doneSignal.wait(wait, [&] { return box.done; });
    return box.result;
}

void InvalidateWindow()
{
    // Workers call this (PostUiTask): the window pointer is the UI thread's.
    {
        std::lock_guard<std::mutex> guard(g_host.queueLock);
        if (!g_host.alive)
            return;
    }
    if (!g_host.paintPending.exchange(true))
        PushWake(WakePaint);
}

bool PresentBackBuffer(const uint8_t* pixels, int width, int height, int stride)
{
    if (!g_host.renderer || !pixels || width <= 0 || height <= 0 || stride < width * 4)
        return false;
    if (!g_host.texture || g_host.textureWidth != width || g_host.textureHeight != height) {
        DropTexture();
        // XRGB8888 is a 32-bit word, so in memory it is B, G, R and a byte
        // left unread, like the canvas. It is the format of SDL's own window
        // surfaces, so the copy to the window is a plain copy, not a
        // conversion of every pixel.
        g_host.texture = SDL_CreateTexture(g_host.renderer, SDL_PIXELFORMAT_RGB888,
            SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!g_host.texture)
            return false;
        g_host.textureWidth = width;
        g_host.textureHeight = height;
    }
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_host.texture, nullptr, &target, &pitch) != 0)
        return false;
    // The canvas stores its rows bottom-up; the texture wants them top-down.
    size_t rowBytes = (size_t)width * 4;
    uint8_t* out = static_cast<uint8_t*>(target);
    for (int row = 0; row < height; ++row)
        std::memcpy(out + (size_t)row * pitch, pixels + (size_t)(height - 1 - row) * stride, rowBytes);
    SDL_UnlockTexture(g_host.texture);
    SDL_RenderCopy(g_host.renderer, g_host.texture, nullptr, nullptr);
    SDL_RenderPresent(g_host.renderer);
    return true;
}

bool ReadPresentedPixels(uint32_t* out, int width, int height)
{
    if (!g_host.texture || !out || width != g_host.textureWidth || height != g_host.textureHeight)
        return false;
    SDL_Rect area {0, 0, width, height};
    SDL_RenderCopy(g_host.renderer, g_host.texture, nullptr, &area);
    return SDL_RenderReadPixels(g_host.renderer, &area, SDL_PIXELFORMAT_ARGB8888, out, width * 4) == 0;
}

void CapturePointer(bool on)
{
    if (g_host.window)
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

// Application shell: placement, screen, pointer, cursor and drops.

bool GetWindowPlacement(WindowPlacement& out)
{
    if (!g_host.window)
        return false;
    uint32_t state = SDL_GetWindowFlags(g_host.window);
    out.showState = (state & SDL_WINDOW_MINIMIZED) ? 2 : (state & SDL_WINDOW_MAXIMIZED) ? 3 : 1;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(g_host.window, &x, &y);
    SDL_GetWindowSize(g_host.window, &w, &h);
    out.left = x;
    out.top = y;
    out.right = x + w;
    out.bottom = y + h;
    return true;
}

bool SetWindowPlacement(const WindowPlacement& placement)
{
    if (!g_host.window)
        return false;
    int w = placement.right - placement.left;
    int h = placement.bottom - placement.top;
    if (placement.showState == 3) {
        SDL_MaximizeWindow(g_host.window);
        return true;
    }
    if (placement.showState == 2) {
        SDL_MinimizeWindow(g_host.window);
        return true;
    }
    SDL_RestoreWindow(g_host.window);
    if (w > 0 && h > 0) {
        SDL_SetWindowPosition(g_host.window, placement.left, placement.top);
        SDL_SetWindowSize(g_host.window, w, h);
    }
    return true;
}

bool GetScreenSize(int& width, int& height)
{
    width = 0;
    height = 0;
    if (!g_host.window)
        return false;
    int display = SDL_GetWindowDisplayIndex(g_host.window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return false;
    width = bounds.w;
    height = bounds.h;
    return true;
}

std::vector<DisplayArea> GetUsableDisplays()
{
    std::vector<DisplayArea> out;
    if (!g_host.window)
        return out;
    const int own = SDL_GetWindowDisplayIndex(g_host.window);
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) != 0 && SDL_GetDisplayBounds(i, &r) != 0)
            continue;
        DisplayArea area {r.x, r.y, r.w, r.h};
        if (i == own)
            out.insert(out.begin(), area);
        else
            out.push_back(area);
    }
    return out;
}

void GetWindowFrame(int& top, int& left, int& bottom, int& right)
{
    top = left = bottom = right = 0;
    if (!g_host.window || SDL_GetWindowBordersSize(g_host.window, &top, &left, &bottom, &right) == 0)
        return;
    top = left = bottom = right = 0;
}

void GetPointerPosition(int& x, int& y)
{
    x = 0;
    y = 0;
    if (g_host.window)
        SDL_GetMouseState(&x, &y);
}

void SetBusyCursor(bool busy)
{
    if (!g_host.window || busy == g_host.busyCursor)
        return;
    if (!g_host.arrowCursor)
        g_host.arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (!g_host.waitCursor)
        g_host.waitCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    SDL_Cursor* cursor = busy ? g_host.waitCursor : g_host.arrowCursor;
    if (cursor)
        SDL_SetCursor(cursor);
    g_host.busyCursor = busy;
}

void TakeDroppedFiles(std::vector<std::string>& out)
{
    out.clear();
    out.swap(g_host.dropped);
}

} // namespace Platform
