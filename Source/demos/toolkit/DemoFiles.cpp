// The demo's file pieces: a selector that prints what is picked or saved,
// and the tables' document panel behind the document input.
#include <cstdio>
#include <cstdlib>

#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "settings/SettingsData.h"
#include "DemoPanels.h"
#include "ui/files/FileSelector.h"
#include "layers/LayerVector.h"
#include "tables/DocumentPanel.h"
#include "ui/input/InputManager.h"
#include "ui/surface/Surface.h"

namespace {

// Prints each pick for the end-to-end test; closes once something was
// chosen.
class DemoFileSelector final : public FileSelector {
public:
    using FileSelector::FileSelector;
    bool OpenFile() override
    {
        for (const FolderEntry& e : selection)
            std::printf("picked %s%s\n", e.text3.GetText(), e.sortName.GetText());
        std::fflush(stdout);
        done = selection.GetCount() > 0;
        return true;
    }
    bool Change() override
    {
        if (saveMode) {
            String path;
            GetListPath(path);
            std::printf("save %s%s\n", path.GetText(), SaveFileName.GetText());
            std::fflush(stdout);
            done = true;
        }
        if (!done)
            return false;
        return Destroy(true, true);
    }
    bool done = false;
};

// Where the demo's selectors start: RAVOLIN_DEMO_FILES, else the working
// folder, else the data root.
String StartFolder()
{
    if (const char* env = std::getenv("RAVOLIN_DEMO_FILES"); env && FileExists(env) == 2)
        return String(env);
    String work = SettingsData::CopyText(SettingsData::Get().app.workDir);
    return work.IsEmpty() ? DataRoot() : work;
}

class OpenFilesButton final : public Button {
public:
    bool Click(int, int) override
    {
        Surface* root = dynamic_cast<Surface*>(GetRoot());
        if (!root)
            return false;
        DemoFileSelector* selector = new DemoFileSelector(root);
        String start = StartFolder();
        const bool save = value == 1;
        if (!save)
            selector->asyncOpen = 1;
        selector->SetUp(save ? "Save as" : "Open a layer", save ? "Type a name and press Save" : "Tap a file",
            1, start.GetText(), start.GetText(), nullptr, save ? ".map" : "", !save, save ? 1 : 0, false, !save);
        return root->Open(selector, ControlFlag::Popup, 8, 12, 0, 0);
    }
};

// The tables' document panel behind the document input; its photos and
// documents are filed under a layer of the demo's own.
LayerVector& DocumentLayer()
{
    static LayerVector layer;
    static const bool named = [] {
        layer.Name.SetText("Photos");
        layer.ID.SetText("Photos");
        layer.Edit.SetInt(1);
        return true;
    }();
    (void)named;
    return layer;
}

} // namespace

void AddDemoFileButtons(Surface& surface, Panel& row, int sizeSpec)
{
    surface.inputManager->host = &GetDocumentInputHost();
    surface.inputManager->docLayer = &DocumentLayer();
    row.AddButton(new OpenFilesButton, 41, "Files", sizeSpec, "", 0, nullptr, 0, 1);
    row.AddButton(new OpenFilesButton, 74, "SaveAs", sizeSpec, "", 1, nullptr, 0, 1);
}
