// The built-in colour ramps and their sampling.
#include "gfx/symbols/Palette.h"

#include "foundation/AppGlobals.h"

const Palette PaletteTable[kPaletteCount] = {
    {100, 0, "Gray", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {101, 0, "Pastel", {0, 20, 40, 60, 80, 100, 0, 0},
        {0xFFFFC0FF, 0xFFC0C0FF, 0xFFC0FFFF, 0xFFC0FFC0, 0xFFFFFFC0, 0xFFFFC0C0, 0xFF000000, 0xFF000000}},
    {102, 0, "Spectrum", {0, 20, 40, 60, 80, 100, 0, 0},
        {0xFFFF00FF, 0xFF0000FF, 0xFF00FFFF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0xFF000000}},
    {103, 0, "Dark", {0, 20, 40, 60, 80, 100, 0, 0},
        {0xFF600060, 0xFF000060, 0xFF007070, 0xFF006000, 0xFF808000, 0xFF800000, 0xFF000000, 0xFF000000}},
    {110, 0, "Altitude", {0, 20, 40, 60, 80, 100, 0, 0},
        {0xFF008000, 0xFFA0D0A0, 0xFFE0D060, 0xFFA07020, 0xFF604010, 0xFFFFFFFF, 0xFF000000, 0xFF000000}},
    {111, 0, "Elevation", {0, 20, 40, 60, 80, 100, 0, 0},
        {0xFFA0D0FF, 0xFFFFFF80, 0xFFFFA080, 0xFF804020, 0xFF808080, 0xFFFFFFFF, 0xFF000000, 0xFF000000}},
    {112, 0, "Azimuth", {0, 25, 50, 75, 100, 0, 0, 0},
        {0xFF8080FF, 0xFFFFFF80, 0xFFFF8080, 0xFF80FF80, 0xFF8080FF, 0xFF000000, 0xFF000000, 0xFF000000}},
    {113, 0, "Precipitation", {0, 25, 50, 75, 100, 0, 0, 0},
        {0xFF804000, 0xFFFFFF80, 0xFF40C040, 0xFF40FFFF, 0xFF000080, 0xFF000000, 0xFF000000, 0xFF000000}},
    {114, 0, "Temperature", {0, 25, 50, 75, 100, 0, 0, 0},
        {0xFF4040FF, 0xFF40A040, 0xFFFFFF80, 0xFFFF0000, 0xFF800000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {115, 0, "Sea", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFE0FFFF, 0xFF4080C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {200, 0, "Red", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFF0F0, 0xFFC05050, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {201, 0, "Orange", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFF0D0, 0xFFC09050, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {202, 0, "Yellow", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFFFC0, 0xFFC0C050, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {203, 0, "Green", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFF0FFF0, 0xFF50C050, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {204, 0, "Cyan", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFF0FFFF, 0xFF50C0C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {205, 0, "Blue", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFF0F0FF, 0xFF5050C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {206, 0, "Purple", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFF0FF, 0xFFC050C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {300, 0, "YellowRed", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFFFC0, 0xFFC05050, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {301, 0, "YellowBlue", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFFFC0, 0xFF8080C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {302, 0, "YellowPurple", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFFFC0, 0xFFC050C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {310, 0, "GreenRed", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFC0FFC0, 0xFFC05050, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {311, 0, "GreenBlue", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFC0FFC0, 0xFF5050C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {312, 0, "GreenPurple", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFC0FFC0, 0xFFC050C0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {320, 0, "OrangeGray", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFE0C0, 0xFFA0A0A0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {321, 0, "OrangePurple", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFE0C0, 0xFF804080, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {330, 0, "BlueBrown", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFF0F0FF, 0xFFA08060, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {331, 0, "CreamBrown", {0, 100, 0, 0, 0, 0, 0, 0},
        {0xFFFFF0F0, 0xFFA08060, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {400, 0, "GreenWhiteRed", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF40C040, 0xFFFFFFFF, 0xFFC04040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {401, 0, "GreenWhiteOrange", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF40C040, 0xFFFFFFFF, 0xFFFF8000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {402, 0, "GreenYellowRed", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF40C040, 0xFFFFFF80, 0xFFC04040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {410, 0, "BlueWhiteRed", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF8080C0, 0xFFFFFFFF, 0xFFC04040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {411, 0, "BlueWhiteOrange", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF8080C0, 0xFFFFFFFF, 0xFFFF8000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {412, 0, "BlueYellowRed", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF8080C0, 0xFFFFFF80, 0xFFC04040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {420, 0, "GrayWhiteRed", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF808080, 0xFFFFFFFF, 0xFFC04040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {421, 0, "GrayWhiteOrange", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF808080, 0xFFFFFFFF, 0xFFFF8000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {422, 0, "GrayYellowRed", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF808080, 0xFFFFFF80, 0xFFC04040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {430, 0, "MagWhiteOrange", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF804080, 0xFFFFFFFF, 0xFFFF8000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {440, 0, "BrownWhiteCyan", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFF805040, 0xFFFFFFFF, 0xFF408080, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {450, 0, "RedYellowGray", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFFFF8080, 0xFFFFFFA0, 0xFF808080, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {451, 0, "RedWhiteGreen", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFFFF4040, 0xFFFFFFFF, 0xFF80FF80, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    {452, 0, "RedYellowGreen", {0, 50, 100, 0, 0, 0, 0, 0},
        {0xFFC04040, 0xFFFFFF80, 0xFF40C040, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
};

const Palette* Palette::Find(int id)
{
    // The ids are grouped by range; the search starts at its group's first row.
    int row = id < 110 ? 0 : id < 200 ? 4 : id < 300 ? 10 : id < 320 ? 17 : id < 400 ? 23 : id < 420 ? 27 : 33;
    for (; row < kPaletteCount; ++row)
        if (PaletteTable[row].id == id)
            return &PaletteTable[row];
    return nullptr;
}

bool Palette::GetColors(int id, int count, uint32_t* out, bool shuffle)
{
    const Palette* p = Find(id);
    if (!p || count <= 0 || !out)
        return false;
    int last = 0;
    while (last < 7 && p->position[last] < 100)
        ++last;
    out[0] = p->colour[0];
    int i = 0;
    for (int j = 1; j < count; ++j) {
        int per = int(int64_t(j) * 1000 / (count - 1));
        while (i + 1 < last && p->position[i + 1] * 10 < per)
            ++i;
        int span = (p->position[i + 1] - p->position[i]) * 10;
        int t = span > 0 ? (per - p->position[i] * 10) * 256 / span : 256;
        uint32_t a = p->colour[i], b = p->colour[i + 1];
        uint32_t c = 0xFF000000;
        for (int shift = 0; shift <= 16; shift += 8) {
            int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            c |= uint32_t(((ca * (256 - t) + cb * t) >> 8) & 0xFF) << shift;
        }
        out[j] = c;
    }
    if (shuffle) {
        for (int k = 0; k < count; ++k) {
            int a = Random(count);
            int b = Random(count);
            if (a != b) {
                uint32_t c = out[a];
                out[a] = out[b];
                out[b] = c;
            }
        }
    }
    return true;
}
