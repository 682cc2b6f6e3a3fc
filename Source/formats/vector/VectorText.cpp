#include "formats/vector/VectorText.h"
#include "formats/vector/VectorSave.h"

#include "foundation/Fail.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "settings/SettingsData.h"

#include "foundation/File.h"
#include "foundation/WholeFileSave.h"
#include "foundation/FileOps.h"
#include "foundation/WideString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

void SplitDelimited(const std::string& text, char delimiter, bool quoted, std::vector<std::vector<std::string>>& rows,
    std::vector<size_t>* offsets)
{
    rows.clear();
    if (offsets)
        offsets->clear();
    size_t rowStart = 0;
    size_t i = 0, n = text.size();
    if (n >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3; // a UTF-8 mark
    rowStart = i;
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
            row.push_back(std::move(cell));
            cell.clear();
            any = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            if (any || !cell.empty())
                row.push_back(std::move(cell));
            if (!row.empty()) {
                rows.push_back(std::move(row));
                if (offsets)
                    offsets->push_back(rowStart);
            }
            row.clear();
            cell.clear();
            any = false;
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            rowStart = i;
        } else {
            // A run of plain bytes up to the next delimiter or line end (a
            // quote inside a cell is a plain byte).
            size_t j = i + 1;
            while (j < n && text[j] != delimiter && text[j] != '\r' && text[j] != '\n')
                ++j;
            cell.append(text, i, j - i);
            any = true;
            i = j;
        }
    }
    if (any || !cell.empty())
        row.push_back(std::move(cell));
    if (!row.empty()) {
        rows.push_back(std::move(row));
        if (offsets)
            offsets->push_back(rowStart);
    }
}

namespace {

const char* const kCrdColumns[4] = {"PONT_ID", "PosX", "PosY", "PosZ"};

bool IsCrdPath(const char* path)
{
    std::string lower = path ? path : "";
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(".crd") != std::string::npos;
}

bool IsCrdColumn(const char* name)
{
    for (const char* c : kCrdColumns)
        if (std::strcmp(name ? name : "", c) == 0)
            return true;
    return false;
}

// The file's text as UTF-8 bytes: a UTF-16 file (its mark FF FE) is
// converted whole; others are kept as they are, cells converted later.
bool ReadText(const std::string& path, std::string& out, int& codePage)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::vector<char16_t> units((bytes.size() - 2) / 2 + 1, 0);
        for (size_t k = 0; k + 1 < units.size(); ++k)
            units[k] = char16_t(bytes[2 + 2 * k] | bytes[3 + 2 * k] << 8);
        String text;
        text.SetFromCodePage(units.data(), kCodePageUtf16, int(units.size()));
        out = text.GetText();
        codePage = kCodePageUtf16;
        return true;
    }
    out.assign(bytes.begin(), bytes.end());
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0)
        codePage = kCodePageUtf8;
    return true;
}

// The line as the file stores it in its code page (UTF-16 lines are
// converted when the whole text is written).
std::string ToFileBytes(const std::string& line, int codePage)
{
    if (codePage == kCodePageUtf8 || codePage == kCodePageUtf16)
        return line;
    String coded;
    coded.SetToCodePage(line.c_str(), codePage);
    return coded.GetText();
}

std::vector<uint8_t> ToUtf16File(const std::string& text)
{
    std::vector<uint8_t> out = {0xFF, 0xFE};
    size_t i = 0;
    while (i < text.size()) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            uint32_t high = 0xD800 + (c >> 10), low = 0xDC00 + (c & 0x3FF);
            out.insert(out.end(), {uint8_t(high), uint8_t(high >> 8), uint8_t(low), uint8_t(low >> 8)});
        } else
            out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    }
    return out;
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

// Fifteen digits: a projected coordinate read with nine decimals is written
// back as it was.
std::string FormatNumber(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

Layer* MakeTxt(LayerGroup*)
{
    return new VectorText(TypeTableTxt);
}

Layer* MakeCsv(LayerGroup*)
{
    return new VectorText(TypeTableCsv);
}

Layer* MakeCrd(LayerGroup*)
{
    return new VectorText(TypeTableCrd);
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
    std::string path = Source.GetText() ? Source.GetText() : "";
    bool crd = IsCrdPath(path.c_str());
    state.known = false;
    if (crd) {
        type = TypeTableCrd;
        delimiter = '\t';
        quoted = false;
    }
    int codePage = CodePage.GetInt() <= 0 ? kCodePageUtf8 : CodePage.GetInt();
    std::string text;
    if (!FinishSaveSet(path))
        return false;
    if (!ReadText(path, text, codePage))
        return Fail(FileError::CannotOpen, path.c_str());
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> offsets;
    SplitDelimited(text, delimiter, quoted, rows, &offsets);
    if (codePage != kCodePageUtf8 && codePage != kCodePageUtf16) {
        String converted;
        for (auto& row : rows)
            for (std::string& cell : row) {
                converted.SetFromCodePage(cell.c_str(), codePage, int(cell.size()) + 1);
                cell = converted.GetText();
            }
    }
    CodePage.SetInt(codePage);
    LoadFrame frame(*this);
    // A coordinate list always names its columns on its first line.
    bool header = crd || SettingsData::Get().map.CsvHasHeader.GetInt() != 0;
    size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    if (header && !rows.empty())
        columns = rows[0].size();
    std::vector<int> widths(columns, 1);
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < columns; ++c)
            widths[c] = std::max(widths[c], int(rows[r][c].size()));
    int crdColumn[4] = {-1, -1, -1, -1};
    for (size_t c = 0; c < columns; ++c) {
        std::string name = header ? rows[0][c] : "Field" + std::to_string(c + 1);
        if (name.empty())
            name = "Field" + std::to_string(c + 1);
        int type = ValueString, width = std::min(widths[c], 8192), decimals = 0;
        if (crd)
            for (int k = 0; k < 4; ++k)
                if (name == kCrdColumns[k]) {
                    crdColumn[k] = int(c);
                    type = k == 0 ? ValueInt : ValueReal;
                    // Coordinates keep every digit the list gives them.
                    width = k == 0 ? 8 : std::max(12, widths[c]);
                    decimals = k == 0 ? 0 : std::max(6, ColumnDecimals(rows, c));
                }
        if (!table.AddField(name.c_str(), type, width, decimals, 0, nullptr, false))
            return Fail(FileError::CannotLoad, path.c_str());
    }
    if (crd) {
        // Each row is a point; its coordinates are the table's X/Y/Z fields.
        geomType = GeometryPoint;
        table.xField = crdColumn[1];
        table.yField = crdColumn[2];
        table.zField = crdColumn[3];
        if (crdColumn[1] < 0 || crdColumn[2] < 0)
            return Fail(FileError::CannotLoad, path.c_str());
    } else
        geomType = GeometryNone;
    highestPoint = 0;
    Record record;
    table.Populate(record);
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (!row.empty() && !row[0].empty() && row[0][0] == '*')
            continue; // a voided row
        record.Clear();
        for (size_t c = 0; c < row.size() && c < columns; ++c)
            record.values[int(c)].SetText(row[c].c_str());
        if (crd) {
            Point p {record.values[crdColumn[1]].GetReal(), record.values[crdColumn[2]].GetReal(),
                crdColumn[3] >= 0 ? record.values[crdColumn[3]].GetReal() : 0.0};
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return Fail(FileError::Damaged, path.c_str());
            record.geometry.Init(GeometryPoint);
            record.geometry.AddPoint(p);
            if (crdColumn[0] >= 0)
                highestPoint = std::max<int64_t>(highestPoint, record.values[crdColumn[0]].GetInt());
        }
        record.sourceKey = offsets[r];
        if (!table.AddRecord(record, WriteLoad))
            return Fail(FileError::NoMemory, path.c_str());
    }
    frame.Finish();
    // Row positions count bytes of the file, which a UTF-16 file's do not.
    if (codePage != kCodePageUtf16) {
        state.known = TakesAppends(text);
        state.path = path;
        state.length = int64_t(text.size());
    }
    return true;
}

namespace {

// One file written anew through the whole-file save; whatever fails, the
// old file stays.
bool ReplaceThroughTemp(const std::string& path, const std::string& bytes)
{
    if (Saved(SaveWholeFile(path.c_str(), bytes.data(), bytes.size())))
        return true;
    return Fail(FileError::CannotWrite, path.c_str());
}

} // namespace

bool VectorText::Save(Table* other)
{
    return WriteText(other, false, false, false);
}

bool VectorText::SaveCrd(Table* other)
{
    return WriteText(other, true, false, false);
}

std::string VectorText::RowText(Record& record, const Table& source, bool crd, int number, const Point* point,
    bool commaDecimals)
{
    std::string line;
    bool first = true;
    auto cell = [&](const std::string& value) {
        if (!first)
            line += delimiter;
        first = false;
        AppendCell(line, value.c_str(), delimiter, quoted);
    };
    if (crd && point) {
        cell(std::to_string(number));
        cell(FormatNumber(point->x));
        cell(FormatNumber(point->y));
        cell(FormatNumber(point->z));
    }
    for (int f = 0; f < record.GetCount() && f < source.GetFieldCount(); ++f) {
        if (crd && IsCrdColumn(source.fields[f]->Name.GetText()))
            continue;
        String value;
        record.FormatValue(f, value, false);
        std::string v = value.GetText();
        if (commaDecimals && source.fields[f]->Type == ValueReal)
            std::replace(v.begin(), v.end(), '.', ',');
        cell(v);
    }
    return line;
}

bool VectorText::WriteText(Table* other, bool crd, bool aliases, bool commaDecimals)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    crd = crd || IsCrdPath(path.c_str());
    int codePage = CodePage.GetInt() <= 0 ? kCodePageUtf8 : CodePage.GetInt();
    bool exported = aliases || commaDecimals;

    std::string header;
    {
        bool first = true;
        auto name = [&](const char* text) {
            if (!first)
                header += delimiter;
            first = false;
            AppendCell(header, text, delimiter, quoted);
        };
        if (crd)
            for (const char* c : kCrdColumns)
                name(c);
        for (int f = 0; f < source.GetFieldCount(); ++f) {
            const Field* field = source.fields[f];
            if (crd && IsCrdColumn(field->Name.GetText()))
                continue;
            name(aliases && !field->Alias.IsEmpty() ? field->Alias.GetText() : field->Name.GetText());
        }
    }

    // The update: "*" over the start of every stored row that was deleted
    // or changed, the new and changed records appended. Other readers take
    // a "*" row of delimited text for data: there a deleted or changed row
    // rewrites the file, the untouched rows first as an update leaves them.
    // Full saves are a setting of delimited text; a coordinate list is
    // always updated in place when it can be.
    bool fullSave = !crd && SettingsData::Get().map.ShpFullSave.GetInt() != 0;
    const bool update = !exported && codePage != kCodePageUtf16
        && CanUpdateInPlace(source, other, state.known, state.path, path, {{path, state.length}});
    RowUpdate rows(table, uint64_t(state.length));
    if (update && !fullSave && (crd || rows.Voided().empty())) {
        std::string added;
        Record record;
        table.Populate(record);
        int64_t number = highestPoint;
        for (int i : rows.Appended()) {
            if (!table.GetRecord(i, record, true, nullptr))
                continue;
            rows.Keep(i, uint64_t(state.length) + added.size());
            if (crd) {
                for (const GeometryPart& part : record.geometry.parts)
                    for (const Point& p : part)
                        added += ToFileBytes(RowText(record, table, true, int(++number), &p, false), codePage) + "\r\n";
            } else
                added += ToFileBytes(RowText(record, table, false, 0, nullptr, false), codePage) + "\r\n";
        }
        // One committed set of patches: a crash leaves the old rows or the
        // new ones, each once, and never a torn last line.
        SaveFiles files(path);
        bool ok = added.empty() || files.Patch(path, uint64_t(state.length), added.data(), added.size());
        for (int i : rows.Voided())
            ok = ok && files.Patch(path, table.slots[i].sourceKey, "*", 1);
        if (!ok || !files.Commit()) {
            state.known = false;
            return false;
        }
        rows.Finish(table, false);
        state.length += int64_t(added.size());
        highestPoint = number;
        return true;
    }

    std::string out = ToFileBytes(header, codePage) + "\r\n";
    RowUpdate written(source, 0);
    Record record;
    source.Populate(record);
    int number = 0;
    const bool updateOrder = update && !crd && !fullSave;
    for (int i : written.Written(updateOrder)) {
        if (!source.GetRecord(i, record, true, nullptr))
            continue;
        written.Keep(i, out.size());
        if (crd) {
            for (const GeometryPart& part : record.geometry.parts)
                for (const Point& p : part)
                    out += ToFileBytes(RowText(record, source, true, ++number, &p, commaDecimals), codePage) + "\r\n";
        } else
            out += ToFileBytes(RowText(record, source, false, 0, nullptr, commaDecimals), codePage) + "\r\n";
    }
    bool done;
    if (updateOrder) {
        // An update: no backup, as when it is made in place.
        done = ReplaceThroughTemp(path, out);
    } else {
        SaveFiles files;
        if (codePage == kCodePageUtf16)
            done = files.Write(path, ToUtf16File(out));
        else
            done = files.Write(path, out.data(), out.size());
        done = done && files.Commit();
    }
    if (!done) {
        state.known = false;
        return false;
    }
    if (other || exported) {
        if (state.path == path)
            state.known = false;
        return true;
    }
    written.Finish(table, true);
    highestPoint = number;
    state.known = codePage != kCodePageUtf16;
    state.path = path;
    state.length = int64_t(out.size());
    return true;
}

ExportText::ExportText(int typeCode)
    : VectorText(typeCode)
{
}

bool ExportText::Save(Table* other)
{
    const auto& settings = SettingsData::Get().map;
    return WriteText(other, type == TypeTableCrd, settings.CsvExportWithAlias.GetInt() != 0,
        settings.CsvExportDecimalsWithComma.GetInt() != 0);
}

void VectorText::Register()
{
    RegisterLayerClass("TableTxt", MakeTxt, TypeTableTxt);
    RegisterLayerClass("TableCsv", MakeCsv, TypeTableCsv);
    RegisterLayerClass("TableCrd", MakeCrd, TypeTableCrd);
}
