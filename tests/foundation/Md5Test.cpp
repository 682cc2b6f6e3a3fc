#include "foundation/Md5.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Hex(const std::string& data)
{
    char out[33];
    Md5::HexDigest(data.data(), data.size(), out);
    return out;
}

} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.text), c.digest) << c.text;
}

TEST(Md5, PiecesOfAnySizeGiveTheSameDigest)
{
    std::mt19937 rng(7);
    std::string data(5000, 0);
    for (char& c : data)
        c = static_cast<char>(rng());
    uint8_t whole[16];
    Md5 one;
    one.Update(data.data(), data.size());
    one.Finish(whole);
    Md5 parts;
    for (size_t at = 0; at < data.size();) {
        size_t n = std::min<size_t>(rng() % 130, data.size() - at);
        parts.Update(data.data() + at, n);
        at += n;
    }
    uint8_t pieces[16];
    parts.Finish(pieces);
    EXPECT_EQ(0, std::memcmp(whole, pieces, 16));
    // Finish leaves the object ready for the next message.
    parts.Update("abc", 3);
    parts.Finish(pieces);
    char hex[33];
    Md5::HexDigest("abc", 3, hex);
    EXPECT_EQ(std::string(hex).substr(0, 2), "90");
    EXPECT_EQ(pieces[0], 0x90);
}

TEST(Md5, AgreesWithMd5sumOnRandomFiles)
{
    std::mt19937 rng(11);
    char path[] = "/tmp/ravolin-md5-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 1000, 65537, 300000}) {
        std::string data(size, 0);
        for (char& c : data)
            c = static_cast<char>(rng());
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);

        std::string command = std::string("md5sum ") + path;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = "";
        ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
        pclose(pipe);
        std::string expected(line, 32);
        for (char& c : expected)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Hex(data), expected) << size << " bytes";
    }
    unlink(path);
}

TEST(Md5, StringBecomesItsDigest)
{
    String s("message digest");
    s.MD5Hash();
    EXPECT_STREQ(s.GetText(), "F96B697D7CB7938D525A2F31AAF161D0");
    String absent;
    absent.MD5Hash();
    EXPECT_STREQ(absent.GetText(), "D41D8CD98F00B204E9800998ECF8427E");
}
