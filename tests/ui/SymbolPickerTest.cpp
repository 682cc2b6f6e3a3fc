// The grid pickers through the input manager: icons, point symbols, line
// types, fills, the colour grid with its mixer and the palette list.
#include <string>

#include "ControlHarness.h"
#include "PickerFixture.h"
#include "ui/input/SymbolPickers.h"
#include "gfx/symbols/Palette.h"

namespace {

using IM = InputManager;

class Pickers : public PickerTest {
protected:
    CountingInput* Define(Property& p, int kind, int value, const char* label = "Pick")
    {
        p.DefineInt(kind, value, "Pick", label, "Pick description", nullptr);
        return AddInput(p);
    }
    // The key of the open grid whose value is number.
    Control* KeyOf(int number)
    {
        Panel* editor = dynamic_cast<Panel*>(manager().openPanel->firstChild);
        return editor
            ? editor->lastChild ? dynamic_cast<Panel*>(editor->lastChild)->FindByValue(number) : nullptr
            : nullptr;
    }
    bool Pressed(Control* key)
    {
        // The pressed look comes from the selection, not from the flags.
        return key && key->Draw(nullptr) && ShownPressed(key);
    }
    bool ShownPressed(Control* key)
    {
        if (IM::IconKey* k = dynamic_cast<IM::IconKey*>(key))
            return manager().selectedSymbol == k->value;
        if (IM::ColorKey* k = dynamic_cast<IM::ColorKey*>(key))
            return manager().selectedColor == k->colour;
        return false;
    }
};

TEST_F(Pickers, EachKindOpensItsGridAndStoresTheTappedEntry)
{
    struct Case {
        int kind;
        int current;
        const char* child;
        int width, height;
        int firstKey, lastKey, tap;
    } cases[] = {
        { ValueIcon, 18, "IconsInput", 5, 6, 0, 179, 7 },
        { ValueSymbol, 1001, "SymbolsInput", 5, 8, 1000, 1191, 1005 },
        { ValueLine, 2001, "LinesInput", 5, 8, 2000, 2029, 2003 },
        { ValueFill, 3001, "FillsInput", 5, 8, 3000, 3062, 3002 },
    };
    for (const Case& k : cases) {
        Property p;
        CountingInput* input = Define(p, k.kind, k.current);
        ASSERT_TRUE(Open(input)) << k.child;
        IM::InputPanel* panel = manager().openPanel;
        EXPECT_STREQ(panel->firstChild->name.GetText(), k.child);
        EXPECT_EQ(panel->sizeSpec, (k.width << 8) + k.height);
        EXPECT_EQ(manager().selectedSymbol, k.current);
        EXPECT_NE(KeyOf(k.firstKey), nullptr) << k.child;
        EXPECT_NE(KeyOf(k.lastKey), nullptr) << k.child;
        EXPECT_EQ(KeyOf(k.lastKey + 1), nullptr) << k.child;
        Panel* grid = dynamic_cast<Panel*>(panel->firstChild);
        Control* reused = grid;
        Tap(KeyOf(k.tap));
        EXPECT_FALSE(EditorOpen());
        EXPECT_EQ(p.GetInt(), k.tap);
        EXPECT_EQ(input->changes, 1);
        // The second opening shows the same grid with the new entry current.
        ASSERT_TRUE(Open(input));
        EXPECT_EQ(manager().openPanel->firstChild, reused);
        EXPECT_EQ(manager().selectedSymbol, k.tap);
        Tap(manager().openPanel->FindByName("Pick"));
        EXPECT_EQ(input->cancels, 1);
        page->DeleteChildren();
    }

    // Line types: "None" and the wider "Continuous" alone in the first row,
    // then three to a row, the last one alone.
    Property line;
    ASSERT_TRUE(Open(Define(line, ValueLine, 0)));
    Control* none = KeyOf(2000);
    Control* continuous = KeyOf(2001);
    ASSERT_TRUE(none && continuous);
    EXPECT_EQ(none->parent, continuous->parent);
    EXPECT_GT(continuous->width, none->width);
    EXPECT_EQ(continuous->next, nullptr);
    EXPECT_EQ(KeyOf(2029)->parent->parent, none->parent->parent);
    EXPECT_EQ(dynamic_cast<Panel*>(KeyOf(2029)->parent)->firstChild, KeyOf(2029));

    // A text kind gets the number as its text.
    Property text;
    text.DefineText(ValueString, "", "T", "T", "T", nullptr);
    text.SetType(ValueString);
    CountingInput* probe = new CountingInput;
    page->AddInput(probe, 0, 1, &text, false, false);
    manager().currentInput = probe;
    manager().CommitNumber(1005);
    EXPECT_STREQ(text.GetText(), "1005");
}

TEST_F(Pickers, ColourGridMixerAndStoredByteOrder)
{
    EXPECT_EQ(ColorGridColour(7, 0), 0xFF000000u);
    EXPECT_EQ(ColorGridColour(7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(ColorGridColour(0, 0), 0xFF800000u) << "full saturation, value 128";
    EXPECT_EQ(ColorGridColour(5, 0), 0xFF000080u) << "hue 240 is blue";

    Property p;
    // Green with full alpha, red in the low byte of the stored form.
    CountingInput* input = Define(p, ValueColor, int(0xFF00FF00u));
    ASSERT_TRUE(Open(input));
    EXPECT_STREQ(manager().openPanel->firstChild->name.GetText(), "ColorInput");
    EXPECT_EQ(manager().openPanel->sizeSpec, (5 << 8) + 8);
    EXPECT_EQ(manager().selectedColor, 0xFF00FF00u);
    EXPECT_EQ(manager().colGreen.GetInt(), 255);
    Panel* list = dynamic_cast<Panel*>(dynamic_cast<Panel*>(manager().openPanel->firstChild)->lastChild);
    ASSERT_NE(list, nullptr);
    int rows = 0, keys = 0, highlighted = 0;
    IM::ColorKey* red = nullptr;
    for (Control* r = list->firstChild; r; r = r->next) {
        Panel* row = dynamic_cast<Panel*>(r);
        if (!row)
            continue;
        ++rows;
        int sum = 0;
        for (Control* k = row->firstChild; k; k = k->next) {
            IM::ColorKey* key = dynamic_cast<IM::ColorKey*>(k);
            ASSERT_NE(key, nullptr);
            ++keys;
            sum += key->sizeSpec;
            highlighted += ShownPressed(key);
            if (key->colour == 0xFF800000u)
                red = key;
        }
        EXPECT_EQ(sum, 100);
    }
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(keys, 64);
    EXPECT_EQ(highlighted, 0) << "pure green is not in the grid";
    ASSERT_NE(red, nullptr);
    Tap(red);
    EXPECT_EQ(uint32_t(p.GetInt()), 0xFF000080u);
    EXPECT_EQ(manager().selectedColor, 0xFF800000u);

    // The mixer: sliders for the three channels, a tap stores their colour.
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(manager().colRed.GetInt(), 128);
    IM::ColorMixKey* mixer = dynamic_cast<IM::ColorMixKey*>(manager().openPanel->FindByName("ColorMixKey"));
    ASSERT_NE(mixer, nullptr);
    EXPECT_NE(manager().openPanel->FindByName("Red"), nullptr);
    EXPECT_NE(manager().openPanel->FindByName("Blue"), nullptr);
    manager().colRed.SetInt(16);
    manager().colGreen.SetInt(32);
    manager().colBlue.SetInt(48);
    EXPECT_TRUE(mixer->Draw(nullptr));
    EXPECT_EQ(mixer->colour, 0xFF102030u);
    EXPECT_TRUE(mixer->Click(1, 1));
    EXPECT_EQ(uint32_t(p.GetInt()), 0xFF302010u);
    EXPECT_EQ(input->changes, 2);

    // A half transparent colour highlights nothing; the mixer keeps its RGB.
    p.SetInt(int(0x80FF0000u));
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(manager().colBlue.GetInt(), 255);
    EXPECT_EQ(manager().selectedColor, 0x800000FFu);
}

TEST_F(Pickers, DarkStyleShowsNightSwatchesExceptForTheTransparentColour)
{
    SetSetting(SettingsData::Get().map.DarkStyle, 1);
    auto swatchPixel = [&](const char* label) {
        Property p;
        p.DefineInt(ValueColor, 0, "C", label, "C", nullptr);
        CountingInput* input = AddInput(p);
        EXPECT_TRUE(Open(input));
        // The first key of the grid: dark red.
        Panel* list = dynamic_cast<Panel*>(dynamic_cast<Panel*>(manager().openPanel->firstChild)->lastChild);
        Control* key = dynamic_cast<Panel*>(list->firstChild)->firstChild;
        int x = key->width / 2, y = key->height / 2;
        for (Control* k = key; k->parent; k = k->parent) {
            x += k->x;
            y += k->y;
        }
        uint32_t pixel = surface.canvas.RowPixels(y)[x] & 0xFFFFFF;
        surface.Key(27, 0, 0);
        page->DeleteChildren();
        return pixel;
    };
    EXPECT_EQ(swatchPixel("Transparent color"), 0x800000u);
    EXPECT_NE(swatchPixel("Fill color"), 0x800000u);
}

TEST_F(Pickers, PaletteListScrollsToTheCurrentPaletteAndStoresTheTapped)
{
    Property p;
    const int last = PaletteTable[kPaletteCount - 1].id;
    CountingInput* input = Define(p, ValuePalette, last);
    ASSERT_TRUE(Open(input));
    EXPECT_STREQ(manager().openPanel->firstChild->name.GetText(), "PalettesInput");
    EXPECT_EQ(manager().openPanel->sizeSpec, (8 << 8) + 8);
    Panel* list = dynamic_cast<Panel*>(manager().openPanel->FindByName("PaletteListPanel"));
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->scrollOffset, 0);
    Control* key = list->FindByValue(last);
    ASSERT_NE(key, nullptr);
    Tap(key);
    EXPECT_EQ(p.GetInt(), last);
    EXPECT_EQ(input->changes, 1);

    // An id outside the table opens at the top with no key current.
    p.SetInt(0);
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(list->scrollOffset, 0);
    EXPECT_EQ(list->FindByValue(0), nullptr);
    Tap(list->FindByValue(PaletteTable[1].id));
    EXPECT_EQ(p.GetInt(), PaletteTable[1].id);
}

// One picture of each grid, as a user sees it after opening.
TEST_F(Pickers, GridsLookAsBefore)
{
    struct Case {
        int kind;
        int value;
        const char* golden;
    } cases[] = {
        { ValueIcon, 18, "picker_icons" },
        { ValueSymbol, 1003, "picker_symbols" },
        { ValueLine, 2001, "picker_lines" },
        { ValueFill, 3004, "picker_fills" },
        { ValueColor, int(0xFF0000FFu), "picker_colours" },
        { ValuePalette, 100, "picker_palettes" },
    };
    for (const Case& k : cases) {
        Property p;
        ASSERT_TRUE(Open(Define(p, k.kind, k.value, k.golden)));
        surface.Layout();
        surface.Draw(nullptr);
        EXPECT_EQ(CompareGolden(surface.canvas, k.golden), "") << k.golden;
        surface.Key(27, 0, 0);
        page->DeleteChildren();
    }
}

} // namespace
