#include "foundation/CoreCodes.h"
#include "foundation/Downloads.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DownloadSupport.h"
#include "foundation/HttpClient.h"
#include "foundation/TransferLists.h"

#include <string>

using namespace DownloadSupport;

bool DownloadFile(const char* url, const char* user, const char* password, const char* folder,
    const char* fileName, bool async, const TransferLimit& limit)
{
    if (!IsNetworkAvailable())
        return false;
    std::string destination;
    if (!BuildDestination(folder, fileName, false, destination))
        return false;

    if (!async) {
        if (!Claim(destination))
            return false;
        TempFile temp(destination);
        int status = 0;
        bool ok = temp.Open()
            && HttpGetChunks(
                url, user, password, [&](const char* data, int size) { return temp.Write(data, size); },
                limit, &status)
            && IsSuccessStatus(status) && temp.Bytes() > 0; // an empty answer is no file, as below
        if (ok)
            ok = temp.Commit();
        else
            temp.Discard();
        Release(destination);
        return ok;
    }

    if (!ClaimWithMarker(destination))
        return false;
    auto* request = new DownloadRequest;
    request->url.Set(url);
    request->user.Set(user);
    request->password.Set(password);
    request->folder.Set(folder);
    request->fileName.Set(fileName);
    request->limit = limit;
    if (!StartBackground([](void* arg) { DownloadFileAsync(static_cast<DownloadRequest*>(arg)); }, request)) {
        delete request;
        RemoveTemporary(destination + kTempSuffix);
        ReleaseBackground(destination);
    }
    return false;
}

void DownloadFileAsync(DownloadRequest* request)
{
    InstallCrashHandler();
    CallTrace trace("DownloadFileAsync");
    std::string destination;
    BuildDestination(request->folder.GetText(), request->fileName.GetText(), false, destination);
    TempFile temp(destination);
    if (!temp.Open()) {
        delete request;
        RemoveTemporary(destination + kTempSuffix);
        ReleaseBackground(destination);
        return;
    }
    int status = 0;
    bool ok = HttpGetChunks(
        request->url.GetText(), request->user.GetText(), request->password.GetText(),
        [&](const char* data, int size) { return temp.Write(data, size); }, request->limit, &status);
    delete request;
    // An empty answer is no file either.
    if (ok && IsSuccessStatus(status) && temp.Bytes() > 0 && temp.Commit())
        GetCore().ScheduleRedraw();
    else
        temp.Discard();
    ReleaseBackground(destination);
}

bool RefreshFile(int index)
{
    if (index < 0 || index >= FileSyncItems().GetCount())
        return false;
    FileSyncItem& item = FileSyncItems()[index];
    std::string destination;
    if (!BuildDestination(item.folder.GetText(), item.fileName.GetText(), true, destination) || !Claim(destination))
        return false;
    TempFile temp(destination);
    if (!temp.Open()) {
        Release(destination);
        return false;
    }
    int status = 0;
    bool ok = HttpGetChunks(
                  item.url.GetText(), "", "",
                  [&](const char* data, int size) {
                      if (!temp.Write(data, size))
                          return false;
                      item.receivedBytes += size;
                      GetCoreHost().RequestRedraw(RedrawSyncPanelThrottled);
                      return true;
                  },
                  TransferLimits::kDriveFile, &status)
        && IsSuccessStatus(status);
    if (ok) {
        if (item.receivedBytes > 0) {
            item.selected = 0;
            GetCoreHost().RequestRedraw(RedrawSyncPanelNow);
        }
        ok = temp.Commit();
    } else {
        temp.Discard();
    }
    if (!ok) {
        item.receivedBytes = 0;
        GetCoreHost().RequestRedraw(RedrawSyncPanelNow);
    }
    Release(destination);
    return ok;
}
