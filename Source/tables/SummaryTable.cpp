#include "tables/SummaryTable.h"

#include "features/Table.h"
#include "formats/vector/VectorText.h"
#include "foundation/LogWriter.h"
#include "layers/LayerType.h"
#include "ui/input/InputManager.h"

#include <string>

SummaryTable::SummaryTable() = default;
SummaryTable::~SummaryTable() = default;

bool SummaryTable::Summarize(LayerVector& layer, const char* folder)
{
    Table& source = layer.table;
    if (columnField >= 0 && measures.GetCount() > 0
        && (measures[0].field < 0 || measures[0].field >= source.GetFieldCount()))
        return false;
    if (!result)
        result = std::make_unique<VectorText>(TypeTableTxt);
    std::string path = std::string(folder ? folder : "") + "result.txt";
    result->Source.SetText(path.c_str());
    if (columnField >= 0) {
        SummaryColumn m;
        m.field = -1;
        m.aggregation = SummarySum;
        if (measures.GetCount() > 0)
            m = measures[0];
        return source.Summarize2d(rowField, columnField, m.field, m.aggregation, m.decimals, result->table);
    }
    if (rowField < 0)
        return true;
    Array<SummaryColumn> live;
    for (int k = 0; k < measures.GetCount(); ++k) {
        if (measures[k].field >= 0 && measures[k].field < source.GetFieldCount())
            live.Add(measures[k]);
    }
    return source.Summarize(rowField, live, result->table);
}

bool SummaryTable::Export(const LayerVector& layer, String& path)
{
    path.Set("");
    if (!result || result->table.GetRecordCount() == 0)
        return false;
    String base(layer.Name.GetText());
    if (base.IsEmpty()) {
        LogMessage(LogWarning, "Name is empty!", "");
        return false;
    }
    // Layer names come from shared projects: only the safe form reaches the disk.
    base.MakeSafeName();
    std::string source = result->Source.GetText() ? result->Source.GetText() : "";
    const size_t slash = source.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    String prefixed((std::string("Sum_Export_") + base.GetText()).c_str());
    String name;
    if (!NewDocName::GetNewFileName(folder.c_str(), ".txt", prefixed, name))
        return false;
    std::string target = folder + name.GetText();
    result->Source.SetText(target.c_str());
    if (!result->Save())
        return false;
    path.Set(target.c_str());
    LogMessage(LogInformation, "File is saved successfully!", target.c_str());
    return true;
}
