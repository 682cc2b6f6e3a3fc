// The antenna height panel.
#include "mapview/AntennaPanel.h"

#include "foundation/CallTrace.h"
#include "settings/SettingsData.h"

AntennaPanel::AntennaPanel(int32_t* modeTarget, Property* antennaProperty, Property* rodProperty,
    Property* heightProperty)
    : mode(modeTarget), antenna(antennaProperty), rod(rodProperty), height(heightProperty)
{
}

void AntennaPanel::ComputeHeight()
{
    l1Offset = l2Offset = 0;
    double rodHeight = rod ? rod->GetReal() : 0;
    antennaHeight = rodHeight;
    const AntInfo* found = nullptr;
    if (antenna) {
        String itemName;
        int value = antenna->GetInt();
        if (antenna->FindEnumValue(value) >= 0) {
            antenna->GetEnumNameByValue(value, itemName);
            for (const AntInfo& a : SettingsData::Get().extDevices.antennas) {
                if (a.AntNumber == itemName) {
                    found = &a;
                    break;
                }
            }
        }
    }
    int m = mode ? *mode : 0;
    if (!found || m == 0)
        return;
    l1Offset = found->L1Offset;
    l2Offset = found->L2Offset;
    if (m == 1)
        antennaHeight = l1Offset / 1000 + rodHeight;
    else if (m == 2)
        antennaHeight = (l1Offset + l2Offset) / 2000 + rodHeight;
}

void AntennaPanel::ShowParts(bool relayout)
{
    bool chosen = antenna && antenna->GetInt() != 0;
    Control* sub = FindByName("AntInfoSubPanel");
    if (sub) {
        sub->ChangeFlags(ControlFlag::Hidden, chosen ? 0 : 1);
        if (sub->next)
            sub->next->ChangeFlags(ControlFlag::Hidden, chosen ? 1 : 0);
    }
    if (relayout)
        Layout();
}

bool AntennaPanel::BuildPanel()
{
    CallTrace trace("Settings::SelectAntInfoPanel::BuildPanel");
    if (!mode || !antenna || !rod || !height)
        return false;
    ComputeHeight();
    auto* header = new AntHeaderButton(this);
    AddButton(header, 0, "Antenna Height", 1, "External GNSS antenna", 0, nullptr, 0, 1);
    header->cancelIcon = 18;
    header->saveIcon = 9;

    auto* choice = new AntInfoInput(this);
    AddInput(choice, 0, 1, antenna, false, false);

    Panel* sub = AddPanel(new Panel, 0, "AntInfoSubPanel", 100, true, false, false);
    sub->flags |= ControlFlag::Vertical;
    Panel* modes = sub->AddPanel(new Panel, 0, "AntModePanel", 1, false, false, true);
    auto* l1 = new AntModeButton(this);
    modes->AddButton(l1, 97, "L1", 50, "L1 mode", 1, nullptr, 0, 1);
    auto* l2 = new AntModeButton(this);
    modes->AddButton(l2, 96, "L2", 50, "", 2, nullptr, 0, 1);
    for (const char* label : {"L1 offset", "L2 offset"}) {
        auto* line = new AntInfoContent(this);
        sub->Add(line, 0, label, 1);
    }
    auto* rodInput = new AntInfoInput(this);
    sub->AddInput(rodInput, 0, 1, rod, true, false);
    auto* result = new AntInfoContent(this);
    sub->Add(result, 0, "Antenna height", 1);

    auto* direct = new AntennaHeightInput(rod);
    AddInput(direct, 0, 1, height, true, false);
    ShowParts(false);
    return true;
}

bool AntennaPanel::AntHeaderButton::PressSave()
{
    CallTrace trace("Settings::SelectAntInfoPanel::AntHeaderButton::PressSave");
    if (!panel)
        return false;
    panel->ComputeHeight();
    if (panel->antenna->GetInt() != 0)
        panel->height->SetReal(panel->antennaHeight);
    if (!panel->parent)
        return true;
    return panel->Destroy(false, true);
}

bool AntennaPanel::AntInfoInput::Change()
{
    if (!panel)
        return true;
    panel->ComputeHeight();
    panel->ShowParts(true);
    return true;
}

bool AntennaPanel::AntModeButton::Draw(Canvas* canvas)
{
    if (panel && panel->mode && *panel->mode == value)
        flags |= ControlFlag::Selected;
    else
        flags &= ~ControlFlag::Selected;
    return Button::Draw(canvas);
}

bool AntennaPanel::AntModeButton::Click(int, int)
{
    if (!panel || !panel->mode)
        return false;
    *panel->mode = value;
    panel->ComputeHeight();
    if (panel->parent)
        panel->Draw(nullptr);
    return true;
}

void AntennaPanel::AntInfoContent::FillValue()
{
    detailText.Clear();
    if (!panel)
        return;
    const char* label = name.GetText();
    while (*label == ' ' || *label == '\t')
        ++label;
    String text(label);
    if (text.FindNoCase("L1") == 0) {
        detailText.AppendInt(TruncateToInt(panel->l1Offset));
        detailText.Append(" mm");
    } else if (text.FindNoCase("L2") == 0) {
        detailText.AppendInt(TruncateToInt(panel->l2Offset));
        detailText.Append(" mm");
    } else if (name == "Antenna height") {
        detailText.AppendReal(panel->antennaHeight, 3, true);
        detailText.Append(" m");
    }
}

bool AntennaPanel::AntInfoContent::Draw(Canvas* canvas)
{
    FillValue();
    return Content::Draw(canvas);
}

bool AntennaHeightInput::Change()
{
    Property* rodHeight = rod ? rod : &SettingsData::Get().extDevices.RodHeight;
    if (property && property->GetReal() < rodHeight->GetReal())
        rodHeight->SetReal(0);
    return true;
}

bool AntennaRowInput::Click(int, int)
{
    OpenAntennaPanel(*this);
    return true;
}

bool OpenAntennaPanel(Control& from)
{
    CallTrace trace("Settings::AntInfoInput::Click");
    Control* root = from.GetRoot();
    auto* left = dynamic_cast<Panel*>(root ? root->FindByName("LeftPanel") : nullptr);
    if (!left)
        return false;
    SettingsData::SettingsExtDevices& gnss = SettingsData::Get().extDevices;
    auto* panel = new AntennaPanel(&gnss.GnssAntMode, &gnss.SelectedAntenna, &gnss.RodHeight, &gnss.AntHeight);
    panel->vertical = 1;
    panel->flags |= ControlFlag::Vertical;
    if (!panel->BuildPanel()) {
        delete panel;
        return false;
    }
    panel->SetIdentity(0, "AntInfoPanel", 100);
    if (!left->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}
