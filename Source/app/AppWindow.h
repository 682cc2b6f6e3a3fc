#pragma once

#include "foundation/String.h"
#include "platform/WindowHost.h"

#include <vector>

class App;

// The main window of the program: its procedure, presentation of the back
// buffer, timers and the placement kept in "config.ini".
namespace AppWindow {

// Message 107 with this a restarts the redraw timer on the window's thread;
// any other a presents the back buffer now.
constexpr int kRestartRedraw = 1;
// Message 107 with this a arms timer 103 (the new GNSS position).
constexpr int kArmPositionTimer = 103;

// State of the window, main thread only.
struct State {
    int windowShown = 0;
    Platform::WindowPlacement saved;
    bool placementRead = false;
};
State& GetState();

// The window procedure; context is the App.
bool Proc(const Platform::WindowMessage& message, void* context);
// 0 full redraw, 1 copy only, 2 re-render the map first, 3 only when it has
// something pending. 1 when shown, 0 without a back buffer.
int Present(App& app, int mode);
// The interface scale from the setting "PixelSize" (1.0 until loaded) times 0.2.
double InterfaceScale();
// Timer 101 fires 100 ms after the last request.
void RestartRedrawTimer(App& app);

// "config.ini" section "WinPlace". ReadPlacement answers true with the
// stored rectangle when the file holds a flag starting with '0' and four
// readable numbers; false otherwise (the window then opens maximised).
bool ReadPlacement(const char* iniPath, Platform::WindowPlacement& out);
// Written through a temporary file renamed over the old one.
bool WritePlacement(const char* iniPath, const Platform::WindowPlacement& placement);
// The value of key in section of a private-profile text; false when absent.
// Lines longer than 4095 bytes and files above 64 KiB are not read.
bool ReadIniValue(const char* iniPath, const char* section, const char* key, String& out);
// A whole number as the profile reader takes it: blanks, a sign, decimal or
// "0x" hexadecimal; false for anything else or a value outside int.
bool ParseIniInt(const char* text, int& out);

// Where a window may stand on these displays (their usable areas, the one
// the window is on first): a rectangle lying whole on one of them is kept;
// any other is moved onto the one it overlaps most (the first when it
// overlaps none) and shrunk to it when larger. Displays without area do not
// count; without any the rectangle is answered as it is.
Platform::WindowPlacement FitPlacement(const Platform::WindowPlacement& wanted,
    const std::vector<Platform::DisplayArea>& displays);
// The first start: width x height, no larger than the first display with
// area, centred on it.
Platform::WindowPlacement FirstPlacement(int width, int height,
    const std::vector<Platform::DisplayArea>& displays);

// Restores the placement of the data root's "config.ini" (WM_CREATE); a
// placement the displays no longer hold is brought onto one, and without a
// kept one the window is centred on its display at a size that fits it.
void RestorePlacement();
// The final close: stores the placement, then destroys the window.
void FinalClose(App& app);

} // namespace AppWindow
