#pragma once

#include <memory>

#include "foundation/Array.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

class Input;
class InputManager;

// The root panel: owns the canvas of the whole interface, routes the main
// window's pointer, wheel and key events into the tree, shows new log and
// progress entries as pop-ups and drains the queue through which worker
// threads ask the interface thread to act. There is one, the base of the
// application object.
class Surface : public Panel {
public:
    // Both displays post a window message; the surface answers it on the
    // interface thread, so no logging thread waits for the interface.
    class SurfaceLogDisplay : public LogBaseDisplay {
    public:
        bool Show(LogBaseEntry* entry) override;
        Surface* surface = nullptr;
    };
    class SurfaceProgressDisplay : public LogBaseDisplay {
    public:
        bool Show(LogBaseEntry* entry) override;
        Surface* surface = nullptr;
    };

    class ExitButton : public Button {
    public:
        bool Click(int x, int y) override;
        Surface* surface = nullptr;
    };
    class CancelButton : public Button {
    public:
        bool Click(int x, int y) override;
    };

    Surface();
    ~Surface() override;

    Canvas* GetCanvas(Canvas* canvas) override;
    bool Press(int x, int y) override;
    // The press while the busy flag is held: the stop mark of a progress
    // pop-up, nothing else.
    bool PressStopMark(int px, int py);
    bool Drag(int x, int y, int dx, int dy) override;
    bool Zoom(int x, int y, double factor, int extra) override;
    bool Release(int x, int y) override;
    bool LongClick(int x, int y) override;
    bool RequestInput(Control* asking) override;
    bool Key(int code, int virtualKey, int extra) override;
    bool Change() override { return false; }
    bool Cancel() override { return true; }
    bool PostRecord(const char* firstText, const char* secondText, int kind, int a, int b,
        int c) override;
    virtual bool Spare() { return true; }
    // Runs one queued request; true when it was handled (and can leave the
    // queue). The application does the work; the base handles nothing.
    virtual bool ProcessSingleRequest(const AppRequest& request);
    // True for a failed request that waits for something to appear (a
    // panel) and so stays queued past the limit of failed drains.
    virtual bool RequestWaits(const AppRequest&) { return false; }

    // Adopts a new back buffer size (or buffer); lays the tree out again.
    bool Resize(int newWidth, int newHeight, uint32_t* buffer, double newPixelSize);
    // Shows the newest log or progress entry; on the interface thread.
    bool Message();
    // Drains the hand-back queue (foundation/UiTasks.h: tasks, then requests
    // newest first) at the start of every repaint. A request that failed
    // kMaxFailedDrains drains is dropped unless it waits.
    bool ProcessRequests();
    // Appends a request from any thread and asks for a repaint.
    bool PostRequest(int kind, const Value& argument);
    // The requests waiting in the queue.
    int PendingRequests() const;
    bool OpenExitPanel();

    Canvas canvas;
    uint8_t dragStarted = 0;
    int lastX = 0;
    int lastY = 0;
    double pixelSize = 0.2;
    Array<PostedRecord> postedRecords;
    // The one editor of input values.
    std::unique_ptr<InputManager> inputManager;

private:
    bool ExitPanelOpen();
    void CloseLastPopup();

    SurfaceLogDisplay logDisplay;
    SurfaceProgressDisplay progressDisplay;
    // A message came while a worker held the busy flag: it is shown at the
    // first repaint after the flag is free, or nobody would see it.
    bool m_messageHeld = false;
    // The last press came while busy and was not delivered.
    bool m_pressDropped = false;
};

// Request kinds the application knows; others can never be handled.
constexpr int kFirstRequestKind = 1;
constexpr int kLastRequestKind = 15;
// A request that keeps failing would be retried, and repainted for, forever.
constexpr int kMaxFailedDrains = 10;
