#pragma once

#include "raster/LayerRaster.h"
#include "raster/RgbaImage.h"

#include <memory>

// A raster layer opened for its display colours: the picture loader's view
// of the PNG and TIFF layers, read at full resolution in the layer's own
// default colour mode.
class RasterPicture final : public PictureLayer {
public:
    explicit RasterPicture(std::unique_ptr<LayerRaster> layer) : m_layer(std::move(layer)) {}

    bool Open(const char* path) override;
    int GetWidth() const override { return m_open ? m_layer->width : 0; }
    int GetHeight() const override { return m_open ? m_layer->height : 0; }
    bool GetPixelColor(int x, int y, uint32_t& colour) override;

private:
    std::unique_ptr<LayerRaster> m_layer;
    bool m_open = false;
};

// Gives the picture loader its ".png" and ".tif" makers.
void RegisterPictureMakers();
