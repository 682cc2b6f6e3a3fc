#pragma once

#include "foundation/CoreCodes.h"
#include "foundation/CoreCodes.h"

// The numbers of tool sets, tools, commands and coordinate items, and their
// names as the tool-definition file holds them. One int carries any of them:
// a set 0..8, a tool 0..63, a command 100..178, a coordinate item 200..203.
constexpr int kToolSetCount = 9;
constexpr int kToolCount = 64;
constexpr int kCommandBase = CommandNone;
constexpr int kCommandCount = 79; // the last entry is empty
constexpr int kCoordItemBase = 200;
constexpr int kCoordItemCount = 4;

// Name to number, folding case as String comparisons do; a null or empty
// text, "None" and a name that matches nothing all give the table's
// "not found": 0, 0, 100, 200.
int FindToolSetByName(const char* text);
int FindToolByName(const char* text);
int FindCommandByName(const char* text);
int FindCoordItemByName(const char* text);

// Number to name; an empty text outside the table (the writer's only use).
const char* ToolSetName(int set);
const char* ToolName(int tool);
const char* CommandName(int code);
const char* CoordItemName(int code);
