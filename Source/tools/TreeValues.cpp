#include "tools/TreeValues.h"

#include "features/Record.h"
#include "foundation/String.h"
#include "foundation/Value.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

struct Row {
    int zone;
    char category;
    int c[6];
};

// Zones 1 to 6, categories A to E: c1 c2 c3 | c4 c5 c6.
const Row kCountRows[30] = {
    {1, 'A', {1, 1, 1, 5, 5, 5}}, {1, 'B', {2, 1, 1, 10, 5, 5}}, {1, 'C', {3, 2, 1, 15, 10, 5}},
    {1, 'D', {5, 3, 2, 25, 15, 10}}, {1, 'E', {7, 4, 3, 35, 20, 15}},
    {2, 'A', {1, 1, 1, 5, 5, 5}}, {2, 'B', {1, 1, 1, 5, 5, 5}}, {2, 'C', {2, 1, 1, 10, 5, 5}},
    {2, 'D', {3, 2, 1, 15, 10, 5}}, {2, 'E', {4, 3, 1, 20, 15, 5}},
    {3, 'A', {1, 1, 1, 5, 5, 5}}, {3, 'B', {1, 1, 1, 5, 5, 5}}, {3, 'C', {1, 1, 1, 5, 5, 5}},
    {3, 'D', {2, 1, 1, 10, 5, 5}}, {3, 'E', {3, 1, 1, 15, 5, 5}},
    {4, 'A', {4, 4, 3, 20, 20, 15}}, {4, 'B', {8, 4, 3, 40, 20, 15}}, {4, 'C', {12, 8, 4, 50, 40, 20}},
    {4, 'D', {16, 12, 8, 70, 60, 50}}, {4, 'E', {20, 16, 12, 100, 80, 60}},
    {5, 'A', {3, 3, 3, 15, 15, 15}}, {5, 'B', {5, 3, 3, 25, 15, 15}}, {5, 'C', {12, 4, 4, 50, 20, 20}},
    {5, 'D', {16, 8, 5, 70, 50, 25}}, {5, 'E', {20, 12, 6, 100, 60, 30}},
    {6, 'A', {3, 3, 3, 15, 15, 15}}, {6, 'B', {4, 4, 4, 20, 20, 20}}, {6, 'C', {12, 5, 5, 50, 25, 25}},
    {6, 'D', {16, 5, 5, 60, 25, 25}}, {6, 'E', {20, 5, 5, 90, 30, 25}},
};

// Thousands of forints; the values stand as the register lists them, also
// where a column does not grow with the category.
const Row kValueRows[30] = {
    {1, 'A', {30, 30, 30, 150, 150, 150}}, {1, 'B', {60, 30, 30, 300, 150, 150}},
    {1, 'C', {60, 60, 30, 450, 300, 150}}, {1, 'D', {180, 90, 60, 750, 450, 300}},
    {1, 'E', {350, 120, 90, 1050, 600, 450}},
    {2, 'A', {30, 30, 30, 150, 150, 150}}, {2, 'B', {30, 30, 30, 150, 150, 150}},
    {2, 'C', {60, 30, 30, 300, 150, 150}}, {2, 'D', {90, 60, 30, 450, 300, 150}},
    {2, 'E', {120, 90, 30, 600, 450, 150}},
    {3, 'A', {30, 30, 30, 150, 150, 150}}, {3, 'B', {30, 30, 30, 150, 150, 150}},
    {3, 'C', {30, 30, 30, 150, 150, 150}}, {3, 'D', {60, 30, 30, 300, 150, 150}},
    {3, 'E', {90, 30, 30, 450, 150, 150}},
    {4, 'A', {120, 120, 85, 560, 560, 420}}, {4, 'B', {230, 120, 85, 1120, 560, 420}},
    {4, 'C', {350, 230, 20, 1400, 1120, 560}}, {4, 'D', {450, 60, 40, 1960, 1680, 1400}},
    {4, 'E', {560, 80, 60, 2800, 2240, 1680}},
    {5, 'A', {85, 85, 85, 420, 420, 420}}, {5, 'B', {140, 85, 85, 700, 420, 420}},
    {5, 'C', {350, 120, 120, 1120, 560, 560}}, {5, 'D', {450, 230, 140, 1960, 1400, 700}},
    {5, 'E', {560, 350, 170, 2800, 1680, 840}},
    {6, 'A', {85, 85, 85, 420, 420, 420}}, {6, 'B', {120, 120, 120, 560, 560, 560}},
    {6, 'C', {350, 140, 140, 1120, 700, 700}}, {6, 'D', {450, 140, 140, 1680, 700, 700}},
    {6, 'E', {560, 140, 140, 2520, 840, 700}},
};

const char* const kSpecies[32] = {"Acer campestre", "Acer negundo", "Acer saccharinum",
    "Ailanthus altissima", "Cedrus atlantica", "Cedrus deodara", "Fraxinus americana",
    "Fraxinus pennsylvanica", "Juglans regia", "Paulownia tomentosa", "Platanus acerifolia",
    "Populus alba", "Populus balsamifera", "Populus nigra", "Populus nigra ''Italica''", "Populus sp.",
    "Populus x canadensis", "Populus x canescens", "Robinia pseudoacacia", "Salix alba",
    "Salix alba ''Tristis''", "Salix sp.", "Styphnolobium japonicum", "Tilia americana",
    "Tilia europaea", "Tilia platyphyllos", "Ulmus americana", "Ulmus glabra", "Ulmus laevis",
    "Ulmus minor", "Ulmus pumila", "Ulmus sp."};

Array<TreeRegisterItem> g_countTable;
Array<TreeRegisterItem> g_valueTable;
std::mutex g_tableLock;

bool Fill(Array<TreeRegisterItem>& table, const Row* rows)
{
    table.Clear();
    for (int i = 0; i < 30; ++i) {
        TreeRegisterItem item;
        item.zone = rows[i].zone;
        item.category = rows[i].category;
        for (int c = 0; c < 6; ++c)
            item.c[c] = rows[i].c[c];
        if (!table.Add(item))
            return false;
    }
    return true;
}

const TreeRegisterItem* FindRow(const Array<TreeRegisterItem>& table, int zone, char category)
{
    for (int i = 0; i < table.GetCount(); ++i)
        if (table[i].zone == zone && table[i].category == category)
            return &table[i];
    return nullptr;
}

} // namespace

namespace TreeValues {

bool LoadValueTables()
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_countTable.GetCount() > 0 && g_valueTable.GetCount() > 0)
        return true;
    return Fill(g_countTable, kCountRows) && Fill(g_valueTable, kValueRows);
}

const Array<TreeRegisterItem>& ReplacementCountTable() { return g_countTable; }
const Array<TreeRegisterItem>& ReplacementValueTable() { return g_valueTable; }

int HealthClass(double score)
{
    if (score >= 4)
        return 1;
    if (score >= 2.5)
        return 2;
    return 3;
}

char DiameterCategory(int diameter)
{
    if (diameter < 0)
        return 'E';
    if (diameter < 30)
        return 'A';
    if (diameter < 80)
        return 'B';
    if (diameter < 120)
        return 'C';
    if (diameter < 200)
        return 'D';
    return 'E';
}

TreeValue ComputeTreeValue(int zone, double health, int diameter)
{
    TreeValue out;
    if (zone == 7)
        return out;
    LoadValueTables();
    const int h = HealthClass(health) - 1;
    const char k = DiameterCategory(diameter);
    if (const TreeRegisterItem* row = FindRow(g_countTable, zone, k)) {
        out.pdbe0 = row->c[3 + h];
        out.pdbe1 = row->c[h];
    } else {
        out.pdbe0 = out.pdbe1 = 99999;
    }
    if (const TreeRegisterItem* row = FindRow(g_valueTable, zone, k)) {
        out.pfte0 = row->c[3 + h] * 1000;
        out.pfte1 = row->c[h] * 1000;
    } else {
        out.pfte0 = out.pfte1 = 1;
    }
    return out;
}

bool IsInSpeciesList(const char* species)
{
    if (!species)
        return false;
    for (const char* name : kSpecies)
        if (CompareText(species, name, false) == 0)
            return true;
    return false;
}

EnvValues ComputeEnvValues(int diameter, double height, double health, const char* species)
{
    EnvValues out;
    const bool listed = IsInSpeciesList(species);
    // The divisor is formed in single precision on purpose: the published
    // values were computed that way.
    volatile float divisor = listed ? float(diameter) : float(diameter) / 0.7f;
    const double d = double(divisor);
    double base = 0;
    if (d > 0) {
        const double k = diameter <= 28 ? 0.4 : 0.6;
        // A 64-bit square: diameters beyond 46340 would overflow an int.
        const double square = double(int64_t(diameter) * int64_t(diameter));
        base = square * height * 0.5085229873657227 * k * 1.5964499711990356 / d;
    }
    const double factor = health >= 4 ? 1.0 : health >= 3 ? 0.7 : 0.4;
    out.co2 = factor * base;
    out.o2 = out.co2 * (listed ? 1.2000000476837158 : 1.100000023841858);
    out.leaf = double(diameter) * 27 / 100 * (listed ? 5 : 3);
    return out;
}

double ReadCell(const Record& record, int index, double fallback)
{
    if (index < 0 || index >= record.GetCount())
        return fallback;
    const Value& cell = record.values[index];
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        return cell.GetInt();
    case ValueKind::Real:
        return cell.GetReal();
    default: {
        const char* text = cell.GetText();
        return text ? TextToReal(text) : 0.0;
    }
    }
}

bool WriteCell(Record& record, int index, double v)
{
    if (index < 0 || index >= record.GetCount())
        return false;
    Value& cell = record.values[index];
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        cell.SetInt(TruncateToInt(v));
        break;
    case ValueKind::Real:
        cell.SetReal(v);
        break;
    default: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.12g", v);
        cell.SetText(buffer);
        break;
    }
    }
    return true;
}

} // namespace TreeValues

bool TreeValueCalc::CalcTreeValue(int zone, Record& tree) const
{
    const double health = TreeValues::ReadCell(tree, healthField, 0.0);
    // The health class of a field outside the record is 3, as a score of 0 gives.
    const int diameter = TruncateToInt(TreeValues::ReadCell(tree, diamField, 0.0));
    const TreeValues::TreeValue v = TreeValues::ComputeTreeValue(zone, health, diameter);
    return TreeValues::WriteCell(tree, out[0], v.pdbe0) && TreeValues::WriteCell(tree, out[1], v.pdbe1)
        && TreeValues::WriteCell(tree, out[2], v.pfte0) && TreeValues::WriteCell(tree, out[3], v.pfte1);
}

bool TreeValueCalc::CalcEnvValues(Record& tree) const
{
    double height = TreeValues::ReadCell(tree, heightField, 0.0);
    if (!std::isfinite(height))
        height = 0; // a broken height must not store NaN in the layer
    const double health = TreeValues::ReadCell(tree, healthField, 0.0);
    const double rawDiameter = TreeValues::ReadCell(tree, diamField, 0.0);
    const int diameter = TruncateToInt(rawDiameter);
    const char* species = nullptr;
    if (out[3] >= 0 && out[3] < tree.GetCount())
        species = tree.values[out[3]].GetText();
    TreeValues::EnvValues v = TreeValues::ComputeEnvValues(diameter, height, health, species);
    return TreeValues::WriteCell(tree, out[0], v.co2) && TreeValues::WriteCell(tree, out[1], v.o2)
        && TreeValues::WriteCell(tree, out[2], v.leaf);
}
