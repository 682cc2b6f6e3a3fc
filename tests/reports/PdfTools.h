#pragma once
// The PDF readers the report tests check our files with: poppler's pdftotext,
// pdfinfo and pdffonts, and qpdf's structural check.

#include "support/TestFiles.h"

#include <sstream>
#include <string>

namespace PdfTools {

inline std::string Quote(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The text of the pages, with -layout when asked.
inline std::string Text(const std::string& path, bool layout = true)
{
    return TestFiles::RunCommand(std::string("pdftotext ") + (layout ? "-layout " : "") + Quote(path) + " - 2>&1");
}

// The word boxes of pdftotext -bbox.
inline std::string Boxes(const std::string& path)
{
    return TestFiles::RunCommand("pdftotext -bbox " + Quote(path) + " - 2>&1");
}

// The xMin of the first word box holding exactly word, -1 when none.
inline double WordLeft(const std::string& path, const std::string& word)
{
    std::istringstream in(Boxes(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t close = line.find('>');
        size_t end = line.rfind("</word>");
        if (close == std::string::npos || end == std::string::npos || line.substr(close + 1, end - close - 1) != word)
            continue;
        size_t at = line.find("xMin=\"");
        return at == std::string::npos ? -1 : std::stod(line.substr(at + 6));
    }
    return -1;
}

inline std::string Info(const std::string& path)
{
    return TestFiles::RunCommand("pdfinfo " + Quote(path) + " 2>&1");
}

// The value of one "Key:   value" line of pdfinfo.
inline std::string InfoField(const std::string& path, const std::string& key)
{
    std::istringstream in(Info(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            size_t start = line.find_first_not_of(' ', key.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

inline std::string Fonts(const std::string& path)
{
    return TestFiles::RunCommand("pdffonts " + Quote(path) + " 2>&1");
}

// qpdf --check: true when it finds no error and no warning.
inline bool Check(const std::string& path, std::string* report = nullptr)
{
    std::string out = TestFiles::RunCommand("qpdf --check " + Quote(path) + " 2>&1; echo \"rc=$?\"");
    if (report)
        *report = out;
    return out.find("rc=0") != std::string::npos && out.find("No syntax or stream encoding errors") != std::string::npos;
}

// The content streams of the file uncompressed (qpdf --qdf), as text.
inline std::string Uncompressed(const std::string& path)
{
    return TestFiles::RunCommand("qpdf --qdf --object-streams=disable " + Quote(path) + " - 2>/dev/null");
}

} // namespace PdfTools
