#include "tables/NamedExpressions.h"

#include "features/Geometry.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/String.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"

#include <string>

namespace {

// "No ...!" for none, "1 <one>" or "<n> <many>".
void TellCount(const LayerVector& layer, int count, const char* none, const char* one, const char* many)
{
    std::string title;
    if (count == 0)
        title = Translation::Lookup(none);
    else
        title = std::to_string(count) + " " + Translation::Lookup(count == 1 ? one : many);
    LogMessage(LogInformation, title.c_str(), layer.Name.GetText());
}

} // namespace

int FindSavedExpression(const LayerVector& layer, const char* name)
{
    const char* wanted = name ? name : "";
    for (int k = 0; k < layer.savedExpressions.GetCount(); ++k) {
        const char* have = layer.savedExpressions[k].Name.GetText();
        if (CompareText(have ? have : "", wanted, false) == 0)
            return k;
    }
    return -1;
}

bool SaveNamedExpression(LayerVector& layer, const char* name, const char* expression)
{
    int found = FindSavedExpression(layer, name);
    if (found >= 0) {
        layer.savedExpressions[found].Expr.Set(expression ? expression : "");
        return true;
    }
    if (!name || !*name || !expression || !*expression)
        return false;
    SavedExpression entry;
    entry.Name.Set(name);
    entry.Expr.Set(expression);
    layer.savedExpressions.Add(entry);
    return true;
}

bool HasSavedExpressions(const LayerVector& layer)
{
    if (layer.savedExpressions.GetCount() > 0)
        return true;
    LogMessage(LogWarning, "No saved expression yet!", layer.Name.GetText());
    return false;
}

bool DeleteSavedExpression(LayerVector& layer, int index)
{
    if (index < 0 || index >= layer.savedExpressions.GetCount()) {
        LogMessage(LogWarning, "Please select an expression!", layer.Name.GetText());
        return false;
    }
    layer.savedExpressions[index] = SavedExpression();
    layer.savedExpressions.Remove(index, 1);
    return true;
}

int ApplyFilterExpression(LayerVector& layer, const char* expression)
{
    const char* text = expression ? expression : "";
    layer.FilterExpr.SetText(text);
    int count = 0;
    // An expression that cannot be evaluated shows every record: the count says so.
    layer.table.FilterExpr(text, count, layer.RecordPolicy.GetInt());
    TellCount(layer, count, "No visible records!", "record is visible", "records are visible");
    GetCore().ScheduleRedraw();
    return count;
}

bool ApplySelectExpression(LayerVector& layer, const char* expression, int& count)
{
    const char* text = expression ? expression : "";
    layer.SelectExpr.SetText(text);
    count = 0;
    if (!layer.table.SelectExpr(text, count))
        return false;
    if (count > 0) {
        BoundingBox box;
        layer.table.GetSelectionExtent(box);
        // Redrawn: the map shows the selection it was moved to.
        GetCore().ZoomTo(box.minX, box.minY, box.maxX, box.maxY, 1);
    }
    TellCount(layer, count, "No selected records!", "record is selected", "records are selected");
    return true;
}
