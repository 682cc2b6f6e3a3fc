// Default fields and class of a new vector layer, and field names fitted to
// the layer's code page, checked against the C library's iconv.
#include "layers/LayerVector.h"

#include "LayerTestSupport.h"
#include "foundation/Translation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> FieldNames(const LayerVector& layer)
{
    std::vector<std::string> names;
    for (const Field* field : layer.table.fields)
        names.push_back(field->Name.GetText());
    return names;
}

const Field* FindField(const LayerVector& layer, const char* name)
{
    int index = layer.table.FindField(name);
    return index >= 0 ? layer.table.fields[index] : nullptr;
}

using Names = std::vector<std::string>;

} // namespace

TEST(DefaultFields, ByGeometryTypeAndGeographicFlag)
{
    const struct {
        int geomType;
        bool geographic;
        Names names;
    } cases[] = {
        {1, true, {"ID", "Name", "Lon", "Lat", "Height", "Pdop", "Document"}},
        {1, false, {"ID", "Name", "East", "North", "Elev", "Lon", "Lat", "Pdop", "Document"}},
        {2, false, {"ID", "Name", "Length", "Pdop", "Document"}},
        {2, true, {"ID", "Name", "Length", "Pdop", "Document"}},
        {3, false, {"ID", "Name", "Area", "Perimeter", "Pdop", "Document"}},
        {4, false, {"ID", "Name", "Pdop", "Document"}},
        {0, true, {"ID", "Name", "Pdop", "Document"}},
        {16, false, {"ID", "Name", "Pdop", "Document"}},
    };
    for (const auto& c : cases) {
        LayerVector layer;
        layer.geomType = c.geomType;
        EXPECT_TRUE(layer.CreateDefaultFields(c.geographic));
        EXPECT_EQ(FieldNames(layer), c.names) << c.geomType << " geographic " << c.geographic;
        EXPECT_TRUE(layer.table.fieldsChanged);
        for (const Field* field : layer.table.fields)
            EXPECT_EQ(field->Hidden, 0) << field->Name.GetText();
    }
}

TEST(DefaultFields, DefinitionsOfTheFields)
{
    LayerVector point;
    point.geomType = 1;
    point.CreateDefaultFields(false);
    LayerVector area;
    area.geomType = 3;
    area.CreateDefaultFields(false);
    const struct {
        const LayerVector* layer;
        const char* name;
        int type, width, decimals;
        const char* function;
    } cases[] = {
        {&point, "ID", ValueInt, 8, 0, "Inc"},
        {&point, "Name", ValueString, 16, 0, "Null"},
        // The grid coordinates keep the geometry's millimetres.
        {&point, "East", ValueReal, 12, 3, "East"},
        {&point, "North", ValueReal, 12, 3, "North"},
        {&point, "Elev", ValueReal, 12, 3, "Elev"},
        {&point, "Lon", ValueReal, 12, 8, "Lon"},
        {&point, "Lat", ValueReal, 12, 8, "Lat"},
        {&point, "Pdop", ValueReal, 6, 2, "PDOP"},
        {&point, "Document", ValueDocument, 64, 0, "Null"},
        {&area, "Area", ValueReal, 12, 2, "Area"},
        {&area, "Perimeter", ValueReal, 12, 2, "Perim"},
    };
    for (const auto& c : cases) {
        const Field* field = FindField(*c.layer, c.name);
        ASSERT_NE(field, nullptr) << c.name;
        EXPECT_EQ(field->Type, c.type) << c.name;
        EXPECT_EQ(field->Width, c.width) << c.name;
        EXPECT_EQ(field->Decimals, c.decimals) << c.name;
        EXPECT_STREQ(field->Default.GetText(), c.function) << c.name;
    }
}

// A layer keeping other coordinate decimals: its East, North and Elev keep
// them too, wide enough for a northing of 9,999,999 with its sign.
TEST(DefaultFields, GridCoordinatesFollowTheGeometryDecimals)
{
    const struct {
        int geomDec, width;
    } cases[] = {{0, 12}, {3, 12}, {4, 13}, {8, 17}};
    for (const auto& c : cases) {
        LayerVector point;
        point.geomType = 1;
        point.SetGeomDec(c.geomDec);
        point.CreateDefaultFields(false);
        for (const char* name : {"East", "North", "Elev"}) {
            const Field* field = FindField(point, name);
            ASSERT_NE(field, nullptr) << name;
            EXPECT_EQ(field->Decimals, c.geomDec) << name;
            EXPECT_EQ(field->Width, c.width) << name << " " << c.geomDec;
        }
    }
}

TEST(DefaultFields, ExistingFieldsStayAndRepeatedNamesGetANumber)
{
    LayerVector layer;
    layer.geomType = 2;
    layer.table.AddField("Name", ValueString, 40, 0, WriteLoad, nullptr, false);
    layer.CreateDefaultFields(false);
    EXPECT_EQ(FieldNames(layer), (Names {"Name", "ID", "Name2", "Length", "Pdop", "Document"}));
    layer.CreateDefaultFields(false);
    EXPECT_EQ(layer.table.GetFieldCount(), 11);
}

class TranslatedDefaultsTest : public LayerFolderTest {
protected:
    void TearDown() override
    {
        Translation::Load(Path("none.lang").c_str());
        LayerFolderTest::TearDown();
    }
};

TEST_F(TranslatedDefaultsTest, TranslatedNamesAreFittedToTheFormat)
{
    WriteTextFile(Path("test.lang"),
        "Name\nMegnevez\xC3\xA9s_hossz\xC3\xBA\n"
        "Pdop\nPDOP \xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87\n"
        "Document\n\xD0\x94\xD0\xBE\xD0\xBA\n"
        "Length\nHossz\n");
    ASSERT_TRUE(Translation::Load(Path("test.lang").c_str()));

    LayerVector shp;
    shp.type = TypeVectorShp;
    shp.geomType = 2;
    shp.CodePage.SetInt(1250);
    shp.CreateDefaultFields(false);
    // Cut to 11 bytes in the code page, where each accented letter is one byte.
    EXPECT_EQ(FieldNames(shp), (Names {"ID", "Megnevez\xC3\xA9s_", "Hossz", "PDOP ", "Field"}));
    EXPECT_STREQ(FindField(shp, "Hossz")->Default.GetText(), "Length");
    EXPECT_STREQ(shp.table.fields[3]->Default.GetText(), "PDOP");

    LayerVector map;
    map.type = TypeVectorMap;
    map.geomType = 2;
    map.CodePage.SetInt(1251);
    map.CreateDefaultFields(false);
    EXPECT_EQ(FieldNames(map),
        (Names {"ID", "Megnevezs_hossz", "Hossz", "PDOP \xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87", "\xD0\x94\xD0\xBE\xD0\xBA"}));
}

TEST(ValidateFieldNames, FormatAndCodePageCases)
{
    const struct {
        int type;
        int codePage;
        const char* name;
        const char* expected;
    } cases[] = {
        {TypeVectorShp, 1250, "Measurement_Date", "Measurement"},
        {TypeTableDbf, 1250, "Measurement_Date", "Measurement"},
        {TypeVectorMap, 1250, "Measurement_Date", "Measurement_Date"},
        {TypeLayerVector, 1250, "Measurement_Date", "Measurement_Date"},
        {TypeVectorShp, 1250, "Short", "Short"},
        {TypeVectorMap, 1250, "\xD0\x94\xD0\xBE\xD0\xBC", "Field"}, // Cyrillic only
        {TypeVectorMap, 1250, "\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82", "Field"}, // Greek only
        {TypeVectorMap, 1250, "What?", "What"},
        {TypeVectorMap, 1250, "???", "Field"},
        {TypeVectorMap, 1250, "", "Field"},
        {TypeVectorMap, 1252, "Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},
        {TypeVectorMap, 1252, "\xC5\x90rs\xC3\xA9g", "rs\xC3\xA9g"}, // no O with double acute in 1252
        // UTF-16 and UTF-8 layers keep every letter.
        {TypeVectorMap, 1200, "\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82", "\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82"},
        {TypeVectorMap, 1209, "\xD0\x94\xD0\xBE\xD0\xBC?", "\xD0\x94\xD0\xBE\xD0\xBC"},
        {TypeVectorShp, 1200, "abc", "abc"},
        // A cut never splits a UTF-8 character: the eleventh byte starts one.
        {TypeVectorShp, 1209, "Stra\xC3\x9F" "e_\xC3\xA9\xC3\xA9\xC3\xA9", "Stra\xC3\x9F" "e_\xC3\xA9"},
        {TypeVectorShp, 1209, "Stra\xC3\x9F" "e__\xC3\xA9\xC3\xA9", "Stra\xC3\x9F" "e__\xC3\xA9"},
        {TypeVectorShp, 1209, "abcdefghij\xC3\xA9", "abcdefghij"},
    };
    for (const auto& c : cases) {
        LayerVector layer;
        layer.type = c.type;
        layer.CodePage.SetInt(c.codePage);
        layer.table.AddField(c.name, ValueString, 10, 0, WriteLoad, nullptr, false);
        layer.table.fields[0]->Name.Set(c.name); // the table would rename an empty name itself
        EXPECT_TRUE(layer.ValidateFieldNames());
        EXPECT_STREQ(layer.table.fields[0]->Name.GetText(), c.expected) << c.name << " in " << c.codePage;
    }
}

TEST(ValidateFieldNames, NamesAreNotMadeUnique)
{
    LayerVector layer;
    layer.CodePage.SetInt(1250);
    layer.table.AddField("\xD0\x94\xD0\xBE\xD0\xBC", ValueString, 10, 0, WriteLoad, nullptr, false);
    layer.table.AddField("Field", ValueString, 10, 0, WriteLoad, nullptr, false);
    layer.ValidateFieldNames();
    EXPECT_EQ(FieldNames(layer), (Names {"Field", "Field"}));
}

// ---- The code-page round trip against glibc's iconv -c

class IconvOracleTest : public LayerFolderTest {
protected:
    // The names after "iconv -c" into the code page and back to UTF-8, one
    // per line; false when iconv cannot be run.
    bool RoundTrip(const std::vector<std::string>& names, const char* charset, std::vector<std::string>& out)
    {
        std::string text;
        for (const std::string& name : names)
            text += name + "\n";
        WriteTextFile(Path("names.txt"), text);
        std::string command = std::string("iconv -c -f UTF-8 -t ") + charset + " '" + Path("names.txt")
            + "' 2>/dev/null | iconv -f " + charset + " -t UTF-8";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return false;
        std::string result;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.append(buffer, got);
        if (pclose(pipe) != 0)
            return false;
        out.clear();
        std::istringstream lines(result);
        std::string line;
        while (std::getline(lines, line))
            out.push_back(line);
        return out.size() == names.size();
    }
};

TEST_F(IconvOracleTest, RoundTripOfEveryCodePageMatchesIconv)
{
    const std::vector<std::string> names = {
        "Plain_Name_42",
        "Stra\xC3\x9F" "e_Caf\xC3\xA9_No\xC3\xABl_\xC3\x85s",                          // Latin
        "\xC5\x81\xC3\xB3" "d\xC5\xBA_\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD_\xC5\x90r", // Central European
        "\xD0\xA3\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0_\xD0\x94\xD0\xBE\xD0\xBC_\xD0\x81",   // Cyrillic
        "\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82_\xCE\x91\xCF\x81\xCE\xB9\xCE\xB8\xCE\xBC\xCF\x8C\xCF\x82", // Greek
        "\xC4\x84\xC5\xBE" "uolas_\xC4\x92ka_\xC4\xB6\xC4\xBC\xC5\xAB",                 // Baltic
        "Mix_\xC3\xA9_\xD0\xB6_\xCE\xBB_\xC4\x97_\xC5\x91",
        "\xD0\x96\xCE\xBB",                                                             // nothing in most pages
    };
    const struct {
        int codePage;
        const char* charset;
    } pages[] = {
        {850, "IBM850"}, {852, "IBM852"}, {855, "IBM855"}, {1200, "UTF-16LE"}, {1209, "UTF-8"},
        {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1257, "CP1257"},
    };
    for (const auto& page : pages) {
        std::vector<std::string> expected;
        ASSERT_TRUE(RoundTrip(names, page.charset, expected)) << page.charset;
        LayerVector layer;
        layer.type = TypeVectorMap;
        layer.CodePage.SetInt(page.codePage);
        for (const std::string& name : names) {
            Field* field = new Field;
            field->Name.Set(name.c_str());
            layer.table.fields.Add(field);
        }
        layer.ValidateFieldNames();
        for (size_t k = 0; k < names.size(); ++k) {
            std::string want = expected[k].empty() ? "Field" : expected[k];
            EXPECT_EQ(layer.table.fields[int(k)]->Name.GetText(), want) << page.charset << " name " << k;
        }
    }
}

// ---- The default class

namespace {

// Channels of an opaque 0xAABBGGRR colour, smallest and largest.
void ChannelRange(int colour, int& low, int& high, bool opaque = true)
{
    uint32_t c = uint32_t(colour);
    if (opaque) {
        EXPECT_EQ(c >> 24, 0xFFu);
    }
    int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    low = std::min({r, g, b});
    high = std::max({r, g, b});
}

} // namespace

TEST(DefaultClass, PropertiesByGeometryType)
{
    LayerClass defaults;
    const struct {
        int type, geomType;
        bool symbol;
        int lineHigh; // brightest channel of the line colour; 0: the default line
        bool fill;
    } cases[] = {
        {TypeLayerVector, 1, true, 0, false},
        {TypeVectorMap, 4, true, 0, false},
        {TypeVectorDxf, 4, false, 0, false},
        {TypeVectorDxf, 1, true, 0, false},
        {TypeLayerVector, 2, false, 128, false},
        // An area gets an outline of its hue and a fill the layers under it
        // show through.
        {TypeLayerVector, 3, false, 160, true},
        {TypeLayerVector, 0, false, 0, false},
        {TypeLayerVector, 16, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " geometry " + std::to_string(c.geomType));
        LayerVector layer;
        layer.type = c.type;
        layer.geomType = c.geomType;
        ASSERT_TRUE(layer.CreateDefaultClass());
        ASSERT_EQ(layer.classes.GetCount(), 1);
        LayerClass& made = *layer.classes[0];
        EXPECT_EQ(TextOf(made.Label), "1");
        int low = 0, high = 0;
        if (c.symbol) {
            EXPECT_EQ(made.Symbol.GetInt(), 1006);
            ChannelRange(made.SymbolColor.GetInt(), low, high);
            EXPECT_EQ(high, 255); // value 255
            EXPECT_EQ(low, 208); // saturation 47
        } else {
            EXPECT_EQ(made.Symbol.GetInt(), defaults.Symbol.GetInt());
            EXPECT_EQ(made.SymbolColor.GetInt(), defaults.SymbolColor.GetInt());
        }
        if (c.lineHigh) {
            ChannelRange(made.LineColor.GetInt(), low, high);
            EXPECT_EQ(high, c.lineHigh);
            EXPECT_EQ(low, 0);
        } else {
            EXPECT_EQ(made.LineColor.GetInt(), defaults.LineColor.GetInt());
        }
        if (c.fill) {
            ChannelRange(made.FillColor.GetInt(), low, high, false);
            EXPECT_EQ(high, 255);
            EXPECT_EQ(low, 208);
            const uint32_t alpha = uint32_t(made.FillColor.GetInt()) >> 24;
            EXPECT_GT(alpha, 0u);
            EXPECT_LT(alpha, 0x80u);
            EXPECT_GT(made.LineSize.GetReal(), defaults.LineSize.GetReal());
        } else {
            EXPECT_EQ(made.FillColor.GetInt(), defaults.FillColor.GetInt());
        }
    }
}

TEST(DefaultClass, OnlyForALayerWithoutClasses)
{
    LayerVector layer;
    layer.geomType = 3;
    EXPECT_TRUE(layer.CreateDefaultClass());
    EXPECT_FALSE(layer.CreateDefaultClass());
    EXPECT_EQ(layer.classes.GetCount(), 1);

    LayerVector other;
    other.classes.Add(new LayerClass);
    int before = other.classes[0]->FillColor.GetInt();
    EXPECT_FALSE(other.CreateDefaultClass());
    EXPECT_EQ(other.classes.GetCount(), 1);
    EXPECT_EQ(other.classes[0]->FillColor.GetInt(), before);
}

TEST(DefaultClass, HuesComeFromTwelveSteps)
{
    std::set<int> colours;
    LayerVector layer;
    layer.geomType = 3;
    for (int k = 0; k < 400; ++k) {
        layer.DeleteClasses();
        ASSERT_TRUE(layer.CreateDefaultClass());
        // The fill's alpha is the same for every hue.
        colours.insert(layer.classes[0]->FillColor.GetInt() & 0xFFFFFF);
    }
    // Twelve hues; 400 draws miss one of them with odds below 1e-14.
    EXPECT_EQ(colours.size(), 12u);
    // Hue 0 is pure red at saturation 47: D0 D0 FF as 0xBBGGRR.
    EXPECT_EQ(colours.count(0xD0D0FF), 1u);
}
