#include "tools/ChcCorrection.h"

#include "coords/Grid.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr double kDegreeTolerance = 8.98e-8;
constexpr double kMetreTolerance = 0.002;

bool ParseLine(const std::string& line, ChcCorrection& c)
{
    double v[6];
    // The comma must follow each number directly, as the receiver writes it.
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (double d : v)
        if (!std::isfinite(d))
            return false;
    c = ChcCorrection {v[0], v[1], v[2], v[4], v[3], v[5]};
    return true;
}

// The file's text as UTF-8: receivers and office tools write it as UTF-8
// (with or without its mark) or as UTF-16 of either byte order with its mark.
std::string FileTextAsUtf8(const std::string& bytes)
{
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    const bool little = bytes.compare(0, 2, "\xFF\xFE") == 0;
    const bool big = bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (!little && !big)
        return bytes;
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        unsigned c = little ? (a | b << 8) : (b | a << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const auto a2 = static_cast<unsigned char>(bytes[i + 2]);
            const auto b2 = static_cast<unsigned char>(bytes[i + 3]);
            const unsigned low = little ? (a2 | b2 << 8) : (b2 | a2 << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

double ChcCorrectionSet::Tolerance(double a, double b)
{
    return std::fabs(a) < 190 && std::fabs(b) < 190 ? kDegreeTolerance : kMetreTolerance;
}

bool ChcCorrectionSet::Read(const std::string& path)
{
    CallTrace trace("ChcCorrectionSet::Read");
    if (!layer)
        return false;
    File file;
    if (!file.Open(path.c_str(), File::kRead, 1209))
        return false;
    std::string bytes;
    char buffer[64 * 1024];
    for (int n; (n = file.Read(buffer, int(sizeof buffer))) > 0;)
        bytes.append(buffer, size_t(n));
    file.Close();
    std::istringstream in(FileTextAsUtf8(bytes));
    std::string line;
    std::getline(in, line);
    if (line.find("CHC HCN correction") == std::string::npos) {
        LogMessage(LogError, "File is not valid!", "Not a CHC HCN correction file!");
        return false;
    }
    const int before = corrections.GetCount();
    ChcCorrection c;
    while (std::getline(in, line))
        if (ParseLine(line, c) && !corrections.Add(c))
            return false;
    return corrections.GetCount() > before;
}

int ChcCorrectionSet::Apply()
{
    CallTrace trace("ChcCorrectionSet::Apply");
    if (!layer || corrections.GetCount() == 0)
        return 0;
    // An exact order: a tolerant comparison is no ordering and a search
    // through it can miss a listed position. Each vertex scans its x window.
    ChcCorrection* first = corrections.begin();
    ChcCorrection* last = first + corrections.GetCount();
    std::sort(first, last, [](const ChcCorrection& a, const ChcCorrection& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    Table& table = layer->table;
    Record record;
    if (!table.Populate(record))
        return 0;
    Grid* grid = layer->GetGrid();
    const bool convert = grid && !grid->IsEmpty() && grid->projectionType != 100;
    Grid wgs84;
    int moved = 0;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        int changed = 0;
        for (GeometryPart& part : record.geometry.parts) {
            for (Point& p : part) {
                const double tol = std::fabs(p.x) < 190 ? kDegreeTolerance : kMetreTolerance;
                const ChcCorrection* c = std::lower_bound(first, last, p.x - tol,
                    [](const ChcCorrection& a, double x) { return a.x < x; });
                for (; c != last && c->x <= p.x + tol; ++c) {
                    if (std::fabs(c->x - p.x) <= Tolerance(c->x, p.x)
                        && std::fabs(c->y - p.y) <= Tolerance(c->y, p.y))
                        break;
                }
                if (c == last || c->x > p.x + tol)
                    continue;
                Point q {c->correctedX, c->correctedY, c->correctedZ};
                // A point the layer's system cannot take stays where it was.
                if (convert && Grid::Tran(wgs84, *grid, q, false) == 0)
                    continue;
                if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                    continue;
                p = q;
                ++changed;
            }
        }
        if (changed && table.UpdateRecord(i, record, WriteUser, false))
            moved += changed;
    }
    return moved;
}
