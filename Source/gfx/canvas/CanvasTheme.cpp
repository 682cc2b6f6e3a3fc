// Interface metrics, colour themes and the background boxes of controls.
#include "gfx/canvas/Canvas.h"

#include <algorithm>

namespace {

// Slots 0..11 per theme: background, content box, selected content box,
// content text, alert, button box, selected button box, button text, accent,
// neutral grey and two more accents.
const uint32_t kThemes[kThemeCount][kThemeSlotCount] = {
    {0xff102030, 0xfff0f0f0, 0xffffe090, 0xff143250, 0xffff0000, 0xff143250, 0xff2c6dae, 0xffffffff,
        0xfff0a030, 0xffbfbfbf, 0xfff5af00, 0xffcc7a00},
    {0xffc0c0c0, 0xffffffff, 0xffa0c0f0, 0xff000000, 0xffff0000, 0xfff0f0f0, 0xffa0c0f0, 0xff000000,
        0xff80b0f0, 0xffbfbfbf, 0xff4978d4, 0xff70db70},
    {0xff000000, 0xff181818, 0xff206080, 0xffa0a0a0, 0xffff0000, 0xff303030, 0xff206080, 0xffc0c0c0,
        0xff206080, 0xffbfbfbf, 0xffadd6eb, 0xff1f4060},
    {0xff202020, 0xfff0f0f0, 0xffa0e0c0, 0xff102040, 0xffff0000, 0xff205080, 0xff50a060, 0xffffffff,
        0xff60b070, 0xffbfbfbf, 0xff4a9659, 0xff00b359},
    {0xff202020, 0xfff0f0f0, 0xffffe090, 0xff000000, 0xffff0000, 0xff404040, 0xffe09020, 0xffffffff,
        0xfff0a030, 0xffbfbfbf, 0xfff5af00, 0xffe67300},
    {0xff080d18, 0xff101820, 0xff253650, 0xffffffff, 0xffff0000, 0xff253650, 0xff5080b0, 0xffc8d0e8,
        0xff5080b0, 0xffbfbfbf, 0xffabbdd8, 0xff004d99},
    {0xff202020, 0xfff0f0f0, 0xffa0e0c0, 0xff102040, 0xffff0000, 0xff205080, 0xff50a060, 0xffffffff,
        0xff60b070, 0xffbfbfbf, 0xff4a9659, 0xff00b359},
    {0xff202020, 0xffffffff, 0xff70c080, 0xff102040, 0xffff0000, 0xff244824, 0xff60b070, 0xffffffff,
        0xffcc7a00, 0xffbfbfbf, 0xff3e8e4e, 0xffcc7a00},
    {0xff202020, 0xffffffff, 0xff70c080, 0xff102040, 0xffff0000, 0xff247548, 0xff60b070, 0xffffffff,
        0xff306090, 0xffbfbfbf, 0xff3e8e4e, 0xffbe90d5},
    {0xff102030, 0xffffffff, 0xff4cffa6, 0xff143250, 0xffff0000, 0xff143250, 0xff2c6dae, 0xffffffff,
        0xff70c080, 0xffbfbfbf, 0xff00b85c, 0xffbe90d5},
    {0xff202020, 0xffffffff, 0xff70c080, 0xff102040, 0xffff0000, 0xff244824, 0xff60b070, 0xffffffff,
        0xff66cccc, 0xffbfbfbf, 0xff3e8e4e, 0xff773399},
};

constexpr uint32_t kShade = 0x80808080;

// Adds d to R, G and B, each clamped to 0..255; alpha stays.
uint32_t ShiftChannels(uint32_t c, int d)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int v = std::clamp(int((c >> shift) & 0xFF) + d, 0, 255);
        out |= uint32_t(v) << shift;
    }
    return out;
}

} // namespace

void Canvas::SetUiMetrics(double pixelSize)
{
    int m = std::min(width, height) / 5;
    if (!(pixelSize > 0))
        pixelSize = 0.2;
    pixelSizeMm = pixelSize;
    double mm14 = 14.0 / pixelSize;
    int c = mm14 >= double(INT32_MAX) ? INT32_MAX : int(mm14);
    if (c < m)
        baseSize = c;
    else
        baseSize = m < 64 ? 64 : m;
    spacing = baseSize / 20;
}

void Canvas::SetTheme(int newTheme)
{
    theme = newTheme;
    if (newTheme < 0 || newTheme >= kThemeCount)
        return;
    for (int i = 0; i < kThemeSlotCount; ++i)
        colorSlots[i] = kThemes[newTheme][i];
}

uint32_t Canvas::ControlBoxColour(int flags, uint32_t colour) const
{
    if (colour != 0)
        return colour;
    if (flags & 0x02)
        return colorSlots[SlotBackground];
    const bool pressed = flags & 0x40;
    ColorSlot slot = (flags & 0x10) ? (pressed ? SlotButtonSelected : SlotButtonBox)
                                    : (pressed ? SlotContentSelected : SlotContentBox);
    return colorSlots[slot];
}

bool Canvas::ControlBoxIsOpaque(int flags, uint32_t colour) const
{
    // Every style fills its whole box: the flat ones with the box colour,
    // the framed ones with a background frame around it. Rounded corners
    // leave anti-aliased pixels over that frame, so only those four remain.
    if (pattern || boxStyle < BoxFlat || boxStyle > BoxOutlined)
        return false;
    const uint32_t box = ControlBoxColour(flags, colour);
    const bool framed = boxStyle == BoxBlock || boxStyle == BoxOutlined;
    return box >= 0xFF000000u && (!framed || colorSlots[SlotBackground] >= 0xFF000000u);
}

void Canvas::DrawControlBox(int w, int h, int flags, uint32_t colour)
{
    if (boxStyle < BoxFlat || boxStyle > BoxRounded)
        return;
    const uint32_t box = ControlBoxColour(flags, colour);
    int s = spacing;
    switch (boxStyle) {
    case BoxFlat:
        FillRect(0, 0, w, h, box);
        FillRect(0, h - 1, w - 1, 1, kShade);
        FillRect(w - 1, 0, 1, h, kShade);
        break;
    case BoxBands: {
        int upper = 3 * h / 4;
        FillRect(0, 0, w, upper, box);
        FillRect(0, upper, w, h - upper, ShiftChannels(box, -16));
        FillRect(w - 1, 0, 1, h, kShade);
        break;
    }
    case BoxGradient:
        FillGradient(0, 0, w, h, ShiftChannels(box, 32), ShiftChannels(box, -32), 0);
        FillRect(w - 1, 0, 1, h, kShade);
        break;
    case BoxBlock:
        FillGradient(0, 0, w, h, colorSlots[SlotBackground], 0, s);
        FillRect(s, s, w - 2 * s, h - 2 * s, box);
        break;
    case BoxOutlined: {
        FillGradient(0, 0, w, h, colorSlots[SlotBackground], 0, s);
        int top = std::max({(box >> 16) & 0xFF, (box >> 8) & 0xFF, box & 0xFF});
        uint32_t contrast = ShiftChannels(box, top >= 128 ? -128 : 128);
        FillGradient(s, s, w - 2 * s, h - 2 * s, contrast, 0, s);
        FillRect(s + 1, s + 1, w - 2 * s - 2, h - 2 * s - 2, box);
        break;
    }
    case BoxRounded:
        FillGradient(0, 0, w, h, colorSlots[SlotBackground], 0, 4 * s);
        PathRect(s * 256, s * 256, (w - s) * 256, (h - s) * 256, 3 * s * 256);
        FillPath(box, 1, 0);
        break;
    }
    if (flags & 0x20) {
        if (boxStyle <= BoxGradient)
            FillRect(0, h - h / 4, w, h / 4, colorSlots[SlotAccent]);
        else
            FillRect(s, h - s - (h - 2 * s) / 4, w - 2 * s, (h - 2 * s) / 4, colorSlots[SlotAccent]);
    }
}
