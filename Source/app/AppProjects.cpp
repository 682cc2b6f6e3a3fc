#include "app/App.h"

#include "cloud/CloudManager.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"

// The project commands: the save of the open project, the first project,
// the project list and the cloud manager.

void App::RegisterProjectCommands()
{
    OwnShellCommand(ShellSaveProject, [this](int a, int, const char*) { return SaveProjectCommand(true, a); });
    OwnShellCommand(ShellSaveProjectQuietly, [this](int a, int, const char*) { return SaveProjectCommand(false, a); });
    OwnShellCommand(ShellOpenFirstProject, [this](int, int, const char*) {
        return projectManager ? projectManager->OpenFirstProject(this) : ReportNotAvailable("OpenFirstProject");
    });
    OwnShellCommand(ShellRefreshProjectList, [this](int, int, const char*) {
        if (!leftPanel || !leftPanel->FindByName("ProjectsPanel"))
            return true;
        return projectManager && projectManager->RefreshProjectList();
    });
    OwnShellCommand(ShellOpenCloudManager,
        [this](int, int, const char*) { return leftPanel && cloudManager && cloudManager->Open(leftPanel); });
}

bool App::SaveProjectCommand(bool withMessages, int a)
{
    if (withMessages && a == 1)
        SettingsData::SaveSettings();
    // The loud form answers whether it wrote the file: callers that go on
    // only after a save need to know. The silent form keeps answering true.
    const bool quiet = !withMessages;
    if (!map)
        return quiet;
    const String& path = CurrentProjectPath();
    if (projectLoading.load()) {
        // Saving now would write a half-loaded tree over the project file.
        if (withMessages)
            LogMessage(LogError, "Project's saving failed!", "The project is still loading, please wait!");
        return quiet;
    }
    // A worker that changes the map holds the busy flag: the tree is not
    // written while it runs.
    if (!WaitWhileBusy()) {
        LogMessage(LogWarning, "Project's saving failed!", "A background job is still running, please wait!");
        return false;
    }
    if (path.IsEmpty()) {
        if (withMessages)
            LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
        return quiet;
    }
    if (!failedProjectPath.IsEmpty() && CompareText(failedProjectPath.GetText(), path.GetText(), true) == 0) {
        if (withMessages)
            LogMessage(LogError, "Project's saving failed!",
                "The project could not be loaded, so it is not saved over!");
        return quiet;
    }
    if (FileExists(path.GetText()) == 1)
        return map->SaveProject(path.GetText(), 0) || quiet;
    if (withMessages)
        LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
    return quiet;
}
