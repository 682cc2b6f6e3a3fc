// The request and reply layer against the fake service.
#include "CloudFixture.h"

namespace CloudTest {

TEST_F(CloudFixture, AddressRuleKeepsCredentialsOffPlainNetworks)
{
    struct Case {
        const char* base;
        bool allowed;
        const char* address;
    } cases[] = {
        {"", true, "https://cloud.ravolin.example/en/api/cloud/x"},
        {"htt", true, "https://cloud.ravolin.example/en/api/cloud/x"},
        {"https://a.example/api", true, "https://a.example/apicloud/x"},
        {"HTTPS://a.example/api/", true, "HTTPS://a.example/api/cloud/x"},
        {"http://127.0.0.1:8080/api/", true, "http://127.0.0.1:8080/api/cloud/x"},
        {"http://localhost/api/", true, "http://localhost/api/cloud/x"},
        {"http://[::1]:81/", true, "http://[::1]:81/cloud/x"},
        {"http://a.example/api/", false, ""},
        {"http://127.0.0.1.evil.example/", false, ""},
        {"http://user@127.0.0.1/", false, ""},
        {"http://localhost:1@cloud.example.invalid:8080/en/api/", false, ""},
        {"http://localhost./en/api/", false, ""},
        {"http://128.0.0.1/", false, ""},
        {"ftp://127.0.0.1/", false, ""},
    };
    for (const Case& c : cases) {
        SetBase(c.base);
        String out;
        EXPECT_EQ(Cloud::MakeAddress("cloud/x", out), c.allowed) << c.base;
        EXPECT_STREQ(out.GetText(), c.address) << c.base;
    }
    // A refused address sends nothing at all.
    SetBase(server->Url("/en/api/", "http", "localhost.example"));
    EXPECT_EQ(Cloud::CheckProject("P1"), Cloud::ProjectCheck::NoAnswer);
    SetBase(server->Url("/en/api/", "https"));
    EXPECT_TRUE(CheckedBodies().empty());
}

TEST_F(CloudFixture, CheckProjectReadsRepliesByTheCommonRules)
{
    using enum Cloud::ProjectCheck;
    struct Case {
        const char* reply;
        Cloud::ProjectCheck result;
    } cases[] = {
        { "{}", NoAnswer },
        { "{\"success\":\"TRUE\",\"result\":\"1\"}", InCloud },
        { "{\"result\":\"1\",\"success\":\"true\"}", InCloud },
        { "{\"success\":\"true\",\"result\":\"0\"}", NotInCloud },
        { "{\"success\":\"false\",\"errorMsg\":\"Project locked\"}", NoAnswer },
        { "{\"success\":\"false\",\"errorMsg\":\"\"}", NoAnswer },
        { "{\"success\":\"true\",\"result\":\"1\"", NoAnswer },
        { "<html>login</html>", NoAnswer },
        { "", NoAnswer },
        { "{\"success\":\"true\",\"success\":\"false\",\"result\":\"1\"}", NoAnswer },
        { "{\"a\":{\"success\":\"true\"},\"result\":\"1\"}", NoAnswer },
    };
    std::string bodies;
    for (const Case& c : cases)
        bodies += (bodies.empty() ? "" : ",") + Quoted(c.reply);
    Control("/control/replies", "{\"path\":\"cloud/check_project\",\"bodies\":[" + bodies + "]}");
    for (const Case& c : cases)
        EXPECT_EQ(Cloud::CheckProject("P1"), c.result) << c.reply;
    EXPECT_EQ(CheckedBodies().size(), std::size(cases));
}

TEST_F(CloudFixture, BodiesAreEscapedJsonAndUntrustedCertificatesFail)
{
    SetAccount("a\"b\\c/d\te\x01f", "pw");
    Control("/control/project_put", "{\"id\":\"P1\",\"text\":\"Begin Project\\n\"}");
    EXPECT_EQ(Cloud::CheckProject("P1"), Cloud::ProjectCheck::InCloud);
    EXPECT_EQ(Cloud::CheckProject("P2"), Cloud::ProjectCheck::NotInCloud);
    EXPECT_TRUE(Cloud::GetUtcTime());
    std::string bodies = Control("/control/bodies");
    EXPECT_NE(bodies.find("a\\\\\\\"b\\\\\\\\c\\\\/d\\\\te"), std::string::npos) << bodies;
    EXPECT_EQ(bodies.find("\\u0001"), std::string::npos) << bodies;
    EXPECT_EQ(CheckedBodies().size(), 2u);

    // Without the test CA the service's certificate is not trusted.
    SetHttpCaFile(nullptr);
    EXPECT_EQ(Cloud::CheckProject("P1"), Cloud::ProjectCheck::NoAnswer);
    EXPECT_FALSE(Cloud::GetUtcTime());
}

} // namespace CloudTest
