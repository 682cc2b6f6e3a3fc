#include "platform/SystemInfo.h"

#include "platform/HexDigit.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>
#include <sched.h>
#include <sys/utsname.h>

namespace Platform {

namespace {

// The value of an os-release assignment: quotes removed, backslash escapes
// resolved inside double quotes.
std::string UnquoteValue(const std::string& raw)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != '\'' && c == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
        } else if (quote == 0 && (c == ' ' || c == '\t' || c == '#')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

bool PrettyNameOf(const std::string& path, std::string& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        static const std::string key = "PRETTY_NAME=";
        if (line.compare(0, key.size(), key) == 0) {
            out = UnquoteValue(line.substr(key.size()));
            return true;
        }
    }
    return true;
}

// Mount tables write blanks, tabs, newlines and backslashes as "\ooo".
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0'
            && field[i + 3] <= '7') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::string ReadOsPrettyName(const std::string& osRelease, const std::string& fallback)
{
    std::string name;
    if (!PrettyNameOf(osRelease, name))
        PrettyNameOf(fallback, name);
    return name;
}

std::string OsReleaseFile()
{
    const char* chosen = std::getenv("RAVOLIN_OS_RELEASE");
    return chosen && *chosen == '/' ? chosen : "/etc/os-release";
}

std::string MachineArchitecture()
{
    struct utsname info;
    if (uname(&info) != 0)
        return {};
    return info.machine;
}

std::string ListMountPoints(const std::string& mountTable)
{
    std::ifstream in(mountTable);
    if (!in)
        return {};
    std::string list = "/;";
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find(' ');
        if (start == std::string::npos)
            continue;
        size_t end = line.find(' ', start + 1);
        if (end == std::string::npos)
            end = line.size();
        std::string point = UnescapeMountField(line.substr(start + 1, end - start - 1));
        bool below = (point.size() > 7 && point.compare(0, 7, "/media/") == 0)
            || (point.size() > 5 && point.compare(0, 5, "/mnt/") == 0);
        if (!below || point.find(';') != std::string::npos)
            continue;
        if (std::find(seen.begin(), seen.end(), point) != seen.end())
            continue;
        seen.push_back(point);
        list += point + ";";
    }
    return list;
}

bool ReadMachineIdentity(uint32_t& out, const std::string& machineId)
{
    std::ifstream in(machineId);
    std::string text;
    if (!in || !std::getline(in, text))
        return false;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    if (text.size() != 32)
        return false;
    uint8_t folded[4] = {};
    for (int i = 0; i < 16; ++i) {
        int high = HexDigitValue(text[2 * i]);
        int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        folded[i % 4] ^= uint8_t(high * 16 + low);
    }
    out = uint32_t(folded[0]) | uint32_t(folded[1]) << 8 | uint32_t(folded[2]) << 16
        | uint32_t(folded[3]) << 24;
    return true;
}

int UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

} // namespace Platform
