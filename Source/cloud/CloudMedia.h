#pragma once

// The media files of records, kept by the service beside the records under
// (project, layer, guid, extension). Each operation is one blocking exchange
// (the upload one per chunk, a file's chunks over one kept connection) on its
// caller's thread and reports only to the message list.
namespace Cloud {

// The bytes of one upload chunk.
inline constexpr int kMediaChunk = 1048576;

// Sends the file in chunks "i-n"; true when every chunk was accepted (an
// empty file needs no request).
bool UploadMedia(const char* localPath, const char* projectId, const char* layerId, const char* guid);
// Fetches the service's copy into the folder of localPath as guid plus the
// extension of localPath; a failure leaves any local file as it was.
bool DownloadMedia(const char* localPath, const char* projectId, const char* layerId, const char* guid);
// True when the service did not report an error.
bool DeleteMedia(const char* projectId, const char* layerId, const char* guid, const char* extension);

// The extension of a path: from its last "." on, empty without one (a "."
// of a folder name does not count).
const char* MediaExtension(const char* path);

} // namespace Cloud
