// Storage, clean-up, deletion and the rights of the company's users against
// the fake service.
#include "CloudFixture.h"

#include "cloud/CloudAccount.h"

#include <cmath>

namespace CloudTest {

namespace {

std::string Replies(const std::string& path, const std::vector<std::string>& replies)
{
    std::string bodies;
    for (const std::string& r : replies)
        bodies += (bodies.empty() ? "" : ",") + Quoted(r);
    return "{\"path\":\"" + path + "\",\"bodies\":[" + bodies + "]}";
}

} // namespace

TEST_F(CloudFixture, QuotaIsReadAsARealFromStringsAndNumbers)
{
    struct Case {
        const char* reply;
        bool ok;
        double bytes; // -7 stands for "left alone"
    } cases[] = {
        {"{\"success\":\"true\",\"storageinfo\":\"1500000000\"}", true, 1.5e9},
        {"{\"success\":\"true\",\"storageinfo\":1.5e9}", true, 1.5e9},
        {"{\"success\":\"true\",\"storageinfo\":\"12345678.002\"}", true, 12345678.002},
        {"{\"success\":\"TRUE\",\"storageinfo\":-12}", true, -12},
        {"{\"success\":\"true\",\"storageinfo\":\"abc\"}", true, 0},
        {"{\"success\":\"true\"}", true, -7},
        {"{\"success\":\"true\",\"storageinfo\":[1,2]}", true, -7},
        {"{\"storageinfo\":5}", false, 5},
        {"{\"success\":\"false\",\"errorMsg\":\"\"}", false, -7},
        {"{\"success\":\"true\",\"storageinfo\":\"12", false, -7},
        {"<html>proxy</html>", false, -7},
    };
    std::vector<std::string> replies;
    for (const Case& c : cases)
        replies.push_back(c.reply);
    Control("/control/replies", Replies("cloud/get_cloud_quota", replies));
    for (const Case& c : cases) {
        double bytes = -7;
        EXPECT_EQ(Cloud::GetCloudQuotaInfo(bytes), c.ok) << c.reply;
        EXPECT_DOUBLE_EQ(bytes, c.bytes) << c.reply;
    }
    // The real service form, with the fake's own reply.
    Control("/control/quota", "{\"value\":\"1e300\"}");
    double bytes = 0;
    EXPECT_TRUE(Cloud::GetCloudQuotaInfo(bytes));
    EXPECT_DOUBLE_EQ(bytes, 1e300);
    // Every body is the head alone: no device, no project.
    std::string dump = folder.Slash() + "quota.json";
    WriteAll(dump, Control("/control/bodies"));
    EXPECT_EQ(RunOutput("jq -r '[.[] | .body | fromjson | keys | join(\",\")] | unique | join(\";\")' '" + dump + "'"),
        "password,username\n");
    EXPECT_EQ(CheckedBodies().size(), std::size(cases) + 1);
}

TEST_F(CloudFixture, CleanUpAndDeleteActOnTheOwnProjectOnly)
{
    Control("/control/project_put", "{\"id\":\"P1\",\"name\":\"Forest\",\"owner\":\"anna\",\"text\":\"x\"}");
    Control("/control/project_put", "{\"id\":\"P2\",\"name\":\"Other\",\"owner\":\"bob\",\"text\":\"x\"}");
    EXPECT_TRUE(Cloud::CleanUpProject("P1"));
    EXPECT_FALSE(Cloud::CleanUpProject("P2"));
    EXPECT_EQ(Control("/control/cleaned"), "[\"P1\"]");
    EXPECT_FALSE(Cloud::DeleteProject("P2"));
    EXPECT_TRUE(Cloud::DeleteProject("P1"));
    EXPECT_EQ(Cloud::CheckProject("P1"), Cloud::ProjectCheck::NotInCloud);
    EXPECT_FALSE(Cloud::DeleteProject("P1"));
    // A project id that would break the body is escaped.
    EXPECT_FALSE(Cloud::DeleteProject("P\"1\\"));
    std::string dump = folder.Slash() + "delete.json";
    WriteAll(dump, Control("/control/bodies"));
    EXPECT_EQ(RunOutput("jq -r '[.[] | select(.path == \"cloud/delete\") | .body | fromjson | .projectId] | "
                        "join(\"|\")' '" + dump + "'"),
        "P2|P1|P1|P\"1\\\n");
    EXPECT_EQ(RunOutput("jq -r '[.[] | .body | fromjson | has(\"deviceId\")] | any' '" + dump + "'"), "false\n");

    // Capital TRUE is success; a refusal, a cut reply and HTML are not.
    Control("/control/replies", Replies("cloud/clean_up",
        {"{\"success\":\"TRUE\"}", "{\"success\":\"false\",\"errorMsg\":\"Busy\"}", "{\"success\":\"true\"",
            "<html></html>", "{\"success\":true}"}));
    EXPECT_TRUE(Cloud::CleanUpProject("P9"));
    EXPECT_FALSE(Cloud::CleanUpProject("P9"));
    EXPECT_FALSE(Cloud::CleanUpProject("P9"));
    EXPECT_FALSE(Cloud::CleanUpProject("P9"));
    EXPECT_TRUE(Cloud::CleanUpProject("P9"));
    Fault("cloud/delete", "cut");
    EXPECT_FALSE(Cloud::DeleteProject("P2"));
}

TEST_F(CloudFixture, RightsRowsAreReadByPosition)
{
    struct Expect {
        std::string project;
        int user;
        std::string name;
        int right;
    };
    struct Case {
        const char* reply;
        bool ok;
        std::vector<Expect> rows;
    } cases[] = {
        // Arrays, objects (keys not looked at), capitals, short and long rows.
        {"{\"success\":\"true\",\"project_rights\":[[\"P7\",12,\"eva\",\"user\"],"
         "{\"z\":\"P7\",\"a\":\"13\",\"b\":\"Owner Ola\",\"c\":\"OwNeR\"},[\"P8\",\"14\"],"
         "[\"P8\",15,\"x\",\"USER\",\"extra\",\"more\"],[\"P8\",16,\"y\",\"\"]]}",
            true,
            {{"P7", 12, "eva", 1}, {"P7", 13, "Owner Ola", 2}, {"P8", 14, "", 0}, {"P8", 15, "x", 1},
                {"P8", 16, "y", 0}}},
        // No success key counts as success; nested containers do not count.
        {"{\"project_rights\":[[\"P7\",[1,2],{\"q\":3},12,\"eva\",\"USER\"],[\"P7\",\"abc\",\"a\\\"b\\tc\",\"USER\"]]}",
            true, {{"P7", 12, "eva", 1}, {"P7", 0, "a\"b\tc", 1}}},
        // A row value named success is a row value.
        {"{\"success\":\"false\",\"project_rights\":[{\"success\":\"P1\",\"errorMsg\":2}]}", false, {{"P1", 2, "", 0}}},
        // Rows finished before a fault stay.
        {"{\"project_rights\":[[\"P1\",1,\"a\",\"USER\"],[\"P1\",2,\"b\"", false, {{"P1", 1, "a", 1}}},
        {"{\"project_rights\":\"none\",\"other\":[[\"P1\",1]]}", true, {}},
        // User ids read as numbers up to the token's end only.
        {"{\"project_rights\":[[\"P9\",\"0x1f\"],[\"P9\",\" -3\"],[\"P9\",\"12abc\"],[\"P9\",7],[\"P9\",\"\"]]}", true,
            {{"P9", 31, "", 0}, {"P9", -3, "", 0}, {"P9", 12, "", 0}, {"P9", 7, "", 0}, {"P9", 0, "", 0}}},
        {"[[\"P1\",1,\"a\",\"USER\"]]", false, {}},
    };
    std::vector<std::string> replies;
    for (const Case& c : cases)
        replies.push_back(c.reply);
    Control("/control/replies", Replies("cloud/get_project_rights", replies));
    for (const Case& c : cases) {
        Array<ProjectRight> rights;
        rights.Add(ProjectRight()); // emptied first
        EXPECT_EQ(Cloud::GetProjectRights(rights), c.ok) << c.reply;
        ASSERT_EQ(rights.GetCount(), int(c.rows.size())) << c.reply;
        for (int k = 0; k < rights.GetCount(); ++k) {
            EXPECT_EQ(std::string(rights[k].projectId.GetText()), c.rows[k].project) << c.reply;
            EXPECT_EQ(rights[k].userId, c.rows[k].user) << c.reply;
            EXPECT_EQ(std::string(rights[k].userName.GetText()), c.rows[k].name) << c.reply;
            EXPECT_EQ(rights[k].right, c.rows[k].right) << c.reply;
        }
    }

    // The company users start from failure: the list without success is kept.
    Control("/control/replies", Replies("cloud/get_company_users",
        {"{\"users\":[[3,\"anna\"],[\"4\",\"bob\",\"x\"]]}", "{\"success\":\"true\",\"users\":[[5]]}"}));
    Array<IdName> users;
    EXPECT_FALSE(Cloud::GetOwnCompanyUsers(users));
    ASSERT_EQ(users.GetCount(), 2);
    EXPECT_EQ(users[1].id, 4);
    EXPECT_STREQ(users[1].name.GetText(), "bob");
    EXPECT_TRUE(Cloud::GetOwnCompanyUsers(users));
    ASSERT_EQ(users.GetCount(), 1);
    EXPECT_EQ(users[0].id, 5);
    EXPECT_TRUE(users[0].name.IsEmpty());
    Fault("cloud/get_company_users", "huge");
    EXPECT_FALSE(Cloud::GetOwnCompanyUsers(users));
    EXPECT_EQ(users.GetCount(), 0);
}

TEST_F(CloudFixture, SetRightsSendsEveryRowAsThreeElements)
{
    Control("/control/users", "{\"rows\":[[12,\"eva\"],[13,\"ola\"]]}");
    Control("/control/rights", "{\"rows\":[[\"P7\",12,\"eva\",\"\"],[\"P\\\"8\",13,\"ola\",\"OWNER\"]]}");
    Array<ProjectRight> rights;
    ASSERT_TRUE(Cloud::GetProjectRights(rights));
    ASSERT_EQ(rights.GetCount(), 2);
    rights[0].right = 1;
    rights[0].userName.Set("never \"sent\"");
    rights[1].right = 7; // no such right: sent empty
    EXPECT_TRUE(Cloud::SetProjectRights(rights));
    std::string dump = folder.Slash() + "rights.json";
    WriteAll(dump, Control("/control/bodies"));
    EXPECT_EQ(RunOutput("jq -c '[.[] | select(.path == \"cloud/set_project_rights\") | .body | fromjson | .data]' '"
                  + dump + "'"),
        "[[[\"P7\",12,\"USER\"],[\"P\\\"8\",13,\"\"]]]\n");
    EXPECT_EQ(Control("/control/rights"), "[[\"P7\", 12, \"eva\", \"USER\"], [\"P\\\"8\", 13, \"ola\", \"\"]]");

    // An empty list sends an empty array; a refusal is false.
    EXPECT_TRUE(Cloud::SetProjectRights(Array<ProjectRight>()));
    EXPECT_EQ(Control("/control/rights"), "[]");
    Fault("cloud/set_project_rights", "refuse");
    EXPECT_FALSE(Cloud::SetProjectRights(rights));
    Fault("cloud/set_project_rights", "500");
    EXPECT_FALSE(Cloud::SetProjectRights(rights));
    EXPECT_EQ(CheckedBodies().size(), 5u);
}

} // namespace CloudTest
