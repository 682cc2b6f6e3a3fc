#include "raster/LayerRaster.h"

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "features/LinearSystem.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "foundation/WideString.h"
#include "layers/LayerClass.h"
#include "gfx/symbols/Palette.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kDefaultRamp = 100;

int Clamp255(double v)
{
    if (!(v > 0))
        return 0;
    if (v > 255)
        return 255;
    return static_cast<int>(v);
}

void DefineBand(Property& p, int value, const char* name, const char* label, const char* description, Property* next)
{
    p.DefineReal(ValueRange, value, name, label, description, next);
    p.minimum = 1.0;
    p.maximum = 3.0;
    p.step = 1.0;
}

bool StartsAfterBlanks(const char* text, const char* word)
{
    if (!text)
        return false;
    while (*text && static_cast<unsigned char>(*text) <= 32)
        ++text;
    return strncasecmp(text, word, strlen(word)) == 0;
}

bool WriteTabbed(File* file, int indent, const char* text)
{
    String line;
    for (int k = 0; k < indent; ++k)
        line.AppendChar('\t');
    line.Append(text);
    return file->WriteLine(line.GetText());
}

constexpr size_t kMaxPath = 4095;

// The companion file as named, else the one in the same folder whose name
// differs only in letter case.
std::string FindCompanion(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(path, error))
        return path;
    const fs::path wanted(path);
    const std::string name = wanted.filename().string();
    fs::path folder = wanted.parent_path();
    if (folder.empty())
        folder = ".";
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string other = it->path().filename().string();
        if (other.size() == name.size() && strcasecmp(other.c_str(), name.c_str()) == 0)
            return it->path().string();
    }
    return std::string();
}

const char* DefaultWorldExtension(int layerType)
{
    switch (layerType) {
    case TypeRasterTif:
        return ".tfw";
    case TypeRasterJpg:
        return ".jgw";
    case TypeRasterPng:
        return ".pgw";
    case TypeRasterJp2:
        return ".j2w";
    default:
        return ".wld";
    }
}

} // namespace

RasterChannel::RasterChannel()
{
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<uint8_t>(i);
    std::memset(histogram, 0, sizeof histogram);
}

void RasterChannel::BuildLinearStretch()
{
    if (displayMax <= displayMin)
        displayMax = displayMin + 1;
    minF = NarrowToFloat(displayMin);
    maxF = NarrowToFloat(displayMax);
    lo = TruncateToInt(displayMin);
    hi = TruncateToInt(displayMax + 1);
    if (hi == lo)
        hi = lo + 1;
    const double span = displayMax - displayMin;
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<uint8_t>(Clamp255((i - displayMin) * 255 / span));
}

void RasterChannel::BuildEqualizeStretch(int gammaPercent)
{
    minF = NarrowToFloat(displayMin);
    maxF = NarrowToFloat(displayMax);
    lo = TruncateToInt(displayMin);
    hi = TruncateToInt(displayMax + 1);
    if (hi == lo)
        hi = lo + 1;

    constexpr double kTargetBin = 1024;
    constexpr double kTargetSum = 1024.0 * 256;
    double total = 0;
    for (int v : histogram)
        total += v;
    double cs = 0;
    double ct = 0;
    int j = 0;
    int i = 0;
    while (j < 256) {
        if (i == 256) {
            for (; j < 256; ++j)
                lut[j] = 255;
            break;
        }
        // With an empty histogram the division gives NaN and every
        // comparison fails, so the table ends at 255.
        if (ct / kTargetSum > cs / total) {
            lut[j] = static_cast<uint8_t>(i);
            cs += histogram[j];
            ++j;
        } else {
            ct += kTargetBin;
            ++i;
        }
    }
    if (gammaPercent != 0) {
        const double exponent = 1.0 / (gammaPercent * 0.01);
        for (uint8_t& entry : lut)
            entry = static_cast<uint8_t>(Clamp255(std::pow(entry / 255.0, exponent) * 255));
    }
}

LayerRaster::LayerRaster()
{
    Locked.next = &Source;
    Source.DefineText(ValueFolderPath, "", "Source", "Layer source", "Datasource of the layer", &ColorMode);
    ColorMode.DefineInt(ValueEnumByValue, 0, "ColorMode", "Color mode", "Color mode selection", &Blue);
    DefineBand(Blue, 1, "Blue", "Blue/Pseudo channel", "Blue channel selection", &BlueMin);
    BlueMin.DefineReal(ValueReal, 0, "BlueMin", "Blue min:", "Blue Display minimum value", &BlueMax);
    BlueMax.DefineReal(ValueReal, 255, "BlueMax", "Blue max:", "Blue Display maximum value", &Green);
    DefineBand(Green, 2, "Green", "Green channel", "Green channel selection", &GreenMin);
    GreenMin.DefineReal(ValueReal, 0, "GreenMin", "Green min:", "Green Display minimum value", &GreenMax);
    GreenMax.DefineReal(ValueReal, 255, "GreenMax", "Green max:", "Green Display maximum value", &Red);
    DefineBand(Red, 3, "Red", "Red channel", "Red channel selection", &RedMin);
    RedMin.DefineReal(ValueReal, 0, "RedMin", "Red min:", "Red Display minimum value", &RedMax);
    RedMax.DefineReal(ValueReal, 255, "RedMax", "Red max:", "Red Display maximum value", &InputChannel1);
    DefineBand(InputChannel1, 3, "InputChannel1", "Source Channel 1", "Source Channel 1 selection", &AlgMin);
    AlgMin.DefineReal(ValueReal, 0, "AlgMin", "Display min:", "Algorithm Display minimum value", &AlgMax);
    AlgMax.DefineReal(ValueReal, 255, "AlgMax", "Display max:", "Algorithm Display maximum value", &InputChannel2);
    DefineBand(InputChannel2, 3, "InputChannel2", "Source Channel 2", "Source Channel 2 selection", &Transparency);
    Transparency.DefineReal(ValueRange, 0, "Transparency", "Transparency", "Layer transparency", &UseTranColor);
    Transparency.minimum = 0.0;
    Transparency.maximum = 100.0;
    Transparency.step = 1.0;
    UseTranColor.DefineInt(ValueBool, 0, "UseTranColor", "Use transparent color", "Transparent pixel color",
        &TranColor);
    TranColor.DefineInt(ValueColor, static_cast<int>(0xFFFFFF81u), "TranColor", "Transparent color",
        "Transparanet color on raster", &NoDataValue);
    NoDataValue.DefineReal(ValueReal, -9999, "NoDataValue", "No Data Value:", "Pixel value to ignore", &PseudoPalette);
    PseudoPalette.DefineInt(ValuePalette, 0, "PseudoPalette", "Pseudo Palette", "Pseudo Palette selection", &World_A);
    World_A.DefineReal(ValueReal, 1, "World_A", "East scale (pixel width):", "(Almost always positive value)",
        &World_E);
    World_E.DefineReal(ValueReal, -1, "World_E", "North scale (pixel height):", "(Almost always negative value)",
        &World_B);
    World_B.DefineReal(ValueReal, 0, "World_B", "East skew (rotation):", "Rotation about x-axis", &World_D);
    World_D.DefineReal(ValueReal, 0, "World_D", "North skew (rotation):", "Rotation about y-axis", &World_C);
    World_C.DefineReal(ValueReal, 0, "World_C", "Upper left pixel East coord.:", "X of the top left pixel center",
        &World_F);
    World_F.DefineReal(ValueReal, 0, "World_F", "Upper left pixel North coord.:", "Y of the top left pixel center",
        &WorldOrig);
    WorldOrig.DefineText(ValueString, kWorldOrigUnset, "WorldOrig", "Original World paramteres",
        "Original World paramteres", &GridOrig);
    GridOrig.DefineInt(ValueInt, 0, "GridOrig", "Original Grid ID", "Original Grid ID", &GridAct);
    GridAct.DefineInt(ValueInt, 0, "GridAct", "Actual Grid ID", "Actual Grid ID", &AutoStretch);
    AutoStretch.DefineInt(ValueBool, 0, "AutoStretch", "Automatic stretch", "Automatic histogram stretch",
        &StretchMode);
    StretchMode.DefineInt(ValueEnumByValue, 0, "StretchMode", "Stretch mode", "Histogram stretch mode", nullptr);
    StretchMode.AddEnumItem(1, "Default", "No stretch, default", 0, nullptr);
    StretchMode.AddEnumItem(2, "Manual", "Manually defined stretch", 0, nullptr);
    StretchMode.AddEnumItem(3, "Min-Max", "Minimum-maximum based stretch", 0, nullptr);
    StretchMode.AddEnumItem(4, "Deviation", "Mean and standard deviation based stretch", 0, nullptr);
    StretchMode.AddEnumItem(5, "Equalize", "Histogram equalization based stretch", 0, nullptr);
    StretchMode.AddEnumItem(6, "Equalize+gamma", "Histogram equalization+gamma correction", 0, nullptr);

    for (uint32_t& c : palette)
        c = 0xFF000000u;
    FillPalette(kDefaultRamp);
    SetBlockSize(10, 6);
    lastBlock = &RasterBlockCache::Get().slots[0];
}

LayerRaster::~LayerRaster()
{
    ReleaseBlocks();
    for (LayerClass* layerClass : classes)
        delete layerClass;
}

void LayerRaster::FillPalette(int ramp)
{
    Palette::GetColors(ramp, 256, palette, false);
}

void LayerRaster::SetBlockSize(int shiftX, int shiftY)
{
    blockShiftX = shiftX;
    blockShiftY = shiftY;
    blockWidth = 1 << shiftX;
    blockHeight = 1 << shiftY;
}

LayerClass* LayerRaster::GetClass(int index)
{
    if (index < 0 || index >= classes.GetCount())
        return nullptr;
    return classes[index];
}

String LayerRaster::FormatWorld(const double values[6])
{
    String text;
    char buffer[64];
    for (int k = 0; k < 6; ++k) {
        if (k > 0)
            text.AppendChar(';');
        std::snprintf(buffer, sizeof buffer, "%.12g", values[k]);
        text.Append(buffer);
    }
    return text;
}

void LayerRaster::CopyWorldToProperties()
{
    const double a = geoX[0];
    const double b = geoX[1];
    const double d = geoY[0];
    const double e = geoY[1];
    World_A.SetReal(a);
    World_D.SetReal(d);
    World_B.SetReal(b);
    World_E.SetReal(e);
    World_C.SetReal(geoX[2] + (a + b) / 2);
    World_F.SetReal(geoY[2] + (d + e) / 2);
}

bool LayerRaster::FinishOpen()
{
    // The line buffer follows the file of this opening, whatever happened
    // before; the display settings belong to the first opening only.
    const int64_t bits = static_cast<int64_t>(bitsPerSample) * width * (type == TypeRasterTif ? bandCount : 1);
    const bool ownLines = type != TypeRasterPng && type != TypeRasterEcw && type != TypeRasterJp2;
    if (ownLines) {
        const int64_t bytes = (bits + 7) / 8;
        lineBytes = bytes > 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
        lineBuffer.Clear();
        if (!lineBuffer.SetCount(lineBytes))
            lineBytes = 0;
    }
    if (opened)
        return true;
    opened = true;

    Property* bands[] = {&Blue, &Green, &Red, &InputChannel1, &InputChannel2};
    for (Property* band : bands) {
        band->minimum = 1.0;
        band->maximum = bandCount;
        band->step = 1.0;
    }

    const bool defaults = ColorMode.GetInt() == 0;
    if (defaults) {
        if (bandCount < 3) {
            Blue.SetReal(1);
            ColorMode.SetInt(1);
            if (PseudoPalette.GetInt() != 0)
                FillPalette(PseudoPalette.GetInt());
        } else if (bandCount == 3) {
            Blue.SetReal(1);
            Green.SetReal(2);
            Red.SetReal(3);
            ColorMode.SetInt(2);
        } else {
            Blue.SetReal(3);
            Green.SetReal(2);
            Red.SetReal(1);
            ColorMode.SetInt(2);
        }
        if (bandCount > 1) {
            InputChannel1.SetReal(1);
            InputChannel2.SetReal(2);
        }
        NoDataValue.SetReal(noData);
        if (type == TypeRasterPng) {
            ColorMode.SetInt(3);
            Red.SetReal(1);
            Green.SetReal(2);
            Blue.SetReal(3);
        }
        if (type == TypeRasterTif && (dataType == RasterTypeOther || dataType == RasterTypeByte))
            TranColor.SetInt(-1);
    } else {
        const int mode = ColorMode.GetInt();
        if ((mode == 1 || mode > 3) && PseudoPalette.GetInt() != 0)
            FillPalette(PseudoPalette.GetInt());
    }

    Property* ranges[5][2] = {{&BlueMin, &BlueMax}, {&GreenMin, &GreenMax}, {&RedMin, &RedMax}, {nullptr, nullptr},
        {&AlgMin, &AlgMax}};
    for (int slot = 0; slot < 5; ++slot) {
        RasterChannel& channel = channels[slot];
        channel.displayMin = ranges[slot][0] ? ranges[slot][0]->GetReal() : 0;
        channel.displayMax = ranges[slot][1] ? ranges[slot][1]->GetReal() : 0;
        channel.BuildLinearStretch();
    }
    noData = NoDataValue.GetReal();

    if (defaults || (World_C.GetReal() == 0 && World_F.GetReal() == 0)) {
        CopyWorldToProperties();
    } else {
        const double a = World_A.GetReal();
        const double b = World_B.GetReal();
        const double d = World_D.GetReal();
        const double e = World_E.GetReal();
        SetWorld(a, b, World_C.GetReal() - (a + b) / 2, d, e, World_F.GetReal() - (d + e) / 2);
        if (std::strcmp(WorldOrig.GetText() ? WorldOrig.GetText() : "", kWorldOrigUnset) != 0)
            return true;
    }
    const double world[6] = {World_A.GetReal(), World_D.GetReal(), World_B.GetReal(), World_E.GetReal(),
        World_C.GetReal(), World_F.GetReal()};
    WorldOrig.SetText(FormatWorld(world).GetText());
    return true;
}

void LayerRaster::SetWorld(double a, double b, double c, double d, double e, double f)
{
    bilinear = false;
    geoX[0] = a;
    geoX[1] = b;
    geoX[2] = c;
    geoY[0] = d;
    geoY[1] = e;
    geoY[2] = f;
    // A degenerate transform still gets a finite inverse.
    double det = a * e - b * d;
    if (det == 0)
        det = 1;
    invCol[0] = e / det;
    invCol[1] = -b / det;
    invCol[2] = (b * f - c * e) / det;
    invRow[0] = -d / det;
    invRow[1] = a / det;
    invRow[2] = (c * d - a * f) / det;

    UpdateBoundAndScale();
}

void LayerRaster::UpdateBoundAndScale()
{
    const double corners[4][2] = {{0, 0}, {0, double(height)}, {double(width), 0}, {double(width), double(height)}};
    for (int k = 0; k < 4; ++k) {
        double p[2] = {corners[k][0], corners[k][1]};
        TransformPoint(p, false);
        if (k == 0) {
            bound[0] = bound[2] = p[0];
            bound[1] = bound[3] = p[1];
            continue;
        }
        bound[0] = std::fmin(bound[0], p[0]);
        bound[1] = std::fmin(bound[1], p[1]);
        bound[2] = std::fmax(bound[2], p[0]);
        bound[3] = std::fmax(bound[3], p[1]);
    }
    pixelWidth = std::sqrt(geoX[0] * geoX[0] + geoY[0] * geoY[0]);
    pixelHeight = std::sqrt(geoX[1] * geoX[1] + geoY[1] * geoY[1]);
    // Clamped before narrowing: a tiny pixel would not fit a float.
    double gain = 128 / pixelWidth;
    if (!(gain <= 128))
        gain = 128;
    if (gain < 1)
        gain = 1;
    reliefGain = static_cast<float>(gain);
}

bool LayerRaster::SetCornerPoints(const double bottomLeft[2], const double bottomRight[2], const double topRight[2],
    const double topLeft[2])
{
    const double* map[4] = {bottomLeft, bottomRight, topRight, topLeft};
    for (const double* p : map) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return false;
    }
    bilinear = true;
    const double w = width;
    const double h = height;
    const double pixel[4][2] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    // Rows (u, v, u v, 1) of the four points, one right-hand side per call.
    auto solve = [](const double (*rows)[2], const double rhs[4], double out[4]) {
        LinearSystem system;
        if (!system.SetSize(4))
            return false;
        for (int r = 0; r < 4; ++r) {
            const double u = rows[r][0];
            const double v = rows[r][1];
            double* m = system.matrix + r * 4;
            m[0] = u;
            m[1] = v;
            m[2] = u * v;
            m[3] = 1;
            system.b[r] = rhs[r];
        }
        if (!system.Solve())
            return false;
        for (int k = 0; k < 4; ++k)
            out[k] = system.x[k];
        return true;
    };
    const double xs[4] = {map[0][0], map[1][0], map[2][0], map[3][0]};
    const double ys[4] = {map[0][1], map[1][1], map[2][1], map[3][1]};
    if (!solve(pixel, xs, geoX) || !solve(pixel, ys, geoY))
        return false;
    const double mapRows[4][2] = {{map[0][0], map[0][1]}, {map[1][0], map[1][1]}, {map[2][0], map[2][1]},
        {map[3][0], map[3][1]}};
    const double cols[4] = {0, w, w, 0};
    const double rows[4] = {h, h, 0, 0};
    if (!solve(mapRows, cols, invCol) || !solve(mapRows, rows, invRow))
        return false;
    UpdateBoundAndScale();
    return true;
}

void LayerRaster::FitWorldToPoints()
{
    const RasterControlPoint* valid[3];
    int count = 0;
    for (const RasterControlPoint& point : controlPoints) {
        if (point.valid)
            valid[count++] = &point;
    }
    if (count == 0)
        return;
    const double a = geoX[0], b = geoX[1], d = geoY[0], e = geoY[1];
    if (count == 1) {
        const RasterControlPoint& p = *valid[0];
        double at[2] = {p.pixel.x, p.pixel.y};
        TransformPoint(at, false);
        SetWorld(a, b, geoX[2] + p.map.x - at[0], d, e, geoY[2] + p.map.y - at[1]);
    } else if (count == 2) {
        const RasterControlPoint& p = *valid[0];
        const RasterControlPoint& q = *valid[1];
        const double dc = q.pixel.x - p.pixel.x;
        const double dr = p.pixel.y - q.pixel.y;
        const double t = dc * dc + dr * dr;
        if (t == 0)
            return;
        const double sa = ((q.map.y - p.map.y) * dr + (q.map.x - p.map.x) * dc) / t;
        const double sb = ((q.map.y - p.map.y) * dc - (q.map.x - p.map.x) * dr) / t;
        SetWorld(sa, sb, p.map.x - p.pixel.x * sa - p.pixel.y * sb, sb, -sa,
            p.map.y - p.pixel.x * sb + p.pixel.y * sa);
    } else {
        const RasterControlPoint& p = *valid[0];
        const RasterControlPoint& q = *valid[1];
        const RasterControlPoint& s = *valid[2];
        const double dcq = q.pixel.x - p.pixel.x, drq = q.pixel.y - p.pixel.y;
        const double dcs = s.pixel.x - p.pixel.x, drs = s.pixel.y - p.pixel.y;
        const double det = drs * dcq - dcs * drq;
        if (det == 0)
            return;
        const double na = ((q.map.x - p.map.x) * drs - (s.map.x - p.map.x) * drq) / det;
        const double nb = ((s.map.x - p.map.x) * dcq - (q.map.x - p.map.x) * dcs) / det;
        const double nd = ((q.map.y - p.map.y) * drs - (s.map.y - p.map.y) * drq) / det;
        const double ne = ((s.map.y - p.map.y) * dcq - (q.map.y - p.map.y) * dcs) / det;
        SetWorld(na, nb, p.map.x - p.pixel.x * na - p.pixel.y * nb, nd, ne,
            p.map.y - p.pixel.x * nd - p.pixel.y * ne);
    }
    GetCore().ScheduleRedraw();
}

void LayerRaster::ReprojectWorld()
{
    GridItem item;
    if (!Grid::FindById(GridOrig.GetInt(), item))
        return;
    Grid* target = GetGrid();
    if (!target)
        return;
    Grid source;
    if (!source.SetGridItem(item))
        return;
    // WorldOrig in world-file line order A, D, B, E, C, F.
    double v[6];
    const char* cursor = WorldOrig.GetText() ? WorldOrig.GetText() : "";
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            cursor = std::strchr(cursor, ';');
            if (!cursor)
                return;
            ++cursor;
        }
        v[k] = std::strtod(cursor, nullptr);
        if (!std::isfinite(v[k]))
            return;
    }
    World_A.SetReal(v[0]);
    World_D.SetReal(v[1]);
    World_B.SetReal(v[2]);
    World_E.SetReal(v[3]);
    World_C.SetReal(v[4]);
    World_F.SetReal(v[5]);
    const double a = v[0], d = v[1], b = v[2], e = v[3];
    SetWorld(a, b, v[4] - (a + b) / 2, d, e, v[5] - (d + e) / 2);

    Point o{geoX[2], geoY[2], 0};
    Point p{a + geoX[2], d + geoY[2], 0};
    Point q{b + geoX[2], e + geoY[2], 0};
    // A corner that cannot be converted leaves the image in its own grid.
    if (!Grid::Tran(source, *target, o, false) || !Grid::Tran(source, *target, p, false)
        || !Grid::Tran(source, *target, q, false))
        return;
    SetWorld(p.x - o.x, q.x - o.x, o.x, p.y - o.y, q.y - o.y, o.y);
    CopyWorldToProperties();
}

String LayerRaster::FindCompanionFile(const char* path)
{
    return String(FindCompanion(path ? path : "").c_str());
}

void LayerRaster::TransformPoint(double* point, bool inverse) const
{
    const double u = point[0];
    const double v = point[1];
    if (bilinear) {
        const double* fx = inverse ? invCol : geoX;
        const double* fy = inverse ? invRow : geoY;
        point[0] = fx[0] * u + fx[1] * v + fx[2] * u * v + fx[3];
        point[1] = fy[0] * u + fy[1] * v + fy[2] * u * v + fy[3];
        return;
    }
    const double* fx = inverse ? invCol : geoX;
    const double* fy = inverse ? invRow : geoY;
    point[0] = fx[0] * u + fx[1] * v + fx[2];
    point[1] = fy[0] * u + fy[1] * v + fy[2];
}


bool LayerRaster::ReadBlock(File* file, String* line, int mode)
{
    if (!file || !line)
        return false;
    String word;
    String rest;
    for (;;) {
        if (!Layer::ReadBlock(file, line, mode))
            return false;
        line->SetCursor(0);
        line->ReadWord(word, " ");
        line->ReadWord(rest, nullptr);
        if (word == "Begin" && rest == "Class") {
            auto* layerClass = new LayerClass();
            if (!layerClass->LoadProject(file, line) || !StartsAfterBlanks(line->GetText(), "End")
                || !classes.Add(layerClass)) {
                delete layerClass;
                return false;
            }
            continue;
        }
        if (word == "End" && StartsAfterBlanks(rest.GetText(), "Raster"))
            return true;
    }
}

bool LayerRaster::OpenData(int)
{
    UpdatePlatform();
    if (!available)
        return true;
    const int logged = LogEntryCount();
    if (Open())
        return true;
    const char* source = Source.GetText();
    if (!source || FileExists(source) != 1)
        return false;
    width = height = 0;
    // Dropping the layer would lose it from the project at the next
    // save; the user is told why it does not show, as the last word.
    if (const char* why = RefusalReason(); why && *why)
        LogMessage(LogWarning, why, source);
    else if (LogEntryCount() == logged)
        LogMessage(LogWarning, "Layer's loading failed!", source);
    return true;
}

bool LayerRaster::SaveProject(File* file, int indent, int mode)
{
    bool ok = Layer::SaveProject(file, indent, mode);
    for (LayerClass* layerClass : classes) {
        ok = WriteTabbed(file, indent, "Begin Class") && ok;
        ok = layerClass->SaveProject(file, indent + 1) && ok;
        ok = WriteTabbed(file, indent, "End Class") && ok;
    }
    (void)ok;
    return true;
}

bool LayerRaster::Reopen()
{
    // The file may have changed on disk: none of the old blocks may answer.
    ReleaseBlocks();
    UpdatePlatform();
    if (available)
        return Open();
    return true;
}

String LayerRaster::CompanionPath(const char* extension) const
{
    if (!extension)
        return String();
    const char* dot = std::strrchr(extension, '.');
    const char* ext = dot ? dot + 1 : extension;
    std::string path = Source.GetText() ? Source.GetText() : "";
    const size_t slash = path.find_last_of('/');
    const size_t stem = path.find_last_of('.');
    if (stem != std::string::npos && (slash == std::string::npos || stem > slash))
        path.resize(stem);
    path += '.';
    path += ext;
    if (path.size() > kMaxPath)
        return String();
    return String(path.c_str());
}

bool LayerRaster::LoadWorldFile(const char* extension)
{
    const String wanted = CompanionPath(extension);
    if (wanted.IsEmpty())
        return false;
    return LoadWorldFileAt(FindCompanion(wanted.GetText()).c_str());
}

bool LayerRaster::LoadWorldFileAt(const char* path)
{
    if (!path || !*path)
        return false;
    File file;
    if (!file.Open(path, File::kRead | File::kText, kCodePageUtf8))
        return false;
    double v[6];
    String line;
    for (double& value : v) {
        if (!file.ReadLine(line))
            return false;
        // A line without a number, or a value that is not finite, would
        // poison every later transform.
        const char* text = line.GetText() ? line.GetText() : "";
        char* end = nullptr;
        value = std::strtod(text, &end);
        if (end == text || !std::isfinite(value)) {
            LogMessage(LogError, "World file holds a value that is not a finite number", path);
            return false;
        }
    }
    const double a = v[0], d = v[1], b = v[2], e = v[3];
    SetWorld(a, b, v[4] - (a + b) / 2, d, e, v[5] - (d + e) / 2);
    return true;
}

bool LayerRaster::SaveWorldFile(const char* extension, bool updateProperties)
{
    const char* ext = extension && *extension ? extension : DefaultWorldExtension(type);
    const String path = CompanionPath(ext);
    if (path.IsEmpty())
        return false;
    const double a = geoX[0], b = geoX[1], c = geoX[2], d = geoY[0], e = geoY[1], f = geoY[2];
    const double lines[6] = {a, d, b, e, c + (a + b) / 2, f + (d + e) / 2};
    WholeFileOptions options;
    options.codePage = kCodePageUtf8;
    options.tempSuffix = ".tmp";
    // No byte-order mark: other GIS readers refuse a world file with one.
    const SaveResult saved = SaveWholeFile(path.GetText(), [&lines](File& file) {
        bool ok = true;
        char buffer[64];
        for (double value : lines) {
            std::snprintf(buffer, sizeof buffer, "%.12g\r\n", value);
            ok = file.WriteText(buffer) && ok;
        }
        return ok;
    }, options);
    if (!Saved(saved))
        return false;
    if (updateProperties)
        CopyWorldToProperties();
    return true;
}
