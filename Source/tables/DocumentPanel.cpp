#include "tables/DocumentPanel.h"

#include "tables/DocumentShare.h"

#include "cloud/CloudMedia.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "features/Expression.h"
#include "layers/LayerVector.h"
#include "platform/LocalClock.h"
#include "settings/SettingsData.h"
#include "tables/MediaHelper.h"
#include "foundation/BusyWorker.h"
#include "ui/input/InputManager.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

// The rows alive now, by serial: a download that ends after its row went
// leaves it alone. Interface thread only.
std::map<uint64_t, DocumentPanel::ItemContent*>& LiveRows()
{
    static std::map<uint64_t, DocumentPanel::ItemContent*> rows;
    return rows;
}
uint64_t nextSerial = 1;

// The panels open now, by serial, for the same reason.
std::map<uint64_t, DocumentPanel*>& LivePanels()
{
    static std::map<uint64_t, DocumentPanel*> panels;
    return panels;
}

constexpr int kIconWeb = 76;
constexpr int kIconNotDownloaded = 77;
constexpr int kIconDocument = 69;

bool EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && CompareText(text + n - m, tail, false) == 0;
}

void StartBackground(std::function<void()> work)
{
    if (!Workers::Start(std::move(work)))
        LogMessage(LogNote, "Background task failed", "A thread could not be started.");
}

// A name part from outside (an expression result, the user or layer name):
// only letters, digits and "_".
std::string SafeName(const char* text)
{
    String s(text ? text : "");
    s.MakeSafeName();
    return s.GetText();
}

} // namespace

// Rows ------------------------------------------------------------------------

DocumentPanel::ItemContent::ItemContent()
{
    serial = nextSerial++;
    LiveRows()[serial] = this;
    flags &= ~uint32_t(ControlFlag::TranslateName);
}

DocumentPanel::ItemContent::~ItemContent()
{
    LiveRows().erase(serial);
}

bool DocumentPanel::ItemContent::Draw(Canvas* canvas)
{
    secondIcon = CheckBoxIcon(marked);
    id = webAddress ? kIconWeb : notDownloaded ? kIconNotDownloaded : kIconDocument;
    return FileSelector::FileListItem::Draw(canvas);
}

bool DocumentPanel::ItemContent::Click(int px, int)
{
    CallTrace trace("DocumentPanel::ItemContent::Click");
    if (!owner || !owner->layer)
        return false;
    if (owner->layer->Edit.GetInt() != 0 && px > width - height) {
        marked = marked ? 0 : 1;
        Draw(nullptr);
        return true;
    }
    if (webAddress)
        return OpenWebPage(name.GetText());
    String path;
    if (MediaHelper::GetDocPath(owner->layer, owner->baseFolder.GetText(), name.GetText(), path)) {
        const bool opened = ViewDocument(path.GetText());
        return EndsWith(path.GetText(), ".3gp") ? false : opened;
    }
    if (notDownloaded)
        return owner->Download(*this);
    return false;
}

bool DocumentPanel::ToolButton::Click(int, int)
{
    CallTrace trace("DocumentPanel::ToolButton::Click");
    if (!owner)
        return false;
    switch (kind) {
    case 2:
        return owner->Capture();
    case 3:
        return owner->Browse();
    case 4:
        owner->RemoveSelected();
        owner->BuildItemList();
        return owner->Layout();
    case 6:
        return owner->ShareSelectedAsync();
    default:
        return false;
    }
}

bool DocumentPanel::NewUrlButtonInput::Change()
{
    return owner && owner->AddUrl(owner->PropNewUrl.GetText());
}

bool DocumentPanel::DocFileSelector::OpenFile()
{
    CallTrace trace("InputManager::InputDocPanel::DocFileSelector::OpenFile");
    if (!owner || selection.GetCount() == 0)
        return false;
    for (int i = 0; i < selection.GetCount(); ++i) {
        const FolderEntry& e = selection[i];
        String path(e.text3.GetText());
        if (path.IsEmpty())
            GetListPath(path);
        path.Append(e.name.GetText());
        owner->AddFromBrowse(path.GetText());
    }
    owner->BuildItemList();
    if (Control* root = owner->GetRoot()) {
        root->Layout();
        root->Draw(nullptr);
    }
    return true;
}

bool DocumentPanel::DocFileSelector::Change()
{
    return Destroy(true, true);
}

// The panel -------------------------------------------------------------------

DocumentPanel::DocumentPanel()
{
    PropNewUrl.DefineText(ValueString, "http://", "PropNewUrl", "New URL", "URL of an online document", nullptr);
    serial = nextSerial++;
    LivePanels()[serial] = this;
}

DocumentPanel::~DocumentPanel()
{
    LivePanels().erase(serial);
}

bool DocumentPanel::SetDocumentPanel(const char* text, LayerVector* newLayer, bool readOnly, int newMaxLength)
{
    CallTrace trace("DocumentPanel::SetDocumentPanel");
    layer = newLayer;
    if (!layer)
        return false;
    listText.Set(text && CompareText(text, "0", false) != 0 ? text : "");
    if (!listText.IsEmpty() && listText.GetText()[listText.GetLength() - 1] != ';')
        listText.AppendChar(';');
    baseFolder = BaseFolderOf(layer);
    maxLength = newMaxLength;
    Panel* upper = AddPanel(new Panel, 0, "UpperPanel", 1, false, false, true);
    if (readOnly) {
        upper->AddButton(new Button, 12, "Read only", 100, layer->Name.GetText(), 0, nullptr, 0, 1);
    } else {
        struct Tool {
            int icon, kind;
            const char *name, *second;
        };
        for (const Tool& t : {Tool {87, 2, "Capture", "Call built in camera"}, Tool {41, 3, "Browse", "Browse files"}}) {
            auto* b = new ToolButton;
            b->owner = this;
            b->kind = t.kind;
            upper->AddButton(b, t.icon, t.name, 1, t.second, 0, nullptr, 0, 1);
        }
        auto* url = new NewUrlButtonInput;
        url->owner = this;
        upper->AddInput(url, 76, 1, &PropNewUrl, false, false);
        auto* remove = new ToolButton;
        remove->owner = this;
        remove->kind = 4;
        upper->AddButton(remove, 18, "Remove", 1, "Click to remove items from list", 0, nullptr, 0, 1);
        auto* share = new ToolButton;
        share->owner = this;
        share->kind = 6;
        upper->AddButton(share, 93, "Share", 1, "Upload documents", 0, nullptr, 0, 1);
    }
    itemList = AddPanel(new Panel, 0, "ItemListPanel", 100, true, false, false);
    return BuildItemList();
}

bool DocumentPanel::BuildItemList()
{
    CallTrace trace("DocumentPanel::BuildItemList");
    if (!itemList || !layer)
        return false;
    itemList->DeleteChildren();
    const bool synchronised = layer->LastRefreshTime.GetReal() != 0;
    int rows = 0;
    for (const std::string& entry : DocList::Split(listText.GetText())) {
        auto* row = new ItemContent;
        row->owner = this;
        if (DocList::IsWebAddress(entry.c_str())) {
            row->webAddress = 1;
        } else {
            String path;
            if (!MediaHelper::GetDocPath(layer, baseFolder.GetText(), entry.c_str(), path)) {
                const bool cloud = synchronised && DocList::IsCloudMediaName(entry.c_str());
                row->notDownloaded = cloud ? 1 : 0;
                row->detailText.Set(Translation::Lookup(cloud ? "File is not downloaded!" : "File does not exist!"));
            }
        }
        itemList->Add(row, 0, entry.c_str(), 1);
        ++rows;
    }
    itemList->ScrollToChild(rows + 1);
    return true;
}

bool DocumentPanel::AppendEntry(const char* entry)
{
    // Whole entries are compared: "a.jpg" is not "ba.jpg".
    for (const std::string& e : DocList::Split(listText.GetText()))
        if (CompareText(e.c_str(), entry, false) == 0)
            return false;
    if (!listText.IsEmpty() && listText.GetText()[listText.GetLength() - 1] != ';')
        listText.AppendChar(';');
    listText.Append(entry);
    return true;
}

bool DocumentPanel::AddNew()
{
    String path;
    if (newFileName.IsEmpty() || !MediaHelper::GetDocPath(layer, baseFolder.GetText(), newFileName.GetText(), path))
        return false;
    return AppendEntry(newFileName.GetText());
}

bool DocumentPanel::AddFromBrowse(const char* path)
{
    if (!path || FileExists(path) != 1)
        return false;
    String relative;
    relative.MakeRelativePath(baseFolder.GetText(), path);
    if (relative.IsEmpty() || !AppendEntry(relative.GetText()))
        return false;
    // The user's own pick may go up with the record wherever it lies.
    MediaHelper::NoteChosenFile(path);
    newFileName = relative;
    return true;
}

bool DocumentPanel::AddUrl(const char* url)
{
    String text(url ? url : "");
    if (text.FindNoCase("http") < 0)
        return false;
    if (!listText.IsEmpty() && listText.GetText()[listText.GetLength() - 1] != ';')
        listText.AppendChar(';');
    listText.Append(text.GetText());
    BuildItemList();
    Layout();
    return true;
}

void DocumentPanel::RemoveSelected()
{
    if (!itemList)
        return;
    const std::string projectId = layer ? ProjectIdOf(layer).GetText() : "";
    const std::string layerId = layer ? layer->ID.GetText() : "";
    String text;
    for (Control* c = itemList->firstChild; c; c = c->next) {
        auto* row = dynamic_cast<ItemContent*>(c);
        if (!row)
            continue;
        if (!row->marked) {
            text.Append(row->name.GetText());
            text.AppendChar(';');
        } else if (row->notDownloaded) {
            pendingDeletes.push_back({projectId, layerId, DocList::Title(row->name.GetText()),
                Cloud::MediaExtension(row->name.GetText())});
        }
    }
    listText = text;
}

bool DocumentPanel::Save(Property* cell)
{
    CallTrace trace("DocumentPanel::Save");
    if (!cell || cell->type != ValueDocument)
        return false;
    // Saved now, the record would name the files the share is renaming.
    if (sharing) {
        LogMessage(LogWarning, "Synchronization is already running!", nullptr);
        return false;
    }
    if (cell->textLimit > 0 && cell->textLimit < listText.GetLength()) {
        std::string detail = cell->label.GetText();
        detail += "(" + std::to_string(cell->textLimit) + ") - ";
        detail += Translation::Lookup("please increase its length!");
        LogMessage(LogError, "Overflow!", detail.c_str());
        return false;
    }
    cell->SetText(listText.GetText());
    // Saved: the removed rows' cloud copies may go now.
    for (const PendingDelete& d : pendingDeletes)
        StartBackground([d] {
            InstallCrashHandler();
            Cloud::DeleteMedia(d.projectId.c_str(), d.layerId.c_str(), d.guid.c_str(), d.extension.c_str());
        });
    pendingDeletes.clear();
    return true;
}

bool DocumentPanel::Browse()
{
    CallTrace trace("InputManager::InputDocPanel::Browse");
    Panel* top = this;
    while (auto* up = dynamic_cast<Panel*>(top->parent))
        top = up;
    auto* selector = new DocFileSelector(top);
    selector->owner = this;
    const char* all = ".jpg.png.pdf.doc.txt.3gp";
    if (!selector->SetUp("Documents", "Link documents", 1, baseFolder.GetText(), baseFolder.GetText(), nullptr, all,
            false, 0, false, true)) {
        delete selector;
        return false;
    }
    const char* const filters[][3] = {{"All documents", "All supported document files", all},
        {"JPG", "JPG raster files", ".jpg"}, {"PNG", "PNG raster files", ".png"}, {"PDF", "PDF documents", ".pdf"},
        {"DOC", "DOC documents", ".doc"}, {"DOCX", "DOCX documents", ".docx"}, {"TXT", "TXT text files", ".txt"},
        {"3GP", "3GP audio files", ".3gp"}};
    for (const auto& f : filters)
        selector->AddFilterSelectorItem(false, 0, f[0], f[1], f[2]);
    Panel* host = dynamic_cast<Panel*>(parent) ? static_cast<Panel*>(parent) : top;
    if (!host->Open(selector, ControlFlag::Popup, 8, 12, 0, 0)) {
        delete selector;
        return false;
    }
    return selector->OpenDriveAuth();
}

bool DocumentPanel::GetNewPath(const char* extension, String& out)
{
    CallTrace trace("DocumentPanel::GetNewPath");
    const SettingsData& settings = SettingsData::Get();
    const int folderKind = settings.attributes.MediaFolder.GetInt();
    out = baseFolder;
    if (folderKind > 1) {
        out.Append("Media");
        if (CreateFolders(out.GetText()) < 0)
            return out.Clear(), false;
        out.AppendChar('/');
    }
    if (folderKind == 3) {
        if (!layer)
            return out.Clear(), false;
        out.Append(SafeName(layer->Name.GetText()).c_str());
        if (CreateFolders(out.GetText()) < 0)
            return out.Clear(), false;
        out.AppendChar('/');
    }
    const int nameKind = settings.attributes.MediaFileName.GetInt();
    const char* mediaExpr = layer ? layer->MediaExpr.GetText() : nullptr;
    const bool byExpression = mediaExpr && *mediaExpr;
    std::string base;
    if (nameKind == 4 || byExpression) {
        if (!layer)
            return out.Clear(), false;
        if (byExpression) {
            Expression expression;
            Record& record = layer->activeRecord;
            if (expression.Evaluate(mediaExpr, record.values)) {
                base = SafeName(expression.GetResult().GetText());
            }
        }
        // An empty name never blocks a capture: it is numbered instead.
        if (base.empty())
            base = "media_1";
    } else if (nameKind == 1) {
        base = "media_1";
    } else if (nameKind == 3) {
        base = SafeName(SettingsData::CopyText(settings.CloudUser).GetText());
        base = base.empty() ? "media_1" : base + "_1";
    } else if (nameKind == 2) {
        const Platform::LocalClockTime t = Platform::ReadLocalClock();
        char name[64];
        std::snprintf(name, sizeof name, "%02d%02d%02d_%02d%02d%04d", t.year % 100, t.month, t.day, t.hour,
            t.minute, t.second * 100 + t.millisecond / 10);
        newFileName.Set(name);
        newFileName.Append(extension);
        out.Append(newFileName.GetText());
        return true;
    } else {
        return out.Clear(), false;
    }
    String name;
    if (!NewDocName::GetNewFileName(out.GetText(), extension, String(base.c_str()), name))
        return out.Clear(), false;
    newFileName = name;
    out.Append(name.GetText());
    return true;
}

bool DocumentPanel::Capture()
{
    String path;
    if (!GetNewPath(".jpg", path))
        return false;
    return CameraCapture(path.GetText());
}

bool DocumentPanel::ShareSelectedAsync()
{
    if (!layer || !itemList)
        return false;
    DocumentShare::Job job;
    job.baseFolder = baseFolder;
    job.recordId = DocumentShare::RecordId(layer, layer->activeRecord);
    job.serviceUrl = GetCore().GetWebApiUrl();
    for (Control* c = itemList->firstChild; c; c = c->next)
        if (auto* row = dynamic_cast<ItemContent*>(c)) {
            DocumentShare::Item item;
            item.text = row->name;
            item.mark = row->marked;
            job.items.push_back(item);
        }
    const std::vector<DocumentShare::Item> before = job.items;
    const uint64_t panel = serial;
    const bool started = DocumentShare::StartShare(std::move(job), [before, panel](const DocumentShare::Job& done, const String&) {
        auto found = LivePanels().find(panel);
        if (found == LivePanels().end()) {
            // Closed unsaved: the record still names the old files, so they
            // take their old names back (the service keeps its copies).
            for (size_t i = 0; i < before.size() && i < done.items.size(); ++i)
                if (CompareText(before[i].text.GetText(), done.items[i].text.GetText(), true) != 0) {
                    const std::string from = std::string(done.baseFolder.GetText()) + done.items[i].text.GetText();
                    const std::string to = std::string(done.baseFolder.GetText()) + before[i].text.GetText();
                    if (!MovePath(from.c_str(), to.c_str()))
                        LogMessage(LogWarning, "Unable to rename file!", to.c_str());
                }
            return;
        }
        DocumentPanel& self = *found->second;
        self.sharing = false;
        // Entries are replaced by text, whole, so rows rebuilt meanwhile or
        // added since still come out right.
        std::vector<std::string> entries = DocList::Split(self.listText.GetText());
        for (size_t i = 0; i < before.size() && i < done.items.size(); ++i) {
            if (CompareText(before[i].text.GetText(), done.items[i].text.GetText(), true) == 0)
                continue;
            for (std::string& e : entries)
                if (CompareText(e.c_str(), before[i].text.GetText(), true) == 0) {
                    e = done.items[i].text.GetText();
                    break;
                }
        }
        String list;
        for (const std::string& e : entries) {
            list.Append(e.c_str());
            list.AppendChar(';');
        }
        self.listText = list;
        self.BuildItemList();
        self.Layout();
        GetCore().ScheduleRedraw();
    });
    // A refused second press leaves the running share marked.
    sharing = sharing || started;
    return started;
}

bool DocumentPanel::Download(ItemContent& row)
{
    CallTrace trace("DocumentPanel::ItemContent::Click::Download");
    const char* entry = row.name.GetText();
    // Lists come from other devices too: nothing is written outside the project.
    if (!DocList::IsSafeEntry(entry)) {
        LogMessage(LogNote, "Document entry skipped", PeerText(entry).GetText());
        return false;
    }
    if (BusyFlagHeld())
        return false;
    String target;
    ResolveRelativePath(target, baseFolder.GetText(), entry);
    if (!MediaHelper::MayTransfer(target.GetText(), baseFolder.GetText())) {
        // A link out of the project.
        LogMessage(LogNote, "Document entry skipped", PeerText(entry).GetText());
        return false;
    }
    const std::string path = target.GetText();
    const std::string mediaId = DocList::Title(entry);
    const std::string projectId = ProjectIdOf(layer).GetText();
    const std::string layerId = layer->ID.GetText();
    const uint64_t serial = row.serial;
    auto madeFolder = std::make_shared<std::string>();
    const BusyWorker::Outcome started = BusyWorker::Start("Downloading document ... ", ProgressIconInfo,
        [=] {
            InstallCrashHandler();
            CallTrace trace("DocumentDownload");
            String folder;
            GetFolderOfPath(path.c_str(), folder);
            if (CreateFolders(folder.GetText()) < 0) {
                *madeFolder = folder.GetText();
                return false;
            }
            return Cloud::DownloadMedia(path.c_str(), projectId.c_str(), layerId.c_str(), mediaId.c_str());
        },
        [=](bool ok) {
            if (!madeFolder->empty()) {
                LogMessage(LogError, "Unable to create folder!", madeFolder->c_str());
                return;
            }
            auto found = LiveRows().find(serial);
            if (ok && found != LiveRows().end()) {
                found->second->detailText.Clear();
                found->second->notDownloaded = 0;
            }
            if (ok)
                ViewDocument(path.c_str());
            GetCore().ScheduleRedraw();
        });
    if (started == BusyWorker::NotStarted)
        LogMessage(LogNote, "Background task failed", "A thread could not be started.");
    return started == BusyWorker::Started;
}

// The input manager's host -------------------------------------------------------

bool DocumentInputHost::AddNewDocument(Panel* documentPanel)
{
    auto* panel = dynamic_cast<DocumentPanel*>(documentPanel);
    return panel && panel->AddNew();
}

bool DocumentInputHost::BuildDocumentItems(Panel* documentPanel)
{
    auto* panel = dynamic_cast<DocumentPanel*>(documentPanel);
    return panel && panel->BuildItemList();
}

Panel* DocumentInputHost::CreateDocumentPanel(const char* documents, Layer* layer, bool readOnly, int lengthLimit)
{
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector)
        return nullptr;
    auto* panel = new DocumentPanel;
    panel->SetDocumentPanel(documents, vector, readOnly, lengthLimit);
    return panel;
}

bool DocumentInputHost::SaveDocumentPanel(Panel* documentPanel, Property* property)
{
    auto* panel = dynamic_cast<DocumentPanel*>(documentPanel);
    return panel && panel->Save(property);
}

DocumentInputHost& GetDocumentInputHost()
{
    static DocumentInputHost host;
    return host;
}
