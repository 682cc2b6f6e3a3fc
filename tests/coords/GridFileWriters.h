#pragma once
// Writes one grid of values in every file form the grid reader knows, so that
// the same grid can be read back through each header form.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gridfiles {

// Nodes row by row from the south, west to east, dim values each.
struct Synth {
    int cols = 0, rows = 0, dim = 1;
    double west = 0, south = 0, dx = 1, dy = 1;
    std::vector<float> v;

    double East() const { return west + (cols - 1) * dx; }
    double North() const { return south + (rows - 1) * dy; }
    float At(int c, int r, int k = 0) const { return v[(size_t(r) * cols + c) * dim + k]; }
};

// A whole-globe ".gtx" grid (big-endian header and floats, rows from the
// south) with the column at 180 repeating the one at -180, so that the whole
// globe lies inside the grid. Empty (no columns) when the file is short.
inline Synth ReadGtx(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    auto be = [&b](size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | b[at + i];
        return v;
    };
    auto real = [&](size_t at) {
        uint64_t bits = be(at, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    };
    Synth g;
    if (b.size() < 40)
        return g;
    const int rows = int(be(32, 4));
    const int stored = int(be(36, 4));
    if (rows <= 0 || stored <= 0 || b.size() < 40 + size_t(rows) * size_t(stored) * 4)
        return g;
    g.south = real(0);
    g.west = real(8);
    g.dy = real(16);
    g.dx = real(24);
    g.rows = rows;
    g.cols = stored + 1;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c) {
            uint32_t bits = uint32_t(be(40 + (size_t(r) * stored + c % stored) * 4, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            g.v.push_back(f);
        }
    return g;
}

class Bytes {
public:
    template <typename T> void Put(T x)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &x, sizeof(T)); // the test hosts are little-endian like the files
        data.insert(data.end(), b, b + sizeof(T));
    }
    void Text(const char* s, size_t n)
    {
        size_t len = std::strlen(s);
        for (size_t i = 0; i < n; ++i)
            data.push_back(i < len ? static_cast<unsigned char>(s[i]) : 0);
    }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    void Save(const std::string& path) const
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    std::vector<unsigned char> data;
};

// Node values row by row, rows from the south or from the north.
inline void PutNodes(Bytes& b, const Synth& g, bool fromNorth)
{
    for (int i = 0; i < g.rows; ++i) {
        int r = fromNorth ? g.rows - 1 - i : i;
        for (int c = 0; c < g.cols; ++c)
            for (int k = 0; k < g.dim; ++k)
                b.Put(g.At(c, r, k));
    }
}

inline void WriteGgf(const std::string& path, const Synth& g, int order)
{
    Bytes b;
    b.Put<uint16_t>(1);
    b.Text("TNL GRID FILE", 14);
    b.Text("", 32);
    b.Put(g.south);
    b.Put(g.North());
    b.Put(g.west);
    b.Put(g.East());
    b.Put(g.dy);
    b.Put(g.dx);
    b.Put<uint32_t>(g.rows);
    b.Put<uint32_t>(g.cols);
    b.Put(0.0);
    b.Put(0.0);
    b.Put(999.0);
    b.Put(1.0);
    b.Put<uint16_t>(2);
    const unsigned char tail[8] = { 132, 0, 2, 8, static_cast<unsigned char>(order), 1, 0, 0 };
    b.data.insert(b.data.end(), tail, tail + 8);
    PutNodes(b, g, order == 2);
    b.Put(0.0);
    b.Put(0.0);
    b.Save(path);
}

inline void WriteBin(const std::string& path, const Synth& g)
{
    Bytes b;
    b.Put(g.south);
    b.Put(g.west);
    b.Put(g.dx);
    b.Put(g.dy);
    b.Put<uint32_t>(g.rows - 1);
    b.Put<uint32_t>(g.cols - 1);
    b.Zeros(4);
    PutNodes(b, g, false);
    b.Save(path);
}

inline void WriteGeo(const std::string& path, const Synth& g)
{
    const double toRad = 0.017453292519943295;
    Bytes b;
    b.Zeros(79);
    b.Put(g.south * toRad);
    b.Put(g.North() * toRad);
    b.Put<uint16_t>(g.rows);
    b.Put(g.west * toRad);
    b.Put(g.East() * toRad);
    b.Put<uint16_t>(g.cols);
    b.Zeros(4);
    for (int i = 0; i < g.rows; ++i)
        for (int c = 0; c < g.cols; ++c)
            for (int k = 0; k < g.dim; ++k) {
                double mm = double(g.At(c, g.rows - 1 - i, k)) * 1000;
                b.Put<int32_t>(int32_t(mm < 0 ? mm - 0.5 : mm + 0.5));
            }
    b.Save(path);
}

// Six floats, rows from the north.
inline void WriteHeader24(const std::string& path, const Synth& g)
{
    Bytes b;
    for (double x : { g.west, g.south, g.East(), g.North(), g.dx, g.dy })
        b.Put(float(x));
    PutNodes(b, g, true);
    b.Save(path);
}

// Six doubles in their own order, rows from the south.
inline void WriteHeader48(const std::string& path, const Synth& g)
{
    Bytes b;
    for (double x : { g.west, g.East(), g.south, g.North(), g.dx, g.dy })
        b.Put(x);
    PutNodes(b, g, false);
    b.Save(path);
}

// Raw nodes from the north behind `header` bytes, described by a ".hdr" file.
inline void WriteWithHdr(const std::string& path, const Synth& g, int header, const std::string& extra = "")
{
    Bytes b;
    b.Zeros(size_t(header));
    PutNodes(b, g, true);
    b.Save(path);
    std::string hdr = std::filesystem::path(path).replace_extension("hdr").string();
    std::ofstream(hdr) << "EastMin=" << g.west << "\nEastMax=" << g.East() << "\nNorthMin=" << g.south
                       << "\nNorthMax=" << g.North() << "\nEastSize=" << g.dx << "\nNorthSize=" << g.dy
                       << "\nHeader=" << header << "\n"
                       << extra;
}

struct Ntv2Options {
    double majorT = 6378137.0;
    const char* type = "SECONDS ";
    int32_t orec = 11;
};

// g in arc seconds with x positive to the west (west = the grid's E_LONG),
// four values a node.
inline void WriteNtv2(const std::string& path, const Synth& g, const Ntv2Options& o = {})
{
    Bytes b;
    auto rec = [&b](const char* key) { b.Text(key, 8); };
    auto recInt = [&](const char* key, int32_t v) { rec(key); b.Put(v); b.Zeros(4); };
    auto recText = [&](const char* key, const char* v) { rec(key); b.Text(v, 8); };
    auto recReal = [&](const char* key, double v) { rec(key); b.Put(v); };
    recInt("NUM_OREC", o.orec);
    recInt("NUM_SREC", 11);
    recInt("NUM_FILE", 1);
    recText("GS_TYPE ", o.type);
    recText("VERSION ", "TEST    ");
    recText("SYSTEM_F", "FROM    ");
    recText("SYSTEM_T", "TO      ");
    recReal("MAJOR_F ", 6377397.155);
    recReal("MINOR_F ", 6356078.963);
    recReal("MAJOR_T ", o.majorT);
    recReal("MINOR_T ", 6356752.314);
    recText("SUB_NAME", "ONE     ");
    recText("PARENT  ", "NONE    ");
    recText("CREATED ", "        ");
    recText("UPDATED ", "        ");
    recReal("S_LAT   ", g.south);
    recReal("N_LAT   ", g.North());
    recReal("E_LONG  ", g.west);
    recReal("W_LONG  ", g.East());
    recReal("LAT_INC ", g.dy);
    recReal("LONG_INC", g.dx);
    recInt("GS_COUNT", g.cols * g.rows);
    PutNodes(b, g, false);
    b.Save(path);
}

// Doubles of one or two values a node, rows from the south.
inline void WriteGrd(const std::string& path, double xMin, double xMax, double yMin, double yMax, double dx,
    double dy, const std::vector<double>& nodes)
{
    Bytes b;
    for (double x : { xMin, xMax, yMin, yMax, dx, dy })
        b.Put(x);
    for (double x : nodes)
        b.Put(x);
    b.Save(path);
}

} // namespace gridfiles
