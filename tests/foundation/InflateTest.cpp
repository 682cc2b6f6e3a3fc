// The own inflater against raw deflate streams made by zlib: every block
// kind, long and overlapping copies, and broken streams that must fail cleanly.
#include "foundation/Inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Raw deflate (no zlib header) of data at the level and strategy given.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream z {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed, int range = 256)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng() % unsigned(range));
    return v;
}

std::vector<uint8_t> Text(size_t n)
{
    static const char* words[] = { "field ", "survey ", "point ", "line ", "area ", "raster ", "layer ", "\n" };
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < n)
        s += words[rng() % 8];
    s.resize(n);
    return std::vector<uint8_t>(s.begin(), s.end());
}

int InflateInto(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out)
{
    Inflater inflater;
    return inflater.Inflate(stream.data(), stream.size(), out);
}

} // namespace

TEST(Inflate, DecodesWhatZlibMakesForEveryBlockKind)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int level;
        int strategy;
    };
    const Case cases[] = {
        { "empty", {}, 6, Z_DEFAULT_STRATEGY },
        { "one byte", { 42 }, 6, Z_DEFAULT_STRATEGY },
        { "stored random", RandomBytes(200000, 1), 0, Z_DEFAULT_STRATEGY },
        { "fixed text", Text(5000), 6, Z_FIXED },
        { "fixed random", RandomBytes(3000, 2, 4), 9, Z_FIXED },
        { "dynamic text", Text(300000), 9, Z_DEFAULT_STRATEGY },
        { "dynamic small alphabet", RandomBytes(100000, 3, 3), 6, Z_DEFAULT_STRATEGY },
        { "huffman only", RandomBytes(50000, 4, 16), 6, Z_HUFFMAN_ONLY },
        { "runs", std::vector<uint8_t>(100000, 9), 9, Z_RLE },
        { "incompressible", RandomBytes(70000, 5), 9, Z_DEFAULT_STRATEGY },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        EXPECT_EQ(InflateInto(Deflate(c.data, c.level, c.strategy), out), 0);
        EXPECT_EQ(out, c.data);
    }
}

TEST(Inflate, DecodesAStreamOfMixedBlocks)
{
    // Changing level and strategy mid-stream makes zlib close a block of each kind.
    const std::vector<uint8_t> a = Text(20000), b = RandomBytes(20000, 8), c = Text(30000);
    z_stream z {};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> stream(200000);
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    z.next_in = const_cast<Bytef*>(a.data());
    z.avail_in = uInt(a.size());
    ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    ASSERT_EQ(deflateParams(&z, 0, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = const_cast<Bytef*>(b.data());
    z.avail_in = uInt(b.size());
    ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    ASSERT_EQ(deflateParams(&z, 6, Z_FIXED), Z_OK);
    z.next_in = const_cast<Bytef*>(c.data());
    z.avail_in = uInt(c.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    std::vector<uint8_t> out;
    EXPECT_EQ(InflateInto(stream, out), 0);
    EXPECT_EQ(out, expected);
}

TEST(Inflate, BrokenStreamsFailWithTheirCode)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int error;
    };
    const Case cases[] = {
        { "nothing", {}, kInflateBlockHeaderPastEnd },
        { "block type 3", { 0x07 }, kInflateBadBlockType },
        { "stored NLEN wrong", { 0x01, 0x05, 0x00, 0x00, 0x00 }, kInflateStoredLengthMismatch },
        { "stored data short", { 0x01, 0x05, 0x00, 0xfa, 0xff, 'a', 'b' }, kInflateStoredPastEnd },
        { "stored header short", { 0x01, 0x05, 0x00 }, kInflateBlockHeaderPastEnd },
        // Fixed block: literal 'a' then the stream stops without end-of-block.
        { "fixed cut", { 0x4b, 0x04 }, kInflateSymbolPastEnd },
        // Fixed block: a length code at once, with nothing to copy from.
        { "distance before start", { 0x03, 0x02, 0x00 }, kInflateDistanceTooFar },
        { "dynamic header cut", { 0x05, 0x00 }, kInflateDynamicHeaderPastEnd },
        // Non-final stored block with no block after it.
        { "second header missing", { 0x00, 0x01, 0x00, 0xfe, 0xff, 'x' }, kInflateBlockHeaderPastEnd },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        EXPECT_EQ(InflateInto(c.stream, out), c.error);
    }
}

TEST(Inflate, TruncatedAndCorruptedStreamsNeverReadOutside)
{
    // Every prefix of a real stream, and single-byte corruptions: the inflater
    // answers (an error or some output) and the sanitizers see no stray read.
    const std::vector<uint8_t> data = Text(4000);
    const std::vector<uint8_t> stream = Deflate(data, 9);
    for (size_t n = 0; n < stream.size(); ++n) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(n)), out;
        EXPECT_NE(InflateInto(cut, out), 0) << n;
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bad = stream, out;
        bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        InflateInto(bad, out);
    }
}

TEST(Inflate, OutputStopsAtTheCallersLimit)
{
    // 8 MB of zeros deflate to a few kilobytes; a limit below that stops the
    // inflater at the limit in long matches, literals and stored blocks.
    const std::vector<uint8_t> zeros(8u << 20, 0);
    const std::vector<uint8_t> text = Text(4000);
    const struct {
        std::vector<uint8_t> stream;
        size_t size;
    } cases[] = {
        { Deflate(zeros, 9), zeros.size() },
        { Deflate(text, 9, Z_HUFFMAN_ONLY), text.size() },
        { Deflate(text, 0), text.size() },
    };
    for (const auto& c : cases) {
        for (size_t limit : { size_t(0), size_t(1000), c.size - 1 }) {
            Inflater inflater;
            inflater.maxOutput = limit;
            std::vector<uint8_t> out;
            EXPECT_EQ(inflater.Inflate(c.stream.data(), c.stream.size(), out), kInflateOutputTooLarge) << limit;
            EXPECT_LE(out.size(), limit);
        }
        Inflater exact;
        exact.maxOutput = c.size;
        std::vector<uint8_t> out;
        EXPECT_EQ(exact.Inflate(c.stream.data(), c.stream.size(), out), kInflateOk);
        EXPECT_EQ(out.size(), c.size);
    }
}

TEST(Inflate, TreeBuildRefusesOverSubscribedLengths)
{
    InflateTree tree;
    const uint32_t three[3] = { 1, 1, 1 };
    EXPECT_EQ(tree.Build(three, 3, 15), kInflateOverSubscribed);
    const uint32_t ok[4] = { 2, 1, 3, 3 };
    ASSERT_EQ(tree.Build(ok, 4, 15), 0);
    // Symbol 1 has code 0, symbol 0 code 10, symbols 2 and 3 codes 110 and 111.
    EXPECT_EQ(tree.entries[0], 1u);
}
