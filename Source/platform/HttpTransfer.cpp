#include "platform/HttpTransfer.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <new>

namespace Platform {

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size())
            return false;
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

struct SinkContext {
    const HttpSink* sink;
    int64_t maxBytes = 0;
    int64_t received = 0;
    const std::atomic<bool>* cancel = nullptr;
    bool aborted = false;
    bool tooLarge = false;
    bool cancelled = false;
    CURL* curl = nullptr; // set when the connection may be kept for another exchange
    // The TLS layer of the connection the body came on, taken while the
    // transfer still holds it (libcurl lets go of it at the end).
    SSL* tls = nullptr;
    bool loopbackOnly = false; // began on plain http to this machine
    bool onePost = false;      // a post on a kept connection: never sent twice unanswered
    bool requestOut = false;   // a request of this exchange went out
    bool answerSeen = false;   // a final status line arrived since it went out
};

void NoteTlsLayer(SinkContext& ctx)
{
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(ctx.curl, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info)
        return;
    if (info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return;
    ctx.tls = static_cast<SSL*>(info->internals);
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* ctx = static_cast<SinkContext*>(user);
    size_t bytes = size * count;
    if (bytes == 0)
        return 0;
    // The chunks come decoded, so a compressed answer counts by what it unpacks to.
    ctx->received += int64_t(bytes);
    if (ctx->maxBytes > 0 && ctx->received > ctx->maxBytes) {
        ctx->tooLarge = true;
        return 0;
    }
    if (!(*ctx->sink)(data, bytes)) {
        ctx->aborted = true;
        return 0; // fewer bytes than offered ends the transfer
    }
    // Every chunk of an answer comes on one connection: its layer once.
    if (ctx->curl && !ctx->tls)
        NoteTlsLayer(*ctx);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* ctx = static_cast<SinkContext*>(user);
    if (ctx->cancel && ctx->cancel->load()) {
        ctx->cancelled = true;
        return 1;
    }
    return 0;
}

// What the parser makes of a URL: its scheme, host and whether a user is named.
struct ParsedUrl {
    bool ok = false;
    std::string scheme, host;
    bool user = false;
};

ParsedUrl ParseUrl(const std::string& url)
{
    ParsedUrl out;
    CURLU* handle = curl_url();
    if (!handle)
        return out;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part)
            out.scheme = part;
        curl_free(part);
        part = nullptr;
        if (curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
            out.host = part;
        curl_free(part);
        part = nullptr;
        for (CURLUPart named : { CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS }) {
            if (curl_url_get(handle, named, &part, 0) == CURLUE_OK && part)
                out.user = true;
            curl_free(part);
            part = nullptr;
        }
        for (char& c : out.scheme)
            c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        out.ok = !out.host.empty();
    }
    curl_url_cleanup(handle);
    return out;
}

bool IsLoopbackHost(std::string host)
{
    for (char& c : host)
        c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    if (host == "localhost")
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return IsLoopbackIp(host.c_str());
}

// Called before each request of an exchange goes out. One that began on
// plain http to this machine: a redirect or a name may not lead it anywhere
// else. A post on a kept connection that the server closed before any
// answer would be sent again by libcurl on a fresh one, though the server
// may have stored it already (a chunk twice): it fails instead, as it does
// on a connection of its own.
int BeforeRequest(void* user, char* primaryIp, char*, int, int)
{
    auto* ctx = static_cast<SinkContext*>(user);
    if (ctx->loopbackOnly && !IsLoopbackIp(primaryIp))
        return CURL_PREREQFUNC_ABORT;
    if (ctx->onePost && ctx->requestOut && !ctx->answerSeen)
        return CURL_PREREQFUNC_ABORT;
    ctx->requestOut = true;
    ctx->answerSeen = false;
    return CURL_PREREQFUNC_OK;
}

size_t OnHeader(char* line, size_t size, size_t count, void* user)
{
    // An interim 1xx ("100 Continue") says the server is reading, not that it
    // answered: a close after it leaves the post as unanswered as before.
    if (StatusLineCode(line, size * count) >= 200)
        static_cast<SinkContext*>(user)->answerSeen = true;
    return size * count;
}

// A request body leaves the socket only as fast as the link takes it, so
// that the stall rule sees its progress: without this the whole body sits
// in the kernel at once and a slow link looks stalled while it drains.
int KeepSendQueueShort(void*, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        int lowWater = 16 * 1024;
        setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
    }
    return CURL_SOCKOPT_OK;
}

long SecondsAtLeastOne(int ms)
{
    return ms <= 1000 ? 1 : (ms + 999) / 1000;
}

} // namespace

struct ConnectionPool {
    CURLSH* share = nullptr;
    // The run's one transfer handle, reset for each exchange: a fresh one
    // would set up its own event loop (a socket pair, signal handling,
    // buffers) for every chunk of an upload.
    CURL* easy = nullptr;
    curl_socket_t idle = CURL_SOCKET_BAD; // the kept connection, when one is
    bool unclean = false;                 // its last answer left bytes behind
};

namespace {

CURLSH* NewShare()
{
    CURLSH* share = curl_share_init();
    if (share) {
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return share;
}

// libcurl of this age reuses a connection whose answer left bytes in the
// TLS layer or on the socket, and reads them as the next answer: such a
// connection is closed here, before the next exchange could take it.
void DropUncleanConnection(ConnectionPool& pool)
{
    bool drop = pool.unclean;
    if (!drop && pool.idle != CURL_SOCKET_BAD) {
        pollfd p { pool.idle, POLLIN | POLLPRI, 0 };
        drop = poll(&p, 1, 0) != 0; // bytes, a close or an error alike
    }
    pool.unclean = false;
    pool.idle = CURL_SOCKET_BAD;
    if (!drop || !pool.share)
        return;
    if (pool.easy)
        curl_easy_setopt(pool.easy, CURLOPT_SHARE, nullptr); // a share in use cannot be freed
    curl_share_cleanup(pool.share); // closes the kept connection
    pool.share = NewShare();
}

} // namespace

ConnectionPool* NewConnectionPool()
{
    InitCurlOnce();
    auto* pool = new (std::nothrow) ConnectionPool;
    if (!pool)
        return nullptr;
    pool->share = NewShare();
    return pool;
}

void FreeConnectionPool(ConnectionPool* pool)
{
    if (!pool)
        return;
    if (pool->easy)
        curl_easy_cleanup(pool->easy);
    if (pool->share)
        curl_share_cleanup(pool->share); // closes the kept connections
    delete pool;
}

std::string NormaliseUrl(const std::string& url)
{
    size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20)
        ++start;
    size_t schemeEnd = url.find("://", start);
    size_t firstSep = url.find_first_of("/?#", start);
    bool hasScheme = schemeEnd != std::string::npos && (firstSep == std::string::npos || firstSep > schemeEnd);
    std::string out;
    out.reserve(url.size() - start + 8);
    if (!hasScheme)
        out = StartsWithNoCase(url, start, "//") ? "http:" : "http://";
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = start; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int StatusLineCode(const char* line, size_t size)
{
    if (!line || size < 5 || std::memcmp(line, "HTTP/", 5) != 0)
        return 0;
    size_t at = 5;
    while (at < size && line[at] != ' ')
        ++at;
    if (size - at < 4)
        return 0;
    int code = 0;
    for (size_t i = at + 1; i < at + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    const size_t end = at + 4;
    if (end < size && line[end] != ' ' && line[end] != '\r' && line[end] != '\n')
        return 0;
    return code >= 100 ? code : 0;
}

bool IsLoopbackIp(const char* address)
{
    if (!address)
        return false;
    in_addr v4 {};
    if (inet_pton(AF_INET, address, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, address, &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

UrlTrust JudgeServiceUrl(const std::string& url)
{
    InitCurlOnce();
    const ParsedUrl parsed = ParseUrl(NormaliseUrl(url));
    if (!parsed.ok || parsed.user)
        return UrlTrust::Refused;
    if (parsed.scheme == "https")
        return UrlTrust::Secure;
    if (parsed.scheme == "http" && IsLoopbackHost(parsed.host))
        return UrlTrust::Loopback;
    return UrlTrust::Refused;
}

HttpOutcome PerformHttp(const HttpExchange& exchange, const HttpSink& sink)
{
    InitCurlOnce();
    HttpOutcome outcome;
    CURL* curl = nullptr;
    if (exchange.pool && exchange.pool->easy) {
        curl = exchange.pool->easy;
        curl_easy_reset(curl);
    } else {
        curl = curl_easy_init();
        if (exchange.pool)
            exchange.pool->easy = curl;
    }
    if (!curl) {
        outcome.error = "cannot start a transfer";
        return outcome;
    }
    std::string url = NormaliseUrl(exchange.url);
    bool secure = StartsWithNoCase(url, 0, "https://");

    if (exchange.pool)
        DropUncleanConnection(*exchange.pool);
    if (exchange.pool && exchange.pool->share)
        curl_easy_setopt(curl, CURLOPT_SHARE, exchange.pool->share);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Credentials stay with the host they were given for (libcurl drops them
    // when a redirect changes host, port or scheme); make that explicit.
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    SinkContext ctx { &sink };
    if (!secure) {
        const ParsedUrl parsed = ParseUrl(url);
        ctx.loopbackOnly = parsed.ok && parsed.scheme == "http" && IsLoopbackHost(parsed.host);
    }
    ctx.onePost = exchange.post && exchange.pool;
    if (ctx.loopbackOnly || ctx.onePost) {
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, BeforeRequest);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &ctx);
    }
    if (ctx.onePost) {
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ctx);
    }
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!exchange.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, exchange.caFile.c_str());

    // Resolve and connect share one limit; a stalled send or receive is cut
    // when not a byte moves for the longer of the two stage limits.
    const HttpTimeouts& t = exchange.timeouts;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.resolveMs) + t.connectMs);
    // A drip of a few bytes a second counts as stalled too.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 64L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, SecondsAtLeastOne(t.sendMs > t.receiveMs ? t.sendMs : t.receiveMs));

    if (!exchange.userAgent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, exchange.userAgent.c_str());
    if (!exchange.user.empty() && !exchange.password.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, exchange.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, exchange.password.c_str());
    }
    if (exchange.compressed)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

    curl_slist* headers = nullptr;
    for (const std::string& line : exchange.headers)
        headers = curl_slist_append(headers, line.c_str());
    if (exchange.post)
        headers = curl_slist_append(headers, "Expect:"); // the body goes out at once
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    // A kept connection may carry a later exchange's body.
    if (exchange.post || exchange.pool)
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, KeepSendQueueShort);
    if (exchange.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body ? exchange.body : "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.bodyLength));
    }

    ctx.curl = exchange.pool ? curl : nullptr;
    ctx.maxBytes = exchange.maxBytes;
    ctx.cancel = exchange.cancel;
    // A declared length over the limit ends the exchange before the body.
    if (exchange.maxBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(exchange.maxBytes));
    if (exchange.deadlineMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(exchange.deadlineMs));
    if (exchange.cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    CURLcode rc = curl_easy_perform(curl);
    if (exchange.pool) {
        curl_socket_t kept = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &kept) != CURLE_OK)
            kept = CURL_SOCKET_BAD;
        exchange.pool->idle = kept;
        // Decrypted bytes the TLS layer still holds once the exchange is
        // over: the server sent more than its answer declared. The body's
        // connection is the last one, so its layer lives while it is kept.
        // An https answer whose layer went unseen is not trusted.
        const bool tlsLeft = kept != CURL_SOCKET_BAD && ctx.tls && SSL_pending(ctx.tls) > 0;
        exchange.pool->unclean = kept != CURL_SOCKET_BAD && (tlsLeft || (secure && !ctx.tls));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    outcome.status = status >= 200 ? static_cast<int>(status) : 0; // an interim 1xx is no answer
    outcome.complete = rc == CURLE_OK;
    outcome.tooLarge = ctx.tooLarge || rc == CURLE_FILESIZE_EXCEEDED;
    outcome.timedOut = rc == CURLE_OPERATION_TIMEDOUT && exchange.deadlineMs > 0;
    outcome.cancelled = ctx.cancelled;
    if (!outcome.complete) {
        if (outcome.tooLarge)
            outcome.error = "the answer is larger than its limit";
        else if (outcome.cancelled)
            outcome.error = "cancelled";
        else
            outcome.error = ctx.aborted ? "receiver refused the data"
                                        : (errorText[0] ? errorText : curl_easy_strerror(rc));
    }

    if (exchange.pool) {
        // The handle must not point at this call's header list or body.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    } else {
        curl_easy_cleanup(curl);
    }
    curl_slist_free_all(headers);
    return outcome;
}

} // namespace Platform
