#include "foundation/Paths.h"

#include <cstring>
#include <string>

namespace {

const char* LastOf(const char* text, char c)
{
    return text ? std::strrchr(text, c) : nullptr;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        unsigned char a = static_cast<unsigned char>(*text);
        unsigned char b = static_cast<unsigned char>(*prefix);
        if (a >= 'A' && a <= 'Z')
            a += 32;
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

bool String::GetExtension(String& out) const
{
    if (IsEmpty())
        return false;
    const char* dot = LastOf(GetText(), '.');
    out.Set(dot ? dot : "");
    return true;
}

bool String::GetAfterLast(char c, String& out) const
{
    if (IsEmpty())
        return false;
    const char* text = GetText();
    const char* hit = LastOf(text, c);
    // Copy first: out may be this String.
    std::string part = hit ? hit + 1 : text;
    out.Set(part.c_str());
    return true;
}

bool String::GetFileTitle(char c, String& out) const
{
    if (!GetAfterLast(c, out))
        return false;
    int dot = -1;
    const char* text = out.GetText();
    if (const char* hit = std::strrchr(text, '.'))
        dot = static_cast<int>(hit - text);
    if (dot >= 0)
        out.Truncate(dot);
    return true;
}

void String::BackslashToSlash()
{
    if (IsAbsent())
        return;
    for (char* p = GetData(); *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
}

bool String::MakePath(const char* folder, const char* name, const char* ext)
{
    std::string path;
    if (folder && *folder) {
        path = folder;
        if (name) {
            size_t slash = path.rfind('/');
            bool appendSlash = slash == std::string::npos
                || (slash + 1 < path.size() && path.find('.', slash + 1) == std::string::npos);
            if (appendSlash)
                path += '/';
            else
                path.resize(slash + 1);
            const char* nameSlash = std::strrchr(name, '/');
            path += nameSlash ? nameSlash + 1 : name;
        }
    } else {
        if (!name || !*name)
            return false;
        path = name;
    }
    if (ext) {
        // The extension written: after ext's last ".", up to its first ";"
        // (so "*.shp" and "shp" agree, and a list gives its first entry).
        std::string first(ext, std::strcspn(ext, ";"));
        size_t extDot = first.rfind('.');
        std::string written = extDot == std::string::npos ? first : first.substr(extDot + 1);
        size_t slash = path.rfind('/');
        size_t start = slash == std::string::npos ? 0 : slash + 1;
        size_t dot = path.rfind('.');
        if (dot != std::string::npos && dot >= start) {
            if (written.empty())
                path.resize(dot);
            else
                path.replace(dot + 1, std::string::npos, written);
        } else {
            path += '.';
            path += written;
        }
    }
    if (path.size() > static_cast<size_t>(kMaxPathBytes))
        return false;
    Set(path.c_str());
    return true;
}

bool String::MakeRelativePath(const char* base, const char* target)
{
    if (!base || !target) {
        Set("");
        return true;
    }
    if (Utf8UpperAt(base, base) != Utf8UpperAt(target, target)) {
        std::string copy = target;
        Set(copy.c_str());
        return true;
    }
    size_t i = 0;
    size_t common = 0;
    while (base[i] && target[i] && Utf8UpperAt(base, base + i) == Utf8UpperAt(target, target + i)) {
        if (base[i] == '/')
            common = i + 1;
        ++i;
    }
    std::string result;
    if (common > 0 && (target[0] == '/' || common > 2)) {
        for (const char* p = base + common; *p; ++p) {
            if (*p == '/')
                result += "../";
        }
        result += target + common;
    } else {
        result = target;
    }
    if (result.size() > static_cast<size_t>(kMaxPathBytes))
        return false;
    Set(result.c_str());
    return true;
}

bool GetFolderOfPath(const char* path, String& out)
{
    if (!path) {
        out.Set("");
        return false;
    }
    const char* slash = std::strrchr(path, '/');
    std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
    out.Set(folder.c_str());
    return true;
}

void ResolveRelativePath(String& out, const char* base, const char* relative)
{
    if (!relative) {
        out.Set("");
        return;
    }
    size_t len = std::strlen(relative);
    bool absolute = relative[0] == '/' || (len >= 2 && relative[1] == ':') || (len >= 5 && relative[4] == ':');
    const char* baseSlash = LastOf(base, '/');
    if (absolute || !baseSlash) {
        std::string copy = relative;
        out.Set(copy.c_str());
        return;
    }
    // end: bytes of base kept, up to and including a "/".
    size_t end = static_cast<size_t>(baseSlash - base) + 1;
    const char* rest = relative;
    while (std::strncmp(rest, "../", 3) == 0) {
        rest += 3;
        if (end == 0)
            continue; // never above the start of base
        size_t k = end - 1; // the "/" that ends the current folder
        while (k > 0 && base[k - 1] != '/')
            --k;
        end = k;
    }
    std::string result(base, end);
    result += rest;
    if (result.size() > static_cast<size_t>(kMaxPathBytes))
        return;
    out.Set(result.c_str());
}

void SplitUrl(const char* url, bool& https, String& host, int& port, String& pathAndQuery, bool& hasQuery)
{
    host.Set("");
    pathAndQuery.Set("");
    port = 80;
    https = false;
    hasQuery = false;
    if (!url)
        return;
    const char* p = url;
    while (*p && static_cast<unsigned char>(*p) < '!')
        ++p;
    if (StartsWithNoCase(p, "https")) {
        https = true;
        port = 443;
    }
    const char* start = std::strstr(p, "//");
    start = start ? start + 2 : p;
    const char* end = start + std::strcspn(start, ":/?");
    host.Set(std::string(start, end).c_str());
    if (*end == ':') {
        const char* digits = end + 1;
        end = digits + std::strcspn(digits, "/?");
        String number(std::string(digits, end).c_str());
        number.ReadInt(port);
    }
    if (*end) {
        pathAndQuery.Set(end);
        hasQuery = std::strchr(end, '?') != nullptr;
    }
}
