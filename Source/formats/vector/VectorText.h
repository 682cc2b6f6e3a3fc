#pragma once

#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The text file as the layer last read or wrote it.
struct TextState {
    bool known = false;
    std::string path;
    int64_t length = 0;
};

// A delimited text table: tab-separated (".txt", 26), ";"-separated with
// Excel quoting (".csv", 27) or a tab-separated coordinate list (".crd",
// 28). The layer's Source names the file. Every column reads as String,
// but a coordinate list's PONT_ID (Int) and PosX/PosY/PosZ (Real), which
// become the point of each row and the table's X/Y/Z fields. The first line
// names the fields when CsvHasHeader is on (always in a coordinate list).
// Rows starting with "*" are voided rows and are skipped. A record's stored
// position is the byte offset of its row. Texts are in the layer's code
// page; 1200 files are UTF-16 with their mark.
class VectorText : public LayerVector {
public:
    // typeCode: TypeTableTxt, TypeTableCsv or TypeTableCrd.
    explicit VectorText(int typeCode);

    bool Open() override;
    bool Load(const double* extent) override;
    // The coordinate-list form when Source holds ".crd", else delimited
    // text. The whole file is written (through a temporary file, the old
    // one kept as a backup) when it is missing, the fields changed, another
    // table is given or (for delimited text, not for a coordinate list)
    // ShpFullSave is on; otherwise new records are appended and, in a
    // coordinate list, "*" goes over the stored rows of deleted and changed
    // records and the changed ones are appended too. Delimited text with
    // deleted or changed rows is written whole, the untouched rows first.
    // Values by their text with "." decimals.
    bool Save(Table* other = nullptr) override;
    // The coordinate list: PONT_ID, PosX, PosY, PosZ, then the other
    // fields; a row per point, numbered from 1 (an update continues after
    // the highest number the last load read), coordinates "%.12g".
    bool SaveCrd(Table* other = nullptr);

    // Registers "TableTxt", "TableCsv" and "TableCrd" in the layer factory.
    static void Register();

    char delimiter;
    bool quoted; // Excel quoting
    int64_t highestPoint = 0;
    TextState state;

protected:
    bool WriteText(Table* other, bool crd, bool aliases, bool commaDecimals);

private:
    std::string RowText(Record& record, const Table& source, bool crd, int number, const Point* point,
        bool commaDecimals);
};

// The text export: always the whole file, field aliases as column names
// with CsvExportWithAlias and "," decimals with CsvExportDecimalsWithComma.
class ExportText final : public VectorText {
public:
    explicit ExportText(int typeCode);
    bool Save(Table* other = nullptr) override;
};

// Splits delimited text into rows of cells; with quoted, double-quoted cells
// may hold the delimiter, line breaks and doubled quotes. offsets, when
// given, gets the byte offset where each row starts.
void SplitDelimited(const std::string& text, char delimiter, bool quoted,
    std::vector<std::vector<std::string>>& rows, std::vector<size_t>* offsets = nullptr);
