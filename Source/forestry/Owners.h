#pragma once

#include "foundation/String.h"

#include <vector>

class Table;

// One owner of a land parcel with the share written as a fraction.
struct ForestryTextItem {
    String name;
    String second;
    String third;
    int numerator = 0;
    int denominator = 0;
};

// The owners whose fields 5 and 6, joined by a blank, equal key byte for
// byte: names from fields 1 to 3, the share from fields 7 and 8. Rows that
// cannot be read, and fields a row lacks, count as empty. out is refilled.
void CollectOwners(Table& ownerTable, const char* key, std::vector<ForestryTextItem>& out);

// An owner's part of the balance: (numerator / denominator) x landValue x
// balance / landValue. False (no amount) for a denominator or land value of
// 0 and for a result that is not a finite number.
bool OwnerShareAmount(int numerator, int denominator, double landValue, double balance, double& amount);

// Every owner's amount in cents (decimals places), in the owners' order; a
// share without an amount (see OwnerShareAmount) is false in has. When the
// shares with an amount make up the whole parcel, the cents are given out by
// largest remainder, so the amounts sum to the balance exactly.
void OwnerShareAmounts(const std::vector<ForestryTextItem>& owners, double landValue, double balance,
    int decimals, std::vector<double>& amounts, std::vector<bool>& has);
