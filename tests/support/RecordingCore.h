#pragma once

// A stand-in application for tests: records every Core and CoreHost call as
// a line of text ("Invoke 5 0 0") and answers what the test sets. Making
// one installs it; destroying it puts the null application back. Calls may
// come from worker threads.
#include "features/GnssSnapshot.h"
#include "foundation/Core.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class RecordingCore final : public Core, public CoreHost {
public:
    RecordingCore() { SetCore(this, this); }
    ~RecordingCore() { SetCore(nullptr, nullptr); }
    RecordingCore(const RecordingCore&) = delete;
    RecordingCore& operator=(const RecordingCore&) = delete;

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    // Calls whose line starts with the text ("RequestRedraw 3").
    int Count(const std::string& start) const
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, start.size(), start) == 0 && (c.size() == start.size() || c[start.size()] == ' ');
        return n;
    }
    // The first argument, as a number, of each call of the operation in order
    // (the numbers passed to Invoke).
    std::vector<int> FirstArguments(const std::string& name) const
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<int> out;
        for (const std::string& c : calls) {
            if (c.compare(0, name.size() + 1, name + " ") == 0)
                out.push_back(std::atoi(c.c_str() + name.size() + 1));
        }
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.clear();
    }

    // Answers; set them before the code under test runs.
    bool answer = true;               // every bool operation not named below
    std::string cloudUser;            // empty: no user
    std::string webApiUrl;
    std::string failedProject; // MarkProjectFailed's path
    std::shared_ptr<std::atomic<bool>> stopFlag; // StartStoppableProgress's
    bool hasProject = false;          // GetProjectFolder answers projectFolder
    std::string projectFolder;
    bool clipboardTakes = true;
    std::string clipboard;            // the last text put on the clipboard
    Platform::SpeechVoice* voice = nullptr;
    Property* mapProperty = nullptr;
    int surveyState = 0;
    bool drawBlocked = false;         // what MapDrawBlocked answers for every view
    bool sourceRunning = false;       // what LocationSourceRunning answers
    std::vector<std::pair<LocationSourceKind, int>> sourceStarts; // StartLocationSource's, in order
    std::vector<LayerVector*> savedLayers; // SaveVectorLayer's, in order
    std::function<bool(LayerVector*)> onSave; // what SaveVectorLayer does (none: answers true)
    std::function<void(int kind)> onRequest;  // runs as each request is posted, on the poster's thread
    int activeTool = 0;
    int activeToolSet = 0;
    double antennaHeight = 0;
    Point gnssPosition;
    // The main view's survey state the survey operations read and write
    // (not recorded as calls); hasView false answers as without a view.
    struct SurveyViewState {
        bool hasView = true;
        Point a {0, 0, 0}, b {100, 0, 0};
        Point gnss {0, 0, 0};
        Array<Point> points;
        Layer* picked = nullptr;
        int pickedRecord = -1;
        bool azimuth = false;
        int draws = 0;
        int renders = 0;
    } surveyView;

    bool PostRequest(int kind, double value) override { return Posted(kind), Note("PostRequest", kind, value), true; }
    bool PostRequest(int kind, int value) override { return Posted(kind), Note("PostRequest", kind, value), true; }
    bool PostRequest(int kind, const char* text) override
    {
        return Posted(kind), Note("PostRequest", kind, text ? text : ""), true;
    }
    int ExecToolCommand(int code, int flag, const char* text) override
    {
        return Note("ExecToolCommand", code, flag, text ? text : ""), answer;
    }
    bool Invoke(int number, int a, int b, const char* text) override
    {
        return Note("Invoke", number, a, b, text ? text : ""), answer;
    }
    bool ScheduleRedraw() override { return Note("ScheduleRedraw"), true; }
    bool ScheduleViewRedraw() override { return Note("ScheduleViewRedraw"), true; }
    bool ZoomTo(double x0, double y0, double x1, double y1, int flag) override
    {
        return Note("ZoomTo", x0, y0, x1, y1, flag), answer;
    }
    bool GnssToMap(const Point& p, Point& out, int& geoid) override
    {
        Note("GnssToMap", p.x, p.y, p.z);
        out = p;
        geoid = 0;
        return answer;
    }
    int SetCloudProjectRights(const char* id, const char* text) override
    {
        return Note("SetCloudProjectRights", id ? id : "", text ? text : ""), answer;
    }
    bool ShowMenuPanel(int mode) override { return Note("ShowMenuPanel", mode), answer; }
    bool ShowToolPanel(int mode, bool clear) override { return Note("ShowToolPanel", mode, clear), answer; }
    Property* FindMapProperty(const char* name) override { return Note("FindMapProperty", name ? name : ""), mapProperty; }
    double GetAntennaHeight() override { return Note("GetAntennaHeight"), antennaHeight; }
    void SetRecordBuffer(const Record*) override { Note("SetRecordBuffer"); }
    bool SetTool(int tool) override { return Note("SetTool", tool), answer; }
    int GetActiveTool() override { return Note("GetActiveTool"), activeTool; }
    int GetActiveToolSet() override { return Note("GetActiveToolSet"), activeToolSet; }
    void SetTarget(double x, double y) override { Note("SetTarget", x, y); }
    bool Speak(const char* text, int level) override { return Note("Speak", text ? text : "", level), answer; }
    // Takes the real busy flag, as the application does.
    bool StartSyncProgress(const char* text, int flag, int icon) override
    {
        Note("StartSyncProgress", text ? text : "", flag, icon);
        return TakeBusyFlag();
    }
    String GetCloudUser() override { return Note("GetCloudUser"), String(cloudUser.c_str()); }
    String GetWebApiUrl() override { return Note("GetWebApiUrl"), String(webApiUrl.c_str()); }
    void GetGnssPosition(Point& out) override { Note("GetGnssPosition"), out = gnssPosition; }
    bool WaitWhileBusy() override { return Note("WaitWhileBusy"), answer; }
    void SendCallStack() override { Note("SendCallStack"); }
    int GetSurveyState() override { return Note("GetSurveyState"), surveyState; }

    void RequestRedraw(int kind) override { Note("RequestRedraw", kind); }
    void SendRedrawMessage() override { Note("SendRedrawMessage"); }
    bool GetProjectFolder(String& out) override
    {
        Note("GetProjectFolder");
        out.Set(hasProject ? projectFolder.c_str() : "");
        return hasProject;
    }
    bool SetClipboardText(const char* text) override
    {
        Note("SetClipboardText", text ? text : "");
        std::lock_guard<std::mutex> hold(lock);
        if (clipboardTakes && text)
            clipboard = text;
        return clipboardTakes && text;
    }
    Platform::SpeechVoice* GetVoice() override { return voice; }
    bool StartNtripClient() override { return Note("StartNtripClient"), answer; }
    void MarkProjectFailed(const char* path) override
    {
        Note("MarkProjectFailed", path ? path : "");
        std::lock_guard<std::mutex> hold(lock);
        failedProject = path ? path : "";
    }
    bool IsProjectFailed(const char* path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        return !failedProject.empty() && path && failedProject == path;
    }
    // Answers the counts set below.
    bool ReloadProject(int& records, int& layers) override
    {
        Note("ReloadProject");
        records = reloadRecords;
        layers = reloadLayers;
        return answer;
    }
    int reloadRecords = 0;
    int reloadLayers = 0;
    // Takes the real busy flag and keeps the cancel flag for the test.
    bool StartStoppableProgress(const char* text, int icon, std::shared_ptr<std::atomic<bool>> cancel) override
    {
        Note("StartStoppableProgress", text ? text : "", icon);
        {
            std::lock_guard<std::mutex> hold(lock);
            stopFlag = cancel;
        }
        return TakeBusyFlag();
    }
    bool OpenRecordReport(Layer*, int kind, bool withRecord) override
    {
        Note("OpenRecordReport", kind, withRecord ? 1 : 0);
        return answer;
    }
    // Answers the position set below; false while it has none.
    bool GetGnssSnapshot(GnssSnapshot& out) override
    {
        Note("GetGnssSnapshot");
        if (!gnssSnapshot)
            return false;
        out = *gnssSnapshot;
        return true;
    }
    std::shared_ptr<GnssSnapshot> gnssSnapshot;
    void HoldMapDrawing(bool hold) override { Note("HoldMapDrawing", "", hold ? 1 : 0); }
    bool MapDrawBlocked(const MapView*) override { return drawBlocked; }
    bool LocationSourceRunning() override { return sourceRunning; }
    void ArmPositionTimer() override { Note("ArmPositionTimer"); }
    bool SaveVectorLayer(LayerVector* layer) override
    {
        savedLayers.push_back(layer);
        return onSave ? onSave(layer) : true;
    }
    bool GetSurveyBase(Point& a, Point& b) override
    {
        a = surveyView.a;
        b = surveyView.b;
        return surveyView.hasView;
    }
    void SetSurveyBase(const Point& a, const Point& b) override
    {
        surveyView.a = a;
        surveyView.b = b;
    }
    Array<Point> GetSurveyPoints() override { return surveyView.points; }
    bool SetSurveyPoints(const Array<Point>& points) override
    {
        if (surveyView.hasView)
            surveyView.points = points;
        return surveyView.hasView;
    }
    bool DrawSurvey() override { return surveyView.hasView && ++surveyView.draws > 0; }
    bool RenderSurvey() override { return surveyView.hasView && ++surveyView.renders > 0; }
    void SetSurveyAzimuthMode(bool on) override { surveyView.azimuth = on; }
    bool GetSurveyGnssPosition(Point& out) override { return out = surveyView.gnss, surveyView.hasView; }
    Layer* GetDivideSelection(int& record) override
    {
        record = surveyView.pickedRecord;
        return surveyView.picked;
    }
    bool StartLocationSource(LocationSourceKind kind, int port) override
    {
        sourceStarts.push_back({kind, port});
        return true;
    }
    std::shared_ptr<std::atomic<bool>> StopFlag() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return stopFlag;
    }

private:
    static void Add(std::string& line, const std::string& s) { line += " " + s; }
    static void Add(std::string& line, const char* s) { line += " " + std::string(s); }
    static void Add(std::string& line, bool b) { line += b ? " true" : " false"; }
    static void Add(std::string& line, int n) { line += " " + std::to_string(n); }
    static void Add(std::string& line, double d)
    {
        char text[32];
        std::snprintf(text, sizeof text, " %g", d);
        line += text;
    }

    void Posted(int kind)
    {
        if (onRequest)
            onRequest(kind);
    }

    template <typename... Args>
    void Note(const char* name, Args... args)
    {
        std::string line(name);
        (Add(line, args), ...);
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(line);
    }

    mutable std::mutex lock;
    std::vector<std::string> calls;
};
