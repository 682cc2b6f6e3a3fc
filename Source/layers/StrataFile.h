#pragma once

#include "features/Geometry.h"
#include "foundation/File.h"
#include "foundation/Point.h"
#include "foundation/String.h"
#include "foundation/WholeFileSave.h"

#include <cstdint>
#include <string>
#include <vector>

class ByteReader;
class Record;
class Table;

// Sizes of the Strata layout.
inline constexpr int StrataHeaderSize = 80;
inline constexpr int StrataIndexSize = 7188;
inline constexpr int StrataRunRecords = 64;
inline constexpr int StrataBlockRuns = 256;
inline constexpr int StrataBlockRecords = StrataRunRecords * StrataBlockRuns;
// A text longer than this is cut when written; a reader gives up on one
// whose NUL does not come within one byte more.
inline constexpr int StrataTextLimit = 32767;

// Storage class of a Strata field type: 3 or less integer, 4 and 5 real,
// 6 or more text.
enum class StrataStorage { Integer, Real, Text };
inline StrataStorage StrataStorageOf(int type)
{
    return type <= 3 ? StrataStorage::Integer : type <= 5 ? StrataStorage::Real : StrataStorage::Text;
}

// One field of a Strata file with the values of the record being written or
// just read. Integer storage uses currentInt, real storage currentReal (and
// the scaled currentInt), text storage currentText.
struct StrataField {
    String name;
    int32_t type = 0;
    uint8_t decimals = 0;
    uint16_t width = 0;
    uint8_t changed = 0;
    int64_t previousInt = 0;
    double previousReal = 0;
    String previousText;
    int64_t currentInt = 0;
    double currentReal = 0;
    String currentText;
};

// Writer and windowed reader of the Strata layer files: an 80-byte header,
// the field blocks, then index blocks of 16384 records each, whose run
// boxes let a windowed reader skip 64 records at a time. Records are coded
// as differences from the previous one in variable-length integers, and the
// coding starts afresh at every run, so a run decodes on its own.
//
// Writing: Create, AddField for every field, then per record fill geometry
// and the fields' current values and call AddRecord; Close renames the
// finished temporary file over the target. Reading: Open, ReadFields,
// BeginQuery, NextRecord until false, Close. Reads are bounded by the file's
// size, so a damaged file answers false and never makes the reader allocate
// more than the file holds.
class StrataFile {
public:
    StrataFile();
    ~StrataFile();
    StrataFile(const StrataFile&) = delete;
    StrataFile& operator=(const StrataFile&) = delete;

    bool Create(const char* path);
    bool AddField(const char* name, int type, uint8_t decimals, uint16_t width);
    bool AddRecord();
    bool Close();

    // window: xmin, ymin, xmax, ymax, or null for the whole file.
    bool Open(const char* path, const int32_t* window);
    // The same over bytes in memory, which must outlive the reading.
    bool OpenMemory(const void* data, size_t size, const int32_t* window);
    bool ReadFields();
    bool BeginQuery(const int32_t* window);
    bool NextRecord();

    // 10^d for the header's coordinate decimals d up to 11, else 1.
    double GetScale() const;

    // Header fields.
    int GetFieldCount() const;
    uint32_t GetRecordCount() const;
    int GetCoordinateDecimals() const;
    uint64_t GetFirstBlockOffset() const;
    // The point of the record just read: the point of a point record, the
    // last point of a line or area.
    Point GetCurrentPoint() const;
    // Records decoded by NextRecord since BeginQuery, skipped ones not counted.
    uint64_t GetDecodedCount() const { return m_decoded; }

    // Aggregation (StrataAggregate.cpp). Fills the record's aggregate fields
    // from the Strata records near its geometry: the single file, or every
    // ".strata" file of folder when file does not exist.
    bool Aggregate(Table& table, Record& record, const char* folder, const char* file);
    // True when some aggregate expression of the table names one of this
    // file's fields right after its "(".
    bool ReferencesFields(const Table& table) const;

    // Set by callers that open the same files again and again (a whole
    // table's aggregation): Open then reads a file of up to CacheLimit bytes
    // once and serves later opens of it from memory while its size stays.
    bool keepFilesInMemory = false;
    static constexpr int64_t CacheLimit = 256 << 20;

    int32_t mode = 0; // 0 idle, 1 writing, 2 reading
    uint8_t header[StrataHeaderSize] = {};
    uint8_t indexBlock[StrataIndexSize] = {};
    uint64_t blockPosition = 0;
    std::vector<StrataField> fields;
    int64_t current[3] = {};
    int64_t previous[3] = {};
    int64_t step[3] = {};
    Geometry geometry;
    int32_t window[4] = {};
    uint32_t recordIndex = 0;
    int32_t run = 0;
    int32_t positionInRun = 0;

private:
    void ResetHeader();
    void ResetCoding(bool currentToo);
    void CloseQuietly();
    bool WriteIndexBlock();
    bool ReadHeader(const int32_t* window);
    bool LoadCache(const char* path);
    bool ReadAt(uint64_t offset, void* out, size_t n);
    bool LoadRun(uint64_t start);
    bool DecodeRecord();
    bool DecodePoints(ByteReader& in, int axes, double scale, int points, GeometryPart& part);

    File m_file;
    WholeFileWriter m_save; // a writer's file, replaced at Close
    int64_t m_fileSize = 0;
    const uint8_t* m_memory = nullptr; // set by OpenMemory
    std::vector<uint8_t> m_cache;
    std::string m_cachePath;
    uint64_t m_decoded = 0;
    bool m_heights = false; // the record just read carries heights
    // The bytes of the run being decoded and the read position in them.
    std::vector<uint8_t> m_run;
    size_t m_runPos = 0;
    std::vector<uint8_t> m_record; // the record being written
};
