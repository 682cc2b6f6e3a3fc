#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorSave.h"

#include "coords/Grid.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "foundation/WideString.h"
#include "layers/LayerFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// One comma- or line-separated token of the file.
struct Token {
    std::string text;
    bool quoted = false;
    bool voided = false; // "*" over the opening quote
    size_t offset = 0;   // of its first byte ("*" included)
};

// Splits the whole text; quoted tokens may hold commas, doubled quotes and
// line breaks. False (with why) when a quote is left open.
bool Tokenize(const std::string& text, std::vector<Token>& tokens, std::string& why)
{
    size_t i = 0, n = text.size();
    if (n >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    while (i < n) {
        char c = text[i];
        if (c == ',' || c == '\r' || c == '\n' || c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        Token token;
        token.offset = i;
        if (c == '*') {
            // A voided record: "*" over its opening quote (or before it).
            token.voided = true;
            c = '"';
            if (i + 1 < n && text[i + 1] == '"')
                ++i;
        }
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        token.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                token.text += text[i++];
            }
            if (!closed) {
                why = "A quoted label is not closed.";
                return false;
            }
        } else {
            size_t j = i;
            while (j < n && text[j] != ',' && text[j] != '\r' && text[j] != '\n')
                ++j;
            token.text.assign(text, i, j - i);
            while (!token.text.empty() && (token.text.back() == ' ' || token.text.back() == '\t'))
                token.text.pop_back();
            i = j;
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

bool ParseReal(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

bool ParseCount(const std::string& text, long long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && out != 0 && out > -1000000000LL && out < 1000000000LL;
}

bool Same(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// A polygon's points as rings: each runs until its first point comes again;
// a return to the first ring's first point between rings is dropped (returns
// counts them after each ring). A ring keeps its closing point and any
// repeat of it, which loading takes off.
void SplitRings(const std::vector<Point>& points, Geometry& geometry, std::vector<uint32_t>& returns)
{
    geometry.Init(GeometryArea);
    returns.clear();
    size_t i = 0;
    const Point* first = nullptr;
    while (i < points.size()) {
        if (first && Same(points[i], *first)) {
            ++returns.back();
            ++i;
            continue;
        }
        GeometryPart ring;
        Point start = points[i++];
        ring.Add(start);
        while (i < points.size() && !Same(points[i], start))
            ring.Add(points[i++]);
        while (i < points.size() && Same(points[i], start))
            ring.Add(points[i++]);
        geometry.parts.Add(ring);
        returns.push_back(0);
        if (!first)
            first = &points[0];
    }
}



// A label quoted, its quotes doubled; line breaks become blanks (a reader
// that goes by lines would lose the record otherwise).
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out + '"';
}

std::string Number(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

void Fail(const std::string& path, const std::string& why)
{
    if (ReadingStoredGeometries())
        return; // a save reading its file again says nothing of its own
    LogMessage(LogError, "BNA file cannot be loaded!", (path + ": " + why).c_str());
}


// The BNA records of one table record (a multi-part line gives several).
std::vector<std::string> RecordTexts(Record& record, const Table& table, int codePage, const FileRings* file)
{
    int label1 = table.FindField("Label1"), label2 = table.FindField("Label2");
    if (label1 < 0 || label2 < 0) {
        label1 = table.GetFieldCount() > 0 ? 0 : -1;
        label2 = table.GetFieldCount() > 1 ? 1 : -1;
    }
    auto text = [&](int field) {
        if (field < 0 || field >= record.GetCount())
            return std::string();
        String value;
        record.FormatValue(field, value, false);
        return std::string(value.GetText() ? value.GetText() : "");
    };
    std::string head = TextToFile(Quote(text(label1)) + "," + Quote(text(label2)), codePage) + ",";
    std::vector<std::string> out;
    const Geometry& g = record.geometry;
    auto pairs = [](const std::vector<Point>& points) {
        std::string lines;
        for (const Point& p : points)
            lines += Number(p.x) + "," + Number(p.y) + "\r\n";
        return lines;
    };
    if (g.type == GeometryPoint && g.GetPointCount() > 0) {
        for (const GeometryPart& part : g.parts)
            for (const Point& p : part)
                out.push_back(head + "1\r\n" + pairs({p}));
    } else if (g.type == GeometryLine) {
        for (const GeometryPart& part : g.parts)
            if (part.GetCount() >= 2)
                out.push_back(head + std::to_string(-part.GetCount()) + "\r\n"
                    + pairs(std::vector<Point>(part.begin(), part.end())));
    } else if (g.type == GeometryArea) {
        // Each ring closed, a return to the first point after every later
        // one; a polygon read from the file as the file gave it.
        std::vector<Point> points, ring;
        for (int k = 0; k < g.parts.GetCount(); ++k) {
            if (g.parts[k].GetCount() < 3)
                continue;
            FileRing own;
            own.closed = true;
            own.returns = k > 0 ? 1 : 0;
            const FileRing& form = file ? file->rings[size_t(k)] : own;
            FileRingPoints(g.parts[k], form, ring);
            points.insert(points.end(), ring.begin(), ring.end());
            points.insert(points.end(), form.returns, points[0]);
        }
        if (points.size() >= 3)
            out.push_back(head + std::to_string(points.size()) + "\r\n" + pairs(points));
    }
    return out;
}

Layer* MakeBna(LayerGroup*)
{
    return new VectorBna();
}

} // namespace

bool LoadBnaText(VectorBna& layer, const std::string& text, const std::string& path)
{
    std::vector<Token> tokens;
    std::string why;
    if (!Tokenize(text, tokens, why)) {
        Fail(path, why);
        return false;
    }
    int codePage = FileCodePage(layer.CodePage);
    Grid* grid = layer.GetGrid();
    // Outside a map the measures are planar.
    bool lonLat = grid && grid->projectionType == ProjGeographic;
    LoadFrame frame(layer);
    Table& table = layer.table;
    layer.CreateDefaultFields(lonLat);
    Record record;
    table.Populate(record);
    layer.state.rings.clear();
    std::vector<uint32_t> returns;
    std::vector<FileRing> rings;
    int types = 0; // bit per geometry type
    int number = 0;
    size_t t = 0;
    while (t < tokens.size()) {
        const Token& first = tokens[t];
        if (!first.quoted) {
            Fail(path, "A record does not start with a quoted label near byte " + std::to_string(first.offset) + ".");
            return false;
        }
        // Two or three labels, then the count.
        size_t at = t + 1;
        std::string label2;
        if (at < tokens.size() && tokens[at].quoted)
            label2 = tokens[at++].text;
        if (at < tokens.size() && tokens[at].quoted)
            ++at;
        long long count = 0;
        if (at >= tokens.size() || !ParseCount(tokens[at].text, count)) {
            Fail(path, "A record has no valid point count near byte " + std::to_string(first.offset) + ".");
            return false;
        }
        ++at;
        size_t values = size_t(count < 0 ? -count : count) * 2;
        if (values > tokens.size() - at) {
            Fail(path, "A record's point count runs past the end of the file.");
            return false;
        }
        size_t next = at + values;
        if (first.voided) {
            t = next;
            continue;
        }
        std::vector<Point> points;
        for (size_t k = at; k < next; k += 2) {
            Point p {0, 0, 0};
            if (!ParseReal(tokens[k].text, p.x) || !ParseReal(tokens[k + 1].text, p.y)) {
                Fail(path, "A coordinate is not a number near byte " + std::to_string(tokens[k].offset) + ".");
                return false;
            }
            points.push_back(p);
        }
        record.Clear();
        Geometry& g = record.geometry;
        if (count == 1) {
            g.Init(GeometryPoint);
            g.AddPoint(points[0]);
        } else if (count == 2) {
            g.MakeEllipse(points[0].x, points[0].y, std::fabs(points[1].x), std::fabs(points[1].y), 0, 360);
        } else if (count < 0) {
            g.Init(GeometryLine);
            for (const Point& p : points)
                g.AddPoint(p);
        } else
            SplitRings(points, g, returns);
        // The file's own vertices stay; only an ellipse's computed ones are
        // tidied. A polygon's rings are noted where the file gave them
        // otherwise than the writer would, to go back that way.
        rings.clear();
        if (count == 2)
            g.Validate();
        else
            ValidateFileRings(g, rings);
        bool own = rings.size() == returns.size();
        for (size_t k = 0; own && k < rings.size(); ++k)
            rings[k].returns = returns[k];
        for (size_t k = 0; own && k < rings.size(); ++k)
            own = rings[k].closed && !rings[k].reversed && rings[k].returns == (k > 0 ? 1u : 0u);
        if (!own && !rings.empty())
            layer.state.rings[first.offset] = FileRings{TablePointsKey(g, table.precision), rings};
        if (g.type != GeometryNone)
            types |= 1 << g.type;
        record.values[0].SetInt(++number);
        record.values[1].SetText(TextFromFile(first.text, codePage).c_str());
        record.values[2].SetText(TextFromFile(label2, codePage).c_str());
        record.values[3].SetReal(g.type == GeometryArea ? g.GetPerimeter(lonLat) : g.GetLength(lonLat));
        record.values[4].SetReal(g.type == GeometryArea ? std::fabs(g.GetArea(lonLat)) : 0.0);
        record.sourceKey = first.offset;
        if (!AddLoadedRecord(table, record))
            return Fail(FileError::NoMemory, path.c_str());
        t = next;
    }
    int kinds = (types >> 1 & 1) + (types >> 2 & 1) + (types >> 3 & 1);
    layer.geomType = kinds == 0 ? GeometryNone : kinds > 1 ? 4 : (types & 8) ? GeometryArea : (types & 4) ? GeometryLine : GeometryPoint;
    frame.Finish();
    return true;
}

VectorBna::VectorBna()
{
    type = TypeVectorBna;
}

bool VectorBna::Open()
{
    return false;
}

bool VectorBna::CreateDefaultFields(bool)
{
    table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
    table.AddField("Label1", ValueString, 64, 0, 0, nullptr, false);
    table.AddField("Label2", ValueString, 64, 0, 0, nullptr, false);
    table.AddField("Length", ValueReal, 12, 2, 0, nullptr, false);
    table.AddField("Area", ValueReal, 12, 2, 0, nullptr, false);
    return true;
}

bool VectorBna::Load(const double*)
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    state = BnaState();
    std::vector<uint8_t> bytes;
    if (!FinishSaveSet(path))
        return false;
    if (!ReadFileBytes(path, bytes))
        return Fail(FileError::CannotOpen, path.c_str());
    std::string text(bytes.begin(), bytes.end());
    std::vector<uint8_t>().swap(bytes);
    if (!LoadBnaText(*this, text, path))
        return false;
    state.known = TakesAppends(text);
    state.path = path;
    state.length = int64_t(text.size());
    return true;
}

bool VectorBna::Save(Table* other)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    int codePage = FileCodePage(CodePage);
    if (CodePage.GetInt() == kCodePageUtf16)
        CodePage.SetInt(kCodePageUtf8); // the file holds UTF-8 and the layer says so
    Record record;
    // The file read again for rows written back from the table, which holds
    // coordinates at its precision only.
    StoredGeometries stored;
    auto readStored = [&](const std::vector<int>& written) {
        if (other || state.path != path || FileExists(path.c_str()) != 1)
            return;
        bool any = false;
        for (int i : written)
            any = any || !(table.slots[i].flags & RecordNew);
        if (!any)
            return;
        VectorBna again;
        again.Source.SetText(path.c_str());
        StoredGeometryReading reading(stored);
        again.Load(nullptr);
    };
    if (CanUpdateInPlace(source, other, state.known, state.path, path, {{path, state.length}})) {
        // The update: the new and changed records appended, and "*" over
        // every stored record deleted or changed.
        RowUpdate rows(table, uint64_t(state.length));
        FileRingsSave forms(state.rings, table, rows, true);
        std::string added;
        table.Populate(record);
        readStored(rows.Appended());
        for (int i : rows.Appended()) {
            if (!table.GetRecord(i, record, true, nullptr))
                continue;
            KeepStoredPoints(record.geometry, stored, table.slots[i], table.precision);
            std::vector<uint64_t> offsets;
            for (const std::string& text : RecordTexts(record, table, codePage, forms.For(i, record.geometry))) {
                offsets.push_back(uint64_t(state.length) + added.size());
                added += text;
            }
            rows.Keep(i, offsets);
        }
        // One committed set of patches: a crash leaves the old records or
        // the new ones, each once.
        SaveFiles files(path);
        bool ok = added.empty() || files.Patch(path, uint64_t(state.length), added.data(), added.size());
        for (int i : rows.Voided())
            for (uint64_t at : rows.PositionsOf(i, &state.moreRecords))
                ok = ok && files.Patch(path, at, "*", 1);
        if (!ok || !files.Commit()) {
            state.known = false;
            return false;
        }
        rows.Finish(table, false, &state.moreRecords);
        forms.Finish(false);
        state.length += int64_t(added.size());
        return true;
    }

    std::string out;
    RowUpdate rows(source, 0);
    FileRingsSave forms(state.rings, source, rows, !other);
    source.Populate(record);
    const std::vector<int> written = rows.Written(false);
    readStored(written);
    for (int i : written) {
        if (!source.GetRecord(i, record, true, nullptr))
            continue;
        KeepStoredPoints(record.geometry, stored, source.slots[i], source.precision);
        std::vector<uint64_t> offsets;
        for (const std::string& text : RecordTexts(record, source, codePage, forms.For(i, record.geometry))) {
            offsets.push_back(out.size());
            out += text;
        }
        rows.Keep(i, offsets);
    }
    SaveFiles files;
    if (!files.Write(path, out.data(), out.size()) || !files.Commit()) {
        state.known = false;
        return false;
    }
    if (other) {
        if (state.path == path)
            state.known = false;
        return true;
    }
    rows.Finish(table, true, &state.moreRecords);
    forms.Finish(true);
    state.known = true;
    state.path = path;
    state.length = int64_t(out.size());
    return true;
}

void VectorBna::Register()
{
    RegisterLayerClass("VectorBna", MakeBna, TypeVectorBna);
}
