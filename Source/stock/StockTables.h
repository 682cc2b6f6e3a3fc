#pragma once

#include "stock/StockRecords.h"

#include <vector>

class Table;
class Record;

namespace Stock {

// What the tables fill and read: the module's folder, its lists and the
// change counter that decides whether a save writes.
struct StockData {
    String folder; // ends with "/"; empty refuses every load and save
    Array<MovementHeader> movements;
    Array<CodeItem> species;
    Array<CodeItem> products;
    Array<CodeItem> stores;
    Array<CodeItem> jobSheets;
    Array<Partner> partners;
    int changes = 0;
    // Set once the stored movements were read (or found absent): a save
    // before that would replace movements it never saw.
    bool movementsRead = false;
};

void PrepareHeadersTable(Table& table);
void PrepareItemsTable(Table& table);
void PrepareBaseDataTable(Table& table, int kind);

// toRecord false fills the record from the header, true fills the header.
// columns, when given, keeps where each field was found in the first
// record, for the rows after it of the same table.
void HeaderToRecord(MovementHeader& header, Record& record, bool fromRecord, std::vector<int>* columns = nullptr);
void ItemToRecord(MovementItem& item, Record& record, bool fromRecord, std::vector<int>* columns = nullptr);

bool Load(StockData& data);
bool Save(StockData& data);
// Rebuilds one kind's list from a table read or fetched for it.
bool FillBaseData(StockData& data, int kind, Table& table);
// Reads the five base-data files (no download).
bool LoadBaseDataFiles(StockData& data);

const char* BaseDataFile(int kind);

} // namespace Stock
