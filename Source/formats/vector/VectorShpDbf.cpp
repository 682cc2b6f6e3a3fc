#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorSave.h"

#include "coords/Grid.h"
#include "features/GeometryTransform.h"
#include "foundation/ByteReader.h"
#include "foundation/DateTime.h"
#include "foundation/Fail.h"
#include "foundation/LogWriter.h"
#include "foundation/OrderedRuns.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "platform/SystemInfo.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/WideString.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

const int kFileCode = 9994;
const int kVersion = 1000;
const size_t kDbfNameBytes = 11;
// The most decimals a DBF number carries (dBASE IV and later).
const int kDbfMaxDecimals = 18;

bool IsZ(int shapeType) { return shapeType == 11 || shapeType == 13 || shapeType == 15 || shapeType == 18; }
// Null, points, lines, areas and multipoints, plain, Z and M; MultiPatch
// (31) and anything else is no shape this reader takes.
bool KnownShape(int shapeType)
{
    return shapeType == 0 || (shapeType >= 1 && shapeType <= 28 && (shapeType % 10 == 1 || shapeType % 10 == 3
                                                                       || shapeType % 10 == 5 || shapeType % 10 == 8));
}
int BaseShape(int shapeType) { return shapeType == 0 ? 0 : (shapeType % 10 == 8 ? 8 : shapeType % 10); }

// A little-endian double at p, which the caller has checked lies inside
// the record: the points of a part are read this way after one range check
// for all of them instead of one per coordinate.
inline double LittleF64(const uint8_t* p)
{
    uint64_t bits;
    std::memcpy(&bits, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        bits = __builtin_bswap64(bits);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Reads one shape record's content into geometry; false on a record whose
// counts run past its content.
bool ReadShape(ByteReader r, Geometry& geometry, int layerGeom)
{
    r.SetOrder(ByteReader::Little); // record contents are little-endian, their headers big
    int type = r.I32();
    if (r.Failed())
        return false;
    if (!KnownShape(type))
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
    // The part starts are read where they stand, not copied out.
    const size_t startsAt = r.Position();
    if (base != 8)
        r.Skip(size_t(partCount) * 4);
    auto start = [&](uint32_t part) { return base == 8 ? 0u : r.U32At(startsAt + size_t(part) * 4); };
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
        uint32_t from = start(part);
        uint32_t to = part + 1 < partCount ? start(part + 1) : pointCount;
        if (from > to || to > pointCount)
            return false;
        if (base == 5 && to - from >= 2) {
            // The ring's closing point repeats the first. A ring closed twice
            // keeps both: the writer closes only a ring that does not end on
            // its first point, and would leave one out.
            auto first = [&](uint32_t i) {
                return r.F64At(xyAt + size_t(i) * 16) == r.F64At(xyAt + size_t(from) * 16)
                    && r.F64At(xyAt + size_t(i) * 16 + 8) == r.F64At(xyAt + size_t(from) * 16 + 8);
            };
            if (first(to - 1) && (to - from == 2 || !first(to - 2)))
                --to;
        }
        // A reused part keeps its old points until emptied.
        GeometryPart* out = geometry.parts.AddEmpty();
        if (!out)
            return false;
        if (base != 8) {
            // A part's points in one go.
            if (!out->SetCount(int(to - from)))
                return false;
            // Inside the record: the points were checked above, and to
            // is at most pointCount.
            Point* points = out->GetData();
            const uint8_t* xy = r.Data() + xyAt;
            const uint8_t* zs = zAt ? r.Data() + zAt : nullptr;
            for (uint32_t i = from; i < to; ++i) {
                Point& p = points[i - from];
                p.x = LittleF64(xy + size_t(i) * 16);
                p.y = LittleF64(xy + size_t(i) * 16 + 8);
                p.z = zs ? LittleF64(zs + size_t(i) * 8) : 0.0;
            }
            continue;
        }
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

// A whole file's bytes. Unlike a vector's, the buffer is not zeroed before
// the read, which on a large file costs about as much as the read itself.
struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t length = 0;
    const uint8_t* data() const { return bytes.get(); }
    size_t size() const { return length; }
};

bool ReadWholeFile(const std::string& path, FileBytes& out)
{
    out = FileBytes();
    File file;
    if (FileExists(path.c_str()) != 1 || !file.Open(path.c_str(), File::kRead, 1209))
        return false;
    const int64_t size = GetFileSize(path.c_str());
    if (size < 0)
        return false;
    out.bytes.reset(new (std::nothrow) uint8_t[size_t(size) + 1]);
    if (!out.bytes)
        return false;
    size_t done = 0;
    while (done < size_t(size)) {
        const int n = file.Read(out.bytes.get() + done, int(std::min<size_t>(size_t(size) - done, size_t(1) << 30)));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // A file that shrank meanwhile gives what was there.
    out.length = done;
    return true;
}

// The .shp read a block at a time into one buffer, for records that come in
// file order: each is parsed while its bytes are still in the cache, and no
// buffer the size of the file is faulted in and filled first.
class ShpBlocks {
public:
    static constexpr size_t kBlock = size_t(512) << 10;

    bool Open(const std::string& path, int64_t size)
    {
        m_size = size_t(size);
        return size >= 0 && m_file.Open(path.c_str(), File::kRead, 1209);
    }

    // The bytes [offset, offset + n) of the file, valid until the next call;
    // null when the file no longer holds them.
    const uint8_t* Get(size_t offset, size_t n)
    {
        if (offset >= m_start && offset - m_start <= m_length && n <= m_length - (offset - m_start))
            return m_buffer.get() + (offset - m_start);
        if (offset > m_size || n > m_size - offset)
            return nullptr;
        const size_t end = std::min(m_size, std::max(m_end, offset + n));
        const size_t want = std::min(std::max(n, kBlock), end - offset);
        size_t keep = 0;
        if (want > m_capacity) {
            m_buffer.reset(new (std::nothrow) uint8_t[want]);
            m_capacity = m_buffer ? want : 0;
            m_start = m_length = 0;
            if (!m_buffer || !m_file.Seek(int64_t(offset), 0))
                return nullptr;
        } else if (offset >= m_start && offset - m_start < m_length) {
            // The tail already read moves to the front; the file is there.
            keep = m_length - (offset - m_start);
            std::memmove(m_buffer.get(), m_buffer.get() + (offset - m_start), keep);
        } else if (!m_file.Seek(int64_t(offset), 0)) {
            return nullptr;
        }
        m_start = offset;
        m_length = keep;
        while (m_length < want) {
            const int got = m_file.Read(
                m_buffer.get() + m_length, int(std::min<size_t>(want - m_length, size_t(1) << 30)));
            if (got <= 0)
                break;
            m_length += size_t(got);
        }
        return m_length >= n ? m_buffer.get() : nullptr;
    }

    // Reads ahead no further than end: a thread reading one run of rows
    // leaves the next to the other.
    void Limit(size_t end) { m_end = end; }

private:
    File m_file;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_end = SIZE_MAX;
    size_t m_capacity = 0;
    size_t m_size = 0;
    size_t m_start = 0; // the file bytes the buffer holds
    size_t m_length = 0;
};

struct DbfColumn {
    char type;
    int width;
    int decimals;
    int offset;
};

// Parses the DBF header: adds its fields to the table and fills columns.
bool ReadDbfHeader(ByteReader& r, Table& table, std::vector<DbfColumn>& columns, uint32_t& count, int& headerLength,
    int& recordLength, int codePage)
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
        // A column of no bytes holds nothing; thousands of them only cost
        // a field per row each.
        if (c.width == 0)
            return false;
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
        String converted;
        converted.SetFromCodePage(name, codePage, 12);
        if (!table.AddField(converted.GetText(), type, width, decimals, 0, nullptr, false))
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

// Buffers one load's rows share.
struct DbfScratch {
    std::string text;
    String converted;
};

void ReadDbfRow(const uint8_t* row, const std::vector<DbfColumn>& columns, Record& record, int codePage,
    DbfScratch& scratch)
{
    std::string& text = scratch.text;
    String& converted = scratch.converted;
    for (size_t i = 0; i < columns.size() && int(i) < record.GetCount(); ++i) {
        const DbfColumn& c = columns[i];
        TrimInto(row + c.offset, c.width, text);
        Property& cell = record.values[int(i)];
        if (c.type == 'L') {
            // "?" and blanks are the format's unknown: kept null, so that a
            // save writes them back as they were rather than as false.
            const char v = text.empty() ? '?' : text[0];
            if (v == '?')
                SetCellNull(cell);
            else
                cell.SetInt(v == 'T' || v == 't' || v == 'Y' || v == 'y');
        } else if (c.type == 'D') {
            // "00000000", blanks and any impossible day are the null date.
            const bool digits = text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos;
            const int year = digits ? std::atoi(text.substr(0, 4).c_str()) : 0;
            const int month = digits ? std::atoi(text.substr(4, 2).c_str()) : 0;
            const int day = digits ? std::atoi(text.substr(6, 2).c_str()) : 0;
            if (year > 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31)
                cell.SetReal(MakeTime(year, month, day, 0, 0, 0));
            else
                cell.real = NoRealValue;
        } else if ((c.type == 'N' || c.type == 'F') && text.find_first_not_of('*') == std::string::npos) {
            // Blank, or the "*" fill of a null number.
            if (cell.GetKind() == ValueKind::Integer)
                cell.integer = NoIntValue;
            else if (cell.GetKind() == ValueKind::Real)
                cell.real = NoRealValue;
        } else if ((c.type == 'N' || c.type == 'F') && cell.GetKind() == ValueKind::Real) {
            // Correctly rounded, so that a value saved unchanged gives the
            // file's digits back at every decimal the column has.
            const char* first = text.c_str() + (text[0] == '+' ? 1 : 0);
            double v = 0;
            const auto read = std::from_chars(first, text.c_str() + text.size(), v);
            cell.real = read.ec == std::errc() && std::isfinite(v) ? v : TextToReal(text.c_str());
        } else if (!text.empty()) {
            if (codePage == kCodePageUtf8)
                cell.SetText(text.c_str());
            else {
                converted.SetFromCodePage(text.c_str(), codePage, int(text.size()) + 1);
                cell.SetText(converted.GetText());
            }
        }
    }
}

enum class RowRead : uint8_t { Added, Deleted, Damaged, Unconvertible, NoMemory };

// What every row of a load reads from; each thread has its own blocks and
// scratch.
struct RowSource {
    const uint8_t* dbf;
    size_t headerLength;
    size_t recordLength;
    const std::vector<DbfColumn>& columns;
    int codePage;
    bool tableOnly;
    bool inBlocks;
    const ByteReader& body;
    const std::vector<std::pair<size_t, size_t>>& shapes;
    int layerGeom;
    Grid* fileGrid;
    Grid* target;
    const Table& table;
};

// Row i of the files read, encoded for the table and copied into copy; an
// added row also gives what it adds to the extent.
RowRead ReadRow(const RowSource& src, size_t i, Record& record, Table::NewBlob& copy, Table::ExtentPart& part,
    BoundingBox& box, ShpBlocks& blocks, DbfScratch& scratch)
{
    const uint8_t* row = src.dbf + src.headerLength + i * src.recordLength;
    if (row[0] == '*')
        return RowRead::Deleted;
    record.Clear();
    if (!src.tableOnly) {
        const auto [offset, length] = src.shapes[i];
        ByteReader content;
        if (!src.inBlocks)
            content = src.body.Sub(offset, length);
        else if (const uint8_t* bytes = blocks.Get(offset, length))
            content = ByteReader(bytes, length, ByteReader::Big);
        // A file that shrank since its index was checked leaves content
        // empty, and the shape unreadable.
        if (!ReadShape(content, record.geometry, src.layerGeom))
            return RowRead::Damaged;
        if (src.fileGrid && !TransformGeometry(*src.fileGrid, *src.target, record.geometry))
            return RowRead::Unconvertible;
    }
    ReadDbfRow(row, src.columns, record, src.codePage, scratch);
    record.sourceKey = i;
    if (!src.table.PrepareNewRecord(record, WriteLoad, copy))
        return RowRead::NoMemory;
    part = src.table.PreparedExtentPart(record, box);
    return RowRead::Added;
}

// A run of rows read by one thread, for the other to add.
struct RowRun {
    std::unique_ptr<Record[]> records;
    std::vector<RowRead> results;
    std::vector<BoundingBox> boxes; // what each row adds to the extent
    std::vector<Table::ExtentPart> parts;
    std::vector<Table::NewBlob> copies; // until the table takes them
    size_t first = 0;
    size_t count = 0; // after a failed row, that row is the last

    ~RowRun()
    {
        for (Table::NewBlob& copy : copies)
            std::free(copy.bytes);
    }
};

void ReadRun(const RowSource& src, size_t first, size_t rows, RowRun& run, ShpBlocks& blocks, DbfScratch& scratch)
{
    run.first = first;
    run.count = 0;
    if (src.inBlocks && !src.tableOnly) {
        size_t end = 0;
        for (size_t k = 0; k < rows; ++k)
            end = std::max(end, src.shapes[first + k].first + src.shapes[first + k].second);
        blocks.Limit(end);
    }
    for (size_t k = 0; k < rows; ++k) {
        const RowRead r =
            ReadRow(src, first + k, run.records[k], run.copies[k], run.parts[k], run.boxes[k], blocks, scratch);
        run.results[k] = r;
        run.count = k + 1;
        if (r != RowRead::Added && r != RowRead::Deleted)
            return;
    }
}

// The table's extent as GetExtent(true) works it out, merged row by row in
// the same order; unknown once a row's points must tell.
struct LoadExtent {
    BoundingBox box;
    bool known = true;

    void Add(Table::ExtentPart part, const BoundingBox& rowBox)
    {
        if (part == Table::ExtentPart::Adds)
            box.Merge(rowBox, !IsZeroBox(box));
        else if (part == Table::ExtentPart::Decode)
            known = false;
    }
};

// Adds row i as it was read; false with why when it failed.
bool AddRow(Table& table, size_t i, RowRead r, Record& record, Table::NewBlob& copy, Table::ExtentPart part,
    const BoundingBox& box, LoadExtent& extent, RowRead& failure, size_t& failedRow)
{
    if (r == RowRead::Added && !table.AddPrepared(record, copy))
        r = RowRead::NoMemory;
    if (r == RowRead::Added)
        extent.Add(part, box);
    if (r != RowRead::Added && r != RowRead::Deleted) {
        failure = r;
        failedRow = i;
        return false;
    }
    return true;
}

// Adds a read run to the table in order; the first row that failed, if any.
bool AddRun(Table& table, RowRun& run, LoadExtent& extent, RowRead& failure, size_t& failedRow)
{
    for (size_t k = 0; k < run.count; ++k) {
        if (!AddRow(table, run.first + k, run.results[k], run.records[k], run.copies[k], run.parts[k], run.boxes[k],
                extent, failure, failedRow))
            return false;
    }
    return true;
}

// Reads rows [0, rowCount) into the table in the files' order; false with
// the first row that failed and why. A large set is read on two threads:
// a helper and this thread read runs of rows, and this thread adds them
// all in order, so the table is what one thread would have made.
bool LoadRows(const RowSource& src, size_t rowCount, const std::string& shpPath, int64_t shpLength,
    ShpBlocks& blocks, Table& table, LoadExtent& extent, RowRead& failure, size_t& failedRow)
{
    DbfScratch scratch;
    auto alone = [&] {
        Record record;
        table.Populate(record);
        Table::ExtentPart part = Table::ExtentPart::None; // each added row sets both
        BoundingBox box;
        for (size_t i = 0; i < rowCount; ++i) {
            Table::NewBlob copy;
            const RowRead r = ReadRow(src, i, record, copy, part, box, blocks, scratch);
            if (!AddRow(table, i, r, record, copy, part, box, extent, failure, failedRow))
                return false;
        }
        return true;
    };
    const size_t runRows = std::max<size_t>(1, VectorShpDbf::loadRunRows);
    // A transformation keeps caches of its own, so it stays on one thread.
    // So do rows of a few points or none: handing them over costs more CPU
    // than reading them (a million points took 1.6 times the CPU for a
    // tenth less wall).
    constexpr int64_t kTwoThreadShapeBytes = 128; // about six points a row
    if (rowCount < VectorShpDbf::twoThreadRows || rowCount <= runRows || src.fileGrid || src.tableOnly
        || shpLength < int64_t(rowCount) * kTwoThreadShapeBytes || Platform::UsableProcessorCount() < 2)
        return alone();
    // Runs are read by whichever thread is free, at most three ahead of
    // the one being added, and added by this thread in order.
    constexpr int kSlots = 3;
    RowRun runs[kSlots];
    for (RowRun& run : runs) {
        run.records.reset(new Record[runRows]);
        run.results.resize(runRows);
        run.boxes.resize(runRows);
        run.parts.resize(runRows);
        run.copies.resize(runRows);
        for (size_t k = 0; k < runRows; ++k)
            table.Populate(run.records[k]);
    }
    const size_t runCount = rowCount / runRows + (rowCount % runRows != 0 ? 1 : 0);
    if (runCount > size_t(INT_MAX))
        return alone();
    // The helper's own blocks and scratch, opened on its first run, on
    // cache lines of their own: both threads write theirs per row.
    struct alignas(64) Own {
        ShpBlocks blocks;
        DbfScratch scratch;
        bool opened = false;
    } own;
    OrderedRuns ordered(int(runCount), kSlots, [&](int r, int slot, bool onHelper) {
        if (onHelper && !own.opened) {
            if (src.inBlocks && !src.tableOnly)
                own.blocks.Open(shpPath, shpLength);
            own.opened = true;
        }
        RowRun& run = runs[slot];
        try {
            ReadRun(src, size_t(r) * runRows, std::min(runRows, rowCount - size_t(r) * runRows), run,
                onHelper ? own.blocks : blocks, onHelper ? own.scratch : scratch);
        } catch (...) {
            // Out of memory in a string: this row fails as an add would.
            if (run.count < run.results.size())
                run.results[run.count++] = RowRead::NoMemory;
            else
                run.results[run.count - 1] = RowRead::NoMemory;
        }
    });
    if (!ordered.StartHelper())
        return alone(); // no second thread to be had
    for (int r = 0; r < ordered.RunCount(); ++r) {
        const bool ok = AddRun(table, runs[ordered.Take(r)], extent, failure, failedRow);
        ordered.Done(r);
        if (!ok)
            return false;
    }
    return true;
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
    // Comparisons rather than fmin/fmax, which are library calls here; a
    // NaN coordinate is passed over either way.
    static void Low(double& bound, double v)
    {
        if (v < bound)
            bound = v;
    }
    static void High(double& bound, double v)
    {
        if (v > bound)
            bound = v;
    }
    void Add(const Point& p)
    {
        Low(minX, p.x);
        Low(minY, p.y);
        High(maxX, p.x);
        High(maxY, p.y);
        Low(minZ, p.z);
        High(maxZ, p.z);
    }
    void Merge(const Box& o)
    {
        Low(minX, o.minX);
        Low(minY, o.minY);
        High(maxX, o.maxX);
        High(maxY, o.maxY);
        Low(minZ, o.minZ);
        High(maxZ, o.maxZ);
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
uint8_t* PutLittle32(uint8_t* w, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *w++ = uint8_t(v >> (8 * i));
    return w;
}

uint8_t* PutLittleDouble(uint8_t* w, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(w, &bits, 8);
        return w + 8;
    }
    for (int i = 0; i < 8; ++i)
        *w++ = uint8_t(bits >> (8 * i));
    return w;
}

bool OpenRing(const GeometryPart& part)
{
    const Point& first = part[0];
    const Point& last = part[part.GetCount() - 1];
    return first.x != last.x || first.y != last.y;
}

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
    // Areas repeat each ring's first point at its end; the repeat leaves
    // the box as it is. The content is sized first and written in place.
    const bool closeRings = base == 5;
    uint32_t parts = 0, points = 0;
    Box own;
    for (const GeometryPart& part : g.parts) {
        if (part.GetCount() == 0)
            continue;
        ++parts;
        points += uint32_t(part.GetCount()) + (closeRings && OpenRing(part) ? 1 : 0);
        for (const Point& p : part)
            own.Add(p);
    }
    box.Merge(own);
    const size_t size = 32 + (base != 8 ? 4 + 4 * size_t(parts) : 0) + 4 + 16 * size_t(points)
        + (z ? 16 + 8 * size_t(points) : 0);
    out.resize(out.size() + size);
    uint8_t* w = out.data() + 4;
    w = PutLittleDouble(w, own.minX);
    w = PutLittleDouble(w, own.minY);
    w = PutLittleDouble(w, own.maxX);
    w = PutLittleDouble(w, own.maxY);
    if (base != 8)
        w = PutLittle32(w, parts);
    w = PutLittle32(w, points);
    if (base != 8) {
        uint32_t start = 0;
        for (const GeometryPart& part : g.parts) {
            if (part.GetCount() == 0)
                continue;
            w = PutLittle32(w, start);
            start += uint32_t(part.GetCount()) + (closeRings && OpenRing(part) ? 1 : 0);
        }
    }
    for (const GeometryPart& part : g.parts) {
        if (part.GetCount() == 0)
            continue;
        for (const Point& p : part) {
            w = PutLittleDouble(w, p.x);
            w = PutLittleDouble(w, p.y);
        }
        if (closeRings && OpenRing(part)) {
            w = PutLittleDouble(w, part[0].x);
            w = PutLittleDouble(w, part[0].y);
        }
    }
    if (z) {
        w = PutLittleDouble(w, own.minZ);
        w = PutLittleDouble(w, own.maxZ);
        for (const GeometryPart& part : g.parts) {
            if (part.GetCount() == 0)
                continue;
            for (const Point& p : part)
                w = PutLittleDouble(w, p.z);
            if (closeRings && OpenRing(part))
                w = PutLittleDouble(w, part[0].z);
        }
    }
}

struct OutColumn {
    char type;
    int width;
    int decimals;
    std::string name;
};

// A DBF name of at most 11 bytes (the whole name slot, as the field-name
// check allows), in the code page, cut at a character boundary.
std::string DbfName(const char* name, int codePage)
{
    String coded;
    coded.SetToCodePage(name ? name : "", codePage);
    std::string s = coded.GetText();
    if (s.size() > kDbfNameBytes) {
        size_t n = kDbfNameBytes;
        if (codePage == kCodePageUtf8)
            while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                --n;
        s.resize(n);
    }
    if (s.empty())
        s = "FIELD";
    return s;
}

bool IsNullNumber(const Property& cell)
{
    return cell.GetKind() == ValueKind::Integer ? cell.integer == NoIntValue
        : cell.GetKind() == ValueKind::Real     ? cell.real == NoRealValue
                                                : false;
}

// Nulls go out as other writers put them, and as other readers (and ours)
// take them: numbers filled with "*", dates "00000000".
// The cell's text for its column: written into buffer (kFixedTextBytes),
// or the record's own text, which ends with a NUL.
std::string_view CellText(const Record& record, int index, const OutColumn& c, char* buffer)
{
    const Property& cell = record.values[index];
    switch (c.type) {
    case 'L':
        // A null is the format's unknown, never a true.
        if (cell.integer == NoIntValue)
            return "?";
        return cell.GetInt() ? "T" : "F";
    case 'D': {
        double t = cell.GetReal();
        if (t == NoTime || !std::isfinite(t) || t < 0)
            return "00000000";
        int year, month, day, hour, minute;
        double seconds;
        SplitTime(t, year, month, day, hour, minute, seconds);
        if (year < 0 || year > 9999)
            return {};
        std::snprintf(buffer, 64, "%04d%02d%02d", year, month, day);
        return buffer;
    }
    case 'N':
        if (IsNullNumber(cell)) {
            const size_t n = size_t(std::clamp(c.width, 1, kFixedTextBytes - 1));
            std::memset(buffer, '*', n);
            return {buffer, n};
        }
    {
        // Every digit at the column's decimals, never an exponent, which
        // readers of the column take for the end of the number. Time values
        // in columns without decimals keep their fraction.
        const double v = cell.GetReal();
        if (!std::isfinite(v))
            return {};
        if (c.decimals == 0 && v != std::floor(v)) {
            const auto written = std::to_chars(buffer, buffer + kFixedTextBytes, v, std::chars_format::fixed);
            return written.ec == std::errc() ? std::string_view(buffer, size_t(written.ptr - buffer)) : std::string_view();
        }
        return {buffer, size_t(FormatFixedInto(v, c.decimals, buffer))};
    }
    default: {
        const char* t = cell.GetText();
        return t ? t : "";
    }
    }
}

// The cell as DBF bytes: texts in the code page (converted into coded), cut
// to the column at a character boundary by the row writer.
std::string_view CellBytes(
    const Record& record, int index, const OutColumn& c, int codePage, char* buffer, String& coded)
{
    std::string_view text = CellText(record, index, c, buffer);
    if (c.type == 'C' && codePage != kCodePageUtf8) {
        // A text column's text is the cell's own, ended by its NUL.
        coded.SetToCodePage(text.data(), codePage);
        const char* t = coded.GetText();
        return t ? t : "";
    }
    return text;
}

// One row written straight into out: the deletion flag, then each cell in
// its column, numbers to the right and the rest to the left.
void AppendDbfRow(std::vector<uint8_t>& out, const Record& record, const std::vector<OutColumn>& columns, int codePage)
{
    size_t length = 1;
    for (const OutColumn& c : columns)
        length += size_t(c.width);
    const size_t at = out.size();
    out.resize(at + length, ' ');
    uint8_t* w = out.data() + at + 1;
    char buffer[kFixedTextBytes];
    String coded;
    for (size_t f = 0; f < columns.size(); ++f) {
        const OutColumn& c = columns[f];
        const std::string_view text = CellBytes(record, int(f), c, codePage, buffer, coded);
        size_t n = text.size();
        const size_t width = size_t(c.width);
        if (n > width) {
            n = width;
            if (codePage == kCodePageUtf8)
                while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                    --n;
            LogMessage(3, "Shapefile", ("A text was cut to fit its column: " + c.name).c_str());
        }
        if (n > 0)
            std::memcpy(c.type == 'N' ? w + (width - n) : w, text.data(), n);
        w += width;
    }
}

// Stored as UTF-8 for UTF-16 layers: DBF texts cannot hold 0 bytes.
int StoredCodePage(int codePage)
{
    return codePage <= 0 || codePage == kCodePageUtf16 ? kCodePageUtf8 : codePage;
}

// The code page a ".cpg" names; 0 when it names none we know.
int ReadCpg(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.size() > 64)
        return 0;
    std::string text(bytes.begin(), bytes.end());
    std::string word;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += char(std::toupper(static_cast<unsigned char>(c)));
    if (word == "UTF-8" || word == "UTF8" || word == "65001")
        return kCodePageUtf8;
    for (const char* prefix : {"ANSI", "CP", "WINDOWS-", "IBM"})
        if (word.compare(0, std::strlen(prefix), prefix) == 0) {
            word = word.substr(std::strlen(prefix));
            break;
        }
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    int page = std::atoi(word.c_str());
    const int known[] = {kCodePageDosLatin1, kCodePageDosCentralEurope, kCodePageDosCyrillic, kCodePageCentralEurope,
        kCodePageCyrillic, kCodePageWestern, kCodePageBaltic};
    for (int k : known)
        if (k == page)
            return page;
    return 0;
}

std::string CpgText(int codePage)
{
    return codePage == kCodePageUtf8 ? "UTF-8" : std::to_string(codePage);
}

// Everything a save writes but the records: the shape type and the DBF
// columns, widened to the widest value of the rows written.
struct ShpPlan {
    int shapeType = 1;
    int codePage = kCodePageUtf8;
    std::vector<OutColumn> columns;
    int recordLength = 1;
    int headerLength = 33;
    std::vector<uint8_t> descriptors; // bytes 32 to the header's end
};

ShpPlan PlanSave(Table& source, int geomType, bool z, int codePage)
{
    ShpPlan plan;
    plan.codePage = codePage;
    int base = geomType == GeometryLine ? 3 : geomType == GeometryArea ? 5 : 1;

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
        case ValueTime:
            c.type = 'N';
            break;
        case ValueReal:
            c.type = 'N';
            c.decimals = std::min(field->Decimals, kDbfMaxDecimals);
            break;
        case ValueDate:
            c.type = 'D';
            c.width = 8;
            break;
        default:
            c.type = 'C';
            break;
        }
        // Names stay unique after the cut.
        std::string name = DbfName(field->Name.GetText(), codePage);
        for (int n = 2; std::find(used.begin(), used.end(), name) != used.end(); ++n) {
            std::string suffix = std::to_string(n);
            name = DbfName(field->Name.GetText(), codePage).substr(0, kDbfNameBytes - suffix.size()) + suffix;
        }
        used.push_back(name);
        c.name = name;
        plan.columns.push_back(c);
    }
    // One pass over the rows: numbers widen their column rather than being
    // cut, and point layers whose records hold several points need
    // MultiPoint.
    Record record;
    source.Populate(record);
    const int count = source.GetRecordCount();
    char buffer[kFixedTextBytes];
    String coded;
    for (int i = 0; i < count; ++i) {
        if ((source.slots[i].flags & RecordDeleted) || !source.GetRecord(i, record, true, nullptr))
            continue;
        if (base == 1 && record.geometry.GetPointCount() > 1)
            base = 8;
        for (size_t f = 0; f < plan.columns.size(); ++f) {
            OutColumn& c = plan.columns[f];
            if (c.type != 'N' && c.type != 'C')
                continue;
            int length = int(CellBytes(record, int(f), c, codePage, buffer, coded).size());
            if (length > c.width)
                c.width = std::min(length, 254);
        }
    }
    plan.shapeType = base + (z ? 10 : 0);
    for (OutColumn& c : plan.columns) {
        c.width = std::max(1, std::min(c.width, 254));
        if (c.type == 'N' && c.decimals >= c.width)
            c.decimals = std::max(0, c.width - 2);
        plan.recordLength += c.width;
    }
    plan.headerLength = 32 + 32 * int(plan.columns.size()) + 1;
    for (const OutColumn& c : plan.columns) {
        size_t at = plan.descriptors.size();
        plan.descriptors.resize(at + 32, 0);
        std::memcpy(&plan.descriptors[at], c.name.data(), std::min(c.name.size(), kDbfNameBytes));
        plan.descriptors[at + 11] = uint8_t(c.type);
        plan.descriptors[at + 16] = uint8_t(c.width);
        plan.descriptors[at + 17] = uint8_t(c.decimals);
    }
    plan.descriptors.push_back(0x0D);
    return plan;
}

void DbfHeader(std::vector<uint8_t>& b, const ShpPlan& plan, uint32_t count)
{
    b.clear();
    b.push_back(0x03);
    b.push_back(126);
    b.push_back(1);
    b.push_back(1);
    AddLittle(b, count, 4);
    AddLittle(b, uint32_t(plan.headerLength), 2);
    AddLittle(b, uint32_t(plan.recordLength), 2);
    b.resize(32, 0);
    b.insert(b.end(), plan.descriptors.begin(), plan.descriptors.end());
}

bool ReadBytesAt(File& file, uint64_t offset, void* out, int n)
{
    return file.Seek(int64_t(offset), 0) && file.ReadExact(out, n);
}

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The shape stored at offset (its content, past the record header) gives
// the geometry back the digits the table's precision cut off; an
// unreadable one leaves the geometry as it is.
// bytes and stored are scratch kept from row to row.
// A set in its own system (fileGrid) has its shape compared in the map's.
void KeepStoredShape(File& shp, uint64_t offset, uint64_t length, int layerGeom, int precision, Geometry& geometry,
    std::vector<uint8_t>& bytes, Geometry& stored, Grid* fileGrid, Grid* mapGrid)
{
    if (length > uint64_t(INT32_MAX))
        return;
    bytes.resize(static_cast<size_t>(length));
    if (ReadBytesAt(shp, offset, bytes.data(), int(length))
        && ReadShape(ByteReader(bytes.data(), bytes.size(), ByteReader::Big), stored, layerGeom)
        && (!fileGrid || TransformGeometry(*fileGrid, *mapGrid, stored)))
        KeepStoredPoints(geometry, stored, precision);
}

// A row's points back into the set's own system before they are encoded.
bool IntoFileGrid(Geometry& geometry, Grid* fileGrid, Grid* mapGrid)
{
    return !fileGrid || TransformGeometry(*mapGrid, *fileGrid, geometry);
}

double LittleDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int k = 7; k >= 0; --k)
        bits = (bits << 8) | p[k];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The system of the set's ".prj" when it is another than the map's (null
// when they are the same, or there is no ".prj"). One that names no system
// the catalogue has is said once: its numbers are taken as the map's.
// box: the set's extent from its header, looked at when any is.
std::shared_ptr<Grid> PrjFileGrid(const std::string& shpPath, Grid* mapGrid, const double box[4], bool any)
{
    const std::string prjPath = WithExtension(shpPath, ".prj");
    std::vector<uint8_t> bytes;
    if (FileExists(prjPath.c_str()) != 1 || !ReadFileBytes(prjPath, bytes))
        return nullptr;
    const PrjSystem declared = ParsePrj(std::string(bytes.begin(), bytes.end()));
    Grid wgs84;
    Grid& map = mapGrid ? *mapGrid : wgs84;
    // A map of local coordinates has nothing to convert into.
    if (map.projectionType == ProjNone)
        return nullptr;
    std::string mapWkt;
    if (declared.parsed && EsriWkt(map, mapWkt) && SamePrjSystem(declared, ParsePrj(mapWkt)))
        return nullptr;
    auto grid = std::make_shared<Grid>();
    if (!GridFromPrj(declared, *grid)) {
        if (!ReadingStoredGeometries()) {
            String name;
            map.GetName(name);
            LogMessage(LogWarning, "Coordinate system not recognised!",
                (prjPath + ": " + (declared.parsed ? "\"" + declared.name + "\" is" : "the file is")
                    + " no system this program knows; the numbers are taken as the map's ("
                    + (name.GetText() ? name.GetText() : "") + ").")
                    .c_str());
        }
        return nullptr;
    }
    if (grid->CompareDatum(map) && grid->CompareGrid(map))
        return nullptr;
    // A ".prj" of longitude and latitude over numbers that are no degrees
    // (a set labelled by a tool that assumed it) says nothing of them.
    const bool degrees = std::fabs(box[0]) <= 360 && std::fabs(box[2]) <= 360 && std::fabs(box[1]) <= 90.000001
        && std::fabs(box[3]) <= 90.000001;
    if (any && grid->projectionType == ProjGeographic && !degrees) {
        String name;
        map.GetName(name);
        LogMessage(LogNote, "Coordinate system not recognised!",
            (prjPath + ": the numbers are no longitudes and latitudes; they are taken as the map's ("
                + (name.GetText() ? name.GetText() : "") + ").")
                .c_str());
        return nullptr;
    }
    return grid;
}

Layer* MakeShp(LayerGroup*)
{
    return new VectorShpDbf(TypeVectorShp);
}

Layer* MakeDbf(LayerGroup*)
{
    return new VectorShpDbf(TypeTableDbf);
}

int UpdateSet(VectorShpDbf& layer, const ShpPlan& plan, const std::string& shpPath, const std::string& shxPath,
    const std::string& dbfPath);

// A failed commit whose record the next load finishes leaves a set of
// unknown lengths: neither an update nor the stored digits may use it, but
// it is in the file's system either way.
void ForgetLengths(ShpState& state)
{
    state.shpLength = state.shxLength = state.dbfLength = -1;
}

} // namespace

VectorShpDbf::VectorShpDbf(int typeCode)
{
    type = typeCode;
}

bool VectorShpDbf::Open()
{
    return false;
}

bool VectorShpDbf::IsTableOnly()
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    return type == TypeTableDbf || LowerExtension(path) == ".dbf";
}

bool VectorShpDbf::Load(const double*)
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    bool tableOnly = IsTableOnly();
    std::string shpPath = tableOnly ? std::string() : path;
    std::string dbfPath = tableOnly ? path : WithExtension(path, ".dbf");
    state.known = false;
    state.fileGrid.reset();
    if (!FinishSaveSet(path))
        return false;
    FileBytes shp, shx, dbf;
    bool haveShx = !tableOnly && ReadWholeFile(WithExtension(shpPath, ".shx"), shx) && shx.size() >= 100;
    // With an index in file order the .shp is read in blocks as its records
    // are parsed, otherwise whole.
    bool inBlocks = haveShx;
    const ByteReader order(shx.data(), shx.size(), ByteReader::Big);
    for (size_t at = 108; inBlocks && at + 8 <= shx.size(); at += 8)
        inBlocks = order.U32At(at) >= order.U32At(at - 8);
    ShpBlocks blocks;
    int64_t shpLength = 0;
    if (!tableOnly) {
        bool opened;
        if (inBlocks) {
            shpLength = FileExists(shpPath.c_str()) == 1 ? GetFileSize(shpPath.c_str()) : -1;
            opened = blocks.Open(shpPath, shpLength);
        } else {
            opened = ReadWholeFile(shpPath, shp);
            shpLength = int64_t(shp.size());
        }
        if (!opened)
            return Fail(FileError::CannotOpen, shpPath.c_str());
    }
    if (!ReadWholeFile(dbfPath, dbf))
        return Fail(FileError::CannotOpen, dbfPath.c_str());
    // A recognised ".cpg" decides the texts' code page, else the layer's own.
    int codePage = ReadCpg(WithExtension(dbfPath, ".cpg"));
    if (codePage)
        CodePage.SetInt(codePage);
    else
        codePage = StoredCodePage(CodePage.GetInt());

    int shapeType = 0, layerGeom = 0;
    double box[4] = {0, 0, 0, 0}; // the header's minimum x, y and maximum x, y
    std::vector<std::pair<size_t, size_t>> shapes;
    ByteReader body;
    if (!tableOnly) {
        const uint8_t* start = inBlocks ? blocks.Get(0, std::min<size_t>(size_t(shpLength), 100)) : shp.data();
        ByteReader head(start, start ? std::min<size_t>(size_t(shpLength), 100) : 0, ByteReader::Big);
        int code = head.I32();
        head.Skip(20);
        uint64_t words = head.U32();
        head.SetOrder(ByteReader::Little);
        int version = head.I32();
        shapeType = head.I32();
        for (double& v : box)
            v = head.F64();
        if (head.Failed() || code != kFileCode || version != kVersion || shpLength < 100)
            return Fail(FileError::UnsupportedFormat, shpPath.c_str());
        if (!KnownShape(shapeType)) {
            LogMessage(LogError, "Shapefile cannot be loaded!",
                (shpPath + ": shape type " + std::to_string(shapeType)
                    + (shapeType == 31 ? " (MultiPatch)" : "") + " is not read by this program.")
                    .c_str());
            return false;
        }
        size_t shpEnd = std::min<uint64_t>(uint64_t(shpLength), words * 2);
        int base = BaseShape(shapeType);
        layerGeom = base == 1 || base == 8 ? GeometryPoint : base == 3 ? GeometryLine : base == 5 ? GeometryArea : 0;

        // Record contents, by the .shx when there is one, else one after another.
        if (haveShx) {
            ByteReader index(shx.data(), shx.size(), ByteReader::Big);
            index.Seek(100);
            while (index.Remaining() >= 8) {
                uint64_t offset = uint64_t(index.U32()) * 2, length = uint64_t(index.U32()) * 2;
                if (offset + 8 > shpEnd || length > shpEnd - (offset + 8))
                    return Fail(FileError::Damaged, shpPath.c_str());
                shapes.push_back({size_t(offset + 8), size_t(length)});
            }
            if (!inBlocks)
                body = ByteReader(shp.data(), shpEnd, ByteReader::Big);
        } else {
            body = ByteReader(shp.data(), shpEnd, ByteReader::Big);
            body.Seek(100);
            while (body.Remaining() >= 8) {
                body.Skip(4);
                uint64_t length = uint64_t(body.U32()) * 2;
                if (!body.Has(length))
                    return Fail(FileError::Damaged, shpPath.c_str());
                shapes.push_back({body.Position(), size_t(length)});
                body.Skip(length);
            }
        }
    }

    ByteReader dbfReader(dbf.data(), dbf.size(), ByteReader::Little);
    std::vector<DbfColumn> columns;
    uint32_t rowCount = 0;
    int headerLength = 0, recordLength = 0;
    LoadFrame frame(*this);
    if (!ReadDbfHeader(dbfReader, table, columns, rowCount, headerLength, recordLength, codePage))
        return Fail(dbf.size() < 32 ? FileError::UnsupportedFormat : FileError::Damaged, dbfPath.c_str());
    uint64_t need;
    if (!CheckedMul(rowCount, uint64_t(recordLength), need) || !dbfReader.Contains(size_t(headerLength), need))
        return Fail(FileError::Damaged, dbfPath.c_str());
    if (!tableOnly && rowCount != shapes.size())
        return Fail(FileError::CountMismatch, shpPath.c_str());

    geomType = layerGeom;
    Coordinates3d.SetInt(IsZ(shapeType) ? 1 : 0);
    Grid* mapGrid = GetGrid();
    Grid wgs84;
    std::shared_ptr<Grid> fileGrid = tableOnly ? nullptr : PrjFileGrid(shpPath, mapGrid, box, rowCount > 0);
    if (fileGrid)
        KeepDegreeDigits(*this, mapGrid);
    const RowSource source {dbf.data(), size_t(headerLength), size_t(recordLength), columns, codePage, tableOnly,
        inBlocks, body, shapes, layerGeom, fileGrid.get(), mapGrid ? mapGrid : &wgs84, table};
    RowRead failure = RowRead::Added;
    size_t failedRow = 0;
    LoadExtent extent;
    if (!LoadRows(source, rowCount, shpPath, shpLength, blocks, table, extent, failure, failedRow)) {
        if (failure == RowRead::Damaged)
            return Fail(FileError::Damaged, shpPath.c_str());
        if (failure == RowRead::Unconvertible) {
            LogMessage(LogError, "Shapefile cannot be loaded!",
                (shpPath + ": record " + std::to_string(failedRow + 1)
                    + " has a position that cannot be converted to the map's coordinate system.")
                    .c_str());
            return false;
        }
        return Fail(FileError::NoMemory, path.c_str());
    }
    frame.Finish(extent.known ? &extent.box : nullptr);
    state.known = true;
    state.path = path;
    state.shpLength = shpLength;
    state.shxLength = int64_t(shx.size());
    state.dbfLength = int64_t(dbf.size());
    state.count = rowCount;
    state.fileGrid = fileGrid;
    return true;
}

// Every kind of save leaves the set with its ".prj": a set made or appended
// to without one would read as of no known system elsewhere.
void VectorShpDbf::KeepPrjFile(Table& source, bool tableOnly)
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (!tableOnly && !path.empty() && FileExists(WithExtension(path, ".prj").c_str()) == 0)
        SavePrjFile(source.targetGrid ? source.targetGrid : GetGrid());
}

bool VectorShpDbf::Save(Table* other)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    bool tableOnly = IsTableOnly();
    std::string shpPath = tableOnly ? std::string() : path;
    std::string shxPath = tableOnly ? std::string() : WithExtension(path, ".shx");
    std::string dbfPath = tableOnly ? path : WithExtension(path, ".dbf");
    bool z = Coordinates3d.GetInt() != 0;
    int codePage = StoredCodePage(CodePage.GetInt());
    ShpPlan plan = PlanSave(source, tableOnly ? GeometryNone : geomType, z, codePage);

    const bool asLeft = tableOnly
        ? CanUpdateInPlace(source, other, state.known, state.path, path, {{dbfPath, state.dbfLength}})
        : CanUpdateInPlace(source, other, state.known, state.path, path,
              {{dbfPath, state.dbfLength}, {shpPath, state.shpLength}, {shxPath, state.shxLength}});
    if (asLeft) {
        // Changes to stored rows are written in place only with full saves off.
        bool fullSave = SettingsData::Get().map.ShpFullSave.GetInt() != 0;
        if (!(fullSave && !RowUpdate(table, state.count).Voided().empty())) {
            int result = UpdateSet(*this, plan, shpPath, shxPath, dbfPath);
            if (result == 1)
                KeepPrjFile(source, tableOnly);
            if (result >= 0)
                return result == 1;
        }
    }

    // The set read from another system is written back in it.
    Grid wgs84;
    Grid* mapGrid = GetGrid() ? GetGrid() : &wgs84;
    Grid* fileGrid = !tableOnly && !other && state.known && state.path == path ? state.fileGrid.get() : nullptr;
    // Rows already in the set as the layer left it keep their stored
    // points' digits through the rewrite.
    File oldShp;
    std::vector<uint8_t> oldIndex;
    if (!tableOnly && !other && state.known && state.path == path
        && GetFileSize(shpPath.c_str()) == state.shpLength && GetFileSize(shxPath.c_str()) == state.shxLength
        && state.shxLength == int64_t(100 + 8 * state.count)
        && oldShp.Open(shpPath.c_str(), File::kRead, kCodePageUtf8)) {
        File oldShx;
        oldIndex.resize(size_t(8 * state.count));
        if (!oldShx.Open(shxPath.c_str(), File::kRead, kCodePageUtf8)
            || (!oldIndex.empty() && !ReadBytesAt(oldShx, 100, oldIndex.data(), int(oldIndex.size()))))
            oldIndex.clear();
    }

    // Each row is read once and written to the three files; the header of
    // the .shp and .shx, with the box of every shape, and the row count of
    // the .dbf go over their placeholders at the end.
    Record record;
    source.Populate(record);
    RowUpdate rows(source, 0);
    const std::vector<int> written = rows.Written(false);
    std::vector<uint8_t> shpBytes, shxBytes, dbfBytes, content, storedBytes;
    Geometry stored;
    Box box;
    if (!tableOnly) {
        shpBytes.assign(100, 0);
        shxBytes.assign(100, 0);
        shxBytes.reserve(100 + 8 * written.size());
    }
    DbfHeader(dbfBytes, plan, 0);
    dbfBytes.reserve(dbfBytes.size() + size_t(plan.recordLength) * written.size() + 1);
    uint32_t number = 0;
    for (int i : written) {
        if (!source.GetRecord(i, record, true, nullptr))
            continue;
        rows.Keep(i, number);
        ++number;
        if (!tableOnly) {
            const RecordSlot& slot = source.slots[i];
            if (!(slot.flags & RecordNew) && slot.sourceKey < oldIndex.size() / 8) {
                const uint8_t* entry = &oldIndex[size_t(slot.sourceKey) * 8];
                KeepStoredShape(oldShp, uint64_t(Big32(entry)) * 2 + 8, uint64_t(Big32(entry + 4)) * 2, geomType,
                    source.precision, record.geometry, storedBytes, stored, fileGrid, mapGrid);
            }
            if (!IntoFileGrid(record.geometry, fileGrid, mapGrid))
                return Fail(FileError::CannotWrite, shpPath.c_str());
            EncodeShape(record.geometry, plan.shapeType, content, box);
            AddBig32(shxBytes, uint32_t(shpBytes.size() / 2));
            AddBig32(shxBytes, uint32_t(content.size() / 2));
            AddBig32(shpBytes, number);
            AddBig32(shpBytes, uint32_t(content.size() / 2));
            shpBytes.insert(shpBytes.end(), content.begin(), content.end());
        }
        AppendDbfRow(dbfBytes, record, plan.columns, codePage);
    }
    if (!tableOnly) {
        std::vector<uint8_t> header;
        AddHeader(header, plan.shapeType, box, z);
        std::copy(header.begin(), header.end(), shpBytes.begin());
        std::copy(header.begin(), header.end(), shxBytes.begin());
        PutBig32(shpBytes, 24, uint32_t(shpBytes.size() / 2));
        PutBig32(shxBytes, 24, uint32_t(shxBytes.size() / 2));
    }
    PutLittle32(dbfBytes.data() + 4, number);
    dbfBytes.push_back(0x1A);
    std::string cpg = CpgText(codePage);

    oldShp.Close(); // before the set is renamed over it
    SaveFiles files;
    if ((!tableOnly && (!files.Write(shpPath, shpBytes) || !files.Write(shxPath, shxBytes)))
        || !files.Write(dbfPath, dbfBytes) || !files.Write(WithExtension(dbfPath, ".cpg"), cpg.data(), cpg.size())
        || !files.Commit()) {
        // The set stands as it was read, and the retry keeps its system and
        // stored digits; one the next load finishes is this save's.
        if (files.Unfinished() && other && state.path == path)
            state.known = false;
        else if (files.Unfinished())
            ForgetLengths(state);
        return false;
    }
    KeepPrjFile(source, tableOnly);
    if (other) {
        if (state.path == path)
            state.known = false;
        return true;
    }
    rows.Finish(table, true);
    state.known = true;
    state.path = path;
    if (!fileGrid)
        state.fileGrid.reset();
    state.shpLength = int64_t(shpBytes.size());
    state.shxLength = int64_t(shxBytes.size());
    state.dbfLength = int64_t(dbfBytes.size());
    state.count = number;
    return true;
}

namespace {

// The update in place of a set this layer last read or wrote: 1 done, 0
// failed (reported), -1 when the files do not take an update after all.
int UpdateSet(VectorShpDbf& layer, const ShpPlan& plan, const std::string& shpPath, const std::string& shxPath,
    const std::string& dbfPath)
{
    Table& table = layer.table;
    ShpState& state = layer.state;
    bool tableOnly = shpPath.empty();
    Grid wgs84;
    Grid* mapGrid = layer.GetGrid() ? layer.GetGrid() : &wgs84;
    Grid* fileGrid = state.fileGrid.get();
    File shp, shx, dbf;
    // The changed bytes go in as one set when everything is known.
    SaveFiles files(tableOnly ? dbfPath : shpPath);
    uint8_t dbfHead[32];
    if (!dbf.Open(dbfPath.c_str(), File::kRead, kCodePageUtf8) || !ReadBytesAt(dbf, 0, dbfHead, 32))
        return -1;
    // The columns must be the ones this save would write.
    int headerLength = dbfHead[8] | dbfHead[9] << 8;
    int recordLength = dbfHead[10] | dbfHead[11] << 8;
    std::vector<uint8_t> descriptors(plan.descriptors.size());
    if (headerLength != plan.headerLength || recordLength != plan.recordLength
        || !ReadBytesAt(dbf, 32, descriptors.data(), int(descriptors.size())) || descriptors != plan.descriptors)
        return -1;
    uint8_t shpHead[100];
    std::vector<uint8_t> index;
    if (!tableOnly) {
        if (!shp.Open(shpPath.c_str(), File::kRead, kCodePageUtf8) || !shx.Open(shxPath.c_str(), File::kRead, kCodePageUtf8)
            || !ReadBytesAt(shp, 0, shpHead, 100))
            return -1;
        int type = int(shpHead[32] | shpHead[33] << 8 | shpHead[34] << 16 | uint32_t(shpHead[35]) << 24);
        if (type != plan.shapeType || state.shxLength != int64_t(100 + 8 * state.count))
            return -1;
        index.resize(size_t(8 * state.count));
        if (!index.empty() && !ReadBytesAt(shx, 100, index.data(), int(index.size())))
            return -1;
    }
    const uint64_t rowsAt = uint64_t(headerLength);
    uint64_t count = state.count;
    uint64_t shpEnd = uint64_t(state.shpLength);
    bool z = layer.Coordinates3d.GetInt() != 0;
    Box box;
    if (!tableOnly && count > 0) {
        box.minX = LittleDouble(shpHead + 36);
        box.minY = LittleDouble(shpHead + 44);
        box.maxX = LittleDouble(shpHead + 52);
        box.maxY = LittleDouble(shpHead + 60);
        box.minZ = LittleDouble(shpHead + 68);
        box.maxZ = LittleDouble(shpHead + 76);
    }
    // Nothing was changed yet: the set stays as the state describes it.
    auto fail = [&](const std::string& path) {
        LogFileError(FileError::CannotWrite, path.c_str());
        return 0;
    };

    // New records at the ends of the three files; shapes of changed ones
    // over their old content when they fit, else at the end.
    // Deleted rows flagged; a changed row is written over its stored one
    // rather than voided, so it keeps its place in the files.
    RowUpdate rows(table, state.count);
    for (int i : rows.Voided()) {
        const RecordSlot& slot = table.slots[i];
        if ((slot.flags & RecordDeleted)
            && !files.Patch(dbfPath, rowsAt + slot.sourceKey * uint64_t(recordLength), "*", 1))
            return fail(dbfPath);
    }
    Record record;
    table.Populate(record);
    std::vector<uint8_t> row, content, header(8), storedBytes;
    Geometry storedShape;
    for (int i : rows.Appended()) {
        const RecordSlot& slot = table.slots[i];
        bool stored = !(slot.flags & RecordNew) && slot.sourceKey < state.count;
        if (!table.GetRecord(i, record, true, nullptr))
            continue;
        uint64_t key = stored ? slot.sourceKey : count++;
        row.clear();
        AppendDbfRow(row, record, plan.columns, plan.codePage);
        if (!files.Patch(dbfPath, rowsAt + key * uint64_t(recordLength), row.data(), row.size()))
            return fail(dbfPath);
        if (!tableOnly) {
            uint64_t oldAt = 0, oldLength = 0;
            if (stored) {
                oldAt = uint64_t(Big32(&index[size_t(key) * 8])) * 2;
                oldLength = uint64_t(Big32(&index[size_t(key) * 8 + 4])) * 2;
                KeepStoredShape(shp, oldAt + 8, oldLength, layer.geomType, table.precision, record.geometry, storedBytes,
                    storedShape, fileGrid, mapGrid);
            }
            if (!IntoFileGrid(record.geometry, fileGrid, mapGrid))
                return fail(shpPath);
            EncodeShape(record.geometry, plan.shapeType, content, box);
            uint64_t at = shpEnd;
            if (stored) {
                // A shape that fits keeps its slot, padded to the old length
                // so that the records still follow one another.
                if (content.size() <= oldLength) {
                    at = oldAt;
                    content.resize(size_t(oldLength), 0);
                }
            }
            if (at == shpEnd)
                shpEnd += 8 + content.size();
            PutBig32(header, 0, uint32_t(key + 1));
            PutBig32(header, 4, uint32_t(content.size() / 2));
            if (!files.Patch(shpPath, at, header.data(), 8) || !files.Patch(shpPath, at + 8, content.data(), content.size()))
                return fail(shpPath);
            uint8_t entry[8];
            std::vector<uint8_t> e(8);
            PutBig32(e, 0, uint32_t(at / 2));
            PutBig32(e, 4, uint32_t(content.size() / 2));
            std::memcpy(entry, e.data(), 8);
            if (!files.Patch(shxPath, 100 + key * 8, entry, 8))
                return fail(shxPath);
            if (key * 8 >= index.size())
                index.resize(size_t(key + 1) * 8);
            std::memcpy(&index[size_t(key) * 8], entry, 8);
        }
        rows.Keep(i, key);
    }
    // The end marker, then the headers last.
    uint8_t eof = 0x1A;
    if (!files.Patch(dbfPath, rowsAt + count * uint64_t(recordLength), &eof, 1))
        return fail(dbfPath);
    uint8_t countBytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    if (!files.Patch(dbfPath, 4, countBytes, 4))
        return fail(dbfPath);
    if (!tableOnly) {
        std::vector<uint8_t> head;
        AddHeader(head, plan.shapeType, box, z);
        PutBig32(head, 24, uint32_t(shpEnd / 2));
        if (!files.Patch(shpPath, 0, head.data(), head.size()))
            return fail(shpPath);
        PutBig32(head, 24, uint32_t((100 + count * 8) / 2));
        if (!files.Patch(shxPath, 0, head.data(), head.size()))
            return fail(shxPath);
    }
    if (!files.Commit()) {
        if (files.Unfinished())
            ForgetLengths(state);
        return 0;
    }
    rows.Finish(table, false);
    state.count = count;
    state.dbfLength = int64_t(rowsAt + count * uint64_t(recordLength) + 1);
    state.shpLength = tableOnly ? 0 : int64_t(shpEnd);
    state.shxLength = tableOnly ? 0 : int64_t(100 + count * 8);
    return 1;
}

} // namespace

void VectorShpDbf::Register()
{
    RegisterLayerClass("VectorShp", MakeShp, TypeVectorShp);
    RegisterLayerClass("TableDbf", MakeDbf, TypeTableDbf);
}
