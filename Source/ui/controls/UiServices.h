#pragma once

#include <cstdint>

class String;

// State of the application shell that the controls read. The shell keeps
// them current; tests set them directly.
// Set while a long operation runs in the foreground and shows its progress.
extern bool UiBusy;
// Set while a sync or open worker runs.
extern uint8_t syncBusy;
// 1 while the main window is not minimised; panels draw only then.
extern int WindowVisible;

// Services of higher subsystems that the controls call. The application
// fills them once at start; until then the calls answer false. The
// clipboard goes to the system's by default; tests put a double there.
struct UiServices {
    UiServices();
    // The folder part, up to and including the last "/", of the open
    // project's file path; false when no project is open.
    bool (*getProjectFolder)(String& out) = nullptr;
    // Puts UTF-8 text on the clipboard; true when it took it.
    bool (*setClipboardText)(const char* text);
};

UiServices& GetUiServices();
bool GetProjectFolder(String& out);
bool PutTextOnClipboard(const char* text);
