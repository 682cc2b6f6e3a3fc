#pragma once

#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One cost or income of a parcel's money book.
struct FactRec {
    // Operation "None", the date now, nothing paid.
    FactRec();

    String parcelId; // not stored: the parcel whose file was read
    String contractor;
    String staff;
    String costType; // a cost type's name in the base data
    String operation;
    double date = 0; // not stored; a loaded record has the null date
    double amount = 0; // a quantity
    double price = 0; // the money the sums and payments count
    bool isNew = false;
    double paymentDate = 0; // 0 while the owners are not paid from it

    // Texts, amount and price as given; a date of exactly 0 becomes now.
    // isNew and paymentDate stay.
    void Set(const char* parcel, const char* contractorText, const char* staffText, const char* costTypeText,
        const char* operationText, double when, double amountValue, double priceValue);
    // Every field, isNew and paymentDate included.
    void Assign(const FactRec& from) { *this = from; }
};

// The file counts its records in 16 bits.
inline constexpr int FactRecMaxCount = 32767;

inline constexpr const char* FactRecMagic = "Bramsel_FactRecordTable";

// Price totals of the records (those with paymentDate 0 when unpaidOnly):
// a cost type listed as income in ForestryCodeList adds to income, any
// other (unlisted ones too) to outgo.
void SumFactRecs(const std::vector<FactRec>& recs, bool unpaidOnly, double& income, double& outgo);

// The file's bytes; false (out unchanged) beyond FactRecMaxCount records.
bool EncodeFactRecs(const std::vector<FactRec>& recs, std::string& out);
// Reads the file's bytes into out (emptied first), each record given
// parcelId and the null date. A negative count reads as none. False for a
// wrong header or a cut file; out then keeps the records read whole.
bool DecodeFactRecs(const uint8_t* data, size_t size, const char* parcelId, std::vector<FactRec>& out);

// Through a temporary file renamed over path; false with the old file kept.
// The records' dates, which the file itself has no place for, go beside it
// to path + ".dates", tied to the file's bytes by their digest: a dates file
// that belongs to another version of the records is never applied.
bool WriteFactRecFile(const char* path, const std::vector<FactRec>& recs);
bool ReadFactRecFile(const char* path, const char* parcelId, std::vector<FactRec>& out);
