#pragma once

#include "foundation/Point.h"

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

} // namespace UnitTest
