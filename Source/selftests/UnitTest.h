#pragma once

// Checks of the program's own foundations. Each builds its objects, drives
// the real operations and compares with fixed values; true when every step
// gave what it should. The checks that touch disk work inside dataRoot (a
// folder path ending in "/") and leave nothing there.
namespace UnitTest {

bool ArrayTest();
bool StringTest();
bool DateTimeTest();
bool BasicGridTest();
bool FileTest(const char* dataRoot);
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
