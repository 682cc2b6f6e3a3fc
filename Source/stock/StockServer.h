#pragma once

#include "stock/StockTables.h"

#include <atomic>

class Table;

namespace Stock {

// What an exchange with the wood-stock service came to.
enum class StockReply {
    Done, // accepted, or the rows read
    SignInRefused, // the login before an upload failed: nothing was sent
    Refused, // the service answered without success
    Damaged, // the reply was cut short or malformed (or its rows not kept)
    NoAnswer, // no account, a refused address, or no reply of the service
};

// The wood-stock web service. Every call reads the settings afresh and
// blocks until the service answered or the HTTP time-outs ran out.
class StockServer {
public:
    // The cloud service's time request answered.
    static bool Online();
    // A set cancel ends the request at once (NoAnswer).
    static StockReply CheckLogin(const std::atomic<bool>* cancel = nullptr);
    // The table keeps the rows read before a failure.
    static StockReply GetBaseData(Table& table, int kind, const std::atomic<bool>* cancel = nullptr);
    // Done only when the service took the movement. The cancel ends the
    // login before it; the movement's own request, once sent, runs to its
    // answer, so that one the service took is not given up.
    static StockReply Commit(const String& body, const std::atomic<bool>* cancel = nullptr);
};

// The upload body of the closed movement at index; false (out untouched)
// for any other state or index.
bool Movements2Json(const StockData& data, String& out, int index);

} // namespace Stock
