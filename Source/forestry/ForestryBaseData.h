#pragma once

#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One data row of a section of "ForestryData/ForestryBaseData.txt".
struct ForestryBaseItem {
    String name; // first field
    String group; // the group heading in force, empty before the first
    int code = 0; // second field
    String text; // third field
};

// Reads the rows of the first section named section (the head "#" + name,
// ignoring case) of a base data file, appending them in file order. False
// when the file cannot be opened; true, with no rows, when the section is
// missing. The message for a missing file is the caller's.
bool ReadBaseDataSection(const char* path, const char* section, std::vector<ForestryBaseItem>& items);
// One data row (without its leading tab) split into its fields; a field the
// row lacks gives 0 or the empty text.
void ParseBaseDataRow(const char* row, ForestryBaseItem& item);

// The program-wide cost types: income (sign +1) or outgo (-1) by name.
class ForestryCodeList {
public:
    struct Entry {
        String name;
        String group;
        int sign = -1;
    };

    // False (the entry dropped) when the list cannot grow.
    static bool Add(const char* name, const char* group, int sign);
    // The first entry whose name equals name byte for byte; none when absent.
    static const Entry* Find(const char* name);
    static void Clear();
    static size_t Count();
    static const Entry& At(size_t index);
    // Changes whenever the list does: sums kept from it know when to redo.
    static uint64_t Version();
};
