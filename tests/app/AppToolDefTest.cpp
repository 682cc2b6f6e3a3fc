// The tool definitions: built-in sets, "Ravolin.tooldef" read and written,
// and the tool-set bar.
#include "app/AppButtons.h"
#include "app/AppToolFixture.h"
#include "foundation/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using Items = std::vector<std::vector<int>>; // code, set default tool, set

Items ItemsOf(const App& app)
{
    Items items;
    for (const ToolDefItem& item : app.toolDefs)
        items.push_back({item.code, item.setDefaultTool, item.toolSet});
    return items;
}

class ToolDefTest : public ToolFixture {
protected:
    std::string FilePath() { return dir.Path() + "Ravolin.tooldef"; }
    // Loads the file as the App would; the items read.
    Items Load()
    {
        EXPECT_TRUE(app->LoadToolDef());
        return ItemsOf(*app);
    }
};

TEST_F(ToolDefTest, WithoutAFileTheBuiltInSetsAreUsed)
{
    const Items items = Load();
    ASSERT_EQ(items.size(), 11u + 14 + 9 + 10 + 9 + 6 + 12 + 10);
    // View first, its default Pan on every item; Raster last.
    EXPECT_EQ(items.front(), (std::vector<int> {103, 2, 1}));
    EXPECT_EQ(items[10], (std::vector<int> {156, 2, 1}));
    EXPECT_EQ(items.back(), (std::vector<int> {60, 55, 8}));
    const int tools[9] = {0, 2, 8, 27, 19, 30, 35, 47, 55};
    for (int set = 1; set <= 8; ++set)
        EXPECT_EQ(app->toolOfSet[set], tools[set]) << set;
}

TEST_F(ToolDefTest, TheWrittenFileHasAMarkCrLfAndReadsBackTheSameItems)
{
    const Items defaults = Load();
    ASSERT_TRUE(app->SaveToolDef());
    const std::string bytes = TestSupport::ReadAll(FilePath());
    ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(bytes.compare(3, 24, "Begin ToolSet\tView\tPan\r\n"), 0);
    // Every line ends in CR LF; the last set is not closed.
    size_t bare = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        bare += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
    EXPECT_EQ(bare, 0u);
    const std::string tail = "\tCommandRasterSelectionPanel\r\n";
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    EXPECT_NE(bytes.find("End ToolSet\r\nBegin ToolSet\tRaster\tRasterInfoArea\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\tGisVertexEdit\r\n"), std::string::npos);
    EXPECT_EQ(bytes.rfind("End ToolSet"), bytes.rfind("Begin ToolSet") - 13);
    const std::string kind = CommandOutput("file -b '" + FilePath() + "'");
    EXPECT_NE(kind.find("BOM"), std::string::npos) << kind;
    EXPECT_NE(kind.find("CRLF"), std::string::npos) << kind;

    // Read back: the same items, sets and set default tools, and the same
    // bytes when written again.
    app->toolDefs.Clear();
    EXPECT_EQ(Load(), defaults);
    ASSERT_TRUE(app->SaveToolDef());
    EXPECT_EQ(TestSupport::ReadAll(FilePath()), bytes);
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
}

TEST_F(ToolDefTest, UsersFileInUtf8AndUtf16MadeByIconv)
{
    // Items before the first set, a quoted name, leading blanks, a set
    // whose default tool is missing, names of each table, "None" and an
    // unknown name (both ignored), "End ToolSet" in any case.
    const std::string text =
        "\tZoomIn\n"
        "Begin ToolSet\tDraw\tDrawLine\r\n"
        "\t\"DrawPoint\"\n"
        "  \tdrawarea\n"
        "\tNone\n"
        "\tNoSuchTool\n"
        "end toolset\n"
        "Begin ToolSet\tStakeout\n"
        "\tCoordX\n"
        "\tStakeoutDeleteTarget\n"
        "End ToolSet\n"
        "Begin ToolSet\tGis\tGisVertexEdit\n"
        "\tGisFlipLine";
    const Items expected = {{101, 0, 0}, {19, 20, 4}, {21, 20, 4}, {201, 0, 5}, {138, 0, 5}, {50, 47, 7}};
    dir.Write("plain.txt", text);
    struct Case {
        const char* command;
        const char* mark;
    } cases[] = {
        {"cat", ""},
        {"cat", "\xEF\xBB\xBF"},
        {"iconv -f UTF-8 -t UTF-16LE", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        const std::string converted = CommandOutput(std::string(c.command) + " '" + dir.Path() + "plain.txt'");
        ASSERT_FALSE(converted.empty());
        dir.Write("Ravolin.tooldef", c.mark + converted);
        EXPECT_EQ(Load(), expected) << c.command << " " << std::strlen(c.mark);
    }
}

TEST_F(ToolDefTest, BadFilesGiveTheReadableItemsOrTheDefaultsNeverACrash)
{
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 256);
    std::string longLine = "\t" + std::string(100 * 1024, 'x') + "\n\tPan\n";
    // UTF-16 with a last byte that is half a unit.
    std::string utf16Odd("\xFF\xFE");
    for (char c : std::string("Begin ToolSet\tView\n\tPan\n"))
        utf16Odd += std::string {c, '\0'};
    utf16Odd += 'Z';
    struct Case {
        const char* label;
        std::string bytes;
        bool anyItems; // false: empty definitions (a file that holds nothing usable)
        std::vector<int> firstItem;
    } cases[] = {
        {"truncated", "Begin ToolSet\tView\tPan\n\tZoomAll\n\tZoo", true, {103, 2, 1}},
        {"binary", binary, false, {}},
        {"odd UTF-16", utf16Odd, true, {2, 0, 1}},
        {"100 KB line", longLine, true, {2, 0, 0}},
        {"unknown names", "Begin ToolSet\tView\n\tFoo\n\tBar\n", false, {}},
        {"begin without fields", "Begin ToolSet\n\tPan\n", true, {2, 0, 0}},
        {"empty", "", false, {}},
    };
    for (const Case& c : cases) {
        dir.Write("Ravolin.tooldef", c.bytes);
        const Items items = Load();
        if (c.anyItems) {
            ASSERT_FALSE(items.empty()) << c.label;
            EXPECT_EQ(items[0], c.firstItem) << c.label;
        } else {
            // Whatever a binary file yields, nothing outside the tables.
            for (const auto& item : items) {
                EXPECT_TRUE((item[0] >= 0 && item[0] < 64) || (item[0] >= 100 && item[0] <= 178)
                    || (item[0] > 200 && item[0] <= 203))
                    << c.label;
            }
            if (std::string(c.label) != "binary") {
                EXPECT_TRUE(items.empty()) << c.label;
            }
        }
        // What was read survives the writer: a second round writes the same bytes.
        ASSERT_TRUE(app->SaveToolDef()) << c.label;
        const std::string saved = TestSupport::ReadAll(FilePath());
        Load();
        ASSERT_TRUE(app->SaveToolDef()) << c.label;
        EXPECT_EQ(TestSupport::ReadAll(FilePath()), saved) << c.label;
    }
    // A folder in the file's place cannot be read: the defaults.
    std::filesystem::remove(FilePath());
    std::filesystem::create_directory(FilePath());
    EXPECT_EQ(Load().size(), 81u);
}

TEST_F(ToolDefTest, AFailedWriteLeavesTheOldFile)
{
    dir.Write("Ravolin.tooldef", "Begin ToolSet\tView\tPan\n\tPan\n");
    const std::string before = TestSupport::ReadAll(FilePath());
    Load();
    app->LoadToolDef();
    app->toolDefs.Clear();
    for (int i = 0; i < 2000; ++i)
        app->toolDefs.Add(ToolDefItem {2 + i % 3, 2, 1 + i % 8});
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(app->SaveToolDef()) << step;
        File::ClearFaults();
        EXPECT_EQ(TestSupport::ReadAll(FilePath()), before) << step;
        EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp")) << step;
    }
    // An empty list writes the mark alone.
    app->toolDefs.Clear();
    ASSERT_TRUE(app->SaveToolDef());
    EXPECT_EQ(TestSupport::ReadAll(FilePath()), "\xEF\xBB\xBF");
}

TEST_F(ToolDefTest, TheToolSetBarHasOneButtonPerRunOfASet)
{
    Load();
    app->width = 22 * app->canvas.baseSize + 1;
    ASSERT_TRUE(app->BuildToolSetPanel());
    auto* sets = dynamic_cast<Panel*>(app->FindByName("ToolSetPanel"));
    ASSERT_NE(sets, nullptr);
    std::vector<std::string> labels;
    for (Control* c = sets->firstChild; c; c = c->next) {
        auto* button = dynamic_cast<App::ToolSetButton*>(c);
        ASSERT_NE(button, nullptr);
        labels.push_back(c->name.GetText());
        EXPECT_EQ(c->sizeSpec, 2);
        EXPECT_EQ(button->target, &app->activeToolSet);
        EXPECT_EQ(button->selectedStyle, 1);
    }
    EXPECT_EQ(labels, (std::vector<std::string> {"View", "Info", "Survey", "Draw", "Stakeout", "CoGo", "GIS", "Raster"}));
    EXPECT_EQ(sets->FindByValue(7)->id, 54);

    // A set split by another set's items gets two buttons; a set outside
    // 1..8 none. A narrow window gives size 1.
    dir.Write("Ravolin.tooldef", "Begin ToolSet\tView\n\tPan\nBegin ToolSet\tInfo\n\tInfo\n"
                                 "Begin ToolSet\tView\n\tZoomIn\nBegin ToolSet\tNone\n\tPan\n");
    Load();
    app->width = 22 * app->canvas.baseSize;
    ASSERT_TRUE(app->BuildToolSetPanel());
    labels.clear();
    for (Control* c = sets->firstChild; c; c = c->next) {
        labels.push_back(c->name.GetText());
        EXPECT_EQ(c->sizeSpec, 1);
    }
    EXPECT_EQ(labels, (std::vector<std::string> {"View", "Info", "View"}));
}

} // namespace
