#include "formats/vector/VectorSave.h"

#include "coords/Grid.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Property.h"
#include "foundation/WideString.h"
#include "layers/LayerVector.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

SaveFiles::~SaveFiles()
{
    Discard();
}

void SaveFiles::Discard()
{
    for (const std::string& path : m_paths)
        std::remove((path + ".tmp").c_str());
    m_paths.clear();
}

bool SaveFiles::Write(const std::string& path, const void* bytes, size_t size)
{
    std::string temp = path + ".tmp";
    File file;
    if (!file.Open(temp.c_str(), File::kWrite, 1209)) {
        Discard();
        LogFileError(FileError::CannotOpenForSaving, path.c_str());
        return false;
    }
    m_paths.push_back(path);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    bool ok = true;
    // File counts in int; large files go in pieces.
    for (size_t done = 0; ok && done < size;) {
        size_t n = std::min<size_t>(size - done, size_t(1) << 30);
        ok = file.WriteExact(p + done, int(n));
        done += n;
    }
    ok = file.Close() && ok;
    if (!ok) {
        Discard();
        LogFileError(FileError::CannotWrite, path.c_str());
    }
    return ok;
}

bool SaveFiles::Commit()
{
    size_t done = 0;
    for (; done < m_paths.size(); ++done) {
        const std::string& path = m_paths[done];
        bool existed = FileExists(path.c_str()) == 1;
        if (existed)
            RotateBackupFiles(path.c_str());
        if (!File::ReplaceFile((path + ".tmp").c_str(), path.c_str())) {
            if (existed)
                MovePath((path + ".bk1").c_str(), path.c_str());
            break;
        }
    }
    if (done == m_paths.size()) {
        m_paths.clear();
        return true;
    }
    // Put back the files already replaced: the set stays as it was.
    for (size_t k = 0; k < done; ++k) {
        const std::string& path = m_paths[k];
        std::string backup = path + ".bk1";
        if (FileExists(backup.c_str()) == 1) {
            DeletePath(path.c_str());
            MovePath(backup.c_str(), path.c_str());
        }
    }
    LogFileError(FileError::CannotOpenForSaving, m_paths[done].c_str());
    Discard();
    return false;
}

bool NeedsWholeRewrite(const Table& table, const Table* other, bool filesExist)
{
    return other != nullptr || table.fieldsChanged || !filesExist;
}

bool CanUpdateInPlace(const Table& source, const Table* other, bool known, const std::string& knownPath,
    const std::string& path, std::initializer_list<std::pair<std::string, int64_t>> lengths)
{
    if (other || !known || knownPath != path || NeedsWholeRewrite(source, other, true))
        return false;
    for (const auto& [file, length] : lengths)
        if (FileExists(file.c_str()) != 1 || GetFileSize(file.c_str()) != length)
            return false;
    return true;
}

bool TakesAppends(const std::string& text)
{
    return text.empty() || text.back() == '\n';
}

RowUpdate::RowUpdate(const Table& table, uint64_t storedEnd)
    : m_table(table)
{
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        const RecordSlot& slot = table.slots[i];
        const bool touched = (slot.flags & (RecordNew | RecordChanged)) != 0;
        const bool deleted = (slot.flags & RecordDeleted) != 0;
        if ((deleted || (slot.flags & RecordChanged)) && !(slot.flags & RecordNew) && slot.sourceKey < storedEnd)
            m_voided.push_back(i);
        if (deleted)
            continue;
        (touched ? m_appended : m_kept).push_back(i);
    }
}

std::vector<int> RowUpdate::Written(bool updateOrder) const
{
    std::vector<int> rows = m_kept;
    rows.insert(rows.end(), m_appended.begin(), m_appended.end());
    if (!updateOrder)
        std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<uint64_t> RowUpdate::PositionsOf(int index, const MorePositions* more) const
{
    const uint64_t first = m_table.slots[index].sourceKey;
    std::vector<uint64_t> all = {first};
    if (more) {
        auto found = more->find(first);
        if (found != more->end())
            all.insert(all.end(), found->second.begin(), found->second.end());
    }
    return all;
}

void RowUpdate::ShiftKept(uint64_t by)
{
    for (auto& given : m_given)
        for (uint64_t& position : given.second)
            position += by;
}

void RowUpdate::Finish(Table& table, bool whole, MorePositions* more)
{
    if (whole) {
        for (RecordSlot& slot : table.slots)
            slot.sourceKey = kNoStoredPosition;
        if (more)
            more->clear();
    }
    for (const auto& [index, positions] : m_given) {
        table.slots[index].sourceKey = positions.empty() ? kNoStoredPosition : positions[0];
        if (more && positions.size() > 1)
            (*more)[positions[0]] = std::vector<uint64_t>(positions.begin() + 1, positions.end());
    }
    m_given.clear();
    ClearSaveMarks(table);
}

void ClearSaveMarks(Table& table)
{
    for (RecordSlot& slot : table.slots) {
        if (slot.flags & RecordDeleted)
            slot.sourceKey = kNoStoredPosition;
        slot.flags &= uint16_t(~(RecordNew | RecordChanged));
    }
    table.fieldsChanged = false;
    table.recordsChanged = false;
}

LoadFrame::LoadFrame(LayerVector& layer)
    : m_layer(layer)
{
    m_layer.table.FreeRecords();
    m_layer.table.FreeFields();
    m_layer.table.busy = true;
}

LoadFrame::~LoadFrame()
{
    m_layer.table.busy = false;
    if (!m_finished) {
        m_layer.table.FreeRecords();
        m_layer.table.FreeFields();
    }
}

void LoadFrame::Finish()
{
    m_finished = true;
    Table& table = m_layer.table;
    table.busy = false;
    if (table.GetFieldCount() == 0) {
        Grid* grid = m_layer.GetGrid();
        m_layer.CreateDefaultFields(grid && grid->projectionType == ProjGeographic);
    }
    table.fieldsChanged = false;
    table.recordsChanged = false;
    m_layer.RecalcBound();
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    File file;
    if (FileExists(path.c_str()) != 1 || !file.Open(path.c_str(), File::kRead, 1209))
        return false;
    int64_t size = GetFileSize(path.c_str());
    if (size < 0)
        return false;
    out.resize(size_t(size));
    size_t done = 0;
    while (done < out.size()) {
        int n = file.Read(out.data() + done, int(std::min<size_t>(out.size() - done, size_t(1) << 30)));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // A file that shrank meanwhile gives what was there.
    out.resize(done);
    return true;
}

std::string WithExtension(const std::string& path, const char* extension)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasDot ? path.substr(0, dot) : path;
    // Companions keep the case of the main file's extension.
    bool upper = hasDot && dot + 1 < path.size() && path[dot + 1] >= 'A' && path[dot + 1] <= 'Z';
    std::string ext = extension;
    if (upper)
        for (char& c : ext)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    return stem + ext;
}

std::string LowerExtension(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

int FileCodePage(const Property& property)
{
    int codePage = property.GetInt();
    return codePage <= 0 || codePage == kCodePageUtf16 ? kCodePageUtf8 : codePage;
}

std::string TextToFile(const std::string& text, int codePage)
{
    if (codePage == kCodePageUtf8 || codePage == kCodePageUtf16)
        return text;
    String coded;
    coded.SetToCodePage(text.c_str(), codePage);
    return coded.GetText() ? coded.GetText() : "";
}

std::string TextFromFile(const std::string& text, int codePage)
{
    if (codePage == kCodePageUtf8 || codePage == kCodePageUtf16)
        return text;
    String converted;
    converted.SetFromCodePage(text.c_str(), codePage, int(text.size()) + 1);
    return converted.GetText() ? converted.GetText() : "";
}

void KeepDegreeDigits(LayerVector& layer, const Grid* grid)
{
    // Eight decimals of a degree are about a millimetre.
    constexpr int kDegreeDecimals = 8;
    if (grid && grid->projectionType == ProjGeographic && layer.table.precision < kDegreeDecimals)
        layer.SetGeomDec(kDegreeDecimals);
}
