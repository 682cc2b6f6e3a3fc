#pragma once

// Helpers of the application tests: a recording stand-in for the later
// subsystems and an App sized like the program's window.
#include "app/App.h"
#include "editing/InfoViews.h"
#include "editing/ToolCommands.h"
#include "foundation/ToolCommands.h"
#include "editing/InfoExport.h"
#include "tables/SelectionPanel.h"
#include "tables/RasterSelectionPanel.h"

#include <mutex>
#include <utility>
#include <set>
#include <string>
#include <vector>

class RecordingCommands final {
public:
    struct Log {
        std::mutex lock;
        std::vector<std::string> lines;
        // What Run answers, and the tool commands.
        int commandAnswer = 1;
    };
    // Owns every tool command but the App's own info table (109), the layer
    // manager's survey layer (136), point survey (139), field calculator (159)
    // and GNSS status strip (160), as the subsystems to come will, and records
    // each run.
    explicit RecordingCommands(Log& log)
    {
        auto record = [&log](int code, int flag, const char*) {
            std::lock_guard<std::mutex> hold(log.lock);
            log.lines.push_back("ExecToolCommand " + std::to_string(code) + " " + std::to_string(flag));
            return log.commandAnswer;
        };
        // The App's editing and typed-coordinate commands give way to the
        // recorder, so the tests see which code each control runs.
        Editing::UnregisterEditingCommands();
        Editing::UnregisterInfoCommands();
        UnregisterToolCommands(125, 125);
        UnregisterToolCommands(137, 137);
        Editing::UnregisterExportCommands();
        UnregisterSelectionCommands();
        UnregisterRasterSelectionCommands();
        for (const auto& range : kRanges)
            owned_.push_back(RegisterToolCommands(range.first, range.second, record));
    }
    RecordingCommands(const RecordingCommands&) = delete;
    RecordingCommands& operator=(const RecordingCommands&) = delete;
    ~RecordingCommands()
    {
        // Tests of a suite share the process and its registry: leave no
        // handler that points at this log.
        for (size_t i = 0; i < owned_.size(); ++i)
            if (owned_[i])
                UnregisterToolCommands(kRanges[i].first, kRanges[i].second);
    }

private:
    static constexpr std::pair<int, int> kRanges[] = {{0, 108}, {110, 135}, {137, 138}, {140, 158}, {162, 999}};
    std::vector<bool> owned_;
};

inline int CountLines(RecordingCommands::Log& log, const std::string& start)
{
    std::lock_guard<std::mutex> hold(log.lock);
    int n = 0;
    for (const std::string& line : log.lines)
        n += line.compare(0, start.size(), start) == 0;
    return n;
}
