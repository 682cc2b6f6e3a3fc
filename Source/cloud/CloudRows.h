#pragma once

#include "cloud/Cloud.h"

#include <cstdint>
#include <string>
#include <vector>

class Record;
class String;
class Table;

namespace CloudRows {

// Decodes a row as stored, deleted and "D" rows included, without the
// transform GetRecord applies; false for an empty slot or a bad blob.
bool ReadStored(Table& table, int index, Record& record);

// One record entry of an upload group: id, colon, [values, geometry], each
// a JSON string written as String::AppendJson writes it.
void AppendEntry(String& group, const char* id, const String& values, const String& geometry);

// The RVID compared ignoring case: the folded text.
std::string FoldId(const char* id);

} // namespace CloudRows

namespace Cloud {

// The live slots of a table by folded RVID, so that a lookup gives the first
// equal slot as a scan from the start would. The folded ids sit end to end
// in one text and are chained from a power-of-two bucket table by hash: a
// build makes no allocation per row, a lookup compares bytes in place.
struct IdIndex {
public:
    void Build(Table& table, int idField);
    int Find(const char* id) const;
    void Add(const char* id, int slot);
    void Remove(const char* id, int slot);

private:
    struct Entry {
        uint32_t hash;
        uint32_t offset; // of the folded id in m_texts, which ends it with a 0
        int32_t slot;    // -1 once removed
        int32_t next;    // the next entry of the bucket, -1 at the end
    };
    // Folds id into m_fold and answers its hash.
    uint32_t Fold(const char* id) const;
    bool Matches(const Entry& e, uint32_t hash) const;
    void Insert(uint32_t hash, uint32_t offset, int slot);
    void Grow();

    std::vector<Entry> m_entries;
    std::vector<int32_t> m_buckets;
    std::string m_texts;
    mutable std::string m_fold;
};

} // namespace Cloud
