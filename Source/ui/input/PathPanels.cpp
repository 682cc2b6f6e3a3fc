// The editors of two value kinds that are panels rather than keyboards:
// the document list of a record (the tables' document panel under a save
// and cancel header) and an absolute file or folder path.
#include "ui/input/PathPanels.h"

#include "foundation/CallTrace.h"
#include "foundation/Paths.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "ui/surface/Surface.h"

using IM = InputManager;

IM::DocHeader::DocHeader(InputManager* owner, Input* edited) : manager(owner), input(edited)
{
    cancelIcon = 18;
    saveIcon = 9;
}

IM::DocHeader::~DocHeader()
{
    if (manager && manager->docPanel && parent == manager->docPanel)
        manager->docPanel = nullptr;
}

bool IM::DocHeader::PressSave()
{
    CallTrace trace("InputManager::DocHeader::PressSave");
    if (!input || !manager)
        return false;
    Panel* documents = dynamic_cast<Panel*>(next);
    if (!documents || documents->name != "DocPanel")
        return false;
    if (!manager->host->SaveDocumentPanel(documents, input->property))
        return false;
    input->Commit();
    if (Panel* panel = dynamic_cast<Panel*>(parent))
        panel->Destroy(true, true);
    return true;
}

bool IM::DocHeader::PressCancel()
{
    // The record keeps its documents: no Cancel, no Change.
    if (Panel* panel = dynamic_cast<Panel*>(parent))
        return panel->Destroy(true, true);
    return false;
}

IM::InputPanel* InputManager::BuildDocPanel(bool readOnly)
{
    if (!currentInput || !currentInput->property)
        return nullptr;
    const Property& p = *currentInput->property;
    Panel* documents = host->CreateDocumentPanel(p.GetText(), docLayer, readOnly, p.textLimit);
    if (!documents)
        return nullptr;
    InputPanel* panel = new InputPanel(this);
    panel->noScrolling = 1;
    DocHeader* header = new DocHeader(this, currentInput);
    panel->Add(header, 0, nullptr, 1);
    documents->vertical = 1;
    documents->noScrolling = 1;
    panel->Add(documents, 0, "DocPanel", 100);
    return panel;
}

bool InputManager::OpenDocumentEditor()
{
    CallTrace trace("InputManager::OpenDocumentEditor");
    DropCached(docPanel);
    InputPanel* panel = BuildDocPanel(currentInput && currentInput->readOnly);
    if (!panel || !surface)
        return false;
    docPanel = panel;
    Property& p = *currentInput->property;
    if (auto* header = dynamic_cast<DocHeader*>(panel->firstChild)) {
        header->name.Assign(p.label);
        header->secondText.Assign(p.description);
        // The tables' panel was given the text when it was made.
        editTarget = header->next;
    }
    return surface->Open(panel, ControlFlag::Popup | ControlFlag::Exclusive, 6, 8, 0, 0);
}

IM::PathContent::PathContent(InputManager* owner) : manager(owner)
{
    id = 41;
    flags &= ~uint32_t(ControlFlag::TranslateText);
}

bool IM::PathContent::Draw(Canvas* canvas)
{
    if (manager)
        detailText = manager->pathText.GetLength() > 1 ? manager->pathText : String(Translation::Lookup("None"));
    name.Set(selectFolders ? "Select a folder" : "Select a file");
    id = 41;
    return Content::Draw(canvas);
}

bool IM::PathContent::Click(int, int)
{
    CallTrace trace("InputManager::PathContent::Click");
    if (!manager || !manager->surface)
        return true;
    Surface* surface = manager->surface;
    InputFileSelector* selector = new InputFileSelector(surface, manager);
    selector->flags |= ControlFlag::Pressable;
    String start;
    if (manager->currentInput && manager->currentInput->property)
        GetFolderOfPath(manager->currentInput->property->GetText(), start);
    if (start.IsEmpty())
        start = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (!selector->SetUp("Select", nullptr, 1, start.GetText(), start.GetText(), nullptr, filter.GetText(), false, 0,
            selectFolders, false)) {
        delete selector;
        return true;
    }
    surface->Open(selector, ControlFlag::Popup, 8, 12, 0, 0);
    selector->OpenDriveAuth();
    return true;
}

Panel* InputManager::BuildPathPanel(const char* filter, bool selectFolders, int fileFlag)
{
    Panel* panel = new Panel;
    panel->Add(new InputCloseButton(this), 18, nullptr, 1);
    PathContent* content = new PathContent(this);
    content->filter.Set(filter ? filter : "");
    content->selectFolders = selectFolders ? 1 : 0;
    content->fileFlag = uint8_t(fileFlag);
    panel->Add(content, 41, "Path", 1);
    Panel* bar = panel->AddPanel(new Panel, 0, "PathPanelButtonBar", 1, false, false, true);
    if (!bar) {
        delete panel;
        return nullptr;
    }
    bar->AddButton(new FileSelectSaveButton(this), 74, "Save", 50, "", 0, nullptr, 0, 1);
    bar->AddButton(new FileSelectDelButton(this), 18, "Remove", 50, "", 0, nullptr, 0, 1);
    return panel;
}

bool InputManager::OpenPathEditor()
{
    CallTrace trace("InputManager::OpenPathEditor");
    if (!currentInput || !currentInput->property)
        return false;
    // Pop-ups that showed the previous one forget it first.
    for (int i = 0; i < panels.GetCount(); ++i)
        if (pathPanel && panels[i]->editor == pathPanel)
            panels[i]->editor = nullptr;
    DropCached(pathPanel);
    FileInput* file = dynamic_cast<FileInput*>(currentInput);
    pathPanel = file ? BuildPathPanel(file->filter.GetText(), false, file->fileFlag)
                     : BuildPathPanel(nullptr, true, 0);
    if (!pathPanel)
        return false;
    pathText.Set(currentInput->property->GetText());
    PathContent* content = dynamic_cast<PathContent*>(pathPanel->FindByName("Path"));
    editTarget = content;
    if (!OpenListEditor(pathPanel, "PathAbsPanel", ControlFlag::Popup, 8, 3))
        return false;
    // An empty folder path goes straight to the selector.
    if (content && pathText.IsEmpty() && content->selectFolders)
        content->Click(0, 0);
    return true;
}

bool IM::FileSelectSaveButton::Click(int, int)
{
    if (!manager || !manager->currentInput || !manager->currentInput->property)
        return false;
    manager->currentInput->property->SetText(manager->pathText.GetText());
    if (manager->openPanel)
        manager->openPanel->Close(true, true);
    manager->currentInput->Commit();
    return true;
}

bool IM::FileSelectDelButton::Click(int, int)
{
    if (!manager)
        return false;
    manager->pathText.Clear();
    if (Control* line = parent && parent->parent ? parent->parent->FindByName("Path") : nullptr)
        line->Draw(nullptr);
    return true;
}

bool IM::InputFileSelector::OpenFile()
{
    accepted = 0;
    if (!manager)
        return false;
    String path;
    if (selection.GetCount() > 0) {
        const FolderEntry& e = selection[0];
        path.Set(e.text3.GetText());
        path.Append(e.sortName.GetText());
        if (folderMode)
            path.AppendChar('/');
    } else if (folderMode) {
        GetCurrentPath(path);
    } else {
        return false;
    }
    if (path.Find('/') < 0)
        return false;
    manager->pathText = path;
    accepted = 1;
    return true;
}

bool IM::InputFileSelector::Change()
{
    // Only an accepted choice closes the selector.
    if (!accepted || !manager)
        return false;
    InputManager* owner = manager;
    Close(false, true);
    if (owner->pathPanel)
        if (Control* save = owner->pathPanel->FindByName("Save"))
            save->Click(0, 0);
    delete this;
    return true;
}
