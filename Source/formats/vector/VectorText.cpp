#include "formats/vector/VectorText.h"
#include "formats/vector/VectorSave.h"

#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <cstdio>

void SplitDelimited(const std::string& text, char delimiter, bool quoted, std::vector<std::vector<std::string>>& rows)
{
    rows.clear();
    size_t i = 0, n = text.size();
    if (n >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3; // a UTF-8 mark
    std::vector<std::string> row;
    std::string cell;
    bool any = false;
    while (i < n) {
        char c = text[i];
        if (quoted && c == '"' && cell.empty()) {
            // A quoted cell runs to the lone closing quote.
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text[i++];
            }
            any = true;
            continue;
        }
        if (c == delimiter) {
            row.push_back(cell);
            cell.clear();
            any = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            if (any || !cell.empty())
                row.push_back(cell);
            if (!row.empty())
                rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        } else {
            cell += c;
            any = true;
            ++i;
        }
    }
    if (any || !cell.empty())
        row.push_back(cell);
    if (!row.empty())
        rows.push_back(row);
}

namespace {

bool ReadText(const char* path, std::string& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    out.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void AppendCell(std::string& line, const char* value, char delimiter, bool quoted)
{
    std::string v = value ? value : "";
    bool needs = v.find_first_of(std::string(1, delimiter) + "\"\r\n") != std::string::npos;
    if (quoted && needs) {
        line += '"';
        for (char c : v) {
            if (c == '"')
                line += '"';
            line += c;
        }
        line += '"';
        return;
    }
    // Without quoting the delimiter and line breaks cannot be kept.
    for (char& c : v)
        if (c == delimiter || c == '\r' || c == '\n')
            c = ' ';
    line += v;
}

Layer* MakeTxt(LayerGroup*)
{
    return new VectorText(TypeTableTxt);
}

Layer* MakeCsv(LayerGroup*)
{
    return new VectorText(TypeTableCsv);
}

} // namespace

VectorText::VectorText(int typeCode)
    : delimiter(typeCode == TypeTableCsv ? ';' : '\t'), quoted(typeCode == TypeTableCsv)
{
    type = typeCode;
}

bool VectorText::Open()
{
    return false;
}

bool VectorText::Load(const double*)
{
    const char* path = Source.GetText() ? Source.GetText() : "";
    std::string text;
    if (!ReadText(path, text)) {
        LogFileError(2, path);
        return false;
    }
    std::vector<std::vector<std::string>> rows;
    SplitDelimited(text, delimiter, quoted, rows);
    LoadFrame frame(*this);
    bool header = SettingsData::Get().map.CsvHasHeader.GetInt() != 0;
    size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    if (header && !rows.empty())
        columns = rows[0].size();
    std::vector<int> widths(columns, 1);
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < columns; ++c)
            widths[c] = std::max(widths[c], int(rows[r][c].size()));
    for (size_t c = 0; c < columns; ++c) {
        std::string name = header ? rows[0][c] : "Field" + std::to_string(c + 1);
        if (name.empty())
            name = "Field" + std::to_string(c + 1);
        if (!table.AddField(name.c_str(), ValueString, std::min(widths[c], 8192), 0, 0, nullptr, false)) {
            LogFileError(5, path);
            return false;
        }
    }
    geomType = 0;
    Record record;
    table.Populate(record);
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (!row.empty() && !row[0].empty() && row[0][0] == '*')
            continue; // a voided row
        record.Clear();
        for (size_t c = 0; c < row.size() && c < columns; ++c)
            record.values[int(c)].SetText(row[c].c_str());
        record.sourceKey = r;
        if (!table.AddRecord(record, WriteLoad)) {
            LogFileError(1, path);
            return false;
        }
    }
    frame.Finish();
    return true;
}

bool VectorText::Save(Table* other)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty())
        return false;
    std::string out, line;
    for (int f = 0; f < source.GetFieldCount(); ++f) {
        if (f)
            line += delimiter;
        AppendCell(line, source.fields[f]->Name.GetText(), delimiter, quoted);
    }
    out += line + "\r\n";
    Record record;
    source.Populate(record);
    for (int i = 0; i < source.GetRecordCount(); ++i) {
        if (!source.GetRecord(i, record, false, nullptr))
            continue;
        line.clear();
        for (int f = 0; f < record.GetCount(); ++f) {
            if (f)
                line += delimiter;
            String value;
            record.FormatValue(f, value, false);
            AppendCell(line, value.GetText(), delimiter, quoted);
        }
        out += line + "\r\n";
    }
    SaveFiles files;
    if (!files.Write(path, out.data(), out.size()) || !files.Commit())
        return false;
    if (!other)
        ClearSaveMarks(table);
    return true;
}

void VectorText::Register()
{
    RegisterLayerClass("TableTxt", MakeTxt, TypeTableTxt);
    RegisterLayerClass("TableCsv", MakeCsv, TypeTableCsv);
}
