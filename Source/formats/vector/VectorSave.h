#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LayerVector;
class Property;
class Table;

// What the vector writers and readers share: whole rewrites through
// temporary files, the choice between a rewrite and an update, the marks a
// save clears and the frame a load runs in.

// A slot's source key when its record has no stored position in the file.
inline constexpr uint64_t kNoStoredPosition = UINT64_MAX;

// The files of one whole rewrite. Each is written to "<path>.tmp" first;
// Commit then moves every old file aside (RotateBackupFiles) and renames
// the new ones over them. Whatever fails, the old files stay where they
// were and no temporary file is left; the failure is reported with the
// file's path.
class SaveFiles {
public:
    SaveFiles() = default;
    ~SaveFiles();
    SaveFiles(const SaveFiles&) = delete;
    SaveFiles& operator=(const SaveFiles&) = delete;

    bool Write(const std::string& path, const void* bytes, size_t size);
    bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        return Write(path, bytes.data(), bytes.size());
    }
    bool Commit();

private:
    void Discard();

    std::vector<std::string> m_paths;
};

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
