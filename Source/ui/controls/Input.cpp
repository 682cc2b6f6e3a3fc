#include "ui/controls/Input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Property.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/UiState.h"
#include "gfx/symbols/Palette.h"
#include "gfx/symbols/SymbolLibrary.h"

namespace {

uint32_t ShiftChannels(uint32_t colour, int delta)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        int v = int((colour >> shift) & 0xFF) + delta;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out |= uint32_t(v) << shift;
    }
    return out;
}

bool DarkStyleOn()
{
    std::lock_guard<std::recursive_mutex> lock(SettingsData::GetLock());
    return SettingsData::Get().map.DarkStyle.GetInt() == 1;
}

// The item name an enumeration input shows; empty when the value is not
// among the items.
void EnumShownName(const Property& p, String& out)
{
    out.Clear();
    int index = -1;
    if (p.type == ValueEnumByValue) {
        index = p.FindEnumValue(p.GetInt());
    } else {
        if (p.multiSelect) {
            out.Set(p.GetText());
            return;
        }
        index = p.FindEnumName(p.GetText());
    }
    if (index >= 0)
        p.GetEnumByIndex(index, nullptr, &out, nullptr, nullptr, nullptr);
}

} // namespace

double SnapToStep(double lo, double hi, double step, int p, int w)
{
    if (w <= 0 || !(hi != lo))
        return lo;
    double v = lo + (hi - lo) * double(p) / double(w);
    if (!(step > 0) || !std::isfinite(step))
        return v;
    double snapped = std::floor(v / step + 0.5) * step;
    return std::isfinite(snapped) ? snapped : v;
}

bool Input::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int kind = property ? property->type : 0;
    uint32_t boxFlags = flags;
    if (kind == ValueHeader)
        boxFlags |= ControlFlag::Pressable;
    else if (kind == ValueBool)
        boxFlags = ControlFlag::Vertical;
    c.DrawControlBox(width, height, int(boxFlags), 0);

    const int m = BoxMargin(c);
    int W = width - 2 * m;
    const int H = height - 2 * m;
    const int H60 = H * 60 / 100;
    uint32_t custom = 0;
    if (readOnly) {
        c.DrawControlBox(width, height, int(boxFlags), ShiftChannels(c.colorSlots[SlotContentBox], -16));
        custom = ShiftChannels(c.colorSlots[SlotContentText], 50);
        int side = 4 * H60 / 5;
        c.DrawIcon(0, 2 * H / 3, side, side, 177, SlotContentText, custom);
    }
    if (!property)
        return true;
    const Property& p = *property;

    int edge = m;
    if (kind != ValueHeader) {
        String label(ShownText(p.label, flags & ControlFlag::TranslateName));
        ColorSlot labelSlot = SlotContentText;
        if (!p.message.IsEmpty()) {
            const char* msg = p.message.GetText();
            const char* text = msg;
            if (msg[0] == '#') {
                switch (msg[1]) {
                case 'E':
                    messageIcon = 85;
                    labelSlot = SlotAlert;
                    break;
                case 'W':
                    messageIcon = 86;
                    break;
                case 'I':
                    messageIcon = 12;
                    break;
                default:
                    break;
                }
                if (msg[1] == 0)
                    text = msg + 1;
                else
                    text = msg[2] == '#' ? msg + 3 : msg + 2;
            } else {
                messageIcon = 85;
                labelSlot = SlotAlert;
            }
            label.Append(" - ");
            label.Append(text);
        } else {
            messageIcon = 0;
        }
        int icon = messageIcon ? messageIcon : (id != 0 && id != 1000 ? id : 0);
        if (icon) {
            c.DrawIcon(m, m, H60, H60, icon, SlotContentText, 0);
            edge += H60;
            W -= H60;
        }
        c.DrawTextInBox(edge, m, W, H * 35 / 100, label.GetText(),
            {labelSlot, AlignSingleLine, 48, TextWrap, custom});
    }
    DrawValue(c, kind, edge, W, H, custom);
    if (infoMark)
        c.DrawIcon(W - H / 5, m, H / 5, H / 5, 12, SlotButtonBox, 0);
    return true;
}

// Where the value goes in the box and the numbers its drawing shares,
// worked out once per draw.
struct Input::ValueBox {
    Canvas& c;
    int kind;
    int edge, W, H;
    int B, m, T;
    int H35, H40, H60;
    bool wide;
    int K;  // the value's text size in percent
    int vy; // the top of the value line
    uint32_t custom;

    // The value's text in the content colour, or in custom when set.
    TextStyle Style(TextAlign align, int sizePercent, TextMode mode = TextWrap) const
    {
        return {SlotContentText, align, sizePercent, mode, custom};
    }
    // One line along the bottom of the box at the value's size.
    void Line(const char* text, TextAlign align) const
    {
        c.DrawTextInBox(edge, vy, W, H60, text, Style(align, K));
    }
};

void Input::DrawValue(Canvas& c, int kind, int edge, int W, int H, uint32_t custom)
{
    const bool wide = width > 2 * height;
    const int m = BoxMargin(c);
    const ValueBox v {c, kind, edge, W, H, c.baseSize, m, 2 * c.spacing / 3, H * 35 / 100, H * 40 / 100,
        H * 60 / 100, wide, wide ? 38 : 25, m + H * 40 / 100, custom};
    switch (kind) {
    case ValueHeader:
        DrawHeaderValue(v);
        break;
    case ValueBool:
        DrawBoolValue(v);
        break;
    case ValueInt:
        DrawIntValue(v);
        break;
    case ValueReal:
        DrawRealValue(v);
        break;
    case ValueEnumByValue:
    case ValueEnumByName:
        DrawEnumValue(v);
        break;
    case ValueIcon:
        DrawIconValue(v);
        break;
    case ValueColor:
        DrawColorValue(v);
        break;
    case ValueSymbol:
    case ValueLine:
    case ValueFill:
        DrawSymbolValue(v);
        break;
    case ValuePalette:
        DrawPaletteValue(v);
        break;
    case ValueRange:
        DrawRangeValue(v);
        break;
    case ValueDate:
    case ValueTime:
        DrawDateTimeValue(v);
        break;
    case ValueString:
    case ValueDocument:
    case ValueExpression:
        DrawTextValue(v);
        break;
    case ValuePassword:
    case ValuePassword2:
        DrawPasswordValue(v);
        break;
    case ValueEncoded:
        v.Line(Translation::Lookup("**Encoded**"), AlignBottomRight);
        break;
    case ValueFolderPath:
    case ValueRelativePath:
    case ValueFilePath:
        DrawPathValue(v);
        break;
    default: {
        const char* shown = property->GetText();
        v.c.DrawTextInBox(v.edge, v.m + v.H35, v.W, v.H60, shown ? shown : "", v.Style(AlignSingleLine, 48));
        break;
    }
    }
}

void Input::DrawHeaderValue(const ValueBox& v)
{
    Canvas& c = v.c;
    const int T = v.T, H = v.H;
    c.FillRect(v.edge + T, v.m + 2 * T, v.W - 4 * T, H / 8, c.colorSlots[SlotAccent]);
    TextStyle style = v.Style(AlignMiddleLeft, 38);
    style.slot = SlotButtonText;
    c.DrawTextInBox(v.edge, v.m + H / 4, v.W - v.H35, v.H35,
        ShownText(property->label, flags & ControlFlag::TranslateName), style);
    c.DrawIcon(v.W - v.H60, v.m + H / 4, v.H60, v.H60, expanded ? 29 : 30, SlotButtonText, 0);
}

void Input::DrawBoolValue(const ValueBox& v)
{
    Canvas& c = v.c;
    const Property& p = *property;
    int C = v.H * 70 / 100;
    int bx = v.edge + v.W + v.T - C, by = v.m + v.H * 70 / 200;
    if (pressedRight)
        c.FillRect(bx, by, C, C, c.colorSlots[SlotContentSelected]);
    DrawCheckBox(c, bx, by, C, C, p.GetInt() == 1);
    const char* description = ShownText(p.description, flags & ControlFlag::TranslateText);
    const char* label = ShownText(p.label, flags & ControlFlag::TranslateName);
    if (v.wide && description[0] && std::strcmp(description, label) != 0)
        c.DrawTextInBox(v.edge, v.vy, v.W - C, v.H60, description, v.Style(AlignBottomLeft, 25));
}

void Input::DrawIntValue(const ValueBox& v)
{
    if (property->GetInt() == NoIntValue && !everyNumber)
        return;
    String text;
    text.AppendGroupedInt(property->GetInt());
    v.Line(text.GetText(), AlignBottomRight);
}

void Input::DrawRealValue(const ValueBox& v)
{
    const Property& p = *property;
    if (p.GetReal() == NoRealValue && !everyNumber)
        return;
    String text;
    if (p.decimals >= 1)
        text.AppendGroupedReal(p.GetReal(), p.decimals, true);
    else
        text.AppendGroupedReal(p.GetReal(), 12, false);
    v.Line(text.GetText(), AlignBottomRight);
}

void Input::DrawEnumValue(const ValueBox& v)
{
    Canvas& c = v.c;
    const int edge = v.edge, W = v.W, H60 = v.H60;
    String text;
    EnumShownName(*property, text);
    trackX = edge;
    trackWidth = W;
    if (v.wide) {
        c.DrawIcon(edge, v.vy, H60, H60, 88, SlotContentText, 0);
        c.DrawIcon(edge + W - H60, v.vy, H60, H60, 89, SlotContentText, 0);
    }
    const char* shown = text.GetText();
    if (flags & ControlFlag::TranslateItems)
        shown = Translation::Lookup(shown);
    if (!shown[0] && expressionAllowed)
        shown = Translation::Lookup("Expression");
    c.DrawTextInBox(edge + H60, v.vy, W - 2 * H60, H60, shown, v.Style(AlignBottomCentre, v.K));
}

void Input::DrawIconValue(const ValueBox& v)
{
    int side = v.H60 * 10 / 9;
    v.c.DrawIcon(v.edge + v.W - v.H60, v.vy, side, side, property->GetInt(), SlotContentText, 0);
}

void Input::DrawColorValue(const ValueBox& v)
{
    Canvas& c = v.c;
    const int H60 = v.H60, T = v.T;
    int frame = H60 + 2 * (T / 3);
    c.FillRect(v.edge + v.W - T / 3 - H60, v.vy - T / 3, frame, frame, c.colorSlots[SlotContentText]);
    uint32_t swatch = uint32_t(property->GetInt());
    if (property->name != "TranColor" && DarkStyleOn())
        NightModeColor(swatch);
    c.FillRect(v.edge + v.W - H60, v.vy, H60, H60, swatch);
}

void Input::DrawSymbolValue(const ValueBox& v)
{
    const int id = property->GetInt();
    DrawIconValue(v);
    String text;
    bool named = v.kind == ValueSymbol ? SymbolLibrary::PointSymbolName(id, text)
        : v.kind == ValueLine          ? SymbolLibrary::LineTypeName(id, text)
                                       : SymbolLibrary::FillPatternName(id, text);
    if (named)
        v.Line(Translation::Lookup(text.GetText()), AlignBottomLeft);
}

void Input::DrawPaletteValue(const ValueBox& v)
{
    Canvas& c = v.c;
    const int edge = v.edge, W = v.W, H60 = v.H60;
    const Palette* palette = Palette::Find(property->GetInt());
    if (!palette)
        return;
    c.DrawTextInBox(edge, v.vy, W / 2 + H60, H60, Translation::Lookup(palette->name),
        v.Style(AlignBottomLeft, v.K));
    int n = 3 * H60;
    if (n <= 0)
        return;
    Array<uint32_t> colours;
    if (!colours.SetCount(n) || !Palette::GetColors(property->GetInt(), n, colours.GetData(), false))
        return;
    for (int i = 0; i < n; ++i)
        c.FillRect(edge + W + i - n, v.vy, 1, H60, colours[i]);
}

void Input::DrawRangeValue(const ValueBox& v)
{
    Canvas& c = v.c;
    const Property& p = *property;
    const int edge = v.edge, W = v.W, H = v.H, H35 = v.H35, H60 = v.H60, B = v.B, T = v.T;
    String number;
    const int textY = v.m + H35;
    if (v.wide) {
        number.AppendReal(p.minimum, 12, false);
        c.DrawTextInBox(edge, textY, H60, H35, number.GetText(), v.Style(AlignMiddleLeft, 48));
    }
    number.Clear();
    number.AppendReal(p.GetReal(), 12, false);
    c.DrawTextInBox(edge + W / 2 - H60 / 2, textY, H60, H35, number.GetText(), v.Style(AlignCentre, 48));
    if (v.wide) {
        number.Clear();
        number.AppendReal(p.maximum, 12, false);
        c.DrawTextInBox(edge + W - H60, textY, H60, H35, number.GetText(), v.Style(AlignMiddleRight, 48));
    }
    const int trackW = W - 3 * T;
    const int x0 = edge + 3 * T / 2;
    const int barY = v.m + H * 70 / 100;
    c.FillRect(x0 + B / 20, barY, trackW - B / 10, B / 10, c.colorSlots[SlotButtonSelected]);
    trackX = x0;
    trackWidth = trackW;
    const int knob = 2 * (B / 10);
    // An empty range or a value outside it keeps the knob on the track.
    double f = 0;
    if (p.maximum != p.minimum)
        f = (p.GetReal() - p.minimum) / (p.maximum - p.minimum);
    if (!(f > 0))
        f = 0;
    if (f > 1)
        f = 1;
    c.FillRect(x0 + int(f * (trackW - knob)), barY - B / 20, knob, knob, c.colorSlots[SlotButtonBox]);
}

void Input::DrawDateTimeValue(const ValueBox& v)
{
    const bool date = v.kind == ValueDate;
    double t = property->GetReal();
    String text;
    if (t == NoTime || !FormatDateTime(t, text, date ? 2 : 3, DateOrder(), DateSeparator()))
        return;
    if (date)
        v.c.DrawTextInBox(v.edge + v.W / 2 - v.H60, v.vy, v.W / 2 + v.H60, v.H60, text.GetText(),
            v.Style(AlignBottomRight, v.K));
    else
        v.Line(text.GetText(), AlignBottomRight);
}

void Input::DrawTextValue(const ValueBox& v)
{
    const char* shown = property->GetText();
    if ((!shown || !shown[0]) && !hint.IsEmpty())
        shown = Translation::Lookup(hint.GetText());
    v.Line(shown ? shown : "", AlignBottomRight);
}

void Input::DrawPasswordValue(const ValueBox& v)
{
    const char* value = property->GetText();
    int limit = v.kind == ValuePassword2 ? 8 : -1;
    String text;
    for (int i = 0; value && value[i] && i != limit; ++i)
        if (uint8_t(value[i]) < 0xC0)
            text.AppendChar('*');
    v.Line(text.GetText(), AlignBottomRight);
}

void Input::DrawPathValue(const ValueBox& v)
{
    const char* shown = property->GetText();
    String folder, text;
    if (v.kind == ValueRelativePath && GetProjectFolder(folder) && shown
        && text.MakeRelativePath(folder.GetText(), shown))
        shown = text.GetText();
    v.c.DrawTextInBox(
        v.edge, v.vy, v.W, v.H60, shown ? shown : "", v.Style(AlignBottomLeft, 25, TextKeepEnds));
}

bool Input::Press(int px, int)
{
    lastX = px;
    pressedRight = px > width - height;
    return false;
}

void Input::StoreNumber(double v)
{
    switch (property->GetKind()) {
    case ValueKind::Integer:
        property->SetInt(TruncateToInt(v));
        break;
    case ValueKind::Real:
        property->SetReal(v);
        break;
    case ValueKind::Text: {
        String t;
        t.AppendReal(v, 12, false);
        property->SetText(t.GetText());
        break;
    }
    }
}

bool Input::Drag(int px, int, int dx, int dy)
{
    if (readOnly || !property || std::abs(dy) >= std::abs(dx))
        return false;
    Property& p = *property;
    if (p.type == ValueEnumByValue || p.type == ValueEnumByName) {
        if (width > 2 * height && std::abs(px - lastX) > height / 2) {
            int index = p.type == ValueEnumByValue ? p.FindEnumValue(p.GetInt())
                                                   : p.FindEnumName(p.GetText());
            int v = 0;
            if (index >= 0 && p.GetEnumByIndex(index + (lastX < px ? 1 : -1), &v, nullptr,
                                  nullptr, nullptr, nullptr)) {
                if (p.type == ValueEnumByValue) {
                    p.SetInt(v);
                } else {
                    String itemName;
                    p.SetText(p.GetEnumNameByValue(v, itemName).GetText());
                }
                lastX = px;
                Change();
                draggedSetting = SettingsData::Holds(property);
                Draw(nullptr);
            }
        }
        return true;
    }
    if (p.type == ValueRange) {
        dragging = 1;
        int pos = px - trackX;
        if (pos >= 0 && pos < trackWidth) {
            StoreNumber(SnapToStep(p.minimum, p.maximum, p.step, pos, trackWidth));
            Change();
            draggedSetting = SettingsData::Holds(property);
            Draw(nullptr);
        }
        return true;
    }
    return false;
}

bool Input::Release(int px, int)
{
    pressedRight = 0;
    // One write when a drag through the values ends, not one a step.
    const bool save = draggedSetting != 0;
    draggedSetting = 0;
    if (!property || property->type != ValueRange) {
        if (save)
            SettingsData::SaveSettings();
        return false;
    }
    if (dragging) {
        if (px <= 0)
            StoreNumber(property->minimum);
        else if (px >= width)
            StoreNumber(property->maximum);
    }
    dragging = 0;
    if (save)
        SettingsData::SaveSettings();
    return true;
}

bool Input::Commit()
{
    // Asked first: Change may close the panel and this input with it.
    const bool setting = property && SettingsData::Holds(property);
    const bool changed = Change();
    if (setting)
        SettingsData::SaveSettings();
    return changed;
}

bool Input::Click(int px, int)
{
    if (!property)
        return false;
    Property& p = *property;
    if (readOnly && p.type != ValueDocument)
        return false;
    switch (p.type) {
    case ValueHeader: {
        if (!parent)
            return false;
        for (Control* c = next; c; c = c->next) {
            Input* input = dynamic_cast<Input*>(c);
            if (input && input->property && input->property->type == ValueHeader)
                break;
            c->ChangeFlags(ControlFlag::Hidden, expanded ? 1 : 0);
        }
        expanded = !expanded;
        parent->Layout();
        return true;
    }
    case ValueBool:
        if (px < width - height)
            return false;
        p.SetInt(p.GetInt() == 1 ? 0 : 1);
        Commit();
        return true;
    case ValueRange: {
        int pos = px - trackX;
        if (pos >= 0 && pos < trackWidth)
            StoreNumber(SnapToStep(p.minimum, p.maximum, p.step, pos, trackWidth));
        Commit();
        return true;
    }
    default:
        return RequestInput(this);
    }
}

bool Input::LongClick(int, int)
{
    if (longPressCount <= 1) {
        ++longPressCount;
        return false;
    }
    if (CopyTextToClipBoard()) {
        LogMessage(LogInformation, "Value has been copied to clipboard", nullptr);
        longPressCount = 0;
        return true;
    }
    ++longPressCount;
    return false;
}

bool Input::CopyTextToClipBoard()
{
    if (!property)
        return false;
    const Property& p = *property;
    String text;
    switch (p.type) {
    case ValueInt:
        text.AppendInt(p.GetInt());
        break;
    case ValueReal:
        text.AppendReal(p.GetReal(), 12, false);
        break;
    case ValueDate:
    case ValueTime:
        if (p.GetReal() == NoTime)
            return false;
        FormatDateTime(p.GetReal(), text, p.type == ValueDate ? 2 : 3, DateOrder(), DateSeparator());
        break;
    case ValueString:
    case ValueEnumByName:
        text.Set(p.GetText());
        break;
    case ValueEncoded:
        text.Set(p.GetText());
        text.Scramble();
        break;
    case ValueEnumByValue:
        p.GetEnumNameByValue(p.GetInt(), text);
        break;
    default:
        return false;
    }
    if (text.IsEmpty())
        return false;
    return GetCoreHost().SetClipboardText(text.GetText());
}
