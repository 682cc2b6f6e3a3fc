#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// JPEG 2000 files (".jp2" and raw codestreams) decoded by OpenJPEG, offered
// as a view: a window of the image at an output size, read one line at a
// time, 8 bits per sample.
namespace Platform {

struct Jp2Info {
    int width = 0;
    int height = 0;
    int bands = 0;
    int resolutions = 1; // reduction levels the codestream holds, plus one
};

class Jp2View {
public:
    Jp2View();
    ~Jp2View();
    Jp2View(const Jp2View&) = delete;
    Jp2View& operator=(const Jp2View&) = delete;

    // Reads the headers of the file; 0 on success, else an error code.
    int Open(const std::string& path);
    bool IsOpen() const;
    const Jp2Info& GetInfo() const { return m_info; }
    // Decodes the window (inclusive corners, full-resolution pixels) of the
    // listed 0-based bands at the coarsest resolution the output size still
    // allows; lines are then resampled to outWidth x outHeight by nearest
    // neighbour. 0 on success.
    int SetView(const std::vector<int>& bands, int left, int top, int right, int bottom, int outWidth, int outHeight);
    // The next line of the view: buffers[i] receives outWidth samples of
    // the i-th band of the view's list. 0 on success.
    int ReadLineBands(uint8_t* const* buffers);
    // The next line as count bytes per pixel (at most 4): byte j of each
    // pixel is the sample of the view's band order[j]. 0 on success.
    int ReadLinePixels(uint8_t* pixels, const int* order, int count);
    // The next line as 4 bytes per pixel: the view's third, second and first
    // band, then the fourth (255 for a view of fewer). 0 on success.
    int ReadLineBgra(uint8_t* pixels);
    // Images of up to this many pixels at a view's resolution are decoded
    // whole, larger ones by areas around the window; tests lower it.
    void SetWholeLimit(int64_t pixels) { m_wholePixels = pixels; }
    // Decodes of at least this many pixels run on the library's threads.
    void SetThreadedLimit(int64_t pixels) { m_threadedPixels = pixels; }
    // The last error OpenJPEG reported, for the message of a failed open.
    const std::string& GetError() const { return m_error; }
    void Close();

private:
    struct Decoded;
    // The output line of band b of the view, 8 bits a sample.
    void ConvertLine(size_t band, int line, uint8_t* out) const;
    // Decodes the window with the decoder of m_decoded.
    bool Decode(int left, int top, int right, int bottom);

    std::string m_path;
    int m_format = -1; // OpenJPEG codec format
    bool m_singleTile = false;
    bool m_plainGrid = false; // single tile, every component on the image's grid
    Jp2Info m_info;
    int64_t m_originX = 0, m_originY = 0; // the image's corner on the reference grid
    // A whole decode takes the library's full-tile path: no windowed wavelet,
    // no copy into the image, and a lower peak than two areas of half the size.
    int64_t m_wholePixels = int64_t(1) << 22;
    int64_t m_threadedPixels = int64_t(1) << 14;
    std::string m_error;
    std::unique_ptr<Decoded> m_decoded;
    int m_outWidth = 0, m_outHeight = 0, m_nextLine = 0;
    std::vector<uint8_t> m_line; // the bands of one line, for the BGRA reader
};

} // namespace Platform
