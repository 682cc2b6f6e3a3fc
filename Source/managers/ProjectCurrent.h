#pragma once

// The controls of the project manager's Current and Import pages.
#include "coords/GridItem.h"
#include "managers/ProjectManager.h"
#include "mapview/ProjectionManager.h"
#include "ui/files/FileSelector.h"
#include "ui/input/PathPanels.h"
#include "ui/widgets/ContentRows.h"
#include "ui/surface/ConfirmPanel.h"

// The page: going saves the open project, unless the shell is going too.
class ProjectManager::CurrentProjectPanel : public Panel {
public:
    explicit CurrentProjectPanel(ProjectManager& owner) : manager(owner) { }
    ~CurrentProjectPanel() override;

private:
    ProjectManager& manager;
};

class ProjectManager::GuidContent : public Content {
public:
    bool Click(int, int) override { return true; }
};

class ProjectManager::ProjectionAccordion : public Accordion {
public:
    explicit ProjectionAccordion(ProjectManager& owner) : manager(owner) { }
    void UpdateText(bool detail);
    bool Click(int x, int y) override;
    // After the editor closed: the layers, the bound and the view follow
    // the map's new system.
    bool Change() override;

    // The map's system and the view's extent when the editor opened.
    int OpenedGridId() const { return openedGridId; }
    const double* OpenedExtent() const { return openedExtent; }
    // The map has taken the system of gridId: a later Change has nothing
    // to follow.
    void TakeSystem(int gridId) { openedGridId = gridId; }

private:
    ProjectManager& manager;
    int openedGridId = 0;
    double openedExtent[4] = {0, 0, 0, 0};
};

class ProjectManager::CurrentProjectionManager : public ProjectionManager {
public:
    // Edits the map's system in grid, kept as it was for the comparison
    // on closing.
    CurrentProjectionManager(ProjectManager& owner, ProjectionAccordion& opener, Grid* grid, const char* name)
        : ProjectionManager(grid, name, true), target(grid), manager(owner), row(opener)
    {
        before.CopyFrom(*grid);
    }
    bool Close(bool redraw, bool relayout) override;

private:
    Grid* target = nullptr;
    Grid before; // the map's system when the editor opened
    bool closed = false;
    ProjectManager& manager;
    ProjectionAccordion& row; // the page outlives the editor
};

// Asked before a change of the map's system that would leave layers where
// they are: the layers are named; OK makes the change and reprojects them,
// their files rewritten in the new system; Cancel keeps the system the map
// has.
class ProjectManager::SystemChangeConfirmPanel : public ConfirmPanel {
public:
    // system: the new one; stranded: the layers it would leave; the map's
    // system and the view's extent when the editor opened, for the view to
    // follow.
    SystemChangeConfirmPanel(ProjectManager& owner, const GridItem& system,
        const Array<StrandedLayer>& stranded, int openedGrid, const double opened[4])
        : manager(owner), item(system), openedGridId(openedGrid)
    {
        layers = stranded;
        for (int i = 0; i < 4; ++i)
            openedExtent[i] = opened[i];
    }
    int BuildRows() override;
    bool PressOk() override;

private:
    ProjectManager& manager;
    GridItem item;
    int openedGridId = 0;
    double openedExtent[4] = {0, 0, 0, 0};
    Array<StrandedLayer> layers;
};

class ProjectManager::CdtFileInput : public FileInput {
public:
    explicit CdtFileInput(ProjectManager& owner) : manager(owner) { filter.Set(".cdt"); }
    bool Change() override;

private:
    ProjectManager& manager;
};

class ProjectManager::MediaRefreshButton : public Button {
public:
    bool Click(int x, int y) override;
};

// A cloud button of the Current page; its value is the action: 0 upload,
// 1 stop sharing or make offline, 2 share, 3 download (ProjectCloud.cpp).
class ProjectManager::CloudButton : public Button {
public:
    explicit CloudButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::ExportButton : public Button {
public:
    explicit ExportButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::ExportHeader : public SaveCancelHeaderButton {
public:
    explicit ExportHeader(ProjectManager& owner) : manager(owner) { }
    bool PressSave() override;

private:
    ProjectManager& manager;
};

class ProjectManager::OpenSaveTemplateButton : public Button {
public:
    explicit OpenSaveTemplateButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::SaveTemplateButton : public Button {
public:
    explicit SaveTemplateButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::OpenSaveAsPanelButton : public Button {
public:
    explicit OpenSaveAsPanelButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::SaveAsButton : public Button {
public:
    explicit SaveAsButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::OpenDeleteConfirmPanelButton : public Button {
public:
    class DeleteConfirmPanel : public ConfirmPanel {
    public:
        explicit DeleteConfirmPanel(ProjectManager& owner) : manager(owner) { }
        int Build(const char* newTitle, const char* newText, int newHeaderIcon, int newOkIcon,
            int newCancelIcon) override;
        bool PressOk() override;

    private:
        int64_t photos = 0;
        int64_t pdfs = 0;
        ProjectManager& manager;
    };

    explicit OpenDeleteConfirmPanelButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::ImportTypeButton : public ContentButton {
public:
    explicit ImportTypeButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::ImportFileSelector : public FileSelector {
public:
    ImportFileSelector(Panel* hostPanel, ProjectManager& owner) : FileSelector(hostPanel), manager(owner) { }
    bool OpenFile() override;
    bool Change() override;

private:
    ProjectManager& manager;
};

class ProjectManager::ImportTargetProjectInput : public ButtonInput {
public:
    explicit ImportTargetProjectInput(ProjectManager& owner) : manager(owner) { }
    bool Draw(Canvas* canvas) override;
    bool Change() override;

private:
    ProjectManager& manager;
};

class ProjectManager::ImportButton : public Button {
public:
    explicit ImportButton(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

// The text of the delete confirmation's media line; empty when there is none
// to show (both sizes at most 1000 bytes).
String MediaSizesText(int64_t photos, int64_t pdfs);
