#include "foundation/Base64.h"
#include "foundation/Paths.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string Text(const String& s)
{
    return s.GetText();
}

} // namespace

TEST(Paths, ExtensionTitleAndFolder)
{
    String s, out;
    s.Set("a.b/c");
    EXPECT_TRUE(s.GetExtension(out));
    EXPECT_EQ(Text(out), ".b/c"); // the last "." anywhere
    s.Set("C:/x/name");
    out.Set("old");
    EXPECT_TRUE(s.GetExtension(out));
    EXPECT_EQ(Text(out), "");
    s.Set("");
    EXPECT_FALSE(s.GetExtension(out));

    s.Set("C:/x/report.final.pdf");
    EXPECT_TRUE(s.GetFileTitle('/', out));
    EXPECT_EQ(Text(out), "report.final");
    EXPECT_TRUE(s.GetAfterLast('/', out));
    EXPECT_EQ(Text(out), "report.final.pdf");
    EXPECT_TRUE(s.GetAfterLast('|', out));
    EXPECT_EQ(Text(out), "C:/x/report.final.pdf");
    s.GetAfterLast('/', s); // out may be the String itself
    EXPECT_EQ(Text(s), "report.final.pdf");

    EXPECT_TRUE(GetFolderOfPath("C:/a/b.txt", out));
    EXPECT_EQ(Text(out), "C:/a/");
    GetFolderOfPath("name.txt", out);
    EXPECT_EQ(Text(out), "");

    s.Set("C:\\maps\\p1\\a.rvp");
    s.BackslashToSlash();
    EXPECT_EQ(Text(s), "C:/maps/p1/a.rvp");
}

TEST(Paths, MakePathComposesFolderNameAndExtension)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        { "C:/data/", "crash.log", nullptr, "C:/data/crash.log" },
        { "C:/data/a.shp", "b", nullptr, "C:/data/b" },
        { "C:/data/a.shp", nullptr, "dbf", "C:/data/a.dbf" },
        { "C:/data", "x/y.txt", nullptr, "C:/data/y.txt" },
        { "C:", "a.txt", nullptr, "C:/a.txt" },
        { "/home/u/a.shp", nullptr, "*.shx", "/home/u/a.shx" },
        { "/home/u/a.shp", nullptr, "dbf;shx", "/home/u/a.dbf" },
        { "/home/u/a.shp", nullptr, "*.dbf;*.shx", "/home/u/a.dbf" },
        { "/home/u/a.b.shp", nullptr, "", "/home/u/a.b" },
        { "/home/u.v/name", nullptr, "txt", "/home/u.v/name.txt" },
        { "/home/u/name", nullptr, "", "/home/u/name." },
        { nullptr, "dir/file.tab", "map", "dir/file.map" },
        { "", "file", "txt", "file.txt" },
    };
    for (const Case& c : cases) {
        String s;
        EXPECT_TRUE(s.MakePath(c.folder, c.name, c.ext));
        EXPECT_EQ(Text(s), c.expected) << (c.folder ? c.folder : "(null)") << " + " << (c.name ? c.name : "(null)");
    }
    String s;
    s.Set("kept");
    EXPECT_FALSE(s.MakePath(nullptr, nullptr, "txt"));
    EXPECT_FALSE(s.MakePath("", "", nullptr));
    std::string longName(kMaxPathBytes, 'n');
    EXPECT_FALSE(s.MakePath("/a/", longName.c_str(), nullptr));
    EXPECT_EQ(Text(s), "kept");
    // The String may be its own folder argument.
    s.Set("/data/a.shp");
    EXPECT_TRUE(s.MakePath(s.GetText(), nullptr, "prj"));
    EXPECT_EQ(Text(s), "/data/a.prj");
}

TEST(Paths, ResolveAndRelativise)
{
    struct Resolve {
        const char* base;
        const char* relative;
        const char* expected;
    } resolves[] = {
        { "C:/a/b/p.rvp", "../c/d.shp", "C:/a/c/d.shp" },
        { "C:/a/b/p.rvp", "d.shp", "C:/a/b/d.shp" },
        { "C:/a/b/p.rvp", "../../../../x.shp", "x.shp" },
        { "C:/a/b/p.rvp", "C:/x.shp", "C:/x.shp" },
        { "/home/u/p.rvp", "/srv/x.shp", "/srv/x.shp" },
        { "/home/u/p.rvp", "http://h/x", "http://h/x" },
        { "p.rvp", "../c/d.shp", "../c/d.shp" },
        { nullptr, "d.shp", "d.shp" },
        { "C:/a/p.rvp", nullptr, "" },
    };
    for (const Resolve& c : resolves) {
        String out;
        ResolveRelativePath(out, c.base, c.relative);
        EXPECT_EQ(Text(out), c.expected) << (c.relative ? c.relative : "(null)");
    }
    String out;
    out.Set("kept");
    std::string longName(kMaxPathBytes, 'n');
    ResolveRelativePath(out, "/a/p.rvp", longName.c_str());
    EXPECT_EQ(Text(out), "kept");

    struct Relative {
        const char* base;
        const char* target;
        const char* expected;
    } relatives[] = {
        { "C:/maps/p1/a.rvp", "C:/maps/p2/b.shp", "../p2/b.shp" },
        { "C:/maps/p1/a.rvp", "C:/maps/p1/b.shp", "b.shp" },
        { "c:/MAPS/p1/a.rvp", "C:/maps/p1/sub/b.shp", "sub/b.shp" },
        { "C:/x", "D:/y", "D:/y" },
        { "/home/u/p1/a.rvp", "/home/v/b.shp", "../../v/b.shp" },
        { "/a.rvp", "/b.shp", "b.shp" },
        { "a/x", "a/y", "a/y" }, // the common part is too short
        { nullptr, "C:/y", "" },
    };
    for (const Relative& c : relatives) {
        String s;
        s.MakeRelativePath(c.base, c.target);
        EXPECT_EQ(Text(s), c.expected) << (c.target ? c.target : "(null)");
    }
}

TEST(Paths, SplitUrl)
{
    struct Case {
        const char* url;
        bool https;
        const char* host;
        int port;
        const char* path;
        bool hasQuery;
    } cases[] = {
        { "https://example.org:8443/a/b?x=1", true, "example.org", 8443, "/a/b?x=1", true },
        { "http://example.org", false, "example.org", 80, "", false },
        { "  HTTPS://Example.org/x", true, "Example.org", 443, "/x", false },
        { "example.org/tiles/1/2/3.png", false, "example.org", 80, "/tiles/1/2/3.png", false },
        { "http://h:81", false, "h", 81, "", false },
        { "http://h?q=1", false, "h", 80, "?q=1", true },
    };
    for (const Case& c : cases) {
        bool https = !c.https, hasQuery = !c.hasQuery;
        String host, path;
        int port = 0;
        SplitUrl(c.url, https, host, port, path, hasQuery);
        EXPECT_EQ(https, c.https) << c.url;
        EXPECT_EQ(Text(host), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(Text(path), c.path) << c.url;
        EXPECT_EQ(hasQuery, c.hasQuery) << c.url;
    }
}

TEST(TextMask, ApplyMaskFillsAndStrips)
{
    String s, out;
    s.Set("12345678");
    s.ApplyMask(out, "(##) ###-###", false);
    EXPECT_EQ(Text(out), "(12) 345-678");
    out.ApplyMask(s, "(##) ###-###", true);
    EXPECT_EQ(Text(s), "12345678");
    s.Set("12");
    s.ApplyMask(out, "##/##", false);
    EXPECT_EQ(Text(out), "12/__");
    s.ApplyMask(out, nullptr, false);
    EXPECT_EQ(Text(out), "");
}

TEST(TextMask, MaskPasswordCountsCharacters)
{
    struct Case {
        const char* text;
        bool showLast;
        const char* expected;
    } cases[] = {
        { "abc", true, "**c" },
        { "abc", false, "***" },
        { "a\xC3\xA9\xE2\x82\xAC", false, "****" }, // a, e-acute, euro sign
        { "a\xC3\xA9\xE2\x82\xAC", true, "**\xE2\x82\xAC" },
        { "", true, "" },
    };
    for (const Case& c : cases) {
        String s, out;
        s.Set(c.text);
        s.MaskPassword(out, c.showLast);
        EXPECT_EQ(Text(out), c.expected);
    }
}

TEST(TextMask, ScrambleIsItsOwnInverseAndStable)
{
    String s;
    // Stored field values depend on this exact form; it must never change.
    s.Set("Secret value 42");
    EXPECT_EQ(s.Scramble(), 15);
    std::string scrambled = Text(s);
    EXPECT_NE(scrambled, "Secret value 42");
    for (unsigned char c : scrambled) {
        EXPECT_GE(c, 32);
        EXPECT_LE(c, 127);
    }
    s.Scramble();
    EXPECT_EQ(Text(s), "Secret value 42");

    // Control bytes and UTF-8 bytes stay as they are.
    const char* mixed = "\t\xC5\x91z\x7F\n";
    s.Set(mixed);
    s.Scramble();
    const char* r = s.GetText();
    EXPECT_EQ(r[0], '\t');
    EXPECT_EQ(r[1], '\xC5');
    EXPECT_EQ(r[2], '\x91');
    EXPECT_EQ(r[5], '\n');
    s.Scramble();
    EXPECT_EQ(Text(s), mixed);
}

TEST(TextMask, ScrambleKeepsItsConstants)
{
    String s;
    s.Set("abcdefghijklmnop");
    s.Scramble();
    EXPECT_EQ(Text(s), "m~drs`nwwljn~|za");
}

TEST(Base64, KnownVectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        { "Man", "TWFu" },
        { "Ma", "TWE=" },
        { "M", "TQ==" },
        { "", "" },
        { "any carnal pleasure.", "YW55IGNhcm5hbCBwbGVhc3VyZS4=" },
    };
    for (const Case& c : cases) {
        String text, bytes;
        int n = static_cast<int>(std::strlen(c.plain));
        EXPECT_EQ(Base64Encode(c.plain, n, text), static_cast<int>(std::strlen(c.encoded)));
        EXPECT_EQ(Text(text), c.encoded);
        int m = static_cast<int>(std::strlen(c.encoded));
        EXPECT_EQ(Base64Decode(c.encoded, m, bytes), n);
        EXPECT_EQ(std::string(bytes.GetText(), n), c.plain);
    }
}

TEST(Base64, DecodesLenientlyWithoutOverrunning)
{
    String bytes;
    EXPECT_EQ(Base64Decode("T", 1, bytes), 0);
    EXPECT_EQ(Base64Decode("TWE", 3, bytes), 2); // unpadded tail
    EXPECT_EQ(std::string(bytes.GetText(), 2), "Ma");
    EXPECT_EQ(Base64Decode("TQ=", 3, bytes), 1);
    EXPECT_EQ(bytes.GetText()[0], 'M');
    // Characters outside the alphabet count as zero bits in their place.
    EXPECT_EQ(Base64Decode("T!Fu", 4, bytes), 3);
    EXPECT_EQ(static_cast<unsigned char>(bytes.GetText()[0]), 0x4C);
    // A count beyond the text's end stops at its NUL.
    EXPECT_EQ(Base64Decode("TWFu", 400, bytes), 3);
    EXPECT_EQ(Base64Decode("====", 4, bytes), 1);
    EXPECT_EQ(Base64Decode(nullptr, 8, bytes), 0);
}

TEST(Base64, MatchesCoreutilsOnRandomBuffers)
{
    std::mt19937 rng(7);
    char path[] = "/tmp/rv_b64_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (int size : { 1, 2, 3, 57, 1000, 65537 }) {
        std::string data(size, '\0');
        for (char& c : data)
            c = static_cast<char>(rng());
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        std::string cmd = std::string("base64 -w0 ") + path;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string reference;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0)
            reference.append(buf, n);
        pclose(p);

        String text, bytes;
        Base64Encode(data.data(), size, text);
        EXPECT_EQ(Text(text), reference) << size;
        ASSERT_EQ(Base64Decode(reference.c_str(), static_cast<int>(reference.size()), bytes), size);
        EXPECT_EQ(std::memcmp(bytes.GetText(), data.data(), data.size()), 0);
    }
    unlink(path);
}
