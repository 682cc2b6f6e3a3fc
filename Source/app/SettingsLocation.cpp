// Connecting and disconnecting the location source, and the receiver-link
// controls of the GNSS panel.
#include "app/Settings.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/GnssServices.h"
#include "foundation/LogWriter.h"
#include "gnss/Gnss.h"
#include "settings/BoardCommand.h"
#include "settings/SettingsData.h"
#include "foundation/BusyWorker.h"
#include "ui/controls/UiState.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

int PortSetting()
{
    Property& port = SettingsData::Get().comPort.input.COMport;
    if (port.GetKind() == ValueKind::Text)
        return std::atoi(port.GetText());
    return port.GetInt();
}

} // namespace

bool Settings::ToggleLocationSource(int source, Panel* host)
{
    CallTrace trace("Settings::ToggleLocationSource");
    if (!gnss || !actions)
        return false;
    if (gnss->connected) {
        actions->CloseNtripClient();
        UartGnssHelper& uart = UartGnssHelper::Get();
        if ((source == 11 || source == 12) && uart.handle != -1)
            uart.Close();
        gnss->connected = false;
        gnss->Reset();
        actions->ClearViewPosition();
        return true;
    }
    SettingsData& s = SettingsData::Get();
    auto start = [&](GnssSource kind, int port) {
        gnss->BeginConnection();
        gnss->Reset();
        if (!actions->StartGnssInput(kind, port))
            gnss->connected = false; // no thread runs for this connection
        return true;
    };
    switch (source) {
    case 0:
        return true;
    case 1: {
        const int port = PortSetting();
        if (port == 16)
            return start(GnssSource::Replay, 0);
        if (port == 0)
            return start(GnssSource::Geolocation, 0);
        return start(GnssSource::ComPort, port);
    }
    case 2:
        return start(GnssSource::Geolocation, 0);
    case 4: {
        String device = SettingsData::CopyText(s.extDevices.GnssBlueToothReceiver);
        if (strcasecmp(device.GetText(), "<None>") == 0) {
            if (host)
                OpenSettingsGnss(host, 0, 5);
            LogMessage(LogWarning, "Please select a Bluetooth GNSS!", nullptr);
            return false;
        }
        LogMessage(LogWarning, "Bt device cannot be opened!", device.GetText());
        gnss->connected = true;
        gnss->Reset();
        return false;
    }
    case 10:
    case 11:
        actions->Pause(1000);
        return false;
    case 12: {
        SettingsData::StoreText(s.extDevices.uartPortName, "/dev/ttyHSL1");
        UartGnssHelper& uart = UartGnssHelper::Get();
        if (uart.handle != -1)
            uart.Close();
        uart.portName.Set("/dev/ttyHSL1");
        const int rate = s.extDevices.baudRate.GetInt();
        uart.SetBaudRate(rate, rate);
        actions->Pause(1000);
        return false;
    }
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return false;
    default:
        return true;
    }
}

bool Settings::ResetBluetoothDeviceLists(int list)
{
    SettingsData& s = SettingsData::Get();
    switch (list) {
    case 0:
        s.extDevices.GnssBlueToothReceiver.FillEnum("<None>;");
        return true;
    case 1:
        s.rangeFinder.BtRangeFinder.FillEnum("<None>;");
        return true;
    default:
        return false;
    }
}

bool Settings::LocationSourceInput::Click(int x, int y)
{
    if (property)
        remembered = property->GetInt();
    return Input::Click(x, y);
}

bool Settings::LocationSourceInput::Change()
{
    if (property && owner && owner->gnss && property->GetInt() != remembered && owner->gnss->connected)
        owner->ToggleLocationSource(remembered, nullptr);
    return true;
}

bool Settings::NtripBoardTypeInput::Change()
{
    CallTrace trace("Settings::NtripBoardTypeInput::Change");
    SettingsData::SettingsNtrip& n = SettingsData::Get().ntrip;
    SettingsData::StoreText(n.BoardCommand, NTRIP::GetBoardCommand(n.BoardType.GetText()));
    return true;
}

bool Settings::SkyplotButton::Click(int, int)
{
    CallTrace trace("Settings::SkyplotButton::Click");
    return GetCore().Invoke(ShellSatellitePanel, 1, 0, nullptr);
}

bool Settings::WinComButton::Click(int, int)
{
    CallTrace trace("Settings::WinComButton::Click");
    if (value == 1) {
        if (owner)
            owner->StartPortSearch();
    } else if (value == 2 && owner && owner->actions) {
        owner->actions->InitReceiver(PortSetting());
    }
    return true;
}

bool Settings::StartPortSearch()
{
    return BusyWorker::Start(
               "Finding next port", ProgressIconInfo, [this] { return FindNextComPortAsync(), true; },
               [](bool) { GetCore().ScheduleRedraw(); })
        == BusyWorker::Started;
}

void Settings::FindNextComPortAsync()
{
    InstallCrashHandler();
    Property& setting = SettingsData::Get().comPort.input.COMport;
    const int current = PortSetting();
    const bool inRange = current >= 1 && current <= 15;
    const int first = inRange ? current + 1 : 2;
    const int stop = inRange ? current : 1;
    int p = first;
    for (;;) {
        setting.SetInt(p);
        if (actions && actions->ProbeComPort(p))
            break;
        const int next = p >= 16 ? 1 : p + 1;
        if (next == stop)
            break;
        p = next;
    }
}

int Settings::AntennaOffsetInput::OffsetIcon() const
{
    const double v = property ? property->GetReal() : 0;
    if (v > 0)
        return xAxis ? 169 : 166;
    if (v < 0)
        return xAxis ? 168 : 167;
    return 0;
}

bool Settings::AntennaOffsetInput::Draw(Canvas* canvas)
{
    id = OffsetIcon();
    return Input::Draw(canvas);
}
