#pragma once

#include "cloud/Cloud.h"

#include <string>
#include <unordered_map>
#include <vector>

class Record;
class Table;

namespace CloudRows {

// Decodes a row as stored, deleted and "D" rows included, without the
// transform GetRecord applies; false for an empty slot or a bad blob.
bool ReadStored(Table& table, int index, Record& record);

// The RVID compared ignoring case: the folded text.
std::string FoldId(const char* id);

} // namespace CloudRows

namespace Cloud {

// The live slots of a table by folded RVID, in slot order, so that a lookup
// gives the first equal slot as a scan from the start would.
struct IdIndex {
    void Build(Table& table, int idField);
    int Find(const char* id) const;
    void Add(const char* id, int slot);
    void Remove(const char* id, int slot);

    // The first slot of each id; later slots of an id only when it repeats.
    std::unordered_map<std::string, int> first;
    std::unordered_map<std::string, std::vector<int>> later;
};

} // namespace Cloud
