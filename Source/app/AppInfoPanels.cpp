#include "app/AppInfoPanels.h"

#include "app/AppUpdate.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "ui/surface/LogContents.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Seconds from the system's day count origin to the Unix epoch.
constexpr double kUnixEpoch = 62167046400.0;

// The change-log link of the information panel.
class ChangeLogLinkButton final : public Button {
public:
    bool Click(int, int) override { return OpenWebPage(url.GetText()); }
    String url;
};

Panel* NewListPanel(Panel* into, const char* name)
{
    return into->AddPanel(new Panel, 0, name, 100, true, false, false);
}

// A first panel of size 100 with its close button.
Panel* NewHeadedPanel(const char* name, int icon, const char* title, const char* second)
{
    auto* panel = new Panel;
    panel->SetIdentity(0, name, 100);
    panel->AddButton(new CloseButton, icon, title, 1, second, 0, nullptr, 0, 1);
    return panel;
}

int MessageIcon(const LogBaseEntry& entry)
{
    static const int icons[] = {1, 85, 86, 12, 45};
    if (auto* log = dynamic_cast<const LogEntry*>(&entry); log && log->kind >= 0 && log->kind <= 4)
        return icons[log->kind];
    return entry.icon;
}

String TimeText(double t)
{
    String text;
    text.SetDateTime(t, 3, DateOrder(), DateSeparator());
    return text;
}

// "Ravolin 1.2 (yy.mm.dd)".
String VersionText()
{
    String text("Ravolin ");
    text.Append(AppVersion());
    text.Append(" (");
    text.Append(GetBuildDate(false));
    text.Append(")");
    return text;
}

struct HelpTopic {
    const char* name;
    int expandedSize;
    const char* text;
};

const HelpTopic kHelpTopics[] = {
    {"Menu", 2, "To show/hide the main menu please press the Ravolin button"},
    {"Project", 3,
        "The project stores the structure of the map (layers, layer groups, attribute data, data-collection "
        "rules) and records the metadata of the current survey project (place, principal, deadline)."},
    {"Layers", 2, "Manage (create,add,remove, modify) map view elements: layergroups, layers, data tables, data fields"},
    {"Settings", 2, "Project, map, and system related settings."},
    {"View", 2,
        "Navigation on the map:\nZoom in, zoom out and zoom to the whole map with the buttons of the tool bar.\n"
        "Drag the map to pan it, pinch or turn the wheel to zoom."},
    {"Info", 2, "Get info from features in one or more positions, along a line or inside a polygon"},
    {"Survey", 2, "Start a GNSS survey into a selected vector layer"},
    {"Stakeout", 2, "Stakeout or navigate to a given position or object"},
    {"CoGo", 2, "Coordinate geometry functions\n(Intersect, Angle, Distance, Polar, Rectangular, Divide)"},
    {"GIS", 2, "GIS operations on vector layers: Vertex edit, Sampling, Generalize"},
};

const char kAuthorText[] = "Ravolin Field Software\nhttps://www.ravolin.example/\ninfo@ravolin.example\n+1 555 0100";
const char kCreditsText[] = "Design and development: the Ravolin team\nTesting: the Ravolin field crews\n"
                            "Translations: the Ravolin community";

} // namespace

void FormatUtcRow(double unixSeconds, String& out)
{
    String text;
    text.SetDateTime(unixSeconds + kUnixEpoch, 3, DateOrder(), DateSeparator());
    const std::string whole(text.GetText());
    out.Set(whole.substr(0, 16).c_str());
}

bool App::UtcContent::Draw(Canvas* target)
{
    using namespace std::chrono;
    const double now = double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
    FormatUtcRow(now, detailText);
    detailText.SetCursor(0);
    return Content::Draw(target);
}

bool App::OpenSoftwarePanel()
{
    CallTrace trace("App::OpenSoftwarePanel");
    if (!leftPanel)
        return false;
    Panel* panel = NewHeadedPanel("SoftwarePanel", 27, "Software", "Software information");
    Panel* list = NewListPanel(panel, "SoftwarePanel2");
    const struct {
        const char* name;
        const char* second;
    } rows[] = {
        {"Application", nullptr},
        {"Messages", "Show log messages"},
        {"Tasks", "Show background tasks"},
        {"EULA", "End User License Agreement"},
        {"Unit tests", "Run unit tests"},
    };
    for (const auto& r : rows) {
        auto* row = new SoftwareContent;
        row->app = this;
        list->Add(row, 0, r.name, 1);
        if (r.second) {
            row->detailText.Set(r.second);
        } else {
            row->detailText = VersionText();
            row->secondIcon = 28;
        }
    }
    leftPanel->Open(panel, 0, 0, 0, 0, 0);
    return true;
}

bool App::SoftwareContent::Click(int, int)
{
    CallTrace trace("App::SoftwareContent::Click");
    if (!app)
        return false;
    const char* n = name.GetText();
    if (CompareText(n, "Messages", false) == 0)
        return app->OpenMessagePanel();
    if (CompareText(n, "Tasks", false) == 0)
        return app->OpenProgressList();
    if (CompareText(n, "Application", false) == 0)
        return app->OpenFeatureList();
    if (CompareText(n, "Unit tests", false) == 0)
        return app->OpenUnitTestPanel();
    if (CompareText(n, "EULA", false) == 0)
        return app->OpenEulaPanel();
    return false;
}

bool App::OpenMessagePanel()
{
    CallTrace trace("App::OpenMessagePanel");
    if (!leftPanel)
        return false;
    Panel* panel = NewHeadedPanel("MessagePanel", 27, "Messages", "Log messages");
    Panel* list = NewListPanel(panel, "MessageList");
    struct Row {
        int icon;
        String title;
        String second;
    };
    std::vector<Row> rows;
    bool empty = false;
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        const int count = entries.GetCount();
        empty = count == 0;
        // The newest twenty, newest first: the oldest ones say least about now.
        for (int i = count - 1; i >= 0 && i >= count - kListedEntries; --i) {
            const LogBaseEntry* entry = entries[i];
            if (!entry || dynamic_cast<const ProgressEntry*>(entry))
                continue;
            Row row;
            row.icon = MessageIcon(*entry);
            row.title = entry->title;
            if (!entry->detail.IsEmpty()) {
                row.second.Set(Translation::Lookup(entry->detail.GetText()));
                row.second.Append("-");
            }
            row.second.Append(TimeText(entry->time).GetText());
            rows.push_back(std::move(row));
        }
    }
    if (empty)
        list->Add(new Content, 0, "No log messages", 1);
    for (Row& r : rows) {
        auto* row = new MessageContent;
        row->app = this;
        list->Add(row, r.icon, r.title.GetText(), 1);
        row->detailText = r.second;
    }
    return leftPanel->Open(panel, 0, 0, 0, 0, 0);
}

bool App::MessageContent::Click(int, int)
{
    if (!app)
        return false;
    auto* reader = new TextReaderControl;
    std::string text(Translation::Lookup(name.GetText()));
    text += "\n";
    text += detailText.GetText();
    {
        CallTrace trace("DerivedControl::TextReaderControl::SetText");
        reader->SetText(text.c_str(), 4);
    }
    auto* panel = new Panel;
    panel->AddButton(new CloseButton(1, 1), 18, "Message", 1, "", 0, nullptr, 0, 1);
    panel->Add(reader, 0, "MessageText", 100);
    return app->Open(panel, ControlFlag::Popup, 8, 3, 0, 0);
}

bool App::OpenProgressList()
{
    CallTrace trace("App::OpenProgressList");
    if (!leftPanel)
        return false;
    Panel* panel = NewHeadedPanel("ProgressPanel", 27, "Tasks", "Background Tasks");
    Panel* list = NewListPanel(panel, "ProgressList");
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        const int count = entries.GetCount();
        if (count == 0) {
            Content* none = static_cast<Content*>(list->Add(new Content, 0, "", 1));
            none->detailText.Set("No Background Tasks");
        }
        for (int i = count - 1; i >= 0 && i >= count - kListedEntries; --i) {
            auto* entry = dynamic_cast<ProgressEntry*>(entries[i]);
            if (!entry)
                continue;
            auto* row = new ProgressListContent;
            row->entry = entry;
            const std::string time(TimeText(entry->time).GetText());
            row->startTime.Set(time.size() > 8 ? time.substr(time.size() - 8).c_str() : time.c_str());
            const int64_t done = entry->current.load();
            const int64_t percent = entry->total != 0 ? done * 100 / entry->total : 0;
            list->Add(row, entry->icon, entry->title.GetText(), 1);
            row->detailText.Set(std::to_string(percent).c_str());
        }
    }
    return leftPanel->Open(panel, 0, 0, 0, 0, 0);
}

bool App::OpenEulaPanel()
{
    auto* panel = new Panel;
    panel->name.Set("EulaPanel");
    panel->AddButton(new CloseButton, 18, "EULA", 1, "End User License Agreement", 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    String path(AppFolder().GetText());
    path.Append("license.txt");
    {
        CallTrace trace("DerivedControl::TextReaderControl::LoadText");
        // A missing licence leaves the reader empty without a message.
        if (FileExists(path.GetText()) == 1)
            reader->LoadText(path.GetText());
    }
    panel->Add(reader, 0, "EulaTextReader", 100);
    return Open(panel, ControlFlag::Popup, 20, 12, 0, 0);
}

bool App::OpenHelpPanel()
{
    CallTrace trace("App::OpenHelpPanel");
    if (!leftPanel)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "Help panel", 100);
    panel->AddButton(new CloseButton, 27, "Help", 1, "", 0, nullptr, 0, 1);
    Panel* list = NewListPanel(panel, "Help");
    for (const HelpTopic& topic : kHelpTopics) {
        auto* row = new Accordion;
        list->Add(row, 0, topic.name, 1);
        row->secondIcon = 28;
        row->expandable = 1;
        row->expandedSize = topic.expandedSize;
        row->detailText.Set(topic.text);
    }
    return leftPanel->Open(panel, 0, 0, 0, 0, 0);
}

bool App::OpenFeatureList()
{
    CallTrace trace("App::OpenFeatureList");
    if (!leftPanel)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "ApplicationPanel", 100);
    panel->AddButton(new CloseButton(1, 1), 27, "Application", 1, "", 0, nullptr, 0, 1);
    Panel* list = panel->AddPanel(new Panel, 0, "ApplicationList", 100, true, false, true);
    auto* version = static_cast<Content*>(list->Add(new Content, 0, "Version", 1));
    version->detailText.Set("Ravolin ");
    version->detailText.Append(AppVersion());
    version->detailText.Append(" (");
    version->detailText.Append(GetBuildDate(true));
    version->detailText.Append(")");
    list->Add(new UtcContent, 0, "Current UTC time", 1);
    const struct {
        const char* name;
        int expanded;
        const char* text;
    } folds[] = {{"Author", 2, kAuthorText}, {"Credits", 3, kCreditsText}};
    for (const auto& f : folds) {
        auto* row = new Accordion;
        list->Add(row, 0, f.name, 1);
        row->secondIcon = 28;
        row->expandedSize = f.expanded;
        row->detailText.Set(f.text);
    }
    bool newVersion = false;
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        for (int i = 0; i < entries.GetCount() && !newVersion; ++i)
            newVersion = entries[i] && CompareText(entries[i]->title.GetText(), kNewVersionTitle, false) == 0;
    }
    if (newVersion) {
        list->AddButton(new UpdateAppButton, 79, "Update Needed", 1, "Click here to update the software", 0, nullptr,
            0, 1);
    } else {
        auto* link = new ChangeLogLinkButton;
        ChangeLogAddress("ravolin_changelog_en.txt", link->url);
        list->AddButton(link, 12, "What is new?", 1, "Changelog", 0, nullptr, 0, 1);
        auto* status = static_cast<Content*>(list->Add(new Content, 9, "Update", 1));
        status->detailText.Set(GetUpdateCheck() == UpdateCheck::UpToDate ? "You're up to date" : "Not checked");
    }
    return leftPanel->Open(panel, 0, 0, 0, 0, 0);
}
