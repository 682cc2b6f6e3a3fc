#include "forestry/BasalModel.h"

#include "settings/SettingsData.h"

#include <algorithm>
#include <cmath>

const BasalSpeciesRow BasalSpeciesTable[BasalSpeciesCountRows + 1] = {
    {1, "None", "Nincs", 0xFF404040},
    {111, "KST", "Common oak", 0xFFFF0000},
    {121, "KTT", "Sessile oak", 0xFFFF8080},
    {183, "VT", "Red oak", 0xFFFFC080},
    {211, "CS", "Turkey oak", 0xFFD000D0},
    {311, "B", "Beech", 0xFF80FF80},
    {411, "GY", "Hornbeam", 0xFF00C000},
    {511, "A", "Black locust", 0xFF808000},
    {611, "J", "Acer", 0xFFFF80FF},
    {631, "K", "Ash", 0xFFFFFF80},
    {641, "FD", "Black walnut", 0xFF00D0D0},
    {711, "KONY", "Marilandica poplar", 0xFFFFC080},
    {712, "KENY", "Puramericana poplar", 0xFF804000},
    {713, "ONY", "Robusta poplar", 0xFFFFFF80},
    {714, "OLNY", "I-214 poplar", 0xFF808000},
    {724, "OPNY", "AgatheF poplar", 0xFFFF8080},
    {741, "FRNY", "White poplar", 0xFFFFFFFF},
    {743, "RNY", "Common aspen", 0xFFC0C0C0},
    {744, "FTNY", "Black poplar", 0xFF404040},
    {811, "FFU", "White willow", 0xFFFFFFFF},
    {821, "E", "Alder", 0xFF808000},
    {831, "H", "Lime", 0xFFFF80FF},
    {841, "NYI", "Birch", 0xFFC0C0C0},
    {911, "EF", "Scots pine", 0xFF8080FF},
    {921, "FF", "Black pine", 0xFF000080},
    {931, "LF", "Spruce", 0xFF008000},
    {941, "VF", "Larch", 0xFF800000},
    {951, "DF", "Douglas fir", 0xFF008080},
    {961, "JF", "Fir", 0xFF800080},
    {0, nullptr, nullptr, 0},
};

namespace {

bool BasalSameText(const char* a, const char* b)
{
    String x(a ? a : "");
    return x == (b ? b : "");
}

} // namespace

const BasalSpeciesRow* FindBasalSpecies(const char* species)
{
    const bool none = !species || !*species;
    for (const BasalSpeciesRow& row : BasalSpeciesTable) {
        if (!row.abbreviation) {
            if (none)
                return &row;
        } else if (!none && BasalSameText(row.abbreviation, species)) {
            return &row;
        }
    }
    return nullptr;
}

int BasalSpeciesCode(const char* species)
{
    const BasalSpeciesRow* row = FindBasalSpecies(species);
    return row ? row->code : -1;
}

const char* BasalSpeciesOfCode(int code)
{
    for (const BasalSpeciesRow& row : BasalSpeciesTable) {
        if (row.code == code)
            return row.abbreviation ? row.abbreviation : "";
    }
    return "";
}

uint32_t BasalSpeciesColour(const char* species, uint32_t fallback)
{
    const BasalSpeciesRow* row = FindBasalSpecies(species);
    return row && row->abbreviation ? row->colour : fallback;
}

int BasalSpeciesCount::Compare(const BasalSpeciesCount& a, const BasalSpeciesCount& b)
{
    if (a.standPoint != b.standPoint)
        return a.standPoint < b.standPoint ? -1 : 1;
    return CompareTextPtrNoCase(&a.species, &b.species);
}

bool BasalMeasure::AddPhoto(const char* path, int standPoint)
{
    if (FindPhoto(path) || photos.size() >= size_t(BasalMaxCount))
        return false;
    BasalPhoto photo;
    photo.path.Set(path ? path : "");
    photo.standPoint = standPoint;
    photos.push_back(std::move(photo));
    return true;
}

BasalPhoto* BasalMeasure::FindPhoto(const char* path)
{
    for (BasalPhoto& photo : photos) {
        if (BasalSameText(photo.path.GetText(), path))
            return &photo;
    }
    return nullptr;
}

bool BasalMeasure::SetStat()
{
    stats.clear();
    std::vector<BasalSpeciesCount> rows;
    for (const BasalPhoto& photo : photos) {
        for (const BasalBand& band : photo.bands)
            rows.push_back({photo.standPoint, band.species, 1});
    }
    if (rows.empty())
        return false;
    auto less = [](const BasalSpeciesCount& a, const BasalSpeciesCount& b) {
        return BasalSpeciesCount::Compare(a, b) < 0;
    };
    std::stable_sort(rows.begin(), rows.end(), less);
    for (BasalSpeciesCount& row : rows) {
        if (!stats.empty() && stats.back().standPoint == row.standPoint
            && BasalSameText(stats.back().species.GetText(), row.species.GetText()))
            ++stats.back().count;
        else
            stats.push_back(std::move(row));
    }
    return true;
}

double BasalMeasure::CalcBasalArea(const char* species) const
{
    if (stats.empty())
        return 0;
    // Every stand point of the measurement counts, also one where no stem
    // reached the critical angle: leaving it out would overstate the stand.
    std::vector<int> points;
    for (const BasalPhoto& photo : photos)
        points.push_back(photo.standPoint);
    std::sort(points.begin(), points.end());
    const size_t standPoints = size_t(std::unique(points.begin(), points.end()) - points.begin());
    int sum = 0;
    for (const BasalSpeciesCount& row : stats) {
        if (!species || (!row.species.IsEmpty() && BasalSameText(row.species.GetText(), species)))
            sum += row.count;
    }
    return standPoints ? double(sum) / double(standPoints) : 0;
}

BasalCamera BasalCamera::FromSettings(int width, int height)
{
    const SettingsData::SettingsStockCamera& s = SettingsData::Get().stockCamera;
    BasalCamera camera;
    camera.width = width;
    camera.height = height;
    camera.sensorWidth = s.SensorWidth.GetReal();
    camera.imageDist = s.ImageDist.GetReal();
    return camera;
}

double BasalCamera::RayAngle(double c1, double r1, double c2, double r2, double verticalPitch) const
{
    if (width <= 0 || height <= 0)
        return 0;
    const double p = sensorWidth / width;
    const double v = imageDist * 3000.0 / (3000.0 - imageDist);
    const double hw = width / 2;
    const double hh = height / 2;
    const double a[3] = {(c1 - hw) * p, (r1 - hh) * verticalPitch, v};
    const double b[3] = {(c2 - hw) * p, (r2 - hh) * verticalPitch, v};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (!(la > 0) || !(lb > 0))
        return 0;
    // Rounding may carry the cosine of equal rays past 1.
    return std::acos(std::clamp(dot / (la * lb), -1.0, 1.0));
}

double BasalCamera::BasalWidth(double column) const
{
    if (width <= 0 || height <= 0 || !(sensorWidth > 0) || !(imageDist > 0))
        return 0;
    const double hw = width / 2;
    const double theta = std::atan((column - hw) * sensorWidth / width / imageDist);
    const double delta = BasalCriticalAngle * 0.5;
    const double scale = width * imageDist / sensorWidth;
    const double left = std::tan(theta - delta) * scale + hw;
    const double right = std::tan(theta + delta) * scale + hw;
    return right - left;
}

bool BasalCamera::IsBandCounted(double x1, double y1, double x2, double y2) const
{
    if (width <= 0 || height <= 0)
        return false;
    return RayAngle(x1, y1, x2, y2, 8.8 / height) > BasalCriticalAngle;
}
