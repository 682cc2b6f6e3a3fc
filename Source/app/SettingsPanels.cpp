// The main settings menu, the sub-panels and the three-page GNSS panel.
#include "app/Settings.h"

#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "layers/Map.h"
#include "mapview/AntennaPanel.h"
#include "mapview/ProjectionManager.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SectionWidgets.h"

#include <strings.h>

Settings::Settings(GNSS* gnssState, Map* documentMap, SettingsActions* programActions)
    : map(documentMap)
    , gnss(gnssState)
    , actions(programActions)
{
}

bool Settings::SettingsSubPanel::Close(bool, bool)
{
    CallTrace trace("Settings::SettingsSubPanel::Close");
    if (owner && owner->gnssTabPanel && owner->gnssTabPanel->parent == this)
        owner->gnssTabPanel = nullptr;
    Panel::Close(false, true);
    return SettingsData::SaveSettings();
}

bool Settings::SettingsContent::Click(int, int)
{
    if (!owner)
        return false;
    switch (id) {
    case 39:
        owner->OpenSettingsMap();
        break;
    case 26:
        owner->OpenSettingsAttributes(owner->hostPanel);
        break;
    case 76:
        owner->OpenSettingsProjection();
        break;
    case 15:
        owner->OpenSettingsGnss(nullptr, 0, 0);
        break;
    case 95:
        owner->OpenSettingsExtDevices();
        break;
    case 19:
        owner->OpenSettingsSystem();
        break;
    case 25:
        owner->OpenSettingsUI();
        break;
    default:
        break;
    }
    return true;
}

bool Settings::GnssSubPanelTabButton::Click(int, int)
{
    if (!owner)
        return false;
    owner->selectedGnssTab = value;
    if (owner->gnssTabPanel) {
        owner->gnssTabPanel->ScrollToChild(value);
        owner->gnssTabPanel->Draw(nullptr);
    }
    if (strcasecmp(name.GetText(), "NTRIP") == 0) {
        const int source = SettingsData::Get().extDevices.locationSourceEnum.GetInt();
        if (source == 7)
            LogMessage(LogInformation, "External NTRIP!", "Please set NTRIP in the device's controller app!");
        else if (source == 5)
            LogMessage(LogInformation, "Trimble Catalyst!", "Please set NTRIP in the Trimble Mobile Manager!");
    }
    Control* root = GetRoot();
    if (root)
        root->Draw(nullptr);
    return true;
}

void Settings::AddRow(Panel* rows, Input* input, Property& property, bool translate)
{
    rows->AddInput(input, 0, 1, &property, translate, false);
}

void Settings::AddSeparator(Panel* rows, const char* text)
{
    rows->AddButton(new SeparatorButton, 0, text, 1, nullptr, 0, nullptr, 0, 1);
}

bool Settings::Open(Panel* host)
{
    CallTrace trace("Settings::Open");
    if (!host)
        return false;
    SettingsData& s = SettingsData::Get();
    Panel* menu = new Panel;
    menu->SetIdentity(0, "SettingsMainMenuPanel", 100);
    menu->AddButton(new CloseButton(3, 3, 0), 27, "Settings", 1, nullptr, 0, nullptr, 0, 1);
    Panel* list = menu->AddPanel(new Panel, 0, "Settings", 100, true, false, false);
    auto* lang = new SettingsLangInput;
    lang->owner = this;
    list->AddInput(lang, 20, 1, &s.language.LangEnum, false, false);
    static const struct {
        int id;
        const char* name;
        const char* second;
    } entries[] = {
        {39, "Map", "Quality, snapping, log"},
        {26, "Attributes", "Units, date, codepage"},
        {76, "Projection", "Find, datum, grid"},
        {15, "GNSS", "Quality, antenna"},
        {95, "Peripherals", "Laser range finder"},
        {19, "System", "Environment"},
        {25, "User interface", "FPS-indicator, interface scale, style"},
    };
    for (const auto& e : entries) {
        auto* entry = new SettingsContent;
        entry->owner = this;
        entry->detailText.Set(e.second);
        list->Add(entry, e.id, e.name, 1);
    }
    if (!host->Open(menu, 0, 0, 0, 0, 0)) {
        delete menu;
        return false;
    }
    hostPanel = host;
    return true;
}

Settings::SettingsSubPanel* Settings::NewSubPanel(const char* panelName, const char* title, int closeOption)
{
    auto* panel = new SettingsSubPanel;
    panel->owner = this;
    panel->SetIdentity(0, panelName, 100);
    panel->AddButton(new CloseButton(3, 3, closeOption), 27, title, 1, "Settings", 0, nullptr, 0, 1);
    return panel;
}

bool Settings::OpenSubPanel(SettingsSubPanel* panel, Panel* host)
{
    if (!host || !host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Settings::OpenSettingsMap()
{
    CallTrace trace("Settings::OpenSettingsMap");
    SettingsData::SettingsMap& m = SettingsData::Get().map;
    SettingsSubPanel* panel = NewSubPanel("SettingsMap panel", "Map", 1);
    Panel* rows = panel->AddPanel(new Panel, 0, "SettingsMapSubPanel", 100, true, false, false);
    AddSeparator(rows, "Draw");
    auto* snapping = new MapSnappingInput;
    snapping->owner = this;
    AddRow(rows, snapping, m.Snapping);
    auto* log = new GnssLogInput;
    log->owner = this;
    AddRow(rows, log, m.GnssLog);
    AddRow(rows, new Input, m.SmartGnssZoom);
    AddRow(rows, new Input, m.RotateView);
    AddRow(rows, new MapRenderInput, m.DarkStyle);
    auto* key = new GoogleMapsApikeyInput;
    key->owner = this;
    AddRow(rows, key, m.GoogleMapsApiKey);
    AddSeparator(rows, "Format");
    AddRow(rows, new Input, m.NewLayerTypeEnum, false);
    AddRow(rows, new Input, m.ShpFullSave);
    AddRow(rows, new Input, m.ExplodeDxfBlocks);
    AddRow(rows, new Input, m.CsvHasHeader);
    AddRow(rows, new Input, m.CsvExportDecimalsWithComma);
    OpenSubPanel(panel, hostPanel);
    return true;
}

bool Settings::OpenSettingsAttributes(Panel* host)
{
    CallTrace trace("Settings::OpenSettingsAttributes");
    if (!host)
        return false;
    SettingsData::SettingsAttributes& a = SettingsData::Get().attributes;
    SettingsSubPanel* panel = NewSubPanel("SettingsAttributesPanel", "Attributes", 1);
    Panel* rows = panel->AddPanel(new Panel, 0, "Attributes", 100, true, false, false);
    AddRow(rows, new Input, a.HeaderUnit);
    AddRow(rows, new MetricImperialInput, a.MetricImperial);
    AddRow(rows, new Input, a.LengthUnit);
    AddRow(rows, new Input, a.AreaUnit);
    AddRow(rows, new Input, a.SpeedUnit);
    AddRow(rows, new Input, a.HeaderFormat);
    AddRow(rows, new DateFormatInput, a.DateFormat);
    AddRow(rows, new CodePageInput, a.CodePage);
    AddRow(rows, new Input, a.MediaHeader);
    AddRow(rows, new Input, a.MediaFolder);
    AddRow(rows, new Input, a.MediaFileName);
    OpenSubPanel(panel, host);
    return true;
}

bool Settings::OpenSettingsSystem()
{
    CallTrace trace("Settings::OpenSettingsSystem");
    SettingsData& s = SettingsData::Get();
    SettingsSubPanel* panel = NewSubPanel("SettingsSystemPanel", "System", 1);
    Panel* rows = panel->AddPanel(new Panel, 0, "System", 100, true, false, false);
    AddRow(rows, new WorkDirInput, s.app.workDir);
    AddRow(rows, new Input, s.ui.Voices);
    AddRow(rows, new Input, s.app.desktopupdate);
    AddRow(rows, new Input, s.app.SyncMedia);
    rows->AddButton(new DeleteCacheButton, 18, "Clear data", 1, nullptr, 0, nullptr, 0, 1);
    OpenSubPanel(panel, hostPanel);
    return true;
}

bool Settings::OpenSettingsUI()
{
    CallTrace trace("Settings::OpenSettingsUI");
    SettingsData::SettingsUi& u = SettingsData::Get().ui;
    SettingsSubPanel* panel = NewSubPanel("SettingsUIPanel", "User interface", 1);
    Panel* rows = panel->AddPanel(new Panel, 0, "User interface", 100, true, false, false);
    auto* fps = new MapFPSInput;
    fps->owner = this;
    AddRow(rows, fps, u.FPS);
    AddRow(rows, new PixelSizeInput, u.PixelSize);
    AddRow(rows, new Input, u.PopUpNextInput);
    AddRow(rows, new Input, u.VertexGrip);
    AddRow(rows, new Input, u.styleHeader);
    auto* frame = new FrameStyleInput;
    frame->owner = this;
    AddRow(rows, frame, u.FrameStyle);
    auto* color = new ColorStyleInput;
    color->owner = this;
    AddRow(rows, color, u.ColorStyle);
    auto* font = new FontStyleInput;
    font->owner = this;
    AddRow(rows, font, u.FontStyle);
    OpenSubPanel(panel, hostPanel);
    return true;
}

bool Settings::OpenSettingsExtDevices()
{
    CallTrace trace("Settings::OpenSettingsExtDevices");
    SettingsData::SettingsRangeFinder& r = SettingsData::Get().rangeFinder;
    SettingsSubPanel* panel = NewSubPanel("SettingsExtDevicesPanel", "Peripherals", 1);
    Panel* rows = panel->AddPanel(new Panel, 0, "RangefinderPanel", 100, true, false, false);
    AddRow(rows, new Input, r.Rangefinder);
    AddRow(rows, new BtRangeFinderInput, r.BtRangeFinder);
    AddRow(rows, new Input, r.DeviceHeight);
    AddRow(rows, new Input, r.SignalHeight);
    OpenSubPanel(panel, hostPanel);
    return true;
}

bool Settings::OpenSettingsProjection()
{
    CallTrace trace("Settings::OpenSettingsProjection");
    if (!hostPanel || !map)
        return false;
    return OpenProjectionManager(*hostPanel, &map->projection.grid, "Settings", false);
}

namespace {

// Each COM number of both port lists with the device it opens on this
// machine, as it is when the page opens: a user sees which one is theirs.
void LabelComPorts(SettingsData::SettingsComPort& ports)
{
    Property* lists[] = {&ports.input.COMport, &ports.output.COMport};
    for (int i = 0; i < lists[0]->items.GetCount(); ++i) {
        const String label = ComPortLabel(lists[0]->items[i].value, "/dev/serial/by-id");
        for (Property* list : lists) {
            if (i < list->items.GetCount()) {
                list->items[i].name = label;
                list->items[i].label = label;
            }
        }
    }
}

} // namespace

bool Settings::OpenSettingsGnss(Panel* host, int, int scrollRow)
{
    CallTrace trace("Settings::OpenSettingsGnss");
    if (!host && !hostPanel)
        return false;
    SettingsData& s = SettingsData::Get();
    SettingsData::SettingsExtDevices& ext = s.extDevices;
    SettingsSubPanel* panel = NewSubPanel("SettingsGnssPanel", "GNSS", host ? 0 : 1);
    Panel* strip = panel->AddPanel(new Panel, 0, "SubPanel", 1, false, false, true);
    static const struct {
        int value;
        const char* name;
        int icon;
        int size;
    } tabs[] = {{0, "General", 15, 33}, {1, "COM port", 95, 33}, {2, "NTRIP", 19, 34}};
    for (const auto& t : tabs) {
        auto* tab = new GnssSubPanelTabButton;
        tab->owner = this;
        strip->AddButton(tab, t.icon, t.name, t.size, nullptr, t.value, &selectedGnssTab, 1, 1);
    }
    Panel* pages = panel->AddPanel(new Panel, 0, "TabPanel", 100, false, false, false);
    gnssTabPanel = pages;

    Panel* general = pages->AddPanel(new Panel, 0, "GeneralPanel", 100, true, false, false);
    auto* source = new LocationSourceInput;
    source->owner = this;
    AddRow(general, source, ext.locationSourceEnum);
    AddRow(general, new Input, ext.AutoConnect);
    AddSeparator(general, "Precision");
    AddRow(general, new Input, ext.Fix3d);
    AddRow(general, new Input, ext.GnssSoulution);
    AddRow(general, new Input, ext.MaxPdop);
    AddRow(general, new Input, ext.MinAccuracy);
    AddSeparator(general, "Antenna");
    AddRow(general, new AntennaRowInput, ext.SelectedAntenna);
    AddRow(general, new AntennaHeightInput, ext.AntHeight);
    AddSeparator(general, "Eccentric antenna");
    auto* offsetX = new AntennaOffsetInput;
    offsetX->xAxis = true;
    AddRow(general, offsetX, ext.AntennaOffSetLeftRight);
    auto* offsetY = new AntennaOffsetInput;
    offsetY->xAxis = false;
    AddRow(general, offsetY, ext.AntennaOffSetBackFront);
    AddSeparator(general, "Geoid file");
    auto* geoid = new GeoidFileInput;
    geoid->filter.Set(".dat.bin.gsf.ggf.geo");
    AddRow(general, geoid, ext.Geoid);
    AddRow(general, new Input, ext.geoidWgs);
    AddRow(general, new Input, ext.NmeaLog);

    LabelComPorts(s.comPort);
    Panel* com = pages->AddPanel(new Panel, 0, "ComPortPanel", 100, true, false, false);
    const SettingsData::SettingsComPort::PortSet* sets[] = {&s.comPort.input, &s.comPort.output};
    const char* titles[] = {"Read NMEA", "Send RTCM"};
    for (int k = 0; k < 2; ++k) {
        AddSeparator(com, titles[k]);
        auto& set = const_cast<SettingsData::SettingsComPort::PortSet&>(*sets[k]);
        AddRow(com, new Input, set.COMport);
        AddRow(com, new Input, set.BaudRate);
        AddRow(com, new Input, set.Parity);
        AddRow(com, new Input, set.DataBits);
        AddRow(com, new Input, set.StopBits);
    }
    AddSeparator(com, "Set");
    auto* find = new WinComButton;
    find->owner = this;
    com->AddButton(find, 0, "Find next port", 1, "Find next available communication port", 1, nullptr, 0, 1);
    auto* setup = new WinComButton;
    setup->owner = this;
    com->AddButton(setup, 0, "Setup Spectra SP60", 1, "Send initialization commands to receiver", 2, nullptr, 0, 1);

    Panel* ntripPage = pages->AddPanel(new Panel, 0, "NTRIPPanel", 100, true, false, false);
    Panel* ntrip = ntripPage->AddPanel(new Panel, 0, "NtripInputsPanel", 100, true, false, false);
    SettingsData::SettingsNtrip& n = s.ntrip;
    auto* domain = new NtripDomainInput;
    domain->owner = this;
    AddRow(ntrip, domain, n.Domain);
    AddRow(ntrip, new Input, n.Port);
    AddRow(ntrip, new Input, n.UserName);
    AddRow(ntrip, new Input, n.Password);
    auto* mount = new MountPointInput;
    mount->owner = this;
    AddRow(ntrip, mount, n.MountPoint);
    AddRow(ntrip, new Input, n.ValidityInterval);
    AddRow(ntrip, new NtripBoardTypeInput, n.BoardType);
    AddRow(ntrip, new Input, n.BoardCommand);

    if (selectedGnssTab > 2 || selectedGnssTab < 0)
        selectedGnssTab = 0;
    Panel* target = host;
    if (!host) {
        Panel* skyRow = panel->AddPanel(new Panel, 0, "SkyplotButtonPanel", 1, false, false, true);
        auto* sky = new SkyplotButton;
        sky->owner = this;
        skyRow->AddButton(sky, 15, "Sats", 100, "Open skyplot", 0, nullptr, 0, 1);
        target = hostPanel;
    }
    if (!target->Open(panel, 0, 0, 0, 0, 0)) {
        gnssTabPanel = nullptr;
        delete panel;
        return false;
    }
    pages->ScrollToChild(selectedGnssTab);
    if (scrollRow != 0) {
        Panel* page = selectedGnssTab == 1 ? com : selectedGnssTab == 2 ? ntrip : general;
        page->ScrollToChild(scrollRow);
    }
    return true;
}
