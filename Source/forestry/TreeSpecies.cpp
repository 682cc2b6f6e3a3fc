#include "forestry/TreeSpecies.h"

#include <cmath>
#include <cstdint>

const TreeSpecies TreeSpeciesTable[TreeSpeciesCount + 1] = {
    {111, 113, "KST", "Common oak", 2397.92, -0.522795, 25.23, 25.8801, 4},
    {121, 121, "KTT", "Sessile oak", 2777.09, -0.751122, 31.4957, 30.3522, 3},
    {183, 183, "VT", "Red oak", 4428.94, 0.208551, -12.5848, -12.2646, 1},
    {211, 299, "CS", "Turkey oak", 3502.28, -0.150944, 8.3832, 1.3218, 2},
    {311, 399, "B", "Beech", 4613, 0.716016, -5.2382, -34.0034, 1},
    {411, 499, "GY", "Hornbeam", 2686.32, -0.667215, 49.9439, 22.0831, 2},
    {511, 599, "A", "Black locust", 3200.28, 0.294417, -1.8069, -8.4771, 4},
    {611, 616, "J", "Acer", 4173.19, -0.008475, 0.4939, -8.4324, 1},
    {631, 634, "K", "Ash", 2817.07, 0.062094, -1.0991, 19.4998, 3},
    {641, 641, "FD", "Black walnut", 2635.31, -0.651416, 35.7809, 10.9635, 4},
    {711, 711, "KONY", "Marilandica poplar", 2720.04, -0.155683, 8.4776, 6.3624, 2},
    {712, 712, "KENY", "Puramericana poplar", 2677.99, -0.350705, 10.3023, 12.4492, 3},
    {713, 713, "ONY", "Robusta poplar", 3199.06, -0.144669, 7.3741, 0.7895, 2},
    {714, 714, "OLNY", "I-214 poplar", 2341.14, -0.13816, 14.4393, 15.6245, 4},
    {724, 724, "OPNY", "AgatheF poplar", 2292, 0.14296, -6.3633, 30.914, 4},
    {741, 741, "FRNY", "White poplar", 3184.75, -0.34369, 10.2111, 2.4682, 3},
    {743, 743, "RNY", "Common aspen", 2962.39, -0.396471, 15.2598, 14.9904, 3},
    {744, 744, "FTNY", "Black poplar", 3421.64, -0.096765, 3.1602, -9.3335, 2},
    {811, 811, "FFU", "White willow", 3218.82, 0.142275, -3.7035, -11.5015, 3},
    {821, 822, "E", "Alder", 3631.85, -0.025983, 2.7393, 1.5578, 1},
    {831, 833, "H", "Lime", 4142.2, 0.130811, -2.7146, -19.8249, 1},
    {841, 841, "NYI", "Birch", 4738.91, 1.16359, -35.9945, -40.6253, 1},
    {911, 919, "EF", "Scots pine", 3238.15, 0.051273, 5.7325, -14.5927, 4},
    {921, 923, "FF", "Black pine", 3348.21, -0.22665, 11.5994, -3.0405, 4},
    {931, 939, "LF", "Spruce", 3983.31, -0.159067, -8.3139, 5.0847, 3},
    {941, 949, "VF", "Larch", 2682.96, 0.004846, -14.9282, 40.2808, 3},
    {951, 952, "DF", "Douglas fir", 3893.93, 0.254486, -18.0174, -8.1867, 3},
    {961, 969, "JF", "Fir", 5350.07, -0.01282, 1.0617, -39.1816, 1},
    {},
};

double TreeSpecies::Volume(const TreeSpecies& species, int diameter, double height)
{
    // The negated test also turns NaN away.
    if (diameter < 1 || !(height > 1.3) || !std::isfinite(height) || species.k < 1)
        return 0;
    const double g = height / (height - 1.3);
    double factor = 1;
    for (int i = 0; i < species.k; ++i)
        factor *= g;
    // The square is formed exactly, as the table's coefficients expect.
    const double d = diameter;
    const double square = double(int64_t(diameter) * diameter);
    return square * height * 0.00000001 * factor
        * (species.c1 + species.c2 * d * height + species.c3 * d + species.c4 * height);
}

namespace {

bool IsAscii(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}

// The table's texts are ASCII: an ASCII text compares byte by byte with its
// letters folded, and only other texts take the full comparison (which
// folds more letters than ASCII's).
bool SameText(const char* text, bool ascii, const String& folded, const char* tableText)
{
    if (!ascii)
        return folded == tableText;
    for (;; ++text, ++tableText) {
        char a = *text, b = *tableText;
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return false;
        if (!a)
            return true;
    }
}

} // namespace

const TreeSpecies* FindTreeSpecies(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const bool ascii = IsAscii(text);
    const String folded(ascii ? "" : text);
    for (int i = 0; i < TreeSpeciesCount; ++i) {
        const TreeSpecies& row = TreeSpeciesTable[i];
        if (SameText(text, ascii, folded, row.code) || SameText(text, ascii, folded, row.name))
            return &row;
    }
    return nullptr;
}

int TreeSpeciesFileCode(const char* text)
{
    if (!text || !*text)
        return 0;
    const bool ascii = IsAscii(text);
    const String folded(ascii ? "" : text);
    for (int i = 0; i < TreeSpeciesCount; ++i)
        if (SameText(text, ascii, folded, TreeSpeciesTable[i].code))
            return TreeSpeciesTable[i].firstCode;
    return -1;
}

const char* TreeSpeciesTextOfCode(int fileCode)
{
    for (int i = 0; i < TreeSpeciesCount && fileCode != 0; ++i)
        if (TreeSpeciesTable[i].firstCode == fileCode)
            return TreeSpeciesTable[i].code;
    return "";
}

String TreeSpeciesCodeList()
{
    String list;
    for (int i = 0; i < TreeSpeciesCount; ++i) {
        list.Append(TreeSpeciesTable[i].code);
        list.Append(";");
    }
    return list;
}
