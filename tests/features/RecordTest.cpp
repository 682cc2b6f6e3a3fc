#include "features/Record.h"
#include "features/GeometryTestUtil.h"
#include "foundation/DateTime.h"
#include "foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Cells of a test record never move: the references handed out stay valid.
Property& AddCell(Record& r, int type, int decimals = 0)
{
    r.values.Reserve(16);
    Property* cell = r.values.AddEmpty();
    *cell = Property();
    cell->type = type;
    cell->decimals = decimals;
    return *cell;
}

Bytes Encoded(Record& r)
{
    EXPECT_TRUE(r.Encode());
    return Bytes(r.blob.begin(), r.blob.end());
}

// Decodes from a heap block of exactly the blob's size, so the sanitizer
// sees any read past its end.
bool DecodeExact(Record& r, const Bytes& bytes, const BoundingBox* window = nullptr, int valueIndex = -1)
{
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return r.Decode(exact.empty() ? nullptr : exact.data(), int(exact.size()), window, valueIndex);
}

Bytes Scaled(double v, int decimals)
{
    ByteBuffer b;
    EXPECT_TRUE(b.AppendScaledValue(v, decimals));
    return Bytes(b.begin(), b.end());
}

Bytes Signed(int64_t n)
{
    ByteBuffer b;
    EXPECT_TRUE(b.AppendSignedVarint(n));
    return Bytes(b.begin(), b.end());
}

// The record of the worked example: a point, an Int and a String cell.
void MakeExample(Record& r)
{
    r.geometry = MakeGeometry(GeometryPoint, {{{1.5, -2.25, 0}}});
    r.geometry.UpdateBox();
    AddCell(r, ValueInt).integer = 5;
    AddCell(r, ValueString).text.Set("ab");
}

const Bytes kExample = {0x01, 0xAC, 0x02, 0xC3, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0xAC,
    0x02, 0xC3, 0x03, 0x00, 0x02, 0x0A, 0x61, 0x62, 0x00, 0x9E, 0x5E};

TEST(RecordBlobTest, WorkedExampleEncodesByteExactAndReadsBack)
{
    Record r;
    MakeExample(r);
    EXPECT_EQ(Encoded(r), kExample);

    Record back;
    AddCell(back, ValueInt);
    AddCell(back, ValueString);
    ASSERT_TRUE(DecodeExact(back, kExample, nullptr, 1));
    EXPECT_EQ(back.geometry.type, GeometryPoint);
    ASSERT_EQ(back.geometry.GetPointCount(), 1);
    Point p = back.geometry.GetPoint(0);
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, -2.25);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_EQ(back.GetInt(0), 5);
    EXPECT_STREQ(back.GetText(1), "ab");
    EXPECT_EQ(back.valueOffset, 18); // where "ab" starts
}

TEST(RecordBlobTest, NumberEncodings)
{
    // Signed varints map n >= 0 to 2n and n < 0 to 1 - 2n.
    EXPECT_EQ(Signed(0), Bytes({0x00}));
    EXPECT_EQ(Signed(1), Bytes({0x02}));
    EXPECT_EQ(Signed(-1), Bytes({0x03}));
    EXPECT_EQ(Signed(-2), Bytes({0x05}));
    EXPECT_EQ(Signed(INT64_MAX), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));

    // The byte 01 never comes out of the writer and reads as 0.
    const uint8_t one = 0x01;
    BlobReader reader(&one, 1);
    int64_t n = 7;
    ASSERT_TRUE(reader.ReadSignedVarint(n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(reader.ReadSignedVarint(n)); // nothing left

    struct Case {
        double v;
        int decimals;
        int64_t stored;
    };
    // Half away from zero; factor 1 outside 0..13.
    const Case cases[] = {
        {0.125, 2, 13}, {-0.125, 2, -13}, {-0.019, 2, -2}, {1.005, 2, 100}, {0.3, 1, 3},
        {2.5, 0, 3}, {-2.5, 0, -3}, {7.6, 14, 8}, {7.6, -1, 8}, {-9999.0, 12, -9999000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " at " << c.decimals);
        EXPECT_EQ(Scaled(c.v, c.decimals), Signed(c.stored));
    }

    // The reader multiplies by the nearest double of 10^-d.
    Bytes three = Scaled(0.3, 1);
    BlobReader r3(three.data(), int(three.size()));
    double x = 0;
    ASSERT_TRUE(r3.ReadScaledValue(1, x));
    EXPECT_EQ(x, 0.30000000000000004);
    Bytes null = Scaled(-9999.0, 12);
    BlobReader rn(null.data(), int(null.size()));
    ASSERT_TRUE(rn.ReadScaledValue(12, x));
    EXPECT_EQ(x, -9999.0);
}

TEST(RecordBlobTest, CoordinatesRoundAsTheBoxAndLabelDo)
{
    Record r;
    r.geometry = MakeGeometry(GeometryPoint, {{{0.125, -0.019, 0}}});
    r.geometry.UpdateBox();
    Bytes b = Encoded(r);
    // min x 13 and min y -2, and the point the same: all rounded.
    Bytes expected = {0x01};
    for (int64_t v : {13, -2, 0, 0, 0, 0})
        for (uint8_t byte : Signed(v))
            expected.push_back(byte);
    expected.insert(expected.end(), {0x01, 0x01});
    for (int64_t v : {13, -2, 0})
        for (uint8_t byte : Signed(v))
            expected.push_back(byte);
    expected.insert(expected.end(), {0x00, 0x9E, 0x5E});
    EXPECT_EQ(b, expected);

    // Half away from zero at the stored decimals; a value the reader made
    // of an integer gives that integer back.
    const struct {
        double v;
        int decimals;
        int64_t stored;
    } cases[] = {
        {0.125, 2, 13}, {-0.125, 2, -13}, {0.375, 2, 38}, {-0.019, 2, -2}, {0.014, 2, 1}, {-0.014, 2, -1},
        {2.5, 0, 3}, {-2.5, 0, -3}, {0.49, 0, 0}, {-0.49, 0, 0}, {29 * 0.01, 2, 29}, {-29 * 0.01, 2, -29},
        {5264300.125, 2, 526430013}, {21.0000000151, 8, 2100000002}, {-21.0000000151, 8, -2100000002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " at " << c.decimals);
        Record one;
        one.precision = c.decimals;
        one.geometry = MakeGeometry(GeometryPoint, {{{c.v, -c.v, c.v}}});
        one.geometry.UpdateBox();
        Record back;
        back.precision = c.decimals;
        ASSERT_TRUE(DecodeExact(back, Encoded(one)));
        const double want = double(c.stored) / std::pow(10.0, c.decimals);
        const Point p = back.geometry.GetPoint(0);
        EXPECT_NEAR(p.x, want, 1e-12 * std::max(1.0, std::fabs(want)));
        EXPECT_NEAR(p.y, -want, 1e-12 * std::max(1.0, std::fabs(want)));
        EXPECT_NEAR(p.z, want, 1e-12 * std::max(1.0, std::fabs(want)));
        EXPECT_EQ(back.geometry.box.minX, p.x);
        EXPECT_EQ(back.geometry.box.minY, p.y);
    }
}

TEST(RecordBlobTest, PrecisionOutsideTableStoresWholeUnits)
{
    for (int precision : {14, -3}) {
        Record r;
        r.precision = precision;
        r.geometry = MakeGeometry(GeometryPoint, {{{7.9, -3.2, 1.5}}});
        r.geometry.UpdateBox();
        Bytes b = Encoded(r);
        Record back;
        back.precision = precision;
        ASSERT_TRUE(DecodeExact(back, b));
        Point p = back.geometry.GetPoint(0);
        EXPECT_EQ(p.x, 8.0);
        EXPECT_EQ(p.y, -3.0);
        EXPECT_EQ(p.z, 2.0);
        EXPECT_EQ(back.geometry.box.minX, 8.0);
    }
}

TEST(RecordBlobTest, PartsContinueDifferencesAndRoundTrip)
{
    Record r;
    r.precision = 3;
    r.geometry = MakeGeometry(GeometryLine, {{{10, 20, 1}, {11.5, 20.25, 2}}, {{12, 19, 3}, {13.125, 18, 0}}});
    r.geometry.UpdateBox();
    Bytes b = Encoded(r);

    // Second part: its first point is stored relative to (11.5, 20.25, 2).
    Bytes firstOfSecond;
    for (int64_t v : {500, -1250, 1000})
        for (uint8_t byte : Signed(v))
            firstOfSecond.push_back(byte);
    EXPECT_NE(std::search(b.begin(), b.end(), firstOfSecond.begin(), firstOfSecond.end()), b.end());

    Record back;
    back.precision = 3;
    ASSERT_TRUE(DecodeExact(back, b));
    ASSERT_EQ(back.geometry.parts.GetCount(), 2);
    for (int i = 0; i < 4; ++i) {
        Point want = r.geometry.GetPoint(i);
        Point got = back.geometry.GetPoint(i);
        EXPECT_DOUBLE_EQ(got.x, want.x);
        EXPECT_DOUBLE_EQ(got.y, want.y);
        EXPECT_DOUBLE_EQ(got.z, want.z);
    }
    EXPECT_DOUBLE_EQ(back.geometry.box.maxX, 13.125);
    EXPECT_DOUBLE_EQ(back.geometry.box.minY, 18.0);
    // The label point is recomputed by the encoder; its z is not stored.
    EXPECT_DOUBLE_EQ(back.geometry.labelPoint.x, r.geometry.labelPoint.x);
    EXPECT_EQ(back.geometry.labelPoint.z, 0.0);
}

TEST(RecordBlobTest, DecodeAndEncodeAgainNeverMovesAVertex)
{
    // Coordinates as a decode gives them (29 * 0.01 is 28.999999999999996
    // when scaled back) must give back their integers: re-encoding an
    // unchanged row keeps every byte.
    const struct {
        int precision;
        double inverse;
    } cases[] = {{2, 0.01}, {3, 0.001}, {7, 1e-7}};
    for (const auto& c : cases) {
        Record r;
        r.precision = c.precision;
        r.geometry.Init(GeometryLine);
        for (int64_t k = 0; k < 300; ++k) {
            int64_t x = 1900000 + k * 37 * (k % 2 ? 1 : -1);
            int64_t y = 4700000 + k * 13;
            r.geometry.AddPoint(Point{double(x) * c.inverse, double(y) * c.inverse, double(k) * c.inverse});
        }
        r.geometry.UpdateBox();
        Bytes first = Encoded(r);
        Record back;
        back.precision = c.precision;
        ASSERT_TRUE(DecodeExact(back, first));
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(back.geometry.GetPoint(i).x, r.geometry.GetPoint(i).x) << i;
        back.geometry.UpdateBox();
        EXPECT_EQ(Encoded(back), first) << "precision " << c.precision;
    }
}

TEST(RecordBlobTest, PointsOfEveryVarintLengthReadBack)
{
    // Differences from one to eight bytes long in every combination of x, y
    // and z, so that points lie across eight-byte loads every way.
    const int64_t sizes[] = {0, 100, 10000, 1000000, 100000000, 10000000000, 1000000000000, 100000000000000};
    Record r;
    r.precision = 0;
    r.geometry.Init(GeometryLine);
    int k = 0;
    for (int64_t x : sizes) {
        for (int64_t y : sizes) {
            for (int64_t z : sizes) {
                const double sign = k++ % 2 ? -1.0 : 1.0;
                r.geometry.AddPoint(Point{sign * double(x), -sign * double(y), sign * double(z)});
            }
        }
    }
    r.geometry.UpdateBox();
    Bytes b = Encoded(r);
    Record back;
    back.precision = 0;
    ASSERT_TRUE(DecodeExact(back, b));
    ASSERT_EQ(back.geometry.parts[0].GetCount(), k);
    for (int i = 0; i < k; ++i) {
        const Point want = r.geometry.GetPoint(i), got = back.geometry.GetPoint(i);
        ASSERT_EQ(got.x, want.x) << i;
        ASSERT_EQ(got.y, want.y) << i;
        ASSERT_EQ(got.z, want.z) << i;
    }
}

TEST(RecordBlobTest, ValuesByCellType)
{
    Record r;
    AddCell(r, ValueNone);
    AddCell(r, ValueInt).integer = INT32_MIN;
    AddCell(r, ValueColor).integer = INT32_MAX;
    AddCell(r, ValueReal, 2).real = 1.005;
    AddCell(r, ValueReal, 1).real = 0.3;
    AddCell(r, ValueTime, 0).real = 63113731200.0;
    AddCell(r, ValueString); // never set: a single 0 byte
    AddCell(r, ValueEncoded).text.Set("x=1");
    Bytes b = Encoded(r);
    // Type 0, count 8, then the values.
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[1], 0x08);
    EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 7), Signed(INT32_MIN));
    EXPECT_EQ(b.size(), 2 + 5 + 5 + 2 + 1 + 6 + 1 + 4 + 2u);

    Record back;
    for (const Property& cell : r.values)
        AddCell(back, cell.type, cell.decimals);
    ASSERT_TRUE(DecodeExact(back, b));
    EXPECT_EQ(back.values[1].integer, INT32_MIN);
    EXPECT_EQ(back.values[2].integer, INT32_MAX);
    EXPECT_EQ(back.values[3].real, 1.0);
    EXPECT_EQ(back.values[4].real, 0.30000000000000004);
    EXPECT_EQ(back.values[5].real, 63113731200.0);
    EXPECT_STREQ(back.GetText(6), "");
    EXPECT_STREQ(back.GetText(7), "x=1");
}

// Past 13 decimals a scaled 64-bit integer no longer holds the value (DBF
// files carry up to 18): the cell comes back as the very double stored,
// through each way a row's cells are read.
TEST(RecordBlobTest, RealsOfManyDecimalsComeBackExactly)
{
    struct Case {
        double v;
        int decimals;
    };
    const Case cases[] = {{423390.976541858981363, 15}, {4661501.766455791890621, 15}, {-67.353300000000004, 14},
        {3540.0, 15}, {1.5e-18, 18}, {NoRealValue, 15}, {-0.0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " at " << c.decimals);
        Record r;
        AddCell(r, ValueString).text.Set("a");
        AddCell(r, ValueReal, c.decimals).real = c.v;
        AddCell(r, ValueInt).integer = 7;
        const Bytes b = Encoded(r);

        Record back;
        for (const Property& cell : r.values)
            AddCell(back, cell.type, cell.decimals);
        ASSERT_TRUE(DecodeExact(back, b));
        EXPECT_EQ(std::signbit(back.values[1].real), std::signbit(c.v));
        EXPECT_EQ(back.values[1].real, c.v);
        EXPECT_EQ(back.values[2].integer, 7);

        const uint8_t wanted[3] = {0, 1, 1};
        back.values[1].real = 0;
        ASSERT_TRUE(back.DecodeCells(b.data(), int(b.size()), wanted, 0));
        EXPECT_EQ(back.values[1].real, c.v);

        int offset = -1;
        ASSERT_TRUE(back.LocateValue(b.data(), int(b.size()), 1, offset));
        BlobReader reader(b.data() + offset, int(b.size()) - offset);
        double read = 0;
        ASSERT_TRUE(reader.ReadRealCell(c.decimals, read));
        EXPECT_EQ(read, c.v);
    }
}

TEST(RecordBlobTest, ValueCountAgainstCells)
{
    Record three;
    AddCell(three, ValueInt).integer = 1;
    AddCell(three, ValueInt).integer = 2;
    AddCell(three, ValueInt).integer = 3;
    Bytes b = Encoded(three);

    Record two;
    AddCell(two, ValueInt);
    AddCell(two, ValueInt);
    EXPECT_FALSE(DecodeExact(two, b)); // meets a value where the end marker belongs

    // A cell the blob has no value for is null, never an earlier row's value.
    Record four;
    AddCell(four, ValueInt);
    AddCell(four, ValueInt);
    AddCell(four, ValueInt);
    AddCell(four, ValueReal).real = 42;
    AddCell(four, ValueString).text.Set("stale");
    AddCell(four, ValueInt).integer = 42;
    ASSERT_TRUE(DecodeExact(four, b, nullptr, 4));
    EXPECT_EQ(four.GetInt(2), 3);
    EXPECT_EQ(four.values[3].real, NoRealValue);
    EXPECT_TRUE(four.values[4].text.IsEmpty());
    EXPECT_EQ(four.values[5].integer, NoIntValue);
    EXPECT_EQ(four.valueOffset, -1);
}

TEST(RecordBlobTest, WindowTestComesBeforeThePoints)
{
    Record r;
    r.geometry = Square(10, 10, 5);
    r.geometry.UpdateBox();
    AddCell(r, ValueInt).integer = 9;
    Bytes b = Encoded(r);

    Record back;
    AddCell(back, ValueInt);
    const BoundingBox touching{15, 15, 20, 20};
    EXPECT_TRUE(DecodeExact(back, b, &touching));
    EXPECT_EQ(back.geometry.GetPointCount(), 4);

    const BoundingBox right{15.01, 0, 30, 30};
    back.values[0].integer = -1;
    EXPECT_FALSE(DecodeExact(back, b, &right));
    EXPECT_EQ(back.geometry.parts.GetCount(), 0);
    EXPECT_EQ(back.geometry.box.maxX, 15.0); // the box was read
    EXPECT_EQ(back.values[0].integer, -1); // the values were not
}

TEST(RecordBlobTest, DamagedBlobsFailWithoutReadingPastTheEnd)
{
    Record r;
    r.geometry = MakeGeometry(GeometryArea, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {4, 2}, {3, 4}}});
    r.geometry.UpdateBox();
    AddCell(r, ValueInt).integer = 300;
    AddCell(r, ValueReal, 3).real = -12.5;
    AddCell(r, ValueString).text.Set("birch");
    Bytes good = Encoded(r);

    Record back;
    AddCell(back, ValueInt);
    AddCell(back, ValueReal, 3);
    AddCell(back, ValueString);
    ASSERT_TRUE(DecodeExact(back, good));
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(DecodeExact(back, Bytes(good.begin(), good.begin() + long(n)))) << n << " bytes";
    EXPECT_FALSE(back.Decode(nullptr, 0, nullptr, 0));

    const Bytes hostile[] = {
        // A part count no blob of this size can hold.
        {0x03, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
        // A point count of four billion.
        {0x02, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0},
        // A varint that never ends.
        {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
        // A text without its NUL.
        {0x00, 0x03, 0x02, 0x02, 'a', 'b'},
        // The wrong end marker.
        {0x00, 0x00, 0x9E, 0x5F},
    };
    for (const Bytes& bytes : hostile)
        EXPECT_FALSE(DecodeExact(back, bytes));
}

// Reading only some cells (with or without the geometry) fills just those
// cells and refuses exactly the blobs a whole decode refuses.
TEST(RecordBlobTest, SomeCellsReadAsTheWholeRowIsRead)
{
    Record r;
    r.geometry = MakeGeometry(GeometryArea, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {4, 2}, {3, 4}}});
    r.geometry.UpdateBox();
    AddCell(r, ValueInt).integer = 300;
    AddCell(r, ValueReal, 3).real = -12.5;
    AddCell(r, ValueString).text.Set("birch");
    const Bytes good = Encoded(r);

    Record back;
    AddCell(back, ValueInt);
    AddCell(back, ValueReal, 3);
    AddCell(back, ValueString);
    AddCell(back, ValueInt); // a field the row was written without
    const uint8_t wanted[] = {0, 1, 0, 1};
    auto reset = [&back] {
        back.values[0].integer = -1;
        back.values[1].real = 0;
        back.values[2].text.Set("kept");
        back.values[3].integer = 7;
        back.geometry.Init(GeometryNone);
    };
    auto expectSomeRead = [&back](const char* how) {
        EXPECT_EQ(back.values[0].integer, -1) << how;
        EXPECT_EQ(back.values[1].real, -12.5) << how;
        EXPECT_STREQ(back.values[2].text.GetText(), "kept") << how;
        EXPECT_EQ(back.values[3].integer, NoIntValue) << how;
    };
    reset();
    ASSERT_TRUE(back.Decode(good.data(), int(good.size()), nullptr, -1, wanted));
    expectSomeRead("with the geometry");
    EXPECT_EQ(back.geometry.GetPointCount(), 7);
    reset();
    ASSERT_TRUE(back.DecodeCells(good.data(), int(good.size()), wanted));
    expectSomeRead("cells only");
    EXPECT_EQ(back.geometry.GetPointCount(), 0);

    std::vector<Bytes> damaged = {
        {0x03, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
        {0x02, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0},
        {0x00, 0x03, 0x02, 0x02, 'a', 'b'},
        {0x00, 0x00, 0x9E, 0x5F},
        // Varints of eleven bytes in the box, from a word's start and from
        // within one, the geometry passed over a word at a time.
        {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x01, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0},
    };
    for (size_t n = 0; n < good.size(); ++n)
        damaged.push_back(Bytes(good.begin(), good.begin() + long(n)));
    for (const Bytes& bytes : damaged) {
        const bool whole = DecodeExact(back, bytes);
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        const uint8_t* data = exact.empty() ? nullptr : exact.data();
        EXPECT_EQ(back.Decode(data, int(exact.size()), nullptr, -1, wanted), whole) << bytes.size() << " bytes";
        EXPECT_EQ(back.DecodeCells(data, int(exact.size()), wanted), whole) << bytes.size() << " bytes";
    }
}

TEST(RecordTest, AccessorsByKindAndOutOfRange)
{
    Record r;
    AddCell(r, ValueInt).integer = -7;
    AddCell(r, ValueReal).real = -2.9;
    AddCell(r, ValueString).text.Set(" 12.75abc");
    AddCell(r, ValueInt).integer = NoIntValue;

    EXPECT_EQ(r.GetInt(0), -7);
    EXPECT_EQ(r.GetInt(1), -2);
    EXPECT_EQ(r.GetInt(2), 12);
    EXPECT_EQ(r.GetReal(0), -7.0);
    EXPECT_EQ(r.GetReal(2), 12.75);
    EXPECT_STREQ(r.GetText(1), "-2.9");
    EXPECT_EQ(r.GetText(3), nullptr);
    for (int bad : {-1, 4}) {
        EXPECT_EQ(r.GetInt(bad), 0);
        EXPECT_EQ(r.GetReal(bad), 0.0);
        EXPECT_EQ(r.GetText(bad), nullptr);
        String out;
        EXPECT_FALSE(r.FormatValue(bad, out, true));
        EXPECT_FALSE(r.SetText(bad, "1"));
    }
    ASSERT_TRUE(r.SetText(0, "12.7"));
    EXPECT_EQ(r.GetInt(0), 12);
    ASSERT_TRUE(r.SetText(1, ""));
    EXPECT_EQ(r.values[1].real, NoRealValue);
}

TEST(RecordTest, FormatValueAndCaption)
{
    Record r;
    Property& kind = AddCell(r, ValueEnumByValue);
    kind.FillEnum("1=Oak;2=Ash");
    kind.integer = 2;
    Property& date = AddCell(r, ValueDate);
    date.real = 63113731200.0 + 31 * 86400.0 + 3600; // 2000-02-01 01:00
    Property& time = AddCell(r, ValueTime);
    time.real = 63113731200.0 + 3661;
    Property& hidden = AddCell(r, ValueString);
    hidden.text.Set("secret");
    hidden.hidden = true;
    AddCell(r, ValueReal).real = NoRealValue;
    AddCell(r, ValueString).text.Set("tall");

    const int oldOrder = DateOrder();
    const char oldSeparator = DateSeparator();
    SetDateOrder(2);
    SetDateSeparator('.');
    String out;
    struct Case {
        int index;
        bool useEnums;
        const char* text;
    };
    const Case cases[] = {
        {0, true, "Ash"}, {0, false, "2"}, {1, true, "01.02.2000"}, {2, true, "01.01.2000 01:01:01"},
        {2, false, "63113734861"}, {4, true, ""}, {5, true, "tall"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(r.FormatValue(c.index, out, c.useEnums));
        EXPECT_STREQ(out.GetText(), c.text) << "cell " << c.index;
    }
    date.real = NoTime;
    ASSERT_TRUE(r.FormatValue(1, out, true));
    EXPECT_STREQ(out.GetText(), "");

    KeyedText caption{0, String()};
    r.MakeCaption(caption, 17, 4);
    EXPECT_EQ(caption.key, 17);
    EXPECT_STREQ(caption.text.GetText(), "Ash  01.01.2000 01:01:01 ");
    r.MakeCaption(caption, 3, 1);
    EXPECT_STREQ(caption.text.GetText(), "Ash");
    SetDateOrder(oldOrder);
    SetDateSeparator(oldSeparator);
}

TEST(RecordTest, ClearBoxAndFindValue)
{
    Record r;
    r.precision = 5;
    Property& name = AddCell(r, ValueString);
    name.name.Set("Species");
    name.text.Set("oak");
    AddCell(r, ValueInt).name.Set("Height");
    r.values[1].integer = 20;
    r.geometry = MakeGeometry(GeometryLine, {{{1, 2}, {5, -3}}});
    r.flags = RecordSelected;
    r.recordNumber = 4;
    r.sourceKey = 99;

    EXPECT_EQ(r.FindValue("HEIGHT"), 1);
    EXPECT_EQ(r.FindValue("species"), 0);
    EXPECT_EQ(r.FindValue("Width"), -1);

    const BoundingBox& box = r.GetBox();
    EXPECT_EQ(box.minX, 1.0);
    EXPECT_EQ(box.minY, -3.0);
    EXPECT_EQ(box.maxX, 5.0);
    r.geometry.box.maxX = 50; // the cached box stays until the next read
    EXPECT_EQ(r.GetBox().maxX, 5.0);

    r.Clear();
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.recordNumber, 0);
    EXPECT_EQ(r.sourceKey, 0u);
    EXPECT_EQ(r.geometry.type, GeometryNone);
    EXPECT_EQ(r.geometry.parts.GetCount(), 0);
    EXPECT_EQ(r.GetBox().maxX, 0.0);
    EXPECT_EQ(r.precision, 5);
    EXPECT_EQ(r.values[0].type, ValueString);
    EXPECT_STREQ(r.values[0].name.GetText(), "Species");
    EXPECT_STREQ(r.values[0].text.GetText(), "");
    EXPECT_EQ(r.values[1].integer, 0);

    // A decode replaces the cached box of the row read before.
    Record other;
    other.geometry = Square(100, 100, 1);
    other.geometry.UpdateBox();
    Bytes b = Encoded(other);
    Record reader;
    reader.geometry = Square(0, 0, 1);
    reader.GetBox();
    ASSERT_TRUE(DecodeExact(reader, b));
    EXPECT_EQ(reader.GetBox().minX, 100.0);
}

} // namespace

namespace {

// Measures read from a blob, and cells rewritten in one, against the row
// Decode makes of the same bytes.
TEST(RecordBlobTest, StoredMeasuresAndChangedCellsAgreeWithTheDecodedRow)
{
    Record r;
    // Coordinates off the stored grid, rings of both turns, a lone point.
    r.geometry = MakeGeometry(GeometryArea,
        {{{0.013, 0.2}, {0.4, 10.456}, {10.0049, 10.1}, {10.3, 0.001}}, {{2, 2}, {4, 2}, {3, 4.5}}, {{7, 7}}});
    r.precision = 2;
    AddCell(r, ValueInt).integer = 300;
    AddCell(r, ValueReal, 3).real = -12.5;
    AddCell(r, ValueString).text.Set("birch");

    // A long ring whose points take from three bytes to beyond a word,
    // read a run of points at a time and bytewise between.
    GeometryPart* ring = r.geometry.parts.AddEmpty();
    ring->SetCount(0);
    for (int k = 0; k < 240; ++k) {
        const double scale = k % 37 == 0 ? 1e9 : (k % 11 == 0 ? 1e5 : 1e3);
        ring->Add(Point{scale * std::cos(k * 0.05) + 0.37 * k, scale * std::sin(k * 0.05), k % 7 == 0 ? 1e6 : 0.0});
    }
    r.geometry.UpdateBox();
    const Bytes good = Encoded(r);

    Record back;
    back.precision = 2;
    AddCell(back, ValueInt);
    AddCell(back, ValueReal, 3);
    AddCell(back, ValueString);
    AddCell(back, ValueNone); // a structure cell holds no bytes
    AddCell(back, ValueReal, 2); // fields the row was written without
    AddCell(back, ValueString);
    ASSERT_TRUE(DecodeExact(back, good));
    for (const bool lonLat : {false, true}) {
        GeometryPart part;
        double length = 1, perimeter = 1, area = 1;
        ASSERT_TRUE(Record::MeasureGeometry(good.data(), int(good.size()), 2, lonLat, part, length, perimeter, area));
        EXPECT_EQ(length, back.geometry.GetLength(lonLat)) << lonLat;
        EXPECT_EQ(perimeter, back.geometry.GetPerimeter(lonLat)) << lonLat;
        EXPECT_EQ(area, back.geometry.GetArea(lonLat)) << lonLat;
    }

    // Two blobs measured side by side, each as it is alone: rings of many
    // lengths, several parts, no geometry, a lone point, shortened bytes,
    // by every reader.
    std::vector<Bytes> blobs = {good, Bytes(good.begin(), good.begin() + 40), {}, {0x00, 0x00, 0x9E, 0x5E}};
    for (const int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 50, 203}) {
        Record one;
        one.precision = 2;
        one.geometry.Init(count == 1 ? GeometryPoint : GeometryArea);
        for (int k = 0; k < count; ++k)
            one.geometry.AddPoint(Point{1e3 * std::cos(k * 0.3) + 0.01 * k, 7e2 * std::sin(k * 0.3), 0});
        one.geometry.UpdateBox();
        blobs.push_back(Encoded(one));
        if (count == 50)
            blobs.push_back(Bytes(blobs.back().begin(), blobs.back().end() - 40));
    }
    {
        // The long ring alone: windows cut short by points beyond a word.
        Record one;
        one.precision = 2;
        one.geometry.Init(GeometryArea);
        for (const Point& p : *ring)
            one.geometry.AddPoint(p);
        one.geometry.UpdateBox();
        blobs.push_back(Encoded(one));
    }
    const int ways = Record::UseRingReader(0);
    for (int way = 0; way < ways; ++way) {
        Record::UseRingReader(way);
        for (size_t a = 0; a < blobs.size(); ++a) {
            for (size_t b = 0; b < blobs.size(); ++b) {
                GeometryPart partA, partB;
                double pair[6];
                bool measured[2];
                Record::MeasureGeometryPair(blobs[a].data(), int(blobs[a].size()), blobs[b].data(),
                    int(blobs[b].size()), 2, partA, partB, pair, measured);
                for (int k = 0; k < 2; ++k) {
                    const Bytes& bytes = blobs[k == 0 ? a : b];
                    GeometryPart part;
                    double alone[3];
                    const bool ok = Record::MeasureGeometry(
                        bytes.data(), int(bytes.size()), 2, false, part, alone[0], alone[1], alone[2]);
                    ASSERT_EQ(measured[k], ok) << way << ": " << a << " " << b << " " << k;
                    if (ok) {
                        EXPECT_EQ(0, std::memcmp(pair + 3 * k, alone, sizeof alone)) << way << ": " << a << " " << b;
                    }
                }
            }
        }
    }
    Record::UseRingReader(-1);

    // Changed cells, stored ones and missing ones written as Encode writes
    // the decoded row.
    back.values[1].real = 7.25;
    back.values[4].real = 1234.5;
    const uint8_t changed[] = {0, 1, 0, 0, 1, 0};
    Record patched;
    patched.precision = 2;
    for (const Property& cell : back.values)
        AddCell(patched, cell.type, cell.decimals) = cell;
    patched.values[5].text.Set("stale"); // becomes the null it is stored as
    ASSERT_TRUE(patched.EncodeChangedCells(good.data(), int(good.size()), 0, changed));
    const Bytes written(patched.blob.begin(), patched.blob.end());
    // The geometry as stored (Encode would work its label point out anew
    // from the rounded points), the cells as Encode writes them.
    const int cellsAt = Record::CellsOffset(good.data(), int(good.size()));
    ASSERT_GT(cellsAt, 0);
    ASSERT_GT(int(written.size()), cellsAt);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + cellsAt), Bytes(good.begin(), good.begin() + cellsAt));
    const Bytes encoded = Encoded(back);
    EXPECT_EQ(Bytes(written.begin() + cellsAt, written.end()),
        Bytes(encoded.begin() + Record::CellsOffset(encoded.data(), int(encoded.size())), encoded.end()));
    EXPECT_STREQ(patched.values[5].text.GetText(), "");
    ASSERT_TRUE(patched.EncodeChangedCells(good.data(), int(good.size()), cellsAt, changed));
    EXPECT_EQ(Bytes(patched.blob.begin(), patched.blob.end()), written);

    // Damaged bytes: refused where the whole decode refuses them; the
    // measures where the geometry does not decode.
    std::vector<Bytes> damaged = {
        {0x03, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
        {0x02, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0},
        {0x00, 0x03, 0x02, 0x02, 'a', 'b'},
        {0x00, 0x00, 0x9E, 0x5F},
    };
    for (size_t n = 0; n < good.size(); ++n)
        damaged.push_back(Bytes(good.begin(), good.begin() + long(n)));
    const uint8_t none[6] = {};
    for (const Bytes& bytes : damaged) {
        Record whole;
        for (const Property& cell : back.values)
            AddCell(whole, cell.type, cell.decimals);
        const bool decodes = DecodeExact(whole, bytes);
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        const uint8_t* data = exact.empty() ? nullptr : exact.data();
        EXPECT_EQ(patched.EncodeChangedCells(data, int(exact.size()), 0, none), decodes) << bytes.size() << " bytes";
        GeometryPart part;
        double length, perimeter, area;
        const bool measured = Record::MeasureGeometry(data, int(exact.size()), 2, false, part, length, perimeter, area);
        EXPECT_EQ(measured, Record::CellsOffset(data, int(exact.size())) > 0) << bytes.size() << " bytes";
    }
}

} // namespace

namespace {

// A varint of exactly size bytes (up to eleven, past the longest the reader
// takes), its low bits from low.
void PutSizedVarint(Bytes& out, int size, uint64_t low)
{
    if (size > 10) {
        out.insert(out.end(), size_t(size - 1), uint8_t(0x80));
        out.push_back(1);
        return;
    }
    uint64_t v = size == 1 ? low & 0x7F : (uint64_t(1) << (7 * (size - 1))) | (low & 0x3F);
    for (int k = 0; k < size; ++k) {
        out.push_back(uint8_t((v & 0x7F) | (k + 1 < size ? 0x80 : 0)));
        v >>= 7;
    }
}

// Point varints of every length a varint can have, x, y and z of a point.
struct VarintSizes {
    int x, y, z;
};

const VarintSizes kVarintSizes[] = {{1, 1, 1}, {3, 3, 1}, {2, 3, 1}, {4, 4, 1}, {7, 1, 1}, {1, 7, 1}, {4, 5, 2},
    {8, 1, 1}, {9, 1, 1}, {1, 9, 1}, {5, 5, 5}, {1, 1, 10}, {2, 2, 9}, {6, 6, 6}, {10, 10, 10}, {10, 1, 1},
    {1, 10, 1}};
constexpr int kVarintSizeCount = int(sizeof kVarintSizes / sizeof kVarintSizes[0]);

// A ring of 45 points of case which of kVarintSizes, or past the last of
// all cases in turn (sums past 2^51 among short points); no cells.
Bytes SizedRingBlob(int which)
{
    Bytes blob = {uint8_t(GeometryArea), 0, 0, 0, 0, 0, 0, 1, 45};
    for (int k = 0; k < 45; ++k) {
        const VarintSizes s = which < kVarintSizeCount ? kVarintSizes[which] : kVarintSizes[k % kVarintSizeCount];
        PutSizedVarint(blob, s.x, uint64_t(k) * 7 + 1);
        PutSizedVarint(blob, s.y, uint64_t(k) * 5 + (k & 1));
        PutSizedVarint(blob, s.z, uint64_t(k));
    }
    blob.insert(blob.end(), {0, 0x9E, 0x5E}); // no cells, the end marker
    return blob;
}

// A ring of two-byte steps whose point at holds a z of eleven bytes.
Bytes LongZRingBlob(int at)
{
    Bytes blob = {uint8_t(GeometryArea), 0, 0, 0, 0, 0, 0, 1, 45};
    for (int k = 0; k < 45; ++k) {
        PutSizedVarint(blob, 2, uint64_t(k));
        PutSizedVarint(blob, 2, uint64_t(k));
        PutSizedVarint(blob, k == at ? 11 : 1, 0);
    }
    blob.insert(blob.end(), {0, 0x9E, 0x5E});
    return blob;
}

// Sums carried from a part of long steps to just below 2^51, then a part of
// one-byte steps past it.
Bytes PastHalfRangeBlob()
{
    Bytes blob = {uint8_t(GeometryArea), 0, 0, 0, 0, 0, 0, 2, 1};
    for (int k = 0; k < 2; ++k) {
        for (uint64_t v = (uint64_t(1) << 52) - 200; v; v >>= 7)
            blob.push_back(uint8_t((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
    }
    blob.push_back(0);
    blob.push_back(60);
    for (int k = 0; k < 60; ++k)
        blob.insert(blob.end(), {uint8_t(6 + 2 * (k % 3)), uint8_t(10 - 2 * (k % 2)), 0});
    blob.insert(blob.end(), {0, 0x9E, 0x5E});
    return blob;
}

// The ring reader against Decode on points whose x, y and z take each
// length a varint can have: windows of points, points longer than a word,
// the last bytes of a blob, and every shortening of it.
TEST(RecordBlobTest, RingPointsOfEveryVarintLengthMeasureAsDecoded)
{
    // One ring a case, and one of all cases in turn, by every reader the
    // processor runs.
    const int ways = Record::UseRingReader(0);
    for (int c = 0; c < ways * (kVarintSizeCount + 1); ++c) {
        Record::UseRingReader(c / (kVarintSizeCount + 1));
        const Bytes blob = SizedRingBlob(c % (kVarintSizeCount + 1));
        Record whole;
        ASSERT_TRUE(DecodeExact(whole, blob)) << c;
        ASSERT_EQ(whole.geometry.parts[0].GetCount(), 45);
        for (const bool lonLat : {false, true}) {
            GeometryPart part;
            double length, perimeter, area;
            ASSERT_TRUE(Record::MeasureGeometry(blob.data(), int(blob.size()), 2, lonLat, part, length, perimeter, area));
            EXPECT_EQ(length, whole.geometry.GetLength(lonLat)) << c;
            EXPECT_EQ(perimeter, whole.geometry.GetPerimeter(lonLat)) << c;
            EXPECT_EQ(area, whole.geometry.GetArea(lonLat)) << c;
        }
        // Shortened anywhere within the points: refused, never read past.
        const int cellsAt = Record::CellsOffset(blob.data(), int(blob.size()));
        ASSERT_GT(cellsAt, 9);
        for (int n = 0; n < cellsAt; ++n) {
            std::vector<uint8_t> exact(blob.begin(), blob.begin() + n);
            GeometryPart part;
            double length, perimeter, area;
            EXPECT_FALSE(Record::MeasureGeometry(exact.empty() ? nullptr : exact.data(), n, 2, false, part, length,
                perimeter, area))
                << c << ": " << n << " bytes";
        }
    }

    // A z of eleven bytes among short points, in a window and in the last
    // bytes: refused as Decode refuses it.
    for (int c = 0; c < 2 * ways; ++c) {
        const int at = c % 2 ? 40 : 3;
        Record::UseRingReader(c / 2);
        const Bytes blob = LongZRingBlob(at);
        Record whole;
        EXPECT_FALSE(DecodeExact(whole, blob));
        std::vector<uint8_t> exact(blob.begin(), blob.end());
        GeometryPart part;
        double length, perimeter, area;
        EXPECT_FALSE(
            Record::MeasureGeometry(exact.data(), int(exact.size()), 2, false, part, length, perimeter, area))
            << c;
    }

    // Sums carried from a part of long steps to just below 2^51, then a
    // part of one-byte steps past it, as the windows of short steps take
    // them, by every reader.
    for (int way = 0; way < ways; ++way) {
        Record::UseRingReader(way);
        const Bytes blob = PastHalfRangeBlob();
        Record whole;
        ASSERT_TRUE(DecodeExact(whole, blob)) << way;
        ASSERT_GT(whole.geometry.parts[1][59].x, double(uint64_t(1) << 51) / 100);
        GeometryPart part;
        double length, perimeter, area;
        ASSERT_TRUE(Record::MeasureGeometry(blob.data(), int(blob.size()), 2, false, part, length, perimeter, area));
        EXPECT_EQ(length, whole.geometry.GetLength(false)) << way;
        EXPECT_EQ(perimeter, whole.geometry.GetPerimeter(false)) << way;
        EXPECT_EQ(area, whole.geometry.GetArea(false)) << way;
    }
    Record::UseRingReader(-1);

    // A box varint of eleven bytes, then points enough for a window.
    Bytes blob = {uint8_t(GeometryArea)};
    PutSizedVarint(blob, 11, 0);
    blob.insert(blob.end(), {0, 0, 0, 0, 0, 1, 45});
    for (int k = 0; k < 45 * 3; ++k)
        blob.push_back(uint8_t(k & 0x7F));
    blob.insert(blob.end(), {0, 0x9E, 0x5E});
    Record whole;
    EXPECT_FALSE(DecodeExact(whole, blob));
    GeometryPart part;
    double length, perimeter, area;
    EXPECT_FALSE(Record::MeasureGeometry(blob.data(), int(blob.size()), 2, false, part, length, perimeter, area));
}

// The plane read against the whole decode of the same bytes, by every ring
// reader: the same doubles to the bit, part ends, head, untouched cells, and
// the same refusals, the blobs whole and cut short anywhere. One record and
// one pair of arrays serve every blob, as the map draw keeps them.
TEST(RecordBlobTest, PlanePointsReadAsDecodedByEveryReader)
{
    auto addCells = [](Record& r) {
        r.precision = 2;
        AddCell(r, ValueInt).integer = 300;
        AddCell(r, ValueReal, 3).real = -12.5;
        AddCell(r, ValueString).text.Set("birch");
    };
    auto encode = [&](int32_t type, const std::vector<std::vector<Point>>& parts) {
        Record r;
        addCells(r);
        r.geometry.Init(type);
        for (const std::vector<Point>& points : parts) {
            GeometryPart* part = r.geometry.parts.AddEmpty();
            part->SetCount(0);
            for (const Point& p : points)
                part->Add(p);
        }
        r.geometry.UpdateBox();
        return Encoded(r);
    };
    std::vector<Bytes> blobs = {
        encode(GeometryPoint, {{{-3.25, 7.5, 2}}}),
        encode(GeometryLine, {{{0, 0, 1}, {1e3, -2.5, 0}, {1e3, 1e3, 5e6}, {-0.01, 4}}}),
        {0x00, 0x00, 0x9E, 0x5E}, // no geometry, no cells
    };
    {
        // Several parts, the last a long ring whose points take from three
        // bytes to beyond a word and whose heights are long.
        std::vector<std::vector<Point>> parts
            = {{{0.013, 0.2}, {0.4, 10.456}, {10.0049, 10.1}, {10.3, 0.001}}, {{2, 2}, {4, 2}, {3, 4.5}}, {{7, 7}}, {}};
        for (int k = 0; k < 240; ++k) {
            const double scale = k % 37 == 0 ? 1e9 : (k % 11 == 0 ? 1e5 : 1e3);
            parts.back().push_back(
                Point{scale * std::cos(k * 0.05) + 0.37 * k, scale * std::sin(k * 0.05), k % 7 == 0 ? 1e6 : 0.0});
        }
        blobs.push_back(encode(GeometryArea, parts));
    }
    for (int count = 1; count <= 60; ++count) {
        std::vector<Point> ring;
        for (int k = 0; k < count; ++k)
            ring.push_back(Point{1e3 * std::cos(k * 0.3) + 0.01 * k, 7e2 * std::sin(k * 0.3), 0});
        blobs.push_back(encode(count == 1 ? GeometryPoint : GeometryArea, {ring}));
    }
    for (int which = 0; which <= kVarintSizeCount; ++which)
        blobs.push_back(SizedRingBlob(which));
    blobs.push_back(PastHalfRangeBlob());
    // Those above decode; those below, and every blob cut short, do not: a
    // z of eleven bytes in a window and in the last bytes, counts past the
    // bytes, and cells that do not end as they should.
    const size_t goodCount = blobs.size();
    for (const int at : {3, 40, 44})
        blobs.push_back(LongZRingBlob(at));
    blobs.push_back({0x03, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    blobs.push_back({0x02, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0});
    blobs.push_back({0x00, 0x03, 0x02, 0x02, 'a', 'b'});
    blobs.push_back({0x00, 0x00, 0x9E, 0x5F});
    for (size_t b = 0, whole = blobs.size(); b < whole; ++b) {
        for (size_t n = 0; n < blobs[b].size(); n += 1 + n / 64)
            blobs.push_back(Bytes(blobs[b].begin(), blobs[b].begin() + long(n)));
    }

    const uint8_t noCells[3] = {};
    Record plane;
    addCells(plane);
    Array<double> xy;
    Array<int> ends;
    const int ways = Record::UseRingReader(0);
    for (int way = 0; way < ways; ++way) {
        Record::UseRingReader(way);
        for (size_t b = 0; b < blobs.size(); ++b) {
            // An exact heap block: the sanitizer sees any read past its end.
            const std::vector<uint8_t> exact(blobs[b].begin(), blobs[b].end());
            const uint8_t* data = exact.empty() ? nullptr : exact.data();
            Record whole;
            addCells(whole);
            const bool decoded = whole.Decode(data, int(exact.size()), nullptr, -1, noCells);
            const bool read = plane.DecodePlane(data, int(exact.size()), nullptr, noCells, xy, ends);
            ASSERT_EQ(read, decoded) << way << ": blob " << b;
            EXPECT_EQ(read, b < goodCount) << way << ": blob " << b;
            if (!read)
                continue;
            const Geometry& g = whole.geometry;
            EXPECT_EQ(plane.geometry.type, g.type) << way << ": blob " << b;
            EXPECT_EQ(0, std::memcmp(&plane.geometry.box, &g.box, sizeof g.box)) << way << ": blob " << b;
            EXPECT_EQ(0, std::memcmp(&plane.geometry.labelPoint, &g.labelPoint, sizeof g.labelPoint))
                << way << ": blob " << b;
            ASSERT_EQ(ends.GetCount(), g.parts.GetCount()) << way << ": blob " << b;
            int points = 0;
            for (int k = 0; k < g.parts.GetCount(); ++k) {
                for (const Point& p : g.parts[k]) {
                    ASSERT_LT(2 * points + 1, xy.GetCount()) << way << ": blob " << b;
                    const double want[2] = {p.x, p.y};
                    EXPECT_EQ(0, std::memcmp(&xy[2 * points], want, sizeof want))
                        << way << ": blob " << b << " point " << points << " (" << xy[2 * points] << ", "
                        << xy[2 * points + 1] << ") for (" << p.x << ", " << p.y << ")";
                    ++points;
                }
                EXPECT_EQ(ends[k], points) << way << ": blob " << b << " part " << k;
            }
            EXPECT_EQ(xy.GetCount(), 2 * points) << way << ": blob " << b;
            // Neither read fills a cell it is not asked for.
            EXPECT_EQ(plane.values[0].integer, 300);
            EXPECT_EQ(plane.values[1].real, -12.5);
            EXPECT_STREQ(plane.values[2].text.GetText(), "birch");
        }
    }
    Record::UseRingReader(-1);
}

} // namespace

namespace {

// A row of six cells of every kind, of which only cells 1, 3 and 4 hold a
// value, written sparse.
void MakeSparse(Record& r, std::vector<int>& kept)
{
    r.geometry = MakeGeometry(GeometryPoint, {{{1.5, -2.25, 0}}});
    r.geometry.UpdateBox();
    AddCell(r, ValueInt).integer = NoIntValue;
    AddCell(r, ValueString).text.Set("kept");
    AddCell(r, ValueReal, 2).real = NoRealValue;
    AddCell(r, ValueInt).integer = -7;
    AddCell(r, ValueReal, 3).real = 2.125;
    AddCell(r, ValueString).text.Set("");
    kept = {1, 3, 4};
    r.onlyCells = &kept;
}

// The cells of a decoded row as text, null cells as "-".
std::vector<std::string> Cells(const Record& r)
{
    std::vector<std::string> out;
    for (const Property& cell : r.values) {
        if (cell.GetKind() == ValueKind::Text)
            out.push_back(cell.text.IsEmpty() || !*cell.text.GetText() ? "-" : cell.text.GetText());
        else if (cell.GetKind() == ValueKind::Integer)
            out.push_back(cell.integer == NoIntValue ? "-" : std::to_string(cell.integer));
        else
            out.push_back(cell.real == NoRealValue ? "-" : std::to_string(cell.real));
    }
    return out;
}

} // namespace

TEST(RecordBlobTest, SparseRowsKeepOnlyTheirValuesAndReadBackAsTheWholeRow)
{
    Record r;
    std::vector<int> kept;
    MakeSparse(r, kept);
    const Bytes sparse = Encoded(r);
    r.onlyCells = nullptr;
    const Bytes dense = Encoded(r);
    EXPECT_LT(sparse.size(), dense.size() + 8);
    const std::vector<std::string> want = Cells(r);

    // Every reader fills the cells the row does not keep with their nulls,
    // never with what the record held before.
    auto stale = [] {
        auto back = std::make_unique<Record>();
        std::vector<int> unused;
        MakeSparse(*back, unused);
        back->onlyCells = nullptr;
        back->values[0].integer = 99;
        back->values[2].real = 99;
        back->values[5].text.Set("stale");
        return back;
    };
    auto back = stale();
    ASSERT_TRUE(DecodeExact(*back, sparse, nullptr, 3));
    EXPECT_EQ(Cells(*back), want);
    EXPECT_EQ(back->geometry.GetPointCount(), 1);
    // The value's offset leads to its bytes; a cell the row does not keep has none.
    ASSERT_GT(back->valueOffset, 0);
    EXPECT_EQ(Bytes(sparse.begin() + back->valueOffset, sparse.begin() + back->valueOffset + 1), Signed(-7));
    int offset = 0;
    ASSERT_TRUE(back->LocateValue(sparse.data(), int(sparse.size()), 2, offset));
    EXPECT_EQ(offset, -1);
    ASSERT_TRUE(back->LocateValue(sparse.data(), int(sparse.size()), 3, offset));
    EXPECT_EQ(offset, back->valueOffset);

    const uint8_t all[6] = {1, 1, 1, 1, 1, 1};
    back = stale();
    ASSERT_TRUE(back->DecodeCells(sparse.data(), int(sparse.size()), all, Record::CellsOffset(sparse.data(), int(sparse.size()))));
    EXPECT_EQ(Cells(*back), want);

    // A change of one cell keeps every other, the row then written whole.
    back = stale();
    back->values[3].integer = 12;
    const uint8_t changed[6] = {0, 0, 0, 1, 0, 0};
    ASSERT_TRUE(back->EncodeChangedCells(sparse.data(), int(sparse.size()), 0, changed));
    const Bytes edited(back->blob.begin(), back->blob.end());
    auto again = stale();
    ASSERT_TRUE(DecodeExact(*again, edited));
    std::vector<std::string> after = want;
    after[3] = "12";
    EXPECT_EQ(Cells(*again), after);

    // Cut anywhere, or naming a cell past the row's, the bytes are refused.
    for (size_t cut = 0; cut < sparse.size(); ++cut) {
        back = stale();
        EXPECT_FALSE(DecodeExact(*back, Bytes(sparse.begin(), sparse.begin() + cut))) << cut;
    }
    Record narrow;
    AddCell(narrow, ValueInt);
    AddCell(narrow, ValueString);
    AddCell(narrow, ValueReal, 2);
    EXPECT_FALSE(DecodeExact(narrow, sparse));
}

// Every value of a Real cell comes back from its blob as the same text at
// the cell's decimals, past 2^53, 2^63 / 10^decimals and the 32-bit ends
// too: the expected texts are python's Decimal of the double's repr.
TEST(RecordBlobTest, RealsComeBackAtTheirDecimalsPastEveryEdge)
{
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {9300000.5, 12, "9300000.500000000000"},
        {9300000.3, 12, "9300000.300000000000"},
        {922337.1875, 13, "922337.1875000000000"},
        {9007199254740992.0, 0, "9007199254740992"},
        {9.2e+18, 0, "9200000000000000000"},
        {1e+16, 3, "10000000000000000.000"},
        {-1e+16, 3, "-10000000000000000.000"},
        {9.223372036854776e+16, 2, "92233720368547760.00"},
        {-9223372036854776.0, 3, "-9223372036854776.000"},
        {2147483647.0, 0, "2147483647"},
        {-2147483648.0, 0, "-2147483648"},
        {0.1, 5, "0.10000"},
        {0.3, 1, "0.3"},
        {-0.001, 2, "0.00"},
        {123456789012.3456, 4, "123456789012.3456"},
        {1125899906842.624, 3, "1125899906842.624"},
        {1125899906842.623, 3, "1125899906842.623"},
        {1.5, 18, "1.500000000000000000"},
        {-9999.5, 1, "-9999.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " at " << c.decimals);
        Record r;
        AddCell(r, ValueReal, c.decimals).real = c.v;
        AddCell(r, ValueInt).integer = 7;
        const Bytes b = Encoded(r);
        Record back;
        AddCell(back, ValueReal, c.decimals);
        AddCell(back, ValueInt);
        ASSERT_TRUE(DecodeExact(back, b));
        char text[kFixedTextBytes];
        EXPECT_EQ(std::string(text, size_t(FormatFixedInto(back.values[0].real, c.decimals, text))), c.text);
        EXPECT_EQ(back.values[1].integer, 7);
        // The sort keys and the partial reads take the same value.
        int offset = -1;
        ASSERT_TRUE(back.LocateValue(b.data(), int(b.size()), 0, offset));
        BlobReader reader(b.data() + offset, int(b.size()) - offset);
        double read = 0;
        ASSERT_TRUE(reader.ReadRealCell(c.decimals, read));
        EXPECT_EQ(read, back.values[0].real);
    }
}
