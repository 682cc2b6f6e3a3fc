#include "forestry/StemRecognizer.h"

#include "forestry/BasalModel.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/String.h"
#include "foundation/Translation.h"
#include "raster/LayerRaster.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Overlap of two segments in percent of their joint extent.
int StemOverlap(const StemSegment& t, const StemSegment& s)
{
    const int64_t span = int64_t(std::max(t.right, s.right)) - std::min(t.left, s.left);
    if (span <= 0)
        return 0;
    return int((int64_t(std::min(t.right, s.right)) - std::max(t.left, s.left)) * 100 / span);
}

// The photo's file name without folder and extension.
std::string StemPhotoName(const char* path)
{
    std::string name(path ? path : "");
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool StemRecognizer::Recognize(StemRecognizer& r, double imageDist, double sensorWidth, LayerRaster& raster,
    std::vector<DetectedStem>& out)
{
    CallTrace trace("StemRecognizer::Recognize");
    r.imageDist = imageDist;
    r.sensorWidth = sensorWidth;
    out.clear();
    if (raster.width < 32 && raster.height < 32)
        return false;
    if (r.LoadGrey(raster)) {
        r.BuildTextureMap();
        r.TrackStems(out);
    }
    r.FreeBuffers();
    const std::string name = StemPhotoName(raster.Source.GetText());
    if (out.empty()) {
        LogMessage(LogWarning, "No stems detected!", name.c_str(), LogPopupFlags);
    } else {
        String text;
        text.AppendInt(int(out.size()));
        text.Append(" ");
        text.Append(Translation::Lookup("stems detected!"));
        LogMessage(LogInformation, text.GetText(), name.c_str(), LogPopupFlags);
    }
    return true;
}

bool StemRecognizer::SetTexture(std::vector<uint8_t> map, int w, int h)
{
    if (w <= 0 || h <= 0 || map.size() != size_t(w) * size_t(h))
        return false;
    width = w;
    height = h;
    texture = std::move(map);
    return true;
}

bool StemRecognizer::SetGrey(const uint8_t* pixels, int w, int h)
{
    FreeBuffers();
    if (w <= 0 || h <= 0 || !pixels)
        return false;
    try {
        grey.assign(pixels, pixels + size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool StemRecognizer::LoadGrey(LayerRaster& raster)
{
    FreeBuffers();
    const int w = raster.width;
    const int h = raster.height;
    if (w <= 0 || h <= 0)
        return false;
    std::vector<uint32_t> row;
    try {
        grey.resize(size_t(w) * size_t(h));
        row.resize(size_t(w));
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        return false;
    }
    width = w;
    height = h;
    uint8_t* g = grey.data();
    for (int y = 0; y < h; ++y) {
        // An unreadable pixel stays opaque black.
        std::fill(row.begin(), row.end(), 0xFF000000u);
        raster.GetRowColors(0, y, w, row.data(), 0, 2);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = row[size_t(x)];
            const uint32_t red = (c >> 16) & 0xFF;
            const uint32_t green = (c >> 8) & 0xFF;
            const uint32_t blue = c & 0xFF;
            *g++ = uint8_t((20 * red + 38 * green + 6 * blue) >> 6);
        }
    }
    return true;
}

void StemRecognizer::BuildTextureMap()
{
    const int w = width;
    const int h = height;
    try {
        texture.assign(size_t(w) * size_t(h), 0);
    } catch (const std::bad_alloc&) {
        texture.clear();
        return;
    }
    // Column sums of the vertical differences over 21 rows, with two columns
    // of padding each side for the 5-column mean.
    std::vector<int32_t> sums(size_t(w) + 4, 0);
    int32_t* a = sums.data() + 2;
    const uint8_t* g = grey.data();
    // Rows above the image repeat row 0; from the last row on they are 0.
    auto diffRow = [&](int y) -> const uint8_t* { return y >= h - 1 ? nullptr : g + size_t(std::max(y, 0)) * w; };
    for (int y = -10; y <= 10; ++y) {
        if (const uint8_t* p = diffRow(y))
            for (int x = 0; x < w; ++x)
                a[x] += std::abs(int(p[x + w]) - int(p[x]));
    }
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            const uint8_t* in = diffRow(y + 10);
            const uint8_t* outRow = diffRow(y - 11);
            if (in && outRow) {
                for (int x = 0; x < w; ++x)
                    a[x] += std::abs(int(in[x + w]) - int(in[x])) - std::abs(int(outRow[x + w]) - int(outRow[x]));
            } else if (in) {
                for (int x = 0; x < w; ++x)
                    a[x] += std::abs(int(in[x + w]) - int(in[x]));
            } else if (outRow) {
                for (int x = 0; x < w; ++x)
                    a[x] -= std::abs(int(outRow[x + w]) - int(outRow[x]));
            }
        }
        a[-2] = a[-1] = a[0];
        a[w] = a[w + 1] = a[w - 1];
        uint8_t* t = texture.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            t[x] = uint8_t((a[x - 2] + a[x - 1] + a[x] + a[x + 1] + a[x + 2]) / 105);
    }
}

int StemRecognizer::ScanRow(int y0, int wh, int wv, StemSegment* out)
{
    const int w = width;
    const int h = height;
    if (w <= 0 || h <= 0 || texture.size() != size_t(w) * size_t(h))
        return 0;
    const int hh = wh / 2;
    const int hv = wv / 2;
    m_profile.assign(size_t(w), 0);
    m_smooth.assign(size_t(w), 0);
    m_edge.assign(size_t(w), 0);
    int64_t* p = m_profile.data();
    int64_t* s = m_smooth.data();
    int64_t* e = m_edge.data();
    const int top = std::max(y0 - hv, 0);
    const int bottom = std::min(y0 + hv, h - 1);
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* t = texture.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            p[x] += t[x];
    }
    auto at = [&](int64_t i) { return p[std::clamp<int64_t>(i, 0, w - 1)]; };
    int64_t run = 0;
    for (int i = -hh; i <= hh; ++i)
        run += at(i);
    for (int x = 0; x < w; ++x) {
        s[x] = run;
        run += at(int64_t(x) + hh + 1) - at(int64_t(x) - hh);
    }
    int64_t emax = 0;
    int64_t emin = 0;
    for (int x = 0; x < w; ++x) {
        e[x] = s[std::min(x + hh, w - 1)] - s[std::max(x - hh, 0)];
        emax = std::max(emax, e[x]);
        emin = std::min(emin, e[x]);
    }
    const int64_t peakLevel = emax / 3;
    const int64_t valleyLevel = emin / 3;
    BasalCamera camera;
    camera.width = w;
    camera.height = h;
    camera.sensorWidth = sensorWidth;
    camera.imageDist = imageDist;
    const double pitch = w > 0 ? sensorWidth / w : 0;
    int count = 0;
    int start = 0;
    for (int x = 1; x + 1 < w; ++x) {
        const bool valley = e[x] < valleyLevel && e[x] < e[x - 1] && e[x] < e[x + 1];
        const bool peak = e[x] > peakLevel && e[x] > e[x - 1] && e[x] > e[x + 1];
        if (valley) {
            start = x;
        } else if (peak && start > 0) {
            if (camera.RayAngle(start, y0, x, y0, pitch) > BasalCriticalAngle && x - start < w / 4) {
                if (count < kMaxLineSegments)
                    out[count++] = {y0, start, x};
                start = 0;
            }
        }
    }
    return count;
}

void StemRecognizer::TrackStems(std::vector<DetectedStem>& out)
{
    out.clear();
    trackCount = 0;
    for (StemTrack& t : tracks)
        t = StemTrack();
    const int w = width;
    const int h = height;
    if (w <= 0 || h <= 0)
        return;
    const int wv = (w / 384) * 2 + 1;
    const int wh = (w / 768) * 2 + 1;
    const int64_t lowest = int64_t(h) * 70 / 100;
    const int64_t highest = int64_t(h) * 30 / 100;
    StemSegment line[kMaxLineSegments];
    for (int64_t row = lowest; row > highest; row -= wv) {
        const int n = ScanRow(int(row), wh, wv, line);
        for (int k = 0; k < n; ++k) {
            const StemSegment& s = line[k];
            bool taken = false;
            for (int i = 0; i < trackCount && !taken; ++i) {
                StemTrack& t = tracks[i];
                const StemSegment& last = t.segments[t.count - 1];
                if (StemOverlap(last, s) > 80 && int64_t(last.row) - s.row < 4 * int64_t(wv)) {
                    if (t.count < StemTrack::kMaxSegments)
                        t.segments[t.count++] = s;
                    else
                        t.segments[StemTrack::kMaxSegments - 1] = s;
                    taken = true;
                }
            }
            if (!taken && trackCount < kMaxTracks) {
                StemTrack& t = tracks[trackCount++];
                t.id = trackCount;
                t.count = 1;
                t.segments[0] = s;
            }
        }
    }
    for (int i = 0; i < trackCount; ++i) {
        const StemTrack& t = tracks[i];
        if (t.count < 4)
            continue;
        bool shadowed = false;
        for (int j = 0; j < i && !shadowed; ++j)
            shadowed = tracks[j].count >= 4
                && StemOverlap(tracks[j].segments[tracks[j].count - 1], t.segments[t.count - 1]) > 80;
        if (shadowed)
            continue;
        int m = h / 2;
        if (t.segments[0].row > m)
            m += (t.segments[0].row - m) / 2;
        int best = 0;
        for (int k = 1; k < t.count; ++k) {
            if (std::abs(t.segments[k].row - m) < std::abs(t.segments[best].row - m))
                best = k;
        }
        out.push_back({0, t.segments[best].row, t.segments[best].left, t.segments[best].right});
    }
}

void StemRecognizer::FreeBuffers()
{
    std::vector<uint8_t>().swap(grey);
    std::vector<uint8_t>().swap(texture);
    std::vector<int64_t>().swap(m_profile);
    std::vector<int64_t>().swap(m_smooth);
    std::vector<int64_t>().swap(m_edge);
}
