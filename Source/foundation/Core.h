#pragma once

#include "foundation/Array.h"
#include "foundation/CoreCodes.h"
#include "foundation/Point.h"
#include "foundation/UiTasks.h"
#include "foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Layer;
class LayerVector;
class MapView;
class Property;
class Record;
struct GnssSnapshot;

namespace Platform {
class SpeechVoice;
}

// The kinds of queued requests.
enum RequestKind {
    RequestReloadMap = 1,
    RequestModuleUiRefresh = 2,
    RequestExecToolCommand = 3,
    RequestOpenDownloaded = 4,
    RequestOpenCloudSyncConfirmPanel = 5,
    RequestSetCloudProjectRights = 6,
    RequestBuildCurrentProjectPanel = 7,
    RequestInvoke = 8,
    RequestSidePanel = 9,
    RequestChangeLayerManager = 10,
    RequestDesktopSoftwareUpdate = 11,
    RequestOpenFieldInput = 12,
    RequestLogin = 13,
    RequestApplyFilters = 14,
    RequestRefreshFileSync = 15,
};

// The busy flag: held by a worker that changes the map or its layer tree
// from its start (Core::StartSyncProgress) until its completion runs on the
// interface thread, which clears it (foundation/BusyWorker.h does both).
// While it is held the interface thread draws no map and takes no input.
// Test-and-set of the busy flag: true when this call took it.
bool TakeBusyFlag();
// The same, answering in ticket the hold this call took (0 when not taken):
// every take is a new hold, so a waiter can tell its own job from the next.
bool TakeBusyFlag(uint64_t& ticket);
// Whether someone holds it.
bool BusyFlagHeld();
// Whether the hold of that ticket is still the one running.
bool BusyFlagHeldFor(uint64_t ticket);
// Only the holder's completion clears it (BusyWorker's UI task).
void ReleaseBusyFlag();

// Tells the user that an operation cannot be done here (no owner for it, or
// nothing it could act on; a warning pop-up and a line of the general log,
// naming what). Always false, so an
// operation that did nothing never answers success.
bool ReportNotAvailable(const char* what);

// The application's service interface. Every component reaches the
// application through the one pointer GetCore() answers; the App implements
// it. The virtual operations are declared in their fixed slot order.
class Core {
public:
    // Any thread. Appends a request to the hand-back queue (UiTasks.h);
    // false only when memory runs out. Never waits for the request to be handled.
    virtual bool PostRequest(int kind, double value) = 0;
    virtual bool PostRequest(int kind, int value) = 0;
    virtual bool PostRequest(int kind, const char* text) = 0;

    virtual int ExecToolCommand(int code, int flag, const char* text) = 0;
    // Runs the shell command's registered handler (foundation/ShellCommands.h);
    // false when the number has none.
    virtual bool Invoke(int number, int a, int b, const char* text);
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
    virtual bool Speak(const char* text, int level) = 0;
    // Any thread. Takes the busy flag with a test-and-set and shows the
    // moving progress entry until it is cleared; false, doing nothing, when
    // the flag was held already. Workers that change the map call it through
    // BusyWorker::Start, whose completion task clears the flag.
    virtual bool StartSyncProgress(const char* text, int flag, int icon) = 0;
    // Worker threads may call the reading operations below.
    virtual String GetCloudUser() = 0;
    virtual String GetWebApiUrl() = 0;
    virtual void GetGnssPosition(Point& out) = 0;
    // Waits (about 4 s at most) while the busy flag is held; false when it
    // stayed held. On the interface thread it runs the queued completions
    // meanwhile, as they are what clears the flag.
    virtual bool WaitWhileBusy() = 0;
    virtual void SendCallStack() = 0;
    virtual int GetSurveyState() = 0;

protected:
    ~Core() = default;
};

// What the application offers besides the Core operations: window-level
// redraw messages, the project folder, the clipboard, the speech voice, the
// editor behind an input and the NTRIP client thread. Same lifetime as Core.
// The position sources a measurement may start when no position arrives.
enum class LocationSourceKind { Geolocation, NmeaReplay, ComPort };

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
    // A worker's reload of the project at path failed after the map was
    // emptied: nothing may save the map over that file. Called while the
    // worker holds the busy flag.
    virtual void MarkProjectFailed(const char* path) = 0;
    // Whether the project at path is marked so.
    virtual bool IsProjectFailed(const char* path) = 0;
    // Empties the map keeping its name, resets the main view and loads the
    // open project again, counting the records with a pending cloud action
    // and the layers holding them; a failed load marks the path failed.
    // Called by a worker holding the busy flag. False when nothing loaded.
    virtual bool ReloadProject(int& changedRecords, int& changedLayers) = 0;
    // Core::StartSyncProgress for work the user may stop: the moving entry
    // draws a stop mark that sets cancel; the worker watches it.
    virtual bool StartStoppableProgress(const char* text, int icon, std::shared_ptr<std::atomic<bool>> cancel) = 0;
    // The report settings panel for the edit record of a vector layer in the
    // side panel (kind 1 the record report, 2 the second kind; withRecord
    // false: the table only). False, saying "not available", without one.
    virtual bool OpenRecordReport(Layer* layer, int kind, bool withRecord) = 0;
    // The receiver state now (position and PDOP); false without a position.
    virtual bool GetGnssSnapshot(GnssSnapshot& out) = 0;
    // A full-window module panel holds the map's drawing off while it lies
    // over the map; kept apart from the shell's own suppression, which the
    // progress display and the splash clear when they end.
    virtual void HoldMapDrawing(bool hold) = 0;
    // Whether the view may not draw now: the application's main view while a
    // run, the splash or a full-window panel holds it; other views never.
    virtual bool MapDrawBlocked(const MapView* view) = 0;
    // True while an input thread feeds the receiver state.
    virtual bool LocationSourceRunning() = 0;
    // Starts one input thread of the receiver state (port for ComPort);
    // false when it could not.
    virtual bool StartLocationSource(LocationSourceKind kind, int port) = 0;
    // Any thread: arms the one-shot timer (10 ms) that takes the receiver's
    // new position onto the interface thread.
    virtual void ArmPositionTimer() = 0;
    // The save step after every edit of a vector layer (its file, the
    // project, the cloud); false when the layer is not safely stored.
    virtual bool SaveVectorLayer(LayerVector* layer) = 0;
    // The main view's survey state as the survey tool uses it: the baseline
    // (an x of exactly 0: a point not set), the computed points the view
    // draws and the line the division tool picked. Without a view the base
    // and the points answer false and the points stay empty.
    virtual bool GetSurveyBase(Point& a, Point& b) = 0;
    virtual void SetSurveyBase(const Point& a, const Point& b) = 0;
    virtual Array<Point> GetSurveyPoints() = 0;
    virtual bool SetSurveyPoints(const Array<Point>& points) = 0;
    // The view drawn on its own canvas; false when nothing was drawn.
    virtual bool DrawSurvey() = 0;
    // The layers rendered again and the view drawn.
    virtual bool RenderSurvey() = 0;
    // While the method is an azimuth one the baseline tool sets B itself.
    virtual void SetSurveyAzimuthMode(bool azimuth) = 0;
    // The receiver's position in map coordinates; false without a view.
    virtual bool GetSurveyGnssPosition(Point& out) = 0;
    // The layer and record the division tool picked; null when none (or the
    // layer has left the map since).
    virtual Layer* GetDivideSelection(int& record) = 0;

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
    bool Speak(const char*, int) override { return false; }
    bool StartSyncProgress(const char*, int, int) override { return false; }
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
    void MarkProjectFailed(const char*) override { }
    bool IsProjectFailed(const char*) override { return false; }
    bool ReloadProject(int& records, int& layers) override { return records = layers = 0, false; }
    bool StartStoppableProgress(const char*, int, std::shared_ptr<std::atomic<bool>>) override { return false; }
    bool OpenRecordReport(Layer*, int, bool) override { return false; }
    bool GetGnssSnapshot(GnssSnapshot&) override { return false; }
    void HoldMapDrawing(bool) override { }
    bool MapDrawBlocked(const MapView*) override { return false; }
    bool LocationSourceRunning() override { return false; }
    bool StartLocationSource(LocationSourceKind, int) override { return false; }
    void ArmPositionTimer() override { }
    bool SaveVectorLayer(LayerVector*) override { return false; }
    bool GetSurveyBase(Point& a, Point& b) override { return a = b = Point {}, false; }
    void SetSurveyBase(const Point&, const Point&) override { }
    Array<Point> GetSurveyPoints() override { return Array<Point>(); }
    bool SetSurveyPoints(const Array<Point>&) override { return false; }
    bool DrawSurvey() override { return false; }
    bool RenderSurvey() override { return false; }
    void SetSurveyAzimuthMode(bool) override { }
    bool GetSurveyGnssPosition(Point& out) override { return out = Point {}, false; }
    Layer* GetDivideSelection(int& record) override { return record = -1, nullptr; }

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
