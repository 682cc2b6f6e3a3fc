#pragma once

#include "features/GeometryTestUtil.h"
#include "features/Table.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

// Appends a row whose cells take the texts in field order (null: no value)
// and ORs extra flags into its slot.
inline void AddTextRow(Table& table, std::initializer_list<const char*> cells, int flags = 0)
{
    Record r;
    ASSERT_TRUE(table.Populate(r));
    int k = 0;
    for (const char* text : cells) {
        if (text)
            r.SetText(k, text);
        else
            SetCellNull(r.values[k]);
        ++k;
    }
    r.geometry = MakeGeometry(GeometryPoint, {{{double(table.GetRecordCount()), 1.0}}});
    r.recordNumber = table.GetRecordCount() + 1;
    ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    table.slots[table.GetRecordCount() - 1].flags |= uint16_t(flags);
}

// Every readable row as its cell texts joined by "|" (null as "null").
inline std::vector<std::string> RowTexts(Table& table)
{
    std::vector<std::string> out;
    Record r;
    EXPECT_TRUE(table.Populate(r));
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, r, true, nullptr))
            continue;
        std::string row;
        for (int k = 0; k < r.GetCount(); ++k) {
            const char* t = r.GetText(k);
            row += std::string(k ? "|" : "") + (t ? t : "null");
        }
        out.push_back(row);
    }
    return out;
}

inline std::vector<std::string> FieldNames(const Table& table)
{
    std::vector<std::string> out;
    for (const Field* field : table.fields)
        out.push_back(field->Name.GetText());
    return out;
}
