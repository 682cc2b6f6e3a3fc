#pragma once

#include "foundation/String.h"

#include <functional>

// Blocking HTTP requests. Each call opens and closes its own connection, so
// any thread may call at any time. Certificates and host names are always
// checked.
//
// The answer lands in the caller's String used as a byte buffer: its length
// (GetCount) is exactly the number of body bytes and no NUL follows them;
// callers that read it as text append the NUL themselves. The body of an
// error status is returned like any other; the status goes to *status when
// asked for (0 when no answer arrived).

// True when the system has a default route. Asks no server.
bool IsNetworkAvailable();

// GET url; Basic credentials are sent only when both user and password are
// given. True when the request went out and the whole body was read. Without
// a network the call returns false at once and leaves response untouched.
// Appends a query value as data: everything beyond the unreserved
// characters is percent-encoded, so a value cannot add parameters of its own.
void AppendQueryValue(String& url, const char* value);

bool HttpGet(const char* url, const char* user, const char* password, String& response, int* status = nullptr);

// HttpGet for a text answer: response is a terminated text (cut at a NUL
// byte), where HttpGet leaves the raw bytes without a terminator.
bool HttpGetText(const char* url, const char* user, const char* password, String& response, int* status = nullptr);

// POST of data (all GetCount bytes, so a text's NUL travels with it) as the
// one part named "data" of a multipart form with a fresh random boundary.
bool HttpPost(const char* url, const String& data, String& response, int* status = nullptr);

// GET with the set-up of HttpGet that hands the body over chunk by chunk as
// it arrives, for streaming downloads; the sink returns false to stop. No
// network check is made here.
using HttpChunkSink = std::function<bool(const char* data, int size)>;
bool HttpGetChunks(const char* url, const char* user, const char* password, const HttpChunkSink& sink,
    int* status = nullptr);

// Process-wide set-up, done at start or by tests before requests run.

// Replaces the default-route check; null restores the system's one.
void SetNetworkCheck(bool (*check)());

// Trust anchors (a PEM file) used instead of the system store; null or empty
// restores the system store.
void SetHttpCaFile(const char* path);

// Stage limits in milliseconds: resolve, connect, send, receive.
void SetHttpTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
void ResetHttpTimeouts();
