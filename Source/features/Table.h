#pragma once

#include "features/Field.h"
#include "features/Geometry.h"
#include "features/Record.h"
#include "features/TableIndex.h"
#include "features/TableKeys.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Expression;
class Grid;
struct KeyedText;
struct SummaryColumn;
class GnssStat;
struct CalculationUnits;

// Sort kind word of a slot: the key kind in the low six bits (4 integer,
// 12 real, 16 text) and these flags.
enum SortKindFlag : uint16_t {
    SortKeyMask = 0x3F,
    SortDescending = 0x40,
    SortSelectedFirst = 0x80,
    SortCaseSensitive = 0x100,
};

// One row of a table: its flags (RecordFlag), its bookkeeping, its sort key
// and the encoded row. The table owns the blob.
struct RecordSlot {
    uint16_t flags = 0;
    uint16_t sortKind = 0;
    int32_t recordNumber = 0;
    uint64_t sourceKey = 0;
    union {
        int64_t integer;
        double real;
        const char* text; // inside this slot's blob; null sorts last
    } sortKey = {0};
    // A text key's first eight bytes, folded unless the sort is
    // case-sensitive, most significant first: most comparisons end here
    // without reading the blob.
    uint64_t sortPrefix = 0;
    uint8_t* blob = nullptr;
    int32_t blobLength = 0;
    // Where the blob's cells begin, past the geometry (Record::CellsOffset):
    // loops that read a few cells of every row skip the geometry's walk.
    // Set wherever the blob is written; 0 when not known.
    int32_t cellsAt = 0;
};

// Write modes of AddRecord and UpdateRecord: what a change leaves behind for
// the layer file writers (slot flags) and the cloud (the action field).
enum TableWriteMode {
    WriteLoad = 0, // no flags, no action
    WriteFlags = 1, // a change from outside: flags only
    WriteAction = 2, // action only (UpdateRecord); DeleteRecord: a user's deletion
    WriteUser = 3, // a user's edit: flags and action
};

// What StoreCalculated made of a cell.
enum class StoredResult { Unchanged, Changed, Refused };

// Stores a calculated result into a cell as the field calculator does: into
// a number cell only a number the field keeps at its width and decimals
// (judged as rounded), into a text cell only a text that fits it in letters,
// into a date or time cell a text as a parsed time. Refused leaves the cell
// as it was. scratch is work space, kept by callers that store many.
StoredResult StoreCalculated(Property& cell, const Value& result, String& scratch);
// The field calculator's judgement of a number for a cell's field (by its
// kept rounding against the width and decimals), and of what a cell holds
// (a text by its letters; dates and times always fit).
bool CalculatedNumberFits(const Property& cell, double v);
bool CalculatedCellFits(const Property& cell);
// The time a calculated text gives a date or time field, the same from the
// field calculator and from a field's rule: a whole date and/or time in the
// user's date order (a compact "20261230" among them), else a number of
// seconds; NoTime for an empty text. False for any other text, which must
// not pass for a default date, the current time or a count of seconds.
bool ReadCalculatedTime(const char* text, double& t);

// The attribute table of a vector layer: the field list and the rows, each
// kept as a blob and decoded into a caller's Record on demand. Every field
// change re-encodes the rows; an operation that fails leaves the table as
// it was.
//
// A table has no lock: loaders that fill it from a worker thread set busy,
// which makes every read fail, and everything else runs on one thread.
class Table {
public:
    Table() = default;
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    int GetFieldCount() const { return fields.GetCount(); }
    int GetRecordCount() const { return slots.GetCount(); }

    // Fields. A name clashing with a name or alias gets a number (Field,
    // Field2, ...); null when no free name fits in 63 bytes. A type outside
    // 3..17 becomes Int; width 0 or less takes the type's default.
    Field* AddField(const char* name, int type, int width, int decimals, int mode, const char* defaultText,
        bool hidden);
    // By Name, else by the first Alias, case-insensitively; -1 when none.
    // Hashed: code that sets the Name or Alias of a field it did not just
    // add (not through the calls here) calls FieldNamesChanged after.
    int FindField(const char* name) const;
    void FieldNamesChanged() const;
    Field* GetField(const char* name) const;
    // Shapes the record's cells to the field list.
    bool Populate(Record& record) const;
    // name may be null to keep it; a change of type or decimals converts
    // every row's value.
    bool ModifyField(int index, const char* name, int type, int width, int decimals);
    // The records whose value of the field a numeric type, width and
    // decimals could not keep (past the range or width, or a text that is
    // not a number); rounding to fewer decimals is no misfit. 0 for other
    // types.
    int CountRetypeMisfits(int index, int type, int width, int decimals);
    bool DeleteField(int index);
    // Rows are rewritten in the mode; in WriteAction and WriteUser a live
    // row the service holds is marked "U", a pending deletion stays "D".
    bool MoveField(int from, int to, int mode);
    // Puts the fields in a new order in one pass over the rows: field i
    // afterwards is the one at order[i] before. order must name every
    // position once; the rows are rewritten as MoveField writes them.
    bool ReorderFields(const Array<int>& order, int mode);
    void FreeFields();
    // The JSON form's header: the names of the fields that travel, joined
    // by ","; and for a received header the field index (or -1) of each of
    // its columns (RecordJson.cpp).
    bool GetJsonHeader(String& out) const;
    // One flag per field, set for the system fields GetJsonHeader leaves out.
    void GetSystemCells(Array<char>& out) const;
    bool MapFieldNames(const char* header, Array<int>& columnMap) const;

    // Rows. GetRecord refuses deleted and filtered rows, and rows waiting for
    // a cloud deletion, unless hidden is set; with a window, rows whose box
    // misses it.
    // With wanted (a flag per cell), only the flagged cells are read, as
    // Record::Decode reads them; MarkOwnCells adds those GetRecord itself
    // needs.
    bool GetRecord(int index, Record& record, bool hidden, const BoundingBox* window,
        const uint8_t* wanted = nullptr);
    void MarkOwnCells(uint8_t* wanted, int count) const;
    // GetRecord (not hidden) through Record::DecodePlane, for a drawing of
    // a table whose rows take no geometry from cells, no action cell and no
    // transform: the same rows are refused.
    bool GetPlane(int index, Record& record, const BoundingBox* window, const uint8_t* noCells, Array<double>& xy,
        Array<int>& ends);
    // GetRecord (not hidden, no window) for a loop that reads only some
    // cells: the wanted ones (Record::DecodeCells) and the action cell.
    // With filtered, a row the filter hides is read too.
    bool GetCells(int index, Record& record, const uint8_t* wanted, bool filtered = false);
    // The rows whose box may meet the window, in row order, for the loops
    // that read a window of a large table; GetRecord with the window still
    // decides. False when the caller should simply try every row (a small
    // or busy table).
    bool GetWindowCandidates(const BoundingBox& window, std::vector<int>& out);
    // A box holding the row's stored geometry and the geometry's type, from
    // the index the last window query used, without reading the row; false
    // when the index has none for it.
    bool GetIndexedBox(int index, BoundingBox& box, int& type) const;
    bool AddRecord(Record& record, int mode);
    // A row's bytes in memory of their own (malloc), as a slot holds them.
    struct NewBlob {
        uint8_t* bytes = nullptr;
        int32_t length = 0;
    };
    // AddRecord in its two halves, for a loader that reads rows on two
    // threads. PrepareNewRecord encodes the row and copies its bytes; it
    // reads nothing of the table but its fields' settings, so it may run on
    // a helper while nothing changes the table. AddPrepared then adds the
    // row with those bytes, in the file's order, on the table's own thread;
    // it takes the bytes in every case (copy is left empty).
    bool PrepareNewRecord(Record& record, int mode, NewBlob& copy) const;
    bool AddPrepared(Record& record, NewBlob& copy);
    // In WriteAction and WriteUser a row the service holds is marked "U"; a
    // new row ("I"), a pending deletion ("D") and a row deleted here keep
    // their action, as in MoveField.
    bool UpdateRecord(int index, Record& record, int mode, bool coordinates);
    // UpdateRecord (no coordinate fields written) of a row whose geometry
    // stays as stored: only the cells flagged in changed (one per cell) are
    // written from the record, with the action cell the mode sets; the other
    // bytes are kept as they stand and the geometry is not read. The
    // fields' largest values are raised from the record's Int cells, which
    // the caller has read (GetCells).
    bool UpdateCells(int index, Record& record, uint8_t* changed, int mode);
    // RecordCalculate into every row GetRecord reads (not hidden, no
    // window), each stored as UpdateRecord in mode WriteUser stores it;
    // stored counts the rows written. When the rules only measure the
    // geometry, the measures are read from the stored points and only the
    // changed cells are written (UpdateCells). False at the first row that
    // cannot be stored.
    bool CalculateRows(int mode, const GnssStat& stat, const CalculationUnits& units, Grid* grid, int field,
        int& stored);
    // From this many rows the measures are read on two threads, in runs of
    // measureRunRows; tests make both small.
    static inline int twoThreadMeasureRows = 8192;
    static inline int measureRunRows = 256;
    // From this many rows a selection or filter on cells alone judges the
    // rows on two threads, in runs of queryRunRows; tests make both small.
    static inline int twoThreadQueryRows = 8192;
    static inline int queryRunRows = 2048;
    // Starts loading a row's blob into the cache, for loops reading every row.
    void FetchRow(int index) const;
    // mode 2 is a user's deletion, which a cloud table keeps until it is sent.
    bool DeleteRecord(int index, int mode);
    void FreeRecords();
    // Replaces the rows by other's, which were built against the same
    // field list (count, types and precision; else false and nothing
    // changes). With withFields other's fields come along too. other is left
    // without rows (and fields).
    bool TakeRowsFrom(Table& other, bool withFields);
    const BoundingBox& GetExtent(bool recompute);
    // What one row adds to GetExtent(true) while HeadBoxesServe: the box at
    // the head of its blob (Adds), nothing (None), or Decode when only its
    // points tell. PreparedExtentPart answers for a row PrepareNewRecord
    // made, before it is added, so a loader can work the extent out on
    // its reading threads and merge the boxes in row order.
    enum class ExtentPart { None, Adds, Decode };
    bool HeadBoxesServe(int cells) const;
    static ExtentPart HeadExtentPart(const uint8_t* blob, int length, int precision, BoundingBox& box);
    ExtentPart PreparedExtentPart(const Record& record, BoundingBox& box) const;

    // Sorting and lookup. Sort reorders the slots by one field (-1: by
    // record number); FindRecord gives the first row whose key is not below
    // the value, sorting by the field first when needed.
    bool Sort(int field, bool selectedFirst, bool descending, bool caseSensitive);
    static int CompareSortKeys(const RecordSlot* left, const RecordSlot* right);
    int FindRecord(int field, const Value& value);
    // The rows by their value of one field, as the related-records query
    // matches them (TableKeys.h), kept while the rows and fields stay as
    // they were: a pointer holds until the table changes. Null while busy.
    const TableKeys* GetKeyRows(int field, bool caseSensitive);
    // Text keys point into blobs: whatever rewrites or drops a row, or
    // changes the fields, makes the sort order unusable for FindRecord.
    void MarkSortStale()
    {
        m_sortValid = false;
        ++m_rowsVersion;
    }
    // Counts the changes of which rows show and of their order (rows added,
    // rewritten, deleted, filtered, sorted), so that a view keeping the shown
    // rows rebuilds them only then. Code that sets RecordDeleted or
    // RecordFiltered on a slot itself calls MarkRowsChanged after, which
    // also makes the kept counts below stale.
    void MarkRowsChanged()
    {
        ++m_rowsVersion;
        m_countsKnown = false;
    }
    uint32_t GetRowsVersion() const { return m_rowsVersion; }
    // Whether a filter hides any live row (one not deleted, with a row);
    // shownCount holds the shown live rows after it. Both are kept through
    // the table's own changes (adds, rewrites, deletions, filters, sorts),
    // so a frame over a million rows reads none of them; a pass over the
    // slots counts them again only after MarkRowsChanged or when shownCount
    // was set from outside.
    bool AnyFiltered();
    // The slots deleted or filtered, with or without a row, kept as above:
    // 0 means the shown rows are every slot in order.
    int HiddenSlotCount();

    // Selection, search, filters and the field calculator (TableQuery.cpp).
    // The loops read rows through GetRecord and change only the slot flags,
    // except CalculateField, which rewrites rows. Owner modes and the filter
    // mode 4 restrict the work to the current cloud user's rows.
    bool SelectExpr(const char* text, int& count);
    // mode 0 replaces the selection, 1 adds to it, 2 removes from it.
    bool SelectByGeometry(Geometry& selection, double scale, bool geographic, bool inside, int mode);
    bool HasSelection() const;
    int GetSelectedCount() const;
    void GetSelectionExtent(BoundingBox& box);
    bool SearchText(const char* query, Array<KeyedText>& results);
    bool IsRecordOwner(int index, String& owner);
    bool FilterExpr(const char* text, int& count, int mode);
    // refused counts the rows whose field could not keep the result;
    // dependentsRefused, by field index, the rows written whose calculated
    // dependents could not keep theirs (those cells stay as they were).
    int CalculateField(int field, const char* text, bool selectedOnly, int ownerMode, int* refused = nullptr,
        std::vector<int>* dependentsRefused = nullptr);

    // Field rules while a record is edited (RecordValidation.cpp).
    // Re-evaluates the Calculate expressions that name the changed field, and
    // theirs in turn; nested is false for every outside caller. A result is
    // stored as the field calculator stores it (StoreCalculated): one the
    // field cannot keep leaves its cell as it was, and the field's index goes
    // into refused when given.
    void RecalculateDependents(Record& record, int changed, bool nested, std::vector<int>* refused = nullptr);
    // Writes a message into every cell that fails its rules; true when none.
    bool VerifyRecord(Record& record);
    // Fills the record's cells from the fields' rule texts (Default in mode
    // 1 new and 4 copied, Calculate in mode 2), for one field or all (-1),
    // then recalculates the dependents of every changed field
    // (RecordCalculate.cpp). The statistics, units and grid are the owning
    // layer's; the record need not be in the table. A result the field
    // cannot keep (CalculatedCellFits) leaves its cell as it was and, with
    // the dependents' refusals, puts the field's index into refused when
    // given. Always true.
    bool RecordCalculate(Record& record, int mode, const GnssStat& stat, const CalculationUnits& units, Grid* grid,
        int field, std::vector<int>* refused = nullptr);
    // Values of one field (FieldStats.cpp). Unique values: the most frequent
    // up to limit, in value order. Statistics: label and value pairs, and
    // the number of null numbers.
    bool GetFieldUniqueValues(int field, Array<String>& out, bool selectedOnly, bool shownOnly, int limit);
    bool GetFieldStatistics(int field, Array<StringPair>& out, int& emptyCount);
    // Summaries into a new table (Summaries.cpp); the source stays sorted by
    // the grouping field. measureField out of range: no measure.
    bool Summarize(int field, const Array<SummaryColumn>& columns, Table& out);
    bool Summarize2d(int rowField, int columnField, int measureField, int aggregation, int decimals, Table& out);
    // Field matching and record copies from another table (TableSync.cpp).
    bool SyncTable(Table* source, bool addMissing);
    bool SyncRecords(Table* source);

    Array<Field*> fields;
    BoundingBox extent; // all zero: not computed
    int32_t precision = 2;
    int32_t xField = -1, yField = -1, zField = -1;
    int32_t actionField = -1; // "RVACTION": the table tracks cloud actions
    int32_t sortField = -1;
    int32_t sortDescending = 0;
    // The shown live rows as AnyFiltered keeps them; a value set from
    // outside (below 0, say) is counted again at the next AnyFiltered.
    int32_t shownCount = 0;
    bool busy = false;
    Array<RecordSlot> slots;
    Array<Array<uint8_t>> dependencies; // work table of dependent recalculation, one per field
    Grid* sourceGrid = nullptr; // not owned; with targetGrid every read row is transformed
    Grid* targetGrid = nullptr;
    bool fieldsChanged = false;
    bool recordsChanged = false;

private:
    std::unique_ptr<TableIndex> m_index; // built by the first window query
    std::vector<std::unique_ptr<TableKeys>> m_keys; // GetKeyRows's, one per field and case

    // The slot of a row to read, its bookkeeping copied into record; null
    // when there is none or it is hidden and hidden rows are not wanted.
    const RecordSlot* SlotToRead(int index, Record& record, bool hidden);
    // The slot GetCells reads, judged by its flags alone (the action cell
    // aside); null when there is none to read.
    const RecordSlot* CellsSlot(int index, bool filtered) const;

    // Field positions by the hash of a folded text, open-addressed with
    // linear probing; the texts stay in the fields, so a lookup copies
    // nothing. Each slot is hash << 32 | (index + 1), 0 when empty.
    struct FieldHashes {
        std::vector<uint64_t> slots;
        int used = 0;
        void Clear();
        // Keeps the first field of a folded text.
        void Insert(const Array<Field*>& fields, const String Field::*text, uint32_t hash, int index);
        // The index whose text equals name folded, -1 when none; stale when a
        // slot's field no longer has the text it was filed under.
        int Find(const Array<Field*>& fields, const String Field::*text, const char* name, uint32_t hash,
            bool& stale) const;
    };
    // By folded name and by folded alias, the first of each; rebuilt on the
    // first lookup after a change of the field list.
    struct FieldLookup {
        std::mutex lock;
        bool valid = false;
        const Field* const* data = nullptr; // the field list it was built for
        int count = 0;
        // Fields from here on are added since their aliases were last read:
        // an alias set just after AddField is found too.
        int aliasesRead = 0;
        FieldHashes names, aliases;
        // The last name found in neither, while the fields stay as they
        // were: AddField right after its caller's own look-up of the name
        // need not probe again. missCount -1: none.
        int missCount = -1;
        uint32_t missHash = 0;
        char missName[64] = {};
    };
    mutable FieldLookup m_lookup;
    void BuildFieldLookup() const;
    int FindFieldHashed(const char* name, uint32_t hash) const;
    int FindFieldLocked(const char* name, uint32_t hash) const; // m_lookup.lock held

    // Numbers name until it clashes with no other field; hash, when given,
    // receives the folded hash of the name found.
    bool FindFreeName(String& name, const Field* self, uint32_t* hash = nullptr) const;
    void FindActionField();
    // After the action field came, went or was converted (had: its index
    // before).
    void ActionFieldChanged(int had);
    static bool CopyBlob(const ByteBuffer& blob, NewBlob& out);
    // The encoded row into the slot's blob: in place when the length stays.
    static bool StoreBlob(RecordSlot& slot, const ByteBuffer& blob);
    static void FreeNewBlobs(Array<NewBlob>& blobs);
    // Writes every row anew into blobs: each stored row is decoded into
    // stored, convert(slot) fills and encodes written (false fails the row)
    // and written's bytes are copied. All or nothing: false, with no blob
    // kept, when any row fails.
    template <typename Convert>
    bool ReencodeRows(Record& stored, Record& written, Array<NewBlob>& blobs, Convert convert);
    void SwapInBlobs(Array<NewBlob>& blobs);
    // Merges the boxes of the rows GetRecord shows (of the selected ones
    // only, or all) into box; false when no row can be read.
    bool MergeRowBoxes(BoundingBox& box, bool selectedOnly);
    void WriteCoordinates(Record& record) const;
    void RaiseLargestValues(const Record& record);
    // One row of FilterExpr: true when the filter hides it. wanted: the
    // cells to read (all when null); userField: the owner rule's cell or -1.
    bool FilterRow(int index, Record& work, const uint8_t* wanted, Expression& expression, bool valid,
        int userField, const String& user, bool hasUser, int& count);
    bool PrepareSortKeys(int field, uint16_t kindWord, Record& work);
    // The summaries walk the rows sorted by a field and then put them back
    // as they were: neither the layer's order nor the grid's is theirs.
    struct KeptOrder {
        Array<RecordSlot> slots;
        int32_t field = -1, descending = 0, textStart = 0;
        uint16_t kindWord = 0;
        bool valid = false, kept = false;
    };
    void KeepOrder(KeptOrder& kept) const;
    void RestoreOrder(const KeptOrder& kept);
    void SkipSharedHead(bool exact);
    void RecalculateFrom(
        Record& record, int changed, std::unique_ptr<Expression>& expression, std::vector<int>* refused);
    int FindOwnerField() const;

    bool m_sortValid = false;
    uint32_t m_rowsVersion = 0;
    // What a slot adds to the kept counts.
    struct ShownCounts {
        int32_t shown = 0; // as GetRecord shows them: live, neither deleted nor filtered, not waiting
        int32_t filtered = 0; // live and only filtered
        int32_t hidden = 0; // deleted or filtered, with or without a row
        // waiting: the row waits for a cloud deletion (action "D").
        void Add(const RecordSlot& slot, bool waiting, int sign);
    };
    ShownCounts m_counts;
    bool m_countsKnown = true; // an empty table's are
    // The kept counts, counted again when stale; false when busy.
    const ShownCounts* Counts();
    bool CountsKnown() const { return m_countsKnown && shownCount == m_counts.shown; }
    // After the table's own change of one slot, when the counts were known
    // before it: the slot's new state replaces its old one.
    void Recount(
        bool counted, const RecordSlot& before, bool waitedBefore, const RecordSlot& after, bool waits);
    // Whether the stored row waits for a cloud deletion; false without an
    // action field.
    bool WaitsForDeletion(const RecordSlot& slot) const;
    // A new order of the same rows: the counts hold.
    void RowsMoved() { ++m_rowsVersion; }
    // Counts taken by a pass over every slot become the kept ones.
    void KeepCounts(const ShownCounts& counts);
    int32_t m_sortTextStart = 0; // the bytes every text key shares, passed over
    uint16_t m_sortKindWord = 0;
};

// The rows a window may meet, in row order: the index's candidates of a
// large table, every row of a small one. A caller that queries often may
// lend the list, kept between its queries so that they allocate nothing.
class WindowRows {
public:
    WindowRows(Table& table, const BoundingBox& window)
        : WindowRows(table, window, m_own)
    {
    }
    WindowRows(Table& table, const BoundingBox& window, std::vector<int>& list)
        : m_rows(&list)
    {
        m_indexed = table.GetWindowCandidates(window, list);
        m_count = m_indexed ? int(list.size()) : table.GetRecordCount();
    }
    WindowRows(const WindowRows&) = delete;
    WindowRows& operator=(const WindowRows&) = delete;
    int GetCount() const { return m_count; }
    int operator[](int k) const { return m_indexed ? (*m_rows)[size_t(k)] : k; }

private:
    std::vector<int> m_own;
    std::vector<int>* m_rows;
    bool m_indexed = false;
    int m_count = 0;
};
