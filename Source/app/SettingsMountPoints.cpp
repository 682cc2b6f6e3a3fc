// The NTRIP page's domain input and the mount-point selection window.
#include "app/Settings.h"

#include "foundation/BusyWorker.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <atomic>
#include <memory>
#include <strings.h>

namespace {

// A byte below the blank or DEL: such a text must not reach a request line.
bool HasControlCharacter(const char* text)
{
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127)
            return true;
    }
    return false;
}

void AddLine(String& out, const char* key, const char* value)
{
    if (!out.IsEmpty())
        out.Append("\n");
    out.Append(Translation::Lookup(key));
    out.Append(" : ");
    out.Append(value);
}

void AddNumber(String& out, const char* key, int n)
{
    String v;
    v.AppendInt(n);
    AddLine(out, key, v.GetText());
}

} // namespace

bool Settings::NtripDomainInput::Change()
{
    CallTrace trace("Settings::NtripDomainInput::Change");
    if (!property)
        return true;
    String text(property->GetText());
    const char* p = text.GetText();
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    if (strncasecmp(p, "http", 4) != 0) {
        String withScheme("http://");
        withScheme.Append(text.GetText());
        SettingsData::StoreText(*property, withScheme.GetText());
    }
    return true;
}

bool Settings::MountPointInput::Click(int, int)
{
    CallTrace trace("Settings::MountPointInput::Click");
    if (!parent || !owner)
        return false;
    SettingsData::SettingsNtrip& n = SettingsData::Get().ntrip;
    const String domain = SettingsData::CopyText(n.Domain);
    const int port = n.Port.GetInt();
    if (HasControlCharacter(domain.GetText()) || HasControlCharacter(SettingsData::CopyText(n.MountPoint).GetText())
        || HasControlCharacter(SettingsData::CopyText(n.UserName).GetText())) {
        LogMessage(LogWarning, "NTRIP settings are not valid!",
            "The domain, mount point or user name holds a control character.");
        return false;
    }
    Settings* settings = owner;
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    struct Answer {
        Array<NtripMountPoint> entries;
        String why;
    };
    auto answer = std::make_shared<Answer>();
    BusyWorker::Progress progress = BusyWorker::Stoppable("Loading NTRIP mount points", ProgressIconInfo);
    auto stop = progress.cancel;
    // The caster may keep the window waiting: it is asked on a worker, and
    // the window is built from its answer afterwards.
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress,
        [settings, domain, port, answer, stop] {
            if (!settings->actions)
                return false;
            return settings->actions->GetSources(domain.GetText(), port, answer->entries, answer->why, stop.get());
        },
        [settings, root, answer, stop](bool) {
            if (stop->load()) {
                LogMessage(LogWarning, "No mount point", "The mount-point list was stopped before the caster answered.");
                return;
            }
            auto* window = new Panel;
            window->SetIdentity(0, "MountPointSelectMainPanel", 100);
            window->AddButton(new CloseButton(3, 3, 1), 27, "NTRIP mount points", 1, "Settings", 0, nullptr, 0, 1);
            window->AddPanel(new MountPointSelectPanel(settings, std::move(answer->entries), answer->why), 0,
                "MountPointSelectPanel", 100, true, false, false);
            Panel* host = settings->hostPanel;
            if (!host)
                host = root ? dynamic_cast<Panel*>(root->FindByName("LeftPanel")) : nullptr;
            if (!host || !host->Open(window, 0, 0, 0, 0, 0))
                delete window;
        });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "No mount point", "Please wait while all background jobs are finished.");
    return started == BusyWorker::Started;
}

Settings::MountPointSelectPanel::MountPointSelectPanel(Settings* settings, Array<NtripMountPoint> list, const String& why)
    : owner(settings)
    , entries(std::move(list))
{
    CallTrace trace("Settings::MountPointSelectPanel::MountPointSelectPanel");
    vertical = 1;
    Panel* items = AddPanel(new Panel, 0, "ItemsPanel", 100, true, false, false);
    const String current = SettingsData::CopyText(SettingsData::Get().ntrip.MountPoint);
    if (entries.GetCount() == 0) {
        // An empty list says why, in the window and in the messages.
        String reason(why);
        if (reason.IsEmpty())
            reason.Set("The caster lists no mount point.");
        auto* row = static_cast<Content*>(items->Add(new Content, 0, "No mount point", 1));
        row->detailText.Assign(reason);
        LogMessage(LogWarning, "No mount point", reason.GetText());
    }
    if (entries.GetCount() > 1)
        entries.Sort(0, entries.GetCount() - 1, &NTRIP::CompareMountPoints);
    AccordionPanel* group = nullptr;
    String groupCountry;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const NtripMountPoint& e = entries[i];
        if (!group || strcasecmp(e.country.GetText(), groupCountry.GetText()) != 0) {
            group = new AccordionPanel;
            items->AddPanel(group, 0, e.country.GetText(), 1, true, false, true);
            group->maximumSize = 9;
            group->header->name.Assign(e.country);
            group->header->ChangeFlags(ControlFlag::TranslateName, 1);
            group->header->detailText.Set("");
            groupCountry.Assign(e.country);
        }
        auto* button = new MountPointListButton;
        button->panel = this;
        group->AddButton(button, 0, e.mountPoint.GetText(), 1, e.format.GetText(), i, &selected, 1, 1);
        button->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
        if (strcasecmp(e.mountPoint.GetText(), current.GetText()) == 0 && !current.IsEmpty()) {
            selected = i;
            group->sizeSpec = 9;
        }
    }
    auto* details = new DetailsButton;
    details->panel = this;
    AddButton(details, 40, "Details", 1, "Details of selected", 0, nullptr, 0, 1);
    auto* select = new SelectButton;
    select->panel = this;
    AddButton(select, 9, "Select", 1, "Select NTRIP source", 0, nullptr, 0, 1);
}

String Settings::MountPointSelectPanel::DetailsText() const
{
    String out;
    if (selected < 0 || selected >= entries.GetCount())
        return out;
    const NtripMountPoint& e = entries[selected];
    AddLine(out, "MountPoint", e.mountPoint.GetText());
    AddLine(out, "Identifier", e.identifier.GetText());
    AddLine(out, "Format", e.format.GetText());
    AddLine(out, "FormatDesc", e.formatDetails.GetText());
    AddNumber(out, "Carrier", e.carrier);
    AddLine(out, "NavSys", e.navSystem.GetText());
    AddLine(out, "Network", e.network.GetText());
    AddLine(out, "Country", e.country.GetText());
    String lat, lon;
    lat.AppendReal(e.latitude, 12, false);
    lon.AppendReal(e.longitude, 12, false);
    AddLine(out, "Lat", lat.GetText());
    AddLine(out, "Lon", lon.GetText());
    AddLine(out, "Nmea", Translation::Lookup(e.nmea ? "yes" : "no"));
    AddNumber(out, "Solution", e.solution);
    AddLine(out, "Generator", e.generator.GetText());
    AddLine(out, "Encryption", e.compression.GetText());
    AddNumber(out, "Auth", e.authentication);
    AddLine(out, "Fee", Translation::Lookup(e.fee ? "yes" : "no"));
    AddNumber(out, "BitRate", e.bitRate);
    return out;
}

bool Settings::MountPointSelectPanel::MountPointListButton::Click(int, int)
{
    CallTrace trace("Settings::MountPointSelectPanel::MountPointListButton::Click");
    if (!panel)
        return false;
    panel->selected = value;
    auto* reader = dynamic_cast<TextReaderControl*>(panel->FindByName("DetailsTextReader"));
    if (!reader)
        return false;
    reader->SetText(panel->DetailsText().GetText(), 4);
    reader->firstLine = 0;
    return true;
}

bool Settings::MountPointSelectPanel::DetailsButton::Click(int, int)
{
    CallTrace trace("Settings::MountPointSelectPanel::DetailsButton::Click");
    if (!panel || panel->selected < 0 || panel->selected >= panel->entries.GetCount())
        return false;
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    if (!root)
        return false;
    auto* popup = new Panel;
    popup->AddButton(new CloseButton(3, 3, 0), 27, panel->entries[panel->selected].mountPoint.GetText(), 1,
        "Details", 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    popup->Add(reader, 0, "DetailsTextReader", 100);
    reader->SetText(panel->DetailsText().GetText(), 4);
    if (!root->Open(popup, ControlFlag::Popup, 8, 10, 0, 0)) {
        delete popup;
        return false;
    }
    return true;
}

bool Settings::MountPointSelectPanel::SelectButton::Click(int, int)
{
    CallTrace trace("Settings::MountPointSelectPanel::SelectButton::Click");
    if (!panel)
        return false;
    if (panel->selected >= 0 && panel->selected < panel->entries.GetCount()) {
        const String& chosen = panel->entries[panel->selected].mountPoint;
        // A caster's name with a control character would end up in a request line.
        if (HasControlCharacter(chosen.GetText()))
            LogMessage(LogWarning, "NTRIP settings are not valid!", "The mount point holds a control character.");
        else
            SettingsData::StoreText(SettingsData::Get().ntrip.MountPoint, chosen.GetText());
    }
    Panel* window = dynamic_cast<Panel*>(panel->parent);
    if (!window)
        return false;
    return window->Destroy(true, true);
}
