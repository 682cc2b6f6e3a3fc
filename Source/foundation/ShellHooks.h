#pragma once

#include "foundation/String.h"

namespace Platform {
class SpeechVoice;
}

// Services of the application shell that the foundation calls. The shell
// fills the hooks once at start, before any worker thread runs; until then
// (and in tests that leave them empty) the calls do nothing.
struct ShellHooks {
    // Restart of the debounced full redraw (timer 101 of the main window,
    // 100 ms); never waits for the user-interface thread.
    void (*scheduleRedraw)() = nullptr;
    // Redraw request by kind: 2 throttled refresh of the file-sync panel
    // while it is shown, 3 immediate refresh of that panel, 4 redraw now;
    // any other kind as scheduleRedraw.
    void (*requestRedraw)(int kind) = nullptr;
    // Window message 107 (redraw now) sent synchronously to the main window.
    void (*sendRedrawMessage)() = nullptr;
    // The cloud user name from the settings, as UTF-8; false when no user
    // is set.
    bool (*getCloudUser)(String& out) = nullptr;
    // The speech voice the shell makes at start (rate 2); SpeakText stays
    // silent while there is none.
    Platform::SpeechVoice* voice = nullptr;
};

ShellHooks& GetShellHooks();

void ScheduleRedraw();
void RequestRedraw(int kind);
void SendRedrawMessage();
// False, with out emptied, when there is no cloud user (or no shell).
bool GetCloudUser(String& out);
