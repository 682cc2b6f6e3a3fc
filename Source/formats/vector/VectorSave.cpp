#include "formats/vector/VectorSave.h"

#include "coords/Grid.h"
#include "foundation/ByteReader.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Property.h"
#include "foundation/WideString.h"
#include "features/Record.h"
#include "layers/LayerVector.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

// The commit record: magic, direction byte, the set's files, the patches
// with the bytes they replace, and a checksum of all but the direction.
constexpr uint8_t kRecordMagic[8] = {'R', 'V', 'S', 'E', 'T', 'R', 'E', 'C'};
constexpr size_t kDirectionAt = 8;
constexpr uint8_t kForward = 0, kBackward = 1;
enum : uint8_t { kReplace = 0, kCreate = 1, kPatched = 2 };
// Patches are small pieces of an update; anything larger is a whole write.
constexpr size_t kMaxPatch = size_t(1) << 28;

struct SetFile {
    uint8_t kind = kReplace;
    std::string name;
    uint64_t oldLength = 0;
};

struct SetPatch {
    uint32_t file = 0;
    uint64_t offset = 0;
    std::vector<uint8_t> bytes, old;
};

struct SetRecord {
    uint8_t direction = kForward;
    std::vector<SetFile> files;
    std::vector<SetPatch> patches;
};

std::string RecordPath(const std::string& main)
{
    return main + ".commit";
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names a set's files may have: the main file's stem and any extension.
std::string StemOf(const std::string& main)
{
    std::string name = NameOf(main);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot + 1);
}

// Letter case aside: a shapefile's parts may differ in case on the disk.
bool StartsWithPrefix(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(prefix[i]);
        if (a != b && std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out.push_back(uint8_t(value >> (8 * k)));
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    Put(out, bytes.size(), 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> EncodeRecord(const SetRecord& record)
{
    std::vector<uint8_t> out(kRecordMagic, kRecordMagic + 8);
    out.push_back(record.direction);
    Put(out, record.files.size(), 4);
    for (const SetFile& f : record.files) {
        out.push_back(f.kind);
        PutBytes(out, std::vector<uint8_t>(f.name.begin(), f.name.end()));
        Put(out, f.oldLength, 8);
    }
    Put(out, record.patches.size(), 4);
    for (const SetPatch& p : record.patches) {
        Put(out, p.file, 4);
        Put(out, p.offset, 8);
        PutBytes(out, p.bytes);
        PutBytes(out, p.old);
    }
    Put(out, Checksum(out.data() + kDirectionAt + 1, out.size() - kDirectionAt - 1), 8);
    return out;
}

bool TakeBytes(ByteReader& r, std::vector<uint8_t>& out)
{
    uint32_t size = r.U32();
    const uint8_t* bytes = size <= kMaxPatch ? r.Take(size) : nullptr;
    if (!bytes)
        return size == 0 && !r.Failed() ? (out.clear(), true) : false;
    out.assign(bytes, bytes + size);
    return true;
}

// False for a torn record (its commit never began) or one that is not ours.
bool DecodeRecord(const std::vector<uint8_t>& bytes, const std::string& stem, SetRecord& record)
{
    if (bytes.size() < kDirectionAt + 1 + 8 + 8 || !std::equal(kRecordMagic, kRecordMagic + 8, bytes.begin()))
        return false;
    ByteReader sum(bytes.data(), bytes.size(), ByteReader::Little);
    if (sum.U64At(bytes.size() - 8) != Checksum(bytes.data() + kDirectionAt + 1, bytes.size() - kDirectionAt - 9))
        return false;
    ByteReader r(bytes.data(), bytes.size() - 8, ByteReader::Little);
    r.Seek(kDirectionAt);
    record.direction = r.U8();
    uint32_t files = r.U32();
    for (uint32_t k = 0; k < files && !r.Failed(); ++k) {
        SetFile f;
        std::vector<uint8_t> name;
        f.kind = r.U8();
        if (!TakeBytes(r, name))
            return false;
        f.name.assign(name.begin(), name.end());
        f.oldLength = r.U64();
        // Only files of this set, in its own folder.
        if (f.kind > kPatched || !StartsWithPrefix(f.name, stem)
            || f.name.find_first_of("/\\") != std::string::npos)
            return false;
        record.files.push_back(std::move(f));
    }
    uint32_t patches = r.U32();
    uint64_t added = 0;
    for (uint32_t k = 0; k < patches && !r.Failed(); ++k) {
        SetPatch p;
        p.file = r.U32();
        p.offset = r.U64();
        if (!TakeBytes(r, p.bytes) || !TakeBytes(r, p.old) || p.file >= record.files.size()
            || record.files[p.file].kind != kPatched || p.old.size() > p.bytes.size())
            return false;
        added += p.bytes.size();
        record.patches.push_back(std::move(p));
    }
    // A patch lands inside its file or in what the update appends to it.
    for (const SetPatch& p : record.patches)
        if (p.offset > record.files[p.file].oldLength + added)
            return false;
    return !r.Failed() && r.Remaining() == 0 && record.direction <= kBackward;
}

bool WriteAt(File& file, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    return file.Seek(int64_t(offset), 0) && (bytes.empty() || file.WriteExact(bytes.data(), int(bytes.size())));
}

// Puts each patched file's bytes in, the new ones or (backward) the old
// ones and the old length; either way as often as needed.
bool ApplyPatches(const SetRecord& record, const std::string& folder, bool backward, std::string& failed)
{
    for (size_t f = 0; f < record.files.size(); ++f) {
        if (record.files[f].kind != kPatched)
            continue;
        std::string path = folder + record.files[f].name;
        File file;
        bool ok = file.Open(path.c_str(), 0, kCodePageUtf8);
        for (size_t k = 0; ok && k < record.patches.size(); ++k) {
            const SetPatch& p = record.patches[backward ? record.patches.size() - 1 - k : k];
            if (p.file == f)
                ok = WriteAt(file, p.offset, backward ? p.old : p.bytes);
        }
        ok = file.Close() && ok;
        if (ok && backward)
            ok = Platform::ResizeFile(path, int64_t(record.files[f].oldLength));
        if (!ok || !Platform::SyncFile(path)) {
            failed = path;
            return false;
        }
    }
    return true;
}

// The steps of a commit after its record is on the disk. Each can be run
// again after a crash: a file already renamed has no temporary left. The
// backups of every file to replace are staged before any file changes, and
// renamed into place only after the last change, so that a commit that
// fails or is undone leaves every generation as it was.
bool RollForward(const SetRecord& record, const std::string& folder, std::string& failed)
{
    auto waiting = [&](const SetFile& f) {
        return f.kind != kPatched && FileExists((folder + f.name + ".tmp").c_str()) == 1;
    };
    bool staged = false;
    for (const SetFile& f : record.files) {
        if (f.kind != kReplace || !waiting(f))
            continue;
        if (!StageBackupFiles((folder + f.name).c_str())) {
            failed = folder + f.name;
            return false;
        }
        staged = true;
    }
    // The staged names reach the disk before any file is replaced.
    if (staged && !Platform::SyncFolder(folder)) {
        failed = folder;
        return false;
    }
    for (const SetFile& f : record.files) {
        std::string path = folder + f.name, temp = path + ".tmp";
        // The temporaries reached the disk before the record did.
        if (waiting(f) && !File::ReplaceFile(temp.c_str(), path.c_str(), false)) {
            failed = path;
            return false;
        }
    }
    if (!Platform::SyncFolder(folder)) {
        failed = folder;
        return false;
    }
    if (!ApplyPatches(record, folder, false, failed))
        return false;
    // The new set is in place; a backup that cannot be renamed now costs no
    // data, so the save stands and the user hears of it.
    bool promoted = false;
    for (const SetFile& f : record.files) {
        const std::string path = folder + f.name;
        if (f.kind != kReplace)
            continue;
        if (!PromoteStagedBackups(path.c_str()))
            LogMessage(LogWarning, "Backups could not be renamed!", path.c_str());
        promoted = true;
    }
    if (promoted)
        Platform::SyncFolder(folder);
    return true;
}

bool RollBack(const SetRecord& record, const std::string& folder, std::string& failed)
{
    bool ok = ApplyPatches(record, folder, true, failed);
    for (const SetFile& f : record.files) {
        std::string path = folder + f.name, temp = path + ".tmp", staged = path + kStagedFileSuffix;
        if (f.kind == kPatched)
            continue;
        if (FileExists(temp.c_str()) == 1) {
            DeletePath(temp.c_str()); // not renamed yet
        } else if (f.kind == kCreate) {
            DeletePath(path.c_str());
        } else if (FileExists(staged.c_str()) == 1 && !File::ReplaceFile(staged.c_str(), path.c_str())) {
            // The staged names stay: they hold the old file the next try puts back.
            failed = path;
            ok = false;
            continue;
        }
        if (f.kind == kReplace)
            DropStagedBackups(path.c_str());
    }
    return Platform::SyncFolder(folder) && ok;
}

bool WriteRecord(const std::string& path, const std::vector<uint8_t>& bytes)
{
    File file;
    bool ok = file.Open(path.c_str(), File::kWrite, kCodePageUtf8) && file.WriteExact(bytes.data(), int(bytes.size()));
    ok = file.Close() && ok;
    return ok && Platform::SyncFile(path) && Platform::SyncFolder(FolderOf(path));
}

bool MarkBackward(const std::string& path)
{
    File file;
    const std::vector<uint8_t> mark(1, kBackward);
    bool ok = file.Open(path.c_str(), 0, kCodePageUtf8) && WriteAt(file, kDirectionAt, mark);
    ok = file.Close() && ok;
    return ok && Platform::SyncFile(path);
}

// Not forced to the disk: a record that comes back after a power cut finds
// its work done, and the next record's write forces the folder anyway.
void DropRecord(const std::string& path)
{
    DeletePath(path.c_str());
}

// Each patched file still as the record left it: no shorter than before
// the update, no longer than with all it appends, and the bytes at each
// patch that does not overlap another the old ones or the new. A
// file some other program changed meanwhile fails, and is left alone.
bool PatchesFit(const SetRecord& record, const std::string& folder)
{
    for (size_t f = 0; f < record.files.size(); ++f) {
        const SetFile& file = record.files[f];
        if (file.kind != kPatched)
            continue;
        std::vector<const SetPatch*> mine;
        uint64_t appended = 0;
        for (const SetPatch& p : record.patches)
            if (p.file == f) {
                mine.push_back(&p);
                appended += p.bytes.size() - p.old.size();
            }
        std::string path = folder + file.name;
        int64_t length = GetFileSize(path.c_str());
        if (length < 0 || uint64_t(length) < file.oldLength || uint64_t(length) > file.oldLength + appended)
            return false;
        std::sort(mine.begin(), mine.end(), [](const SetPatch* a, const SetPatch* b) { return a->offset < b->offset; });
        File in;
        if (!in.Open(path.c_str(), File::kRead, kCodePageUtf8))
            return false;
        std::vector<uint8_t> now;
        for (size_t k = 0; k < mine.size(); ++k) {
            const SetPatch& p = *mine[k];
            bool overlaps = (k > 0 && mine[k - 1]->offset + mine[k - 1]->bytes.size() > p.offset)
                || (k + 1 < mine.size() && p.offset + p.bytes.size() > mine[k + 1]->offset);
            if (overlaps || p.old.empty())
                continue;
            now.resize(p.old.size());
            if (!in.Seek(int64_t(p.offset), 0) || !in.ReadExact(now.data(), int(now.size())))
                return false;
            // Byte by byte: a write cut short leaves some new bytes before old ones.
            for (size_t b = 0; b < now.size(); ++b)
                if (now[b] != p.old[b] && now[b] != p.bytes[b])
                    return false;
        }
    }
    return true;
}

// The user hears that the last save of the set did not take.
void ReportRolledBack(const std::string& path)
{
    LogMessage(LogWarning, "Unfinished save rolled back!", path.c_str());
}

} // namespace

bool FinishSaveSet(const std::string& path, const std::string& namePrefix)
{
    std::string recordPath = RecordPath(path);
    // Only a file of that name is a record; anything else is left alone.
    if (FileExists(recordPath.c_str()) != 1)
        return true;
    std::vector<uint8_t> bytes;
    SetRecord record;
    const std::string prefix = namePrefix.empty() ? StemOf(path) : namePrefix;
    if (!ReadFileBytes(recordPath, bytes) || !DecodeRecord(bytes, prefix, record)) {
        // Torn while it was written: nothing of the set was touched yet.
        DropRecord(recordPath);
        if (FileExists(recordPath.c_str()) != 0)
            return Fail(FileError::CannotWrite, recordPath.c_str());
        ReportRolledBack(path);
        return true;
    }
    std::string folder = FolderOf(path), failed;
    bool ok;
    if (!PatchesFit(record, folder)) {
        // The record does not belong to these files: their bytes stay, only
        // the whole files it wrote are undone.
        SetRecord whole = record;
        whole.patches.clear();
        std::erase_if(whole.files, [](const SetFile& f) { return f.kind == kPatched; });
        ok = RollBack(whole, folder, failed);
        if (ok)
            ReportRolledBack(path);
    } else if (record.direction == kForward) {
        ok = RollForward(record, folder, failed);
    } else {
        ok = RollBack(record, folder, failed);
        if (ok)
            ReportRolledBack(path);
    }
    if (!ok)
        return Fail(FileError::CannotWrite, failed.c_str());
    DropRecord(recordPath);
    return true;
}

SaveFiles::~SaveFiles()
{
    Discard();
}

void SaveFiles::Discard()
{
    for (const std::string& path : m_paths)
        std::remove((path + ".tmp").c_str());
    m_paths.clear();
    m_patched.clear();
    m_changes.clear();
}

bool SaveFiles::Begin(const std::string& path)
{
    if (!m_paths.empty() || !m_patched.empty())
        return true;
    if (m_main.empty())
        m_main = path;
    // An earlier commit of this set that a crash cut short goes first.
    if (!FinishSaveSet(m_main, m_prefix)) {
        Discard();
        return false;
    }
    return true;
}

bool SaveFiles::Write(const std::string& path, const void* bytes, size_t size)
{
    if (!Begin(path))
        return false;
    std::string temp = path + ".tmp";
    File file;
    if (!file.Open(temp.c_str(), File::kWrite, 1209)) {
        Discard();
        return Fail(FileError::CannotOpenForSaving, path.c_str());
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

bool SaveFiles::Patch(const std::string& path, uint64_t offset, const void* bytes, size_t size)
{
    if (!Begin(path))
        return false;
    if (size > kMaxPatch || std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end()) {
        Discard();
        return Fail(FileError::CannotWrite, path.c_str());
    }
    size_t file = size_t(std::find(m_patched.begin(), m_patched.end(), path) - m_patched.begin());
    if (file == m_patched.size())
        m_patched.push_back(path);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    m_changes.push_back({file, offset, std::vector<uint8_t>(p, p + size)});
    return true;
}

bool SaveFiles::Commit()
{
    if (m_paths.empty() && m_patched.empty())
        return true;
    SetRecord record;
    std::string folder = FolderOf(m_main), failed;
    // A name outside the prefix would make the record unreadable, and a
    // crash would then leave the set half new: refuse it before anything.
    const std::string prefix = m_prefix.empty() ? StemOf(m_main) : m_prefix;
    auto named = [&](const std::string& path) { return StartsWithPrefix(NameOf(path), prefix); };
    for (const std::string& path : m_paths) {
        if (FolderOf(path) != folder || !named(path) || !Platform::SyncFile(path + ".tmp")) {
            failed = path;
            break;
        }
        record.files.push_back({FileExists(path.c_str()) == 1 ? kReplace : kCreate, NameOf(path), 0});
    }
    // The bytes each patch replaces, so that a failed update can be undone.
    for (size_t f = 0; failed.empty() && f < m_patched.size(); ++f) {
        const std::string& path = m_patched[f];
        int64_t length = GetFileSize(path.c_str());
        File file;
        if (FolderOf(path) != folder || !named(path) || length < 0
            || !file.Open(path.c_str(), File::kRead, kCodePageUtf8)) {
            failed = path;
            break;
        }
        uint32_t index = uint32_t(record.files.size());
        record.files.push_back({kPatched, NameOf(path), uint64_t(length)});
        for (Change& change : m_changes) {
            if (change.file != f)
                continue;
            SetPatch patch{index, change.offset, std::move(change.bytes), {}};
            if (change.offset < uint64_t(length)) {
                patch.old.resize(size_t(std::min<uint64_t>(patch.bytes.size(), uint64_t(length) - change.offset)));
                if (!file.Seek(int64_t(change.offset), 0) || !file.ReadExact(patch.old.data(), int(patch.old.size()))) {
                    failed = path;
                    break;
                }
            }
            record.patches.push_back(std::move(patch));
        }
        if (!file.Close())
            failed = path;
    }
    std::string recordPath = RecordPath(m_main);
    if (!failed.empty() || !WriteRecord(recordPath, EncodeRecord(record))) {
        DeletePath(recordPath.c_str());
        m_unfinished = FileExists(recordPath.c_str()) != 0;
        LogFileError(FileError::CannotOpenForSaving, (failed.empty() ? m_main : failed).c_str());
        Discard();
        return false;
    }
    if (RollForward(record, folder, failed)) {
        DropRecord(recordPath);
        m_paths.clear();
        Discard();
        return true;
    }
    // Undo what was done; when even the mark cannot be written the record
    // stays, and the next load finishes the commit instead.
    std::string undoFailed;
    if (MarkBackward(recordPath) && RollBack(record, folder, undoFailed))
        DropRecord(recordPath);
    LogFileError(FileError::CannotOpenForSaving, failed.c_str());
    m_unfinished = FileExists(recordPath.c_str()) != 0;
    if (!m_unfinished)
        Discard();
    else
        m_paths.clear();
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
    if (!updateOrder) {
        // The layer's own order, whatever order a sort left the rows in
        // for the grid: stored rows where the file holds them, then the new
        // ones in the order they came.
        auto stored = [this](int i) {
            const RecordSlot& slot = m_table.slots[i];
            return (slot.flags & RecordNew) ? kNoStoredPosition : slot.sourceKey;
        };
        std::sort(rows.begin(), rows.end(), [&](int a, int b) {
            const uint64_t ka = stored(a), kb = stored(b);
            return ka != kb ? ka < kb : a < b;
        });
    }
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

void KeepStoredPoints(Geometry& geometry, const Geometry& stored, int precision)
{
    struct Keyed {
        int64_t x, y, z;
        const Point* point;
        bool operator<(const Keyed& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
    };
    auto key = [precision](const Point& p) {
        return Keyed{Record::ScaledCoordinate(p.x, precision), Record::ScaledCoordinate(p.y, precision),
            Record::ScaledCoordinate(p.z, precision), &p};
    };
    auto same = [](const Keyed& a, const Keyed& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // Mostly the row is as it was: points are compared where they stand,
    // and looked up among all stored ones only when that fails.
    std::vector<Keyed> sorted;
    for (int k = 0; k < geometry.parts.GetCount(); ++k) {
        GeometryPart& part = geometry.parts[k];
        const GeometryPart* old = k < stored.parts.GetCount() ? &stored.parts[k] : nullptr;
        for (int i = 0; i < part.GetCount(); ++i) {
            Point& p = part[i];
            const Keyed mine = key(p);
            if (old && i < old->GetCount() && same(mine, key((*old)[i]))) {
                p = (*old)[i];
                continue;
            }
            if (sorted.empty()) {
                for (const GeometryPart& s : stored.parts)
                    for (const Point& q : s)
                        sorted.push_back(key(q));
                std::sort(sorted.begin(), sorted.end());
                if (sorted.empty())
                    return;
            }
            auto at = std::lower_bound(sorted.begin(), sorted.end(), mine);
            if (at != sorted.end() && same(*at, mine))
                p = *at->point;
        }
    }
}

namespace {
thread_local StoredGeometries* g_storedReading = nullptr;
}

StoredGeometryReading::StoredGeometryReading(StoredGeometries& into)
    : m_outer(g_storedReading)
{
    g_storedReading = &into;
}

StoredGeometryReading::~StoredGeometryReading()
{
    g_storedReading = m_outer;
}

bool ReadingStoredGeometries()
{
    return g_storedReading != nullptr;
}

bool AddLoadedRecord(Table& table, Record& record)
{
    if (g_storedReading && record.sourceKey != kNoStoredPosition && record.geometry.GetPointCount() > 0)
        (*g_storedReading)[record.sourceKey] = record.geometry;
    return table.AddRecord(record, WriteLoad);
}

const Geometry* FindStoredGeometry(const StoredGeometries& stored, const RecordSlot& slot)
{
    if (stored.empty() || (slot.flags & RecordNew) || slot.sourceKey == kNoStoredPosition)
        return nullptr;
    auto found = stored.find(slot.sourceKey);
    return found != stored.end() ? &found->second : nullptr;
}

namespace {

std::array<uint64_t, 3> StoredPointBits(const Point& p)
{
    std::array<uint64_t, 3> bits;
    std::memcpy(&bits[0], &p.x, 8);
    std::memcpy(&bits[1], &p.y, 8);
    std::memcpy(&bits[2], &p.z, 8);
    return bits;
}

} // namespace

FilePoints::FilePoints(const Geometry* stored)
{
    if (stored)
        for (const GeometryPart& part : stored->parts)
            for (const Point& p : part)
                m_keys.push_back(StoredPointBits(p));
    std::sort(m_keys.begin(), m_keys.end());
}

bool FilePoints::Holds(const Point& p) const
{
    return std::binary_search(m_keys.begin(), m_keys.end(), StoredPointBits(p));
}

std::string ShortestRealText(double v)
{
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, v);
    return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string("0");
}

void KeepStoredPoints(Geometry& geometry, const StoredGeometries& stored, const RecordSlot& slot, int precision)
{
    if (const Geometry* found = FindStoredGeometry(stored, slot))
        KeepStoredPoints(geometry, *found, precision);
}

namespace {

uint64_t FileRingMix(uint64_t hash, uint64_t v)
{
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return (hash ^ v) * 0x100000001b3ULL;
}

uint64_t FileRingBits(const Point& p, uint64_t hash)
{
    uint64_t bits[3];
    std::memcpy(&bits[0], &p.x, 8);
    std::memcpy(&bits[1], &p.y, 8);
    std::memcpy(&bits[2], &p.z, 8);
    return FileRingMix(FileRingMix(FileRingMix(hash, bits[0]), bits[1]), bits[2]);
}

// The points' bits in order, from first to last or first then back from the last.
uint64_t FileRingKey(const GeometryPart& part, int count, bool backwards)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < count; ++i)
        hash = FileRingBits(part[backwards && i > 0 ? count - i : i], hash);
    return hash;
}

} // namespace

void ValidateFileRings(Geometry& geometry, std::vector<FileRing>& rings)
{
    rings.clear();
    if (geometry.type != GeometryArea) {
        geometry.ValidateKeepingVertices();
        return;
    }
    struct Before {
        int count;
        bool closing;
        uint64_t key;
    };
    std::vector<Before> before;
    before.reserve(size_t(geometry.parts.GetCount()));
    for (const GeometryPart& part : geometry.parts) {
        const int n = part.GetCount();
        const bool closing = n >= 2 && part[n - 1].x == part[0].x && part[n - 1].y == part[0].y;
        before.push_back({n, closing, FileRingKey(part, closing ? n - 1 : n, false)});
    }
    geometry.ValidateKeepingVertices();
    if (geometry.type != GeometryArea || size_t(geometry.parts.GetCount()) != before.size())
        return;
    rings.resize(before.size());
    for (size_t k = 0; k < before.size(); ++k) {
        const GeometryPart& part = geometry.parts[int(k)];
        const int n = part.GetCount();
        FileRing& ring = rings[k];
        ring.closed = before[k].closing && n == before[k].count - 1;
        if (!ring.closed && n != before[k].count) {
            rings.clear();
            return;
        }
        if (FileRingKey(part, n, false) == before[k].key)
            continue;
        ring.reversed = FileRingKey(part, n, true) == before[k].key;
        if (!ring.reversed) {
            rings.clear();
            return;
        }
    }
}

uint64_t TablePointsKey(const Geometry& geometry, int precision)
{
    uint64_t hash = FileRingMix(0xcbf29ce484222325ULL, uint64_t(geometry.type));
    for (const GeometryPart& part : geometry.parts) {
        hash = FileRingMix(hash, uint64_t(part.GetCount()));
        for (const Point& p : part) {
            hash = FileRingMix(hash, uint64_t(Record::ScaledCoordinate(p.x, precision)));
            hash = FileRingMix(hash, uint64_t(Record::ScaledCoordinate(p.y, precision)));
            hash = FileRingMix(hash, uint64_t(Record::ScaledCoordinate(p.z, precision)));
        }
    }
    return hash;
}

void FileRingPoints(const GeometryPart& ring, const FileRing& form, std::vector<Point>& out)
{
    out.assign(ring.begin(), ring.end());
    if (form.reversed && out.size() > 2)
        std::reverse(out.begin() + 1, out.end());
    if (form.closed && !out.empty())
        out.push_back(out[0]);
}

FileRingsSave::FileRingsSave(FileRingForms& forms, const Table& table, const RowUpdate& rows, bool use)
    : m_forms(forms)
    , m_table(table)
    , m_use(use && !forms.empty())
{
    if (m_use)
        for (int i : rows.Voided())
            m_voided.push_back(table.slots[i].sourceKey);
}

const FileRings* FileRingsSave::For(int row, const Geometry& geometry)
{
    if (!m_use)
        return nullptr;
    const RecordSlot& slot = m_table.slots[row];
    if ((slot.flags & RecordNew) || slot.sourceKey == kNoStoredPosition)
        return nullptr;
    auto found = m_forms.find(slot.sourceKey);
    if (found == m_forms.end() || found->second.rings.size() != size_t(geometry.parts.GetCount())
        || found->second.points != TablePointsKey(geometry, m_table.precision))
        return nullptr;
    m_written.push_back({row, found->second});
    return &found->second; // the map is left alone until Finish
}

void FileRingsSave::Finish(bool whole)
{
    if (!m_use)
        return;
    if (whole)
        m_forms.clear();
    for (uint64_t key : m_voided)
        m_forms.erase(key);
    for (auto& [row, form] : m_written)
        m_forms[m_table.slots[row].sourceKey] = std::move(form);
}

int ColumnDecimals(const std::vector<std::vector<std::string>>& rows, size_t column)
{
    int needed = 0;
    double largest = 0;
    for (const std::vector<std::string>& cells : rows) {
        if (column >= cells.size() || cells[column].empty())
            continue;
        const std::string& text = cells[column];
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(v))
            continue;
        largest = std::max(largest, std::fabs(v));
        size_t e = text.find_first_of("eE");
        std::string mantissa = text.substr(0, e);
        size_t point = mantissa.find('.');
        int digits = point == std::string::npos ? 0 : int(mantissa.size() - point - 1);
        if (e != std::string::npos)
            digits -= std::atoi(text.c_str() + e + 1);
        needed = std::max(needed, digits);
    }
    int decimals = std::clamp(needed, 0, 12);
    while (decimals > 0 && largest * std::pow(10.0, decimals) >= 9007199254740992.0)
        --decimals;
    return decimals;
}

bool ReadRealText(const std::string& text, double& out)
{
    const char* first = text.c_str();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || (*first != '-' && *first != '.' && (*first < '0' || *first > '9')))
        return false; // no "nan", "inf" or blanks
    const auto read = std::from_chars(first, last, out);
    if (read.ptr != last)
        return false;
    if (read.ec == std::errc::result_out_of_range) {
        // Below the smallest double: as near to zero as it comes.
        out = std::strtod(text.c_str(), nullptr);
        return std::isfinite(out);
    }
    return read.ec == std::errc() && std::isfinite(out);
}

int ShownDecimals(const std::string& text)
{
    const size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    const size_t point = mantissa.find('.');
    int digits = point == std::string::npos ? 0 : int(mantissa.size() - point - 1);
    if (e != std::string::npos)
        digits -= std::clamp(std::atoi(text.c_str() + e + 1), -400, 400);
    return digits;
}

int DecimalsKeepingValues(int shownDecimals, double largest)
{
    constexpr int kTableMaxDecimals = 18;
    constexpr int kFirstBitsDecimals = 14; // Record keeps the bits past 13
    int decimals = std::clamp(shownDecimals, 0, kTableMaxDecimals);
    if (decimals >= kFirstBitsDecimals)
        return decimals;
    // Whole numbers stay exact up to the 64-bit range; fractions only to
    // the double's 53 bits.
    const double scaled = largest * std::pow(10.0, decimals);
    if (scaled >= 9.2e18 || (decimals > 0 && scaled >= 9007199254740992.0))
        decimals = kFirstBitsDecimals;
    return decimals;
}

std::string RealCellText(double v, int decimals, bool trim, bool exponent)
{
    constexpr int kScaledDecimals = 13;
    char buffer[400];
    auto fixed = [&](int places) {
        static_assert(sizeof buffer >= kFixedTextBytes);
        return std::string(buffer, size_t(FormatFixedInto(v, places, buffer)));
    };
    std::string text = decimals > kScaledDecimals && exponent ? std::string() : fixed(std::clamp(decimals, 0, 18));
    double back = 0;
    if (decimals > kScaledDecimals && (text.empty() || !ReadRealText(text, back) || back != v)) {
        const auto written = exponent ? std::to_chars(buffer, buffer + sizeof buffer, v)
                                      : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
        if (written.ec == std::errc())
            text.assign(buffer, written.ptr);
        // A whole number past the integers readers hold keeps the form of a
        // real, or a reader would take it for an integer that overflows.
        if (exponent && std::fabs(v) >= 1e15 && text.find_first_of(".e") == std::string::npos) {
            const auto sci = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
            if (sci.ec == std::errc())
                text.assign(buffer, sci.ptr);
        }
        return text;
    }
    if (trim && text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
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

void LoadFrame::Finish(const BoundingBox* extent)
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
    // Default fields may bring coordinate fields, which the extent then
    // follows.
    const bool known = extent && table.HeadBoxesServe(table.GetFieldCount());
    if (known)
        table.extent = *extent;
    m_layer.RecalcBound(!known);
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
