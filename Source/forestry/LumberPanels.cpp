// The lumber records of a parcel: the file, the record list, the record
// panel with its tabs, the item panel and the diameter table.
#include "forestry/Forestry.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"

std::string Forestry::LumberRecPath(const char* parcelId) const
{
    return std::string(DataRoot.GetText()) + "ForestryData/LumberRec/" + (parcelId ? parcelId : "");
}

bool Forestry::LoadLumberRecTable()
{
    CallTrace trace("Forestry::LoadLumberRecTable");
    lumberRecs.clear();
    if (lumberParcel.IsEmpty())
        return false;
    return ReadLumberRecFile(LumberRecPath(lumberParcel.GetText()).c_str(), lumberParcel.GetText(), lumberRecs);
}

bool Forestry::SaveLumberRecTable()
{
    CallTrace trace("Forestry::SaveLumberRecTable");
    const std::string folder = std::string(DataRoot.GetText()) + "ForestryData/LumberRec/";
    const bool saved = !lumberParcel.IsEmpty()
        && (FileExists(folder.c_str()) == 2 || CreateFolders(folder.c_str()) >= 0)
        && WriteLumberRecFile(LumberRecPath(lumberParcel.GetText()).c_str(), lumberRecs);
    if (!saved)
        LogMessage(LogError, "Save failed!", nullptr);
    return saved;
}
