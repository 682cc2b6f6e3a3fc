#pragma once

#include "stock/StockTables.h"

class Table;

namespace Stock {

// The wood-stock web service. Every call reads the settings afresh and
// blocks until the service answered or the HTTP time-outs ran out.
class StockServer {
public:
    // The cloud service's time request answered.
    static bool Online();
    // 1 accepted, -1 anything else.
    static int CheckLogin();
    // 1 rows read, 0 the service denied or the reply was malformed, -1 no
    // usable reply; the table keeps the rows read before a failure.
    static int GetBaseData(Table& table, int kind);
    // 1 accepted, 0 login refused (nothing sent), -1 sent but not accepted.
    static int Commit(const String& body);
};

// The upload body of the closed movement at index; false (out untouched)
// for any other state or index.
bool Movements2Json(const StockData& data, String& out, int index);

} // namespace Stock
