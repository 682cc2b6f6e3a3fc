#pragma once

#include <fstream>
#include <string>
#include <vector>

// The data rows of a small CSV file (quotes doubled inside quoted fields),
// each as its fields joined with ";" after every field.
inline std::vector<std::string> CsvRows(const std::string& path)
{
    std::ifstream csv(path);
    std::string line;
    std::getline(csv, line);
    std::vector<std::string> rows;
    while (std::getline(csv, line)) {
        std::string out, field;
        bool quoted = false;
        for (size_t i = 0; i <= line.size(); ++i) {
            char c = i < line.size() ? line[i] : ',';
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                out += field + ";";
                field.clear();
            } else {
                field += c;
            }
        }
        rows.push_back(out);
    }
    return rows;
}
