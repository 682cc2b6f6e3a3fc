#pragma once
// A grey baseline JPEG of w x h pixels written to a file or memory.

#include "foundation/File.h"
#include "raster/JpegWriter.h"

#include <gtest/gtest.h>

#include <vector>

inline void WriteGreyJpeg(File& sink, int w, int h)
{
    JpegWriter::InitColorTables();
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 120);
    JpegWriter writer;
    writer.sink = &sink;
    writer.width = uint16_t(w);
    writer.height = uint16_t(h);
    writer.stride = w * 4;
    writer.pixels = pixels.data();
    writer.quality = 80;
    ASSERT_TRUE(writer.Encode());
}
