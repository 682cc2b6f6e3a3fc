#pragma once

#include "features/Record.h"

// How the statistics, summaries and copies read one cell of a row.

// Integer kinds converted, real kinds as they are, text kinds read as the
// number they begin with; 0 when the row has no such cell.
inline double ReadCellNumber(const Record& record, int index)
{
    return index >= 0 && index < record.GetCount() ? record.values[index].GetReal() : 0.0;
}

// The text form; null when absent or when the row has no such cell.
inline const char* ReadCellText(const Record& record, int index)
{
    return index >= 0 && index < record.GetCount() ? record.values[index].GetText() : nullptr;
}
