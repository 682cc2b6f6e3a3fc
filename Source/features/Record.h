#pragma once

#include "features/Geometry.h"
#include "foundation/Array.h"
#include "foundation/ListEntries.h"
#include "foundation/Property.h"
#include "foundation/String.h"

#include <cstdint>
#include <vector>

// Growable bytes of an encoded row. Every append reports whether the buffer
// could grow; on false the bytes written so far are a partial encoding.
class ByteBuffer : public Array<uint8_t> {
public:
    bool AppendVarint(uint32_t v) { return AppendVarint64(v); }
    bool AppendVarint64(uint64_t v);
    // Non-negative n as 2n, negative n as 1 - 2n (so -1 is 3, not zig-zag's 1).
    bool AppendSignedVarint(int64_t n);
    // v * 10^decimals rounded half away from zero (factor 1 outside 0..13).
    bool AppendScaledValue(double v, int decimals);
    bool AppendBytes(const void* bytes, int n);
};

// Reads encoded numbers from bytes it does not own and never past their end;
// every read answers false once the bytes run out.
class BlobReader {
public:
    BlobReader(const uint8_t* bytes, int length)
        : m_start(bytes)
        , m_pos(bytes)
        , m_end(bytes ? bytes + (length > 0 ? length : 0) : bytes)
    {
    }

    bool ReadVarint64(uint64_t& out);
    bool ReadVarint(uint32_t& out); // false as well when the value needs more than 32 bits
    bool ReadSignedVarint(int64_t& out);
    bool ReadScaledValue(int decimals, double& out);
    // A real cell's value as Record::Encode wrote it for a field of decimals.
    bool ReadRealCell(int decimals, double& out);

    int GetPosition() const { return int(m_pos - m_start); }
    int GetRemaining() const { return int(m_end - m_pos); }
    const uint8_t* GetCursor() const { return m_pos; }
    void Skip(int n) { m_pos += n; }

private:
    const uint8_t* m_start;
    const uint8_t* m_pos;
    const uint8_t* m_end;
};

// Row flags, shared by records and the table's slots.
enum RecordFlag : int32_t {
    RecordNew = 1,
    RecordDeleted = 2,
    RecordChanged = 4,
    RecordFiltered = 8,
    RecordSelected = 16,
};

// The marker every blob ends with (the two bytes 9E 5E).
inline constexpr uint32_t BlobEndMarker = 12062;

// One row as callers handle it: a cell per field (shaped by Table::Populate),
// a geometry and the row's bookkeeping. A table keeps rows as blobs and
// decodes them into a caller's Record, which is reused from row to row.
//
// A blob carries no field types: it is read by the types of the cells it is
// decoded into. Layout: geometry type; for a geometry its box (min x, min y,
// width, height) and label offsets as scaled values, the part count, each
// part's point count and the points as differences of truncated scaled
// integers running across parts; the value count; the values by cell type;
// the end marker. A sparse row (onlyCells) has a marker for its value count,
// then the count of cells it keeps and each as its gap since the one before
// and its value; its other cells are null.
class Record {
public:
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    int GetCount() const { return values.GetCount(); }

    // Out of range: 0, 0, null.
    int GetInt(int index) const;
    double GetReal(int index) const;
    const char* GetText(int index) const;
    // The text to show; with useEnums an enumeration by value shows its
    // item's name, a Date its date and a Time its date and time.
    bool FormatValue(int index, String& out, bool useEnums) const;
    bool SetText(int index, const char* text);

    // Empties values, geometry and bookkeeping; precision, cell types and
    // names stay.
    void Clear();
    // The box of the geometry, computed once and cached.
    const BoundingBox& GetBox();
    int FindValue(const char* name) const;
    // The entry's text becomes the shown texts of the first maxCount cells
    // that are not hidden, joined by a blank.
    void MakeCaption(KeyedText& entry, int recordIndex, int maxCount) const;

    // Rewrites the blob from geometry and values; the label point is
    // recomputed on the way. False when the buffer cannot grow.
    bool Encode();
    // Fills geometry and values from length bytes. False when the box misses
    // the window (touching counts as meeting), when the bytes run out, or when
    // the end marker is not where the cells say it is. Cells beyond the
    // blob's value count are set to their null. With valueIndex 0 or more,
    // valueOffset becomes the offset of that value in the bytes, or -1 when
    // the blob holds no value for it.
    // With wanted (a flag per cell), only the flagged cells are filled; the
    // others keep what they held.
    bool Decode(const uint8_t* bytes, int length, const BoundingBox* window, int valueIndex,
        const uint8_t* wanted = nullptr);
    // Decode for a drawing that needs neither heights nor cells: the type,
    // box and label point into geometry (its parts left empty), x then y of
    // every point, the same doubles Decode gives, into xy, and where each
    // part ends (in points) into ends. The cells are only checked, as
    // DecodeCells wanting none checks them (noCells: a zero per cell).
    // False wherever that Decode is false.
    bool DecodePlane(const uint8_t* bytes, int length, const BoundingBox* window, const uint8_t* noCells,
        Array<double>& xy, Array<int>& ends);
    // Only the box at the head of a blob, as Decode reads it (a row without
    // geometry has the empty box). False when the bytes run out.
    static bool DecodeBox(const uint8_t* bytes, int length, int precision, BoundingBox& box);
    // DecodeBox, and the number of points of the geometry's first part (0
    // without geometry or parts), in one pass over the head.
    static bool DecodeHeadBox(const uint8_t* bytes, int length, int precision, BoundingBox& box, int& firstPartPoints);
    // The integer a coordinate is stored as at precision decimals.
    static int64_t ScaledCoordinate(double v, int precision);
    // Walks the blob by this record's cell types as Decode does, without
    // filling anything: offset becomes where value valueIndex starts, or -1
    // when the blob holds none for it. False where Decode would fail.
    bool LocateValue(const uint8_t* bytes, int length, int valueIndex, int& offset) const;
    // Decode for the loops that read a few cells of every row: only the
    // cells whose wanted flag is set (one per cell) are filled, the geometry
    // is passed over and left as it was. False wherever Decode is false
    // without a window.
    // cellsAt, when above 0, is where the cells begin (CellsOffset of the
    // same bytes): the geometry is not walked again.
    bool DecodeCells(const uint8_t* bytes, int length, const uint8_t* wanted, int cellsAt = 0);
    // Where a blob's cells begin, past its geometry; 0 when the geometry
    // does not decode (the cell readers then refuse the row themselves).
    static int CellsOffset(const uint8_t* bytes, int length);
    // Length, perimeter and area of a blob's geometry, the same doubles
    // Geometry's measures give for the geometry Decode makes of it, without
    // making it: the points are read a part at a time into part, a scratch
    // kept from row to row. False where Decode would fail on the geometry.
    // For tests: the point reader way of MeasureGeometry and DecodePlane (0
    // the plain one, up to the fastest; out of range the fastest). Answers
    // how many ways this processor runs.
    static int UseRingReader(int way);
    static bool MeasureGeometry(const uint8_t* bytes, int length, int precision, bool lonLat, GeometryPart& part,
        double& lengthOut, double& perimeterOut, double& areaOut);
    // Planar MeasureGeometry of two blobs at once, the sums of one beside
    // those of the other: measured[k] its answer for blob k, measures[3k]
    // to [3k + 2] its length, perimeter and area.
    static void MeasureGeometryPair(const uint8_t* bytesA, int lengthA, const uint8_t* bytesB, int lengthB,
        int precision, GeometryPart& partA, GeometryPart& partB, double* measures, bool* measured);
    // Encode of a row of which only the cells flagged in changed (one flag
    // per cell) differ from bytes: the geometry and every other cell are
    // copied as they stand, a cell the bytes hold no value for is written
    // as its null (the cell is set to it), a flagged one from this record.
    // cellsAt as for DecodeCells. False where DecodeCells would fail, or when
    // the buffer cannot grow. With keptOut, the blob holds the cells only
    // and keptOut the count of leading bytes that stay as they are.
    bool EncodeChangedCells(
        const uint8_t* bytes, int length, int cellsAt, const uint8_t* changed, int* keptOut = nullptr);

    // The JSON form of the cloud exchange (RecordJson.cpp). ToJson writes
    // the cells as one JSON array, leaving out the system fields, and the
    // geometry as text. FromJson stores the elements of a JSON array into
    // the cells the column map names and, once the array was read to its
    // end, takes the geometry from its text; false on malformed JSON.
    // systemCells (from Table::GetSystemCells) spares the test of every
    // cell's name when it holds one flag per cell.
    bool ToJson(String& valuesOut, String& geometryOut, const Array<char>* systemCells = nullptr) const;
    bool FromJson(const Array<int>& columnMap, const char* valuesText, const char* geometryText);

    int32_t flags = 0;
    BoundingBox cachedBox;
    Geometry geometry;
    int32_t precision = 2;
    int32_t recordNumber = 0;
    uint64_t sourceKey = 0;
    int32_t valueOffset = 0;
    Array<Property> values;
    ByteBuffer blob;
    // Where the cells begin in blob as the last Encode wrote it, past the
    // geometry (what CellsOffset finds in those bytes).
    int32_t cellsAt = 0;
    // When set, Encode takes these cells (ascending) as the only ones that
    // may hold a value, and keeps only them: a row of a wide table that
    // holds few values then costs what it holds. Clear unsets it.
    const std::vector<int>* onlyCells = nullptr;
};

// True for the cloud's system fields that never travel in the JSON form:
// "RVID", "RVCREATE", "RVTERM", "RVACTION" and "RVUSER", in any case.
bool IsCloudSystemField(const char* name);

// Sets a cell to the null of its kind: -9999 for numbers, the empty text.
// Cells of the structure types 0 to 2 hold no value and stay as they are.
void SetCellNull(Value& cell);

// A real as a row keeps it at these decimals (rounded half away from zero
// from the scaled double): what a width check must judge.
double KeptReal(double v, int decimals);
