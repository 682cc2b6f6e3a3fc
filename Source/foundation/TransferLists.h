#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <atomic>
#include <cstdint>

class ProgressEntry;

// An entry of the cloud file-synchronisation list. The cloud subsystem owns
// the list and the meaning of its other fields; RefreshFile reads the folder,
// file name and URL, and writes the two fields the panel draws from (atomic,
// since a worker writes them while the user-interface thread reads them).
struct FileSyncItem {
    String folder;   // local folder, ends with "/"
    String fileName;
    String url;      // where the file comes from
    String text4;
    int number = 0;
    int64_t number64 = 0;
    std::atomic<uint8_t> selected { 0 };
    // Set to 0 by the caller before a refresh, added to per chunk, 0 again
    // after a failure; -1 in a new entry.
    std::atomic<int32_t> receivedBytes { -1 };

    FileSyncItem() = default;
    FileSyncItem(const FileSyncItem& other) { *this = other; }
    FileSyncItem& operator=(const FileSyncItem& other)
    {
        if (this == &other)
            return *this;
        folder = other.folder;
        fileName = other.fileName;
        url = other.url;
        text4 = other.text4;
        number = other.number;
        number64 = other.number64;
        selected.store(other.selected.load());
        receivedBytes.store(other.receivedBytes.load());
        return *this;
    }
};

// An entry of the online-drive transfer list. The drives subsystem owns the
// list; DownloadRemoteFileFromDrive reads the progress holder and writes the
// local name.
struct DriveTransferItem {
    // Where the current progress entry of the transfer is kept (the holder
    // may hold none); a missing holder makes the download fail at once.
    ProgressEntry** progress = nullptr;
    String localName;
};

// The process-wide lists. Their owners keep them from growing while a worker
// downloads one of their entries.
Array<FileSyncItem>& FileSyncItems();
Array<DriveTransferItem>& DriveTransferItems();
