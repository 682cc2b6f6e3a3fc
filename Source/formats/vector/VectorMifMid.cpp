#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorText.h"

#include "coords/Grid.h"
#include "features/GeometryTransform.h"
#include "foundation/DateTime.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "foundation/WideString.h"
#include "layers/LayerFactory.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

const struct {
    int codePage;
    const char* name;
} kCharsets[] = {{1252, "WindowsLatin1"}, {1250, "WindowsLatin2"}, {1251, "WindowsCyrillic"},
    {1257, "WindowsBalticRim"}, {850, "CodePage850"}, {852, "CodePage852"}, {855, "CodePage855"},
    {kCodePageUtf8, "UTF-8"}};

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Number(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

// Whitespace-separated words of the ".mif" with the offset of each; a
// quoted word keeps its blanks.
struct Words {
    std::vector<std::string> words;
    size_t at = 0;
    bool Done() const { return at >= words.size(); }
    const std::string& Peek() const { return words[at]; }
    std::string Next() { return at < words.size() ? words[at++] : std::string(); }
};

void SplitWords(const std::string& text, Words& out)
{
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
            continue;
        }
        std::string word;
        if (c == '"') {
            ++i;
            while (i < n && text[i] != '"')
                word += text[i++];
            ++i;
            out.words.push_back("\"" + word);
            continue;
        }
        if (c == '(' || c == ')') {
            out.words.push_back(std::string(1, c));
            ++i;
            continue;
        }
        while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',' && text[i] != '('
            && text[i] != ')' && text[i] != '"')
            word += text[i++];
        out.words.push_back(word);
    }
}

bool ParseReal(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    return ReadRealText(text, out);
}

// A Float column's decimals: as many as give its values back.
int MifFloatDecimals(const std::vector<std::vector<std::string>>& rows, size_t column)
{
    int shown = 0;
    double largest = 0;
    for (const std::vector<std::string>& cells : rows) {
        double v = 0;
        if (column >= cells.size() || !ReadRealText(cells[column], v))
            continue;
        largest = std::max(largest, std::fabs(v));
        shown = std::max(shown, ShownDecimals(cells[column]));
    }
    return DecimalsKeepingValues(shown, largest);
}

bool ParseCount(const std::string& text, long long& out, long long limit)
{
    char* end = nullptr;
    if (text.empty())
        return false;
    out = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && out >= 0 && out <= limit;
}

struct Column {
    int type = ValueString;
    int width = 10;
    int decimals = 0;
    bool dateTime = false;
    bool floating = false; // a Float column: its decimals follow the values
};

bool ParseColumnType(const std::string& word, Words& words, Column& column)
{
    std::string t = Lower(word);
    auto args = [&](int& a, int* b) {
        if (words.Done() || words.Peek() != "(")
            return false;
        words.Next();
        a = std::atoi(words.Next().c_str());
        if (b)
            *b = std::atoi(words.Next().c_str());
        return words.Next() == ")";
    };
    if (t == "integer" || t == "smallint" || t == "largeint") {
        column.type = t == "largeint" ? ValueReal : ValueInt;
        column.width = t == "largeint" ? 20 : t == "smallint" ? 6 : 11;
    } else if (t == "decimal") {
        column.type = ValueReal;
        if (!args(column.width, &column.decimals))
            return false;
    } else if (t == "float") {
        column.type = ValueReal;
        column.width = 20;
        column.decimals = 6;
        column.floating = true;
    } else if (t == "char") {
        column.type = ValueString;
        if (!args(column.width, nullptr))
            return false;
    } else if (t == "logical") {
        column.type = ValueBool;
        column.width = 1;
    } else if (t == "date") {
        column.type = ValueDate;
        column.width = 10;
    } else if (t == "datetime") {
        column.type = ValueTime;
        column.width = 19;
        column.dateTime = true;
    } else if (t == "time") {
        column.type = ValueString;
        column.width = 9;
    } else
        return false;
    column.width = std::clamp(column.width, 1, 8192);
    column.decimals = std::clamp(column.decimals, 0, 18); // as many as the table keeps
    return true;
}

// The header's CoordSys line (with a Bounds line after it), as it stands.
std::string CoordSysLine(const std::string& mif)
{
    const size_t data = Lower(mif.substr(0, std::min<size_t>(mif.size(), 1 << 16))).find("\ndata");
    size_t at = 0;
    while (at < mif.size() && at < data) {
        size_t end = mif.find('\n', at);
        end = end == std::string::npos ? mif.size() : end;
        std::string line = mif.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && Lower(line.substr(first, 8)) == "coordsys") {
            size_t next = end + 1 < mif.size() ? mif.find('\n', end + 1) : std::string::npos;
            std::string follow = end + 1 < mif.size()
                ? mif.substr(end + 1, (next == std::string::npos ? mif.size() : next) - end - 1)
                : std::string();
            while (!follow.empty() && (follow.back() == '\r' || follow.back() == ' ' || follow.back() == '\t'))
                follow.pop_back();
            const size_t f = follow.find_first_not_of(" \t");
            if (f != std::string::npos && Lower(follow.substr(f, 6)) == "bounds")
                line += " " + follow.substr(f);
            return line.substr(first);
        }
        at = end + 1;
    }
    return std::string();
}

void Fail(const std::string& path, const std::string& why)
{
    if (ReadingStoredGeometries())
        return; // a save reading its file again says nothing of its own
    LogMessage(LogError, "MIF/MID file cannot be loaded!", (path + ": " + why).c_str());
}




bool IsStyle(const std::string& lower)
{
    return lower == "pen" || lower == "brush" || lower == "symbol" || lower == "font" || lower == "smooth"
        || lower == "center" || lower == "spacing" || lower == "justify" || lower == "angle" || lower == "label";
}

// The clauses after an object: styles, and the placement words of a Text
// ("Spacing 1.5", "Justify Left", "Angle 30", "Label Line Arrow x y").
void SkipStyles(Words& words)
{
    while (!words.Done()) {
        std::string w = Lower(words.Peek());
        if (!IsStyle(w))
            return;
        words.Next();
        if (w == "center") {
            words.Next();
            words.Next();
        } else if (w == "spacing" || w == "justify" || w == "angle") {
            words.Next();
        } else if (w == "label") {
            for (int k = 0; k < 4; ++k)
                words.Next();
        } else if (w != "smooth" && !words.Done() && words.Peek() == "(") {
            while (!words.Done() && words.Next() != ")") {
            }
        }
    }
}

bool ReadPoints(Words& words, long long count, GeometryPart& part, std::string& why)
{
    if (count < 0 || size_t(count) * 2 > words.words.size() - words.at) {
        why = "A point count runs past the end of the file.";
        return false;
    }
    for (long long k = 0; k < count; ++k) {
        Point p {0, 0, 0};
        if (!ParseReal(words.Next(), p.x) || !ParseReal(words.Next(), p.y)) {
            why = "A coordinate is not a number.";
            return false;
        }
        part.Add(p);
    }
    return true;
}

// One object; false with why on bad input. Objects without a geometry of
// our kinds (Text, Arc, Ellipse, Collection) are read past and set skipped.
bool ReadObject(Words& words, Geometry& g, std::string& why, bool& skipped, int depth = 0)
{
    SkipStyles(words);
    std::string kind = Lower(words.Next());
    long long limit = (long long)(words.words.size());
    long long count = 0;
    skipped = false;
    if (kind == "text" || kind == "arc" || kind == "ellipse") {
        // Text "..." x1 y1 x2 y2; Arc x1 y1 x2 y2 a b; Ellipse x1 y1 x2 y2.
        if (kind == "text" && !words.Done() && !words.Peek().empty() && words.Peek()[0] == '"')
            words.Next();
        GeometryPart corners;
        if (!ReadPoints(words, kind == "arc" ? 3 : 2, corners, why))
            return false;
        g.Init(GeometryNone);
        skipped = true;
    } else if (kind == "collection") {
        long long members = 0;
        if (!ParseCount(words.Next(), members, limit) || depth > 0) {
            why = "A collection has no valid part count.";
            return false;
        }
        for (long long m = 0; m < members; ++m) {
            Geometry member;
            bool inner = false;
            if (!ReadObject(words, member, why, inner, depth + 1))
                return false;
        }
        g.Init(GeometryNone);
        skipped = true;
    } else if (kind == "none") {
        g.Init(GeometryNone);
    } else if (kind == "point") {
        g.Init(GeometryPoint);
        g.parts.Add(GeometryPart());
        if (!ReadPoints(words, 1, g.parts[0], why))
            return false;
    } else if (kind == "multipoint") {
        g.Init(GeometryPoint);
        g.parts.Add(GeometryPart());
        if (!ParseCount(words.Next(), count, limit) || !ReadPoints(words, count, g.parts[0], why))
            return why.empty() ? (why = "A multipoint has no valid count.", false) : false;
    } else if (kind == "line") {
        g.Init(GeometryLine);
        g.parts.Add(GeometryPart());
        if (!ReadPoints(words, 2, g.parts[0], why))
            return false;
    } else if (kind == "pline") {
        g.Init(GeometryLine);
        long long sections = 1;
        bool multiple = !words.Done() && Lower(words.Peek()) == "multiple";
        if (multiple) {
            words.Next();
            if (!ParseCount(words.Next(), sections, limit)) {
                why = "A polyline has no valid section count.";
                return false;
            }
        }
        for (long long s = 0; s < sections; ++s) {
            g.parts.Add(GeometryPart());
            if (!ParseCount(words.Next(), count, limit)) {
                why = "A polyline has no valid point count.";
                return false;
            }
            if (!ReadPoints(words, count, g.parts[g.parts.GetCount() - 1], why))
                return false;
        }
    } else if (kind == "region") {
        g.Init(GeometryArea);
        long long rings = 0;
        if (!ParseCount(words.Next(), rings, limit)) {
            why = "A region has no valid polygon count.";
            return false;
        }
        for (long long r = 0; r < rings; ++r) {
            g.parts.Add(GeometryPart());
            if (!ParseCount(words.Next(), count, limit)) {
                why = "A region has no valid point count.";
                return false;
            }
            if (!ReadPoints(words, count, g.parts[g.parts.GetCount() - 1], why))
                return false;
        }
    } else if (kind == "rect") {
        GeometryPart part;
        if (!ReadPoints(words, 2, part, why))
            return false;
        g.MakeRectangle(std::min(part[0].x, part[1].x), std::min(part[0].y, part[1].y),
            std::fabs(part[1].x - part[0].x), std::fabs(part[1].y - part[0].y), 0);
    } else {
        why = "Unknown object \"" + kind.substr(0, 40) + "\".";
        return false;
    }
    SkipStyles(words);
    return true;
}

std::string MidValue(const Record& record, int f, const Field& field, char delimiter, int codePage)
{
    const Value& v = record.values[f];
    const char* text = v.GetText();
    switch (field.Type) {
    case ValueBool:
        return text ? (v.GetInt() ? "T" : "F") : "";
    case ValueDate:
    case ValueTime: {
        if (!text)
            return "";
        int y, mo, d, h, mi;
        double s;
        SplitTime(v.GetReal(), y, mo, d, h, mi, s);
        char buffer[40];
        if (field.Type == ValueDate)
            std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y, mo, d);
        else
            std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", y, mo, d, h, mi, int(s),
                int(std::lround((s - int(s)) * 1000)) % 1000);
        return buffer;
    }
    default:
        break;
    }
    if (KindOfType(field.Type) == ValueKind::Integer)
        return text ? std::to_string(v.GetInt()) : "";
    if (KindOfType(field.Type) == ValueKind::Real) {
        if (!text || !std::isfinite(v.GetReal()))
            return "";
        return RealCellText(v.GetReal(), field.Decimals, false, false);
    }
    // Texts quoted, quotes doubled; line breaks become blanks.
    std::string out = "\"";
    for (char c : TextToFile(text ? text : "", codePage)) {
        if (c == '"')
            out += '"';
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    (void)delimiter;
    return out + '"';
}

std::string ColumnText(const Field& field)
{
    switch (field.Type) {
    case ValueBool:
        return "Logical";
    case ValueDate:
        return "Date";
    case ValueTime:
        return "DateTime";
    case ValueString:
        return "Char(" + std::to_string(std::clamp(int(field.Width), 1, 254)) + ")";
    default:
        break;
    }
    if (KindOfType(field.Type) == ValueKind::Integer)
        return "Integer";
    if (KindOfType(field.Type) == ValueKind::Real)
        return "Decimal(" + std::to_string(std::clamp(int(field.Width), 1, 30)) + ","
            + std::to_string(std::clamp(int(field.Decimals), 0, 18)) + ")";
    return "Char(" + std::to_string(std::clamp(int(field.Width), 1, 254)) + ")";
}

// A point the file gave, written back unconverted, keeps all its digits;
// fileGrid: the file's own system the points go back into (null: the map's).
std::string ObjectText(const Geometry& g, Grid* fileGrid, Grid* grid, const FilePoints& fromFile)
{
    auto pt = [&](Point p) {
        if (!fileGrid && fromFile.Holds(p))
            return ShortestRealText(p.x) + " " + ShortestRealText(p.y);
        if (fileGrid)
            TransformPoint(grid, fileGrid, p);
        return Number(p.x) + " " + Number(p.y);
    };
    int count = g.parts.GetCount();
    if (g.type == GeometryPoint && g.GetPointCount() == 1)
        return "Point " + pt(g.GetPoint(0)) + "\r\n";
    if (g.type == GeometryPoint && g.GetPointCount() > 1) {
        std::string out = "Multipoint " + std::to_string(g.GetPointCount()) + "\r\n";
        for (int k = 0; k < g.GetPointCount(); ++k)
            out += pt(g.GetPoint(k)) + "\r\n";
        return out;
    }
    if (g.type == GeometryLine && count > 0) {
        std::string out = count == 1 ? "Pline " + std::to_string(g.parts[0].GetCount()) + "\r\n"
                                     : "Pline Multiple " + std::to_string(count) + "\r\n";
        for (const GeometryPart& part : g.parts) {
            if (count > 1)
                out += "  " + std::to_string(part.GetCount()) + "\r\n";
            for (const Point& p : part)
                out += pt(p) + "\r\n";
        }
        return out;
    }
    if (g.type == GeometryArea && count > 0) {
        // Exteriors counter-clockwise and holes clockwise, as other readers
        // expect; turned about the first point, as Validate turns them back.
        std::string out = "Region " + std::to_string(count) + "\r\n";
        for (int k = 0; k < count; ++k) {
            const GeometryPart& ring = g.parts[k];
            int containing = 0;
            for (int o = 0; o < count; ++o)
                if (o != k && ring.GetCount() > 0 && g.parts[o].ContainsPoint(ring[0]))
                    ++containing;
            bool hole = (containing & 1) != 0;
            bool clockwise = ring.GetSignedArea(false) > 0;
            std::vector<Point> points(ring.begin(), ring.end());
            if (clockwise != hole && points.size() > 2)
                std::reverse(points.begin() + 1, points.end());
            if (!points.empty())
                points.push_back(points[0]);
            out += "  " + std::to_string(points.size()) + "\r\n";
            for (const Point& p : points)
                out += pt(p) + "\r\n";
        }
        return out;
    }
    return "None\r\n";
}

Layer* MakeMif(LayerGroup*)
{
    return new VectorMifMid();
}

bool IsLonLat(const Grid* grid)
{
    return !grid || grid->projectionType == ProjGeographic;
}

} // namespace

bool LoadMifMidText(VectorMifMid& layer, const std::string& mif, const std::string& mid, const std::string& path)
{
    Words words;
    SplitWords(mif, words);
    int codePage = FileCodePage(layer.CodePage);
    // A file without a CoordSys line holds longitude and latitude.
    bool lonLatFile = true;
    std::vector<Column> columns;
    std::vector<std::string> names;
    // The header runs up to "Data".
    bool data = false;
    while (!words.Done() && !data) {
        std::string w = Lower(words.Next());
        if (w == "charset") {
            std::string name = words.Next();
            if (!name.empty() && name[0] == '"')
                name.erase(0, 1);
            for (const auto& c : kCharsets)
                if (Lower(name) == Lower(c.name))
                    codePage = c.codePage;
        } else if (w == "delimiter") {
            std::string d = words.Next();
            layer.delimiter = d.size() >= 2 && d[0] == '"' ? d[1] : '\t';
        } else if (w == "coordsys") {
            const bool earth = Lower(words.Next()) == "earth" && Lower(words.Next()) == "projection";
            lonLatFile = earth && words.Next() == "1";
        } else if (w == "columns") {
            long long n = 0;
            if (!ParseCount(words.Next(), n, 4096)) {
                Fail(path, "The column count is not valid.");
                return false;
            }
            for (long long k = 0; k < n; ++k) {
                Column column;
                std::string name = words.Next();
                std::string type = words.Next();
                if (name.empty() || !ParseColumnType(type, words, column)) {
                    Fail(path, "Column " + std::to_string(k + 1) + " is not valid.");
                    return false;
                }
                if (name[0] == '"')
                    name.erase(0, 1);
                names.push_back(TextFromFile(name, codePage));
                columns.push_back(column);
            }
        } else if (w == "data")
            data = true;
    }
    if (!data) {
        Fail(path, "The file has no Data line.");
        return false;
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> offsets;
    SplitDelimited(mid, layer.delimiter, true, rows, &offsets);

    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k].floating)
            columns[k].decimals = MifFloatDecimals(rows, k);

    LoadFrame frame(layer);
    Table& table = layer.table;
    for (size_t k = 0; k < columns.size(); ++k) {
        Field* field = table.AddField(names[k].c_str(), columns[k].type, columns[k].width, columns[k].decimals, 0,
            nullptr, false);
        if (!field) {
            Fail(path, "Column \"" + names[k].substr(0, 40) + "\" cannot be a field.");
            return false;
        }
        if (columns[k].dateTime)
            field->Decimals = 3; // the milliseconds of the column
    }
    Grid* grid = layer.GetGrid();
    KeepDegreeDigits(layer, grid);
    // The file's own system, when it declares one this reader knows and it is
    // not the map's: its points are converted into the map grid. A file
    // without a CoordSys line holds WGS84 longitude and latitude.
    const std::string coordSys = CoordSysLine(mif);
    std::shared_ptr<Grid> fileGrid = std::make_shared<Grid>();
    if (!coordSys.empty() && !MifGridFromCoordSys(coordSys, *fileGrid) && !lonLatFile)
        fileGrid.reset();
    Grid mapWgs84;
    const Grid& mapGrid = grid ? *grid : mapWgs84;
    if (fileGrid && fileGrid->CompareDatum(mapGrid) && fileGrid->CompareGrid(mapGrid))
        fileGrid.reset();
    Record record;
    table.Populate(record);
    int types = 0;
    size_t row = 0, skipped = 0;
    std::string why;
    while (!words.Done()) {
        record.Clear();
        bool skip = false;
        if (!ReadObject(words, record.geometry, why, skip)) {
            Fail(path, "Object " + std::to_string(row + 1) + ": " + why);
            return false;
        }
        if (row >= rows.size()) {
            Fail(path, "The .mid file has fewer rows than the .mif has objects.");
            return false;
        }
        const std::vector<std::string>& cells = rows[row];
        size_t offset = offsets[row];
        ++row;
        if (!cells.empty() && !cells[0].empty() && cells[0][0] == '*')
            continue; // a voided row and its object
        if (skip) {
            ++skipped;
            continue;
        }
        if (fileGrid)
            for (GeometryPart& part : record.geometry.parts)
                for (Point& p : part)
                    if (!TransformPoint(fileGrid.get(), grid, p)) {
                        Fail(path, "A position cannot be converted to the map's coordinate system.");
                        return false;
                    }
        record.geometry.ValidateKeepingVertices();
        if (record.geometry.type != GeometryNone)
            types |= 1 << record.geometry.type;
        for (size_t c = 0; c < columns.size() && c < cells.size(); ++c) {
            Value& cell = record.values[int(c)];
            const std::string& text = cells[c];
            if (columns[c].type == ValueBool && text.empty())
                SetCellNull(cell); // written so for a null, read back so
            else if (columns[c].type == ValueBool)
                cell.SetInt(text[0] == 'T' || text[0] == 't' || text[0] == '1' ? 1 : 0);
            else if (columns[c].type == ValueDate || columns[c].type == ValueTime) {
                if (text.size() >= 8) {
                    auto part = [&](size_t at, size_t n) {
                        return at + n <= text.size() ? std::atoi(text.substr(at, n).c_str()) : 0;
                    };
                    cell.SetReal(MakeTime(part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2),
                        part(12, 2) + part(14, 3) / 1000.0));
                } else
                    cell.real = NoTime;
            } else if (text.empty() && KindOfType(columns[c].type) == ValueKind::Integer)
                cell.integer = NoIntValue;
            else if (text.empty() && KindOfType(columns[c].type) == ValueKind::Real)
                cell.real = NoRealValue;
            else if (KindOfType(columns[c].type) == ValueKind::Real) {
                // The nearest double, as the value was written.
                if (!ReadRealText(text, cell.real))
                    cell.SetText(TextFromFile(text, codePage).c_str());
            } else
                cell.SetText(TextFromFile(text, codePage).c_str());
        }
        record.sourceKey = offset;
        if (!AddLoadedRecord(table, record))
            return Fail(FileError::NoMemory, path.c_str());
    }
    int kinds = (types >> 1 & 1) + (types >> 2 & 1) + (types >> 3 & 1);
    layer.geomType = kinds == 0 ? GeometryNone
        : kinds > 1            ? 4
        : (types & 8)          ? GeometryArea
        : (types & 4)          ? GeometryLine
                               : GeometryPoint;
    layer.CodePage.SetInt(codePage);
    layer.state.lonLatFile = lonLatFile;
    layer.state.coordSys = coordSys;
    layer.state.fileGrid = fileGrid;
    frame.Finish();
    if (skipped && !ReadingStoredGeometries())
        LogMessage(LogWarning, "MIF/MID file loaded in part!",
            (path + ": " + std::to_string(skipped)
                + " Text, Arc, Ellipse or Collection objects were left out; a save of the layer does not keep them.")
                .c_str());
    return true;
}

VectorMifMid::VectorMifMid(Grid* grid, int delimiterByte)
    : delimiter(char(delimiterByte > 0 && delimiterByte < 128 && delimiterByte != '"' ? delimiterByte : 9)),
      m_grid(grid)
{
    type = TypeVectorMif;
}

Grid* VectorMifMid::GetGrid()
{
    return m_grid ? m_grid : LayerVector::GetGrid();
}

bool VectorMifMid::Open()
{
    return false;
}

bool VectorMifMid::Load(const double*)
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    std::string midPath = WithExtension(path, ".mid");
    state = MifState();
    std::vector<uint8_t> mifBytes, midBytes;
    // A save of the pair a crash cut short is finished first: otherwise a
    // new ".mif" would be read beside the old ".mid".
    if (!FinishSaveSet(path))
        return false;
    if (!ReadFileBytes(path, mifBytes))
        return Fail(FileError::CannotOpen, path.c_str());
    if (!ReadFileBytes(midPath, midBytes))
        return Fail(FileError::CannotOpen, midPath.c_str());
    std::string mif(mifBytes.begin(), mifBytes.end()), mid(midBytes.begin(), midBytes.end());
    if (!LoadMifMidText(*this, mif, mid, path))
        return false;
    state.known = true;
    state.path = path;
    state.mifLength = int64_t(mif.size());
    state.midLength = int64_t(mid.size());
    return true;
}

bool VectorMifMid::Save(Table* other)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    std::string midPath = WithExtension(path, ".mid");
    if (CodePage.GetInt() == kCodePageUtf16)
        CodePage.SetInt(kCodePageUtf8); // the files hold UTF-8 and the Charset line says so
    int codePage = FileCodePage(CodePage);
    const char* charset = nullptr;
    for (const auto& c : kCharsets)
        if (c.codePage == codePage)
            charset = c.name;
    if (!charset) {
        // A code page MIF has no name for: the texts go out as UTF-8.
        codePage = kCodePageUtf8;
        charset = "UTF-8";
    }
    Grid* grid = GetGrid();
    bool exist = FileExists(path.c_str()) == 1 && FileExists(midPath.c_str()) == 1;
    // The pair this layer read, saved from its own table: its coordinate
    // system stays, and an update keeps the untouched rows first.
    const bool samePair = !other && state.known && state.path == path && exist;
    // The file's own system stays: its points go back into it, and a line
    // this reader does not know (NonEarth among them) is kept as it stands.
    Grid* fileGrid = samePair ? state.fileGrid.get() : nullptr;
    const bool ownSystem = samePair && !state.coordSys.empty();
    const bool updateOrder = samePair && CanUpdateInPlace(source, other, state.known, state.path, path, {});
    auto rowText = [&](Record& record, const Table& t) {
        std::string line;
        for (int f = 0; f < t.GetFieldCount() && f < record.GetCount(); ++f) {
            if (f)
                line += delimiter;
            line += MidValue(record, f, *t.fields[f], delimiter, codePage);
        }
        return line + "\r\n";
    };

    Record record;
    BoundingBox box;
    bool anyBox = false;
    source.Populate(record);
    for (int i = 0; i < source.GetRecordCount(); ++i) {
        if ((source.slots[i].flags & RecordDeleted) || !source.GetRecord(i, record, true, nullptr)
            || record.geometry.GetPointCount() == 0)
            continue;
        box.Merge(record.geometry.UpdateBox(), anyBox);
        anyBox = true;
    }
    double bounds[4] = {box.minX - 1000, box.minY - 1000, box.maxX + 1000, box.maxY + 1000};
    std::string mif = "Version 300\r\nCharset \"" + std::string(charset) + "\"\r\nDelimiter \""
        + std::string(1, delimiter) + "\"\r\n"
        + (ownSystem ? state.coordSys : MifCoordSys(fileGrid ? fileGrid : grid, bounds))
        + "\r\nColumns " + std::to_string(source.GetFieldCount()) + "\r\n";
    for (int f = 0; f < source.GetFieldCount(); ++f) {
        std::string name = source.fields[f]->Name.GetText() ? source.fields[f]->Name.GetText() : "";
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128)
                c = '_';
        mif += "  " + TextToFile(name, codePage) + " " + ColumnText(*source.fields[f]) + "\r\n";
    }
    mif += "Data\r\n\r\n";
    std::string mid;
    // The pair read again: the table holds coordinates at its precision only.
    StoredGeometries stored;
    if (samePair) {
        VectorMifMid again(grid, delimiter);
        again.Source.SetText(path.c_str());
        StoredGeometryReading reading(stored);
        again.Load(nullptr);
    }
    RowUpdate rows(source, 0);
    for (int i : rows.Written(updateOrder)) {
        if (!source.GetRecord(i, record, true, nullptr))
            continue;
        const Geometry* storedGeometry = FindStoredGeometry(stored, source.slots[i]);
        if (storedGeometry)
            KeepStoredPoints(record.geometry, *storedGeometry, source.precision);
        rows.Keep(i, mid.size());
        mif += ObjectText(record.geometry, fileGrid, grid, FilePoints(storedGeometry));
        mid += rowText(record, source);
    }
    SaveFiles files;
    if (!files.Write(path, mif.data(), mif.size()) || !files.Write(midPath, mid.data(), mid.size())
        || !files.Commit()) {
        // A failed commit leaves the pair as this layer read it, or, once a
        // later load has finished it, as this save wrote it: either way in
        // the file's own system, whose stored digits the retry keeps.
        if (!samePair && state.path == path)
            state.known = false;
        return false;
    }
    if (other) {
        if (state.path == path)
            state.known = false;
        return true;
    }
    rows.Finish(table, true);
    state.known = true;
    state.path = path;
    state.lonLatFile = fileGrid ? fileGrid->projectionType == ProjGeographic : IsLonLat(grid);
    if (!ownSystem)
        state.coordSys.clear();
    if (!fileGrid)
        state.fileGrid.reset();
    state.mifLength = int64_t(mif.size());
    state.midLength = int64_t(mid.size());
    return true;
}

void VectorMifMid::Register()
{
    RegisterLayerClass("VectorMif", MakeMif, TypeVectorMif);
}
