#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorSave.h"

#include "foundation/ByteReader.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kFileCode = 9994;
const int kVersion = 1000;

bool IsZ(int shapeType) { return shapeType == 11 || shapeType == 13 || shapeType == 15 || shapeType == 18; }
int BaseShape(int shapeType) { return shapeType == 0 ? 0 : (shapeType % 10 == 8 ? 8 : shapeType % 10); }

// Reads one shape record's content into geometry; false on a record whose
// counts run past its content.
bool ReadShape(ByteReader r, Geometry& geometry, int layerGeom)
{
    r.SetOrder(ByteReader::Little); // record contents are little-endian, their headers big
    int type = r.I32();
    if (r.Failed())
        return false;
    int base = BaseShape(type);
    if (type == 0) {
        geometry.Init(layerGeom ? layerGeom : GeometryNone);
        return true;
    }
    if (base == 1) {
        Point p;
        p.x = r.F64();
        p.y = r.F64();
        if (IsZ(type))
            p.z = r.F64();
        if (r.Failed())
            return false;
        geometry.Init(GeometryPoint);
        geometry.AddPoint(p);
        return true;
    }
    if (base != 3 && base != 5 && base != 8)
        return false;
    r.Skip(32); // box
    uint32_t partCount = base == 8 ? 1 : r.U32();
    uint32_t pointCount = r.U32();
    if (r.Failed() || partCount > r.Remaining() / 4 || pointCount > r.Remaining() / 16)
        return false;
    std::vector<uint32_t> starts(partCount);
    if (base == 8)
        starts[0] = 0;
    else
        for (uint32_t i = 0; i < partCount; ++i)
            starts[i] = r.U32();
    size_t xyAt = r.Position();
    if (!r.Has(size_t(pointCount) * 16))
        return false;
    size_t zAt = 0;
    if (IsZ(type)) {
        zAt = xyAt + size_t(pointCount) * 16 + 16;
        if (!r.Contains(zAt, size_t(pointCount) * 8))
            return false;
    }
    geometry.Init(base == 8 ? GeometryPoint : base == 3 ? GeometryLine : GeometryArea);
    for (uint32_t part = 0; part < partCount; ++part) {
        uint32_t from = starts[part];
        uint32_t to = part + 1 < partCount ? starts[part + 1] : pointCount;
        if (from > to || to > pointCount)
            return false;
        if (base == 5 && to - from >= 2) {
            // The ring's closing point repeats the first.
            double x0 = r.F64At(xyAt + size_t(from) * 16), y0 = r.F64At(xyAt + size_t(from) * 16 + 8);
            double xn = r.F64At(xyAt + size_t(to - 1) * 16), yn = r.F64At(xyAt + size_t(to - 1) * 16 + 8);
            if (x0 == xn && y0 == yn)
                --to;
        }
        // A reused part keeps its old points until emptied.
        GeometryPart* out = geometry.parts.AddEmpty();
        if (!out)
            return false;
        out->SetCount(0);
        for (uint32_t i = from; i < to; ++i) {
            Point p;
            p.x = r.F64At(xyAt + size_t(i) * 16);
            p.y = r.F64At(xyAt + size_t(i) * 16 + 8);
            if (zAt)
                p.z = r.F64At(zAt + size_t(i) * 8);
            if (base == 8 && i > from && (out = geometry.parts.AddEmpty()) != nullptr)
                out->SetCount(0);
            if (!out || !out->Add(p))
                return false;
        }
    }
    return true;
}

struct DbfColumn {
    char type;
    int width;
    int decimals;
    int offset;
};

// Parses the DBF header: adds its fields to the table and fills columns.
bool ReadDbfHeader(ByteReader& r, Table& table, std::vector<DbfColumn>& columns, uint32_t& count, int& headerLength,
    int& recordLength)
{
    r.Skip(4);
    count = r.U32();
    headerLength = r.U16();
    recordLength = r.U16();
    if (r.Failed() || headerLength < 33 || recordLength < 1 || !r.Contains(0, size_t(headerLength)))
        return false;
    int offset = 1;
    for (size_t at = 32; at + 32 <= size_t(headerLength) && r.U8At(at) != 0x0D; at += 32) {
        char name[12] = {0};
        std::memcpy(name, r.Data() + at, 11);
        DbfColumn c;
        c.type = char(r.U8At(at + 11));
        c.width = r.U8At(at + 16);
        c.decimals = r.U8At(at + 17);
        c.offset = offset;
        offset += c.width;
        int type = ValueString;
        int width = c.width, decimals = 0;
        switch (c.type) {
        case 'N':
        case 'F':
            if (c.decimals == 0 && c.width <= 9)
                type = ValueInt;
            else {
                type = ValueReal;
                decimals = c.decimals;
            }
            break;
        case 'L':
            type = ValueBool;
            break;
        case 'D':
            type = ValueDate;
            break;
        default:
            type = ValueString;
            break;
        }
        if (width < 1)
            width = 1;
        if (!table.AddField(name, type, width, decimals, 0, nullptr, false))
            return false;
        columns.push_back(c);
    }
    return offset <= recordLength;
}

void TrimInto(const uint8_t* p, int n, std::string& out)
{
    int a = 0, b = n;
    while (a < b && (p[a] == ' ' || p[a] == 0))
        ++a;
    while (b > a && (p[b - 1] == ' ' || p[b - 1] == 0))
        --b;
    out.assign(reinterpret_cast<const char*>(p + a), size_t(b - a));
}

void ReadDbfRow(const uint8_t* row, const std::vector<DbfColumn>& columns, Record& record)
{
    std::string text;
    for (size_t i = 0; i < columns.size() && int(i) < record.GetCount(); ++i) {
        const DbfColumn& c = columns[i];
        TrimInto(row + c.offset, c.width, text);
        Property& cell = record.values[int(i)];
        if (c.type == 'L') {
            char v = text.empty() ? '?' : text[0];
            cell.SetInt(v == 'T' || v == 't' || v == 'Y' || v == 'y');
        } else if (c.type == 'D') {
            if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos)
                cell.SetReal(MakeTime(std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(4, 2).c_str()),
                    std::atoi(text.substr(6, 2).c_str()), 0, 0, 0));
        } else if (!text.empty())
            cell.SetText(text.c_str());
    }
}

void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

void AddBig32(std::vector<uint8_t>& b, uint32_t v)
{
    b.resize(b.size() + 4);
    PutBig32(b, b.size() - 4, v);
}

void AddLittle(std::vector<uint8_t>& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void AddDouble(std::vector<uint8_t>& b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    AddLittle(b, bits, 8);
}

struct Box {
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL, minZ = HUGE_VAL, maxZ = -HUGE_VAL;
    void Add(const Point& p)
    {
        minX = std::fmin(minX, p.x);
        minY = std::fmin(minY, p.y);
        maxX = std::fmax(maxX, p.x);
        maxY = std::fmax(maxY, p.y);
        minZ = std::fmin(minZ, p.z);
        maxZ = std::fmax(maxZ, p.z);
    }
    void Merge(const Box& o)
    {
        minX = std::fmin(minX, o.minX);
        minY = std::fmin(minY, o.minY);
        maxX = std::fmax(maxX, o.maxX);
        maxY = std::fmax(maxY, o.maxY);
        minZ = std::fmin(minZ, o.minZ);
        maxZ = std::fmax(maxZ, o.maxZ);
    }
    bool Empty() const { return minX > maxX; }
};

void AddHeader(std::vector<uint8_t>& b, int shapeType, const Box& box, bool z)
{
    AddBig32(b, kFileCode);
    for (int i = 0; i < 5; ++i)
        AddBig32(b, 0);
    AddBig32(b, 0); // length, set at the end
    AddLittle(b, kVersion, 4);
    AddLittle(b, uint32_t(shapeType), 4);
    bool e = box.Empty();
    AddDouble(b, e ? 0 : box.minX);
    AddDouble(b, e ? 0 : box.minY);
    AddDouble(b, e ? 0 : box.maxX);
    AddDouble(b, e ? 0 : box.maxY);
    AddDouble(b, e || !z ? 0 : box.minZ);
    AddDouble(b, e || !z ? 0 : box.maxZ);
    AddDouble(b, 0);
    AddDouble(b, 0);
}

// The shape content of one record (without the record header).
void EncodeShape(const Geometry& g, int shapeType, std::vector<uint8_t>& out, Box& box)
{
    out.clear();
    int base = BaseShape(shapeType);
    bool z = IsZ(shapeType);
    int pointCount = 0;
    for (const GeometryPart& part : g.parts)
        pointCount += part.GetCount();
    if (pointCount == 0) {
        AddLittle(out, 0, 4);
        return;
    }
    AddLittle(out, uint32_t(shapeType), 4);
    if (base == 1) {
        Point p = g.GetPoint(0);
        box.Add(p);
        AddDouble(out, p.x);
        AddDouble(out, p.y);
        if (z)
            AddDouble(out, p.z); // the measure is optional and left out
        return;
    }
    // Areas repeat each ring's first point at its end.
    std::vector<const GeometryPart*> parts;
    for (const GeometryPart& part : g.parts)
        if (part.GetCount() > 0)
            parts.push_back(&part);
    std::vector<Point> points;
    std::vector<uint32_t> starts;
    for (const GeometryPart* part : parts) {
        starts.push_back(uint32_t(points.size()));
        for (const Point& p : *part)
            points.push_back(p);
        const Point& first = (*part)[0];
        const Point& last = (*part)[part->GetCount() - 1];
        if (base == 5 && (first.x != last.x || first.y != last.y))
            points.push_back(first);
    }
    Box own;
    for (const Point& p : points)
        own.Add(p);
    box.Merge(own);
    AddDouble(out, own.minX);
    AddDouble(out, own.minY);
    AddDouble(out, own.maxX);
    AddDouble(out, own.maxY);
    if (base != 8)
        AddLittle(out, uint32_t(starts.size()), 4);
    AddLittle(out, uint32_t(points.size()), 4);
    if (base != 8)
        for (uint32_t s : starts)
            AddLittle(out, s, 4);
    for (const Point& p : points) {
        AddDouble(out, p.x);
        AddDouble(out, p.y);
    }
    if (z) {
        AddDouble(out, own.minZ);
        AddDouble(out, own.maxZ);
        for (const Point& p : points)
            AddDouble(out, p.z);
    }
}

struct OutColumn {
    char type;
    int width;
    int decimals;
    std::string name;
};

// A DBF name of at most 10 bytes, cut at a UTF-8 character boundary.
std::string DbfName(const char* name)
{
    std::string s = name ? name : "";
    if (s.size() > 10) {
        size_t n = 10;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    if (s.empty())
        s = "FIELD";
    return s;
}

std::string CellText(const Record& record, int index, const OutColumn& c)
{
    const Property& cell = record.values[index];
    char buffer[64];
    switch (c.type) {
    case 'L':
        return cell.GetInt() ? "T" : "F";
    case 'D': {
        double t = cell.GetReal();
        if (t == NoTime || !std::isfinite(t) || t < 0)
            return std::string();
        int year, month, day, hour, minute;
        double seconds;
        SplitTime(t, year, month, day, hour, minute, seconds);
        if (year < 0 || year > 9999)
            return std::string();
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
        return buffer;
    }
    case 'N':
        if (c.decimals > 0) {
            double v = cell.GetReal();
            if (!std::isfinite(v))
                return std::string();
            std::snprintf(buffer, sizeof buffer, "%.*f", c.decimals, v);
        } else {
            // Time and Real-without-decimals values keep their digits.
            double v = cell.GetReal();
            if (!std::isfinite(v))
                return std::string();
            if (v == std::floor(v) && std::fabs(v) < 9e15)
                std::snprintf(buffer, sizeof buffer, "%.0f", v);
            else
                std::snprintf(buffer, sizeof buffer, "%.15g", v);
        }
        return buffer;
    default: {
        const char* t = cell.GetText();
        return t ? t : "";
    }
    }
}

} // namespace

VectorShpDbf::VectorShpDbf()
{
    type = TypeVectorShp;
}

bool VectorShpDbf::Open()
{
    return false;
}

bool VectorShpDbf::Load(const double*)
{
    std::string shpPath = Source.GetText() ? Source.GetText() : "";
    std::vector<uint8_t> shp, shx, dbf;
    if (!ReadFileBytes(shpPath, shp)) {
        LogFileError(2, shpPath.c_str());
        return false;
    }
    std::string dbfPath = WithExtension(shpPath, ".dbf");
    if (!ReadFileBytes(dbfPath, dbf)) {
        LogFileError(2, dbfPath.c_str());
        return false;
    }
    bool haveShx = ReadFileBytes(WithExtension(shpPath, ".shx"), shx);

    ByteReader head(shp.data(), shp.size(), ByteReader::Big);
    int code = head.I32();
    head.Skip(20);
    uint64_t words = head.U32();
    head.SetOrder(ByteReader::Little);
    int version = head.I32();
    int shapeType = head.I32();
    if (head.Failed() || code != kFileCode || version != kVersion || shp.size() < 100) {
        LogFileError(4, shpPath.c_str());
        return false;
    }
    size_t shpEnd = std::min<uint64_t>(shp.size(), words * 2);
    int base = BaseShape(shapeType);
    int layerGeom = base == 1 || base == 8 ? GeometryPoint : base == 3 ? GeometryLine : base == 5 ? GeometryArea : 0;

    // Record contents, by the .shx when there is one, else one after another.
    std::vector<std::pair<size_t, size_t>> shapes;
    ByteReader body(shp.data(), shpEnd, ByteReader::Big);
    if (haveShx && shx.size() >= 100) {
        ByteReader index(shx.data(), shx.size(), ByteReader::Big);
        index.Seek(100);
        while (index.Remaining() >= 8) {
            uint64_t offset = uint64_t(index.U32()) * 2, length = uint64_t(index.U32()) * 2;
            if (!body.Contains(offset + 8, length)) {
                LogFileError(7, shpPath.c_str());
                return false;
            }
            shapes.push_back({size_t(offset + 8), size_t(length)});
        }
    } else {
        body.Seek(100);
        while (body.Remaining() >= 8) {
            body.Skip(4);
            uint64_t length = uint64_t(body.U32()) * 2;
            if (!body.Has(length)) {
                LogFileError(7, shpPath.c_str());
                return false;
            }
            shapes.push_back({body.Position(), size_t(length)});
            body.Skip(length);
        }
    }

    ByteReader dbfReader(dbf.data(), dbf.size(), ByteReader::Little);
    std::vector<DbfColumn> columns;
    uint32_t rowCount = 0;
    int headerLength = 0, recordLength = 0;
    LoadFrame frame(*this);
    if (!ReadDbfHeader(dbfReader, table, columns, rowCount, headerLength, recordLength)) {
        LogFileError(7, dbfPath.c_str());
        return false;
    }
    uint64_t need;
    if (!CheckedMul(rowCount, uint64_t(recordLength), need) || !dbfReader.Contains(size_t(headerLength), need)) {
        LogFileError(7, dbfPath.c_str());
        return false;
    }
    if (rowCount != shapes.size()) {
        LogFileError(12, shpPath.c_str());
        return false;
    }

    geomType = layerGeom;
    Coordinates3d.SetInt(IsZ(shapeType) ? 1 : 0);
    Record record;
    table.Populate(record);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const uint8_t* row = dbf.data() + headerLength + i * size_t(recordLength);
        if (row[0] == '*')
            continue; // deleted in the file
        record.Clear();
        if (!ReadShape(body.Sub(shapes[i].first, shapes[i].second), record.geometry, layerGeom)) {
            LogFileError(7, shpPath.c_str());
            return false;
        }
        ReadDbfRow(row, columns, record);
        record.sourceKey = i;
        if (!table.AddRecord(record, WriteLoad)) {
            LogFileError(1, shpPath.c_str());
            return false;
        }
    }
    frame.Finish();
    return true;
}

bool VectorShpDbf::Save(Table* other)
{
    Table& source = other ? *other : table;
    std::string shpPath = Source.GetText() ? Source.GetText() : "";
    if (shpPath.empty())
        return false;
    bool z = Coordinates3d.GetInt() != 0;

    // Point layers whose records hold several points need MultiPoint.
    int base = geomType == GeometryLine ? 3 : geomType == GeometryArea ? 5 : 1;
    Record record;
    source.Populate(record);
    int count = source.GetRecordCount();
    if (base == 1)
        for (int i = 0; i < count; ++i)
            if (source.GetRecord(i, record, false, nullptr) && record.geometry.GetPointCount() > 1) {
                base = 8;
                break;
            }
    int shapeType = base + (z ? 10 : 0);

    // DBF columns; numbers widen their column rather than being cut.
    std::vector<OutColumn> columns;
    std::vector<std::string> used;
    for (int f = 0; f < source.GetFieldCount(); ++f) {
        const Field* field = source.fields[f];
        OutColumn c;
        c.decimals = 0;
        c.width = field->Width;
        switch (field->Type) {
        case ValueBool:
            c.type = 'L';
            c.width = 1;
            break;
        case ValueInt:
            c.type = 'N';
            break;
        case ValueReal:
            c.type = 'N';
            c.decimals = field->Decimals;
            break;
        case ValueTime:
            c.type = 'N';
            break;
        case ValueDate:
            c.type = 'D';
            c.width = 8;
            break;
        default:
            c.type = 'C';
            break;
        }
        std::string name = DbfName(field->Name.GetText());
        for (int n = 2; std::find(used.begin(), used.end(), name) != used.end(); ++n) {
            std::string suffix = std::to_string(n);
            name = DbfName(field->Name.GetText()).substr(0, 10 - suffix.size()) + suffix;
        }
        used.push_back(name);
        c.name = name;
        columns.push_back(c);
    }
    std::vector<int> live;
    for (int i = 0; i < count; ++i)
        if (source.GetRecord(i, record, false, nullptr))
            live.push_back(i);
    for (int i : live) {
        source.GetRecord(i, record, false, nullptr);
        for (size_t f = 0; f < columns.size(); ++f) {
            int length = int(CellText(record, int(f), columns[f]).size());
            if (columns[f].type == 'N' && length > columns[f].width)
                columns[f].width = std::min(length, 254);
            if (columns[f].type == 'C' && length > columns[f].width)
                columns[f].width = std::min(length, 254);
        }
    }
    for (OutColumn& c : columns)
        c.width = std::max(1, std::min(c.width, 254));

    std::vector<uint8_t> shpBytes, shxBytes, dbfBytes, content;
    Box box;
    std::vector<std::vector<uint8_t>> contents;
    for (int i : live) {
        source.GetRecord(i, record, false, nullptr);
        EncodeShape(record.geometry, shapeType, content, box);
        contents.push_back(content);
    }
    AddHeader(shpBytes, shapeType, box, z);
    AddHeader(shxBytes, shapeType, box, z);
    for (size_t i = 0; i < contents.size(); ++i) {
        AddBig32(shxBytes, uint32_t(shpBytes.size() / 2));
        AddBig32(shxBytes, uint32_t(contents[i].size() / 2));
        AddBig32(shpBytes, uint32_t(i + 1));
        AddBig32(shpBytes, uint32_t(contents[i].size() / 2));
        shpBytes.insert(shpBytes.end(), contents[i].begin(), contents[i].end());
    }
    PutBig32(shpBytes, 24, uint32_t(shpBytes.size() / 2));
    PutBig32(shxBytes, 24, uint32_t(shxBytes.size() / 2));

    int recordLength = 1;
    for (const OutColumn& c : columns)
        recordLength += c.width;
    int headerLength = 32 + 32 * int(columns.size()) + 1;
    dbfBytes.push_back(0x03);
    dbfBytes.push_back(126);
    dbfBytes.push_back(1);
    dbfBytes.push_back(1);
    AddLittle(dbfBytes, live.size(), 4);
    AddLittle(dbfBytes, uint32_t(headerLength), 2);
    AddLittle(dbfBytes, uint32_t(recordLength), 2);
    dbfBytes.resize(32, 0);
    for (const OutColumn& c : columns) {
        size_t at = dbfBytes.size();
        dbfBytes.resize(at + 32, 0);
        std::memcpy(&dbfBytes[at], c.name.data(), c.name.size());
        dbfBytes[at + 11] = uint8_t(c.type);
        dbfBytes[at + 16] = uint8_t(c.width);
        dbfBytes[at + 17] = uint8_t(c.decimals);
    }
    dbfBytes.push_back(0x0D);
    for (int i : live) {
        source.GetRecord(i, record, false, nullptr);
        dbfBytes.push_back(' ');
        for (size_t f = 0; f < columns.size(); ++f) {
            const OutColumn& c = columns[f];
            std::string text = CellText(record, int(f), c);
            if (int(text.size()) > c.width) {
                size_t n = size_t(c.width);
                while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                    --n;
                text.resize(n);
                LogMessage(3, "Shapefile", ("A text was cut to fit its column: " + c.name).c_str());
            }
            std::string cell(size_t(c.width), ' ');
            if (c.type == 'N')
                cell.replace(size_t(c.width) - text.size(), text.size(), text);
            else
                cell.replace(0, text.size(), text);
            dbfBytes.insert(dbfBytes.end(), cell.begin(), cell.end());
        }
    }
    dbfBytes.push_back(0x1A);
    std::vector<uint8_t> cpg = {'U', 'T', 'F', '-', '8'};

    SaveFiles files;
    if (!files.Write(shpPath, shpBytes) || !files.Write(WithExtension(shpPath, ".shx"), shxBytes)
        || !files.Write(WithExtension(shpPath, ".dbf"), dbfBytes) || !files.Write(WithExtension(shpPath, ".cpg"), cpg)
        || !files.Commit())
        return false;
    if (!other)
        ClearSaveMarks(table);
    return true;
}

static Layer* MakeShp(LayerGroup*)
{
    return new VectorShpDbf();
}

void VectorShpDbf::Register()
{
    RegisterLayerClass("VectorShp", MakeShp, TypeVectorShp);
}
