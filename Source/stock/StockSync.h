#pragma once

#include "features/Table.h"
#include "stock/StockTables.h"

#include <atomic>

namespace Stock {

// The five base-data lists: with refresh fetched from the service and
// stored as tables, else read from the tables. A failing kind stops the
// run; the kinds before it stay rebuilt.
// A refresh fetches every list before it writes one; a failed answer keeps
// the stored lists, and so does an empty list where a stored one has rows
// (counted in *keptLists).
bool LoadBaseData(StockData& data, bool refresh, int* keptLists = nullptr);
// The refresh in two steps: the requests (any thread; stored says whether
// the folder has the tables, read before), then the writing and the lists
// (interface thread), which also says a failed fetch.
struct FetchedBaseData {
    Table tables[5];
    bool stored = false;
    bool ok = false;
};
// A set stop ends the fetch (not ok) before or during its next request.
bool FetchBaseData(FetchedBaseData& out, const std::atomic<bool>* stop = nullptr);
bool ApplyBaseData(StockData& data, FetchedBaseData& fetched, int* keptLists = nullptr);
// The four tables a movement needs are in the folder (names in any case).
bool HasBaseDataFiles(const StockData& data);
// Makes "ForestryData/Stock/" under the data root (ending in "/") and keeps
// it as the folder; false when it cannot be made.
bool PrepareFolder(StockData& data, const char* dataRoot);
// Sends the closed movements, last to first; the accepted ones leave the list.
// A set stop ends the run before its next request; the rest stay.
bool UploadMovements(StockData& data, const std::atomic<bool>* stop = nullptr);
bool RefreshBaseData(StockData& data);

} // namespace Stock
