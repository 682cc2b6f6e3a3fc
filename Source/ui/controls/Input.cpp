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
#include "ui/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/UiState.h"
#include "ui/symbols/Palette.h"
#include "ui/symbols/SymbolLibrary.h"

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
    if (!canvas)
        canvas = GetCanvas(nullptr);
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
        c.DrawControlBox(width, height, int(boxFlags), ShiftChannels(c.colorSlots[1], -16));
        custom = ShiftChannels(c.colorSlots[3], 50);
        int side = 4 * H60 / 5;
        c.DrawIcon(0, 2 * H / 3, side, side, 177, 3, custom);
    }
    if (!property)
        return true;
    const Property& p = *property;

    int edge = m;
    if (kind != ValueHeader) {
        String label(ShownText(p.label, flags & ControlFlag::TranslateName));
        int labelSlot = 3;
        if (!p.message.IsEmpty()) {
            const char* msg = p.message.GetText();
            const char* text = msg;
            if (msg[0] == '#') {
                switch (msg[1]) {
                case 'E':
                    messageIcon = 85;
                    labelSlot = 4;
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
                labelSlot = 4;
            }
            label.Append(" - ");
            label.Append(text);
        } else {
            messageIcon = 0;
        }
        int icon = messageIcon ? messageIcon : (id != 0 && id != 1000 ? id : 0);
        if (icon) {
            c.DrawIcon(m, m, H60, H60, icon, 3, 0);
            edge += H60;
            W -= H60;
        }
        c.DrawTextInBox(edge, m, W, H * 35 / 100, label.GetText(), labelSlot, 9, 48, 0, custom);
    }
    DrawValue(c, kind, edge, W, H, custom);
    if (infoMark)
        c.DrawIcon(W - H / 5, m, H / 5, H / 5, 12, 5, 0);
    return true;
}

void Input::DrawValue(Canvas& c, int kind, int edge, int W, int H, uint32_t custom)
{
    const Property& p = *property;
    const int B = c.baseSize;
    const int m = BoxMargin(c);
    const int T = 2 * c.spacing / 3;
    const int H35 = H * 35 / 100, H40 = H * 40 / 100, H60 = H * 60 / 100;
    const bool wide = width > 2 * height;
    const int K = wide ? 38 : 25;
    const int vy = m + H40;
    String text;

    switch (kind) {
    case ValueHeader: {
        c.FillRect(edge + T, m + 2 * T, W - 4 * T, H / 8, c.colorSlots[8]);
        c.DrawTextInBox(edge, m + H / 4, W - H35, H35,
            ShownText(p.label, flags & ControlFlag::TranslateName), 7, 3, 38, 0, custom);
        c.DrawIcon(W - H60, m + H / 4, H60, H60, expanded ? 29 : 30, 7, 0);
        break;
    }
    case ValueBool: {
        int C = H * 70 / 100;
        int bx = edge + W + T - C, by = m + H * 70 / 200;
        if (pressedRight)
            c.FillRect(bx, by, C, C, c.colorSlots[2]);
        if (p.GetInt() == 1)
            c.DrawIcon(bx, by, C, C, 10, 3, 0);
        else
            c.DrawIcon(bx, by, C, C, 11, 9, 0);
        const char* description = ShownText(p.description, flags & ControlFlag::TranslateText);
        const char* label = ShownText(p.label, flags & ControlFlag::TranslateName);
        if (wide && description[0] && std::strcmp(description, label) != 0)
            c.DrawTextInBox(edge, vy, W - C, H60, description, 3, 6, 25, 0, custom);
        break;
    }
    case ValueInt:
        if (p.GetInt() != NoIntValue) {
            text.AppendGroupedInt(p.GetInt());
            c.DrawTextInBox(edge, vy, W, H60, text.GetText(), 3, 8, K, 0, custom);
        }
        break;
    case ValueReal:
        if (p.GetReal() != NoRealValue) {
            if (p.decimals >= 1)
                text.AppendGroupedReal(p.GetReal(), p.decimals, true);
            else
                text.AppendGroupedReal(p.GetReal(), 12, false);
            c.DrawTextInBox(edge, vy, W, H60, text.GetText(), 3, 8, K, 0, custom);
        }
        break;
    case ValueEnumByValue:
    case ValueEnumByName: {
        EnumShownName(p, text);
        trackX = edge;
        trackWidth = W;
        if (wide) {
            c.DrawIcon(edge, vy, H60, H60, 88, 3, 0);
            c.DrawIcon(edge + W - H60, vy, H60, H60, 89, 3, 0);
        }
        const char* shown = text.GetText();
        if (flags & ControlFlag::TranslateItems)
            shown = Translation::Lookup(shown);
        if (!shown[0] && expressionAllowed)
            shown = Translation::Lookup("Expression");
        c.DrawTextInBox(edge + H60, vy, W - 2 * H60, H60, shown, 3, 7, K, 0, custom);
        break;
    }
    case ValueIcon: {
        int side = H60 * 10 / 9;
        c.DrawIcon(edge + W - H60, vy, side, side, p.GetInt(), 3, 0);
        break;
    }
    case ValueColor: {
        int frame = H60 + 2 * (T / 3);
        c.FillRect(edge + W - T / 3 - H60, vy - T / 3, frame, frame, c.colorSlots[3]);
        uint32_t swatch = uint32_t(p.GetInt());
        if (p.name != "TranColor" && DarkStyleOn())
            NightModeColor(swatch);
        c.FillRect(edge + W - H60, vy, H60, H60, swatch);
        break;
    }
    case ValueSymbol:
    case ValueLine:
    case ValueFill: {
        int side = H60 * 10 / 9;
        c.DrawIcon(edge + W - H60, vy, side, side, p.GetInt(), 3, 0);
        bool named = kind == ValueSymbol ? SymbolLibrary::PointSymbolName(p.GetInt(), text)
            : kind == ValueLine          ? SymbolLibrary::LineTypeName(p.GetInt(), text)
                                         : SymbolLibrary::FillPatternName(p.GetInt(), text);
        if (named)
            c.DrawTextInBox(edge, vy, W, H60, Translation::Lookup(text.GetText()), 3, 6, K, 0,
                custom);
        break;
    }
    case ValuePalette: {
        const Palette* palette = Palette::Find(p.GetInt());
        if (!palette)
            break;
        c.DrawTextInBox(edge, vy, W / 2 + H60, H60, Translation::Lookup(palette->name), 3, 6, K, 0,
            custom);
        int n = 3 * H60;
        if (n <= 0)
            break;
        Array<uint32_t> colours;
        if (!colours.SetCount(n) || !Palette::GetColors(p.GetInt(), n, colours.GetData(), false))
            break;
        for (int i = 0; i < n; ++i)
            c.FillRect(edge + W + i - n, vy, 1, H60, colours[i]);
        break;
    }
    case ValueRange: {
        String number;
        const int textY = m + H35;
        if (wide) {
            number.AppendReal(p.minimum, 12, false);
            c.DrawTextInBox(edge, textY, H60, H35, number.GetText(), 3, 3, 48, 0, custom);
        }
        number.Clear();
        number.AppendReal(p.GetReal(), 12, false);
        c.DrawTextInBox(edge + W / 2 - H60 / 2, textY, H60, H35, number.GetText(), 3, 4, 48, 0,
            custom);
        if (wide) {
            number.Clear();
            number.AppendReal(p.maximum, 12, false);
            c.DrawTextInBox(edge + W - H60, textY, H60, H35, number.GetText(), 3, 5, 48, 0, custom);
        }
        const int trackW = W - 3 * T;
        const int x0 = edge + 3 * T / 2;
        const int barY = m + H * 70 / 100;
        c.FillRect(x0 + B / 20, barY, trackW - B / 10, B / 10, c.colorSlots[6]);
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
        c.FillRect(x0 + int(f * (trackW - knob)), barY - B / 20, knob, knob, c.colorSlots[5]);
        break;
    }
    case ValueDate:
    case ValueTime: {
        double t = p.GetReal();
        if (t == NoTime || !FormatDateTime(t, text, kind == ValueDate ? 2 : 3, DateOrder, DateSeparator))
            break;
        if (kind == ValueDate)
            c.DrawTextInBox(edge + W / 2 - H60, vy, W / 2 + H60, H60, text.GetText(), 3, 8, K, 0,
                custom);
        else
            c.DrawTextInBox(edge, vy, W, H60, text.GetText(), 3, 8, K, 0, custom);
        break;
    }
    case ValueString:
    case ValueDocument:
    case ValueExpression: {
        const char* shown = p.GetText();
        if ((!shown || !shown[0]) && !hint.IsEmpty())
            shown = Translation::Lookup(hint.GetText());
        c.DrawTextInBox(edge, vy, W, H60, shown ? shown : "", 3, 8, K, 0, custom);
        break;
    }
    case ValuePassword:
    case ValuePassword2: {
        const char* v = p.GetText();
        int limit = kind == ValuePassword2 ? 8 : -1;
        for (int i = 0; v && v[i] && i != limit; ++i)
            if (uint8_t(v[i]) < 0xC0)
                text.AppendChar('*');
        c.DrawTextInBox(edge, vy, W, H60, text.GetText(), 3, 8, K, 0, custom);
        break;
    }
    case ValueEncoded:
        c.DrawTextInBox(edge, vy, W, H60, Translation::Lookup("**Encoded**"), 3, 8, K, 0, custom);
        break;
    case ValueFolderPath:
    case ValueRelativePath:
    case ValueFilePath: {
        const char* shown = p.GetText();
        String folder;
        if (kind == ValueRelativePath && GetProjectFolder(folder) && shown
            && text.MakeRelativePath(folder.GetText(), shown))
            shown = text.GetText();
        c.DrawTextInBox(edge, vy, W, H60, shown ? shown : "", 3, 6, 25, 1, custom);
        break;
    }
    default: {
        const char* shown = p.GetText();
        c.DrawTextInBox(edge, m + H35, W, H60, shown ? shown : "", 3, 9, 48, 0, custom);
        break;
    }
    }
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
            Draw(nullptr);
        }
        return true;
    }
    return false;
}

bool Input::Release(int px, int)
{
    pressedRight = 0;
    if (!property || property->type != ValueRange)
        return false;
    if (dragging) {
        if (px <= 0)
            StoreNumber(property->minimum);
        else if (px >= width)
            StoreNumber(property->maximum);
    }
    dragging = 0;
    return true;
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
        Change();
        return true;
    case ValueRange: {
        int pos = px - trackX;
        if (pos >= 0 && pos < trackWidth)
            StoreNumber(SnapToStep(p.minimum, p.maximum, p.step, pos, trackWidth));
        Change();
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
        FormatDateTime(p.GetReal(), text, p.type == ValueDate ? 2 : 3, DateOrder, DateSeparator);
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
