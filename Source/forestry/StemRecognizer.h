#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class LayerRaster;

// A stretch of one scan line that may be a trunk.
struct StemSegment {
    int32_t row = 0;
    int32_t left = 0;
    int32_t right = 0;
};

// Segments linked from the lowest scan line upwards.
struct StemTrack {
    static constexpr int kMaxSegments = 32;
    int32_t id = 0; // 1-based creation number
    int32_t count = 0;
    StemSegment segments[kMaxSegments];
};

// One proposed stem: the chosen segment of a track.
struct DetectedStem {
    int32_t zero = 0;
    int32_t row = 0;
    int32_t left = 0;
    int32_t right = 0;
};

// One run of stem recognition on a photo: trunks are vertical stretches of
// little row-to-row brightness change that cross the middle band of the
// image and are wider than the critical angle.
class StemRecognizer {
public:
    static constexpr int kMaxTracks = 256;
    static constexpr int kMaxLineSegments = 32;

    // False, nothing else done, when the raster is under 32 pixels both
    // ways; otherwise runs the whole recognition into out, reports the count
    // with the photo's name and gives true.
    static bool Recognize(StemRecognizer& recognizer, double imageDist, double sensorWidth, LayerRaster& raster,
        std::vector<DetectedStem>& out);

    // The steps, for a grey image already in place (tests, benchmarks).
    // Grey from the raster's display colours; false when the image cannot
    // be held.
    bool LoadGrey(LayerRaster& raster);
    // Takes a grey image of w x h bytes, top row first.
    bool SetGrey(const uint8_t* pixels, int w, int h);
    // Texture: the mean vertical brightness change over 21 rows by 5
    // columns around each pixel.
    void BuildTextureMap();
    // The segments of scan line y0 in column order, at most 32; the count.
    int ScanRow(int y0, int wh, int wv, StemSegment* out);
    void TrackStems(std::vector<DetectedStem>& out);
    void FreeBuffers();
    // Takes a texture map of w x h bytes, top row first, in place of the
    // one BuildTextureMap works out; false when the sizes do not agree.
    bool SetTexture(std::vector<uint8_t> map, int w, int h);

    int Width() const { return width; }
    int Height() const { return height; }
    const std::vector<uint8_t>& Grey() const { return grey; }
    const std::vector<uint8_t>& Texture() const { return texture; }
    // The tracks the last TrackStems followed, the first TrackCount of them.
    int TrackCount() const { return trackCount; }
    const StemTrack& Track(int i) const { return tracks[i]; }

private:
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> grey;
    std::vector<uint8_t> texture;
    double imageDist = 10.44;
    double sensorWidth = 13.2;
    int32_t trackCount = 0;
    StemTrack tracks[kMaxTracks];
    // Scratch of ScanRow, kept between lines of one run.
    std::vector<int64_t> m_profile;
    std::vector<int64_t> m_smooth;
    std::vector<int64_t> m_edge;
};
