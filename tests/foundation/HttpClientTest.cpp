#include "foundation/HttpClient.h"
#include "support/LocalHttpServer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using TestSupport::LocalHttpServer;

bool Online()
{
    return true;
}
bool Offline()
{
    return false;
}

std::string Bytes(const String& s)
{
    return std::string(s.GetData() ? s.GetData() : "", static_cast<size_t>(s.GetCount()));
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The rest of the first line that starts with "<key> ", or "-".
std::string Line(const std::string& echo, const std::string& key)
{
    size_t at = echo.rfind(key + " ", 0) == 0 ? 0 : echo.find("\n" + key + " ");
    if (at == std::string::npos)
        return "-";
    size_t start = echo.find(' ', at + 1) + 1;
    return echo.substr(start, echo.find('\n', start) - start);
}

std::string Header(const std::string& echo, const std::string& name)
{
    size_t at = echo.find("\nheader " + name + ": ");
    if (at == std::string::npos)
        return "-";
    size_t start = at + 8 + name.size() + 2;
    return echo.substr(start, echo.find('\n', start) - start);
}

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        unsetenv("https_proxy");
        unsetenv("HTTPS_PROXY");
        SetNetworkCheck(Online);
        ASSERT_TRUE(server.Running());
    }
    void TearDown() override
    {
        SetNetworkCheck(nullptr);
        ResetHttpTimeouts();
        SetHttpDeadlineCap(0);
        SetHttpCaFile(nullptr);
    }

    std::string Get(const std::string& path, bool* ok = nullptr, int* status = nullptr)
    {
        String response;
        bool done = HttpGet(server.Url(path).c_str(), "", "", response, TransferLimits::kSmallText, status);
        if (ok)
            *ok = done;
        return Bytes(response);
    }

    int Count(const std::string& path)
    {
        return std::atoi(Get("/count?path=" + path).c_str());
    }

    LocalHttpServer server;
};

TEST_F(HttpClient, GetSendsTheHeaderBlockAndCredentialsOnlyInPairs)
{
    struct Case {
        const char* user;
        const char* password;
        const char* authorization;
    } cases[] = {
        { "anna", "pw", "Basic YW5uYTpwdw==" },
        { "anna", "", "-" },
        { "", "pw", "-" },
        { nullptr, nullptr, "-" },
    };
    for (const Case& c : cases) {
        String response;
        int status = 0;
        ASSERT_TRUE(HttpGet(server.Url("/echo/api/get?x=1").c_str(), c.user, c.password, response,
            TransferLimits::kSmallText, &status));
        std::string echo = Bytes(response);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(Line(echo, "method"), "GET");
        EXPECT_EQ(Line(echo, "path"), "/echo/api/get?x=1");
        EXPECT_EQ(Header(echo, "Authorization"), c.authorization) << (c.user ? c.user : "(none)");
        EXPECT_EQ(Header(echo, "User-Agent"), "NTRIP Ravolin");
        EXPECT_NE(Header(echo, "Accept-Encoding").find("gzip"), std::string::npos);
        // A request without a body never claims a compressed one.
        EXPECT_EQ(Header(echo, "Content-Encoding"), "-");
    }
}

TEST_F(HttpClient, ResponseHoldsExactlyTheBodyWhateverTheStatus)
{
    struct Case {
        const char* path;
        int status;
        std::string body;
    } cases[] = {
        { "/text/hello", 200, "hello" },
        { "/empty", 200, "" },
        { "/status/404", 404, "<html><body>Error 404</body></html>" },
        { "/status/500", 500, "<html><body>Error 500</body></html>" },
    };
    for (const Case& c : cases) {
        String response;
        response.Set("previous content that must go");
        int status = 0;
        EXPECT_TRUE(
            HttpGet(server.Url(c.path).c_str(), "", "", response, TransferLimits::kSmallText, &status))
            << c.path;
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_EQ(response.GetCount(), static_cast<int>(c.body.size())) << c.path;
        EXPECT_EQ(Bytes(response), c.body) << c.path;
    }
}

TEST_F(HttpClient, CompressedAnswersArriveDecoded)
{
    std::string expected;
    for (int i = 0; i < 400; ++i)
        expected += "field data ";
    for (const char* path : { "/gzip", "/deflate" }) {
        bool ok = false;
        EXPECT_EQ(Get(path, &ok), expected) << path;
        EXPECT_TRUE(ok) << path;
    }
}

TEST_F(HttpClient, LargeBodyArrivesWhole)
{
    bool ok = false;
    std::string body = Get("/bytes/3000000", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(body.size(), 3000000u);
    for (size_t i = 0; i < body.size(); i += 99991)
        ASSERT_EQ(static_cast<unsigned char>(body[i]), i % 256) << i;
}

TEST_F(HttpClient, BrokenTransfersFail)
{
    bool ok = true;
    std::string partial = Get("/short", &ok);
    EXPECT_FALSE(ok);
    EXPECT_LE(partial.size(), 10u); // what arrived before the cut, never more

    SetHttpTimeouts(1000, 1000, 1000, 1000);
    Get("/slow", &ok);
    EXPECT_FALSE(ok);
    ResetHttpTimeouts();

    // Nobody listens on a port that was just freed.
    int freePort;
    {
        LocalHttpServer gone;
        freePort = gone.Port();
    }
    String response;
    EXPECT_FALSE(HttpGet(("http://127.0.0.1:" + std::to_string(freePort) + "/x").c_str(), "", "", response,
        TransferLimits::kSmallText));
    EXPECT_FALSE(HttpGet("http://127.0.0.1:1/x", "", "", response, TransferLimits::kSmallText));
}

TEST_F(HttpClient, NoRouteMeansNoTrafficAndUntouchedResponse)
{
    SetNetworkCheck(Offline);
    String response;
    response.Set("kept");
    int status = -1;
    EXPECT_FALSE(
        HttpGet(server.Url("/echo-offline").c_str(), "", "", response, TransferLimits::kSmallText, &status));
    EXPECT_FALSE(HttpPost(server.Url("/echo-offline").c_str(), response, response, &status));
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(response.GetText(), "kept");
    SetNetworkCheck(Online);
    EXPECT_EQ(Count("/echo-offline"), 0);
}

TEST_F(HttpClient, PostSendsOneMultipartPartWithAFreshBoundary)
{
    String raw;
    const char three[] = { '\0', '\xFF', '\r' };
    raw.SetLength(0);
    raw.Reserve(3);
    std::copy(three, three + 3, raw.GetData());
    raw.SetLength(3);
    String text;
    text.Set("abc");

    std::string boundaries[2];
    struct Case {
        const String* data;
        std::string part;
    } cases[] = { { &raw, std::string(three, 3) }, { &text, std::string("abc\0", 4) } };
    for (int k = 0; k < 2; ++k) {
        String response;
        int status = 0;
        ASSERT_TRUE(HttpPost(server.Url("/echo-post").c_str(), *cases[k].data, response, &status));
        EXPECT_EQ(status, 200);
        std::string echo = Bytes(response);
        EXPECT_EQ(Line(echo, "method"), "POST");
        EXPECT_EQ(Header(echo, "User-Agent"), "NTRIP Ravolin");
        EXPECT_EQ(Header(echo, "Authorization"), "-");
        EXPECT_EQ(Header(echo, "Content-Encoding"), "-");
        std::string type = Header(echo, "Content-Type");
        const std::string prefix = "multipart/form-data; boundary=";
        ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
        std::string boundary = type.substr(prefix.size());
        ASSERT_GT(boundary.size(), 25u);
        EXPECT_EQ(boundary.substr(0, 25), std::string(25, '-'));
        EXPECT_LE(boundary.size(), 34u);
        EXPECT_EQ(boundary.find_first_not_of("0123456789", 25), std::string::npos) << boundary;
        boundaries[k] = boundary;

        std::string expected = "--" + boundary + "\r\n"
            + "Content-Disposition: form-data; name=\"data\"; filename=\"data\"\r\n"
            + "Content-Type: application/octet-stream\r\n\r\n" + cases[k].part + "\r\n--" + boundary + "--\r\n";
        EXPECT_EQ(FromHex(Line(echo, "body")), expected);
        // The server's own multipart reader finds the same one part.
        EXPECT_EQ(Line(echo, "part"), "data data application/octet-stream " + std::string(
            [&] {
                std::string hex;
                char buf[3];
                for (unsigned char c : cases[k].part) {
                    std::snprintf(buf, sizeof buf, "%02x", c);
                    hex += buf;
                }
                return hex;
            }()));
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
}

// The posts of one kept connection reach the server over one connection
// (the port the server saw stays), every other request over one of its own;
// a lying answer on a kept connection reaches no other request, its own
// run's next post included.
TEST_F(HttpClient, OnlyThePostsOfAKeptConnectionShareOne)
{
    String data;
    data.Set("chunk");
    const auto peer = [&](HttpKeptConnection* kept) {
        String response;
        const bool ok = kept ? HttpPost(server.Url("/echo-post").c_str(), data, response, TransferLimits::kSmallText,
                                   *kept)
                             : HttpPost(server.Url("/echo-post").c_str(), data, response, TransferLimits::kSmallText);
        EXPECT_TRUE(ok);
        return Line(Bytes(response), "peer");
    };
    HttpKeptConnection kept;
    const std::string first = peer(&kept);
    EXPECT_NE(first, "-");
    EXPECT_EQ(peer(&kept), first);
    EXPECT_EQ(peer(&kept), first);
    const std::string alone = peer(nullptr);
    EXPECT_NE(alone, first);
    EXPECT_NE(peer(nullptr), alone);
    // The extra bytes of a lying answer stay behind on the kept connection.
    String response;
    EXPECT_TRUE(HttpPost(server.Url("/lying/100/300000").c_str(), data, response, TransferLimits::kSmallText, kept));
    EXPECT_EQ(Get("/text/clean"), "clean");
    // The kept connection's next post gets its own answer on a fresh one.
    const std::string after = peer(&kept);
    EXPECT_NE(after, "-");
    EXPECT_NE(after, first);
    EXPECT_EQ(peer(&kept), after);
}

// A post on a kept connection that the server took and then closed without
// an answer fails and goes out once: the server may have stored it. An
// interim "100 Continue" is no answer; the final one after it is.
TEST_F(HttpClient, APostOnAKeptConnectionClosedUnansweredGoesOutOnce)
{
    struct Case {
        const char* path;
        bool answered;
    } cases[] = {
        { "/hangup", false },
        { "/hangup?interim=1", false },
        { "/interim", true },
    };
    String data;
    data.Set("chunk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string counted = std::string(c.path).substr(0, std::string(c.path).find('?'));
        const int before = Count(counted);
        HttpKeptConnection kept;
        String response;
        // The connection is kept (and reused) once a first post was answered.
        ASSERT_TRUE(HttpPost(server.Url("/echo-post").c_str(), data, response, TransferLimits::kSmallText, kept));
        int status = 0;
        EXPECT_EQ(HttpPost(server.Url(c.path).c_str(), data, response, TransferLimits::kSmallText, kept, &status),
            c.answered);
        EXPECT_EQ(Count(counted) - before, 1);
        // The interim status is no final one either.
        EXPECT_EQ(status, c.answered ? 200 : 0);
        if (c.answered) {
            EXPECT_EQ(Bytes(response), "answered");
        }
        // The run goes on on a fresh connection.
        EXPECT_TRUE(HttpPost(server.Url("/echo-post").c_str(), data, response, TransferLimits::kSmallText, kept));
    }
}

// The posts of one kept run share a transfer handle: a post refused by its
// limit or cancelled leaves neither for the next post of the run.
TEST_F(HttpClient, AKeptRunsPostsEachKeepTheirOwnLimits)
{
    String data;
    data.Set("chunk");
    HttpKeptConnection kept;
    std::atomic<bool> stop { true };
    const TransferLimit small { 1000, 600000 };
    const TransferLimit unbounded { 0, 600000 };
    const TransferLimit cancelled { 1 << 20, 600000, &stop };
    String response;
    EXPECT_FALSE(HttpPost(server.Url("/bytes/1001").c_str(), data, response, small, kept));
    EXPECT_TRUE(HttpPost(server.Url("/bytes/5000").c_str(), data, response, unbounded, kept));
    EXPECT_EQ(response.GetCount(), 5000);
    EXPECT_FALSE(HttpPost(server.Url("/bytes/5000").c_str(), data, response, cancelled, kept));
    EXPECT_TRUE(HttpPost(server.Url("/echo-post").c_str(), data, response, TransferLimits::kSmallText, kept));
    EXPECT_EQ(Line(Bytes(response), "part"), "data data application/octet-stream 6368756e6b00");
}

TEST_F(HttpClient, AnswersBeyondTheirLimitAreRefusedAndNotKept)
{
    const TransferLimit oneMb { 1 << 20, 600000 };
    struct Case {
        const char* path;
        TransferLimit limit;
        bool ok;
    } cases[] = {
        { "/endless", oneMb, false },
        { "/bomb/8", oneMb, false }, // 8 KB on the wire, 8 MB unpacked
        { "/lying/10000000000/10", oneMb, false }, // refused on its declared length
        { "/lying/100/5000000", oneMb, true }, // only the declared bytes are read
        { "/bytes/1000", { 1000, 600000 }, true },
        { "/bytes/1001", { 1000, 600000 }, false },
        { "/gzip", { 4400, 600000 }, true }, // the unpacked size counts
        { "/gzip", { 4399, 600000 }, false },
    };
    for (const Case& c : cases) {
        int64_t delivered = 0;
        bool ok = HttpGetChunks(
            server.Url(c.path).c_str(), "", "",
            [&](const char*, int size) {
                delivered += size;
                return true;
            },
            c.limit);
        EXPECT_EQ(ok, c.ok) << c.path;
        EXPECT_LE(delivered, c.limit.maxBytes) << c.path;
    }
    // What arrived of a refused answer is not kept either.
    String response;
    response.Set("old");
    EXPECT_FALSE(HttpGet(server.Url("/endless").c_str(), "", "", response, oneMb));
    EXPECT_EQ(response.GetCount(), 0);
}

TEST_F(HttpClient, ADripIsCutAtTheDeadlineAndATransferCanBeCancelled)
{
    // A server that sends a byte a second; the deadline (shortened here)
    // ends it before the stall rule would.
    SetHttpDeadlineCap(1000);
    String response;
    EXPECT_FALSE(HttpGet(server.Url("/drip").c_str(), "", "", response, TransferLimits::kCapabilities));
    SetHttpDeadlineCap(0);

    std::atomic<bool> cancel { false };
    const TransferLimit limit { int64_t(1) << 40, 0, &cancel };
    int64_t delivered = 0;
    EXPECT_FALSE(HttpGetChunks(
        server.Url("/endless").c_str(), "", "",
        [&](const char*, int size) {
            delivered += size;
            cancel = true;
            return true;
        },
        limit));
    EXPECT_GT(delivered, 0);
}

// Time-outs go by progress: a body a slow link takes for longer than the
// stall limit arrives whole, as long as bytes keep leaving. The limit is
// shortened to 2 s and the link takes 1 MiB at 256 KiB/s (4 s); a drip
// fails.
TEST_F(HttpClient, ASlowUploadThatKeepsMovingCompletes)
{
    SetHttpTimeouts(2000, 2000, 2000, 2000);
    String body, response;
    const int size = 1024 * 1024;
    ASSERT_TRUE(body.Reserve(size));
    std::memset(body.GetData(), 'x', size_t(size));
    body.SetLength(size);
    int status = 0;
    EXPECT_TRUE(HttpPost(server.Url("/slowread?rate=262144").c_str(), body, response, TransferLimits::kCloudReply,
        &status));
    EXPECT_EQ(status, 200);
    // The multipart form adds its head and tail to the data.
    const std::string got = Bytes(response);
    ASSERT_EQ(got.rfind("got ", 0), 0u) << got;
    EXPECT_GT(std::atoi(got.c_str() + 4), size);
    // A byte a second is no progress: without a deadline the stall rule
    // ends it.
    EXPECT_FALSE(HttpGet(server.Url("/drip").c_str(), "", "", response, TransferLimits::kCloudReply));
}

TEST(HttpClientTls, GetOverHttpsWithTheConfiguredAuthority)
{
    TestSupport::TempFolder dir;
    TestSupport::TestCertificates certs(dir.Path());
    ASSERT_TRUE(certs.ok);
    LocalHttpServer server(certs.certFile, certs.keyFile);
    ASSERT_TRUE(server.Running());
    SetNetworkCheck(Online);
    String response;
    EXPECT_FALSE(
        HttpGet(server.Url("/text/tls", "HTTPS").c_str(), "", "", response, TransferLimits::kSmallText));
    SetHttpCaFile(certs.caFile.c_str());
    int status = 0;
    EXPECT_TRUE(HttpGet(
        server.Url("/text/tls", "HTTPS").c_str(), "", "", response, TransferLimits::kSmallText, &status));
    EXPECT_EQ(Bytes(response), "tls");
    EXPECT_EQ(status, 200);
    SetHttpCaFile(nullptr);
    SetNetworkCheck(nullptr);
}

} // namespace

// Service addresses are judged by the host the transfer connects to, so
// that no trick of writing sends credentials in clear to another machine.
TEST(ServiceAddress, PlainHttpOnlyToThisMachineByTheParsedHost)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://cloud.example.invalid/en/api/", true },
        { "HTTPS://cloud.example.invalid/en/api/", true },
        { "http://127.0.0.1:8080/en/api/", true },
        { "http://127.4.5.6/en/api/", true },
        { "http://localhost:9/en/api/", true },
        { "http://LOCALHOST/en/api/", true },
        { "http://[::1]:81/", true },
        { "http://[0:0:0:0:0:0:0:1]/", true },
        { "http://127.1/", true }, // the parser's own reading: 127.0.0.1
        { "http://%31%32%37.0.0.1/", true },
        // A user before the host: the part after "@" is where it goes.
        { "http://localhost:1@cloud.example.invalid:8080/en/api/", false },
        { "http://127.0.0.1:80@cloud.example.invalid/", false },
        { "http://127.0.0.1\\@cloud.example.invalid/", false },
        { "http://anna:pw@127.0.0.1:8080/", false },
        { "https://anna:pw@cloud.example.invalid/", false },
        { "http://localhost./en/api/", false },
        { "http://127.0.0.1.cloud.example.invalid/", false },
        { "http://127.0.0.1%2ecloud.example.invalid/", false },
        { "http://localhost.example.invalid/", false },
        { "http://128.0.0.1/", false },
        { "http://[::2]/", false },
        { "http://[::1", false },
        { "http://cloud.example.invalid/", false },
        { "ftp://127.0.0.1/", false },
        { "file:///etc/passwd", false },
        { "", false },
        { nullptr, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsServiceAddressAllowed(c.url), c.allowed) << (c.url ? c.url : "(null)");
}

// A plain http exchange that starts on this machine does not follow a
// redirect elsewhere: the second hop never goes out and the call fails.
TEST_F(HttpClient, LoopbackExchangeDoesNotFollowARedirectAway)
{
    String body("secret"), response;
    body.SetLength(6);
    const std::string away = "http://cloud.example.invalid:" + std::to_string(server.Port()) + "/echo";
    EXPECT_FALSE(HttpPost(server.Url("/redirect?to=" + away).c_str(), body, response));
    // On this machine a redirect is still followed.
    bool ok = false;
    const std::string here = Get("/redirect?to=" + server.Url("/text/here"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(here, "here");
}
