#include "forestry/TreeVol.h"

#include "forestry/TreeSpecies.h"
#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool SameSpecies(const String& rowSpecies, const char* species)
{
    if (!species || !*species)
        return rowSpecies.IsEmpty();
    return rowSpecies == species;
}

void PutInt16(std::string& out, int v)
{
    // The low 16 bits, little-endian.
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

// A file at the row limit is well below this; anything larger is not ours.
constexpr int64_t kMaxFileBytes = int64_t(64) << 20;

} // namespace

bool TreeVol::AddRow(const char* species, int diameter, int count, int height)
{
    if (rows.size() >= size_t(TreeVolMaxCount))
        return false;
    TreeVolRow row;
    row.species.Set(species ? species : "");
    row.diameter = diameter;
    row.count = count;
    row.height = height;
    rows.push_back(std::move(row));
    return true;
}

TreeVolRow* TreeVol::FindRow(const char* species, int diameter)
{
    for (TreeVolRow& row : rows)
        if (row.diameter == diameter && SameSpecies(row.species, species))
            return &row;
    return nullptr;
}

std::string TreeVol::Name() const
{
    return std::to_string(year) + "/" + std::to_string(serial);
}

double SumTreeVolume(const TreeVol& vol, const char* species)
{
    const bool filtered = species != nullptr;
    const String wanted(species ? species : "");
    double sum = 0;
    for (const TreeVolRow& row : vol.rows) {
        if (filtered && !(row.species == wanted))
            continue;
        if (const TreeSpecies* s = FindTreeSpecies(row.species.GetText()))
            sum += row.count * TreeSpecies::Volume(*s, row.diameter, row.height);
    }
    return sum;
}

int NextTreeVolSerial(const std::vector<TreeVol>& vols, int year)
{
    int highest = 0;
    for (const TreeVol& v : vols)
        if (v.year == year && v.serial > highest)
            highest = v.serial;
    return highest + 1;
}

bool EncodeTreeVols(const std::vector<TreeVol>& vols, std::string& out)
{
    if (vols.size() > size_t(TreeVolMaxCount))
        return false;
    size_t size = 24 + 2;
    for (const TreeVol& v : vols) {
        if (v.rows.size() > size_t(TreeVolMaxCount))
            return false;
        size += 6 + 8 * v.rows.size();
    }
    std::string bytes;
    bytes.reserve(size);
    bytes.append(TreeVolMagic);
    bytes.push_back('\n');
    PutInt16(bytes, int(vols.size()));
    for (const TreeVol& v : vols) {
        PutInt16(bytes, v.year);
        PutInt16(bytes, v.serial);
        PutInt16(bytes, int(v.rows.size()));
        for (const TreeVolRow& row : v.rows) {
            PutInt16(bytes, TreeSpeciesFileCode(row.species.GetText()));
            PutInt16(bytes, row.diameter);
            PutInt16(bytes, row.count);
            PutInt16(bytes, row.height);
        }
    }
    out = std::move(bytes);
    return true;
}

bool DecodeTreeVols(const uint8_t* data, size_t size, const char* parcelId, std::vector<TreeVol>& out)
{
    out.clear();
    // The magic word ends at a blank, a tab, a line feed or a zero byte.
    size_t end = 0;
    while (end < size && data[end] != ' ' && data[end] != '\t' && data[end] != '\n' && data[end] != 0)
        ++end;
    if (end == size)
        return false;
    const std::string bytes(reinterpret_cast<const char*>(data), end);
    const String word(bytes.c_str());
    if (!(word == TreeVolMagic))
        return false;
    ByteReader in(data + end + 1, size - end - 1);
    const int count = in.I16();
    if (in.Failed() || count < 0)
        return false;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TreeVol v;
        v.year = in.I16();
        v.serial = in.I16();
        const int rows = in.I16();
        if (in.Failed() || rows < 0 || !in.Has(size_t(rows) * 8))
            return false;
        v.parcelId.Set(parcelId ? parcelId : "");
        v.rows.resize(size_t(rows));
        for (TreeVolRow& row : v.rows) {
            row.species.Set(TreeSpeciesTextOfCode(in.I16()));
            row.diameter = in.I16();
            row.count = in.I16();
            row.height = in.I16();
        }
        out.push_back(std::move(v));
    }
    return true;
}

bool WriteForestryFile(const char* path, const std::string& bytes)
{
    return WriteForestryFileBy(path, [&bytes](const std::function<bool(const char*, size_t)>& write) {
        return write(bytes.data(), bytes.size());
    });
}

bool WriteForestryFileBy(const char* path, const std::function<bool(const std::function<bool(const char*, size_t)>&)>& fill)
{
    WholeFileOptions options;
    options.tempSuffix = ".part";
    return Saved(SaveWholeFile(path, [&fill](File& sink) {
        return fill([&sink](const char* data, size_t size) {
            return size <= size_t(INT32_MAX) && sink.WriteExact(data, int(size));
        });
    }, options));
}

namespace {

// The size of the file at path when it can be read whole; false, said with
// the path, for an empty, too large or unopenable one, and false without a
// word when there is no file.
bool ReadableForestryFile(const char* path, int64_t maxBytes, File& file, int64_t& size)
{
    if (!path || FileExists(path) != 1)
        return false;
    size = GetFileSize(path);
    if (size == 0)
        return Fail(FileError::Damaged, path, "empty");
    if (size < 0)
        return Fail(FileError::CannotOpen, path);
    if (size > maxBytes || size > INT32_MAX)
        return Fail(FileError::CannotLoad, path,
            "larger than " + std::to_string(std::min<int64_t>(maxBytes, INT32_MAX)) + " bytes");
    if (!file.Open(path, File::kRead, 1209))
        return Fail(FileError::CannotOpen, path);
    return true;
}

} // namespace

bool ReadForestryFile(const char* path, int64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    File source;
    int64_t size = 0;
    if (!ReadableForestryFile(path, maxBytes, source, size))
        return false;
    bytes.assign(size_t(size), '\0');
    if (!source.ReadExact(bytes.data(), int(size))) {
        bytes.clear();
        return Fail(FileError::CannotLoad, path);
    }
    return true;
}

bool FailDamagedForestryFile(const char* path, size_t wholeRecords)
{
    return Fail(FileError::Damaged, path,
        wholeRecords == 0 ? std::string("at its start") : "after record " + std::to_string(wholeRecords));
}

bool KeepUnreadForestryFile(const char* path)
{
    if (!path || FileExists(path) != 1)
        return false;
    std::string kept;
    for (int n = 1; n < 100; ++n) {
        kept = std::string(path) + ".unread" + (n > 1 ? std::to_string(n) : std::string());
        if (FileExists(kept.c_str()) == 0)
            break;
        kept.clear();
    }
    // MovePath never replaces what is there already.
    if (kept.empty() || !MovePath(path, kept.c_str()) || FileExists(kept.c_str()) != 1) {
        LogMessage(LogError, "Unreadable file could not be kept aside", path);
        return false;
    }
    const std::string said = std::string(path) + " -> " + kept;
    LogMessage(LogWarning, "Unreadable file kept aside", said.c_str());
    return true;
}

ForestryFileWindow::ForestryFileWindow() = default;
ForestryFileWindow::~ForestryFileWindow() = default;

bool ForestryFileWindow::Open(const char* path, int64_t maxBytes)
{
    m_file.reset();
    m_pos = m_len = 0;
    m_left = 0;
    auto file = std::make_unique<File>();
    int64_t size = 0;
    if (!ReadableForestryFile(path, maxBytes, *file, size))
        return false;
    if (!m_window)
        m_window = std::make_unique<uint8_t[]>(kWindowBytes);
    m_file = std::move(file);
    m_left = uint64_t(size);
    return true;
}

bool ForestryFileWindow::Fill(size_t n)
{
    if (m_len - m_pos >= n)
        return true;
    if (!m_file || n > kWindowBytes || n > m_left)
        return false;
    // The unread tail moves to the front and the rest of the window is read.
    std::memmove(m_window.get(), m_window.get() + m_pos, m_len - m_pos);
    m_len -= m_pos;
    m_pos = 0;
    const size_t want = size_t(std::min<uint64_t>(kWindowBytes, m_left)) - m_len;
    if (want > 0 && !m_file->ReadExact(m_window.get() + m_len, int(want))) {
        // The file shrank under us: nothing further is trusted.
        m_file.reset();
        m_left = 0;
        return false;
    }
    m_len += want;
    return true;
}

const uint8_t* ForestryFileWindow::Take(size_t n)
{
    if (!Fill(n))
        return nullptr;
    const uint8_t* at = m_window.get() + m_pos;
    m_pos += n;
    m_left -= n;
    return at;
}

bool ForestryFileWindow::Text(String& out)
{
    if (!Fill(1))
        return false;
    const uint8_t* at = m_window.get() + m_pos;
    const void* zero = std::memchr(at, 0, m_len - m_pos);
    if (zero) {
        // Ends inside the window: read in place.
        const size_t n = size_t(static_cast<const uint8_t*>(zero) - at) + 1;
        out.Set(reinterpret_cast<const char*>(at));
        m_pos += n;
        m_left -= n;
        return true;
    }
    // Runs past the window: gathered piece by piece.
    std::string text;
    for (;;) {
        const size_t avail = m_len - m_pos;
        at = m_window.get() + m_pos;
        zero = std::memchr(at, 0, avail);
        const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - at) : avail;
        text.append(reinterpret_cast<const char*>(at), n);
        m_pos += n;
        m_left -= n;
        if (zero) {
            ++m_pos;
            --m_left;
            out.Set(text.c_str());
            return true;
        }
        if (!Fill(1))
            return false;
    }
}

bool WriteTreeVolFile(const char* path, const std::vector<TreeVol>& vols)
{
    CallTrace trace("WriteTreeVolFile");
    std::string bytes;
    return path && *path && EncodeTreeVols(vols, bytes) && WriteForestryFile(path, bytes);
}

bool ReadTreeVolFile(const char* path, const char* parcelId, std::vector<TreeVol>& out)
{
    CallTrace trace("ReadTreeVolFile");
    out.clear();
    std::string bytes;
    if (!ReadForestryFile(path, kMaxFileBytes, bytes))
        return false;
    return DecodeTreeVols(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parcelId, out)
        || FailDamagedForestryFile(path, out.size());
}
