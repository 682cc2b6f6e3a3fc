#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

struct BoundingBox;
class Geometry;
class GeometryPart;
struct Point;
class LayerVector;
class Property;
class Record;
struct RecordSlot;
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
// forces it to the disk, then stages the old files' backups beside the
// generations they will replace (".bk1.next" a second name of the old
// file, so a live file is never absent), renames the new ones over them,
// applies the patches, renames the staged backups into place and deletes
// the record last. A commit that fails leaves every backup as it was.
// A commit cut short by a crash is finished by FinishSaveSet; one that fails
// here is rolled back. Either way the set is the old one or the new one
// whole, no temporary file is left, and a failure is reported with the
// file's path. A path is either written or patched, not both.
class SaveFiles {
public:
    // The set is known by its main file, the one its reader opens; by default
    // the first path given. Every file's name starts with namePrefix, by
    // default the main file's stem and its dot; a set of files named apart
    // gives the start they share, and its readers give it to FinishSaveSet.
    SaveFiles() = default;
    explicit SaveFiles(std::string mainPath, std::string namePrefix = {})
        : m_main(std::move(mainPath))
        , m_prefix(std::move(namePrefix))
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
    // After a failed Commit: its record stays for the next load to finish,
    // so the set may yet become the new one. Otherwise the old set stands
    // as it was read.
    bool Unfinished() const { return m_unfinished; }

private:
    struct Change {
        size_t file;
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };

    bool Begin(const std::string& path);
    void Discard();

    std::string m_main;
    std::string m_prefix;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_patched;
    std::vector<Change> m_changes;
    bool m_unfinished = false;
};

// Finishes, or rolls back, a commit of the set whose main file is path that
// a crash interrupted. Readers call it before they open the set, with the
// name prefix the set was saved with. True when the set is whole (also when
// no commit was pending); false, after a message, when the pending commit
// could not be completed.
bool FinishSaveSet(const std::string& path, const std::string& namePrefix = {});

// True when a save must write the files whole: another table is given, the
// table's structure changed, or a file is missing.
bool NeedsWholeRewrite(const Table& table, const Table* other, bool filesExist);

// The further stored positions of a row kept as several entries (a
// multi-part line as several records), by the position of its first.
using MorePositions = std::map<uint64_t, std::vector<uint64_t>>;

// True when a save may update in place: the layer's own table, its
// structure unchanged, into the files it last read or wrote (known, at
// knownPath), each still of the length it was left with. A file another
// program wrote meanwhile, or one ending in a torn entry, is rewritten.
bool CanUpdateInPlace(const Table& source, const Table* other, bool known, const std::string& knownPath,
    const std::string& path, std::initializer_list<std::pair<std::string, int64_t>> lengths);

// False for text whose last line has no line end: it may be a torn entry,
// and a row appended to it would join it. Such a file is rewritten whole.
bool TakesAppends(const std::string& text);

// The rows of a save as every vector writer sees them, and the stored
// positions it gives them. An update in place appends the new and changed
// rows and then voids the stored ones that were deleted or changed, so that
// a failure between leaves a row twice, never lost; a whole rewrite writes
// the rows that are not deleted. Positions reach the slots only in Finish,
// after the files are safe.
class RowUpdate {
public:
    // storedEnd: one past the last position the files held when the layer
    // left them (a length, or a count of rows).
    RowUpdate(const Table& table, uint64_t storedEnd);

    // New and changed rows, in table order.
    const std::vector<int>& Appended() const { return m_appended; }
    // Stored rows deleted or changed.
    const std::vector<int>& Voided() const { return m_voided; }
    // Rows neither deleted nor touched, in table order.
    const std::vector<int>& Kept() const { return m_kept; }
    // Every row not deleted, in the layer's order (stored rows by their
    // place in the file, new rows after them), or the kept ones first and
    // the touched ones after them (the order an update leaves).
    std::vector<int> Written(bool updateOrder) const;
    // Where a voided row is stored: its position and any further ones.
    std::vector<uint64_t> PositionsOf(int index, const MorePositions* more = nullptr) const;

    // The positions the save gave a row; the first goes into its slot.
    void Keep(int index, uint64_t position) { m_given.push_back({index, {position}}); }
    void Keep(int index, std::vector<uint64_t> positions) { m_given.push_back({index, std::move(positions)}); }
    // Shifts every position kept so far (rows written before their place
    // in the file was known).
    void ShiftKept(uint64_t by);
    // After the files are safe: the kept positions into the slots (and the
    // further ones into more), the save marks cleared. A whole rewrite
    // first takes every slot's old position and empties more.
    void Finish(Table& table, bool whole, MorePositions* more = nullptr);

private:
    const Table& m_table;
    std::vector<int> m_appended;
    std::vector<int> m_voided;
    std::vector<int> m_kept;
    std::vector<std::pair<int, std::vector<uint64_t>>> m_given;
};

// A table holds coordinates at its precision only; a row written back over
// its stored form takes the stored points again wherever the table's point
// is what it made of them (the same integers at precision), so a save
// drops no digits of points nobody moved. Moved and new points stay.
void KeepStoredPoints(Geometry& geometry, const Geometry& stored, int precision);

// The geometries a layer's file holds, at the file's own precision, by the
// stored position of their row.
using StoredGeometries = std::unordered_map<uint64_t, Geometry>;

// While one is alive, loads on this thread also hand every row's geometry,
// as it goes into the table, to into. Writers that rewrite rows from the
// table read their file again under one to keep the digits it held.
class StoredGeometryReading {
public:
    explicit StoredGeometryReading(StoredGeometries& into);
    ~StoredGeometryReading();
    StoredGeometryReading(const StoredGeometryReading&) = delete;
    StoredGeometryReading& operator=(const StoredGeometryReading&) = delete;

private:
    StoredGeometries* m_outer;
};

// True while a StoredGeometryReading is alive on this thread: the reading
// loader keeps its messages, the user saw them when the layer was loaded.
bool ReadingStoredGeometries();

// A loaded row into the table (WriteLoad), noted for a StoredGeometryReading.
bool AddLoadedRecord(Table& table, Record& record);

// The geometry stored for a row written back from the table, when the row
// came from the file (not new) and it is known; null otherwise.
const Geometry* FindStoredGeometry(const StoredGeometries& stored, const RecordSlot& slot);

// The points of a stored geometry by their bits: the numbers its file
// holds, which a writer that does not convert them gives back in full.
class FilePoints {
public:
    explicit FilePoints(const Geometry* stored);
    bool Holds(const Point& p) const;

private:
    std::vector<std::array<uint64_t, 3>> m_keys;
};

// The shortest text that reads back to the same double.
std::string ShortestRealText(double v);

// KeepStoredPoints for a row written back from the table, when the row
// came from the file (not new) and its stored geometry is known.
void KeepStoredPoints(Geometry& geometry, const StoredGeometries& stored, const RecordSlot& slot, int precision);

// How a file gave one ring of an area where its load changed it for the
// table, which keeps a ring without the point that closes it, outer rings
// clockwise and holes the other way round.
struct FileRing {
    bool closed = false;   // the file repeats the first point after the last
    bool reversed = false; // the load turned it about its first point
    uint32_t returns = 0;  // the returns to the area's first point after it (BNA)
};

// The rings of one row as its file gave them, and a key of the row's points
// as the table held them then: a row whose points differ since was edited
// and goes out in its writer's own form.
struct FileRings {
    uint64_t points = 0;
    std::vector<FileRing> rings;
};

// The file forms of a layer's rows, by their stored position.
using FileRingForms = std::unordered_map<uint64_t, FileRings>;

// ValidateKeepingVertices for a geometry as its file gave it. For an area,
// rings receives how the file gave each ring; it is left empty when parts
// went or a ring changed otherwise (then the rows go out in the writer's
// form, as before).
void ValidateFileRings(Geometry& geometry, std::vector<FileRing>& rings);

// A key of the geometry's points as the table holds them at precision.
uint64_t TablePointsKey(const Geometry& geometry, int precision);

// A ring's points as the file gave them: turned back, closed again.
void FileRingPoints(const GeometryPart& ring, const FileRing& form, std::vector<Point>& out);

// The file forms a save writes rows in: those of rows read from the file
// whose points nobody changed. Finish, after RowUpdate::Finish, keeps the
// forms under the rows' new positions: the forms of voided rows go, those
// of kept rows stay (an update), the rows written take theirs along.
class FileRingsSave {
public:
    // rows is the save's, before its Finish; use false (another table) finds none.
    FileRingsSave(FileRingForms& forms, const Table& table, const RowUpdate& rows, bool use);
    // The form to write row in, or null for the writer's own.
    const FileRings* For(int row, const Geometry& geometry);
    void Finish(bool whole);

private:
    FileRingForms& m_forms;
    const Table& m_table;
    bool m_use;
    std::vector<uint64_t> m_voided;
    std::vector<std::pair<int, FileRings>> m_written;
};

// Decimals of a real column read from text cells: as many as its values
// show, as long as the largest of them stays exact in the table's scaled
// store (2^53). Cells that are no number are passed over.
int ColumnDecimals(const std::vector<std::vector<std::string>>& rows, size_t column);

// A number of a text file as the nearest double (the digits decide, not
// the locale); false for text that is not wholly a finite number.
bool ReadRealText(const std::string& text, double& out);

// The decimals a real field needs to give back the doubles its file held:
// the digits the values show (an exponent counted in), at most the table's
// 18; where the largest value at those decimals passes the exact range of
// the table's scaled store (2^53 with a fraction, the 64-bit range without),
// the decimals past it (14), at which the table keeps each double's bits.
int DecimalsKeepingValues(int shownDecimals, double largest);
// The decimals a number's text shows ("1.25e-3": 5, "12e3": -3).
int ShownDecimals(const std::string& text);

// A real cell's value as text that reads back to the value the table holds:
// at the field's decimals while the table stores it scaled (trailing zeros
// dropped when trim is set), else the shortest form of its double: with
// exponent set always, with an exponent where shorter; otherwise fixed, and
// only where the field's decimals do not give the double back.
std::string RealCellText(double v, int decimals, bool trim, bool exponent);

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

    // With extent, the table's extent as the loader worked it out (what
    // GetExtent(true) would give), so it is not read again from every row.
    void Finish(const BoundingBox* extent = nullptr);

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
