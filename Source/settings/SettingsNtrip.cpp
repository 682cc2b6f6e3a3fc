#include "settings/BoardCommand.h"
#include "settings/SettingsChain.h"
#include "settings/SettingsData.h"

namespace {

struct BoardRow {
    const char* name;
    const char* label;
    const char* command;
};

const BoardRow kBoards[] = {
    {"<None>", "none", ""},
    {"TRIMBLE", "Trimble", "$PASHS,RTX,SRC,IP\r\n"},
    {"CHC", "Trimble + CHC", "$X91\r\n"},
    {"OEM7", "Novatel Oem7", "rtksource auto any\r\nsaveconfig\r\n"},
};

} // namespace

const char* NTRIP::GetBoardCommand(const char* boardType)
{
    if (!boardType)
        return "";
    for (const BoardRow& row : kBoards)
        if (CompareText(row.name, boardType, false) == 0)
            return row.command;
    return "";
}

SettingsData::SettingsNtrip::SettingsNtrip()
{
    BoardType.DefineText(ValueEnumByName, "<None>", "BoardType", "Board type",
        "Type of the GNSS board", nullptr);
    BoardCommand.DefineText(ValueString, "", "BoardCommand", "Board command",
        "Initiator command of the GNSS board", nullptr);
    Domain.DefineText(ValueString, "", "Domain", "Domain", "Domain", nullptr);
    Port.DefineInt(ValueInt, 2101, "Port", "Port", "Port", nullptr);
    UserName.DefineText(ValueString, "", "UserName", "User name", "User name", nullptr);
    Password.DefineText(ValuePassword, "", "Password", "Password", "Password", nullptr);
    MountPoint.DefineText(ValueString, "", "MountPoint", "Mount point", "Mount point", nullptr);
    ValidityInterval.DefineInt(ValueEnumByValue, 10, "ValidityInterval", "Validity interval",
        "Interval of validity (s)", nullptr);

    int value = 1;
    for (const BoardRow& row : kBoards)
        BoardType.AddEnumItem(value++, row.name, row.label, 0, nullptr);
    String itemName;
    for (int seconds : {1, 5, 10, 20, 50, 100, 150, 200, 250}) {
        itemName.Clear();
        itemName.AppendInt(seconds);
        ValidityInterval.AddEnumItem(seconds, itemName.GetText(), itemName.GetText(), 0, nullptr);
    }

    LinkChain({&BoardType, &BoardCommand, &Domain, &Port, &UserName, &Password, &MountPoint,
        &ValidityInterval});
}

void SettingsData::SettingsNtrip::ApplyBoardType()
{
    BoardCommand.SetText(NTRIP::GetBoardCommand(BoardType.GetText()));
}
