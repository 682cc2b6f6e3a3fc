#pragma once

#include "features/Record.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Table;

// The rows of a table by their value of one field, as the related-records
// query matches them: by the field's kind, text case-blind unless asked
// otherwise. Only rows GetCells reads (neither deleted, filtered nor waiting
// for a cloud deletion) are in, each list in row order. Table::GetKeyRows
// keeps one while the rows stay as they were, so that looking up record
// after record of a large table costs no scan.
class TableKeys {
public:
    TableKeys(Table& table, int field, bool caseSensitive);
    TableKeys(const TableKeys&) = delete;
    TableKeys& operator=(const TableKeys&) = delete;

    // The rows holding the value, null when none.
    const std::vector<int>* Find(const Property& value) const;

    // Whether the table is as it was built from, and whether it is the one
    // asked for besides.
    bool Fresh(const Table& table) const;
    bool Serves(const Table& table, int field, bool caseSensitive) const;

private:
    // Byte-wise folded as the case-blind comparison folds; an empty text
    // matches only an empty one.
    std::string TextKey(const char* text) const;

    int m_field = -1;
    bool m_caseSensitive = false;
    // The table's state it was built from.
    uint32_t m_version = 0;
    int m_records = 0;
    int m_fields = 0;
    ValueKind m_kind = ValueKind::Text;
    std::unordered_map<int, std::vector<int>> m_ints;
    std::unordered_map<double, std::vector<int>> m_reals;
    std::unordered_map<std::string, std::vector<int>> m_texts;
};
