#include "raster/RasterPicture.h"

#include "raster/RasterPng.h"
#include "raster/RasterTif.h"

bool RasterPicture::Open(const char* path)
{
    m_open = false;
    if (!m_layer || !path)
        return false;
    m_layer->Source.SetText(path);
    m_open = m_layer->Open();
    return m_open;
}

bool RasterPicture::GetPixelColor(int x, int y, uint32_t& colour)
{
    if (!m_open || x < 0 || y < 0 || x >= m_layer->width || y >= m_layer->height)
        return false;
    return m_layer->GetPixelColor(x, y, &colour, 0, m_layer->ColorMode.GetInt());
}

void RegisterPictureMakers()
{
    RgbaImage::SetMaker(".png", [] {
        return std::unique_ptr<PictureLayer>(new RasterPicture(std::make_unique<RasterPng>()));
    });
    RgbaImage::SetMaker(".tif", [] {
        return std::unique_ptr<PictureLayer>(new RasterPicture(std::make_unique<RasterTif>()));
    });
}
