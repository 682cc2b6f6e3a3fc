#include "layers/LayerVector.h"

#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A point layer with one field of the given type and one record per value.
void FillLayer(LayerVector& layer, int type, const std::vector<double>& values, const char* codes = nullptr)
{
    layer.geomType = 1;
    Field* field = layer.table.AddField("V", type, 20, type == ValueReal ? 6 : 0, 0, nullptr, false);
    ASSERT_NE(field, nullptr);
    if (codes)
        field->Codes.Set(codes);
    for (double v : values) {
        Record record;
        ASSERT_TRUE(layer.table.Populate(record));
        record.values[0].SetReal(v);
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { v, v, 0 });
        ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
    }
    layer.ClassField.SetInt(2);
}

void FillTexts(LayerVector& layer, const std::vector<const char*>& texts)
{
    layer.geomType = 3;
    ASSERT_NE(layer.table.AddField("T", ValueString, 40, 0, 0, nullptr, false), nullptr);
    for (const char* text : texts) {
        Record record;
        ASSERT_TRUE(layer.table.Populate(record));
        record.values[0].SetText(text);
        ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
    }
    layer.ClassField.SetInt(2);
}

int StyleOf(const std::string& name)
{
    const char* names[] = { "Single", "Unique", "Equal", "Interval", "Deviation", "Quantile", "Modulo" };
    for (int k = 0; k < 7; ++k)
        if (name == names[k])
            return k + 1;
    return 0;
}

std::vector<double> SplitNumbers(const std::string& text, char separator)
{
    std::vector<double> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        out.push_back(std::stod(item));
    return out;
}

std::string Text(const Property& p)
{
    const char* t = p.GetText();
    return t ? t : "";
}

void ExpectOtherLast(LayerVector& layer)
{
    ASSERT_GT(layer.classes.GetCount(), 0);
    LayerClass* last = layer.classes[layer.classes.GetCount() - 1];
    EXPECT_EQ(Text(last->Label), "<other>");
}

} // namespace

// Bounds computed by numpy (linspace, std with ddof 1, sorted quantiles).
TEST(LayerClassify, RangeStylesMatchTheNumpyTable)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/layers/class_bounds.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::stringstream parts(line);
        std::string style, count, values, bounds;
        std::getline(parts, style, ';');
        std::getline(parts, count, ';');
        std::getline(parts, values, ';');
        std::getline(parts, bounds, ';');
        SCOPED_TRACE(style + " " + count);
        LayerVector layer;
        FillLayer(layer, ValueReal, SplitNumbers(values, ','));
        layer.Style.SetInt(StyleOf(style));
        layer.ClassNum.SetReal(std::stod(count));
        ASSERT_TRUE(layer.Classify());
        std::vector<double> expected;
        std::stringstream pairs(bounds);
        std::string pair;
        while (std::getline(pairs, pair, ',')) {
            std::vector<double> two = SplitNumbers(pair, ':');
            expected.insert(expected.end(), two.begin(), two.end());
        }
        ASSERT_EQ(layer.classes.GetCount(), static_cast<int>(expected.size() / 2) + 1);
        for (size_t j = 0; j < expected.size() / 2; ++j) {
            const double scale = std::max(1.0, std::fabs(expected[2 * j]));
            EXPECT_NEAR(layer.classes[int(j)]->lowerValue, expected[2 * j], 1e-9 * scale) << j;
            EXPECT_NEAR(layer.classes[int(j)]->upperValue, expected[2 * j + 1], 1e-9 * scale) << j;
        }
        ExpectOtherLast(layer);
        ++cases;
    }
    EXPECT_EQ(cases, 7);
}

TEST(LayerClassify, IntervalWidthsAndClassCounts)
{
    const struct {
        int style;
        double classNum;
        std::vector<double> values;
        int classes; // without "<other>"
        double firstLower;
        double firstUpper;
    } cases[] = {
        { 4, 10, { 3, 27, 15 }, 3, 0, 10 },
        { 4, -4, { 3, 27, 15 }, 24, 3, 4 },
        { 3, 1, { 0, 10 }, 2, 0, 10 },
        { 3, 0, { 0, 10 }, 2, 0, 10 },
        { 3, 300, { 0, 255 }, 256, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classNum);
        LayerVector layer;
        FillLayer(layer, ValueReal, c.values);
        layer.Style.SetInt(c.style);
        layer.ClassNum.SetReal(c.classNum);
        ASSERT_TRUE(layer.Classify());
        ASSERT_EQ(layer.classes.GetCount(), c.classes + 1);
        EXPECT_DOUBLE_EQ(layer.classes[0]->lowerValue, c.firstLower);
        EXPECT_DOUBLE_EQ(layer.classes[0]->upperValue, c.firstUpper);
        EXPECT_EQ(Text(layer.classes[0]->Value), Text(layer.classes[0]->Label));
        ExpectOtherLast(layer);
    }
    LayerVector zero;
    FillLayer(zero, ValueReal, { 1, 2 });
    zero.Style.SetInt(4);
    zero.ClassNum.SetReal(0.2); // a width below 1 is a width, not a count
    ASSERT_TRUE(zero.Classify());
    EXPECT_EQ(zero.classes.GetCount(), 5 + 1);
}

TEST(LayerClassify, UniqueValuesTextsAndCodes)
{
    LayerVector numbers;
    FillLayer(numbers, ValueReal, { 4, -5, 4, 7, -5 });
    numbers.Style.SetInt(2);
    ASSERT_TRUE(numbers.Classify());
    ASSERT_EQ(numbers.classes.GetCount(), 4);
    EXPECT_EQ(numbers.ClassNum.GetReal(), 3);
    EXPECT_EQ(numbers.classes[0]->lowerValue, -5);
    EXPECT_EQ(numbers.classes[0]->upperValue, -5);
    EXPECT_EQ(Text(numbers.classes[0]->Label), "-5");
    EXPECT_EQ(numbers.classes[2]->lowerValue, 7);
    // Point layers draw the class colour as symbol 1006.
    EXPECT_EQ(numbers.classes[0]->Symbol.GetInt(), 1006);

    LayerVector texts;
    FillTexts(texts, { "Oak", "beech", "oak", "", "Beech" });
    texts.Style.SetInt(2);
    ASSERT_TRUE(texts.Classify());
    ASSERT_EQ(texts.classes.GetCount(), 4);
    EXPECT_EQ(Text(texts.classes[0]->Value), "0"); // the empty text is a value too, made as the value 0
    EXPECT_EQ(Text(texts.classes[1]->Label), "beech");
    EXPECT_EQ(Text(texts.classes[2]->Label), "Oak");

    LayerVector coded;
    FillLayer(coded, ValueInt, { 2, 1, 9 }, "1=Pine;2=Spruce");
    coded.Style.SetInt(2);
    ASSERT_TRUE(coded.Classify());
    ASSERT_EQ(coded.classes.GetCount(), 4);
    EXPECT_EQ(Text(coded.classes[0]->Label), "Pine");
    EXPECT_EQ(Text(coded.classes[1]->Label), "Spruce");
    EXPECT_EQ(Text(coded.classes[2]->Label), "");

    LayerVector many;
    std::vector<double> values;
    for (int k = 0; k < 300; ++k)
        values.push_back(299 - k);
    FillLayer(many, ValueInt, values);
    many.Style.SetInt(2);
    ASSERT_TRUE(many.Classify());
    EXPECT_EQ(many.classes.GetCount(), 257);
    EXPECT_EQ(many.ClassNum.GetReal(), 256);
    EXPECT_EQ(many.classes[0]->lowerValue, 44); // the first 256 met, sorted
}

TEST(LayerClassify, ColoursGoWhereTheGeometryDraws)
{
    LayerVector layer;
    layer.geomType = kLayerGeomMulti;
    LayerClass* c = layer.AddClass(0xFF112233u, 1, 1, nullptr, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(c->FillColor.GetInt()), 0xFF332211u);
    EXPECT_EQ(static_cast<uint32_t>(c->LineColor.GetInt()), 0xFF332211u);
    EXPECT_EQ(static_cast<uint32_t>(c->SymbolColor.GetInt()), 0xFF332211u);
    EXPECT_EQ(c->Symbol.GetInt(), 1006);
    layer.geomType = 2;
    LayerClass* line = layer.AddClass(0xFF0000FFu, 1, 2, nullptr, 0);
    EXPECT_EQ(static_cast<uint32_t>(line->LineColor.GetInt()), 0xFFFF0000u);
    EXPECT_EQ(Text(line->Value), "1 - 2");
    EXPECT_EQ(line->Symbol.GetInt(), 1000);
}

TEST(LayerClassify, DateFieldsLabelInTheUsersDateOrder)
{
    double day1 = 0, day2 = 0;
    ParseDateTime(day1, "2020/01/01", DateOrder());
    ParseDateTime(day2, "2020/01/31", DateOrder());
    LayerVector layer;
    FillLayer(layer, ValueDate, { day1, day2 });
    layer.Style.SetInt(3);
    layer.ClassNum.SetReal(2);
    ASSERT_TRUE(layer.Classify());
    ASSERT_EQ(layer.classes.GetCount(), 3);
    String first, second;
    first.SetDateTime(day1, 2, DateOrder(), DateSeparator());
    second.SetDateTime(day2, 2, DateOrder(), DateSeparator());
    EXPECT_EQ(Text(layer.classes[0]->Label), std::string(first.GetText()) + " - " + second.GetText());
    EXPECT_EQ(layer.classes[0]->lowerValue, day1);
    EXPECT_NE(Text(layer.classes[0]->Value).find(" - "), std::string::npos);
    EXPECT_EQ(Text(layer.classes[0]->Value).find('/'), std::string::npos);
}

TEST(LayerClassify, FailuresAndHostileValues)
{
    LayerVector outOfRange;
    FillLayer(outOfRange, ValueReal, { 1, 2 });
    ASSERT_NE(outOfRange.AddClass(), nullptr);
    outOfRange.ClassField.SetInt(9);
    outOfRange.Style.SetInt(3);
    EXPECT_FALSE(outOfRange.Classify());
    EXPECT_EQ(outOfRange.classes.GetCount(), 1); // kept

    LayerVector empty;
    FillLayer(empty, ValueReal, {});
    for (int style : { 2, 6 }) {
        empty.Style.SetInt(style);
        EXPECT_FALSE(empty.Classify());
        EXPECT_EQ(empty.classes.GetCount(), 0);
    }
    empty.Style.SetInt(1);
    EXPECT_TRUE(empty.Classify());
    EXPECT_EQ(empty.classes.GetCount(), 1);

    LayerVector noField;
    FillLayer(noField, ValueReal, { 1, 2 });
    noField.ClassField.SetInt(1);
    noField.Style.SetInt(5);
    EXPECT_TRUE(noField.Classify());
    EXPECT_EQ(noField.classes.GetCount(), 1);

    LayerVector modulo;
    FillLayer(modulo, ValueInt, { 1, 2 });
    modulo.Style.SetInt(7);
    modulo.ClassNum.SetReal(3);
    ASSERT_TRUE(modulo.Classify());
    ASSERT_EQ(modulo.classes.GetCount(), 3); // no "<other>"
    EXPECT_EQ(modulo.classes[2]->lowerValue, 2);

    const double inf = std::numeric_limits<double>::infinity();
    for (int style = 1; style <= 7; ++style) {
        SCOPED_TRACE(style);
        LayerVector hostile;
        FillLayer(hostile, ValueReal, { 1e300, -1e300, std::nan(""), inf, -inf, 0 });
        hostile.Style.SetInt(style);
        hostile.Classify(); // any answer, no crash
        EXPECT_LE(hostile.classes.GetCount(), 258);
    }
    LayerVector texts;
    FillTexts(texts, { "-", "nan", "\xC3\x28", std::string(100000, 'x').c_str() });
    texts.Style.SetInt(2);
    EXPECT_TRUE(texts.Classify());
    EXPECT_EQ(texts.classes.GetCount(), 5);
}

// Quantile picks only the bounds out of the values; they must be the ones a
// full sort puts at the class edges, for shuffled values with many repeats.
TEST(LayerClassify, QuantileBoundsAreThoseOfAFullSort)
{
    std::mt19937 rng(7);
    for (int n : { 2, 3, 17, 1000, 5003 }) {
        for (int spread : { 3, 50, 100000 }) {
            std::uniform_int_distribution<int> pick(-spread, spread);
            std::vector<double> values;
            for (int k = 0; k < n; ++k)
                values.push_back(pick(rng));
            LayerVector layer;
            FillLayer(layer, ValueInt, values);
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            for (int count : { 2, 5, 7, 64 }) {
                SCOPED_TRACE(std::to_string(n) + " " + std::to_string(spread) + " " + std::to_string(count));
                layer.Style.SetInt(6);
                layer.ClassNum.SetReal(count);
                ASSERT_TRUE(layer.Classify());
                int a = 0;
                int j = 0;
                for (int c = 0; c < count; ++c) {
                    const int b = int(int64_t(c + 1) * n / count);
                    if (b > a) {
                        ASSERT_LT(j, layer.classes.GetCount());
                        EXPECT_EQ(layer.classes[j]->lowerValue, sorted[size_t(a)]);
                        EXPECT_EQ(layer.classes[j]->upperValue, sorted[size_t(b - 1)]);
                        ++j;
                    }
                    a = b;
                }
                EXPECT_EQ(layer.classes.GetCount(), j + 1);
            }
        }
    }
}
