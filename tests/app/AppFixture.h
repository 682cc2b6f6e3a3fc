#pragma once

// Helpers of the application tests: a recording stand-in for the later
// subsystems and an App sized like the program's window.
#include "app/App.h"
#include "app/AppModules.h"
#include "foundation/ToolCommands.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

class RecordingModules final : public AppModules {
public:
    struct Log {
        std::mutex lock;
        std::vector<std::string> lines;
        std::set<int> refusedManagers;
        // What Run answers, and the tool commands.
        bool runAnswer = true;
        int commandAnswer = 1;
    };
    // Owns every tool command but the App's own point survey (139), as the
    // subsystems to come will, and records each run.
    explicit RecordingModules(Log& log)
        : log_(log)
    {
        auto record = [&log](int code, int flag, const char*) {
            std::lock_guard<std::mutex> hold(log.lock);
            log.lines.push_back("ExecToolCommand " + std::to_string(code) + " " + std::to_string(flag));
            return log.commandAnswer;
        };
        ownsCommands_ = RegisterToolCommands(0, 138, record) && RegisterToolCommands(140, 999, record);
    }
    ~RecordingModules() override
    {
        if (ownsCommands_) {
            UnregisterToolCommands(0, 138);
            UnregisterToolCommands(140, 999);
        }
    }

    bool CreateManager(int manager) override
    {
        Note("CreateManager " + std::to_string(manager));
        std::lock_guard<std::mutex> hold(log_.lock);
        return !log_.refusedManagers.count(manager);
    }
    bool AddLayerDirect(const Array<String>& paths) override
    {
        std::string line = "AddLayerDirect " + std::to_string(paths.GetCount());
        for (int i = 0; i < paths.GetCount(); ++i)
            line += std::string(" ") + paths[i].GetText();
        Note(line);
        return true;
    }
    bool SendCrashLogAsync(const char*) override { return Note("SendCrashLog"), true; }
    bool Run(int operation, Panel*, Layer*, int a, int b, const char* text, const char*) override
    {
        Note(std::string("Run ") + OperationName(operation) + " " + std::to_string(a) + " " + std::to_string(b)
            + (text ? std::string(" ") + text : std::string()));
        std::lock_guard<std::mutex> hold(log_.lock);
        return log_.runAnswer;
    }

private:
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(log_.lock);
        log_.lines.push_back(line);
    }
    Log& log_;
    bool ownsCommands_ = false;
};

inline int CountLines(RecordingModules::Log& log, const std::string& start)
{
    std::lock_guard<std::mutex> hold(log.lock);
    int n = 0;
    for (const std::string& line : log.lines)
        n += line.compare(0, start.size(), start) == 0;
    return n;
}
