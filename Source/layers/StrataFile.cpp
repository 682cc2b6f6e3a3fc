#include "layers/StrataFile.h"

#include "foundation/ByteReader.h"
#include "foundation/FileOps.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Header offsets.
constexpr int HeaderFieldCount = 8;
constexpr int HeaderDecimals = 10;
constexpr int HeaderRecordCount = 12;
constexpr int HeaderBox = 16;
constexpr int HeaderFieldOffset = 32;
constexpr int HeaderFirstBlock = 64;
constexpr int HeaderLastBlock = 72;

// Index block offsets.
constexpr int IndexBox = 4;
constexpr int IndexRunBoxes = 20;
constexpr int IndexRunPositions = 4116;
// What a reader needs of a block before it knows whether to read the rest.
constexpr int IndexHead = 20;

constexpr int MaxVarintBytes = 10;
constexpr char Magic[] = "Strata1";

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

void Put64(uint8_t* p, uint64_t v)
{
    for (int k = 0; k < 8; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

// Differences wrap instead of overflowing: what the writer wraps the reader
// unwraps the same way.
int64_t WrapAdd(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) + uint64_t(b));
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}

// trunc toward zero into 32 bits, saturating (NaN gives 0).
int32_t Trunc32(double v)
{
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

bool InInt64(double v)
{
    return v > -9223372036854775808.0 && v < 9223372036854775808.0;
}

// A value truncated at the scale, except that a value which is exactly what
// the reader makes of the next integer away from zero takes that integer:
// 0.29 * 100 is 28.999999999999996 and must still store 29.
int64_t ScaleExact(double v, double scaled, double scale)
{
    int64_t t = int64_t(scaled);
    if (v == 0)
        return t;
    int64_t away = v < 0 ? t - 1 : t + 1;
    return double(away) / scale == v ? away : t;
}

// A coordinate as the file stores it; false for one outside the 64-bit range.
bool ScaleCoordinate(double v, double scale, int64_t& out)
{
    double s = v * scale;
    if (!InInt64(s))
        return false;
    out = ScaleExact(v, s, scale);
    return true;
}

// 10^d for d from 0 to 11, worked out once: a reader asks for them per
// record and per field.
struct PowersOfTen {
    double values[12];
    PowersOfTen()
    {
        for (int d = 0; d < 12; ++d)
            values[d] = std::pow(10.0, d);
    }
};
const PowersOfTen kPowersOfTen;

double TenTo(int d)
{
    return d >= 0 && d < 12 ? kPowersOfTen.values[d] : std::pow(10.0, d);
}

double FieldScale(int decimals)
{
    return decimals >= 12 ? 1.0 : TenTo(decimals);
}

// trunc(v × 10^e + 0.1) with the exactness rule above; values that do not
// fit (NaN included) store 0.
int64_t ScaleReal(double v, double scale)
{
    double s = v * scale + 0.1;
    if (!InInt64(s))
        return 0;
    return ScaleExact(v, s, scale);
}

// The byte length a text is written with: at most StrataTextLimit, cut
// before a UTF-8 continuation byte so no character is split.
int TextLength(const String& text)
{
    int n = text.GetLength();
    if (n <= StrataTextLimit)
        return n;
    const char* p = text.GetText();
    n = StrataTextLimit;
    while (n > 0 && (uint8_t(p[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

bool SameText(const String& a, const String& b)
{
    int n = TextLength(a);
    return n == TextLength(b) && std::memcmp(a.GetText(), b.GetText(), size_t(n)) == 0;
}

void AppendUnsigned(std::vector<uint8_t>& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

void AppendSigned(std::vector<uint8_t>& out, int64_t v)
{
    uint64_t u = uint64_t(v);
    AppendUnsigned(out, v >= 0 ? u << 1 : 1u - (u << 1));
}

bool ReadUnsigned(ByteReader& in, uint64_t& out)
{
    uint64_t v = 0;
    for (int k = 0; k < MaxVarintBytes; ++k) {
        if (!in.Has(1))
            return false;
        uint8_t b = in.U8();
        v |= uint64_t(b & 0x7F) << (7 * k);
        if (!(b & 0x80)) {
            out = v;
            return true;
        }
    }
    return false;
}

bool ReadSigned(ByteReader& in, int64_t& out)
{
    uint64_t u;
    if (!ReadUnsigned(in, u))
        return false;
    int64_t half = int64_t(u >> 1);
    out = (u & 1) ? -half : half;
    return true;
}

bool BoxMisses(const int32_t* box, const int32_t* window)
{
    return box[0] > window[2] || box[2] < window[0] || box[1] > window[3] || box[3] < window[1];
}

void ReadBox(const uint8_t* p, int32_t box[4])
{
    for (int k = 0; k < 4; ++k)
        box[k] = int32_t(Get32(p + 4 * k));
}

void WidenBox(uint8_t* p, const int32_t box[4], bool set)
{
    int32_t old[4];
    ReadBox(p, old);
    for (int k = 0; k < 4; ++k) {
        int32_t v = box[k];
        if (!set)
            v = k < 2 ? (old[k] < v ? old[k] : v) : (old[k] > v ? old[k] : v);
        Put32(p + 4 * k, uint32_t(v));
    }
}

// Case-insensitive ASCII match of the NUL-terminated magic.
bool MagicMatches(const uint8_t* header)
{
    for (int k = 0; k < 8; ++k) {
        uint8_t a = header[k];
        uint8_t b = uint8_t(Magic[k]);
        if (a >= 'a' && a <= 'z')
            a = uint8_t(a - 32);
        if (b >= 'a' && b <= 'z')
            b = uint8_t(b - 32);
        if (a != b)
            return false;
        if (!a)
            return true;
    }
    return false;
}

} // namespace

StrataFile::StrataFile()
{
    ResetHeader();
    m_file.SetCodePage(1209);
}

StrataFile::~StrataFile()
{
    CloseQuietly();
}

void StrataFile::ResetHeader()
{
    std::memset(header, 0, sizeof header);
    std::memcpy(header, Magic, sizeof Magic);
    Put16(header + HeaderDecimals, 2);
    Put64(header + HeaderFieldOffset, StrataHeaderSize);
}

// A writer that never reached Close leaves the old file and no temporary.
void StrataFile::CloseQuietly()
{
    m_save.Abandon();
    m_file.Close();
    m_memory = nullptr;
    mode = 0;
}

// A writer keeps the current values its caller put in; a reader starts
// them afresh.
void StrataFile::ResetCoding(bool currentToo)
{
    for (int k = 0; k < 3; ++k)
        current[k] = previous[k] = step[k] = 0;
    for (StrataField& f : fields) {
        f.previousInt = 0;
        f.previousReal = 0;
        f.previousText.Clear();
        if (currentToo) {
            f.currentInt = 0;
            f.currentReal = 0;
            f.currentText.Clear();
        }
    }
}

double StrataFile::GetScale() const
{
    int d = GetCoordinateDecimals();
    return d <= 11 ? TenTo(d) : 1.0;
}

int StrataFile::GetFieldCount() const
{
    return header[HeaderFieldCount] | header[HeaderFieldCount + 1] << 8;
}

uint32_t StrataFile::GetRecordCount() const
{
    return Get32(header + HeaderRecordCount);
}

int StrataFile::GetCoordinateDecimals() const
{
    return header[HeaderDecimals] | header[HeaderDecimals + 1] << 8;
}

uint64_t StrataFile::GetFirstBlockOffset() const
{
    return Get64(header + HeaderFirstBlock);
}

Point StrataFile::GetCurrentPoint() const
{
    double scale = GetScale();
    return Point{double(current[0]) / scale, double(current[1]) / scale,
        m_heights ? double(current[2]) / scale : 0.0};
}

// Writing

bool StrataFile::Create(const char* path)
{
    CloseQuietly();
    if (!path || !*path)
        return false;
    WholeFileOptions options;
    options.tempSuffix = ".tmp";
    if (!Saved(m_save.Start(m_file, path, options)))
        return false;
    mode = 1;
    ResetHeader();
    std::memset(indexBlock, 0, sizeof indexBlock);
    blockPosition = 0;
    fields.clear();
    return m_file.WriteExact(header, StrataHeaderSize);
}

bool StrataFile::AddField(const char* name, int type, uint8_t decimals, uint16_t width)
{
    if (mode != 1 || GetFieldCount() >= 65535)
        return false;
    if (fields.empty())
        Put64(header + HeaderFieldOffset, uint64_t(m_file.Tell()));
    const size_t n = name ? std::strlen(name) : 0;
    if (n + 9 >= 65536)
        return false;
    StrataField field;
    field.name.Set(name ? name : "");
    field.type = type;
    field.decimals = decimals;
    field.width = width;
    fields.push_back(std::move(field));
    Put16(header + HeaderFieldCount, uint16_t(fields.size()));

    std::vector<uint8_t> block(n + 12, 0);
    block[0] = 8;
    Put16(&block[1], uint16_t(n + 9));
    if (n)
        std::memcpy(&block[3], name, n);
    block[4 + n] = uint8_t(type);
    block[5 + n] = decimals;
    Put16(&block[6 + n], width);
    return m_file.WriteExact(block.data(), int(block.size()));
}

bool StrataFile::WriteIndexBlock()
{
    return m_file.Flush() && m_file.Seek(int64_t(blockPosition), 0)
        && m_file.WriteExact(indexBlock, StrataIndexSize) && m_file.Flush();
}

bool StrataFile::AddRecord()
{
    if (mode != 1)
        return false;
    const uint32_t n = GetRecordCount();
    if (n == UINT32_MAX)
        return false;
    const double scale = GetScale();

    if (n % StrataBlockRecords == 0) {
        if (blockPosition != 0) {
            const int64_t end = m_file.Tell();
            if (end < 0 || uint64_t(end) - blockPosition > UINT32_MAX)
                return false;
            Put32(indexBlock, uint32_t(uint64_t(end) - blockPosition));
            if (!WriteIndexBlock() || !m_file.Seek(0, 2))
                return false;
        }
        const int64_t start = m_file.Tell();
        if (start < 0)
            return false;
        blockPosition = uint64_t(start);
        std::memset(indexBlock, 0, sizeof indexBlock);
        Put64(header + HeaderLastBlock, blockPosition);
        if (!m_file.WriteExact(indexBlock, StrataIndexSize))
            return false;
        if (GetFirstBlockOffset() == 0)
            Put64(header + HeaderFirstBlock, blockPosition);
    }

    const BoundingBox& b = geometry.UpdateBox();
    const int32_t box[4] = {Trunc32(b.minX), Trunc32(b.minY), Trunc32(b.maxX + 1), Trunc32(b.maxY + 1)};
    const int g = int(n / StrataRunRecords % StrataBlockRuns);
    WidenBox(header + HeaderBox, box, n == 0);
    WidenBox(indexBlock + IndexBox, box, n % StrataBlockRecords == 0);
    WidenBox(indexBlock + IndexRunBoxes + 16 * g, box, n % StrataRunRecords == 0);

    if (n % StrataRunRecords == 0) {
        const int64_t here = m_file.Tell();
        if (here < 0 || uint64_t(here) - blockPosition > UINT32_MAX)
            return false;
        Put32(indexBlock + IndexRunPositions + 4 * g, uint32_t(uint64_t(here) - blockPosition));
        ResetCoding(false);
    }

    // Flags. A point record carries exactly one point: the first, or for an
    // empty point geometry the previous point again.
    int kind = geometry.type == GeometryLine ? 2 : geometry.type == GeometryArea ? 3 : 1;
    int flags = kind;
    const int pointCount = geometry.GetPointCount();
    if (kind != 1 && geometry.parts.GetCount() > 1)
        flags |= 0x10;
    // Any written point with a height, not only the first, or the others
    // lose theirs (a height that is not a number counts as one). A point
    // record writes its first point alone.
    if (kind == 1) {
        if (pointCount > 0 && !(geometry.GetPoint(0).z == 0))
            flags |= 0x20;
    } else {
        for (const GeometryPart& part : geometry.parts) {
            for (const Point& p : part)
                if (!(p.z == 0)) {
                    flags |= 0x20;
                    break;
                }
            if (flags & 0x20)
                break;
        }
    }

    // A coordinate out of range refuses the record; the coding state goes
    // back to what the file holds so that later records still decode.
    int64_t keptPrevious[3];
    int64_t keptStep[3];
    std::memcpy(keptPrevious, previous, sizeof previous);
    std::memcpy(keptStep, step, sizeof step);
    auto refuse = [&]() {
        std::memcpy(previous, keptPrevious, sizeof previous);
        std::memcpy(step, keptStep, sizeof step);
        return false;
    };

    m_record.clear();
    m_record.push_back(0);
    auto writePoint = [&](const Point& p) {
        int64_t c[3];
        if (!ScaleCoordinate(p.x, scale, c[0]) || !ScaleCoordinate(p.y, scale, c[1]))
            return false;
        c[2] = 0;
        if (flags & 0x20)
            ScaleCoordinate(std::isfinite(p.z) ? p.z : 0, scale, c[2]);
        const int axes = (flags & 0x20) ? 3 : 2;
        for (int k = 0; k < axes; ++k) {
            const int64_t d = WrapSub(c[k], previous[k]);
            AppendSigned(m_record, d);
            step[k] = d;
            previous[k] = c[k];
        }
        return true;
    };

    if (kind == 1) {
        Point p;
        p.x = double(previous[0]) / scale;
        p.y = double(previous[1]) / scale;
        if (pointCount > 0)
            p = geometry.GetPoint(0);
        int64_t x;
        int64_t y;
        if (!ScaleCoordinate(p.x, scale, x) || !ScaleCoordinate(p.y, scale, y))
            return refuse();
        if (flags == 1 && pointCount == 1 && WrapSub(x, previous[0]) == step[0]
            && WrapSub(y, previous[1]) == step[1]) {
            flags = 0x41;
            previous[0] = x;
            previous[1] = y;
        } else if (pointCount == 0) {
            AppendSigned(m_record, 0);
            AppendSigned(m_record, 0);
            step[0] = step[1] = 0;
            if (flags & 0x20) {
                AppendSigned(m_record, 0);
                step[2] = 0;
            }
        } else if (!writePoint(p)) {
            return refuse();
        }
    } else {
        const int partCount = geometry.parts.GetCount();
        if (flags & 0x10)
            AppendUnsigned(m_record, uint64_t(partCount));
        if (partCount == 0)
            AppendUnsigned(m_record, 0);
        for (const GeometryPart& part : geometry.parts) {
            AppendUnsigned(m_record, uint64_t(part.GetCount()));
            for (const Point& p : part)
                if (!writePoint(p))
                    return refuse();
        }
    }

    bool same = true;
    for (const StrataField& f : fields) {
        switch (StrataStorageOf(f.type)) {
        case StrataStorage::Integer:
            same = f.currentInt == f.previousInt;
            break;
        case StrataStorage::Real:
            same = f.currentReal == f.previousReal;
            break;
        case StrataStorage::Text:
            same = SameText(f.currentText, f.previousText);
            break;
        }
        if (!same)
            break;
    }
    if (same)
        flags |= 0x80;
    m_record[0] = uint8_t(flags);

    if (!same) {
        const size_t mapStart = m_record.size();
        m_record.resize(mapStart + (fields.size() + 7) / 8, 0);
        for (size_t i = 0; i < fields.size(); ++i) {
            StrataField& f = fields[i];
            bool changed = false;
            switch (StrataStorageOf(f.type)) {
            case StrataStorage::Integer:
                changed = f.currentInt != f.previousInt;
                if (changed) {
                    AppendSigned(m_record, WrapSub(f.currentInt, f.previousInt));
                    f.previousInt = f.currentInt;
                }
                break;
            case StrataStorage::Real:
                changed = !(f.currentReal == f.previousReal);
                if (changed) {
                    const double fs = FieldScale(f.decimals);
                    AppendSigned(m_record, WrapSub(ScaleReal(f.currentReal, fs), ScaleReal(f.previousReal, fs)));
                    f.previousReal = f.currentReal;
                }
                break;
            case StrataStorage::Text:
                changed = !SameText(f.currentText, f.previousText);
                if (changed) {
                    const int length = TextLength(f.currentText);
                    const auto* bytes = reinterpret_cast<const uint8_t*>(f.currentText.GetText());
                    m_record.insert(m_record.end(), bytes, bytes + length);
                    m_record.push_back(0);
                    f.previousText.Set(f.currentText.GetText());
                    f.previousText.Truncate(length);
                }
                break;
            }
            if (changed)
                m_record[mapStart + i / 8] |= uint8_t(1u << (i % 8));
        }
    }

    if (!m_file.WriteExact(m_record.data(), int(m_record.size())))
        return false;
    Put32(header + HeaderRecordCount, n + 1);
    return true;
}

bool StrataFile::Close()
{
    if (mode == 2 || mode == 0) {
        CloseQuietly();
        return true;
    }
    bool ok = m_file.Flush() && m_file.Seek(0, 0) && m_file.WriteExact(header, StrataHeaderSize);
    if (ok && blockPosition != 0)
        ok = WriteIndexBlock();
    ok = Saved(m_save.Finish(ok));
    mode = 0;
    return ok;
}

// Reading

bool StrataFile::ReadAt(uint64_t offset, void* out, size_t n)
{
    if (offset > uint64_t(m_fileSize) || n > uint64_t(m_fileSize) - offset)
        return false;
    if (n == 0)
        return true;
    if (m_memory) {
        std::memcpy(out, m_memory + offset, n);
        return true;
    }
    return m_file.Seek(int64_t(offset), 0) && m_file.ReadExact(out, int(n));
}

bool StrataFile::Open(const char* path, const int32_t* queryWindow)
{
    CloseQuietly();
    if (!path || !*path)
        return false;
    if (keepFilesInMemory && LoadCache(path))
        return OpenMemory(m_cache.data(), m_cache.size(), queryWindow);
    if (!m_file.Open(path, File::kRead, 1209))
        return false;
    mode = 2;
    m_fileSize = 0;
    if (m_file.Seek(0, 2))
        m_fileSize = m_file.Tell();
    return ReadHeader(queryWindow);
}

// Keeps the bytes of the file last opened, read again only when its size
// changed; false for files above the limit, which are read from disk.
bool StrataFile::LoadCache(const char* path)
{
    const int64_t size = GetFileSize(path);
    if (size < 0 || size > CacheLimit)
        return false;
    if (m_cachePath == path && int64_t(m_cache.size()) == size)
        return true;
    m_cachePath.clear();
    m_cache.clear();
    File file;
    if (!file.Open(path, File::kRead, 1209))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !file.ReadExact(bytes.data(), int(size)))
        return false;
    m_cache = std::move(bytes);
    m_cachePath = path;
    return true;
}

bool StrataFile::OpenMemory(const void* data, size_t size, const int32_t* queryWindow)
{
    CloseQuietly();
    if (!data || size > uint64_t(INT64_MAX))
        return false;
    mode = 2;
    m_memory = static_cast<const uint8_t*>(data);
    m_fileSize = int64_t(size);
    return ReadHeader(queryWindow);
}

bool StrataFile::ReadHeader(const int32_t* queryWindow)
{
    if (m_fileSize < StrataHeaderSize || !ReadAt(0, header, StrataHeaderSize) || !MagicMatches(header)) {
        CloseQuietly();
        ResetHeader();
        return false;
    }
    if (queryWindow) {
        int32_t box[4];
        ReadBox(header + HeaderBox, box);
        if (BoxMisses(box, queryWindow)) {
            CloseQuietly();
            return false;
        }
    }
    return true;
}

bool StrataFile::ReadFields()
{
    fields.clear();
    if (mode != 2)
        return false;
    uint64_t offset = Get64(header + HeaderFieldOffset);
    const int count = GetFieldCount();
    std::vector<uint8_t> block;
    for (int i = 0; i < count; ++i) {
        uint8_t head[3];
        if (!ReadAt(offset, head, 3) || head[0] != 8)
            return false;
        const size_t length = size_t(head[1] | head[2] << 8);
        block.resize(length);
        if (!ReadAt(offset + 3, block.data(), length))
            return false;
        offset += 3 + length;
        ByteReader in(block.data(), length);
        StrataField field;
        size_t nameLength = 0;
        while (nameLength < length && block[nameLength] != 0)
            ++nameLength;
        field.name.Set("");
        if (nameLength) {
            std::string name(reinterpret_cast<const char*>(block.data()), nameLength);
            field.name.Set(name.c_str());
        }
        in.Skip(nameLength < length ? nameLength + 1 : nameLength);
        field.type = 6; // too short to say: a text
        if (in.Has(1))
            field.type = in.U8();
        if (in.Has(1))
            field.decimals = in.U8();
        if (in.Has(2))
            field.width = in.U16();
        fields.push_back(std::move(field));
    }
    return true;
}

bool StrataFile::BeginQuery(const int32_t* queryWindow)
{
    if (mode != 2)
        return false;
    if (queryWindow)
        std::memcpy(window, queryWindow, sizeof window);
    else
        ReadBox(header + HeaderBox, window);
    recordIndex = 0;
    run = 0;
    positionInRun = 0;
    m_decoded = 0;
    blockPosition = GetFirstBlockOffset();
    if (blockPosition == 0)
        return false;
    return ReadAt(blockPosition, indexBlock, StrataIndexSize);
}

// Reads run bytes from start to where the next run, the next block or the
// file ends; the record decoder cannot read beyond them.
bool StrataFile::LoadRun(uint64_t start)
{
    const uint32_t count = GetRecordCount();
    uint64_t end = uint64_t(m_fileSize);
    const bool moreRecords = uint64_t(recordIndex) + StrataRunRecords < count;
    if (moreRecords && run + 1 < StrataBlockRuns) {
        end = blockPosition + Get32(indexBlock + IndexRunPositions + 4 * (run + 1));
    } else if (moreRecords && Get32(indexBlock) != 0) {
        end = blockPosition + Get32(indexBlock);
    }
    if (end > uint64_t(m_fileSize) || end < start)
        return false;
    m_run.resize(size_t(end - start));
    m_runPos = 0;
    return ReadAt(start, m_run.data(), m_run.size());
}

bool StrataFile::NextRecord()
{
    if (mode != 2 || blockPosition == 0)
        return false;
    const uint32_t count = GetRecordCount();
    if (recordIndex >= count)
        return false;
    while (positionInRun == 0) {
        if (run == StrataBlockRuns) {
            const uint32_t distance = Get32(indexBlock);
            // A block holds at least its index, so the chain always moves on.
            if (distance < StrataIndexSize)
                return false;
            blockPosition += distance;
            if (!ReadAt(blockPosition, indexBlock, IndexHead))
                return false;
            run = 0;
            int32_t box[4];
            ReadBox(indexBlock + IndexBox, box);
            if (BoxMisses(box, window)) {
                if (uint64_t(recordIndex) + StrataBlockRecords >= count)
                    return false;
                recordIndex += StrataBlockRecords;
                run = StrataBlockRuns;
                continue;
            }
            if (!ReadAt(blockPosition + IndexHead, indexBlock + IndexHead, StrataIndexSize - IndexHead))
                return false;
        } else if (run == 0) {
            int32_t box[4];
            ReadBox(indexBlock + IndexBox, box);
            if (BoxMisses(box, window)) {
                if (uint64_t(recordIndex) + StrataBlockRecords >= count)
                    return false;
                recordIndex += StrataBlockRecords;
                run = StrataBlockRuns;
                continue;
            }
        }
        int32_t runBox[4];
        ReadBox(indexBlock + IndexRunBoxes + 16 * run, runBox);
        if (!BoxMisses(runBox, window)) {
            const uint64_t start = blockPosition + Get32(indexBlock + IndexRunPositions + 4 * run);
            if (!LoadRun(start))
                return false;
            ResetCoding(true);
            geometry.Init(GeometryNone);
            break;
        }
        if (uint64_t(recordIndex) + StrataRunRecords >= count)
            return false;
        recordIndex += StrataRunRecords;
        ++run;
    }
    if (!DecodeRecord())
        return false;
    ++m_decoded;
    ++recordIndex;
    if (++positionInRun == StrataRunRecords) {
        ++run;
        positionInRun = 0;
    }
    return true;
}

// The points of one part, straight into it: the coding state is kept in
// locals for the loop, as the stores to the members would otherwise hold up
// every conversion.
bool StrataFile::DecodePoints(ByteReader& in, int axes, double scale, int points, GeometryPart& part)
{
    const uint8_t* base = m_run.data();
    const uint8_t* p = base + in.Position();
    const uint8_t* const end = base + m_run.size();
    // One step of the run: false at its end or past the longest number.
    // The sign comes from the low bit without a branch, as the signs of
    // survey steps change at random and would be mispredicted.
    auto next = [&p, end](int64_t& out) {
        uint64_t v = 0;
        for (int b = 0;; ++b) {
            if (b == MaxVarintBytes || p == end)
                return false;
            const uint8_t c = *p++;
            v |= uint64_t(c & 0x7F) << (7 * b);
            if (!(c & 0x80))
                break;
        }
        const int64_t half = int64_t(v >> 1), negative = -int64_t(v & 1);
        out = (half ^ negative) - negative;
        return true;
    };
    // Each axis in its own register: an array indexed by axis would keep
    // them in memory, a store and a load on every point.
    int64_t x = current[0], y = current[1], h = current[2];
    int64_t sx = step[0], sy = step[1], sh = step[2];
    const int start = part.GetCount();
    if (!part.SetCount(start + points))
        return false;
    Point* out = part.GetData() + start;
    int done = 0;
    bool ok = true;
    double z = 0;
    for (; done < points; ++done) {
        if (!next(sx)) {
            ok = false;
            break;
        }
        x = WrapAdd(x, sx);
        if (!next(sy)) {
            ok = false;
            break;
        }
        y = WrapAdd(y, sy);
        if (axes == 3) {
            if (!next(sh)) {
                ok = false;
                break;
            }
            h = WrapAdd(h, sh);
        }
        if (axes == 3)
            z = double(h) / scale;
        out[done] = Point{double(x) / scale, double(y) / scale, z};
    }
    part.SetCount(start + done);
    current[0] = x;
    current[1] = y;
    current[2] = h;
    step[0] = sx;
    step[1] = sy;
    step[2] = sh;
    in.Seek(size_t(p - base));
    return ok;
}

bool StrataFile::DecodeRecord()
{
    ByteReader in(m_run.data(), m_run.size());
    in.Seek(m_runPos);
    if (!in.Has(1))
        return false;
    const int flags = in.U8();
    const int kind = flags & 0x0F;
    const int axes = (flags & 0x20) ? 3 : 2;
    const double scale = GetScale();
    auto readPoint = [&]() {
        for (int k = 0; k < axes; ++k) {
            if (!ReadSigned(in, step[k]))
                return false;
            current[k] = WrapAdd(current[k], step[k]);
        }
        return true;
    };
    // A record without heights reads flat; the running height stays for
    // the next record that has some, as the writer keeps it too.
    m_heights = axes == 3;
    auto scaled = [&]() {
        return Point{double(current[0]) / scale, double(current[1]) / scale,
            m_heights ? double(current[2]) / scale : 0.0};
    };

    if (kind == 1) {
        geometry.Init(GeometryPoint);
        if (flags & 0x40) {
            current[0] = WrapAdd(current[0], step[0]);
            current[1] = WrapAdd(current[1], step[1]);
        } else if (!readPoint()) {
            return false;
        }
        if (!geometry.AddPoint(scaled()))
            return false;
    } else if (kind == 2 || kind == 3) {
        geometry.Init(kind);
        uint64_t parts = 1;
        if ((flags & 0x10) && !ReadUnsigned(in, parts))
            return false;
        // Every part needs a byte for its point count.
        if (parts > in.Remaining() || !geometry.parts.Reserve(int(parts)))
            return false;
        for (uint64_t p = 0; p < parts; ++p) {
            GeometryPart* part = geometry.parts.AddEmpty();
            if (!part)
                return false;
            part->SetCount(0);
            uint64_t points;
            if (!ReadUnsigned(in, points))
                return false;
            // Every point needs a byte per axis (divided by a constant: a
            // division by a variable costs more than the rest of a short part).
            const uint64_t room = axes == 3 ? in.Remaining() / 3 : in.Remaining() / 2;
            if (points > room || !part->Reserve(int(points)))
                return false;
            if (!DecodePoints(in, axes, scale, int(points), *part))
                return false;
        }
    } else {
        return false;
    }

    if (flags & 0x80) {
        for (StrataField& f : fields)
            f.changed = 0;
    } else {
        const size_t n = fields.size();
        const uint8_t* map = in.Take((n + 7) / 8);
        if (!map && n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            StrataField& f = fields[i];
            f.changed = (map[i / 8] >> (i % 8)) & 1;
            if (!f.changed)
                continue;
            switch (StrataStorageOf(f.type)) {
            case StrataStorage::Integer: {
                int64_t d;
                if (!ReadSigned(in, d))
                    return false;
                f.previousInt = f.currentInt = WrapAdd(f.previousInt, d);
                break;
            }
            case StrataStorage::Real: {
                int64_t d;
                if (!ReadSigned(in, d))
                    return false;
                f.previousInt = f.currentInt = WrapAdd(f.previousInt, d);
                f.currentReal = double(f.currentInt) / FieldScale(f.decimals);
                break;
            }
            case StrataStorage::Text: {
                const uint8_t* start = in.Data() + in.Position();
                const size_t limit = in.Remaining() < StrataTextLimit + 1 ? in.Remaining() : StrataTextLimit + 1;
                const void* nul = std::memchr(start, 0, limit);
                if (!nul)
                    return false;
                const size_t length = size_t(static_cast<const uint8_t*>(nul) - start);
                f.currentText.Set(reinterpret_cast<const char*>(start));
                f.previousText.Set(f.currentText.GetText());
                in.Skip(length + 1);
                break;
            }
            }
        }
    }
    m_runPos = in.Position();
    return true;
}
