#include "foundation/ByteReader.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsBothOrdersAndFailsPastTheEnd)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3f};
    ByteReader le(bytes, sizeof bytes);
    EXPECT_EQ(le.U16(), 0x0201);
    EXPECT_EQ(le.U16(), 0x0403);
    EXPECT_FLOAT_EQ(le.F32(), 1.0f);
    EXPECT_FALSE(le.Failed());
    EXPECT_EQ(le.U8(), 0);
    EXPECT_TRUE(le.Failed());

    ByteReader be(bytes, sizeof bytes, ByteReader::Big);
    EXPECT_EQ(be.U32(), 0x01020304u);
    EXPECT_EQ(be.U64(), 0u); // only four bytes left
    EXPECT_TRUE(be.Failed());
    EXPECT_EQ(be.Remaining(), 0u);

    // Reads at an offset leave the position alone and answer 0 outside.
    ByteReader at(bytes, sizeof bytes);
    EXPECT_FLOAT_EQ(at.F32At(4), 1.0f);
    EXPECT_EQ(at.I32At(0), 0x04030201);
    EXPECT_EQ(at.U64At(0), 0x3f80000004030201u);
    EXPECT_EQ(at.F64At(1), 0.0);
    EXPECT_EQ(at.U32At(SIZE_MAX - 1), 0u);
    EXPECT_EQ(at.Position(), 0u);
}

TEST(ByteReader, SubReadersStayInsideAndSizesDoNotWrap)
{
    const uint8_t bytes[16] = {};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.Sub(8, 8).Size(), 8u);
    EXPECT_TRUE(r.Sub(9, 8).Failed());
    EXPECT_TRUE(r.Sub(SIZE_MAX, 2).Failed());
    EXPECT_FALSE(r.Contains(4, SIZE_MAX));
    EXPECT_FALSE(r.Seek(17));
    uint64_t out = 0;
    EXPECT_FALSE(CheckedMul(UINT64_MAX / 2, 3, out));
    EXPECT_TRUE(CheckedAdd(1, 2, out));
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(r.Take(17), nullptr);
}
