#include "selftests/UnitTest.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "raster/JpegWriter.h"
#include "raster/RasterPng.h"
#include "reports/PDF.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// 64 x 64 RGB: red, green, blue and black squares, each labelled.
const uint8_t kPicture[] = {
#include "selftests/CheckPicture.inc"
};

// The picture's display colours at level 0 in three-band mode, summed per
// byte of each colour in memory order.
constexpr int64_t kPictureSums[3] = {328950, 324870, 334560};

std::string RandomName(const char* folder, const char* extension)
{
    std::string path(folder ? folder : "");
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 10; ++i)
        path += kLetters[Random(62)];
    return path + extension;
}

bool WriteWhole(const std::string& path, const void* bytes, int length)
{
    File file;
    if (!file.Open(path.c_str(), File::kWrite, 1209))
        return false;
    const bool written = file.WriteExact(bytes, length);
    return file.Close() && written;
}

} // namespace

namespace UnitTest {

bool PictureSums(const char* workDir, int64_t sums[3])
{
    if (!workDir || !*workDir)
        return false;
    const std::string path = RandomName(workDir, ".png");
    if (!WriteWhole(path, kPicture, int(sizeof kPicture)) || GetFileSize(path.c_str()) != int64_t(sizeof kPicture)) {
        DeletePath(path.c_str());
        return false;
    }
    RasterPng layer;
    layer.Name.SetText("PNG test");
    layer.Source.SetText(path.c_str());
    const bool opened = layer.Open();
    // The layer keeps the decoded picture; the file is not needed again.
    DeletePath(path.c_str());
    if (!opened)
        return false;
    sums[0] = sums[1] = sums[2] = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) {
            uint32_t colour = 0;
            if (!layer.GetPixelColor(x, y, &colour, 0, 2))
                return false;
            uint8_t bytes[4];
            std::memcpy(bytes, &colour, 4);
            for (int k = 0; k < 3; ++k)
                sums[k] += bytes[k];
        }
    return true;
}

bool PngTest(const char* workDir)
{
    int64_t sums[3];
    return PictureSums(workDir, sums) && sums[0] == kPictureSums[0] && sums[1] == kPictureSums[1]
        && sums[2] == kPictureSums[2];
}

const uint8_t* CheckPicture(int* length)
{
    *length = int(sizeof kPicture);
    return kPicture;
}

bool PdfTest(const char* workDir)
{
    const bool written = PDF::WriteExamples();
    const std::string folder(workDir ? workDir : "");
    for (int i = 0; i < 3; ++i)
    {
        const std::string path = folder + "example-" + std::to_string(i) + ".pdf";
        KeepCopy(path.c_str());
        DeletePath(path.c_str());
    }
    return written;
}

bool JpegEncoderTest(const uint32_t* pixels, int width, int height, const char* workDir)
{
    if (!pixels || width < 4 || height < 4 || width > 65535 || height > 65535 || !workDir || !*workDir)
        return false;
    JpegWriter::InitColorTables();
    MemFile bytes;
    JpegWriter writer;
    writer.sink = &bytes;
    writer.pixels = reinterpret_cast<const uint8_t*>(pixels);
    writer.width = uint16_t(width);
    writer.height = uint16_t(height);
    writer.stride = 4 * width;
    writer.quality = 80;
    if (!writer.Encode())
        return false;
    const std::string path = RandomName(workDir, ".jpg");
    const bool written = WriteWhole(path, bytes.GetBytes().GetData(), bytes.GetSize());
    bytes.Close();
    KeepCopy(path.c_str());
    DeletePath(path.c_str());
    return written;
}

} // namespace UnitTest
