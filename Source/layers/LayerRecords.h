#pragma once

#include "foundation/String.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Layer;
class LayerVector;

// The definition of one attribute field as the project file carries it; a
// reload keeps these on top of what the layer's file gives.
struct LayerField {
    bool CodeMultiSelect = false;
    bool Required = false;
    bool Hidden = false;
    bool ReadOnly = false;
    bool Searchable = true;
    bool Encoded = false;
    String Name;
    String Alias;
    String Description;
    String VisibilityExpr;
    int32_t Type = 0; // a value type; fields use 3..17
    String Default;
    String Calculate;
    String Verify;
    String Codes;
    String Group;
    String Aggregate;
    int32_t Width = 10;
    int32_t Decimals = 0;
    int32_t Icon = 0;
    int32_t GroupIcon = 1000;

    // Copies every member, texts by value.
    void Assign(const LayerField& other) { *this = other; }
};

// A relation of a layer to a join layer: this layer's Field matches the
// join layer's JoinField; JoinLayer holds the join layer's ID.
struct LayerRelation {
    String Name;
    String Field;
    String JoinLayer;
    String JoinField;
    bool CaseSensitive = false;
};

// A named expression kept with a layer.
struct SavedExpression {
    String Name;
    String Expr;
    String Params;
};

// One result of an info or find query.
struct InfoHit {
    Layer* layer = nullptr; // not owned; a raster hit carries its pixel column and row in record and marker
    int32_t record = 0; // the record's position in the layer's table
    int32_t marker = 0; // the find query sets -1
    String text;
};

// An info query that only a server answers: made on the interface thread,
// sent on a worker, and turned into a hit back on the interface thread if
// the layer still exists then.
struct InfoAsk {
    Layer* layer = nullptr; // not owned
    std::weak_ptr<int> alive; // expires with the layer
    String url;
    String user;
    String password;
    String answer;
    bool answered = false; // a whole answer with a success status
};

// Sends the ask (any thread); a set stop ends the transfer.
bool SendInfoAsk(InfoAsk& ask, const std::atomic<bool>* stop);
