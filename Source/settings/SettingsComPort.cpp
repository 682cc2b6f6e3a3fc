#include "settings/SettingsChain.h"
#include "settings/SettingsData.h"

namespace {

void BuildPortSet(SettingsData::SettingsComPort::PortSet& set)
{
    set.COMport.DefineInt(ValueEnumByValue, 1, "COMport", "COM port", "Number of COM port",
        nullptr);
    set.BaudRate.DefineInt(ValueEnumByValue, 9600, "BaudRate", "Baudrate", "Speed of connection",
        nullptr);
    set.Parity.DefineInt(ValueEnumByValue, 0, "Parity", "Parity", "Parity of COM port", nullptr);
    set.DataBits.DefineInt(ValueEnumByValue, 1, "DataBits", "Databits", "Databits of COM port",
        nullptr);
    set.StopBits.DefineInt(ValueEnumByValue, 0, "StopBits", "Stopbits", "Stopbits of COM port",
        nullptr);

    String itemName;
    for (int port = 1; port <= 32; ++port) {
        itemName.Set("COM");
        itemName.AppendInt(port);
        set.COMport.AddEnumItem(port, itemName.GetText(), itemName.GetText(), 0, nullptr);
    }
    for (int rate : {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200}) {
        itemName.Clear();
        itemName.AppendInt(rate);
        set.BaudRate.AddEnumItem(rate, itemName.GetText(), itemName.GetText(), 0, nullptr);
    }
    static const char* const parities[] = {"None", "Odd parity", "Even parity", "Mark parity",
        "Space parity"};
    for (int k = 0; k < 5; ++k)
        set.Parity.AddEnumItem(k, parities[k], parities[k], 0, nullptr);
    set.DataBits.AddEnumItem(0, "7 bits", "7 bits", 0, nullptr);
    set.DataBits.AddEnumItem(1, "8 bits", "8 bits", 0, nullptr);
    static const char* const stopBits[] = {"1 stopbit", "1.5 stopbits", "2 stopbits"};
    for (int k = 0; k < 3; ++k)
        set.StopBits.AddEnumItem(k, stopBits[k], stopBits[k], 0, nullptr);

    LinkChain({&set.COMport, &set.BaudRate, &set.Parity, &set.DataBits, &set.StopBits});
}

} // namespace

SettingsData::SettingsComPort::SettingsComPort()
{
    BuildPortSet(input);
    BuildPortSet(output);
}
