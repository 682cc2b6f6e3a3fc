#include "formats/interchange/Sld.h"

#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string RunShell(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = ::pclose(p);
    return rc == 0 ? out : "FAILED(" + std::to_string(rc) + ") " + out;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

class SldFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("rv_sld_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        File::ClearFaults();
        fs::remove_all(dir);
    }

    // Area layer "Parcels & <Co>" classified by the real field Area: a value
    // class, a range class and the rest.
    void MakeLayer(LayerVector& layer)
    {
        layer.geomType = 3;
        layer.Name.SetText("Parcels & <Co>");
        ASSERT_NE(layer.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(layer.table.AddField("Area", ValueReal, 12, 2, 0, nullptr, false), nullptr);
        layer.ClassField.SetInt(3);
        LayerClass* one = layer.AddClass();
        one->Label.SetText("exactly 5 <small>");
        one->lowerValue = one->upperValue = 5;
        one->FillColor.SetInt(static_cast<int>(0x800000FFu)); // red, half opaque
        one->ScaleMax.SetReal(25000);
        LayerClass* range = layer.AddClass();
        range->Label.SetText("10 to 20 & more");
        range->lowerValue = 10;
        range->upperValue = 20;
        range->FillColor.SetInt(static_cast<int>(0xFF00FF00u));
        range->LineColor.SetInt(static_cast<int>(0xFFFF0000u));
        range->LineSize.SetReal(2);
        LayerClass* rest = layer.AddClass();
        rest->Label.SetText("other");
        rest->FillColor.SetInt(static_cast<int>(0xFF808080u));
    }

    fs::path dir;
};

TEST_F(SldFile, RulesFiltersAndColoursReadByXmllintAndMapscript)
{
    LayerVector layer;
    MakeLayer(layer);
    const fs::path path = dir / "parcels.sld";
    String buffer;
    ASSERT_TRUE(Sld::Generate(&buffer, &layer, path.c_str()));
    const std::string text = ReadAll(path);
    EXPECT_EQ(text, buffer.GetText());
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    EXPECT_NE(text.find("<Title>exactly 5 &lt;small&gt;</Title>"), std::string::npos);
    EXPECT_NE(text.find("<MaxScaleDenominator>25000</MaxScaleDenominator>"), std::string::npos);
    EXPECT_NE(text.find("<ElseFilter/>"), std::string::npos);

    EXPECT_EQ(RunShell("xmllint --noout '" + path.string() + "'"), "");

    if (RunShell("/usr/bin/python3 -c 'import mapscript'") != "")
        GTEST_SKIP() << "python3-mapscript is not installed";
    const fs::path script = dir / "apply.py";
    std::ofstream(script) << "import mapscript, sys\n"
                             "m = mapscript.mapObj()\n"
                             "l = mapscript.layerObj(m)\n"
                             "l.name = 'Parcels & <Co>'\n"
                             "l.type = mapscript.MS_LAYER_POLYGON\n"
                             "l.setConnectionType(mapscript.MS_OGR, '')\n"
                             "l.connection = sys.argv[2]\n"
                             "l.applySLD(open(sys.argv[1]).read(), 'Parcels & <Co>')\n"
                             "print(l.numclasses)\n"
                             "for i in range(l.numclasses):\n"
                             "    c = l.getClass(i)\n"
                             "    s = c.getStyle(0)\n"
                             "    print(c.name, '|', c.getExpressionString(), '|', s.color.toHex())\n";
    // mapscript reads the field types from the layer's data.
    const fs::path data = dir / "parcels.geojson";
    std::ofstream(data) << "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                           "\"properties\":{\"Name\":\"a\",\"Area\":5.5},\"geometry\":{\"type\":\"Polygon\","
                           "\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}}]}";
    const std::string out = RunShell(
        "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "' '" + data.string() + "'");
    EXPECT_EQ(out.substr(0, 2), "3\n") << out;
    EXPECT_NE(out.find("exactly 5 <small> | (([Area] = 5)) | #ff00007f"), std::string::npos) << out;
    EXPECT_NE(out.find("10 to 20 & more | ((([Area] >= 10) And ([Area] < 20))) | #00ff00"), std::string::npos)
        << out;
    EXPECT_NE(out.find("other | None | #808080"), std::string::npos) << out;
}

TEST_F(SldFile, TextFieldGivesTheClassValueAndNoFieldGivesNoFilter)
{
    LayerVector layer;
    layer.geomType = 1;
    layer.Name.SetText("Trees");
    ASSERT_NE(layer.table.AddField("Kind", ValueString, 20, 0, 0, nullptr, false), nullptr);
    LayerClass* oak = layer.AddClass();
    oak->Value.SetText("oak \"old\"");
    oak->Label.SetText("Oak");
    layer.AddClass()->Label.SetText("Other");
    String buffer;
    const fs::path path = dir / "trees.sld";

    layer.ClassField.SetInt(0);
    ASSERT_TRUE(Sld::Generate(&buffer, &layer, path.c_str()));
    std::string text = buffer.GetText();
    EXPECT_EQ(text.find("Filter"), std::string::npos);
    EXPECT_NE(text.find("<PointSymbolizer>"), std::string::npos);
    EXPECT_EQ(text.find("<PolygonSymbolizer>"), std::string::npos);

    layer.ClassField.SetInt(2);
    ASSERT_TRUE(Sld::Generate(&buffer, &layer, path.c_str()));
    text = buffer.GetText();
    EXPECT_NE(text.find("<ogc:Literal>oak &quot;old&quot;</ogc:Literal>"), std::string::npos) << text;
    EXPECT_EQ(RunShell("xmllint --noout '" + path.string() + "'"), "");
}

TEST_F(SldFile, UnwritableFileReportsTheErrorAndKeepsTheOldFile)
{
    LayerVector layer;
    MakeLayer(layer);
    String buffer;
    const int before = CountLogLines("File writing error!");
    EXPECT_FALSE(Sld::Generate(&buffer, &layer, (dir / "missing" / "x.sld").c_str()));
    EXPECT_EQ(CountLogLines("File writing error!"), before + 1);

    const fs::path path = dir / "kept.sld";
    std::ofstream(path) << "old";
    File::FailNth(File::FaultRename, 1);
    EXPECT_FALSE(Sld::Generate(&buffer, &layer, path.c_str()));
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    EXPECT_EQ(CountLogLines("File writing error!"), before + 2);
}

} // namespace
