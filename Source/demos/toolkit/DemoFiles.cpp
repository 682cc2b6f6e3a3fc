// The demo's file pieces: a selector that prints what is picked or saved,
// and a stand-in for the tables' document panel behind the document input.
#include <cstdio>
#include <cstdlib>

#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "settings/SettingsData.h"
#include "DemoPanels.h"
#include "ui/files/FileSelector.h"
#include "ui/input/InputHost.h"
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
    return work.IsEmpty() ? DataRoot : work;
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

// The documents text, one row per ";"-separated name.
class DemoDocumentHost final : public InputHost {
public:
    Panel* CreateDocumentPanel(const char* documents, Layer*, bool, int) override
    {
        Panel* panel = new Panel;
        String piece;
        for (const char* p = documents ? documents : "";; ++p) {
            if (*p == ';' || !*p) {
                if (!piece.IsEmpty())
                    panel->Add(new Content, 23, piece.GetText(), 1);
                piece.Clear();
                if (!*p)
                    break;
            } else {
                piece.AppendChar(*p);
            }
        }
        Content* add = new Content;
        add->detailText.Set("The tables' document panel is not here yet: save adds a name");
        panel->Add(add, 69, "Document", 1);
        return panel;
    }
    bool SaveDocumentPanel(Panel* panel, Property* property) override
    {
        String text;
        int n = 0;
        for (Control* c = panel->firstChild; c; c = c->next) {
            if (!text.IsEmpty())
                text.AppendChar(';');
            if (c->next) {
                text.Append(c->name.GetText());
            } else {
                text.Append("photo");
                text.AppendInt(++n + count);
                text.Append(".jpg");
            }
        }
        ++count;
        property->SetText(text.GetText());
        return true;
    }
    int count = 0;
};

DemoDocumentHost documentHost;

} // namespace

void AddDemoFileButtons(Surface& surface, Panel& row, int sizeSpec)
{
    surface.inputManager->host = &documentHost;
    row.AddButton(new OpenFilesButton, 41, "Files", sizeSpec, "", 0, nullptr, 0, 1);
    row.AddButton(new OpenFilesButton, 74, "SaveAs", sizeSpec, "", 1, nullptr, 0, 1);
}
