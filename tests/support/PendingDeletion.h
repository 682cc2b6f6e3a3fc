#pragma once

#include "features/Table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Makes row of a table that tracks cloud actions (given one 1 wide when it
// has none) wait for its cloud deletion, as a user's deletion leaves it.
// Answers the actions a user's rewrite of every row should leave: the row
// "D", every other "U"; empty when the row could not be deleted.
inline std::vector<std::string> WithPendingDeletion(Table& table, int row)
{
    if (table.actionField < 0 && !table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false)) {
        ADD_FAILURE() << "no action field";
        return {};
    }
    if (!table.DeleteRecord(row, WriteAction)) {
        ADD_FAILURE() << "row " << row << " not deleted";
        return {};
    }
    std::vector<std::string> actions(size_t(table.GetRecordCount()), "U");
    actions[size_t(row)] = "D";
    return actions;
}
