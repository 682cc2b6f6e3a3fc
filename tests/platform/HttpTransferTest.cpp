#include "platform/HttpTransfer.h"
#include "support/LocalHttpServer.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Platform::HttpExchange;
using Platform::HttpOutcome;
using TestSupport::LocalHttpServer;

struct Fetched {
    HttpOutcome outcome;
    std::string body;
};

Fetched Fetch(HttpExchange exchange)
{
    Fetched f;
    f.outcome = Platform::PerformHttp(exchange, [&](const char* data, size_t size) {
        f.body.append(data, size);
        return true;
    });
    return f;
}

HttpExchange Get(const std::string& url, const std::string& caFile = {})
{
    HttpExchange e;
    e.url = url;
    e.caFile = caFile;
    return e;
}

TEST(HttpTransfer, NormalisesUrls)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "http://h:8080", "http://h:8080" },
        { " \t\x01https://h/api/get?x=1", "https://h/api/get?x=1" },
        { "h/a", "http://h/a" },
        { "h:81/a", "http://h:81/a" },
        { "//h/a", "http://h/a" },
        { "HTTPS://h/a", "HTTPS://h/a" },
        { "http://h/a b?n=\xC3\xA9\r\n", "http://h/a%20b?n=%C3%A9%0D%0A" },
        { "http://h/p?next=http://x", "http://h/p?next=http://x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::NormaliseUrl(c.in), c.out) << c.in;
}

// Only a status line has a code: an interim 1xx one is told apart from the
// final answer by it, a header that looks like one is none.
TEST(HttpTransfer, ReadsTheCodeOfAStatusLineOnly)
{
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        { "HTTP/1.1 100 Continue\r\n", 100 },
        { "HTTP/1.1 103 Early Hints\r\n", 103 },
        { "HTTP/1.1 200 OK\r\n", 200 },
        { "HTTP/2 204\r\n", 204 },
        { "HTTP/1.0 500", 500 },
        { "\r\n", 0 },
        { "Content-Length: 100\r\n", 0 },
        { "X-Note: HTTP/1.1 200 OK\r\n", 0 },
        { "HTTP/1.1 20\r\n", 0 },
        { "HTTP/1.1 2000 Big\r\n", 0 },
        { "HTTP/1.1 099 Low\r\n", 0 },
        { "HTTP/1.1", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::StatusLineCode(c.line, std::strlen(c.line)), c.code) << c.line;
}

TEST(HttpTransfer, SinkRefusalAbortsTheTransfer)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Running());
    size_t seen = 0;
    HttpOutcome outcome = Platform::PerformHttp(Get(server.Url("/bytes/1000000")), [&](const char*, size_t size) {
        seen += size;
        return false;
    });
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, 1000000u);
}

TEST(HttpTransfer, OnlyHttpSchemesAreSpoken)
{
    TestSupport::TempFolder dir;
    std::string local = dir.Slash() + "secret.txt";
    FILE* f = std::fopen(local.c_str(), "w");
    std::fputs("secret", f);
    std::fclose(f);
    for (const std::string& url : { "file://" + local, std::string("ftp://127.0.0.1:1/x"), std::string("dict://127.0.0.1:1/") }) {
        Fetched f = Fetch(Get(url));
        EXPECT_FALSE(f.outcome.complete) << url;
        EXPECT_EQ(f.body, "") << url;
    }
}

TEST(HttpTransfer, CredentialsStayWithTheirHost)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Running());
    HttpExchange e;
    e.user = "anna";
    e.password = "pw";
    e.url = server.Url("/echo");
    Fetched same = Fetch(e);
    ASSERT_TRUE(same.outcome.complete);
    EXPECT_NE(same.body.find("header Authorization: Basic YW5uYTpwdw=="), std::string::npos) << same.body;

    // Same server reached under another host name after a redirect.
    e.url = server.Url("/redirect?to=" + server.Url("/echo-other", "http", "localhost"));
    Fetched moved = Fetch(e);
    ASSERT_TRUE(moved.outcome.complete) << moved.outcome.error;
    EXPECT_NE(moved.body.find("path /echo-other"), std::string::npos) << moved.body;
    EXPECT_EQ(moved.body.find("Authorization"), std::string::npos) << moved.body;
}

// Each test makes its own authority and server: nothing carries over.
class HttpsTransfer : public ::testing::Test {
protected:
    // The authority and a server whose certificate names 127.0.0.1.
    void StartServer()
    {
        certs = std::make_unique<TestSupport::TestCertificates>(dir.Path());
        ASSERT_TRUE(certs->ok) << "openssl could not make the test certificates";
        server = std::make_unique<LocalHttpServer>(certs->certFile, certs->keyFile);
        ASSERT_TRUE(server->Running());
    }

    TestSupport::TempFolder dir;
    std::unique_ptr<TestSupport::TestCertificates> certs;
    std::unique_ptr<LocalHttpServer> server;
};

TEST_F(HttpsTransfer, TrustsOnlyTheGivenAuthority)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Fetched ok = Fetch(Get(server->Url("/text/secure", "https"), certs->caFile));
    EXPECT_TRUE(ok.outcome.complete) << ok.outcome.error;
    EXPECT_EQ(ok.body, "secure");

    // A scheme in capitals is still TLS with full checks.
    Fetched upper = Fetch(Get(server->Url("/text/upper", "HTTPS"), certs->caFile));
    EXPECT_TRUE(upper.outcome.complete) << upper.outcome.error;
    EXPECT_EQ(upper.body, "upper");

    // Without the test authority the certificate is not trusted.
    Fetched untrusted = Fetch(Get(server->Url("/text/secure", "https")));
    EXPECT_FALSE(untrusted.outcome.complete);
    EXPECT_EQ(untrusted.body, "");
}

TEST_F(HttpsTransfer, RefusesAHostTheCertificateDoesNotName)
{
    TestSupport::TestCertificates onlyName(dir.Path(), "DNS:elsewhere.example");
    ASSERT_TRUE(onlyName.ok);
    LocalHttpServer wrongName(onlyName.certFile, onlyName.keyFile);
    ASSERT_TRUE(wrongName.Running());
    Fetched f = Fetch(Get(wrongName.Url("/text/x", "https"), onlyName.caFile));
    EXPECT_FALSE(f.outcome.complete);
    EXPECT_EQ(f.body, "");
}

TEST_F(HttpsTransfer, RefusesARedirectFromHttpsToHttp)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    LocalHttpServer plain;
    ASSERT_TRUE(plain.Running());
    Fetched f = Fetch(Get(server->Url("/redirect?to=" + plain.Url("/text/downgraded"), "https"), certs->caFile));
    EXPECT_FALSE(f.outcome.complete);
    EXPECT_EQ(f.body.find("downgraded"), std::string::npos);
}

} // namespace
