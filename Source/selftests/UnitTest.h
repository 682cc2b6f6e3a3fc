#pragma once

#include "foundation/Point.h"

#include <cstdint>
#include <memory>
#include <string>

class Grid;
class LayerVector;
class Panel;

// Checks of the program's own foundations. Each builds its objects, drives
// the real operations and compares with fixed values; true when every step
// gave what it should. The checks that touch disk work inside dataRoot (a
// folder path ending in "/") and leave nothing there.
namespace UnitTest {

bool ArrayTest();
bool StringTest();
bool DateTimeTest();
bool BasicGridTest();
// The Basic grid check's cases: a system given by its parameters and a
// WGS84 point (longitude, latitude, height) taken into it and back.
struct GridCase {
    int type;
    double a, inverseFlattening;
    double shift[7]; // dX, dY, dZ m; rX, rY, rZ arc seconds; scale ppm
    double lon0, lat0, lat1, lat2, k0, falseEasting, falseNorthing;
    Point point;
    bool checked; // the round trip must come back within 0.01
};
const GridCase* BasicGridCases(int* count);
// The case's point taken from WGS84 into its system.
bool ProjectGridCase(const GridCase& c, Point& out);
bool FileTest(const char* dataRoot);
// The File check's text files: label, a line end and kCodePageText (UTF-8
// here) written in codePage (1209 UTF-8, 1250 Windows-1250, 1200 UTF-16LE).
extern const char* const kCodePageText;
bool WriteCodePageFile(const char* path, int codePage, const char* label);
bool PaletteTest();
bool TableTest();
bool GeometryTest();
bool FolderTest(const char* dataRoot);
bool ExpressionTest();

// The start-up chain: Array, String, DateTime, Basic grid, File, Palette and
// Table in this order, stopping at the first failure. The index of the
// failed check, -1 when all passed.
int RunStartupChecks(const char* dataRoot);
// Warning title and text of the chain's check at index (null outside).
const char* StartupCheckTitle(int index);
const char* StartupCheckText(int index);

// The checks the unit-test panel runs by number.
enum Check {
    ArrayCheck,
    StringCheck,
    DateTimeCheck,
    GeometryCheck,
    BasicGridCheck,
    ExpressionCheck,
    FolderCheck,
    TableCheck,
    MapTabCheck,
    ShpDbfCheck,
    MifMidCheck,
    DxfCheck,
    TextCheck,
    CrdCheck,
    BnaCheck,
    PngCheck,
    PdfCheck,
    JpegEncoderCheck,
    GoogleDriveCheck,
    DropboxCheck,
    CheckCount,
};
// 1 passed, 0 failed, -1 when the check is not available in this build.
int RunCheck(int check, const char* dataRoot);

// What the checks that reach beyond the foundations take from the shell.
struct CheckContext {
    const char* dataRoot = nullptr; // ends with "/"
    const char* workDir = nullptr; // the working folder, ends with "/"
    Grid* grid = nullptr; // the map's grid, for Mif+Mid
    const uint32_t* pixels = nullptr; // the main map view's image
    int width = 0, height = 0;
    const char* driveTestFolder = nullptr; // the Google Drive folder identifier
    Panel* host = nullptr; // where a drive's authorisation panel opens
};
int RunCheck(int check, const CheckContext& context);

// Save-and-load round trips of one vector format each: 100 records written
// into dataRoot, read back and compared, then one added, one changed and one
// deleted, saved, read and compared again. Every file of the run goes at
// the end, whatever happened.
bool MapTabTest(const char* dataRoot);
bool ShpDbfTest(const char* dataRoot);
bool DxfTest(const char* dataRoot);
bool MifMidTest(const char* dataRoot, Grid* grid);
bool TextTest(const char* dataRoot);
bool CrdTest(const char* dataRoot);
bool BnaTest(const char* dataRoot);
// Ten characters of A-Z, a-z and 0-9 drawn by Random.
std::string RandomStem();
// Deletes every entry of folder whose name starts with stem (a copy goes to
// the copy folder first, when one is set).
void RemoveStemFiles(const char* folder, const std::string& stem);
// Where the checks copy the files they write before deleting them; empty
// (the default) keeps no copies. For tests that read the files elsewhere.
void SetCopyFolder(const char* folder);
void KeepCopy(const char* path);

// The sample loaders: open the sample shipped in the program folder and
// drop it. The record count read, -1 when the load failed (it has then
// shown its own message).
int LoadMapTabSample(const char* programFolder);
int LoadShpDbfSample(const char* programFolder);
int LoadDxfSample(const char* programFolder);
int LoadMifMidSample(const char* programFolder, Grid* grid);
int LoadTextSample(const char* programFolder);
// The sample's files copied from the program folder into folder and the
// copy loaded apart from any map; null when the sample is missing or does
// not load.
enum SampleLayer { SampleMapTab, SampleShpDbf, SampleDxf, SampleMifMid, SampleText };
std::unique_ptr<LayerVector> OpenSampleCopy(const char* programFolder, int sample, const char* folder, Grid* grid);

// The carried PNG picture written into workDir, opened as a raster layer
// (the file deleted at once) and its display colours summed per byte.
bool PngTest(const char* workDir);
bool PictureSums(const char* workDir, int64_t sums[3]);
const uint8_t* CheckPicture(int* length);
// The report writer's three example documents, deleted afterwards.
bool PdfTest(const char* workDir);
// The sample layer (workDir + "SampleProject/osm_places_free.map" with its
// ".tab") uploaded to the drive through the relay, listed, downloaded as a
// pack twice (by its ".map" and by its ".tab") and the local copies
// deleted. When the drive asks for authorisation the check opens the
// drive's authorisation panel in host and passes when it opened.
bool GoogleDriveTest(const char* workDir, const char* folderId, Panel* host);
bool DropboxTest(const char* workDir, Panel* host);
// The map view's pixels (blue, green, red, unused) encoded as JPEG and
// written into workDir, then deleted; false for an image below 4 x 4.
bool JpegEncoderTest(const uint32_t* pixels, int width, int height, const char* workDir);

} // namespace UnitTest
