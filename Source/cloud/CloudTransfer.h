#pragma once

#include "foundation/Array.h"
#include "foundation/FileOps.h"
#include "foundation/String.h"

#include <cstdint>

class HttpKeptConnection;

// Files sent from one user to another through the service's relay, chunk by
// chunk as base64: the sender posts chunks, the receiver asks for them and
// acknowledges each one.

// What the send tab hands to the sending worker, which owns and frees it.
// Of each file: rootPath + text4 (the sender's sub-folder, empty or ending
// in "/") + name is read; text3 (the receiver's sub-folder, empty or ending
// in "/") + name is the path sent; size is its byte count.
struct FileSendRequest {
    int receiverId = 0;
    String rootPath; // ends in "/"
    String message;
    Array<FileInfo> files;
};

// What the receive tab hands to the receiving worker.
struct FileReceiveRequest {
    int senderId = 0;
    String localRoot; // ends in "/"
};

namespace Cloud {

// The most bytes of one chunk.
inline constexpr int kTransferChunk = 1048576;
// Failed requests in a row that end a transfer.
inline constexpr int kTransferFailures = 30;

// Posts one chunk (mode 0 first chunk of the first file, 1 of a later file,
// 2 further chunk, 3 end of the transfer). Texts may be null: not sent.
// With kept, on that connection (the chunks of one transfer share one).
bool SendFile(int receiverId, int mode, const char* chunk, int chunkLength, int transmittedSize,
    const char* relativePath, int size, const char* rootPath, const char* message, HttpKeptConnection* kept = nullptr);

// One reply of the relay to a receiver. A value that is not what its key
// asks for (a number that is none, data that is not base64) marks it bad.
struct ReceivedChunk {
    String rootPath;
    String message;
    String relativePath;
    int status = -1;
    int64_t size = 0;
    int64_t transmittedSize = 0;
    String data; // the decoded bytes, dataLength of them
    int dataLength = 0;
    bool bad = false;
    int errorCode = 0; // of a refusal
};
// Asks for a chunk (mode 0 first request, 1 later ones) or acknowledges one
// (mode 2). True when the reply was a success; out is reset first and takes
// what the reply carries, a refusal's too.
bool ReceiveFile(int senderId, int mode, ReceivedChunk& out, HttpKeptConnection* kept = nullptr);

// A whole sending, file after file; true when every file went and the end
// of the transfer was accepted.
bool SendFiles(int receiverId, const char* rootPath, const char* message, const Array<FileInfo>& files);
// A whole receiving into localRoot; true when it ended with status 3. Each
// file is written beside its target and renamed over it once complete.
bool ReceiveFiles(int senderId, const char* localRoot);

// Worker bodies; they free the request and tell the outcome on the
// interface thread.
unsigned SendFilesAsync(FileSendRequest* request);
unsigned ReceiveFilesAsync(FileReceiveRequest* request);
// Start them on threads of their own; false (the request freed) when none
// started.
bool StartSendFiles(FileSendRequest* request);
bool StartReceiveFiles(FileReceiveRequest* request);

// A relative path a received file may take: not empty, not absolute, no
// "..", "\", ":" or control character.
bool IsSafeRelativePath(const char* path, int length);

// The pause after a failed request, 1000 ms; tests shorten it.
void SetTransferPause(int ms);

} // namespace Cloud
