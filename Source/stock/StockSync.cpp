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

namespace {
const int kKinds[] = {kSpecies, kProducts, kStores, kPartners, kJobSheets};
} // namespace

bool FetchBaseData(FetchedBaseData& out, const std::atomic<bool>* stop)
{
    out.ok = false;
    for (int k = 0; k < 5; ++k) {
        if (stop && stop->load())
            return false;
        PrepareBaseDataTable(out.tables[k], kKinds[k]);
        if (StockServer::GetBaseData(out.tables[k], kKinds[k], stop) != StockReply::Done)
            return false;
    }
    out.ok = true;
    return true;
}

bool ApplyBaseData(StockData& data, FetchedBaseData& fetched, int* keptLists)
{
    if (!fetched.ok) {
        LogMessage(LogError, "The base data could not be refreshed!",
            fetched.stored ? "The wood-stock service did not answer in full; the stored lists are kept."
                           : "The wood-stock service did not answer in full.");
        if (fetched.stored)
            LoadBaseDataFiles(data);
        return false;
    }
    // An empty list does not replace a stored one that has rows: a service
    // without rows is far likelier a fault than a yard with no species.
    StockData old;
    old.folder = data.folder;
    const bool haveOld = HasBaseDataFiles(data) && LoadBaseDataFiles(old);
    auto oldCount = [&old](int kind) {
        switch (kind) {
        case kSpecies: return old.species.GetCount();
        case kProducts: return old.products.GetCount();
        case kStores: return old.stores.GetCount();
        case kPartners: return old.partners.GetCount();
        default: return old.jobSheets.GetCount();
        }
    };
    int kept = 0;
    for (int k = 0; k < 5; ++k) {
        const int kind = kKinds[k];
        String path(data.folder.GetText());
        path.Append(BaseDataFile(kind));
        VectorMapTab layer(TypeTableTab);
        layer.Source.SetText(path.GetText());
        if (fetched.tables[k].GetRecordCount() == 0 && haveOld && oldCount(kind) > 0) {
            ++kept;
            switch (kind) {
            case kSpecies: data.species = old.species; break;
            case kProducts: data.products = old.products; break;
            case kStores: data.stores = old.stores; break;
            case kPartners: data.partners = old.partners; break;
            default: data.jobSheets = old.jobSheets; break;
            }
            continue;
        }
        if (!layer.Save(&fetched.tables[k]))
            return false;
        if (!FillBaseData(data, kind, fetched.tables[k]))
            return false;
    }
    if (keptLists)
        *keptLists = kept;
    if (kept > 0) {
        LogMessage(LogWarning, "The wood-stock service sent empty lists!",
            "The stored lists are kept in their place.");
    }
    return true;
}

bool LoadBaseData(StockData& data, bool refresh, int* keptLists)
{
    if (data.folder.IsEmpty())
        return false;
    if (!refresh)
        return LoadBaseDataFiles(data);
    FetchedBaseData fetched;
    fetched.stored = HasBaseDataFiles(data);
    if (!fetched.stored && !StockServer::Online())
        return false;
    FetchBaseData(fetched);
    return ApplyBaseData(data, fetched, keptLists);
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
    int kept = 0;
    if (!LoadBaseData(data, true, &kept))
        return false;
    if (kept == 0)
        LogMessage(LogInformation, "Refreshing of basedata is succeeded!", nullptr);
    return true;
}

bool UploadMovements(StockData& data, const std::atomic<bool>* stop)
{
    if (!StockServer::Online()) {
        LogMessage(LogWarning, "Please check your internet connection!", nullptr);
        return false;
    }
    if (StockServer::CheckLogin(stop) != StockReply::Done) {
        if (stop && stop->load())
            LogMessage(LogWarning, "Uploading stopped!", "Nothing was sent; the movements stay on this device.");
        else
            LogMessage(LogWarning, "Please check your login data!", nullptr);
        return false;
    }
    int sent = 0;
    int failed = 0;
    bool kept = true;
    bool stopped = false;
    String body;
    for (int i = data.movements.GetCount() - 1; i >= 0; --i) {
        if (stop && stop->load()) {
            stopped = true;
            break;
        }
        if (!Movements2Json(data, body, i))
            continue;
        if (StockServer::Commit(body, stop) != StockReply::Done) {
            ++failed;
            continue;
        }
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
    if (stopped) {
        String detail;
        detail.AppendInt(sent);
        detail.AppendChar(' ');
        detail.Append(Translation::Lookup("stock movement/s"));
        detail.Append(Translation::Lookup(" sent; the others stay on this device and go with the next upload."));
        LogMessage(LogWarning, "Uploading stopped!", detail.GetText());
        return sent > 0 && failed == 0;
    }
    if (failed > 0) {
        // A refused, broken or missing answer: the movement was not taken.
        String detail;
        detail.AppendInt(failed);
        detail.AppendChar(' ');
        detail.Append(Translation::Lookup("stock movement/s"));
        detail.Append(": ");
        detail.Append(Translation::Lookup("not sent; they stay on this device and go with the next upload."));
        LogMessage(LogWarning, "Uploading failed!", detail.GetText());
        if (sent == 0)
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
