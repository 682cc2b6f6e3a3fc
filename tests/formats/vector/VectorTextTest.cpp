#include "formats/vector/VectorText.h"

#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "settings/SettingsData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

std::string Cell(VectorText& layer, int row, int field)
{
    Record record;
    layer.table.Populate(record);
    if (!layer.table.GetRecord(row, record, false, nullptr))
        return "<none>";
    const char* t = record.values[field].GetText();
    return t ? t : "";
}

std::string Ogrinfo(const std::string& path)
{
    std::string out;
    FILE* p = ::popen(("ogrinfo -al -q '" + path + "' 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out.substr(std::min(out.find("OGRFeature"), out.size()));
}

} // namespace

TEST(VectorText, SplitsQuotedAndPlainCells)
{
    struct Case {
        const char* text;
        char delimiter;
        bool quoted;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        { "a\tb\r\n1\t2\n", '\t', false, { { "a", "b" }, { "1", "2" } } },
        { "a;;c\n", ';', true, { { "a", "", "c" } } },
        { "\"x;y\";\"q\"\"q\"\n\"l1\nl2\";z", ';', true, { { "x;y", "q\"q" }, { "l1\nl2", "z" } } },
        { "\xEF\xBB\xBFh\n\n\nv", ';', true, { { "h" }, { "v" } } },
        { "\"never closed", ';', true, { { "never closed" } } },
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        SplitDelimited(c.text, c.delimiter, c.quoted, rows);
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST(VectorText, ReadsOgrCsvAndWritesWhatOgrinfoReadsTheSame)
{
    SettingsData::Get().map.CsvHasHeader.SetInt(1);
    VectorText layer(TypeTableCsv);
    layer.Source.SetText((kData + "table.csv").c_str());
    ASSERT_TRUE(layer.Load(nullptr));
    ASSERT_EQ(layer.table.GetFieldCount(), 2);
    ASSERT_EQ(layer.table.GetRecordCount(), 3);
    EXPECT_STREQ(layer.table.fields[1]->Name.GetText(), "note");
    EXPECT_EQ(Cell(layer, 0, 0), "Oak; old");
    EXPECT_EQ(Cell(layer, 0, 1), "say \"hi\"");
    EXPECT_EQ(Cell(layer, 1, 1), "two\nlines");
    EXPECT_EQ(Cell(layer, 2, 1), "");

    fs::path dir = fs::temp_directory_path() / ("rv_csv_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string target = (dir / "table.csv").string();
    layer.Source.SetText(target.c_str());
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_EQ(Ogrinfo(target), Ogrinfo(kData + "table.csv"));

    // Voided rows are skipped; without a header the fields get numbered names.
    {
        std::ofstream out(dir / "plain.txt", std::ios::binary);
        out << "1\t2\n*3\t4\n5\t6\t7\n";
    }
    SettingsData::Get().map.CsvHasHeader.SetInt(0);
    VectorText plain(TypeTableTxt);
    plain.Source.SetText((dir / "plain.txt").string().c_str());
    ASSERT_TRUE(plain.Load(nullptr));
    SettingsData::Get().map.CsvHasHeader.SetInt(1);
    ASSERT_EQ(plain.table.GetFieldCount(), 3);
    EXPECT_STREQ(plain.table.fields[2]->Name.GetText(), "Field3");
    ASSERT_EQ(plain.table.GetRecordCount(), 2);
    EXPECT_EQ(Cell(plain, 1, 2), "7");

    VectorText missing(TypeTableTxt);
    missing.Source.SetText((dir / "none.txt").string().c_str());
    EXPECT_FALSE(missing.Load(nullptr));
    fs::remove_all(dir);
}

TEST(VectorText, RegisteredInTheFactory)
{
    VectorText::Register();
    std::unique_ptr<Layer> csv(CreateLayer("TableCsv", nullptr));
    ASSERT_NE(dynamic_cast<VectorText*>(csv.get()), nullptr);
    EXPECT_EQ(static_cast<VectorText*>(csv.get())->delimiter, ';');
    std::unique_ptr<Layer> txt(CreateLayer("TableTxt", nullptr));
    ASSERT_NE(dynamic_cast<VectorText*>(txt.get()), nullptr);
    EXPECT_EQ(txt->type, TypeTableTxt);
    UnregisterLayerClass("TableCsv");
    UnregisterLayerClass("TableTxt");
}
