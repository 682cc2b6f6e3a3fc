#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One blocking HTTP or HTTPS exchange on its own connection. Certificates and
// host names are always verified; only http and https are spoken, also after
// a redirect, and a redirect from https never falls back to http.
namespace Platform {

struct HttpTimeouts {
    int resolveMs = 2000;
    int connectMs = 2000;
    int sendMs = 10000;
    int receiveMs = 10000;
};

struct HttpExchange {
    std::string url;            // UTF-8; a URL without a scheme is http
    std::string user, password; // Basic credentials, sent only when both are given
    std::string userAgent;
    std::vector<std::string> headers; // raw "Name: value" lines
    bool post = false;
    const void* body = nullptr; // sent in one piece with a POST
    size_t bodyLength = 0;
    HttpTimeouts timeouts;
    std::string caFile;      // PEM trust anchors to use instead of the system store
    bool compressed = true;  // ask for gzip or deflate and decode the answer
    // Body bytes accepted (decoded when compressed), checked against the
    // declared length before the body and against what arrives; 0 = any.
    int64_t maxBytes = 0;
    int deadlineMs = 0; // the whole exchange; 0 = only the stall rule
    const std::atomic<bool>* cancel = nullptr; // true ends the transfer
    // Connections kept open for the next exchange given the same pool; null:
    // a connection of this exchange's own, closed after it.
    struct ConnectionPool* pool = nullptr;
};

// Open connections and TLS sessions kept between the exchanges of one run
// of requests to one server (the chunks of an upload), which would each
// make their own TCP and TLS handshake otherwise. Only exchanges given the
// pool share it, so bytes a server sends past its answer reach no request
// of another run. One thread at a time.
struct ConnectionPool;
ConnectionPool* NewConnectionPool();
void FreeConnectionPool(ConnectionPool* pool);

// Receives the body in chunks as they arrive; returning false aborts.
using HttpSink = std::function<bool(const char* data, size_t size)>;

struct HttpOutcome {
    bool complete = false; // the request went out and the whole body was delivered
    int status = 0;        // the final HTTP status, 0 when none arrived
    std::string error;     // short reason when not complete
    bool tooLarge = false; // the answer was longer than maxBytes
    bool timedOut = false; // the deadline passed first
    bool cancelled = false;
};

HttpOutcome PerformHttp(const HttpExchange& exchange, const HttpSink& sink);

// The URL as it goes on the wire: leading blanks and control characters
// dropped, "http://" put in front when no scheme is written, and bytes that
// may not stand in a URL (controls, blanks, non-ASCII) percent-encoded.
std::string NormaliseUrl(const std::string& url);

// A service address as the transfer will read it (libcurl's URL parser on
// the normalised URL): Secure for https, Loopback for plain http to
// "localhost" or a loopback address literal, Refused otherwise, and always
// when the address names a user (the real host hides behind it) or does
// not parse.
enum class UrlTrust { Refused, Secure, Loopback };
UrlTrust JudgeServiceUrl(const std::string& url);

// The code of an HTTP status line as a header callback gets it ("HTTP/1.1
// 100 Continue\r\n", "HTTP/2 204\r\n"); 0 for a header or blank line.
int StatusLineCode(const char* line, size_t size);

// True for an address text of 127.0.0.0/8 or ::1 (also as ::ffff:127.x).
bool IsLoopbackIp(const char* address);

} // namespace Platform
