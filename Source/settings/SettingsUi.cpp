#include "settings/SettingsData.h"

namespace {

struct ItemRow {
    int value;
    const char* name;
    const char* label;
};

template <size_t N>
void AddItems(Property& p, const ItemRow (&rows)[N])
{
    for (const ItemRow& row : rows)
        p.AddEnumItem(row.value, row.name, row.label, 0, nullptr);
}

const ItemRow kVoices[] = {
    {2, "Warning + info", "Warning + information voices"},
    {1, "Warning", "Warning voices only"},
    {0, "None", "Do not use voices"},
};

const ItemRow kFrameStyles[] = {
    {0, "Flat", "Default minimal style"},
    {1, "Bands", "Controls with lower bands"},
    {2, "Gradient", "Gradient shaded controls"},
    {3, "Block", "Separated block controls"},
    {4, "Outlined", "Separated and outlined controls"},
    {5, "Rounded", "Separated and rounded controls"},
};

const ItemRow kColorStyles[] = {
    {0, "Blue-orange", "Dark blue, orange, white style"},
    {1, "Light", "Light grey, white style"},
    {2, "Dark", "Black, dark grey style"},
    {3, "Earth", "Blue, green, white style"},
    {4, "Grey-orange", "Dark grey, orange, white style"},
    {5, "Dark-blue", "Dark blue style"},
};

const ItemRow kFontStyles[] = {
    {0, "Amble", "Amble sans regular font"},
    {1, "Cantarell", "Cantarell regular font"},
    {2, "Corbel", "Corbel font for Windows systems"},
    {3, "Lora", "Lora serif regular font"},
    {4, "Montserrat", "Montserrat regular font"},
    {5, "Noto Sans", "Noto Sans regular font"},
    {6, "Noto Serif", "Noto Serif regular font"},
    {7, "OpenSans", "OpenSans regular font"},
    {8, "Roboto", "Roboto sans regular font"},
    {9, "RobotoCondensed", "Roboto condensed regular font"},
};

const ItemRow kSearchButtons[] = {
    {0, "Beide anzeigen", ""},
    {2, "ZEV Suche ausblenden", ""},
};

} // namespace

SettingsData::SettingsUi::SettingsUi()
{
    androidInput.DefineInt(ValueBool, 0, "androidInput", "Use Android keyboard",
        "Use Android keyboard", nullptr);
    FPS.DefineInt(ValueBool, 0, "FPS", "FPS indicator", "Show FramePerSec indicator", nullptr);
    PixelSize.DefineReal(ValueRange, 100, "PixelSize", "Interface scale (%)",
        "Size factor for the user interface", nullptr);
    PixelSize.minimum = 50;
    PixelSize.maximum = 200;
    PixelSize.step = 5;
    PopUpNextInput.DefineInt(ValueBool, 1, "PopUpNextInput", "Pop up next field input",
        "Pop up next field input", nullptr);
    VertexGrip.DefineInt(ValueBool, 0, "VertexGrip", "Vertex gripper",
        "Use gripper during vertex edition", nullptr);
    Voices.DefineInt(ValueEnumByValue, 2, "Voices", "Voice messages", "", nullptr);
    styleHeader.DefineInt(ValueHeader, 0, "styleHeader", "Style", "", nullptr);
    FrameStyle.DefineInt(ValueEnumByValue, 0, "FrameStyle", "Frame style",
        "UI control element style", nullptr);
    ColorStyle.DefineInt(ValueEnumByValue, 0, "ColorStyle", "Color style", "UI color style",
        nullptr);
    FontStyle.DefineInt(ValueEnumByValue, 5, "FontStyle", "Font style", "UI font selection",
        nullptr);
    sftExprButtonHide.DefineInt(ValueEnumByValue, 0, "sftExprButtonHide",
        "Funktionen f\xC3\xBCr Spezialsuche ausblenden", "", nullptr);

    AddItems(Voices, kVoices);
    AddItems(FrameStyle, kFrameStyles);
    AddItems(ColorStyle, kColorStyles);
    AddItems(FontStyle, kFontStyles);
    AddItems(sftExprButtonHide, kSearchButtons);
}

bool SettingsData::SettingsUi::ShouldSpeak(int level) const
{
    return level > 0 && Voices.GetInt() >= level;
}
