#include "layers/LayerVector.h"

#include "LayerTestSupport.h"
#include "settings/SettingsData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void AddPoint(LayerVector& layer, double x, double y)
{
    Record record;
    ASSERT_TRUE(layer.table.Populate(record));
    record.geometry.Init(GeometryPoint);
    record.geometry.AddPoint(Point {x, y, 0});
    ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
}

std::vector<std::string> ItemNames(const Property& p)
{
    std::vector<std::string> names;
    for (const EnumItem& item : p.items)
        names.push_back(std::to_string(item.value) + " " + item.name.GetText() + "|" + item.label.GetText() + "|"
            + std::to_string(item.extra));
    return names;
}

} // namespace

TEST(LayerVector, ConstructionChainsTheThirtyFivePropertiesBehindLocked)
{
    LayerVector layer;
    const struct {
        const char* name;
        int type;
        const char* label;
        const char* value;
    } expected[] = {
        {"Source", ValueFilePath, "Layer source", ""},
        {"GeomDec", ValueInt, "Geometry decimals", "3"},
        {"3dCoordinates", ValueBool, "3D coordinates", "1"},
        {"CodePage", ValueEnumByValue, "Code page", nullptr},
        {"MeasureMode", ValueEnumByValue, "Measure mode", "1"},
        {"AverageCount", ValueInt, "Average measure", "10"},
        {"DistanceTolerance", ValueReal, "Distance Tolerance", "2"},
        {"Style", ValueEnumByValue, "Style", "1"},
        {"Classify", ValueEnumByValue, "Classify", "1"},
        {"ClassNum", ValueReal, "Classes", "5"},
        {"Palette", ValuePalette, "Palette", "101"},
        {"Transparency", ValueRange, "Transparency", "0"},
        {"EntityFilter", ValueEnumByValue, "Filter geometry type", "0"},
        {"Label1", ValueEnumByValue, "Label #1", "1"},
        {"Label2", ValueEnumByValue, "Label #2", "1"},
        {"Label3", ValueEnumByValue, "Label #3", "1"},
        {"LabelSeparator", ValueEnumByValue, "Label separator", "10"},
        {"LabelSize", ValueReal, "Label size", "10"},
        {"LabelColor", ValueColor, "Label color", "-16777216"},
        {"LabelEffect", ValueEnumByValue, "Label effect", "0"},
        {"LabelBackColor", ValueColor, "Label background color", "-3092272"},
        {"LabelScaleMin", ValueReal, "Minimum label display scale", "0"},
        {"LabelScaleMax", ValueReal, "Maximum label display scale", "200000"},
        {"OutlineScale", ValueReal, "Outline display scale", "200000"},
        {"VertexScale", ValueReal, "Vertex display scale", "1000"},
        {"DisplaySectionLength", ValueBool, "Display section length", "0"},
        {"XPosField", ValueEnumByValue, "East coordinate field", "1"},
        {"YPosField", ValueEnumByValue, "North coordinate field", "1"},
        {"ZPosField", ValueEnumByValue, "Altitude field", "1"},
        {"TemplateLayer", ValueInt, "TemplateLayer", "0"},
        {"MediaExpr", ValueExpression, "Media naming expression", ""},
        {"FilterExpr", ValueExpression, "Filtering expression", ""},
        {"SelectExpr", ValueExpression, "Selection expression", ""},
        {"RecordPolicy", ValueEnumByValue, "Record policy", "0"},
        {"PopupRecordPanel", ValueBool, "Popup New record panel", "1"},
    };
    EXPECT_EQ(ChainLength(layer.GetProperties()), 15 + 35);
    EXPECT_EQ(layer.Locked.next, &layer.Source);
    Property* p = layer.Locked.next;
    for (const auto& e : expected) {
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_STREQ(p->name.GetText(), e.name);
        EXPECT_EQ(p->type, e.type) << e.name;
        EXPECT_STREQ(p->label.GetText(), e.label);
        if (e.value) {
            EXPECT_EQ(TextOf(*p), e.value) << e.name;
        }
        p = p->next;
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(uint32_t(layer.LabelBackColor.GetInt()), 0xFFD0D0D0u);

    EXPECT_EQ(layer.type, 3);
    EXPECT_EQ(layer.geomType, 0);
    EXPECT_EQ(layer.SnapSwitch.GetInt(), 1);
    EXPECT_EQ(layer.classes.GetCount(), 0);
    EXPECT_EQ(layer.GetClass(0), nullptr);
    EXPECT_EQ(layer.table.precision, 3);
    EXPECT_EQ(layer.table.GetFieldCount(), 0);
    EXPECT_EQ(layer.activeRecord.precision, 2);
    EXPECT_EQ(layer.surveyGeometry.type, GeometryNone);
    EXPECT_EQ(layer.recaptureRecord, -1);
    EXPECT_EQ(layer.editMode, 0);
    EXPECT_EQ(layer.announceStep, 0);
    EXPECT_FALSE(layer.Open());
    EXPECT_FALSE(layer.Load(nullptr));
    EXPECT_FALSE(layer.Save());

    EXPECT_EQ(layer.GeomDec.minimum, 0);
    EXPECT_EQ(layer.GeomDec.maximum, 12);
    EXPECT_EQ(layer.GeomDec.step, 1);
    EXPECT_EQ(layer.Transparency.maximum, 100);
    EXPECT_EQ(layer.Transparency.step, 1);
    EXPECT_TRUE(layer.MediaExpr.description.IsEmpty());
}

TEST(LayerVector, EnumerationItems)
{
    LayerVector layer;
    EXPECT_EQ(ItemNames(layer.CodePage).size(), 9u);
    EXPECT_EQ(ItemNames(layer.CodePage)[0], "850 DOS Western Europe|CodePage 850|0");
    EXPECT_EQ(ItemNames(layer.CodePage)[8], "1257 Windows Baltic|CodePage 1257|0");
    String name;
    EXPECT_STREQ(layer.MeasureMode.GetEnumNameByValue(4, name).GetText(), "PointInfo");
    EXPECT_EQ(layer.MeasureMode.GetEnumCount(), 4);
    EXPECT_STREQ(layer.Style.GetEnumNameByValue(7, name).GetText(), "Modulo");
    EXPECT_EQ(layer.Style.GetEnumCount(), 7);
    EXPECT_EQ(ItemNames(layer.EntityFilter),
        (std::vector<std::string> {"0 All type|All geometry type|24", "1 Point|Point type|21", "2 Line|Line type|22",
            "3 Area|Area type|23"}));
    EXPECT_EQ(ItemNames(layer.LabelSeparator),
        (std::vector<std::string> {"10 Linebreak||0", "32 Space||0", "44 Comma ,||0", "45 Hyphen -||0",
            "47 Slash /||0", "124 Vertical bar |||0"}));
    EXPECT_EQ(ItemNames(layer.LabelEffect),
        (std::vector<std::string> {"0 None|No background|0", "1 Frame|Rectangle frame|0", "2 Halo|Halo around text|0",
            "4 Bold|Bold text|0", "5 Bold+frame|Bold text in a frame|0"}));
    EXPECT_EQ(ItemNames(layer.RecordPolicy),
        (std::vector<std::string> {"0 <None>||0", "1 Delete|Record can be deleted only by the owner|0",
            "2 Edit|Record can be edited only by the owner|0"}));
    EXPECT_EQ(layer.ClassField.GetEnumCount(), 0);
}

TEST(LayerVector, CodePageFollowsTheApplicationDefault)
{
    Property& setting = SettingsData::Get().attributes.CodePage;
    int saved = setting.GetInt();
    const struct {
        int setting, expected;
    } cases[] = {{1250, 1250}, {1252, 1252}, {1209, 1209}, {0, 1250}, {NoIntValue, 1250}};
    for (const auto& c : cases) {
        setting.SetInt(c.setting);
        LayerVector layer;
        EXPECT_EQ(layer.CodePage.GetInt(), c.expected) << c.setting;
    }
    setting.SetInt(saved);
}

TEST(LayerVector, SetGeomDecStoresTheValueAndLimitsThePrecision)
{
    const struct {
        int decimals;
        int precision;
    } cases[] = {{13, 13}, {14, 3}, {-1, 3}, {0, 0}, {12, 12}, {INT32_MIN, 3}};
    for (const auto& c : cases) {
        LayerVector layer;
        layer.SetGeomDec(c.decimals);
        EXPECT_EQ(layer.GeomDec.GetInt(), c.decimals);
        EXPECT_EQ(layer.table.precision, c.precision) << c.decimals;
    }
    // The value goes in by the property's kind.
    LayerVector real;
    real.GeomDec.type = ValueReal;
    real.SetGeomDec(5);
    EXPECT_EQ(real.GeomDec.real, 5.0);
    LayerVector text;
    text.GeomDec.SetType(ValueString);
    text.SetGeomDec(7);
    EXPECT_EQ(TextOf(text.GeomDec), "7");
}

TEST(LayerVector, ClassesAreOwnedAndIndexedWithinTheList)
{
    LayerVector layer;
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(layer.classes.Add(new LayerClass));
    EXPECT_EQ(layer.GetClass(0), layer.classes[0]);
    EXPECT_EQ(layer.GetClass(2), layer.classes[2]);
    EXPECT_EQ(layer.GetClass(-1), nullptr);
    EXPECT_EQ(layer.GetClass(3), nullptr);
    layer.DeleteClasses();
    EXPECT_EQ(layer.classes.GetCount(), 0);
    EXPECT_EQ(layer.GetClass(0), nullptr);
    // Classes left in the list go with the layer (the leak checker watches).
    layer.classes.Add(new LayerClass);
    layer.relations.AddEmpty()->Name.Set("rel");
    layer.savedExpressions.AddEmpty()->Expr.Set("ID > 3");
}

TEST(LayerVector, BoundFromTheTableExtent)
{
    LayerVector layer;
    layer.table.AddField("ID", ValueInt, 8, 0, WriteLoad, nullptr, false);
    AddPoint(layer, 1, 2);
    AddPoint(layer, 10, 20);
    AddPoint(layer, 30, 40);
    EXPECT_TRUE(layer.CalcBound(12345));
    EXPECT_EQ(layer.bound[0], 1);
    EXPECT_EQ(layer.bound[1], 2);
    EXPECT_EQ(layer.bound[2], 30);
    EXPECT_EQ(layer.bound[3], 40);
    ASSERT_TRUE(layer.table.DeleteRecord(2, WriteLoad));
    // The kept extent stays until it is recomputed.
    EXPECT_TRUE(layer.CalcBound(0));
    EXPECT_EQ(layer.bound[2], 30);
    EXPECT_TRUE(layer.RecalcBound());
    EXPECT_EQ(layer.bound[2], 10);
    EXPECT_EQ(layer.bound[3], 20);
    EXPECT_EQ(layer.GetBound(), layer.bound);

    LayerVector empty;
    EXPECT_TRUE(empty.RecalcBound());
    EXPECT_EQ(empty.bound[2], 0);
}

TEST(LayerVector, ResetMeasureClearsTheMeasurementOnly)
{
    LayerVector layer;
    layer.sampleSum = Point {1, 2, 3};
    layer.measureDistance = 4;
    layer.lastStoredPosition = Point {5, 6, 7};
    layer.sampleCount = 8;
    layer.measureTime = 9;
    layer.measureTicks = 10;
    layer.measureState = 2;
    GnssFix fix;
    fix.hrms = 0.5;
    fix.quality = 4;
    layer.measureStat.NewPos(fix);
    layer.pointStat.NewPos(fix);
    layer.surveyGeometry.Init(GeometryLine);
    layer.surveyGeometry.AddPoint(Point {1, 1, 0});
    layer.surveyPart = 3;
    layer.recaptureRecord = 12;
    layer.editMode = 3;
    layer.measurePosition = Point {11, 12, 13};
    layer.attribChanged = true;
    layer.table.AddField("ID", ValueInt, 8, 0, WriteLoad, nullptr, false);
    layer.table.Populate(layer.activeRecord);

    layer.ResetMeasure();
    EXPECT_EQ(layer.sampleSum.x + layer.sampleSum.y + layer.sampleSum.z, 0);
    EXPECT_EQ(layer.lastStoredPosition.x + layer.lastStoredPosition.y + layer.lastStoredPosition.z, 0);
    EXPECT_EQ(layer.measureDistance, 0);
    EXPECT_EQ(layer.sampleCount, 0);
    EXPECT_EQ(layer.measureTime, 0);
    EXPECT_EQ(layer.measureTicks, 0);
    EXPECT_EQ(layer.measureState, 0);
    EXPECT_EQ(layer.measureStat.hrms.count, 0);
    EXPECT_EQ(layer.measureStat.rtkFixedCount, 0);
    EXPECT_EQ(layer.surveyGeometry.type, GeometryPoint);
    EXPECT_EQ(layer.surveyGeometry.parts.GetCount(), 0);
    EXPECT_EQ(layer.surveyPart, 0);
    EXPECT_EQ(layer.recaptureRecord, -1);
    EXPECT_EQ(layer.editMode, 0);
    // Untouched.
    EXPECT_EQ(layer.pointStat.hrms.count, 1);
    EXPECT_EQ(layer.pointStat.rtkFixedCount, 1);
    EXPECT_EQ(layer.measurePosition.z, 13);
    EXPECT_TRUE(layer.attribChanged);
    EXPECT_EQ(layer.activeRecord.GetCount(), 1);
}

TEST(LayerVector, EveryConstructionSetsTheSelectionClass)
{
    LayerClass& selection = GetSelectionClass();
    for (int round = 0; round < 2; ++round) {
        selection.Symbol.SetInt(1);
        selection.SymbolColor.SetInt(0);
        selection.LineColor.SetInt(0);
        selection.FillColor.SetInt(0);
        LayerVector layer;
        EXPECT_EQ(selection.Symbol.GetInt(), 1006);
        EXPECT_EQ(uint32_t(selection.SymbolColor.GetInt()), 0xFF80FFFFu);
        EXPECT_EQ(uint32_t(selection.LineColor.GetInt()), 0xFF00C0C0u);
        EXPECT_EQ(uint32_t(selection.FillColor.GetInt()), 0xFF80FFFFu);
    }
}

class LayerVectorBlockTest : public LayerFolderTest {};

TEST_F(LayerVectorBlockTest, WrittenAndReadBackEqualPropertyByProperty)
{
    WriteTextFile(Path("data/roads.map"), "x");
    LayerVector layer;
    layer.Name.SetText("Roads");
    layer.Source.SetText(Path("data/roads.map").c_str());
    layer.SetGeomDec(5);
    layer.Coordinates3d.SetInt(0);
    layer.CodePage.SetInt(1257);
    layer.MeasureMode.SetInt(4);
    layer.DistanceTolerance.SetReal(0.125);
    layer.Style.SetInt(6);
    layer.ClassField.SetInt(3);
    layer.Transparency.SetReal(37);
    layer.LabelColor.SetInt(int(0xFF112233u));
    layer.LabelScaleMax.SetReal(NoRealValue);
    layer.MediaExpr.SetText("Name + \"_\" + ID");
    layer.FilterExpr.SetText("Length > 10 AND Name = 'A=B'");
    layer.RecordPolicy.SetInt(2);
    layer.PopupRecordPanel.SetInt(0);
    layer.SnapSwitch.SetInt(0);
    layer.geomType = 2;

    File out;
    ASSERT_TRUE(CreateText(out, Path("project.rvp")));
    ASSERT_TRUE(layer.SaveProject(&out, 2, 0));
    out.WriteLine("\tEnd VectorMap");
    ASSERT_TRUE(out.Close());
    std::string text = ReadTextFile(Path("project.rvp"));
    EXPECT_NE(text.find("\t\tSource=data/roads.map\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t3dCoordinates=0\r\n\t\tCodePage=1257\r\n"), std::string::npos);

    // The block reader now loads the data file the block names; a plain
    // vector layer has no format to read it with.
    struct Readable : LayerVector {
        bool Load(const double*) override { return true; }
    } back;
    File in;
    ASSERT_TRUE(OpenText(in, Path("project.rvp")));
    String line;
    EXPECT_TRUE(back.LoadProject(&in, &line, 0));
    EXPECT_STREQ(line.GetText(), "\tEnd VectorMap");
    ExpectSameChain(layer.GetProperties(), back.GetProperties());
    EXPECT_EQ(back.geomType, 2);
}

TEST(LayerRecords, DefaultsAndCopies)
{
    LayerField field;
    EXPECT_TRUE(!field.CodeMultiSelect && !field.Required && !field.Hidden && !field.ReadOnly && field.Searchable
        && !field.Encoded);
    EXPECT_EQ(field.Type, 0);
    EXPECT_EQ(field.Width, 10);
    EXPECT_EQ(field.Decimals, 0);
    EXPECT_EQ(field.Icon, 0);
    EXPECT_EQ(field.GroupIcon, 1000);
    EXPECT_TRUE(field.Name.IsEmpty() && field.Default.IsEmpty() && field.Aggregate.IsEmpty());

    LayerField source;
    source.Required = true;
    source.Searchable = false;
    source.Name.Set("Species");
    source.Alias.Set("Tree species");
    source.Codes.Set("1=Oak;2=Ash");
    source.Type = ValueEnumByValue;
    source.Width = 3;
    source.GroupIcon = 7;
    LayerField copy;
    copy.Assign(source);
    source.Name.Set("Changed");
    EXPECT_STREQ(copy.Name.GetText(), "Species");
    EXPECT_STREQ(copy.Alias.GetText(), "Tree species");
    EXPECT_STREQ(copy.Codes.GetText(), "1=Oak;2=Ash");
    EXPECT_TRUE(copy.Required);
    EXPECT_FALSE(copy.Searchable);
    EXPECT_EQ(copy.Type, ValueEnumByValue);
    EXPECT_EQ(copy.Width, 3);
    EXPECT_EQ(copy.GroupIcon, 7);

    LayerRelation relation;
    EXPECT_FALSE(relation.CaseSensitive);
    EXPECT_TRUE(relation.Name.IsEmpty() && relation.Field.IsEmpty() && relation.JoinLayer.IsEmpty()
        && relation.JoinField.IsEmpty());
    SavedExpression saved;
    EXPECT_TRUE(saved.Name.IsEmpty() && saved.Expr.IsEmpty() && saved.Params.IsEmpty());
    InfoHit hit;
    EXPECT_EQ(hit.layer, nullptr);
    EXPECT_TRUE(hit.text.IsEmpty());
}
