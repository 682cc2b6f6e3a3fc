#include "foundation/HttpClient.h"

#include "foundation/AppGlobals.h"

#include "platform/HttpTransfer.h"
#include "platform/NetworkRoute.h"
#include "platform/TcpSocket.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::atomic<bool (*)()> g_networkCheck { nullptr };

std::mutex g_setupLock;
std::string g_caFile;
Platform::HttpTimeouts g_timeouts;
int g_deadlineCap = 0;

// The header blocks of our requests. NTRIP casters look for "NTRIP" in the
// agent. Compression is asked for with Accept-Encoding by the transfer; a
// request body is never labelled as compressed.
const char* kAgentHeader = "User-Agent: NTRIP Ravolin";
const char* kBoundaryDashes = "-------------------------";

Platform::HttpExchange MakeExchange(const char* url, const TransferLimit& limit)
{
    Platform::HttpExchange e;
    e.url = url ? url : "";
    e.userAgent = "Ravolin";
    e.headers.push_back(kAgentHeader);
    e.maxBytes = limit.maxBytes;
    e.cancel = limit.cancel;
    std::lock_guard<std::mutex> lock(g_setupLock);
    e.caFile = g_caFile;
    e.timeouts = g_timeouts;
    e.deadlineMs = limit.deadlineMs;
    if (g_deadlineCap > 0 && (e.deadlineMs <= 0 || e.deadlineMs > g_deadlineCap))
        e.deadlineMs = g_deadlineCap;
    return e;
}

// Appends raw bytes to a String used as a byte buffer (no terminator).
bool AppendBytes(String& buffer, const char* data, int size)
{
    if (size <= 0)
        return true;
    int have = buffer.GetCount();
    if (size > INT_MAX - have || !buffer.Reserve(have + size))
        return false;
    std::memcpy(buffer.GetData() + have, data, static_cast<size_t>(size));
    buffer.SetLength(have + size);
    return true;
}

bool Perform(const Platform::HttpExchange& exchange, const HttpChunkSink& sink, int* status)
{
    Platform::HttpOutcome outcome = Platform::PerformHttp(exchange, [&](const char* data, size_t size) {
        // The transfer hands out at most its buffer size at a time.
        return size <= INT_MAX && sink(data, static_cast<int>(size));
    });
    if (status)
        *status = outcome.status;
    return outcome.complete;
}

} // namespace

bool IsServiceAddressAllowed(const char* url)
{
    return url && Platform::JudgeServiceUrl(url) != Platform::UrlTrust::Refused;
}

bool IsNetworkAvailable()
{
    bool (*check)() = g_networkCheck.load();
    if (check)
        return check();
    static Platform::RecentDefaultRoute route;
    return route.Check(Platform::SteadyMilliseconds());
}

void SetNetworkCheck(bool (*check)())
{
    g_networkCheck.store(check);
}

void SetHttpCaFile(const char* path)
{
    std::lock_guard<std::mutex> lock(g_setupLock);
    g_caFile = path ? path : "";
}

void SetHttpTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs)
{
    std::lock_guard<std::mutex> lock(g_setupLock);
    g_timeouts = { resolveMs, connectMs, sendMs, receiveMs };
}

void ResetHttpTimeouts()
{
    std::lock_guard<std::mutex> lock(g_setupLock);
    g_timeouts = Platform::HttpTimeouts();
}

void SetHttpDeadlineCap(int ms)
{
    std::lock_guard<std::mutex> lock(g_setupLock);
    g_deadlineCap = ms > 0 ? ms : 0;
}

bool HttpGetChunks(const char* url, const char* user, const char* password, const HttpChunkSink& sink,
    const TransferLimit& limit, int* status)
{
    if (status)
        *status = 0;
    Platform::HttpExchange e = MakeExchange(url, limit);
    if (user && *user && password && *password) {
        e.user = user;
        e.password = password;
    }
    return Perform(e, sink, status);
}

bool HttpGet(const char* url, const char* user, const char* password, String& response,
    const TransferLimit& limit, int* status)
{
    if (status)
        *status = 0;
    if (!IsNetworkAvailable())
        return false;
    response.SetLength(0);
    const bool ok = HttpGetChunks(
        url, user, password, [&](const char* data, int size) { return AppendBytes(response, data, size); },
        limit, status);
    if (!ok)
        response = String(); // a refused answer's bytes are not kept either
    return ok;
}

bool HttpGetText(const char* url, const char* user, const char* password, String& response,
    const TransferLimit& limit, int* status)
{
    String raw;
    if (!HttpGet(url, user, password, raw, limit, status))
        return false;
    std::string text(raw.GetData() ? raw.GetData() : "", size_t(raw.GetCount()));
    response.Set(text.c_str());
    return true;
}

bool HttpPost(const char* url, const String& data, String& response, int* status)
{
    return HttpPost(url, data, response, TransferLimits::kSmallText, status);
}

namespace {

bool PostForm(const char* url, const String& data, String& response, const TransferLimit& limit,
    Platform::ConnectionPool* pool, int* status)
{
    if (status)
        *status = 0;
    if (!IsNetworkAvailable())
        return false;
    response.SetLength(0);

    std::string boundary = kBoundaryDashes + std::to_string(Random(1000000000));
    std::string head = "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"data\"; filename=\"data\"\r\n"
        + "Content-Type: application/octet-stream\r\n"
        + "\r\n";
    std::string tail = "\r\n--" + boundary + "--\r\n";
    int dataBytes = data.GetCount();
    const char* dataPtr = data.GetData();
    if (!dataPtr)
        dataBytes = 0;
    String body;
    int fixed = static_cast<int>(head.size() + tail.size());
    if (dataBytes > INT_MAX - fixed || !body.Reserve(dataBytes + fixed))
        return false;
    AppendBytes(body, head.data(), static_cast<int>(head.size()));
    AppendBytes(body, dataPtr, dataBytes);
    AppendBytes(body, tail.data(), static_cast<int>(tail.size()));

    Platform::HttpExchange e = MakeExchange(url, limit);
    e.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    e.post = true;
    e.body = body.GetData();
    e.bodyLength = static_cast<size_t>(body.GetCount());
    e.pool = pool;
    return Perform(e, [&](const char* chunk, int size) { return AppendBytes(response, chunk, size); }, status);
}

} // namespace

bool HttpPost(const char* url, const String& data, String& response, const TransferLimit& limit, int* status)
{
    return PostForm(url, data, response, limit, nullptr, status);
}

HttpKeptConnection::HttpKeptConnection() : pool(Platform::NewConnectionPool()) {}

HttpKeptConnection::~HttpKeptConnection()
{
    Platform::FreeConnectionPool(pool);
}

bool HttpPost(const char* url, const String& data, String& response, const TransferLimit& limit,
    HttpKeptConnection& kept, int* status)
{
    return PostForm(url, data, response, limit, kept.pool, status);
}

void AppendQueryValue(String& url, const char* value)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value ? value : ""); *p; ++p) {
        unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            url.AppendChar(char(c));
        } else {
            url.AppendChar('%');
            url.AppendChar(hex[c >> 4]);
            url.AppendChar(hex[c & 15]);
        }
    }
}

