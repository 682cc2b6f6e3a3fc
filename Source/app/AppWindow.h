#pragma once

#include "foundation/String.h"
#include "platform/WindowHost.h"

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

// Restores the placement of the data root's "config.ini" (WM_CREATE).
void RestorePlacement();
// The final close: stores the placement, then destroys the window.
void FinalClose(App& app);

} // namespace AppWindow
