// The pickers that are grids: icons, point symbols, line types and fills
// from the symbol tables, the colour grid with its mixer, and the palette
// list. Each is built at its first opening and kept.
#include "ui/controls/ButtonBox.h"
#include "ui/input/SymbolPickers.h"

#include <algorithm>
#include <mutex>

#include "foundation/CallTrace.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/symbols/Palette.h"
#include "gfx/symbols/SymbolLibrary.h"

using IM = InputManager;

namespace {

constexpr int kIconClose = 18;
constexpr int kIconChecked = 9;

const int kSaturation[8] = { 255, 183, 127, 95, 63, 47, 31, 15 };
const int kValue[8] = { 128, 224, 255, 255, 255, 255, 255, 255 };
const int kHue[8] = { 0, 30, 60, 120, 180, 240, 300, 360 };
const int kGreyValue[8] = { 0, 64, 96, 128, 160, 192, 224, 255 };

bool DarkStyleOn()
{
    std::lock_guard<std::recursive_mutex> lock(SettingsData::GetLock());
    return SettingsData::Get().map.DarkStyle.GetInt() == 1;
}

// Swatches show night colours in dark style, except for the input that
// picks the transparent colour, which must show the true one.
uint32_t ShownColour(const InputManager* manager, uint32_t colour)
{
    if (!DarkStyleOn())
        return colour;
    const Input* input = manager ? manager->currentInput : nullptr;
    if (input
        && (CompareText(input->name.GetText(), "Transparent color", false) == 0
            || (input->property && input->property->name == "TranColor")))
        return colour;
    NightModeColor(colour);
    return colour;
}

int SwatchInset(const Canvas& c)
{
    return (c.boxStyle >= BoxBlock ? 3 : 2) * c.spacing;
}

// A channel slider of the mixer: the mixer shows every move.
class ChannelInput : public Input {
public:
    bool Change() override
    {
        if (mixer && mixer->parent)
            mixer->Draw(nullptr);
        return true;
    }
    Control* mixer = nullptr; // not owned: a sibling
};

Panel* NewPicker(InputManager* manager, const char* pickerName, const char* listName)
{
    Panel* panel = new Panel;
    panel->name.Set(pickerName);
    panel->noScrolling = 1;
    panel->AddButton(new IM::InputCloseButton(manager), kIconClose, nullptr, 1, "", 0, nullptr, 0, 1);
    panel->AddPanel(new Panel, 0, listName, 100, true, false, false);
    return panel;
}

} // namespace

uint32_t ColorGridColour(int row, int column)
{
    if (row < 0 || row > 7 || column < 0 || column > 7)
        return 0xFF000000;
    uint32_t colour = 0xFF000000;
    uint8_t bytes[4] = { 0, 0, 0, 0xFF };
    if (row == 7)
        HsvToRgb(bytes, kHue[row], 0, kGreyValue[column]);
    else
        HsvToRgb(bytes, kHue[row], kSaturation[column], kValue[column]);
    colour = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | 0xFF000000u;
    return colour;
}

bool InputManager::BuildPicker(int kind)
{
    Panel* picker = nullptr;
    const char* childName = nullptr;
    int widthUnits = 5, heightUnits = 8;
    switch (kind) {
    case ValueIcon: {
        CallTrace branch("ValueIcon");
        if (!iconListPanel)
            iconListPanel = BuildIconList(IconTable, kIconFirst, kIconFirst + kIconRows - 1);
        picker = iconListPanel;
        childName = "IconsInput";
        heightUnits = 6;
        break;
    }
    case ValueSymbol: {
        CallTrace branch("ValueSymbol");
        if (!symbolListPanel)
            symbolListPanel = BuildIconList(
                PointSymbolTable, kPointSymbolFirst, kPointSymbolFirst + kPointSymbolRows - 1);
        picker = symbolListPanel;
        childName = "SymbolsInput";
        break;
    }
    case ValueLine: {
        CallTrace branch("ValueLine");
        if (!lineListPanel)
            lineListPanel
                = BuildIconList(LineSymbolTable, kLineSymbolFirst, kLineSymbolFirst + kLineSymbolRows - 1);
        picker = lineListPanel;
        childName = "LinesInput";
        break;
    }
    case ValueFill: {
        CallTrace branch("ValueFill");
        if (!fillListPanel)
            fillListPanel
                = BuildIconList(FillSymbolTable, kFillSymbolFirst, kFillSymbolFirst + kFillSymbolRows - 2);
        picker = fillListPanel;
        childName = "FillsInput";
        break;
    }
    case ValueColor: {
        CallTrace branch("ValueColor");
        if (!colorListPanel)
            colorListPanel = BuildColorList();
        picker = colorListPanel;
        childName = "ColorInput";
        break;
    }
    case ValuePalette: {
        CallTrace branch("ValuePalette");
        if (!paletteListPanel)
            paletteListPanel = BuildPaletteList();
        picker = paletteListPanel;
        childName = "PalettesInput";
        widthUnits = 8;
        // Scrolled to the current palette at every opening.
        if (Panel* list = picker ? dynamic_cast<Panel*>(picker->FindByName("PaletteListPanel")) : nullptr) {
            int position = 0;
            for (int i = 0; i < kPaletteCount; ++i)
                if (PaletteTable[i].id == selectedPalette)
                    position = i;
            list->scrollOffset = 0;
            list->scrollToIndex = position;
        }
        break;
    }
    default:
        return false;
    }
    if (!picker)
        return false;
    return OpenListEditor(picker, childName, ControlFlag::Popup, widthUnits, heightUnits);
}

Panel* InputManager::BuildIconList(const SymbolEntry* names, int first, int end)
{
    CallTrace trace("InputManager::BuildIconList");
    if (!names || end <= first)
        return nullptr;
    Panel* panel = NewPicker(this, "IconList", nullptr);
    Panel* list = dynamic_cast<Panel*>(panel->lastChild);
    auto addKey = [&](Panel* row, int number, int size) {
        IconKey* key = new IconKey(this);
        row->AddButton(key, number, names[number - first].name, size, "", number, &selectedSymbol, 0, 1);
    };
    auto newRow = [&] { return list->AddPanel(new Panel, 0, nullptr, 1, false, false, true); };
    if (first == kLineSymbolFirst) {
        // "None" and "Continuous" share the first row; then rows of three.
        Panel* row = newRow();
        addKey(row, first, 34);
        if (first + 1 < end)
            addKey(row, first + 1, 66);
        for (int n = first + 2; n < end; n += 3) {
            row = newRow();
            for (int k = 0; k < 3 && n + k < end; ++k)
                addKey(row, n + k, k == 0 ? 34 : 33);
        }
    } else {
        for (int n = first; n < end; n += 5) {
            Panel* row = newRow();
            for (int k = 0; k < 5 && n + k < end; ++k)
                addKey(row, n + k, 1);
        }
    }
    return panel;
}

Panel* InputManager::BuildColorList()
{
    CallTrace trace("InputManager::BuildColorList");
    Panel* panel = NewPicker(this, "ColorList", nullptr);
    Panel* list = dynamic_cast<Panel*>(panel->lastChild);
    for (int r = 0; r < 8; ++r) {
        Panel* row = list->AddPanel(new Panel, 0, nullptr, 1, false, false, true);
        for (int j = 0; j < 8; ++j)
            row->Add(new ColorKey(this, ColorGridColour(r, j)), 0, nullptr, j % 2 == 0 ? 12 : 13);
    }
    ColorMixKey* mixer = new ColorMixKey(this);
    list->Add(mixer, 0, "ColorMixKey", 1);
    for (Property* channel = &colRed; channel; channel = channel->next) {
        ChannelInput* input = new ChannelInput;
        input->mixer = mixer;
        if (!list->AddInput(input, 0, 1, channel, false, false)) {
            delete input;
            break;
        }
    }
    return panel;
}

Panel* InputManager::BuildPaletteList()
{
    CallTrace trace("InputManager::BuildPaletteList");
    Panel* panel = NewPicker(this, "PalettePanel", "PaletteListPanel");
    Panel* list = dynamic_cast<Panel*>(panel->lastChild);
    for (const Palette& palette : PaletteTable) {
        PaletteKey* key = new PaletteKey;
        key->manager = this;
        list->AddButton(key, 0, palette.name, 1, "", palette.id, &selectedPalette, 0, 1);
    }
    return panel;
}

bool InputManager::PaletteKey::Click(int, int)
{
    CallTrace trace("InputManager::PaletteKey::Click");
    if (!manager)
        return false;
    manager->selectedPalette = value;
    manager->CommitNumber(value);
    return true;
}

IM::IconKey::IconKey(InputManager* owner)
    : manager(owner)
{
}

bool IM::IconKey::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas || !manager)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, manager->selectedSymbol == value, ControlFlag::Pressed);
    const int e = BoxMargin(c);
    const int W = width - 2 * e, H = height - 2 * e;
    const int l = H * 7 / 10;
    const char* shownName = ShownText(name, flags & ControlFlag::TranslateName);
    if (!id) {
        c.DrawTextInBox(e, e, W, H, shownName, TextStyle {SlotButtonText, AlignMiddleLeft, 25, TextWrap, 0});
        c.DrawTextInBox(e, e + H / 2, W, H - H / 2, ShownText(secondText, flags & ControlFlag::TranslateText),
            TextStyle {SlotButtonText, AlignMiddleLeft, 25, TextWrap, 0});
        return true;
    }
    c.DrawIcon(e, e, W, l, id, SlotButtonText, 0);
    c.DrawTextInBox(e, e + l, W, H - l, shownName, TextStyle {SlotButtonText, AlignTopCentre, 25, TextWrap, 0});
    return true;
}

bool IM::IconKey::Click(int, int)
{
    CallTrace trace("InputManager::IconKey::Click");
    if (!manager)
        return false;
    manager->selectedSymbol = value;
    manager->CommitNumber(value);
    return true;
}

IM::ColorKey::ColorKey(InputManager* owner, uint32_t argb)
    : colour(argb)
    , manager(owner)
    , selected(owner ? &owner->selectedColor : nullptr)
{
    flags |= ControlFlag::Pressable;
}

bool IM::ColorKey::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, selected && *selected == colour, ControlFlag::Pressed);
    const int inset = SwatchInset(c);
    c.FillRect(inset, inset, width - 2 * inset, height - 2 * inset, ShownColour(manager, colour));
    return true;
}

bool IM::ColorKey::Click(int, int)
{
    CallTrace trace("InputManager::ColorKey::Click");
    if (!manager)
        return false;
    if (selected)
        *selected = colour;
    // The property keeps red in the low byte.
    const uint32_t stored = (colour & 0xFF00FF00) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    manager->CommitNumber(int(stored));
    return true;
}

IM::ColorMixKey::ColorMixKey(InputManager* owner)
    : manager(owner)
{
    flags |= ControlFlag::Pressable;
}

bool IM::ColorMixKey::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas || !manager)
        return false;
    Canvas& c = *canvas;
    const int r = std::clamp(manager->colRed.GetInt(), 0, 255);
    const int g = std::clamp(manager->colGreen.GetInt(), 0, 255);
    const int b = std::clamp(manager->colBlue.GetInt(), 0, 255);
    colour = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int side = height - 2 * m;
    if (side <= 0)
        return true;
    c.FillRect(m, m, side, side, ShownColour(manager, colour));
    String text("RGB: ");
    text.AppendInt(r);
    text.Append(" - ");
    text.AppendInt(g);
    text.Append(" - ");
    text.AppendInt(b);
    const int textX = m + side + c.spacing;
    const int textW = width - textX - m - side;
    const int size = std::min(side / 2, c.baseSize * 38 / 100);
    if (textW > 0 && size > 0
        && c.DrawTextBox(textX * 256, m * 256, textW * 256, side * 256, AlignCentre, size * 256, text.GetText()))
        c.FillPath(c.colorSlots[7], 1, 0);
    c.DrawIcon(width - m - side, m, side, side, kIconChecked, SlotContentText, 0);
    return true;
}

bool IM::ColorMixKey::Click(int, int)
{
    CallTrace trace("InputManager::ColorMixKey::Click");
    if (!manager)
        return false;
    const uint32_t r = uint32_t(std::clamp(manager->colRed.GetInt(), 0, 255));
    const uint32_t g = uint32_t(std::clamp(manager->colGreen.GetInt(), 0, 255));
    const uint32_t b = uint32_t(std::clamp(manager->colBlue.GetInt(), 0, 255));
    manager->selectedColor = 0xFF000000u | (r << 16) | (g << 8) | b;
    manager->CommitNumber(int(0xFF000000u | (b << 16) | (g << 8) | r));
    return true;
}
