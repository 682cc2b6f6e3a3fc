#pragma once

#include "layers/LayerVector.h"

#include <string>
#include <vector>

// A delimited text table: tab-separated (".txt") or ";"-separated with Excel
// quoting (".csv"). The layer's Source names the file. Every column reads
// as String; the first line names the fields when the CsvHasHeader setting
// is on. Rows starting with "*" are voided rows and are skipped.
class VectorText : public LayerVector {
public:
    // typeCode: TypeTableTxt or TypeTableCsv.
    explicit VectorText(int typeCode);

    bool Open() override;
    bool Load(const double* extent) override;
    // Writes the header line and the rows through a temporary file renamed
    // over the old one; values by their text, "." as decimal separator.
    bool Save(Table* other = nullptr) override;

    // Registers "TableTxt" and "TableCsv" in the layer factory.
    static void Register();

    char delimiter;
    bool quoted; // Excel quoting
};

// Splits delimited text into rows of cells; with quoted, double-quoted cells
// may hold the delimiter, line breaks and doubled quotes.
void SplitDelimited(const std::string& text, char delimiter, bool quoted,
    std::vector<std::vector<std::string>>& rows);
