#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LayerVector;
class Property;
class Table;

// What the vector writers and readers share: whole rewrites through
// temporary files, the choice between a rewrite and an update, the marks a
// save clears and the frame a load runs in.

// A slot's source key when its record has no stored position in the file.
inline constexpr uint64_t kNoStoredPosition = UINT64_MAX;

// The files of one save, committed as one set. Whole files are written to
// "<path>.tmp" first; an update in place gives the bytes to put into an
// existing file (Patch) and touches nothing until the commit. Commit writes
// a small record of the set beside its main file ("<main>.commit") and
// forces it to the disk, then keeps the old files as backups (".bk1" a
// second name of the old file, so a live file is never absent), renames the
// new ones over them and applies the patches, and deletes the record last.
// A commit cut short by a crash is finished by FinishSaveSet; one that fails
// here is rolled back. Either way the set is the old one or the new one
// whole, no temporary file is left, and a failure is reported with the
// file's path. A path is either written or patched, not both.
class SaveFiles {
public:
    // The set is known by its main file, the one its reader opens; by default
    // the first path given.
    SaveFiles() = default;
    explicit SaveFiles(std::string mainPath)
        : m_main(std::move(mainPath))
    {
    }
    ~SaveFiles();
    SaveFiles(const SaveFiles&) = delete;
    SaveFiles& operator=(const SaveFiles&) = delete;

    bool Write(const std::string& path, const void* bytes, size_t size);
    bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        return Write(path, bytes.data(), bytes.size());
    }
    bool Patch(const std::string& path, uint64_t offset, const void* bytes, size_t size);
    bool Commit();

private:
    struct Change {
        size_t file;
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };

    bool Begin(const std::string& path);
    void Discard();

    std::string m_main;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_patched;
    std::vector<Change> m_changes;
};

// Finishes, or rolls back, a commit of the set whose main file is path that
// a crash interrupted. Readers call it before they open the set. True when
// the set is whole (also when no commit was pending); false, after a
// message, when the pending commit could not be completed.
bool FinishSaveSet(const std::string& path);

// True when a save must write the files whole: another table is given, the
// table's structure changed, or a file is missing.
bool NeedsWholeRewrite(const Table& table, const Table* other, bool filesExist);

// After a writer stored its own table: new and changed marks cleared,
// deleted rows left without a stored position, structure mark cleared.
void ClearSaveMarks(Table& table);

// A load: the table is emptied and kept busy while rows come in (mode 0).
// Finish makes the default fields when the file gave none, clears the
// structure and row marks and computes the extent; a frame left unfinished
// empties the table again, so a failed load leaves nothing half-read.
class LoadFrame {
public:
    explicit LoadFrame(LayerVector& layer);
    ~LoadFrame();
    LoadFrame(const LoadFrame&) = delete;
    LoadFrame& operator=(const LoadFrame&) = delete;

    void Finish();

private:
    LayerVector& m_layer;
    bool m_finished = false;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
// The path with its extension replaced, in the letter case of the old one.
std::string WithExtension(const std::string& path, const char* extension);
// The extension of path (from the last "."), folded to lower case.
std::string LowerExtension(const std::string& path);

// The code page a text layer file is written in: UTF-8 for none and for code
// page 1200 (such files hold UTF-8 and say so).
int FileCodePage(const Property& codePage);
// Text between UTF-8 and a file's code page.
std::string TextToFile(const std::string& text, int codePage);
std::string TextFromFile(const std::string& text, int codePage);

class Grid;
// Before a load into a map whose grid is longitude and latitude: the
// layer's coordinate decimals raised to what degrees need (as the map's own
// are), so that positions keep their digits. Without a map they stay.
void KeepDegreeDigits(LayerVector& layer, const Grid* grid);
