// Hostile and broken record pages: the documented results, whole records
// only, no crash or hang.
#include "CloudFixture.h"

namespace CloudTest {

namespace {

std::string Page(const std::string& records, const std::string& fields = "[{\"n\":1,\"f\":\"Name,Number\"}]")
{
    return "{\"success\":\"true\",\"timestamp\":\"2030-01-01 00:00:09\",\"fields\":" + fields
        + ",\"records\":[" + records + "]}";
}

std::string Entry(const char* id, const char* values, const char* geometry = "point:[1,2]", int list = 1,
    const char* created = "2030-01-01 00:00:01")
{
    return std::string("{\"i\":\"") + id + "\",\"c\":\"" + created + "\",\"t\":\"\",\"a\":\"I\",\"u\":\"bob\",\"f\":"
        + std::to_string(list) + ",\"v\":" + Quoted(values) + ",\"g\":\"" + geometry + "\"}";
}

} // namespace

TEST_F(CloudFixture, BrokenPagesGiveTheirResultsAndOnlyWholeRecords)
{
    VectorShpDbf& layer = MakeLayer("bad.shp");
    const std::string good = Page(Entry("W1", "[\"whole\",1]") + "," + Entry("W2", "[\"whole\",2]"));
    std::string nested = "{\"success\":\"true\",\"deep\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    using Cloud::RecordsDownload;
    struct Case {
        std::string reply;
        RecordsDownload result;
    } cases[] = {
        {"", RecordsDownload::Refused},
        {"<html><body>Gateway</body></html>", RecordsDownload::Refused},
        {"{\"success\":\"false\",\"errorMsg\":\"Layer locked\"}", RecordsDownload::Refused},
        {nested, RecordsDownload::Done},
        {"{\"success\":\"true\",\"records\":\"text\",\"fields\":5}", RecordsDownload::Done},
        {Page(Entry("U1", "[\"unknown list\",1]", "point:[1,2]", 9)), RecordsDownload::Done},
        {Page(Entry("G1", "[\"broken geometry\",1]", "point:[1,")), RecordsDownload::Done},
        {Page(Entry("V1", "{\"not\":\"an array\"")), RecordsDownload::Done},
        {Page(Entry("S1", "[\"short\"]")), RecordsDownload::Done},
        {Page(Entry("T1", "[\"garbage time\",3]", "point:[1,2]", 1, "yesterday-ish")), RecordsDownload::Done},
    };
    std::string bodies;
    for (const Case& c : cases)
        bodies += (bodies.empty() ? "" : ",") + Quoted(c.reply);
    // Then the good page cut at every byte.
    for (size_t n = 0; n < good.size(); ++n)
        bodies += "," + Quoted(good.substr(0, n));
    Control("/control/replies", "{\"path\":\"cloud/update_data\",\"bodies\":[" + bodies + "]}");

    SyncFieldIndex index;
    String stamp;
    for (const Case& c : cases)
        EXPECT_EQ(Cloud::DownloadRecords(index, "P1", "L1", "", &layer, stamp, false), c.result)
            << c.reply.substr(0, 80);
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_EQ(Cloud::DownloadRecords(index, "P1", "L1", "", &layer, stamp, false),
            Cloud::RecordsDownload::Refused)
            << n;
    auto rows = Rows(layer);
    // Skipped: the unknown field list, the broken geometry and values.
    EXPECT_EQ(rows.count("U1") + rows.count("G1") + rows.count("V1"), 0u);
    EXPECT_EQ(rows["S1"].name, "short");
    EXPECT_EQ(rows["S1"].number, -9999);
    EXPECT_EQ(rows["T1"].action, "O");
    // A cut page applies the records it held whole, never a part of one.
    for (const char* id : {"W1", "W2"}) {
        if (rows.count(id)) {
            EXPECT_EQ(rows[id].name, "whole") << id;
        }
    }

    // A reply past the size limit fails as an exchange.
    Fault("cloud/update_data", "huge");
    EXPECT_EQ(Cloud::DownloadRecords(index, "P1", "L1", "", &layer, stamp, false),
        Cloud::RecordsDownload::ExchangeFailed);
    // Without the system fields nothing is asked.
    VectorShpDbf plain;
    plain.table.AddField("Name", ValueString, 10, 0, 0, nullptr, false);
    const size_t asked = CheckedBodies().size();
    EXPECT_EQ(Cloud::DownloadRecords(index, "P1", "L1", "", &plain, stamp, false),
        Cloud::RecordsDownload::MissingSystemField);
    EXPECT_EQ(Cloud::UploadRecords("P1", "L1", plain.table, false), false);
    EXPECT_EQ(CheckedBodies().size(), asked);
}

// Every failed reply is said with the request it answered and the byte
// where the reading stopped, for the user's card.
TEST_F(CloudFixture, FailedRepliesNameTheRequestAndThePlace)
{
    VectorShpDbf& layer = MakeLayer("said.shp");
    const std::string cut = "{\"success\":\"true\",\"projects\":[{\"id\":\"P1\",\"name\":\"Fo";
    const std::string html = "<html><body>Gateway</body></html>";
    const std::string zero = std::string("{\"success\":\"tr\0ue\"}", 19);
    const struct {
        std::string reply;
        std::string said; // after "The cloud service"
    } cases[] = {
        { "", "'s answer to %s is empty." },
        { html, "'s answer to %s is not its own: no JSON object at byte 0 of 33." },
        { cut,
            "'s answer to %s was cut short or damaged at byte " + std::to_string(cut.size()) + " of "
                + std::to_string(cut.size()) + "." },
        // Python's json stops at char 34 as well: "Expecting ',' delimiter".
        { "{\"success\":\"true\",\"timestamp\":\"x\" \"y\"}",
            "'s answer to %s was cut short or damaged at byte 34 of 38." },
        { zero, "'s answer to %s holds a zero byte at byte 14 of 19." },
        { "{\"success\":\"false\"}", " refused %s." },
        { "{\"success\":\"false\",\"errorMsg\":\"Locked\"}", " refused %s." },
    };
    const auto said = [](std::string text, const std::string& request) {
        return "The cloud service" + text.replace(text.find("%s"), 2, request);
    };
    std::string bodies;
    for (const auto& c : cases)
        bodies += (bodies.empty() ? "" : ",") + Quoted(c.reply);
    Control("/control/replies", "{\"path\":\"cloud/get_projects\",\"bodies\":[" + bodies + "]}");
    Control("/control/replies", "{\"path\":\"cloud/update_data\",\"bodies\":[" + bodies + "]}");
    SyncFieldIndex index;
    String stamp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 60));
        Array<CloudProjectInfo> projects;
        EXPECT_FALSE(Cloud::GetProjects(projects));
        EXPECT_EQ(std::string(Cloud::LastFailure()), said(c.said, "cloud/get_projects"));
        EXPECT_EQ(Cloud::DownloadRecords(index, "P1", "L1", "", &layer, stamp, false),
            Cloud::RecordsDownload::Refused);
        EXPECT_EQ(std::string(Cloud::LastFailure()), said(c.said, "cloud/update_data"));
    }
    Fault("cloud/get_projects", "500");
    Array<CloudProjectInfo> projects;
    EXPECT_FALSE(Cloud::GetProjects(projects));
    EXPECT_EQ(
        std::string(Cloud::LastFailure()), "The cloud service did not answer cloud/get_projects (HTTP 500).");
}

} // namespace CloudTest
