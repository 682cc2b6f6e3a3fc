#pragma once

#include "foundation/Array.h"
#include "foundation/Histogram.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "layers/Layer.h"
#include "layers/RasterGeoreference.h"
#include "raster/RasterBlock.h"
#include "raster/TerrainCell.h"

#include <cstdint>

class File;
class Geometry;
class LayerClass;
struct Point;

// One channel of an area's statistics: counts, sums and the histogram.
using ChannelInfo = Histogram;

// Marks in mask which of the n samples of segment a-b (sample k centred at
// (k + 0.5) / n of the way) lie inside area by the even-odd rule. An edge
// counts when exactly one of its ends lies strictly on the left of a-b, so a
// segment through a vertex keeps inside and outside. False, mask untouched,
// when nothing crosses.
bool ScanLineMask(const Geometry& area, const Point& a, const Point& b, int n, uint8_t* mask);

// Display and statistics record of one channel slot: the range the user
// stretches over and the 256-entry table that turns an 8-bit sample into a
// display intensity.
struct RasterChannel {
    RasterChannel();

    // lut from displayMin..displayMax; an empty range is widened by one.
    void BuildLinearStretch();
    // Histogram equalisation onto a flat target; gammaPercent 0 skips the
    // gamma step.
    void BuildEqualizeStretch(int gammaPercent);

    int32_t count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    double sumSquares = 0;
    uint8_t lut[256];
    int32_t histogram[256];
    int32_t lo = 0;
    int32_t hi = 255;
    float minF = 0;
    float maxF = 255;
    double displayMin = 0;
    double displayMax = 255;
};

// Channel slots: the role of a band in the display.
enum RasterSlot : int { SlotBlue = 0, SlotGreen = 1, SlotRed = 2, SlotAlpha = 3, SlotInput1 = 4, SlotInput2 = 5 };

// Raster sample type codes shared by every format.
enum RasterDataType : int32_t {
    RasterTypeOther = 0,
    RasterTypeBit = 1,
    RasterTypeNibble = 2,
    RasterTypeByte = 3,
    RasterTypeInt16 = 4,
    RasterTypeUInt16 = 5,
    RasterTypeInt32 = 6,
    RasterTypeUInt32 = 7,
    RasterTypeFloat32 = 8,
    RasterTypeFloat64 = 9,
};

// A georeferenced image made of bands; the base of every raster format and
// online raster layer. Formats replace Open (and LoadBlock); everything they
// share, the display properties and the georeference, lives here.
class LayerRaster : public Layer, public RasterGeoreference {
public:
    LayerRaster();
    ~LayerRaster() override;

    LayerClass* GetClass(int index) override;
    // The common keys, then "Begin Class" blocks up to "End Raster".
    bool ReadBlock(File* file, String* line, int mode) override;
    // Opens the layer when it is available here. A file that is there but
    // refused keeps its layer in the project, unshown, and its reason is
    // the newest message; false for a file that is not there.
    bool OpenData(int mode) override;
    bool SaveProject(File* file, int indent, int mode) override;
    bool Reload() override { return Reopen(); }

    // Reads the header of Source; a layer without a format never opens.
    virtual bool Open() { return false; }
    virtual bool Reopen();
    // Why the last Open refused the file, for formats that do not report it
    // themselves; null when there is nothing to say.
    virtual const char* RefusalReason() const { return nullptr; }

    // The step every format's Open ends with: band ranges, default display,
    // stretch tables, world values, line buffer. Runs once per object except
    // that the line buffer follows every call, so a file replaced on disk
    // cannot overflow a buffer sized for the old one.
    bool FinishOpen();
    void SetBlockSize(int shiftX, int shiftY);

    // Affine georeference with C, F at the outer corner of the top-left
    // pixel; sets the inverse, the bound, the pixel sizes and reliefGain.
    void SetWorld(double a, double b, double c, double d, double e, double f) override;
    // The bilinear form mapping the image corners (0, height), (width,
    // height), (width, 0), (0, 0) onto the four map points; false when a
    // system is singular (coinciding corners).
    bool SetCornerPoints(const double bottomLeft[2], const double bottomRight[2], const double topRight[2],
        const double topLeft[2]);
    // Pixel (col, row) to map when inverse is false, map to pixel otherwise.
    void TransformPoint(double* point, bool inverse) const override;
    // Shift for one valid control point, similarity for two, affine for
    // three; a redraw follows a fit. Degenerate points change nothing.
    void FitWorldToPoints() override;
    // The transform and the World_ values from WorldOrig, given in grid
    // GridOrig, brought into the map's grid.
    void ReprojectWorld();

    RasterControlPoint* GetControlPoints() override { return controlPoints; }
    bool IsCheckPointMode() const override { return checkPointMode; }
    void SetCheckPointMode(bool on) override { checkPointMode = on; }
    RasterControlPoint& GetCheckPoint() override { return checkPoint; }

    // The metadata text of the layer into metadataText. The common text is
    // the display part's; formats with a header file append it.
    virtual bool BuildMetadata();

    // Chain cuts of the online raster layers: the tile layer hangs its own
    // properties off PseudoPalette, the WMS layer off TranColor, so the
    // properties after those are neither shown nor read nor written.
    void ChainAfterPalette(Property* first) { PseudoPalette.next = first; }
    void ChainAfterTranColor(Property* first) { TranColor.next = first; }

    // Reads six lines beside the image (extension after its last "."),
    // matched by exact case first, then ignoring case. False, the transform
    // unchanged, when missing, short or holding a value that is not finite.
    bool LoadWorldFile(const char* extension);
    // The same for the world file at path, wherever it lies.
    bool LoadWorldFileAt(const char* path);
    // Writes the transform beside the image (CR LF, no BOM) through a temporary
    // file; an empty extension takes the layer type's own.
    bool SaveWorldFile(const char* extension, bool updateProperties) override;
    // The path of Source with its extension replaced; empty when too long.
    String CompanionPath(const char* extension) const;

    // Takes a cache slot for the block holding full-resolution pixel (x, y)
    // at level; its samples are not filled. Null outside the image.
    RasterBlock* AddBlock(int x, int y, int level);
    // Fills a block; this raw reader serves band-interleaved-by-line files.
    // Multi-byte samples of big-endian files are brought to host order.
    virtual bool LoadBlock(RasterBlock* block);
    // The block of (x, y) at level, loaded when needed; null on failure.
    RasterBlock* FindBlock(int x, int y, int level);
    // First sample of pixel (x, y) at level 0; 0 outside or on failure.
    float GetPixelValue(int x, int y) override;
    // The heights around pixel (x, y) at level 0, its own given: a
    // neighbour's load may take the centre's cache slot.
    TerrainCell TerrainAt(int x, int y, float centre);
    bool GetPixelSize(int& columns, int& rows) const override
    {
        columns = width;
        rows = height;
        return width > 0 && height > 0;
    }
    // The samples of (x, y) at level, or what colour mode computes from
    // them: int32 for modes 1-4 of integer data, float otherwise.
    bool GetPixelValues(int x, int y, void* out, int level, int mode);
    // Samples per pixel of a block taken in the current colour mode.
    int SamplesPerPixel() const;
    // The band (0-based) of each sample of a block in the current colour
    // mode; the count, or 0 when a band lies outside the file.
    int BlockBands(int bands[4]) const;
    // Clears the owner of every cache slot of this layer.
    void ReleaseBlocks();

    // A companion file as named, else the one in its folder whose name
    // differs only in letter case; empty when there is none.
    static String FindCompanionFile(const char* path);
    // Formats a world in line order A, D, B, E, C, F with "%.12g" and ";".
    static String FormatWorld(const double values[6]);

    int32_t blockShiftX = 0;
    int32_t blockShiftY = 0;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t dataType = RasterTypeOther;
    String dataFile;
    int32_t bitsPerSample = 0;
    int32_t bandCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lineBytes = 0;
    Array<uint8_t> lineBuffer;
    int32_t headerOffset = 0;
    bool bigEndian = false;
    bool noPyramid = false;
    bool bilinear = false;
    double geoX[4] = {0, 0, 0, 0};
    double geoY[4] = {0, 0, 0, 0};
    double invCol[4] = {0, 0, 0, 0};
    double invRow[4] = {0, 0, 0, 0};
    double pixelWidth = 1.0;
    double pixelHeight = 1.0;
    float reliefGain = 1.0f;
    RasterControlPoint controlPoints[3];
    bool checkPointMode = false;
    RasterControlPoint checkPoint;
    int32_t worldGridId = 0;
    double noData = -9999;
    uint32_t palette[256];
    int32_t alphaBand = 3;
    RasterChannel channels[6];
    bool opened = false;
    String metadataText;
    Array<LayerClass*> classes;
    RasterBlock* lastBlock = nullptr;

    Property Source;
    Property ColorMode;
    Property Blue;
    Property BlueMin;
    Property BlueMax;
    Property Green;
    Property GreenMin;
    Property GreenMax;
    Property Red;
    Property RedMin;
    Property RedMax;
    Property InputChannel1;
    Property AlgMin;
    Property AlgMax;
    Property InputChannel2;
    Property Transparency;
    Property UseTranColor;
    Property TranColor;
    Property NoDataValue;
    Property PseudoPalette;
    Property World_A;
    Property World_E;
    Property World_B;
    Property World_D;
    Property World_C;
    Property World_F;
    Property WorldOrig;
    Property GridOrig;
    Property GridAct;
    Property AutoStretch;
    Property StretchMode;

    void CopyWorldToProperties();

    // ---- Display: pixel colours and stretch (RasterDisplay.cpp) ----
    // The display colour (0xAARRGGBB) of full-resolution pixel (x, y) read at
    // level in colour mode; RGB and GRN keep the alpha byte of out. False,
    // out untouched, when the pixel cannot be read.
    bool GetPixelColor(int x, int y, uint32_t* out, int level, int mode);
    // Whether pixel (x, y) at level holds the No Data value in every sample
    // mode colours it from (the first three for the colour modes, else the
    // first); false when it cannot be read.
    bool IsNoDataPixel(int x, int y, int level, int mode);
    // Whether any sample of this data type can equal the No Data value.
    bool NoDataCanMatch() const;
    // The colours GetPixelColor gives of count pixels of full-resolution
    // row y from column x, each into its own slot of out; a block is looked
    // up once per run of pixels it holds. Pixels that cannot be read keep
    // their slot; false when any could not.
    bool GetRowColors(int x, int y, int count, uint32_t* out, int level, int mode);
    // Blue, green, red blended from the four pixels around (x, y), given in
    // pixel units with centres at +0.5; edges replicate. The success of the
    // read of the upper-left pixel.
    bool SampleBilinearRgb(double x, double y, uint8_t out[3]);
    // Samples statsWindow at statsLevel into the channel statistics, then
    // sets slots 0, 1, 2 and 4 by StretchMode and writes their ranges back
    // into the min/max properties.
    void ComputeStretch();

    // First column, first row, last column, last row; both columns 0 means
    // the whole raster.
    int32_t statsWindow[4] = {0, 0, 0, 0};
    int32_t statsLevel = 0;

    // Resamples the raster into the canvas through the view it is lent, at
    // a pyramid level per screen row (RasterDraw.cpp). Always 1.
    int Draw(Canvas* canvas) override;
    // The name, then a swatch and label per legend class, from (x, *y) down
    // while a line fits above yLimit (RasterInfo.cpp).
    int DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width) override;
    // The values of the pixel under a query point as text; the hit carries
    // the column as record and the row as marker (RasterInfo.cpp).
    bool GetInfo(Geometry* query, Array<InfoHit>* hits, double scale, int maxHits, bool geographic) override;

    // Statistics and histograms of the displayed values of the pixels whose
    // centres lie inside area, one entry per channel of the colour mode
    // (RasterInfo.cpp). False when area is not an area or out cannot grow.
    bool CalcAreaStatistics(Geometry* area, Array<ChannelInfo>* out);
    // ---- end of display ----

private:
    void FillPalette(int ramp);
    // Bound, pixel sizes and reliefGain from the current transform.
    void UpdateBoundAndScale();
    // The first sample of a pixel of block at level, converted by dataType.
    float SampleAt(const RasterBlock* block, int x, int y, int sample) const;
    int32_t IntSampleAt(const RasterBlock* block, int x, int y, int sample) const;
};

// A double as a float, out-of-range values saturating to the largest float
// (a plain conversion of those is undefined).
inline float NarrowToFloat(double v)
{
    constexpr double kMax = 3.4028234663852886e38;
    if (v > kMax)
        return kMax;
    if (v < -kMax)
        return -kMax;
    return static_cast<float>(v);
}

// The text WorldOrig holds until the layer is first opened.
inline constexpr const char* kWorldOrigUnset = "1.0;0.0;0.0;-1.0;0.0;0.0";
