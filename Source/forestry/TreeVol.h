#pragma once

#include "foundation/String.h"

class File;

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One tally line: trees of one species and diameter class.
struct TreeVolRow {
    String species; // short code; may be empty
    int diameter = 0; // cm
    int count = 0;
    int height = 0; // m; 0 while not set
};

// One tree volume estimation of a parcel, named year/serial.
struct TreeVol {
    int year = 0;
    int serial = 0;
    String parcelId; // not stored in the file
    std::vector<TreeVolRow> rows;
    double volume = 0; // m3, formed when the list is rebuilt

    // Appends a row; false when the list cannot grow (the file holds at
    // most TreeVolMaxCount rows).
    bool AddRow(const char* species, int diameter, int count, int height);
    // The row of a species (ignoring case; an empty text matches only rows
    // without species) and diameter; none when there is none.
    TreeVolRow* FindRow(const char* species, int diameter);
    // year "/" serial.
    std::string Name() const;
};

// The file stores counts as 16-bit numbers.
inline constexpr int TreeVolMaxCount = 32767;

// The volume of the rows (all, or those whose species equals species
// ignoring case when one is given): count x volume of one tree; rows
// naming no species add nothing.
double SumTreeVolume(const TreeVol& vol, const char* species);
// One more than the highest serial of year among vols; 1 when none.
int NextTreeVolSerial(const std::vector<TreeVol>& vols, int year);

inline constexpr const char* TreeVolMagic = "Bramsel_TreeVolumeTable";

// The file's bytes; false (out unchanged) when there are more estimations
// or rows than the file can count.
bool EncodeTreeVols(const std::vector<TreeVol>& vols, std::string& out);
// Reads the file's bytes into out (emptied first), each estimation given
// parcelId. False for a wrong magic word, a negative count or a cut file;
// out then keeps the estimations read whole before the fault.
bool DecodeTreeVols(const uint8_t* data, size_t size, const char* parcelId, std::vector<TreeVol>& out);

// Writes the list through a temporary file renamed over path; false with
// the old file left as it was when anything fails.
bool WriteTreeVolFile(const char* path, const std::vector<TreeVol>& vols);
// Reads path; false (out empty or holding the whole estimations before a
// fault) when it is missing, unreadable or not such a file.
bool ReadTreeVolFile(const char* path, const char* parcelId, std::vector<TreeVol>& out);

// The forestry data files are small binary files rewritten whole: bytes go
// to a temporary file renamed over path (false, the old file kept, when
// anything fails), and a file is read whole up to maxBytes (false when it
// is missing, empty, larger or unreadable; all but a missing file, which is
// a parcel not recorded yet, are said with the path).
bool WriteForestryFile(const char* path, const std::string& bytes);
// The same with the bytes handed over piece by piece: fill gets a writer
// taking (data, size) and answers false to abandon the save.
bool WriteForestryFileBy(const char* path, const std::function<bool(const std::function<bool(const char*, size_t)>&)>& fill);
bool ReadForestryFile(const char* path, int64_t maxBytes, std::string& bytes);
// A forestry file that is there but did not read whole is moved aside to
// path + ".unread" (".unread2" and on when taken) before anything could save
// a shorter list over it, and the user is told both names. False when there
// is no such file or it could not be moved (then it stays where it is).
bool KeepUnreadForestryFile(const char* path);
// Tells the user that the forestry file at path did not decode, naming the
// place: its start, or after the last record read whole. Always false.
bool FailDamagedForestryFile(const char* path, size_t wholeRecords);

// A forestry file read through a fixed window instead of a whole-file
// buffer, so a large parcel's first load does not fault in the file's size
// of fresh pages. The same size rules as ReadForestryFile.
class ForestryFileWindow {
public:
    // The most one Take can ask for.
    static constexpr size_t kWindowBytes = 256 * 1024;

    ForestryFileWindow();
    ~ForestryFileWindow();
    ForestryFileWindow(const ForestryFileWindow&) = delete;
    ForestryFileWindow& operator=(const ForestryFileWindow&) = delete;

    bool Open(const char* path, int64_t maxBytes);
    // The next n bytes (n up to the window) in one piece, consumed; null
    // once the file has fewer or a read failed.
    const uint8_t* Take(size_t n);
    // The bytes up to the next zero byte, which is consumed too; false when
    // the file ends first.
    bool Text(String& out);
    // True when n more bytes are left in the file.
    bool Has(size_t n) const { return n <= m_left; }

private:
    // At least n bytes in the window, unless the file ends first.
    bool Fill(size_t n);

    std::unique_ptr<File> m_file;
    std::unique_ptr<uint8_t[]> m_window;
    size_t m_pos = 0; // first unread byte in the window
    size_t m_len = 0; // bytes in the window
    uint64_t m_left = 0; // unread bytes of the file, the window's included
};
