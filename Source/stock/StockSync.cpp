#include "stock/StockSync.h"

#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "stock/StockServer.h"

#include <dirent.h>

namespace Stock {

namespace {

bool EnsureFolder(const String& path)
{
    return FileExists(path.GetText()) == 2 || CreateFolders(path.GetText()) >= 0;
}

} // namespace

bool HasBaseDataFiles(const StockData& data)
{
    static const char* const kNeeded[] = {"stores.tab", "species.tab", "products.tab", "partners.tab"};
    bool found[4] = {};
    DIR* dir = data.folder.IsEmpty() ? nullptr : opendir(data.folder.GetText());
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir)) {
        for (int i = 0; i < 4; ++i)
            if (CompareText(entry->d_name, kNeeded[i], false) == 0)
                found[i] = true;
    }
    closedir(dir);
    return found[0] && found[1] && found[2] && found[3];
}

bool LoadBaseData(StockData& data, bool refresh)
{
    if (data.folder.IsEmpty())
        return false;
    if (!refresh)
        return LoadBaseDataFiles(data);
    if (!StockServer::Online() && !HasBaseDataFiles(data))
        return false;
    for (int kind : {kSpecies, kProducts, kStores, kPartners, kJobSheets}) {
        Table table;
        PrepareBaseDataTable(table, kind);
        if (StockServer::GetBaseData(table, kind) != 1)
            return false;
        String path(data.folder.GetText());
        path.Append(BaseDataFile(kind));
        VectorMapTab layer(TypeTableTab);
        layer.Source.SetText(path.GetText());
        if (!layer.Save(&table))
            return false;
        if (!FillBaseData(data, kind, table))
            return false;
    }
    return true;
}

bool PrepareFolder(StockData& data, const char* dataRoot)
{
    String folder(dataRoot ? dataRoot : "");
    if (folder.IsEmpty())
        return false;
    if (folder[folder.GetLength() - 1] != '/')
        folder.AppendChar('/');
    folder.Append("ForestryData/");
    if (!EnsureFolder(folder))
        return false;
    folder.Append("Stock/");
    if (!EnsureFolder(folder))
        return false;
    data.folder = folder;
    return true;
}

bool RefreshBaseData(StockData& data)
{
    if (!LoadBaseData(data, true))
        return false;
    LogMessage(LogInformation, "Refreshing of basedata is succeeded!", nullptr);
    return true;
}

bool UploadMovements(StockData& data)
{
    if (!StockServer::Online()) {
        LogMessage(LogWarning, "Please check your internet connection!", nullptr);
        return false;
    }
    if (StockServer::CheckLogin() != 1) {
        LogMessage(LogWarning, "Please check your login data!", nullptr);
        return false;
    }
    int sent = 0;
    bool kept = true;
    String body;
    for (int i = data.movements.GetCount() - 1; i >= 0; --i) {
        if (!Movements2Json(data, body, i) || StockServer::Commit(body) != 1)
            continue;
        // Each accepted movement leaves the tables at once: a death before
        // the next answer must not send it again.
        data.movements.Remove(i, 1);
        ++sent;
        ++data.changes;
        if (!Save(data)) {
            kept = false;
            break;
        }
    }
    if (!kept) {
        LogMessage(LogError, "The stock tables could not be written!",
            "The sent movement is still on this device; the upload stopped so that nothing is sent twice.");
        return false;
    }
    if (sent == 0) {
        LogMessage(LogInformation, "There is nothing to upload!", nullptr);
        return true;
    }
    String detail;
    detail.AppendInt(sent);
    detail.AppendChar(' ');
    detail.Append(Translation::Lookup("stock movement/s"));
    LogMessage(LogInformation, "Uploading succeeded!", detail.GetText());
    return true;
}

} // namespace Stock
