#include "foundation/CoreCodes.h"
#include "foundation/Downloads.h"

#include "foundation/Core.h"
#include "foundation/DownloadSupport.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/TransferLists.h"

#include <string>

using namespace DownloadSupport;


namespace {

void AdvanceProgress(ProgressEntry* entry, int chunk)
{
    if (!entry || entry->done || entry->current >= entry->total)
        return;
    int64_t next = entry->current + chunk;
    if (next < 0)
        next = 0;
    if (next > entry->total)
        next = entry->total;
    entry->current = next;
    ShowProgress(entry);
    // Displays that count in percent start over when the bar is full.
    if (entry->mode != 0 && entry->current >= entry->total)
        entry->current = 0;
}

} // namespace

bool DownloadRemoteFileFromDrive(const char* url, const char* folder, const char* fileName, int index,
    bool* storeFailed)
{
    bool stored = true;
    if (index < 0 || index >= DriveTransferItems().GetCount())
        return false;
    DriveTransferItem& item = DriveTransferItems()[index];
    std::string destination;
    if (!item.progress || !BuildDestination(folder, fileName, true, destination) || !Claim(destination))
        return false;
    TempFile temp(destination);
    if (!temp.Open()) {
        Release(destination);
        if (storeFailed)
            *storeFailed = true;
        return false;
    }
    int status = 0;
    bool ok = HttpGetChunks(
                  url, "", "",
                  [&](const char* data, int size) {
                      if (!temp.Write(data, size)) {
                          stored = false;
                          return false;
                      }
                      AdvanceProgress(*item.progress, size);
                      GetCoreHost().SendRedrawMessage();
                      return true;
                  },
                  TransferLimits::kDriveFile, &status)
        && IsSuccessStatus(status);
    if (ok) {
        GetCoreHost().RequestRedraw(RedrawSyncPanelNow);
        ok = temp.Commit();
        stored = ok;
    } else {
        temp.Discard();
    }
    Release(destination);
    if (storeFailed)
        *storeFailed = !stored;
    if (!ok)
        return false;
    // The callers name their destinations with the five-byte suffix ".temp".
    size_t slash = destination.rfind('/');
    std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (name.size() >= 5)
        name.resize(name.size() - 5);
    item.localName.Set(name.c_str());
    return true;
}
