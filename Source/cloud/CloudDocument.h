#pragma once

#include <cstdint>

class HttpKeptConnection;

// Sending one document to the web service in three steps: the pre-upload
// names the file and gets the upload's guid, the main upload posts its bytes
// in chunks, the post-upload closes it. Errors go to the message history.
namespace Cloud {

// The chunk sizes the service expects: the first chunk, then every later
// one; the last takes the rest.
inline constexpr int kFirstDocumentChunk = 1048578;
inline constexpr int kDocumentChunk = 1048577;

// True when an address may carry the user's data: https, or plain http to
// this machine.
bool IsSafeServiceAddress(const char* address);

// Uploads folder + fileName to the service at baseAddress (ending in "/").
// False when the file cannot be read, the address is refused, a request
// fails or the service refuses the upload.
bool UploadDocument(const char* baseAddress, const char* folder, const char* fileName);
// The same on a connection that a run of documents to one service shares.
bool UploadDocument(const char* baseAddress, const char* folder, const char* fileName, HttpKeptConnection& kept);

} // namespace Cloud
