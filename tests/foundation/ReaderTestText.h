#pragma once
// Helpers of the pull reader tests: fixture paths, whole files, and token
// text written the way the oracle scripts write it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline std::string DataPath(const std::string& name)
{
    return std::string(RAVOLIN_TEST_DATA) + "/foundation/" + name;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Control bytes and the backslash written out, as the oracle script does.
inline std::string Quote(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}
