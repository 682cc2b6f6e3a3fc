#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The main window of the program: one window, its message loop, timers,
// messages posted from other threads and the upload of the back buffer.
// Everything the shell sees arrives as a WindowMessage with our own numbers.
namespace Platform {

enum WindowMessageId : int {
    WmNone = 0,
    WmSize = 5, // a = width, b = height of the client area
    WmPaint = 15, // the window needs its back buffer shown again
    WmClose = 16, // wParam 1 = forced (destroy now), 0 = the user asks to close
    WmKeyDown = 256, // a = key code, b = 1 for a virtual key
    WmChar = 258, // a = Unicode code point of a typed character (22 for Ctrl+V)
    WmTimer = 275, // a = timer id
    WmPointerMove = 512, // a = x, b = y
    WmPointerDown = 513,
    WmPointerUp = 514,
    WmWheel = 522, // a = x, b = y, c = +1 away from the user, -1 towards
    WmMinimised = 1000, // a = 1 minimised, 0 shown again
    WmLogMessage = 106, // a new message or progress entry to show
    WmCrossThread = 107, // a worker asks the interface thread to act
    // Application shell: files dropped on the window (a = how many; the
    // names wait in TakeDroppedFiles).
    WmDropFiles = 563,
};

// Timer ids of the shell.
enum TimerId : int {
    TimerRedraw = 101,
    TimerLongPress = 102,
    TimerPosition = 103,
    TimerSpare1 = 104,
    TimerSpare2 = 105,
};

// Virtual key codes delivered with b = 1.
enum VirtualKey : int {
    VkBack = 8,
    VkTab = 9,
    VkReturn = 13,
    VkEscape = 27,
    VkPageUp = 33,
    VkPageDown = 34,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkDelete = 46,
};

struct WindowMessage {
    int id = WmNone;
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
};

// The shell's window procedure; runs on the thread that created the window.
using WindowProc = bool (*)(const WindowMessage& message, void* context);

// Opens the window (hidden windows are for tests); false with a reason in
// *error when the video system or the window cannot be made. Only one window
// exists at a time.
bool CreateMainWindow(const char* title, int width, int height, bool visible, WindowProc proc,
    void* context, const char** error = nullptr);
// Closes the window, its timers and the video system.
void DestroyMainWindow();
bool MainWindowExists();
void GetClientSize(int& width, int& height);
void SetWindowTitle(const char* title);

// Runs messages until the window is destroyed.
void RunMessageLoop();
// Runs the messages that are waiting, or waits up to waitMs for one first;
// false once the window is gone.
bool PumpMessages(int waitMs);

// Windows-style timers: one per id, repeating every intervalMs until killed;
// setting an id again restarts it.
bool SetWindowTimer(int id, int intervalMs);
void KillWindowTimer(int id);

// Queues a message for the window procedure; callable from any thread.
bool PostWindowMessage(int id, int64_t a = 0, int64_t b = 0, int64_t c = 0);
// Runs the message in the window procedure and answers its result. On the
// window's thread it runs directly; from another thread it is posted and the
// caller waits until it has run (never send while holding a lock the
// interface thread may take).
bool SendWindowMessage(int id, int64_t a = 0, int64_t b = 0, int64_t c = 0);
bool OnWindowThread();

// Asks for a WmPaint soon; repeated requests fold into one.
void InvalidateWindow();
// Shows a back buffer of 32-bit B,G,R,A pixels stored bottom-up (the first
// row in memory is the bottom of the picture); stride in bytes.
bool PresentBackBuffer(const uint8_t* pixels, int width, int height, int stride);
// Copies what the window last showed, top-down, 0xAARRGGBB; false when
// nothing was shown yet or the size differs.
bool ReadPresentedPixels(uint32_t* out, int width, int height);

// Keeps pointer messages coming while a button is held outside the window.
void CapturePointer(bool on);

// Application shell: window placement, dropped files and the cursor.
// Where the window sits when it is not maximised; showState 1 normal,
// 2 minimised, 3 maximised. flags is kept for the caller (the placement file
// stores it).
struct WindowPlacement {
    unsigned flags = 0;
    int showState = 1;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// Opens the window like CreateMainWindow but at x, y of the desktop.
bool CreateMainWindowAt(const char* title, int x, int y, int width, int height, bool visible,
    WindowProc proc, void* context, const char** error = nullptr);
bool GetWindowPlacement(WindowPlacement& out);
// Applies the rectangle, then the show state.
bool SetWindowPlacement(const WindowPlacement& placement);
// Size of the desktop the window is on; false without a window.
bool GetScreenSize(int& width, int& height);
// A rectangle of the desktop in its own coordinates.
struct DisplayArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// The part of every display a window may use (without task bars and docks);
// the display the window is on comes first. Empty before the window exists.
std::vector<DisplayArea> GetUsableDisplays();
// Thickness of the frame the window manager adds around the window; zeros
// when there is none or it is not known.
void GetWindowFrame(int& top, int& left, int& bottom, int& right);
// Pointer position in client coordinates.
void GetPointerPosition(int& x, int& y);
// The hourglass while busy, the arrow otherwise.
void SetBusyCursor(bool busy);
// Moves the names of the files dropped so far (UTF-8) into out.
void TakeDroppedFiles(std::vector<std::string>& out);

} // namespace Platform
