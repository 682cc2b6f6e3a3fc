#include "settings/BoardCommand.h"
#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SettingsTest;

using Names = std::vector<std::string>;

TEST(GnssSettings, FreshGroup)
{
    SettingsData::SettingsExtDevices g;
    EXPECT_EQ(g.GnssSoulution.GetInt(), 1);
    EXPECT_EQ(g.MaxPdop.GetReal(), 4.0);
    EXPECT_EQ(g.MinAccuracy.GetReal(), 5.0);
    EXPECT_EQ(g.MinAccuracy.decimals, 2);
    EXPECT_EQ(g.RodHeight.GetReal(), 1.3);
    EXPECT_EQ(g.AntHeight.GetReal(), 0.0);
    EXPECT_EQ(g.locationSourceEnum.GetInt(), 0);
    EXPECT_EQ(g.baudRate.GetInt(), 9600);
    EXPECT_EQ(TextOf(g.uartPortName), "/dev/ttyMT1");
    EXPECT_EQ(TextOf(g.Geoid), "");
    EXPECT_EQ(g.Geoid.type, ValueFilePath);
    EXPECT_EQ(g.NmeaLog.GetInt(), 0);
    EXPECT_EQ(g.GnssAntMode, 0);
    for (int usb : {g.UsbReadInterFace, g.UsbReadEndPoint, g.UsbWriteInterFace, g.UsbWriteEndPoint})
        EXPECT_EQ(usb, -1);
    EXPECT_EQ(g.SelectedAntenna.GetInt(), 0);
    EXPECT_EQ(g.SelectedAntenna.GetEnumCount(), 0);
    EXPECT_EQ(g.antennas.GetCount(), 0);
    // A bare text without name or label; its text must survive the text
    // form the settings file reads and writes.
    EXPECT_EQ(TextOf(g.GnssBlueToothReceiver), "");
    EXPECT_TRUE(g.GnssBlueToothReceiver.name.IsEmpty());
    EXPECT_TRUE(g.GnssBlueToothReceiver.label.IsEmpty());
    g.GnssBlueToothReceiver.SetText("GNSS-BT receiver");
    EXPECT_EQ(TextOf(g.GnssBlueToothReceiver), "GNSS-BT receiver");

    EXPECT_EQ(ChainNames(&g.Fix3d), (Names{"Fix3d", "GnssSoulution", "MaxPdop", "MinAccuracy",
                                         "SelectedAntenna", "AntHeight", "RodHeight", "Geoid"}));
    EXPECT_EQ(ChainNames(&g.locationSourceEnum), (Names{"locationSourceEnum", "AutoConnect"}));
    for (const Property* p : {&g.geoidWgs, &g.baudRate, &g.uartPortName, &g.NmeaLog,
             &g.AntennaOffSetLeftRight, &g.AntennaOffSetBackFront})
        EXPECT_EQ(p->next, nullptr) << p->name.GetText();

    EXPECT_EQ(ItemsOf(g.GnssSoulution), (std::vector<Item>{
        {1, "Auton. or better", "Autonomous or better"}, {2, "DGNSS or better", "DGNSS or better"},
        {5, "Fixed or float RTK", "Fixed or float RTK"}, {4, "Fixed RTK only", "Fixed RTK only"}}));
    EXPECT_EQ(ItemValues(g.locationSourceEnum), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ItemValues(g.baudRate), (std::vector<int>{9600, 19200, 38400, 57600, 115200, 230400}));
    String name;
    EXPECT_STREQ(g.baudRate.GetEnumNameByValue(230400, name).GetText(), "230400");
}

TEST(ComPortSettings, TwoIndependentChainedSets)
{
    SettingsData::SettingsComPort ports;
    for (auto* set : {&ports.input, &ports.output}) {
        EXPECT_EQ(set->COMport.GetInt(), 1);
        EXPECT_EQ(set->BaudRate.GetInt(), 9600);
        EXPECT_EQ(set->Parity.GetInt(), 0);
        EXPECT_EQ(set->DataBits.GetInt(), 1);
        EXPECT_EQ(set->StopBits.GetInt(), 0);
        EXPECT_EQ(set->COMport.GetEnumCount(), 32);
        String name;
        EXPECT_STREQ(set->COMport.GetEnumNameByValue(32, name).GetText(), "COM32");
        EXPECT_EQ(ItemValues(set->BaudRate), (std::vector<int>{1200, 2400, 4800, 9600, 14400,
                                                  19200, 38400, 56000, 57600, 115200}));
        EXPECT_EQ(ItemsOf(set->Parity)[4], (Item{4, "Space parity", "Space parity"}));
        EXPECT_EQ(ItemsOf(set->DataBits), (std::vector<Item>{{0, "7 bits", "7 bits"}, {1, "8 bits", "8 bits"}}));
        EXPECT_EQ(ItemsOf(set->StopBits)[1], (Item{1, "1.5 stopbits", "1.5 stopbits"}));
    }
    // Walking the output chain stays within the output set.
    std::vector<const Property*> walked;
    for (const Property* p = &ports.output.COMport; p && walked.size() < 10; p = p->next)
        walked.push_back(p);
    EXPECT_EQ(walked, (std::vector<const Property*>{&ports.output.COMport, &ports.output.BaudRate,
                          &ports.output.Parity, &ports.output.DataBits, &ports.output.StopBits}));
    ports.output.BaudRate.SetInt(115200);
    EXPECT_EQ(ports.input.BaudRate.GetInt(), 9600);
    // A rate outside the items is kept.
    ports.input.BaudRate.SetText("250000");
    EXPECT_EQ(ports.input.BaudRate.GetInt(), 250000);
}

TEST(NtripSettings, FreshGroupAndBoardCommands)
{
    SettingsData::SettingsNtrip n;
    EXPECT_EQ(n.Port.GetInt(), 2101);
    EXPECT_EQ(n.ValidityInterval.GetInt(), 10);
    EXPECT_EQ(TextOf(n.BoardType), "<None>");
    EXPECT_EQ(n.BoardType.type, ValueEnumByName);
    EXPECT_EQ(n.Password.type, ValuePassword);
    for (const Property* p : {&n.BoardCommand, &n.Domain, &n.UserName, &n.Password, &n.MountPoint})
        EXPECT_EQ(TextOf(*p), "") << p->name.GetText();
    EXPECT_EQ(ChainNames(&n.BoardType), (Names{"BoardType", "BoardCommand", "Domain", "Port",
                                             "UserName", "Password", "MountPoint", "ValidityInterval"}));
    std::vector<std::string> boardNames, boardLabels;
    for (const Item& i : ItemsOf(n.BoardType)) {
        boardNames.push_back(i.name);
        boardLabels.push_back(i.label);
    }
    EXPECT_EQ(boardNames, (Names{"<None>", "TRIMBLE", "CHC", "OEM7"}));
    EXPECT_EQ(boardLabels, (Names{"none", "Trimble", "Trimble + CHC", "Novatel Oem7"}));
    EXPECT_EQ(ItemValues(n.ValidityInterval), (std::vector<int>{1, 5, 10, 20, 50, 100, 150, 200, 250}));

    const struct {
        const char* board;
        const char* command;
    } cases[] = {
        {"TRIMBLE", "$PASHS,RTX,SRC,IP\r\n"},
        {"trimble", "$PASHS,RTX,SRC,IP\r\n"},
        {"Chc", "$X91\r\n"},
        {"oem7", "rtksource auto any\r\nsaveconfig\r\n"},
        {"<None>", ""},
        {"OEM6", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(NTRIP::GetBoardCommand(c.board), c.command) << (c.board ? c.board : "null");

    // A hand-edited command lasts until the board type is applied again;
    // an unknown board name is kept and gives no command.
    n.BoardType.SetText("oem7");
    n.ApplyBoardType();
    EXPECT_EQ(TextOf(n.BoardCommand), "rtksource auto any\r\nsaveconfig\r\n");
    n.BoardCommand.SetText("my command");
    n.ApplyBoardType();
    EXPECT_EQ(TextOf(n.BoardCommand), "rtksource auto any\r\nsaveconfig\r\n");
    n.BoardType.SetText("Septentrio");
    n.ApplyBoardType();
    EXPECT_EQ(TextOf(n.BoardType), "Septentrio");
    EXPECT_EQ(TextOf(n.BoardCommand), "");
}
