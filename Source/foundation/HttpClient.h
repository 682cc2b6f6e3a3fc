#pragma once

#include "foundation/String.h"

#include <atomic>
#include <cstdint>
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

// What one transfer may take: the most body bytes it accepts (decoded size
// for a compressed answer; a declared length above it is refused before the
// body) and the time the whole exchange may last, besides the rule that a
// transfer that moves fewer than 64 bytes a second for the receive limit
// ends. A transfer the user started may carry a flag that ends it when set.
struct TransferLimit {
    int64_t maxBytes = 0;
    int deadlineMs = 0;
    const std::atomic<bool>* cancel = nullptr;
};

// The limits of each kind of download, fixed (no setting changes them).
namespace TransferLimits {
inline constexpr TransferLimit kTile { int64_t(16) << 20, 60000 };
inline constexpr TransferLimit kCapabilities { int64_t(32) << 20, 120000 };
// A WFS feature answer or a WMS feature-info text.
inline constexpr TransferLimit kFeatureAnswer { int64_t(128) << 20, 600000 };
inline constexpr TransferLimit kKmlLink { int64_t(64) << 20, 120000 };
inline constexpr TransferLimit kInstaller { int64_t(1) << 30, 3600000 };
inline constexpr TransferLimit kSignature { 4096, 60000 };
inline constexpr TransferLimit kDriveFile { int64_t(2) << 30, 3600000 };
// Short service texts: versions, key checks, source tables, change logs.
inline constexpr TransferLimit kSmallText { int64_t(4) << 20, 60000 };
// A cloud service exchange: a page of records may run to tens of megabytes
// and a field link may be slow, so only the stall rule ends it.
inline constexpr TransferLimit kCloudReply { int64_t(64) << 20, 0 };
} // namespace TransferLimits

// Whether a service that is sent credentials may be reached at this address:
// https, or plain http to this machine only, judged by the host the transfer
// connects to; an address naming a user is refused. A plain http exchange
// that starts on this machine also never connects elsewhere (a redirect or
// a name that resolves away fails).
bool IsServiceAddressAllowed(const char* url);

// True when the system has a default route. Asks no server.
bool IsNetworkAvailable();

// GET url; Basic credentials are sent only when both user and password are
// given. True when the request went out and the whole body was read. Without
// a network the call returns false at once and leaves response untouched.
// Appends a query value as data: everything beyond the unreserved
// characters is percent-encoded, so a value cannot add parameters of its own.
void AppendQueryValue(String& url, const char* value);

// An answer over limit.maxBytes, past its deadline or cancelled fails and
// leaves response empty.
bool HttpGet(const char* url, const char* user, const char* password, String& response,
    const TransferLimit& limit, int* status = nullptr);

// HttpGet for a text answer: response is a terminated text (cut at a NUL
// byte), where HttpGet leaves the raw bytes without a terminator.
bool HttpGetText(const char* url, const char* user, const char* password, String& response,
    const TransferLimit& limit, int* status = nullptr);

// POST of data (all GetCount bytes, so a text's NUL travels with it) as the
// one part named "data" of a multipart form with a fresh random boundary. The
// answer is held to the limits of a short service text.
bool HttpPost(const char* url, const String& data, String& response, int* status = nullptr);
// The same, held to the given limits.
bool HttpPost(const char* url, const String& data, String& response, const TransferLimit& limit,
    int* status = nullptr);

namespace Platform {
struct ConnectionPool;
}

// The connection of a run of posts to one server (the chunks of an upload),
// kept open between them: each would otherwise make its own TCP and TLS
// handshake. Every request without it has a connection of its own, so bytes
// a server sends past its answer reach no other request. One thread at a time.
class HttpKeptConnection {
public:
    HttpKeptConnection();
    ~HttpKeptConnection();
    HttpKeptConnection(const HttpKeptConnection&) = delete;
    HttpKeptConnection& operator=(const HttpKeptConnection&) = delete;
    Platform::ConnectionPool* pool = nullptr;
};
// HttpPost on the kept connection.
bool HttpPost(const char* url, const String& data, String& response, const TransferLimit& limit,
    HttpKeptConnection& kept, int* status = nullptr);

// GET with the set-up of HttpGet that hands the body over chunk by chunk as
// it arrives, for streaming downloads; the sink returns false to stop. No
// network check is made here.
using HttpChunkSink = std::function<bool(const char* data, int size)>;
bool HttpGetChunks(const char* url, const char* user, const char* password, const HttpChunkSink& sink,
    const TransferLimit& limit, int* status = nullptr);

// Process-wide set-up, done at start or by tests before requests run.

// Replaces the default-route check; null restores the system's one.
void SetNetworkCheck(bool (*check)());

// Trust anchors (a PEM file) used instead of the system store; null or empty
// restores the system store.
void SetHttpCaFile(const char* path);

// Stage limits in milliseconds: resolve, connect, send, receive.
void SetHttpTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
void ResetHttpTimeouts();

// Shortens every transfer deadline to at most ms (tests); 0 restores them.
void SetHttpDeadlineCap(int ms);
