#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>
#include <mutex>

// One code of a code list.
struct CodeItem {
    int32_t value = 0;
    String valueText; // the value column as written
    String name;
    String label;
    String group; // "[heading]", brackets kept
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    int32_t extra = 0;

    // Sort orders: by value, or by the case-folded value texts.
    static int CompareValue(const CodeItem* a, const CodeItem* b);
    static int CompareText(const CodeItem* a, const CodeItem* b);
};

class CodeList {
public:
    // Parses one code line ("value TAB name" and up to four more columns:
    // "[group]", "0xAARRGGBB" colour, another number, a label) and appends
    // the code. False when the line does not start with a digit after
    // blanks, or when the code cannot be stored.
    bool ParseItemLine(const char* line);

    uint8_t kind = 0; // 1 text list ("$" header), 0 numeric list ("#")
    bool changed = false;
    Array<CodeItem> codes;
};

// A field name bound to a list.
struct CodeNameEntry {
    String name;
    int list = 0;
};

// Code lists from a ".cdt" file: "#" or "$" header lines name the fields a
// list is bound to, digit lines are its codes, everything else is ignored.
// The process keeps one set, GetGlobalEnums(); every load replaces it.
class GlobalEnums {
public:
    // Reads the file into a new set and swaps it in. A file that cannot be
    // opened leaves the lists as they were. A line that cannot be read (a
    // code that cannot be stored, or in a numeric list a value column that
    // is not one whole 32-bit number) is skipped and named in
    // GetLoadMessage() and a warning of the log; the rest of the file is
    // still loaded and the result is false.
    bool Load(const char* path);
    void Clear();
    // Starts a list from a header line ("#" or "$" and field names).
    bool AddHeader(const char* line);
    bool AddItem(int list, int value, const char* valueText, const char* name, const char* label,
        uint32_t colour);
    void Sort();
    // The list bound to a field name, case-insensitively; null when none.
    // Valid until the next load; take GetLock() when another thread may load.
    const CodeList* Find(const char* name) const;

    // The lines the last load skipped, one "line N: text" each; empty when
    // the whole file was read.
    const String& GetLoadMessage() const { return loadMessage; }

    static int CompareNames(const CodeNameEntry* a, const CodeNameEntry* b);
    // Serialises loads with readers of the process's set.
    static std::mutex& GetLock();

    bool building = false;
    Array<CodeList> lists;
    Array<CodeNameEntry> names;
    String loadMessage;
};

GlobalEnums& GetGlobalEnums();
