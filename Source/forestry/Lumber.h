#pragma once

#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Recording types of a lumber item.
enum LumberRecordingType : int {
    LumberPile = 1,
    LumberSingle = 2,
    LumberGroupped = 3,
    LumberManual = 4,
};

// One counted diameter class of a grouped item.
// Kept as the file's 16-bit pair: a large parcel's grouped items hold
// millions of them.
struct DiameterEntry {
    int16_t diameter = 0; // cm
    int16_t count = 0;
};

// One pile, single log, group of logs or typed volume of a lumber record.
struct LumberItem {
    // A new item: pile number 1, a single log measured at the top, pile
    // height 1.7 m, a fresh identifier.
    LumberItem();
    // An item whose id is read next: no identifier is made for it.
    struct Unnamed {};
    explicit LumberItem(Unnamed) {}

    String id;
    String species; // short code
    String product;
    int pileNumber = 1;
    int recordingType = LumberSingle;
    int diameterPlace = 1; // 0 middle, 1 top
    int diameter = 0; // cm
    double length = 0; // m
    double pileLength = 0; // m
    double pileHeight = 1.7; // m
    double volume = 0; // m3
    bool isNew = false;
    std::vector<DiameterEntry> diameterEntries;

    // Every field but id and isNew; the target gets a fresh id.
    void CopyValues(const LumberItem& other);
    // The whole item, id and isNew included.
    void Assign(const LumberItem& other) { *this = other; }
    // volume from the item's own fields by its recording type; a manual
    // item keeps what was typed.
    void CalcVolume();
};

struct LumberRec {
    String name;
    String parcelId; // not stored: the parcel whose file was read
    String loggingCompany;
    String harvestPermission;
    int harvestMode = 0;
    double date = 0; // day count; 0 is replaced by now on Set
    std::vector<LumberItem> items;
    bool isNew = false;

    void Set(const char* recName, const char* parcel, const char* company, const char* permission, int mode,
        double when);
    // Everything but isNew.
    void Assign(const LumberRec& other);
    // Appends a copy with a fresh id and isNew false; false when the file
    // could not count one more.
    bool AddItem(const LumberItem& item);
    double SumVolume() const;
};

// The file stores every count as a 16-bit number.
inline constexpr int LumberMaxCount = 32767;

// m3 of one log: middle diameter (place 0) by the cross-section in the
// middle, top diameter (place 1) by the mean of both end sections with the
// butt estimated from the species' taper; 0 for a top diameter of an
// unknown species and for any other place.
double CalcLogVolume(const char* species, int diameter, double length, int diameterPlace);
// m3 of solid wood in a stack.
double CalcPileVolume(double length, double pileLength, double pileHeight);
// Sum over the entries of the log volume times the count.
double CalcGrouppedVolume(const char* species, const std::vector<DiameterEntry>& entries, double length,
    int diameterPlace);
// The solid share of a stack: the program-wide PileFactor read as a number.
double LumberPileFactor();

inline constexpr const char* LumberRecMagic = "Bramsel_LumberRecTable";

// The file's bytes; false (out unchanged) when a count is beyond the file.
bool EncodeLumberRecs(const std::vector<LumberRec>& recs, std::string& out);
// Reads the file's bytes into out (emptied first), each record given
// parcelId. False for a wrong header, a negative count or a cut file; out
// then keeps the records read whole before the fault.
bool DecodeLumberRecs(const uint8_t* data, size_t size, const char* parcelId, std::vector<LumberRec>& out);

// Writes through a temporary file renamed over path; false with the old
// file left as it was when anything fails.
bool WriteLumberRecFile(const char* path, const std::vector<LumberRec>& recs);
bool ReadLumberRecFile(const char* path, const char* parcelId, std::vector<LumberRec>& out);
