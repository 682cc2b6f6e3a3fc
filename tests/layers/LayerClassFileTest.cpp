#include "layers/LayerVector.h"

#include "LayerTestSupport.h"
#include "foundation/LogWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void AddFields(LayerVector& layer, const std::vector<const char*>& names)
{
    for (const char* name : names)
        ASSERT_NE(layer.table.AddField(name, ValueString, 20, 0, 0, nullptr, false), nullptr);
}

int CountLogLines(const char* title)
{
    std::lock_guard<std::mutex> guard(GetLogLock());
    int n = 0;
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = 0; i < list.GetCount(); ++i)
        n += std::strcmp(list[i]->title.GetText(), title) == 0;
    return n;
}

std::string NewestDetail(const char* title)
{
    std::lock_guard<std::mutex> guard(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (std::strcmp(list[i]->title.GetText(), title) == 0)
            return list[i]->detail.GetText() ? list[i]->detail.GetText() : "";
    return "";
}

class LayerClassFile : public LayerFolderTest {
protected:
    // A layer with fields A, B, C classified by C, labelled by A, and two
    // classes.
    void MakeSource(LayerVector& layer)
    {
        layer.geomType = 3;
        AddFields(layer, { "A", "B", "C" });
        layer.ClassField.SetInt(4);
        layer.Label1.SetInt(2);
        layer.Style.SetInt(2);
        layer.ClassNum.SetReal(7);
        layer.ScaleMin.SetReal(1500.75);
        layer.ScaleMax.SetReal(NoRealValue);
        layer.LabelSize.SetReal(12.5);
        LayerClass* oak = layer.AddClass(0xFF00FF00u, 0, 0, "Oak", 16);
        oak->FillSize.SetReal(3);
        layer.AddClass(0xFFFF0000u, 10, 20, nullptr, 0);
    }
};

} // namespace

TEST_F(LayerClassFile, SavedFileHasItsFixedShape)
{
    LayerVector layer;
    MakeSource(layer);
    ASSERT_TRUE(layer.SaveClasses(Path("a.tcs").c_str()));
    const std::string text = ReadTextFile(Path("a.tcs"));
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF//Karvello - Ravolin classes\r\n\r\nBegin Tcs\r\n\tBegin Fields\r\n"
                         "\t\tClassify=C\r\n\t\tLabel1=A\r\n\tEnd Fields\r\n\tBegin Props\r\n\t\tStyle=2\r\n"
                         "\t\tClassNum=7\r\n\t\tPalette=101\r\n\t\tTransparency=0\r\n"
                         "\t\tScaleMin=1500\r\n\t\tScaleMax=-9999\r\n\t\tLabelSize=12.5\r\n",
                  0),
        0u)
        << text;
    EXPECT_NE(text.find("\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tValue=Oak\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\tValue=10 - 20\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tEnd Class\r\n\tEnd Classes\r\nEnd Cls\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("a.tcs.tmp")));
}

TEST_F(LayerClassFile, LoadFindsFieldsByNameAndReplacesClasses)
{
    LayerVector source;
    MakeSource(source);
    ASSERT_TRUE(source.SaveClasses(Path("a.tcs").c_str()));

    LayerVector target;
    target.geomType = 3;
    AddFields(target, { "C", "X", "A" });
    target.Label2.SetInt(3);
    target.AddClass();
    ASSERT_TRUE(target.LoadClasses(Path("a.tcs").c_str()));
    ASSERT_TRUE(target.LoadClasses(Path("a.tcs").c_str())); // a second load leaves one load's classes
    EXPECT_EQ(target.ClassField.GetInt(), 2);
    EXPECT_EQ(target.Label1.GetInt(), 4);
    EXPECT_EQ(target.Label2.GetInt(), 3); // not in the file
    EXPECT_EQ(target.Style.GetInt(), 2);
    EXPECT_EQ(target.ClassNum.GetReal(), 7);
    EXPECT_EQ(target.ScaleMin.GetReal(), 1500);
    EXPECT_EQ(target.LabelSize.GetReal(), 12.5);
    ASSERT_EQ(target.classes.GetCount(), 2);
    for (int k = 0; k < 2; ++k)
        ExpectSameChain(source.classes[k]->GetProperties(), target.classes[k]->GetProperties());
    EXPECT_EQ(target.classes[1]->lowerValue, 10);
    EXPECT_EQ(target.classes[1]->upperValue, 20);

    LayerVector lacking;
    AddFields(lacking, { "B" });
    lacking.ClassField.SetInt(2);
    ASSERT_TRUE(lacking.LoadClasses(Path("a.tcs").c_str()));
    EXPECT_EQ(lacking.ClassField.GetInt(), 1);
    EXPECT_EQ(lacking.Label1.GetInt(), 1);
}

// The line of text holding its first "needle", from 1; its last line for "".
int LineOf(const std::string& text, const std::string& needle)
{
    const size_t at = needle.empty() ? text.size() - 1 : text.find(needle);
    return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
}

TEST_F(LayerClassFile, HandMadeFilesLoadAndDamagedOnesAreSaidAndChangeNothing)
{
    const std::string cut = "Begin Props\nStyle=7\nEnd Props\nBegin Classes\nBegin Class\nValue=1\nFillCo";
    const std::string atBegin = "Begin Classes\nBegin Class\nValue=1\nBegin Class\nEnd Class\n";
    const std::string inProps = "Begin Tcs\n Begin Props\n  Style=3\n";
    const std::string other = "<?xml version=\"1.0\"?>\n<StyledLayerDescriptor>\n</StyledLayerDescriptor>\n";
    const std::string zero = "Begin Props\nStyle=7\n" + std::string(1, '\0') + "End Props\n";
    const std::string last = "ends at line ";
    const struct {
        const char* name;
        std::string text;
        int classes; // after loading into a layer holding one class
        int style;
        std::string said; // empty: loaded; else what follows the file's name
    } cases[] = {
        { "no classes line", "Begin Class\n Value=1\n End Class\nBegin Class\nValue=2\nEnd Class\n", 3, 1, "" },
        { "end key closes", "Begin Props\n\tEndless=1\n\tStyle=4\n", 1, 1, "" },
        { "unknown keys", "//x\nBegin Props\nBogus=1\nStyle =5\nStyle=6\nEnd\nBegin Nothing\nBegin Fields\nLabel9=A\nEnd\n",
            1, 6, "" },
        { "hostile values", "Begin Props\nClassNum=nan\nTransparency=-\nStyle=\"\\\"q\nEnd Props\n", 1, 0, "" },
        { "empty", "", 1, 1, "empty" },
        { "cut in a class", cut, 1, 1, last + std::to_string(LineOf(cut, "")) + ", inside a block" },
        { "cut in the props", inProps, 1, 1, last + std::to_string(LineOf(inProps, "")) + ", inside a block" },
        { "class ends at begin", atBegin, 1, 1,
            "line " + std::to_string(LineOf(atBegin, "Begin Class\nEnd")) + ": a block inside a class" },
        { "another kind of file", other, 1, 1, last + std::to_string(LineOf(other, "")) + ": no class block" },
        { "zero byte", zero, 1, 1,
            "byte " + std::to_string(zero.find('\0')) + " (line " + std::to_string(LineOf(zero, std::string(1, '\0')))
                + ") is 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(Path("h.tcs"), c.text);
        LayerVector layer;
        AddFields(layer, { "A" });
        layer.AddClass();
        const int damaged = CountLogLines("File is damaged!");
        EXPECT_EQ(layer.LoadClasses(Path("h.tcs").c_str()), c.said.empty());
        EXPECT_EQ(layer.classes.GetCount(), c.classes);
        EXPECT_EQ(layer.Style.GetInt(), c.style);
        EXPECT_EQ(CountLogLines("File is damaged!"), damaged + (c.said.empty() ? 0 : 1));
        if (!c.said.empty()) {
            EXPECT_EQ(NewestDetail("File is damaged!"),
                "Please check the content of the file " + Path("h.tcs") + ", " + c.said + "!");
        }
    }
}

TEST_F(LayerClassFile, FailuresAreReportedAndKeepTheOldFile)
{
    LayerVector layer;
    MakeSource(layer);
    const int opened = CountLogLines("File cannot be opened!");
    EXPECT_FALSE(layer.LoadClasses(Path("missing.tcs").c_str()));
    EXPECT_EQ(CountLogLines("File cannot be opened!"), opened + 1);

    const int writing = CountLogLines("File writing error!");
    EXPECT_FALSE(layer.SaveClasses(Path("no/such/folder/a.tcs").c_str()));
    // A folder in the way: the temporary file is written but cannot replace it.
    std::filesystem::create_directories(Path("taken.tcs/inside"));
    EXPECT_FALSE(layer.SaveClasses(Path("taken.tcs").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Path("taken.tcs/inside")));
    EXPECT_FALSE(std::filesystem::exists(Path("taken.tcs.tmp")));
    EXPECT_EQ(CountLogLines("File writing error!"), writing + 2);
}
