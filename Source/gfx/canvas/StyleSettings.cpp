#include "gfx/canvas/StyleSettings.h"

#include "settings/SettingsData.h"

StyleSettings ReadStyleSettings()
{
    const SettingsData::SettingsUi& ui = SettingsData::Get().ui;
    StyleSettings style;
    style.colorStyle = ui.ColorStyle.GetInt();
    style.frameStyle = ui.FrameStyle.GetInt();
    style.fontStyle = ui.FontStyle.GetInt();
    return style;
}
