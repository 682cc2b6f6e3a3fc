#include "features/TableKeys.h"

#include "features/Table.h"
#include "foundation/String.h"

#include <memory>
#include <vector>

TableKeys::TableKeys(Table& table, int field, bool caseSensitive)
    : m_field(field)
    , m_caseSensitive(caseSensitive)
    , m_version(table.GetRowsVersion())
    , m_records(table.GetRecordCount())
    , m_fields(table.GetFieldCount())
{
    Record cells;
    if (!table.Populate(cells) || field < 0 || field >= cells.GetCount())
        return;
    m_kind = cells.values[field].GetKind();
    std::vector<uint8_t> wanted(size_t(cells.GetCount()), 0);
    wanted[size_t(field)] = 1;
    table.MarkOwnCells(wanted.data(), cells.GetCount());
    for (int i = 0; i < m_records; ++i) {
        if (!table.GetCells(i, cells, wanted.data()))
            continue;
        const Property& w = cells.values[field];
        switch (m_kind) {
        case ValueKind::Integer:
            m_ints[w.GetInt()].push_back(i);
            break;
        case ValueKind::Real:
            m_reals[w.GetReal()].push_back(i);
            break;
        case ValueKind::Text:
            m_texts[TextKey(w.GetText())].push_back(i);
            break;
        }
    }
}

const std::vector<int>* TableKeys::Find(const Property& value) const
{
    switch (m_kind) {
    case ValueKind::Integer: {
        auto it = m_ints.find(value.GetInt());
        return it == m_ints.end() ? nullptr : &it->second;
    }
    case ValueKind::Real: {
        auto it = m_reals.find(value.GetReal());
        return it == m_reals.end() ? nullptr : &it->second;
    }
    case ValueKind::Text: {
        auto it = m_texts.find(TextKey(value.GetText()));
        return it == m_texts.end() ? nullptr : &it->second;
    }
    }
    return nullptr;
}

bool TableKeys::Fresh(const Table& table) const
{
    // Every change of the rows or the fields moves the version; the counts
    // guard against a change that forgot to.
    return table.GetRowsVersion() == m_version && table.GetRecordCount() == m_records
        && table.GetFieldCount() == m_fields;
}

bool TableKeys::Serves(const Table& table, int field, bool caseSensitive) const
{
    return field == m_field && caseSensitive == m_caseSensitive && Fresh(table);
}

std::string TableKeys::TextKey(const char* text) const
{
    std::string key = text ? text : "";
    if (!m_caseSensitive) {
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = char(Utf8UpperAt(text, text + i));
    }
    return key;
}

const TableKeys* Table::GetKeyRows(int field, bool caseSensitive)
{
    // A busy table reads no row: what it would give now is not its rows.
    if (busy)
        return nullptr;
    for (const std::unique_ptr<TableKeys>& keys : m_keys) {
        if (keys->Serves(*this, field, caseSensitive))
            return keys.get();
    }
    // The others were built before a change: nobody may use them since.
    std::erase_if(m_keys, [this](const std::unique_ptr<TableKeys>& keys) { return !keys->Fresh(*this); });
    m_keys.push_back(std::make_unique<TableKeys>(*this, field, caseSensitive));
    return m_keys.back().get();
}
