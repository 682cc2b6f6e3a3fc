// Every path text of the tables turned into SVG by a converter of its own
// and rendered by rsvg-convert: our drawing must agree with it, which checks
// the interpreter apart from our rasteriser. Skips when rsvg-convert is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "CanvasTestUtil.h"
#include "gfx/symbols/SymbolLibrary.h"

namespace {

// ------------------------------------------------------------ SVG converter

std::string Hex(uint32_t argb)
{
    char s[16];
    std::snprintf(s, sizeof s, "#%06X", unsigned(argb & 0xFFFFFF));
    return s;
}

std::string Opacity(uint32_t argb)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.4f", (argb >> 24) / 255.0);
    return s;
}

// Writes the SVG elements that draw text in the square (ox, oy, side).
class SvgIcon {
public:
    SvgIcon(double ox, double oy, double side, uint32_t main, uint32_t second)
        : ox(ox), oy(oy), side(side), main(main), second(second)
    {
    }

    std::string Convert(const std::string& text)
    {
        // Tokens: a letter, or a number with its position.
        size_t i = 0;
        while (i < text.size()) {
            char c = text[i++];
            if (std::string("MLCEROZFS").find(c) == std::string::npos)
                continue; // digits outside a command, other letters
            int operands = c == 'M' || c == 'L' ? 2 : c == 'C' ? 6 : c == 'E' || c == 'R' ? 4 : c == 'O' ? 5
                : c == 'F' ? 1 : c == 'S' ? 2 : 0;
            size_t j = i;
            while (j < text.size() && text[j] == ' ')
                ++j;
            if (j == text.size() && c != 'F')
                break;
            do {
                std::vector<double> v;
                for (int k = 0; k < operands; ++k) {
                    while (i < text.size() && text[i] == ' ')
                        ++i;
                    double value = 0;
                    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                        value = value * 10 + (text[i++] - '0');
                    v.push_back(value);
                }
                Run(c, v);
                while (i < text.size() && text[i] == ' ')
                    ++i;
            } while (operands > 0 && i < text.size() && text[i] >= '0' && text[i] <= '9');
        }
        return out.str();
    }

private:
    double X(double p) const { return ox + p * side / 256; }
    double Y(double q) const { return oy + side - q * side / 256; }

    void StartPath()
    {
        if (consumed) {
            d.str("");
            vertices.clear();
            consumed = false;
        }
    }

    void Point(const char* cmd, double x, double y)
    {
        d << cmd << x << ' ' << y << ' ';
        vertices.push_back({x, y});
    }

    uint32_t FillColour(uint32_t n) const
    {
        if (n == 0 || n == 8)
            return main;
        if (n == 9)
            return second ? second : 0xFF000000;
        if (n <= 27)
            return IconPalette[n];
        return (n & 0xFF00FF00) | ((n & 0xFF) << 16) | ((n >> 16) & 0xFF);
    }

    uint32_t StrokeColour(uint32_t n) const
    {
        if (n == 0 || n == 9)
            return second ? second : main;
        if (n == 8)
            return main ? main : 0xFFFFFFFF;
        return FillColour(n);
    }

    void Run(char c, const std::vector<double>& v)
    {
        switch (c) {
        case 'M':
            StartPath();
            startX = X(v[0]);
            startY = Y(v[1]);
            Point("M", startX, startY);
            break;
        case 'L':
            // A line after a drawn path begins the next one there.
            Point(consumed ? (StartPath(), "M") : "L", X(v[0]), Y(v[1]));
            break;
        case 'C':
            StartPath();
            d << "C" << X(v[0]) << ' ' << Y(v[1]) << ' ' << X(v[2]) << ' ' << Y(v[3]) << ' ' << X(v[4]) << ' ' << Y(v[5]) << ' ';
            vertices.push_back({X(v[4]), Y(v[5])});
            break;
        case 'E': {
            StartPath();
            double x0 = X(v[0]), y0 = Y(v[1]), x1 = X(v[2]), y1 = Y(v[3]);
            double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = std::fabs(x1 - x0) / 2, ry = std::fabs(y1 - y0) / 2;
            startX = cx + rx;
            startY = cy;
            d << "M" << cx + rx << ' ' << cy << " A" << rx << ' ' << ry << " 0 1 0 " << cx - rx << ' ' << cy << " A" << rx << ' '
              << ry << " 0 1 0 " << cx + rx << ' ' << cy << ' ';
            break;
        }
        case 'R':
        case 'O': {
            StartPath();
            double x0 = std::min(X(v[0]), X(v[2])), x1 = std::max(X(v[0]), X(v[2]));
            double y0 = std::min(Y(v[1]), Y(v[3])), y1 = std::max(Y(v[1]), Y(v[3]));
            double r = c == 'O' ? v[4] * side / 256 : 0;
            startX = x0 + r;
            startY = y0;
            d << "M" << x0 + r << ' ' << y0 << " H" << x1 - r << ' ';
            if (r > 0)
                d << "A" << r << ' ' << r << " 0 0 1 " << x1 << ' ' << y0 + r << ' ';
            d << "V" << y1 - r << ' ';
            if (r > 0)
                d << "A" << r << ' ' << r << " 0 0 1 " << x1 - r << ' ' << y1 << ' ';
            d << "H" << x0 + r << ' ';
            if (r > 0)
                d << "A" << r << ' ' << r << " 0 0 1 " << x0 << ' ' << y1 - r << ' ';
            d << "V" << y0 + r << ' ';
            if (r == 0)
                vertices.insert(vertices.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
            if (r > 0)
                d << "A" << r << ' ' << r << " 0 0 1 " << x0 + r << ' ' << y0 << ' ';
            break;
        }
        case 'Z':
            if (!consumed && !d.str().empty())
                Point("L", startX, startY);
            break;
        case 'F': {
            
            // A fill closes the last figure; a stroke after it draws that
            // closing line too.
            if (!consumed && !d.str().empty())
                Point("L", startX, startY);
            consumed = true;
            uint32_t colour = FillColour(uint32_t(v[0]));
            out << "<path fill-rule='evenodd' d='" << d.str() << "' fill='" << Hex(colour) << "' fill-opacity='"
                << Opacity(colour) << "'/>\n";
            break;
        }
        case 'S': {
            consumed = true;
            uint32_t colour = StrokeColour(uint32_t(v[1]));
            out << "<path fill='none' stroke-linecap='round' stroke-linejoin='round' d='" << d.str() << "' stroke='"
                << Hex(colour) << "' stroke-opacity='" << Opacity(colour) << "' stroke-width='"
                << 2 * (v[0] + 1) * side / 256 << "'/>\n";
            // Ends and corners of strokes are shaped by the rasteriser (a
            // small round end is drawn flat); they are left out of the
            // comparison.
            for (const Vertex& p : vertices)
                ends.push_back({p.x, p.y, (v[0] + 1) * side / 256 + 1.5});
            break;
        }
        }
    }

public:
    struct Vertex {
        double x, y;
    };
    struct Disc {
        double x, y, r;
    };
    std::vector<Disc> ends;

private:
    std::vector<Vertex> vertices;
    double ox, oy, side;
    uint32_t main, second;
    std::ostringstream out;
    std::ostringstream d;
    bool consumed = false;
    double startX = 0, startY = 0;
};

// ------------------------------------------------------------- PNG reader

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// 8-bit RGB or RGBA without interlace, as rsvg-convert writes; pixels as
// 0xAARRGGBB.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& pixels)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (file.size() < 8)
        return false;
    std::vector<uint8_t> z;
    int type = 0;
    for (size_t p = 8; p + 12 <= file.size();) {
        uint32_t len = Be32(&file[p]);
        if (p + 12 + len > file.size())
            return false;
        std::string name(file.begin() + p + 4, file.begin() + p + 8);
        const uint8_t* data = &file[p + 8];
        if (name == "IHDR") {
            w = int(Be32(data));
            h = int(Be32(data + 4));
            type = data[9];
            if (data[8] != 8 || (type != 2 && type != 6) || data[12] != 0)
                return false;
        } else if (name == "IDAT") {
            z.insert(z.end(), data, data + len);
        }
        p += 12 + len;
    }
    int bpp = type == 6 ? 4 : 3;
    size_t row = size_t(w) * bpp;
    std::vector<uint8_t> raw((row + 1) * h);
    uLongf size = uLongf(raw.size());
    if (w <= 0 || h <= 0 || uncompress(raw.data(), &size, z.data(), uLong(z.size())) != Z_OK || size != raw.size())
        return false;
    std::vector<uint8_t> prev(row, 0), cur(row);
    pixels.assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = &raw[y * (row + 1)];
        for (size_t x = 0; x < row; ++x) {
            int a = x >= size_t(bpp) ? cur[x - bpp] : 0, b = prev[x], c = x >= size_t(bpp) ? prev[x - bpp] : 0;
            int pred = 0;
            switch (in[0]) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            }
            cur[x] = uint8_t(in[1 + x] + pred);
        }
        for (int x = 0; x < w; ++x) {
            const uint8_t* q = &cur[size_t(x) * bpp];
            pixels[size_t(y) * w + x] = (bpp == 4 ? uint32_t(q[3]) << 24 : 0xFF000000u) | q[0] << 16 | q[1] << 8 | q[2];
        }
        prev.swap(cur);
    }
    return true;
}

struct Entry {
    int id;
    const SymbolEntry* entry;
};

} // namespace

TEST(IconReference, TablesAgreeWithRsvg)
{
    if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "rsvg-convert cannot run (install librsvg2-bin)";

    // Text outlines come from our own font reader; those entries are left out.
    std::vector<Entry> entries;
    for (int id = 1; id <= 3062; ++id) {
        const SymbolEntry* e = SymbolLibrary::DrawableEntry(id);
        if (e && e->path && !std::strchr(e->path, 'X'))
            entries.push_back({id, e});
    }
    constexpr int kCell = 80, kColumns = 24, kSlack = 8, kOverlap = 48;
    int rows = int(entries.size() + kColumns - 1) / kColumns;
    int width = kColumns * kCell, height = rows * kCell;

    Canvas ours;
    ASSERT_TRUE(ours.SetSize(width, height));
    FillAll(ours, 0xFF000000);
    std::ostringstream svg;
    std::vector<std::vector<SvgIcon::Disc>> ends;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << height << "'>\n";
    for (size_t k = 0; k < entries.size(); ++k) {
        int x = int(k % kColumns) * kCell, y = int(k / kColumns) * kCell;
        bool point = entries[k].id >= 1000 && entries[k].id < 2000;
        uint32_t main = point ? 0xFFFFFFFF : 0xFFE0C040, second = point ? 0xFF808080 : 0;
        // Fills of the tables never rely on the fill rule.
        ours.strokeRule = false;
        ours.DrawIconPath((x + 8) * 256, (y + 8) * 256, (kCell - 16) * 256, main, entries[k].entry->path, second);
        SvgIcon icon(x + 8, y + 8, kCell - 16, main, second);
        svg << icon.Convert(entries[k].entry->path);
        ends.push_back(icon.ends);
    }
    svg << "</svg>\n";

    std::mt19937 random(std::random_device{}());
    auto dir = std::filesystem::temp_directory_path() / ("ravolin-icons-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    std::string svgPath = (dir / "icons.svg").string(), pngPath = (dir / "icons.png").string();
    std::ofstream(svgPath) << svg.str();
    std::string command = "rsvg-convert -b black -o '" + pngPath + "' '" + svgPath + "'";
    int status = std::system(command.c_str());
    int w = 0, h = 0;
    std::vector<uint32_t> ref;
    bool read = status == 0 && ReadPng(pngPath, w, h, ref);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(read) << command;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);

    // Edges may move by under a pixel (our strokes measure their width along
    // an octagon and curves are flattened differently), so a value counts as
    // agreeing when it lies within kSlack of the range of the other
    // picture's values around it; kSlack covers the outside rasteriser's own
    // coverage steps. Where two stroke pieces share a pixel our non-zero
    // sweep adds their partial coverage, which may come out up to kOverlap
    // darker or lighter; those pixels must stay few. Stroke ends and corners
    // are left out: their shape is the rasteriser's (small round ends come
    // out flat).
    auto refAt = [&](int x, int y) { return ref[size_t(y) * w + x]; };
    auto ourAt = [&](int x, int y) { return PixelAt(ours, x, y); };
    // How far a value lies outside the range of the other picture's
    // values around the pixel, the largest over the three channels.
    auto outside = [&](auto other, int x, int y, uint32_t value) {
        int worst = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            int v = (value >> shift) & 0xFF, lo = 255, hi = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int px = std::clamp(x + dx, 0, w - 1), py = std::clamp(y + dy, 0, h - 1);
                    int o = (other(px, py) >> shift) & 0xFF;
                    lo = std::min(lo, o);
                    hi = std::max(hi, o);
                }
            worst = std::max({worst, lo - v, v - hi});
        }
        return worst;
    };
    Canvas diff;
    ASSERT_TRUE(diff.SetSize(width, height));
    FillAll(diff, 0xFF000000);
    std::vector<uint8_t> skip(size_t(width) * height, 0);
    for (const auto& discs : ends)
        for (const SvgIcon::Disc& e : discs)
            for (int y = std::max(0, int(e.y - e.r)); y <= std::min(height - 1, int(e.y + e.r)); ++y)
                for (int x = std::max(0, int(e.x - e.r)); x <= std::min(width - 1, int(e.x + e.r)); ++x)
                    if (std::hypot(x + 0.5 - e.x, y + 0.5 - e.y) < e.r)
                        skip[size_t(y) * width + x] = 1;
    for (size_t k = 0; k < entries.size(); ++k) {
        int x0 = int(k % kColumns) * kCell, y0 = int(k / kColumns) * kCell, loose = 0, worst = 0;
        for (int y = y0; y < y0 + kCell; ++y)
            for (int x = x0; x < x0 + kCell; ++x) {
                // A value within kSlack of the other picture's own pixel needs
                // no look around.
                uint32_t a = ourAt(x, y), b = refAt(x, y);
                bool close = true;
                for (int shift = 0; shift <= 16; shift += 8)
                    close = close && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= kSlack;
                int off = skip[size_t(y) * width + x] || close
                    ? 0
                    : std::max(outside(refAt, x, y, ourAt(x, y)), outside(ourAt, x, y, refAt(x, y)));
                worst = std::max(worst, off);
                loose += off > kSlack;
                diff.RowPixels(y)[x] = off > kSlack ? 0xFFFF0000 : 0xFF000000 | ((ourAt(x, y) & 0xFEFEFE) >> 1);
            }
        EXPECT_LE(worst, kOverlap) << "id " << entries[k].id << ": " << entries[k].entry->path;
        EXPECT_LE(loose, kCell * kCell / 40) << "id " << entries[k].id << ": " << entries[k].entry->path;
    }
    DumpPng(diff, "icons_against_rsvg");
}
