#include "raster/RgbaImage.h"

#include "raster/JpegPicture.h"

#include <cstring>

namespace {

PictureLayerFactory g_factory = nullptr;

std::unique_ptr<PictureLayer> MakeJpegPicture()
{
    return std::make_unique<JpegPicture>();
}

// The picture formats by extension; the longer spellings are not pictures.
struct MakerSlot {
    const char* extension;
    PictureLayerMaker maker;
};
MakerSlot g_makers[] = {{".jpg", MakeJpegPicture}, {".png", nullptr}, {".tif", nullptr}};

} // namespace

void RgbaImage::SetLayerFactory(PictureLayerFactory factory)
{
    g_factory = factory;
}

std::unique_ptr<PictureLayer> RgbaImage::MakeLayer(const char* extension)
{
    if (g_factory)
        return g_factory(extension);
    for (const MakerSlot& slot : g_makers) {
        if (extension && CompareText(extension, slot.extension, false) == 0)
            return slot.maker ? slot.maker() : nullptr;
    }
    return nullptr;
}

bool RgbaImage::SetMaker(const char* extension, PictureLayerMaker maker)
{
    for (MakerSlot& slot : g_makers) {
        if (extension && CompareText(extension, slot.extension, false) == 0) {
            slot.maker = maker;
            return true;
        }
    }
    return false;
}

bool RgbaImage::Load(const char* file)
{
    const bool haveFile = file && *file;
    if (!path.IsAbsent() && path.GetLength() > 0 && haveFile && CompareText(path.GetText(), file, false) == 0)
        return true;
    if (path.GetLength() == 0 && !haveFile)
        return true;
    width = height = 0;
    failedRow = -1;
    path = String();
    pixels = std::vector<uint32_t>();
    if (!haveFile)
        return false;
    const char* dot = std::strrchr(file, '.');
    if (!dot)
        return false;
    std::unique_ptr<PictureLayer> layer = MakeLayer(dot);
    if (!layer || !layer->Open(file))
        return false;
    const int w = layer->GetWidth(), h = layer->GetHeight();
    if (w <= 0 || h <= 0)
        return false;
    // Opaque black first: a pixel that cannot be read, and the alpha byte
    // that the colour modes leave alone, hold no stale memory.
    pixels.assign(size_t(w) * size_t(h), 0xFF000000u);
    width = w;
    height = h;
    for (int i = 0; i < h; ++i) {
        uint32_t* row = pixels.data() + size_t(h - 1 - i) * size_t(w);
        for (int j = 0; j < w; ++j) {
            if (!layer->GetPixelColor(j, i, row[j]) && failedRow < 0)
                failedRow = i;
        }
    }
    path = String(file);
    return true;
}
