#include "forestry/FactRec.h"
#include "forestry/ForestryBaseData.h"

#include "foundation/File.h"
#include "foundation/Value.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kFactScript = RAVOLIN_SOURCE_DIR "/tests/forestry/fact_records.py";

FactRec MakeFact(const char* costType, double price, double paid = 0)
{
    FactRec r;
    r.Set("P1", "Co", "Staff", costType, "Thin", 45000, 1, price);
    r.paymentDate = paid;
    return r;
}

class FactFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("factfile", testing::UnitTest::GetInstance()->current_test_info()->name());
        path = dir + "P1";
    }
    void TearDown() override
    {
        File::ClearFaults();
        ForestryCodeList::Clear();
        std::filesystem::remove_all(dir);
    }
    std::string Python(const std::string& args)
    {
        return TestFiles::RunCommand("python3 " + kFactScript + " " + args + " 2>&1");
    }
    std::string dir, path;
};

} // namespace

TEST(FactRecord, DefaultsSetAndAssign)
{
    FactRec r;
    EXPECT_STREQ(r.operation.GetText(), "None");
    EXPECT_GT(r.date, 40000); // now on the day count
    EXPECT_EQ(r.paymentDate, 0);
    r.isNew = true;
    r.paymentDate = 7;
    r.Set("P", "C", "S", "T", "O", 0, 2.5, 3.5);
    EXPECT_GT(r.date, 40000);
    EXPECT_TRUE(r.isNew);
    EXPECT_EQ(r.paymentDate, 7);
    r.Set("P", nullptr, "S", "T", nullptr, 123.25, 2.5, 3.5);
    EXPECT_EQ(r.date, 123.25);
    EXPECT_STREQ(r.contractor.GetText(), "");
    EXPECT_STREQ(r.operation.GetText(), "");
    r.Set("P", "C", "S", "T", "O", std::nan(""), 0, 0);
    EXPECT_TRUE(std::isnan(r.date)); // passed in, not now
    FactRec copy;
    copy.Assign(r);
    EXPECT_TRUE(copy.isNew);
    EXPECT_EQ(copy.paymentDate, 7);
    EXPECT_STREQ(copy.costType.GetText(), "T");
}

// Our file read by the python reader, its file read by us.
TEST_F(FactFile, RoundTripsThroughIndependentReaderAndWriter)
{
    std::vector<FactRec> recs(3);
    recs[0].Set("P1", "Erd\xC5\x91 Kft", "Kov\xC3\xA1" "cs", "Sale", "Thin", 45000.5, 12.5, 1500);
    recs[1].Set("P1", "", "", "", "", 45001, 0, -0.0);
    recs[1].paymentDate = 45123.75;
    recs[2].Set("P1", "Woodco", "", "Fuel", "None", 45002, 1e300, 500.25);
    ASSERT_TRUE(WriteFactRecFile(path.c_str(), recs));
    EXPECT_EQ(Python("read " + path),
        "count 3\n"
        "Erd\xC5\x91 Kft|Kov\xC3\xA1" "cs|Sale|Thin|12.5|1500.0|0.0\n"
        "||||0.0|-0.0|45123.75\n"
        "Woodco||Fuel|None|1e+300|500.25|0.0\n");
    // Empty texts are one zero byte each.
    EXPECT_NE(Python("raw " + path).find("\n00 00 00 00\n"), std::string::npos);

    Python("write " + path);
    std::vector<FactRec> back(5);
    ASSERT_TRUE(ReadFactRecFile(path.c_str(), "P9", back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_STREQ(back[0].contractor.GetText(), "Erd\xC5\x91 Kft");
    EXPECT_STREQ(back[0].staff.GetText(), "Kov\xC3\xA1" "cs");
    EXPECT_STREQ(back[0].costType.GetText(), "Sale");
    EXPECT_STREQ(back[0].operation.GetText(), "Thin");
    EXPECT_EQ(back[0].amount, 12.5);
    EXPECT_EQ(back[0].price, 1500);
    EXPECT_STREQ(back[1].operation.GetText(), "");
    EXPECT_TRUE(std::signbit(back[1].price));
    EXPECT_EQ(back[1].paymentDate, 45123.75);
    EXPECT_EQ(back[2].amount, 1e300);
    for (const FactRec& r : back) {
        EXPECT_STREQ(r.parcelId.GetText(), "P9");
        // The file keeps no date: the null date, shown empty.
        EXPECT_EQ(r.date, NoRealValue);
        EXPECT_FALSE(r.isNew);
    }

    // Our own files keep every field, the date included, beside the file;
    // a dates file of other records is not applied.
    ASSERT_TRUE(WriteFactRecFile(path.c_str(), recs));
    ASSERT_TRUE(ReadFactRecFile(path.c_str(), "P1", back));
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].date, recs[i].date) << i;
        EXPECT_EQ(back[i].paymentDate, recs[i].paymentDate) << i;
        EXPECT_EQ(back[i].amount, recs[i].amount) << i;
        EXPECT_TRUE(back[i].costType == recs[i].costType.GetText()) << i;
    }
    Python("count " + path + " 1");
    ASSERT_TRUE(ReadFactRecFile(path.c_str(), "P1", back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].date, NoRealValue);
    std::filesystem::remove(path + ".dates");

    // The count's limits as the python writer stores them.
    struct Case {
        int count;
        bool read;
        size_t records;
    } counts[] = {{-1, true, 0}, {-32768, true, 0}, {0, true, 0}, {1, true, 1}, {2, false, 1}, {32767, false, 1}};
    for (const Case& c : counts) {
        SCOPED_TRACE(c.count);
        Python("count " + path + " " + std::to_string(c.count));
        EXPECT_EQ(ReadFactRecFile(path.c_str(), "P", back), c.read);
        EXPECT_EQ(back.size(), c.records);
    }
}

// Cut anywhere: the records read whole stay, the answer is false.
TEST_F(FactFile, CutFilesKeepTheWholeRecords)
{
    Python("write " + path);
    const std::string whole = TestFiles::ReadAll(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
    // Record ends: each after its three doubles.
    std::vector<size_t> ends;
    {
        std::vector<FactRec> all;
        ASSERT_TRUE(DecodeFactRecs(bytes, whole.size(), "P", all));
        size_t at = 24 + 2;
        for (const FactRec& r : all) {
            at += size_t(r.contractor.GetLength() + r.staff.GetLength() + r.costType.GetLength()
                      + r.operation.GetLength()) + 4 + 24;
            ends.push_back(at);
        }
        ASSERT_EQ(ends.back(), whole.size());
    }
    std::vector<FactRec> out;
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(DecodeFactRecs(bytes, n, "P", out));
        size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= n)
            ++complete;
        EXPECT_EQ(out.size(), complete);
    }
    struct Case {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"other word", "Bramsel_LumberRecTable\n" + std::string("\0\0", 2)},
        {"carriage return", "Bramsel_FactRecordTable\r\n" + std::string("\0\0", 2)},
        {"no end of the word", "Bramsel_FactRecordTable"},
        {"empty", ""},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        out.resize(2);
        EXPECT_FALSE(DecodeFactRecs(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "P", out));
        EXPECT_TRUE(out.empty());
    }
    EXPECT_FALSE(ReadFactRecFile((dir + "missing").c_str(), "P", out));
}

TEST_F(FactFile, LimitsAndFailedWritesKeepTheOldFile)
{
    std::vector<FactRec> recs = {MakeFact("Sale", 10)};
    ASSERT_TRUE(WriteFactRecFile(path.c_str(), recs));
    const std::string before = TestFiles::ReadAll(path);
    std::vector<FactRec> many(size_t(FactRecMaxCount) + 1);
    EXPECT_FALSE(WriteFactRecFile(path.c_str(), many));
    EXPECT_EQ(TestFiles::ReadAll(path), before);
    many.pop_back();
    ASSERT_TRUE(WriteFactRecFile(path.c_str(), many));
    EXPECT_EQ(Python("read " + path).substr(0, 12), "count 32767\n");
    ASSERT_TRUE(WriteFactRecFile(path.c_str(), recs));

    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        SCOPED_TRACE(int(step));
        File::FailNth(step, 1);
        EXPECT_FALSE(WriteFactRecFile(path.c_str(), many));
        File::ClearFaults();
        EXPECT_EQ(TestFiles::ReadAll(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
}

TEST(FactSums, IncomeOutgoAndUnpaid)
{
    ForestryCodeList::Clear();
    ForestryCodeList::Add("Sale", "Income", 1);
    ForestryCodeList::Add("Fuel", "Machines", -1);
    ForestryCodeList::Add("Sale", "Again", -1); // the first of a name decides
    const std::vector<FactRec> recs = {MakeFact("Sale", 1500), MakeFact("Fuel", 400), MakeFact("", 100),
        MakeFact("sale", 7), MakeFact("Sale", 300, 45000), MakeFact("Fuel", 50, 45000)};
    double income = -1, outgo = -1;
    SumFactRecs(recs, false, income, outgo);
    EXPECT_EQ(income, 1800);
    EXPECT_EQ(outgo, 557); // unknown cost types, the empty one too, are outgo
    SumFactRecs(recs, true, income, outgo);
    EXPECT_EQ(income, 1500);
    EXPECT_EQ(outgo, 507);
    SumFactRecs({}, false, income, outgo);
    EXPECT_EQ(income + outgo, 0);
    ForestryCodeList::Clear();
}
