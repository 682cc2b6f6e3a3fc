#include "raster/RasterJpeg.h"

#include "layers/LayerType.h"

RasterJpeg::RasterJpeg()
{
    type = TypeRasterJpg;
    geomType = kLayerGeomRaster;
}

bool RasterJpeg::Open()
{
    // Blocks of an earlier file must not answer for this one.
    ReleaseBlocks();
    const char* path = Source.GetText();
    if (!path || !*path || !decoder.Open(path))
        return false;
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    bandCount = decoder.GetBandCount();
    bitsPerSample = 8;
    dataType = RasterTypeByte;
    if (geoX[0] == 0 && geoX[1] == 0 && !LoadWorldFile("jgw") && width != 0 && height != 0)
        SetWorld(1, 0, 0, 0, -1, height);
    return FinishOpen();
}

const char* RasterJpeg::RefusalReason() const
{
    return decoder.IsOpen() ? nullptr : decoder.GetError();
}

bool RasterJpeg::LoadBlock(RasterBlock* block)
{
    if (!block || block->owner != this || !decoder.IsOpen())
        return false;
    JpegBlockRequest request;
    request.level = block->level;
    request.originX = block->originX;
    request.originY = block->originY;
    request.endX = block->endX;
    request.endY = block->endY;
    request.data = block->data.GetData();
    request.dataSize = static_cast<size_t>(block->data.GetCount());
    request.stride = block->stride;
    request.colorMode = ColorMode.GetInt();
    request.blue = Blue.GetInt();
    request.green = Green.GetInt();
    request.red = Red.GetInt();
    request.input1 = InputChannel1.GetInt();
    request.input2 = InputChannel2.GetInt();
    return decoder.LoadBlock(request);
}
