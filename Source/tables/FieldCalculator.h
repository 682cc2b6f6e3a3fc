#pragma once

// The field calculator's choices and its finishing step.

#include "foundation/String.h"
#include "layers/FieldCalc.h"

#include <vector>

class LayerVector;
class Table;

struct FieldChoice {
    int field = -1; // -1 for "<None>"
    String name;
};

// "<None>" then every field of the table; a cloud layer leaves its system
// fields out.
std::vector<FieldChoice> CalculatorFields(const LayerVector& layer);

// Remembers the name of field (or none when out of range) for the next
// opening of the calculator on the layer.
void RememberCalculatorField(LayerVector& layer, int field);
// The index of the remembered field, -1 when none.
int RememberedCalculatorField(const LayerVector& layer);

// Starts a run of the calculator on the layer (see RunFieldCalc). While
// another run is going this one is refused with a warning: no job
// continues with another's count.
FieldCalcStart StartCalculatorRun(LayerVector& layer, int field, const char* expression, bool selectedOnly,
    FieldCalcFinisher& finisher);

// Saves a layer the calculator changed through the cloud-aware layer save.
// A save that meets a worker's busy flag waits for it; still held, nothing
// is saved, the records stay marked and a warning says so. False when not
// saved.
bool SaveCalculatedLayer(LayerVector& layer);

// Saves a run that changed records through the cloud-aware layer save and
// tells the user: the count stored, then what was refused (see
// ReportCalculationRefusals), then what the save said. False when nothing
// changed or the save failed (the run's count is then 0). A save that meets
// a worker's busy flag waits for it; still held, nothing is saved, the
// records stay marked and a warning says so.
bool FinishCalculatorRun(FieldCalcJob& job);

// Tells the user how many records kept their value because the field could
// not keep the calculated one; nothing when there were none.
void ReportRefusedValues(int refused, const char* fieldName);
// The same for each field of table by its index in counts (the calculated
// dependents of a calculation), or in records (lists of the records of
// each field, as a recalculation gives them).
void ReportRefusedFields(const Table& table, const std::vector<int>& counts);
void ReportRefusedFields(const Table& table, const std::vector<std::vector<int>>& records);
// What a calculation of field refused: the field's own records, then each
// calculated dependent's. Said after the run's count, so that the message
// card, which shows the newest message, shows a refusal rather than the count.
void ReportCalculationRefusals(const Table& table, int field, int refused, const std::vector<int>& dependentsRefused);
