#pragma once

#include "foundation/HttpClient.h"
#include "foundation/String.h"

// Downloads that turn an HTTP answer into a file. The destination is the
// folder followed by the file name's last component. Every download writes
// the destination path with ".tmp" appended and renames it over the
// destination only once the whole body is stored, so a failed or partial
// transfer, or an error page (a status outside 200-299), never replaces a
// good file. One download at a time writes a given destination. An answer
// over the caller's limit, or one that outlasts its deadline, leaves no file.

// What the background thread of DownloadFile receives; the thread owns it.
struct DownloadRequest {
    String url;
    String user;
    String password;
    String folder;
    String fileName;
    TransferLimit limit;
};

// Synchronous: true when this call stored the destination file. With async
// set, starts the download on a detached thread (unless one of the same
// destination is running) and returns false at once; the shell's debounced
// redraw follows the file's arrival. Without a network it returns false
// before touching the disk.
bool DownloadFile(const char* url, const char* user, const char* password, const char* folder,
    const char* fileName, bool async, const TransferLimit& limit);

// The body of the background thread; frees the request.
void DownloadFileAsync(DownloadRequest* request);

// Fetches entry index of FileSyncItems() into its folder, counting the bytes in
// the entry as they arrive; true when the file was replaced. Held to the
// limits of a drive file, like DownloadRemoteFileFromDrive.
bool RefreshFile(int index);

// Fetches url for entry index of DriveTransferItems(), advancing its progress
// entry per chunk; on success the entry's local name is the file name less
// its last five characters (the callers' ".temp" suffix). storeFailed, when
// given, tells a failure to store the bytes (a full disk) from one of the
// transfer.
bool DownloadRemoteFileFromDrive(const char* url, const char* folder, const char* fileName, int index,
    bool* storeFailed = nullptr);

// Blocks until no background download started by DownloadFile is running
// (for orderly shutdown and tests).
void WaitForBackgroundDownloads();
