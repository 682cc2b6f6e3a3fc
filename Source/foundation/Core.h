#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/Value.h"

#include <functional>
#include <mutex>

class Property;
class Record;

namespace Platform {
class SpeechVoice;
}

// One queued request: a kind from 1 to 15 and its argument (an int, real or
// text Value; the other stores stay 0 or empty).
struct AppRequest {
    int kind = 0;
    Value argument;
    // Application shell: how many drains this request has failed.
    int failedDrains = 0;
};

// The application's service interface. Every component reaches the
// application through the one pointer GetCore() answers; the App implements
// it. The virtual operations are declared in their fixed slot order.
class Core {
public:
    // Any thread. Appends a request to the queue; false only when memory
    // runs out. Never waits for the request to be handled.
    virtual bool PostRequest(int kind, double value) = 0;
    virtual bool PostRequest(int kind, int value) = 0;
    virtual bool PostRequest(int kind, const char* text) = 0;

    virtual int ExecToolCommand(int code, int flag, const char* text) = 0;
    virtual bool Invoke(int number, int a, int b, const char* text) = 0;
    virtual void DrawMap() = 0;
    // Restart the debounced full redraw (100 ms); both answer true.
    virtual bool ScheduleRedraw() = 0;
    virtual bool ScheduleViewRedraw() = 0;
    virtual bool ZoomTo(double xMin, double yMin, double xMax, double yMax, int flag) = 0;
    virtual bool GnssToMap(const Point& wgs84, Point& map, int& geoid) = 0;
    virtual int SetCloudProjectRights(const char* projectId, const char* text) = 0;
    virtual bool ShowMenuPanel(int mode) = 0;
    virtual bool ShowToolPanel(int mode, bool clear) = 0;
    virtual Property* FindMapProperty(const char* name) = 0;
    virtual double GetAntennaHeight() = 0;
    virtual void SetRecordBuffer(const Record* record) = 0;
    virtual bool SetTool(int tool) = 0;
    virtual int GetActiveTool() = 0;
    virtual int GetActiveToolSet() = 0;
    virtual void SetTarget(double x, double y) = 0;
    virtual int Reserved() = 0;
    virtual bool Speak(const char* text, int level) = 0;
    virtual void StartSyncProgress(const char* text, int flag, int icon) = 0;
    // Worker threads may call the reading operations below.
    virtual String GetCloudUser() = 0;
    virtual String GetWebApiUrl() = 0;
    virtual void GetGnssPosition(Point& out) = 0;
    virtual bool WaitWhileBusy() = 0;
    virtual void SendCallStack() = 0;
    virtual int GetSurveyState() = 0;

protected:
    ~Core() = default;
};

// What the application offers besides the Core operations: window-level
// redraw messages, the project folder, the clipboard, the speech voice, the
// editor behind an input and the NTRIP client thread. Same lifetime as Core.
class CoreHost {
public:
    // Redraw by kind: 2 throttled refresh of the file-sync panel while it is
    // shown, 3 immediate refresh of that panel, 4 redraw now; any other kind
    // as Core::ScheduleRedraw.
    virtual void RequestRedraw(int kind) = 0;
    // Window message 107 (present now) sent synchronously to the main window.
    virtual void SendRedrawMessage() = 0;
    // The folder part, up to and including the last "/", of the open
    // project's file path; false when no project is open.
    virtual bool GetProjectFolder(String& out) = 0;
    // Puts UTF-8 text on the clipboard; true when it took it.
    virtual bool SetClipboardText(const char* text) = 0;
    // The speech voice made at start; null while there is none.
    virtual Platform::SpeechVoice* GetVoice() = 0;
    // Starts the GNSS subsystem's NTRIP client on a detached thread; false
    // when there is no client or its thread cannot start.
    virtual bool StartNtripClient() = 0;

protected:
    ~CoreHost() = default;
};

// Both interfaces answered with "nothing done" (false, 0, empty; the redraws
// true) and nothing logged: the base of the null core, the demo programs'
// cores and the tests' small ones, which override what they need.
class QuietCore : public Core, public CoreHost {
public:
    bool PostRequest(int, double) override { return false; }
    bool PostRequest(int, int) override { return false; }
    bool PostRequest(int, const char*) override { return false; }
    int ExecToolCommand(int, int, const char*) override { return 0; }
    bool Invoke(int, int, int, const char*) override { return false; }
    void DrawMap() override { }
    bool ScheduleRedraw() override { return true; }
    bool ScheduleViewRedraw() override { return true; }
    bool ZoomTo(double, double, double, double, int) override { return false; }
    bool GnssToMap(const Point&, Point&, int&) override { return false; }
    int SetCloudProjectRights(const char*, const char*) override { return 0; }
    bool ShowMenuPanel(int) override { return false; }
    bool ShowToolPanel(int, bool) override { return false; }
    Property* FindMapProperty(const char*) override { return nullptr; }
    double GetAntennaHeight() override { return 0.0; }
    void SetRecordBuffer(const Record*) override { }
    bool SetTool(int) override { return false; }
    int GetActiveTool() override { return 0; }
    int GetActiveToolSet() override { return 0; }
    void SetTarget(double, double) override { }
    int Reserved() override { return 0; }
    bool Speak(const char*, int) override { return false; }
    void StartSyncProgress(const char*, int, int) override { }
    String GetCloudUser() override { return String(); }
    String GetWebApiUrl() override { return String(); }
    void GetGnssPosition(Point&) override { }
    bool WaitWhileBusy() override { return true; }
    void SendCallStack() override { }
    int GetSurveyState() override { return 0; }

    void RequestRedraw(int) override { }
    void SendRedrawMessage() override { }
    bool GetProjectFolder(String& out) override { return out.Clear(), false; }
    bool SetClipboardText(const char*) override { return false; }
    Platform::SpeechVoice* GetVoice() override { return nullptr; }
    bool StartNtripClient() override { return false; }

protected:
    ~QuietCore() = default;
};

// The application's Core; a null one that logs each call once and answers
// "not available" (false, 0, empty) until SetCore installs the real one.
Core& GetCore();
CoreHost& GetCoreHost();
// Installs the application (null puts the null one back). Done once at
// start, before any worker runs.
void SetCore(Core* core, CoreHost* host);

// The request queue behind PostRequest and the drain of every full redraw.
// Posts append under the lock from any thread; the drain (main thread) walks
// from the newest entry to the oldest, runs the handler without the lock and
// removes an entry only when the handler answers true. Entries posted while
// a drain runs wait for the next one.
class RequestQueue {
public:
    bool Post(AppRequest request);
    bool Post(int kind, int value);
    bool Post(int kind, double value);
    bool Post(int kind, const char* text);

    using Handler = std::function<bool(const AppRequest&)>;
    // Handles the queue once; a failed entry is kept, and logged on its first
    // failure only. Answers the number of entries removed.
    int Drain(const Handler& handler);

    int Count() const;

    // As Drain, but a failed entry is dropped once it has failed
    // maxFailedDrains drains, unless waits(request) keeps it (it waits for
    // something to appear).
    int DrainLimited(const Handler& handler, int maxFailedDrains,
        const std::function<bool(const AppRequest&)>& waits);

    // The note a request that was not handled leaves in the log.
    static void LogFailed(const AppRequest& request);

private:
    bool Append(AppRequest&& request);

    mutable std::mutex lock_;
    Array<AppRequest> queue_;
};
