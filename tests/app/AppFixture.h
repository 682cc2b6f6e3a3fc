#pragma once

// Helpers of the application tests: a recording stand-in for the later
// subsystems and an App sized like the program's window.
#include "app/App.h"
#include "app/AppModules.h"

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
        // What Run answers, and ExecToolCommand.
        bool runAnswer = true;
        int commandAnswer = 1;
        std::vector<std::string> downloaded;
    };
    explicit RecordingModules(Log& log)
        : log_(log)
    {
    }

    bool CreateManager(int manager) override
    {
        Note("CreateManager " + std::to_string(manager));
        std::lock_guard<std::mutex> hold(log_.lock);
        return !log_.refusedManagers.count(manager);
    }
    int ExecToolCommand(int code, int flag, const char*) override
    {
        Note("ExecToolCommand " + std::to_string(code) + " " + std::to_string(flag));
        std::lock_guard<std::mutex> hold(log_.lock);
        return log_.commandAnswer;
    }
    void TakeDownloadedFiles(Array<String>& paths) override
    {
        Note("TakeDownloadedFiles");
        std::lock_guard<std::mutex> hold(log_.lock);
        for (const std::string& path : log_.downloaded)
            paths.Add(String(path.c_str()));
        log_.downloaded.clear();
    }
    void AddLayerDirect(const Array<String>& paths) override
    {
        std::string line = "AddLayerDirect " + std::to_string(paths.GetCount());
        for (int i = 0; i < paths.GetCount(); ++i)
            line += std::string(" ") + paths[i].GetText();
        Note(line);
    }
    void SendCrashLogAsync(const char*) override { Note("SendCrashLog"); }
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
};

inline int CountLines(RecordingModules::Log& log, const std::string& start)
{
    std::lock_guard<std::mutex> hold(log.lock);
    int n = 0;
    for (const std::string& line : log.lines)
        n += line.compare(0, start.size(), start) == 0;
    return n;
}
