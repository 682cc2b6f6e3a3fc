#include "app/App.h"

#include "settings/SettingsData.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The product name in its two branded parts: the second part's initial
// grows in the middle of the logo.
const char kNameFirst[] = "Rav";
const char kNameInitial[] = "o";
const char kNameRest[] = "lin";

constexpr uint32_t Opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

} // namespace

bool App::DrawSplashFrame(int start, int now)
{
    const unsigned nowAbs = unsigned(now < 0 ? -int64_t(now) : now);
    const unsigned startAbs = unsigned(start < 0 ? -int64_t(start) : start);
    unsigned elapsed = nowAbs - startAbs;
    int c;
    int d;
    if (elapsed > 1200) {
        c = 1200;
        d = 600;
    } else {
        c = int(elapsed);
        d = std::min(c, 600);
    }
    Canvas* cv = GetCanvas(nullptr);
    if (!cv || !cv->pixels)
        return false;
    cv->ResetClip();
    const int W = cv->width;
    const int H = cv->height;
    const int B = cv->baseSize;
    int h = W < 8 * B ? W / 2 : 4 * B;
    if (H < 2 * h)
        h = H / 2;
    if (h <= 0)
        return false;
    cv->PushClip(W / 2 - h, H / 2 - h, 2 * h, 2 * h);

    const int m = d * h / 600;
    cv->FillRect(0, 0, m, h, Opaque(0xFEC24B));
    cv->FillRect(h, 0, h, m, Opaque(0xFFFFFF));
    cv->FillRect(2 * h - m, h, m, h, Opaque(0x888683));
    cv->FillRect(0, 2 * h - m, h, m, Opaque(0x163D65));

    const int o = c >= 601 ? c - 600 : 0;
    if (c <= 600) {
        cv->PopClip();
        return true;
    }
    const int r = h / 2;
    const int s = o * 2 * h / 600;
    if (cv->AddTextPath((2 * h - s) * 256, h / 4 * 256, r * 256, kNameFirst, -1))
        cv->FillPath(Opaque(0x000000), 0, 0);

    const int v = int(int64_t(o) * h * 224 / 600);
    if (v > 0) {
        const int letterWidth = cv->TextWidth(kNameInitial, v, -1);
        const int left = h * 256 - letterWidth / 2;
        if (cv->AddTextPath(left + v / 22, h * 256 - 23 * v / 64, v, kNameInitial, -1))
            cv->FillPath(0x80000000u, 0, 0);
        if (cv->AddTextPath(left + v / 32, h * 256 - 26 * v / 64, v, kNameInitial, -1)) {
            cv->FillPath(Opaque(0xFFFFFF), 0, 0);
            cv->AddTextPath(left + v / 32, h * 256 - 26 * v / 64, v, kNameInitial, -1);
            cv->StrokePath(Opaque(0x000000), 256, 0);
        }
    }
    const int restWidth = cv->TextWidth(kNameRest, r * 256, -1);
    if (cv->AddTextPath(s * 256 - restWidth, h * 5 / 4 * 256, r * 256, kNameRest, -1))
        cv->FillPath(Opaque(0xFFFFFF), 0, 0);
    cv->PopClip();
    return o < 600;
}

bool App::ApplySkin()
{
    SettingsData& settings = SettingsData::Get();
    canvas.SetTheme(settings.ui.ColorStyle.GetInt());
    canvas.boxStyle = settings.ui.FrameStyle.GetInt();
    return SettingsData::SaveSettings();
}
