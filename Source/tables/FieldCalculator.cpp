#include "tables/FieldCalculator.h"

#include "cloud/Cloud.h"
#include "cloud/EditSave.h"
#include "features/Record.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"

#include <string>

std::vector<FieldChoice> CalculatorFields(const LayerVector& layer)
{
    std::vector<FieldChoice> out;
    out.push_back({-1, String(Translation::Lookup("<None>"))});
    bool cloud = layer.LastRefreshTime.GetReal() != 0;
    for (int k = 0; k < layer.table.GetFieldCount(); ++k) {
        const char* name = layer.table.fields[k]->Name.GetText();
        if (cloud && IsCloudSystemField(name))
            continue;
        out.push_back({k, String(name)});
    }
    return out;
}

void RememberCalculatorField(LayerVector& layer, int field)
{
    if (field >= 0 && field < layer.table.GetFieldCount())
        layer.calcField.Set(layer.table.fields[field]->Name.GetText());
    else
        layer.calcField.Set("");
}

int RememberedCalculatorField(const LayerVector& layer)
{
    const char* name = layer.calcField.GetText();
    return name && *name ? layer.table.FindField(name) : -1;
}

FieldCalcStart StartCalculatorRun(LayerVector& layer, int field, const char* expression, bool selectedOnly,
    FieldCalcFinisher& finisher)
{
    if (IsFieldCalcRunning()) {
        LogMessage(LogWarning, "A field calculation is running!", layer.Name.GetText());
        return FieldCalcStart::Refused;
    }
    auto* job = new FieldCalcJob;
    job->layer = &layer;
    job->field = field;
    job->expression.Set(expression ? expression : "");
    job->selectedOnly = selectedOnly;
    return RunFieldCalc(job, finisher);
}

bool SaveCalculatedLayer(LayerVector& layer)
{
    return Saved(SaveEditedLayer(layer));
}

void ReportRefusedValues(int refused, const char* fieldName)
{
    if (refused <= 0)
        return;
    std::string title = std::to_string(refused) + " - " + Translation::Lookup("records could not take the value");
    std::string detail = Translation::Lookup("The value does not fit the field");
    detail += ": ";
    detail += fieldName ? fieldName : "";
    LogMessage(LogWarning, title.c_str(), detail.c_str());
}

void ReportRefusedFields(const Table& table, const std::vector<int>& counts)
{
    for (size_t d = 0; d < counts.size() && int(d) < table.GetFieldCount(); ++d)
        ReportRefusedValues(counts[d], table.fields[int(d)]->Name.GetText());
}

void ReportRefusedFields(const Table& table, const std::vector<std::vector<int>>& records)
{
    for (size_t d = 0; d < records.size() && int(d) < table.GetFieldCount(); ++d)
        ReportRefusedValues(int(records[d].size()), table.fields[int(d)]->Name.GetText());
}

void ReportCalculationRefusals(const Table& table, int field, int refused, const std::vector<int>& dependentsRefused)
{
    if (field >= 0 && field < table.GetFieldCount())
        ReportRefusedValues(refused, table.fields[field]->Name.GetText());
    ReportRefusedFields(table, dependentsRefused);
}

bool FinishCalculatorRun(FieldCalcJob& job)
{
    if (!job.layer)
        return false;
    LayerVector& layer = *job.layer;
    const Table& table = layer.table;
    // The count is told once it is stored; what the save says (that it
    // failed), and what completions run while it waits for the busy flag
    // say, comes after the refusals, as in the column menu, so that a failed
    // save's card is the one seen.
    HeldMessages saving;
    bool saved = false;
    if (job.changed != 0) {
        MessageHold hold(saving);
        saved = SaveCalculatedLayer(layer);
    }
    if (!saved) {
        job.changed = 0;
    } else {
        std::string title = std::to_string(job.changed) + " - " + Translation::Lookup("records have been modified");
        std::string detail = Translation::Lookup("Modified field");
        detail += ": ";
        if (job.field >= 0 && job.field < table.GetFieldCount())
            detail += table.fields[job.field]->Name.GetText();
        LogMessage(LogInformation, title.c_str(), detail.c_str());
    }
    ReportCalculationRefusals(table, job.field, job.refused, job.dependentsRefused);
    saving.Show();
    if (saved)
        GetCore().ScheduleRedraw();
    return saved;
}
