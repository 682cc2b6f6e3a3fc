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
    ~CurrentProjectPanel() override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::GuidContent : public Content {
public:
    bool Click(int, int) override { return true; }
};

class ProjectManager::ProjectionAccordion : public Accordion {
public:
    void UpdateText(bool detail);
    bool Click(int x, int y) override;
    // After the editor closed: the layers, the bound and the view follow
    // the map's new system.
    bool Change() override;

    ProjectManager* manager = nullptr;
    int openedGridId = 0;
    double openedExtent[4] = {0, 0, 0, 0};
};

class ProjectManager::CurrentProjectionManager : public ProjectionManager {
public:
    CurrentProjectionManager(Grid* grid, const char* name) : ProjectionManager(grid, name, true), target(grid) { }
    bool Close(bool redraw, bool relayout) override;

    ProjectionAccordion* row = nullptr; // not owned; the page outlives the editor
    Grid* target = nullptr;
    Grid before; // the map's system when the editor opened
    bool closed = false;
};

// Asked before a change of the map's system that would leave layers where
// they are: the layers are named; OK makes the change and reprojects them,
// their files rewritten in the new system; Cancel keeps the system the map
// has.
class ProjectManager::SystemChangeConfirmPanel : public ConfirmPanel {
public:
    int BuildRows() override;
    bool PressOk() override;

    ProjectManager* manager = nullptr;
    GridItem item; // the new system
    int openedGridId = 0;
    double openedExtent[4] = {0, 0, 0, 0};
    Array<StrandedLayer> layers;
};

class ProjectManager::CdtFileInput : public FileInput {
public:
    CdtFileInput() { filter.Set(".cdt"); }
    bool Change() override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::MediaRefreshButton : public Button {
public:
    bool Click(int x, int y) override;
};

// A cloud button of the Current page; its value is the action: 0 upload,
// 1 stop sharing or make offline, 2 share, 3 download (ProjectCloud.cpp).
class ProjectManager::CloudButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::ExportButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::ExportHeader : public SaveCancelHeaderButton {
public:
    bool PressSave() override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::OpenSaveTemplateButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::SaveTemplateButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::OpenSaveAsPanelButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::SaveAsButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::OpenDeleteConfirmPanelButton : public Button {
public:
    class DeleteConfirmPanel : public ConfirmPanel {
    public:
        int Build(const char* newTitle, const char* newText, int newHeaderIcon, int newOkIcon,
            int newCancelIcon) override;
        bool PressOk() override;

        ProjectManager* manager = nullptr;
        int64_t photos = 0;
        int64_t pdfs = 0;
    };

    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::ImportTypeButton : public ContentButton {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::ImportFileSelector : public FileSelector {
public:
    using FileSelector::FileSelector;
    bool OpenFile() override;
    bool Change() override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::ImportTargetProjectInput : public ButtonInput {
public:
    bool Draw(Canvas* canvas) override;
    bool Change() override;

    ProjectManager* manager = nullptr;
};

class ProjectManager::ImportButton : public Button {
public:
    bool Click(int x, int y) override;

    ProjectManager* manager = nullptr;
};

// The text of the delete confirmation's media line; empty when there is none
// to show (both sizes at most 1000 bytes).
String MediaSizesText(int64_t photos, int64_t pdfs);
