// The file selector: local folders, the top list of drives and the threads
// that run a subclass's OpenFile. The online drives are in DriveSelector.cpp.
#include "ui/files/FileSelector.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/UiState.h"
#include "foundation/BusyWorker.h"

namespace {

constexpr int kBoxChecked = kIconCheckBoxTicked;
constexpr int kBoxEmpty = kIconCheckBoxEmpty;
constexpr int kIconFolder = 41;
constexpr int kIconParent = 42;
constexpr int kIconDrive = 108;
constexpr int kIconOneDrive = 104;
// The longest path the selector builds.
constexpr int kPathLimit = 4095;

// Selectors alive now; touched only on the interface thread.
std::vector<const FileSelector*>& LiveSelectors()
{
    static std::vector<const FileSelector*> live;
    return live;
}

// The layer filters, in the order of the layer type table.
struct FilterRow {
    bool group;
    int icon;
    const char* label;
    const char* description;
    const char* extensions;
};

const FilterRow kLayerFilters[] = {
    {false, 39, "All layers", "All supported layers", nullptr},
    {true, 24, "Vector layers", "Vector layers", ""},
    {false, 24, "All vectors", "All supported vector layers", ".map.shp.strata.dxf.mif.bna.json.geojson"},
    {false, 24, "MAP", "Karvello Map", ".map"},
    {false, 24, "SHP", "ESRI Shape", ".shp"},
    {false, 24, "Strata", "Karvello Strata", ".strata"},
    {false, 24, "DXF", "Autodesk Drawing Interchange Format", ".dxf"},
    {false, 24, "MIF", "MapInfo MIF", ".mif"},
    {false, 24, "BNA", "Atlas GIS", ".bna"},
    {false, 24, "JSON", "GeoJson", ".json"},
    {true, 25, "Raster layers", "Raster layers", ""},
    {false, 25, "All rasters", "All supported raster layers", ".tif.bmp.jpg.png.ers.bil.lan.ecw.jp2.hdr"},
    {false, 25, "TIF", "Tagged Image File", ".tif"},
    {false, 25, "JPG", "JPEG file", ".jpg"},
    {false, 25, "PNG", "Portable network graphics", ".png"},
    {false, 25, "ERS", "ER-Mapper raster", ".ers"},
    {false, 25, "BIL", "ESRI raster", ".bil"},
    {false, 25, "LAN", "ERDAS raster", ".lan"},
    {false, 25, "ECW", "ER-Mapper compressed wavelet", ".ecw"},
    {false, 25, "JP2", "JP2 raster", ".jp2"},
    {false, 25, "HDR", "ENVI raster", ".hdr"},
    {true, 26, "Table layers", "Table layers", ""},
    {false, 26, "All tables", "All supported data tables", ".tab.dbf.txt.csv.crd"},
    {false, 26, "TAB", "Karvello data table file", ".tab"},
    {false, 26, "DBF", "DBase file", ".dbf"},
    {false, 26, "TXT", "Tab separated textfile", ".txt"},
    {false, 26, "CSV(Excel)", "Excel CSV File", ".csv"},
    {false, 26, "CRD", "Tab separated coordinate list - textfile", ".crd"},
};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        int more = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        ++p;
        for (int k = 0; k < more; ++k, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

String WorkingFolderSetting()
{
    return SettingsData::CopyText(SettingsData::Get().app.workDir);
}

void FormatModified(double t, String& out)
{
    // Online drives list folders without a time: they show none, not day 0.
    if (t == 0) {
        out.Clear();
        return;
    }
    FormatDateTime(t, out, 3, DateOrder(), DateSeparator());
}

void PushPieces(const char* path, Array<String>& stack)
{
    String piece;
    for (const char* p = path; *p; ++p) {
        if (*p == '/') {
            stack.Add(piece);
            piece.Clear();
        } else {
            piece.AppendChar(*p);
        }
    }
    if (!piece.IsEmpty())
        stack.Add(piece);
}

// The drives of the top list: "/", the home folder, the data root and the
// mount points, each once.
void ListTopDrives(Array<String>& out)
{
    String mounts;
    ListDrives(mounts);
    Array<String> all;
    String root("/");
    all.Add(root);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        String h(home);
        if (h.GetText()[h.GetLength() - 1] != '/')
            h.AppendChar('/');
        all.Add(h);
    }
    if (!DataRoot().IsEmpty())
        all.Add(DataRoot());
    String piece;
    for (const char* p = mounts.GetText(); *p; ++p) {
        if (*p == ';') {
            if (!piece.IsEmpty()) {
                if (piece.GetText()[piece.GetLength() - 1] != '/')
                    piece.AppendChar('/');
                all.Add(piece);
            }
            piece.Clear();
        } else {
            piece.AppendChar(*p);
        }
    }
    for (const String& d : all) {
        bool seen = false;
        for (const String& o : out)
            seen = seen || o == d;
        if (!seen)
            out.Add(d);
    }
}

Panel* FindNamedAncestor(Control* c, const char* name)
{
    for (Control* p = c ? c->parent : nullptr; p; p = p->parent)
        if (p->name == name)
            return dynamic_cast<Panel*>(p);
    return nullptr;
}

} // namespace

const char* const kAllLayerExtensions
    = ".map.shp.strata.dxf.mif.bna.json.geojson.kml.csv.txt.tif.jpg.png.ers.bil.lan.ecw.jp2.hdr";

FileSelector::FileSelector(Panel* hostPanel) : host(hostPanel)
{
    SaveFileName.DefineText(ValueString, "", "SaveFileName", "File name", "Create new file", nullptr);
    GoogleDriveCode.DefineText(
        ValueString, "", "GoogleDriveCode", "Paste the code", "Google drive authentication code", nullptr);
    DropboxCode.DefineText(ValueString, "", "DropboxCode", "Paste the code", "Dropbox authentication code", nullptr);
    OneDriveCode.DefineText(ValueString, "", "OneDriveCode", "Paste the code", "OneDrive authentication code", nullptr);
    LiveSelectors().push_back(this);
}

FileSelector::~FileSelector()
{
    auto& live = LiveSelectors();
    for (size_t k = 0; k < live.size(); ++k)
        if (live[k] == this) {
            live.erase(live.begin() + long(k));
            break;
        }
}

bool FileSelector::IsAlive(const FileSelector* selector)
{
    for (const FileSelector* s : LiveSelectors())
        if (s == selector)
            return true;
    return false;
}

bool FileSelector::MatchesFilter(const char* fileName, const char* filter)
{
    if (!filter || !filter[0])
        return true;
    const char* dot = nullptr;
    for (const char* p = fileName; *p; ++p)
        if (*p == '.')
            dot = p;
    if (!dot)
        return false;
    // Whole extensions only: ".js" is not ".json".
    for (const char* f = filter; *f;) {
        const char* end = f + 1;
        while (*end && *end != '.')
            ++end;
        const char* e = dot;
        const char* g = f;
        while (g < end && *e && Lower(*e) == Lower(*g)) {
            ++e;
            ++g;
        }
        if (g == end && !*e)
            return true;
        f = end;
    }
    return false;
}

void FileSelector::SetFolderPath(const char* path)
{
    folderNames.Clear();
    if (!path)
        return;
    if (source != SourceLocal && *path)
        ++path;
    PushPieces(path, folderNames);
}

void FileSelector::SetFolderIdPath(const char* path)
{
    folderIds.Clear();
    if (!path)
        return;
    // Local paths start at "/" here, and their ids are their names: both
    // stacks keep the same depth.
    if (*path == '/' && source != SourceLocal)
        ++path;
    PushPieces(path, folderIds);
}

void FileSelector::GetCurrentPath(String& out) const
{
    out.Clear();
    String os(OsName());
    if (os.FindNoCase("Android") >= 0)
        out.AppendChar('/');
    for (const String& n : folderNames) {
        out.Append(n.GetText());
        out.AppendChar('/');
    }
}

void FileSelector::GetListPath(String& out) const
{
    out.Clear();
    if (source != SourceLocal)
        out.AppendChar('/');
    for (const String& n : folderNames) {
        out.Append(n.GetText());
        out.AppendChar('/');
    }
}

bool FileSelector::AddFilterSelectorItem(bool isGroup, int icon, const char* label, const char* description,
    const char* extensions)
{
    FileFilter f;
    f.isGroup = isGroup ? 1 : 0;
    f.icon = icon;
    f.label.Set(label);
    f.description.Set(description);
    f.extensions.Set(extensions);
    return filters.Add(std::move(f));
}

bool FileSelector::SetUp(const char* title, const char* subtitle, int newSource, const char* startFolder,
    const char* startFolderIds, const char* root, const char* extensions, bool layerFilters, int newSaveMode,
    bool newFolderMode, bool newMultiSelect)
{
    CallTrace trace("FileSelector::SetUp");
    source = newSource;
    String start(startFolder ? startFolder : "");
    if (!start.IsEmpty() && start.GetText()[start.GetLength() - 1] != '/')
        start.AppendChar('/');
    const bool missing = FileExists(start.GetText()) != 2;
    if (missing)
        start = DataRoot();
    SetFolderPath(start.GetText());
    String ids(startFolderIds ? startFolderIds : "");
    if (!ids.IsEmpty() && ids.GetText()[ids.GetLength() - 1] != '/')
        ids.AppendChar('/');
    if (missing)
        ids = DataRoot();
    SetFolderIdPath(ids.GetText());
    rootFolder.Clear();
    if (root && root[0]) {
        String r(root);
        if (r.GetText()[r.GetLength() - 1] != '/')
            r.AppendChar('/');
        rootFolder = FileExists(r.GetText()) == 2 ? r : DataRoot();
    }
    filterText.Set(extensions ? extensions : "");
    saveMode = newSaveMode;
    folderMode = newFolderMode ? 1 : 0;
    multiSelect = newMultiSelect && saveMode != 1 && !folderMode ? 1 : 0;

    DeleteChildren();
    fileListPanel = new FileListPanel;
    fileListPanel->selector = this;

    if (RefreshList() == 0) {
        String path;
        if (source != SourceLocal)
            path.AppendChar('/');
        for (const String& n : folderNames) {
            path.Append(n.GetText());
            path.AppendChar('/');
        }
        LogMessage(LogError, Translation::Lookup("Folder does not exists!"), path.GetText());
    }

    name.Set("FileSelectorPanel");
    sizeSpec = 100;
    FileSelectorHeader* header = new FileSelectorHeader;
    header->selector = this;
    header->cancelIcon = 18;
    header->saveIcon = 9;
    header->secondText.Set(subtitle ? subtitle : "");
    Add(header, 0, title ? title : "", 1);
    if (saveMode) {
        String initial(Translation::Lookup("NewFile"));
        initial.Append(filterText.GetText());
        SaveFileName.SetText(initial.GetText());
        AddInput(new Input, 0, 1, &SaveFileName, false, false);
    }
    ParentDirButton* up = new ParentDirButton;
    up->selector = this;
    up->flags &= ~uint32_t(ControlFlag::TranslateName);
    Add(up, kIconParent, "Parent folder", 1);
    Add(fileListPanel, 0, "FilelistPanel", 100);
    if (saveMode) {
        FileSaveButton* save = new FileSaveButton;
        save->selector = this;
        Add(save, 74, "Save", 1);
    }

    filters.Clear();
    if (layerFilters) {
        for (const FilterRow& row : kLayerFilters)
            AddFilterSelectorItem(row.group, row.icon, row.label, row.description,
                row.extensions ? row.extensions : kAllLayerExtensions);
    }
    return true;
}

int FileSelector::RefreshList()
{
    if (source == SourceGoogleDrive) {
        if (!GetDriveClient().IsNetworkAvailable())
            LogMessage(LogWarning, "Google Drive", Translation::Lookup("Please check your internet connection!"));
        return 3;
    }
    // A drive folder is asked for on the worker: the window keeps drawing.
    if (source >= SourceDropbox
        && !(fetched.held && fetched.source == source
            && std::string_view(fetched.folderId.GetText()) == CurrentFolderId()))
        return StartListing();
    return ListRows();
}

const char* FileSelector::CurrentFolderId() const
{
    return folderIds.GetCount() ? folderIds[folderIds.GetCount() - 1].GetText() : "";
}

void FileSelector::KeepShown()
{
    shown.held = true;
    shown.source = source;
    shown.names = folderNames;
    shown.ids = folderIds;
}

void FileSelector::BackToShown()
{
    if (!shown.held)
        return;
    source = shown.source;
    folderNames = shown.names;
    folderIds = shown.ids;
}

int FileSelector::StartListing()
{
    // One listing at a time: the running one is left, and its completion
    // lists again for wherever the user went meanwhile.
    const uint32_t ticket = ++listingTicket;
    if (listing)
        return 4;
    // What the drive says while listing is held with the answer: a listing
    // stopped or left meanwhile ends without a word of its own.
    struct Answer {
        FetchedListing listing;
        HeldMessages messages;
    };
    auto answer = std::make_shared<Answer>();
    answer->listing.source = source;
    answer->listing.folderId.Set(CurrentFolderId());
    BusyWorker::Progress progress = BusyWorker::Stoppable("Listing the drive folder", ProgressIconInfo);
    auto stop = progress.cancel;
    FileSelector* s = this;
    listing = 1;
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress,
        [answer, stop] {
            FetchedListing& l = answer->listing;
            MessageHold hold(answer->messages);
            l.result = GetDriveClient().GetFileList(
                l.source, "", l.folderId.GetText(), l.authText, l.entries, stop.get());
            l.held = !stop->load();
            return l.result == DriveResult::Done;
        },
        [s, answer, stop, ticket](bool) {
            if (!FileSelector::IsAlive(s))
                return;
            s->listing = 0;
            FetchedListing& l = answer->listing;
            if (ticket != s->listingTicket || s->source != l.source
                || std::string_view(s->CurrentFolderId()) != l.folderId.GetText()) {
                // Left for another place: that one is listed now.
                if (s->source >= SourceDropbox)
                    s->RefreshList();
                return;
            }
            if (stop->load()) {
                s->BackToShown();
                LogMessage(LogWarning, Translation::Lookup("Folder listing stopped"),
                    Translation::Lookup("The drive folder was not listed: the rows shown are kept."));
                return;
            }
            answer->messages.Show();
            s->fetched = std::move(l);
            // The drive's own failure message is out now.
            if (s->ListRows() == 2)
                s->OpenDriveAuth();
        });
    if (started == BusyWorker::Started)
        return 4;
    listing = 0;
    BackToShown();
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, Translation::Lookup("Folder not listed"),
            Translation::Lookup("Please wait while all background jobs are finished."));
    return 0;
}

bool FileSelector::AddRow(const FolderEntry& entry, int icon, const char* second, int box, bool checkable)
{
    FileListItem* row = new FileListItem;
    row->selector = this;
    row->entry = entry;
    row->secondIcon = box;
    row->checkable = checkable ? 1 : 0;
    row->detailText.Set(second ? second : "");
    row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    fileListPanel->Add(row, icon, entry.sortName.GetText(), 1);
    return true;
}

bool FileSelector::BuildFileListPanel()
{
    return RefreshList() == 1;
}

int FileSelector::ListRows()
{
    if (!fileListPanel)
        return 0;
    Array<FolderEntry> list;
    bool signIn = false;
    if (source >= SourceDropbox) {
        // Only a listing fetched on the worker: no request here.
        FetchedListing got = std::move(fetched);
        fetched = FetchedListing {};
        const bool mine = got.held && got.source == source
            && std::string_view(got.folderId.GetText()) == CurrentFolderId();
        if (!mine || got.result == DriveResult::Failed) {
            // The rows of the place before stay, and so does its path.
            BackToShown();
            return 0;
        }
        driveAuthText = got.authText;
        signIn = got.result == DriveResult::SignIn;
        list = std::move(got.entries);
        for (FolderEntry& e : list)
            e.flags = source;
    }
    fileListPanel->DeleteChildren();
    fileListPanel->scrollOffset = 0;
    selection.Clear();

    String path;
    if (source == SourceLocal && folderIds.GetCount() > 0) {
        GetListPath(path);
        // The listing's own filter is looser (any part of the filter text);
        // it only spares the rows that could never show. The rows below
        // match whole extensions.
        const char* loose = filterText.IsEmpty() || folderMode ? nullptr : filterText.GetText();
        if (!ListFolderFiles(path.GetText(), list, loose)) {
            LogMessage(LogWarning, Translation::Lookup("The folder cannot be read"), path.GetText());
            source = SourcePlaces;
            folderNames.Clear();
            folderIds.Clear();
        }
    }
    if (source == SourcePlaces || (source == SourceLocal && folderIds.GetCount() == 0)) {
        Array<String> drives;
        ListTopDrives(drives);
        for (const String& d : drives) {
            FolderEntry e;
            e.name = d;
            e.sortName = d;
            e.folder = 1;
            e.flags = SourceLocal;
            AddRow(e, kIconDrive, d.GetText(), 0, false);
        }
        FolderEntry work;
        work.name = WorkingFolderSetting();
        work.sortName = work.name;
        work.folder = 1;
        work.flags = SourceLocal;
        FileListItem* row = new FileListItem;
        row->selector = this;
        row->entry = work;
        row->secondIcon = 0;
        row->checkable = 0;
        fileListPanel->Add(row, kIconFolder, "Working folder", 1);
        if (onlineDrives) {
            FolderEntry one;
            one.folder = 1;
            one.flags = SourceOneDrive;
            one.sortName.Set("One Drive");
            AddRow(one, kIconOneDrive, nullptr, 0, false);
        }
        LayOutAgain();
        KeepShown();
        SyncBusy() = 0;
        return 1;
    }

    GetListPath(path);
    if (signIn) {
        KeepShown();
        return 2;
    }
    if (source != SourceLocal && source < SourceDropbox)
        return 0;

    // Hidden entries, names that are not UTF-8 and paths over the limit
    // are not shown: none of them could be opened through a row.
    auto shown = [&](const FolderEntry& e) {
        const char* n = e.sortName.GetText();
        if (!n[0] || (source == SourceLocal && n[0] == '.') || !IsValidUtf8(n))
            return false;
        return path.GetLength() + e.sortName.GetLength() <= kPathLimit;
    };
    String second;
    for (FolderEntry& e : list) {
        if (!e.folder || !shown(e))
            continue;
        e.text3 = path;
        second.Clear();
        FormatModified(e.modified, second);
        AddRow(e, kIconFolder, second.GetText(), folderMode ? kBoxEmpty : 0, false);
    }
    if (!folderMode) {
        for (FolderEntry& e : list) {
            if (e.folder || !shown(e) || !MatchesFilter(e.sortName.GetText(), filterText.GetText()))
                continue;
            e.text3 = path;
            second.Clear();
            second.AppendInt64(e.size);
            second.Append(" byte -  ");
            String when;
            FormatModified(e.modified, when);
            second.Append(when.GetText());
            AddRow(e, 0, second.GetText(), saveMode == 0 && multiSelect ? kBoxEmpty : 0, true);
        }
    }
    LayOutAgain();
    KeepShown();
    SyncBusy() = 0;
    return 1;
}

void FileSelector::LayOutAgain()
{
    if (width <= 0)
        return;
    // The whole tree: the root may print or cache what it laid out.
    Control* root = GetRoot();
    if (root && root != this)
        root->Layout();
    else
        Layout();
}

bool FileSelector::GoUp()
{
    const int depth = folderIds.GetCount();
    if (source == SourcePlaces || (source == SourceLocal && depth == 0))
        return true;
    if (source >= SourceGoogleDrive && depth == 0) {
        if (!rootFolder.IsEmpty())
            return true;
        source = SourcePlaces;
        folderNames.Clear();
        folderIds.Clear();
    } else {
        String parentPath;
        GetListPath(parentPath);
        // Drop the last folder and its "/".
        parentPath.RemoveLastChar();
        while (parentPath.GetLength() > 0 && parentPath.GetText()[parentPath.GetLength() - 1] != '/')
            parentPath.RemoveLastChar();
        if (parentPath.GetLength() < rootFolder.GetLength())
            return true;
        folderNames.Remove(folderNames.GetCount() - 1, 1);
        folderIds.Remove(folderIds.GetCount() - 1, 1);
    }
    RefreshList();
    return true;
}

bool FileSelector::OpenMenu(int px, int py)
{
    if (!host)
        return false;
    if (Control* old = host->FindByName("FileSelectorMenuPanel"))
        if (Panel* p = dynamic_cast<Panel*>(old); p && p->parent == host)
            p->Destroy(false, false);
    Panel* menu = new Panel;
    menu->name.Set("FileSelectorMenuPanel");
    int rows = 0;
    auto add = [&](int kind, const char* text) {
        MenuItemContent* item = new MenuItemContent;
        item->selector = this;
        item->kind = kind;
        menu->Add(item, 0, text, 1);
        ++rows;
    };
    if (rootFolder.IsEmpty())
        add(0, "Select data source");
    if (filters.GetCount() > 0)
        add(1, "Change filter");
    if (saveMode == 0 && multiSelect)
        add(2, "Select all items");
    return host->Open(menu, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition, 4, rows, px, py);
}

bool FileSelector::OpenFilterSelectorPanel()
{
    if (!host)
        return false;
    Panel* panel = new Panel;
    panel->name.Set("FilterSelectorPanel");
    panel->sizeSpec = 100;
    filterPanel = panel;
    CloseButton* close = new CloseButton;
    panel->AddButton(close, 18, "Change filter", 1, "Select the requested filter type", 0, nullptr, 0, 1);
    Panel* types = panel->AddPanel(new Panel, 0, "FilterTypePanel", 100, true, false, false);
    AccordionPanel* section = nullptr;
    for (int i = 0; i < filters.GetCount(); ++i) {
        const FileFilter& f = filters[i];
        if (f.isGroup) {
            section = new AccordionPanel;
            if (section->header) {
                section->header->name = f.label;
                section->header->detailText = f.description;
                section->header->id = f.icon;
                section->header->flags |= 0x100;
            }
            String n("FilterTypeAccPanel");
            n.AppendInt(i);
            types->Add(section, 0, n.GetText(), 1);
            continue;
        }
        FilterListItem* item = new FilterListItem;
        item->selector = this;
        item->value = i;
        item->secondText = f.description;
        if (f.extensions == ".map")
            item->flags &= ~uint32_t(0x300);
        if (section)
            section->Add(item, f.icon, f.label.GetText(), 1);
        else
            types->Add(item, f.icon, f.label.GetText(), 1);
    }
    return host->Open(panel, ControlFlag::Popup, 5, 9, 0, 0);
}

bool FileSelector::CollectSelectedFiles()
{
    selection.Clear();
    downloadMode = 0;
    if (!fileListPanel)
        return true;
    for (Control* c = fileListPanel->firstChild; c; c = c->next) {
        FileListItem* row = dynamic_cast<FileListItem*>(c);
        if (!row || row->secondIcon != kBoxChecked)
            continue;
        // A picked folder is a target, never a download.
        if (source <= SourceLocal || folderMode) {
            selection.Add(row->entry);
        } else {
            if (DownloadBusy()) {
                LogMessage(LogWarning, Translation::Lookup("Cannot start download"),
                    Translation::Lookup("Please wait while all background jobs are finished."));
                return false;
            }
            String target, fileName;
            if (!QueueDownload(row->entry, target, fileName))
                return false;
            downloadMode = 1;
        }
        row->secondIcon = kBoxEmpty;
    }
    return true;
}

// OpenFile on the busy worker; next(ok) then runs on the interface thread,
// the flag free again (it presses on).
bool FileSelector::StartOpen(FileSelector* s, std::function<void(bool ok)> next)
{
    // The open may change the map: it starts only with the busy flag its own.
    auto said = std::make_shared<bool>(false);
    BusyWorker::Progress progress;
    progress.text = "Open";
    progress.icon = ProgressIconLayers;
    progress.prepare = [] { SyncBusy() = 1; };
    return BusyWorker::Start(progress,
               [s, said] {
                   InstallCrashHandler();
                   // The opener reports its own cause; the generic line only for a silent failure.
                   const int logged = LogEntryCount();
                   const bool ok = s->OpenFile();
                   *said = LogEntryCount() != logged;
                   return ok;
               },
               [said, next = std::move(next)](bool ok) {
                   SyncBusy() = 0;
                   if (!ok && !*said)
                       LogMessage(LogError, Translation::Lookup("Layer's loading failed!"), "");
                   next(ok);
               })
        == BusyWorker::Started;
}

// The open worker of the header: OpenFile off the interface thread, then
// the rest of the press back on it.
bool FileSelector::FileSelectorHeader::PressSave()
{
    CallTrace trace("FileSelector::FileSelectorHeader::PressSave");
    if (!selector)
        return false;
    FileSelector* s = selector;
    if (!(s->asyncOpen && opened) && !s->CollectSelectedFiles())
        return false;
    if (s->asyncOpen && !s->downloadMode) {
        if (opened)
            return s->Change();
        FileSelectorHeader* self = this;
        return StartOpen(s, [s, self](bool) {
            if (!FileSelector::IsAlive(s) || s->firstChild != self)
                return;
            self->opened = 1;
            self->PressSave();
        });
    }
    const bool opened = s->OpenFile();
    if (!opened && !s->downloadMode)
        return false;
    if (s->downloadMode) {
        if (!GetDriveClient().IsNetworkAvailable())
            LogMessage(LogWarning, Translation::Lookup("Cannot start download"),
                Translation::Lookup("Check internet connection!"));
        else if (DownloadBusy())
            LogMessage(LogWarning, Translation::Lookup("Cannot start download"),
                Translation::Lookup("Please wait while all background jobs are finished."));
        else
            StartDownloadWorker();
    }
    return s->Change();
}

bool FileSelector::StartOpenWorker(FileListItem* row, int px, int py)
{
    FileSelector* s = this;
    return StartOpen(s, [s, row, px, py](bool ok) {
        if (!ok || !FileSelector::IsAlive(s) || !s->fileListPanel)
            return;
        // The row is looked for, not read: a rebuilt list has freed it.
        bool present = false;
        for (Control* c = s->fileListPanel->firstChild; c && !present; c = c->next)
            present = c == row;
        if (!present)
            return;
        row->opened = 1;
        row->Click(px, py);
    });
}

bool FileSelector::FileListItem::Click(int px, int py)
{
    CallTrace trace("FileSelector::FileListItem::Click");
    FileSelector* s = selector;
    if (!s)
        return false;
    if (opened) {
        SyncBusy() = 0;
        return s->Change();
    }
    // The row belongs to the shown list, not to a folder still being listed.
    if (s->listing)
        s->BackToShown();
    if (s->source == SourcePlaces || (s->source == SourceLocal && s->folderIds.GetCount() == 0)) {
        s->source = entry.flags;
        if (entry.flags == 1) {
            // A top row names a folder from "/"; its path is taken as local.
            s->SetFolderPath(entry.sortName.GetText());
            s->SetFolderIdPath(entry.name.GetText());
            return s->RefreshList() == 1;
        }
        s->folderNames.Clear();
        s->folderIds.Clear();
        // Mostly the listing's completion opens the sign-in.
        if (s->RefreshList() == 2)
            return s->OpenDriveAuth();
        return true;
    }
    if (entry.folder) {
        if (s->folderMode && px > width - height) {
            s->selection.Clear();
            s->selection.Add(entry);
            s->OpenFile();
            return s->Change();
        }
        // The row goes with the rebuild: keep what it holds first.
        String shownName = entry.sortName;
        String folderId = entry.name;
        s->folderNames.Add(shownName);
        s->folderIds.Add(folderId);
        return s->RefreshList() != 0;
    }
    if (s->saveMode)
        return true;
    if (s->multiSelect && px > width - height) {
        secondIcon = secondIcon == kBoxEmpty ? kBoxChecked : kBoxEmpty;
        return true;
    }
    s->selection.Clear();
    s->selection.Add(entry);
    if (entry.flags < 2) {
        if (!s->asyncOpen) {
            s->OpenFile();
            return s->Change();
        }
        return s->StartOpenWorker(this, px, py);
    }
    // A drive file: fetched in the background into the project folder.
    if (!GetDriveClient().IsNetworkAvailable()) {
        LogMessage(LogWarning, Translation::Lookup("Cannot start download"),
            Translation::Lookup("Please check your internet connection!"));
        return s->Change();
    }
    if (DownloadBusy()) {
        LogMessage(LogWarning, Translation::Lookup("Cannot start download"),
            Translation::Lookup("Please wait while all background jobs are finished."));
        return s->Change();
    }
    String target, fileName;
    if (!s->QueueDownload(entry, target, fileName))
        return false;
    FileSelector::StartDownloadWorker();
    return s->Change();
}

bool FileSelector::FileListItem::Draw(Canvas* canvas)
{
    // The row's box is drawn as every check row draws it.
    return Content::Draw(canvas);
}

bool FileSelector::FileListPanel::Drag(int px, int py, int dx, int dy)
{
    if (selector && selector->multiSelect && !selector->folderMode)
        return CheckListPanel::Drag(px, py, dx, dy);
    return Panel::Drag(px, py, dx, dy);
}

void FileSelector::ParentDirButton::RefreshTexts()
{
    FileSelector* s = selector;
    if (!s)
        return;
    const int depth = s->folderIds.GetCount();
    if (s->source == SourcePlaces || (s->source == SourceLocal && depth == 0)) {
        id = 0;
        name.Clear();
        secondText.Set(Translation::Lookup("Please select a data source!"));
    } else if (s->source != SourceLocal && depth == 0) {
        id = kIconParent;
        name.Set(s->source == SourceDropbox   ? "Dropbox"
                : s->source == SourceOneDrive ? "One Drive"
                                              : "Google Drive");
        secondText.Set(Translation::Lookup("Please select a data source!"));
    } else {
        id = kIconParent;
        name = s->folderNames[s->folderNames.GetCount() - 1];
        s->GetListPath(secondText);
    }
}

bool FileSelector::ParentDirButton::Draw(Canvas* canvas)
{
    RefreshTexts();
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int B = c.baseSize;
    const int I = H * 7 / 10;
    const char* second = ShownText(secondText, false);
    int size = std::min({W, H - I, B * 25 / 100});
    if (size > 0 && HasShowingText(second)) {
        // The end of a long path is the part that tells where one is.
        c.DrawTextBoxTail(m * 256, (m + I + S) * 256, W * 256, (H - I) * 256, AlignBottomLeft, size * 256, second);
        c.FillPath(c.colorSlots[SlotButtonText], 1, 0);
    }
    if (id)
        c.DrawIcon(m, m, I, I, id, SlotButtonText, 0);
    const int nx = id ? m + I : m;
    size = std::min({W - 2 * I, I, B * 44 / 100});
    if (size > 0 && HasShowingText(name.GetText())) {
        c.DrawTextBoxMiddle(nx * 256, m * 256, (W - 2 * I) * 256, I * 256, AlignMiddleLeft, size * 256, name.GetText());
        c.FillPath(c.colorSlots[SlotButtonText], 1, 0);
    }
    FileSelector* s = selector;
    const bool open
        = s && s->source != SourcePlaces && !(s->source == SourceLocal && s->folderIds.GetCount() == 0);
    const bool menu = s && (s->rootFolder.IsEmpty() || s->filters.GetCount() > 0 || s->multiSelect);
    if (open && menu) {
        c.FillGradient(width - height, 0, height, height, 0x80808080, 0x80808080, 0);
        c.DrawIcon(width - height + m, m, H, H, 93, SlotButtonText, 0);
    }
    return true;
}

bool FileSelector::ParentDirButton::Click(int px, int py)
{
    CallTrace trace("FileSelector::ParentDirButton::Click");
    if (!selector)
        return false;
    if (px > width - height) {
        int ax = px, ay = py;
        for (Control* c = this; c && c != selector->host; c = c->parent) {
            ax += c->x;
            ay += c->y;
        }
        return selector->OpenMenu(ax, ay);
    }
    return selector->GoUp();
}

bool FileSelector::MenuItemContent::Draw(Canvas* canvas)
{
    if (kind == 2 && FileSelector::IsAlive(selector) && selector->fileListPanel) {
        uint8_t any = 0;
        for (Control* c = selector->fileListPanel->firstChild; c; c = c->next)
            if (auto* row = dynamic_cast<CheckContent*>(c); row && row->secondIcon == kBoxChecked)
                any = 1;
        selector->fileListPanel->anyChecked = any;
        name.Set(any ? "Deselect all" : "Select all");
    }
    return Content::Draw(canvas);
}

bool FileSelector::MenuItemContent::Click(int, int)
{
    CallTrace trace("FileSelector::MenuItemContent::Click");
    // The menu can outlive the selector that opened it.
    if (!FileSelector::IsAlive(selector))
        return false;
    FileSelector* s = selector;
    Panel* menu = dynamic_cast<Panel*>(parent);
    switch (kind) {
    case 0: {
        s->source = SourcePlaces;
        s->folderNames.Clear();
        s->folderIds.Clear();
        const bool built = s->RefreshList() == 1;
        if (menu)
            menu->Destroy(true, true);
        return built;
    }
    case 1:
        if (menu)
            menu->Destroy(false, true);
        return s->OpenFilterSelectorPanel();
    case 2: {
        if (!s->fileListPanel)
            return false;
        const int to = s->fileListPanel->anyChecked ? kBoxEmpty : kBoxChecked;
        for (Control* c = s->fileListPanel->firstChild; c; c = c->next)
            if (auto* row = dynamic_cast<CheckContent*>(c); row && row->secondIcon != 0)
                row->secondIcon = to;
        s->fileListPanel->anyChecked = to == kBoxChecked;
        return false;
    }
    default:
        return false;
    }
}

bool FileSelector::FilterListItem::Click(int, int)
{
    CallTrace trace("FileSelector::FilterListItem::Click");
    if (!FileSelector::IsAlive(selector))
        return false;
    FileSelector* s = selector;
    if (value >= 0 && value < s->filters.GetCount())
        s->filterText = s->filters[value].extensions;
    else
        s->filterText.Set(kAllLayerExtensions);
    s->RefreshList();
    Panel* panel = FindNamedAncestor(this, "FilterSelectorPanel");
    if (panel && panel == s->filterPanel)
        s->filterPanel = nullptr;
    if (panel)
        panel->Destroy(true, true);
    return true;
}

bool FileSelector::FileSaveButton::Click(int, int)
{
    if (!selector || !selector->ConfirmSave())
        return false;
    return selector->Change();
}
