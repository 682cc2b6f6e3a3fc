#pragma once

// Fixture of the shell's panel tests: an App with the main layout, a
// message list emptied for the test (and put back after), and helpers that
// walk the control tree.
#include "app/App.h"
#include "app/AppFixture.h"
#include "foundation/LogWriter.h"
#include "ui/controls/Panel.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline std::vector<Control*> ChildrenOf(Panel* panel)
{
    std::vector<Control*> out;
    for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next)
        out.push_back(c);
    return out;
}

inline std::vector<std::string> NamesOf(Panel* panel)
{
    std::vector<std::string> out;
    for (Control* c : ChildrenOf(panel))
        out.push_back(c->name.GetText());
    return out;
}

class PanelsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(1340, 860, nullptr, 0.2);
        ASSERT_TRUE(app->BuildMainLayout(1340));
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        for (int i = 0; i < entries.GetCount(); ++i)
            savedEntries.push_back(entries[i]);
        entries.Clear();
    }
    void TearDown() override
    {
        app.reset();
        FocusControl() = nullptr;
        ReleaseBusyFlag();
        // The entries of the run stay: earlier ones first.
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        std::vector<LogBaseEntry*> added;
        for (int i = 0; i < entries.GetCount(); ++i)
            added.push_back(entries[i]);
        entries.Clear();
        for (LogBaseEntry* e : savedEntries)
            entries.Add(e);
        for (LogBaseEntry* e : added)
            entries.Add(e);
    }
    // The panel at the head of the left side panel.
    Panel* Head() { return dynamic_cast<Panel*>(app->leftPanel->firstChild); }
    // The last pop-up of the App.
    Panel* LastPopup()
    {
        Panel* found = nullptr;
        for (Control* c : ChildrenOf(app.get()))
            if (auto* p = dynamic_cast<Panel*>(c); p && (p->flags & ControlFlag::Popup))
                found = p;
        return found;
    }
    // Titles of the message list entries the test logged, oldest first.
    std::vector<std::string> LoggedTitles()
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        std::vector<std::string> out;
        Array<LogBaseEntry*>& entries = GetLogEntries();
        for (int i = 0; i < entries.GetCount(); ++i)
            out.push_back(std::string(entries[i]->title.GetText()) + "|" + entries[i]->detail.GetText());
        return out;
    }

    std::vector<LogBaseEntry*> savedEntries;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};
