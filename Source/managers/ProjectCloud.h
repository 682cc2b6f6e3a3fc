#pragma once

// The cloud parts of the project manager: the task a cloud worker gets,
// the list rows, the offline confirmation and the helpers both workers use.
#include "cloud/Cloud.h"
#include "managers/ProjectManager.h"
#include "ui/controls/Button.h"
#include "ui/surface/ConfirmPanel.h"

// What a cloud worker is given, its own copy, fixed when the job starts.
class ProjectManager::CloudTask {
public:
    // A cloud button's job on the open project: the action, whether the
    // user owns the project and the service's answer on it.
    CloudTask(ProjectManager& from, int job, bool owns, Cloud::ProjectCheck answer)
        : manager(&from), owner(owns), inCloud(answer), action(job) { }
    // The download of a listed project.
    CloudTask(ProjectManager& from, const CloudProjectInfo& listed) : entry(listed), manager(&from) { }

    const CloudProjectInfo& Entry() const { return entry; }
    ProjectManager& Manager() const { return *manager; }
    bool Owner() const { return owner; }
    Cloud::ProjectCheck InCloud() const { return inCloud; }
    int Action() const { return action; }

private:
    CloudProjectInfo entry; // empty for a cloud button
    ProjectManager* manager = nullptr;
    bool owner = false;
    Cloud::ProjectCheck inCloud = Cloud::ProjectCheck::Unasked;
    int action = 0;
};

class ProjectManager::CloudProjectContent : public Content {
public:
    // The row of a listed project, with its second line of text.
    CloudProjectContent(ProjectManager& owner, const CloudProjectInfo& listed, const String& second)
        : entry(listed), secondLine(second), manager(owner) { }
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    const CloudProjectInfo& Entry() const { return entry; }

private:
    CloudProjectInfo entry;
    String secondLine;
    ProjectManager& manager;
};

class ProjectManager::MakeOfflinePanel : public ConfirmPanel {
public:
    explicit MakeOfflinePanel(ProjectManager& owner) : manager(owner) { }
    bool PressOk() override;

private:
    ProjectManager& manager;
};

namespace ProjectCloud {

// A message for the interface thread: shown at once there, posted from a
// worker.
void Report(int kind, const char* title, const char* detail);
// The project file written as the shell's save does, for a caller that
// holds the busy flag (the shell's save would wait for it); false when
// nothing was written. With messages the reasons are reported.
bool SaveOpenProject(Map* map, bool withMessages);
// A service time stamp "YYYY-MM-DD HH:MM:SS" as a time value; false for
// any other text.
bool ReadStamp(const char* text, double& out);
// Opens the project at path again after a failed download (path empty:
// none); a failed load marks the path so that nothing saves the empty map
// over it.
void ReopenProject(Map* map, const char* path);

} // namespace ProjectCloud
