#include "tools/ChcCorrection.h"

#include "coords/Grid.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.erase(0, 3);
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
