// Steppers, the raster channel panel and the class look editor.
#include "ui/widgets/Steppers.h"

#include <algorithm>

#include "foundation/Property.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/widgets/TextDisplays.h"

namespace {

constexpr int kIconZoomIn = 3;
constexpr int kIconZoomOut = 4;
constexpr int kIconUp = 29;
constexpr int kIconDown = 30;

} // namespace

bool StepperInput::Draw(Canvas* canvas)
{
    if (!property || property->type != ValueInt)
        return Input::Draw(canvas);
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(
        width, height, (minusPressed || plusPressed) ? int(ControlFlag::Vertical) : int(flags), 0);
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int e = H * 60 / 100;
    const int f = m + H * 40 / 100;
    const bool wide = 2 * height < width;
    if (wide) {
        if (minusPressed)
            c.FillRect(m, f, e, e, c.colorSlots[SlotContentSelected]);
        c.DrawIcon(m, f, e, e, kIconZoomOut, SlotContentText, 0);
        const int r = m + W - e;
        if (plusPressed)
            c.FillRect(r, f, e, e, c.colorSlots[SlotContentSelected]);
        c.DrawIcon(r, f, e, e, kIconZoomIn, SlotContentText, 0);
    }
    c.DrawTextInBox(m, m, W, H * 40 / 100, ShownText(name, flags & ControlFlag::TranslateName),
        { SlotContentText, AlignMiddleLeft, 25 });
    c.DrawTextInBox(m, f, W, e, property->GetText(), { SlotContentText, AlignBottomCentre, wide ? 38 : 25 });
    return true;
}

bool StepperInput::Press(int px, int)
{
    lastX = px;
    minusPressed = px < height;
    plusPressed = px > width - height;
    if (plusPressed)
        pressedRight = 1;
    return false;
}

bool StepperInput::Click(int px, int py)
{
    if (readOnly)
        return true;
    if (!property)
        return false;
    const int v = property->GetInt();
    int step;
    if (px < height) {
        if (minValue != 0 && v == minValue)
            return true;
        step = -1;
    } else if (px > width - height) {
        if (maxValue != 0 && v == maxValue)
            return true;
        step = 1;
    } else {
        return Input::Click(px, py);
    }
    property->SetInt(v + step);
    Change();
    return true;
}

bool StepperInput::Release(int px, int py)
{
    minusPressed = plusPressed = 0;
    return Input::Release(px, py);
}

bool RasterBandPanel::Build(Property* main, Property* band1, Property* band2)
{
    mainProperty = main;
    band1Property = band1;
    band2Property = band2;
    MainInput* mainInput = new MainInput;
    mainInput->owner = this;
    if (!AddInput(mainInput, 0, 1, main, true, false))
        return false;
    subPanel = AddPanel(new Panel, 0, "SubPanel", 1, false, false, true);
    if (!subPanel)
        return false;
    Input1* one = new Input1;
    one->owner = this;
    subPanel->AddInput(one, 0, 50, band1, true, false);
    Input2* two = new Input2;
    two->owner = this;
    return subPanel->AddInput(two, 0, 50, band2, true, false) != nullptr;
}

bool RasterBandPanel::MainInput::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas || !Input::Draw(canvas))
        return false;
    // Inside the input, one margin from its top.
    const int S = canvas->spacing;
    const int b = (height - 2 * S) / 2;
    canvas->DrawIcon(
        width - b, S, b, b, owner && owner->sizeSpec == 1 ? kIconDown : kIconUp, SlotContentText, 0);
    return true;
}

bool RasterBandPanel::MainInput::Click(int px, int py)
{
    if (px <= width - height || py >= height / 2)
        return Input::Click(px, py);
    if (!next || !owner)
        return false;
    owner->sizeSpec = owner->sizeSpec == 1 ? 2 : owner->sizeSpec - 1;
    if (owner->parent)
        owner->parent->Layout();
    owner->FoldChanged();
    return true;
}

bool RasterBandPanel::MainInput::Change()
{
    return owner && owner->MainChanged();
}

bool RasterBandPanel::Input1::Change()
{
    return owner && owner->Band1Changed();
}

bool RasterBandPanel::Input2::Change()
{
    return owner && owner->Band2Changed();
}

bool ClassSetterPanel::SetUp(Property* sizeProperty, Property* colorProperty, Property* typeProperty)
{
    Panel* titlePanel = AddPanel(new Panel, 0, "TitlePanel", 40, true, false, true);
    titlePanel->Add(new LabelContent, 0, title.GetText(), 1);
    if (!sizeProperty || !colorProperty || !typeProperty)
        return false;
    Panel* props = AddPanel(new Panel, 0, "PropsPanel", 60, false, false, true);
    props->AddInput(new ClassSetterInput, 0, 32, sizeProperty, true, false);
    props->AddInput(new ClassSetterInput, 0, 34, colorProperty, true, false);
    return props->AddInput(new ClassSetterInput, 0, 34, typeProperty, true, false) != nullptr;
}

bool ClassSetterInput::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    if (!property)
        return true;
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H60 = (height - 2 * m) * 60 / 100;
    const int H40 = (height - 2 * m) * 40 / 100;
    const int b = S / 3;
    const int kind = property->type;
    const char* caption = nullptr;
    if (kind == ValueInt || kind == ValueReal)
        caption = "Size";
    else if (kind == ValueColor)
        caption = "Color";
    else if (kind == ValueSymbol || kind == ValueLine || kind == ValueFill)
        caption = "Type";
    if (!caption)
        return true;
    c.DrawTextInBox(
        m, m + H60 / 4, W - H60, H60, Translation::Lookup(caption), { SlotContentText, AlignBottomLeft, 25 });
    if (kind == ValueInt || kind == ValueReal) {
        c.DrawTextInBox(m + H40, m + H40 + 3 * b, W - H40, H60, property->GetText(),
            { SlotContentText, AlignBottomRight, 38 });
    } else if (kind == ValueColor) {
        c.FillRect(m + W - H60 - b, m + H40 - b, H60 + 2 * b, H60 + 2 * b, c.colorSlots[SlotContentText]);
        // Stored with red in the low byte.
        const uint32_t stored = uint32_t(property->GetInt());
        uint32_t colour = (stored & 0xFF00FF00) | ((stored & 0xFF) << 16) | ((stored >> 16) & 0xFF);
        if (SettingsData::Get().map.DarkStyle.GetInt() == 1)
            NightModeColor(colour);
        c.FillRect(m + W - H60, m + H40, H60, H60, colour);
    } else {
        c.DrawIcon(m + W - H60, m + H40, H60 * 10 / 9, H60 * 10 / 9, property->GetInt(), SlotContentText, 0);
    }
    return true;
}
