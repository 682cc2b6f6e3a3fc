#include "selftests/UnitTest.h"

#include "foundation/WholeFileSave.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct StartupCheck {
    const char* title;
    const char* text;
};
const StartupCheck kStartupChecks[] = {
    {"Array Test", "Array test failed"},
    {"String Test", "String test failed"},
    {"DateTime Test", "DateTime test failed"},
    {"Basic grid Test", "Basic grid test failed"},
    {"File Test", "File test failed"},
    {"Palette Test", "Palette test failed"},
    {"Table Test", "Table test failed"},
};
constexpr int kStartupCount = int(sizeof kStartupChecks / sizeof kStartupChecks[0]);

} // namespace

namespace UnitTest {

int RunStartupChecks(const char* dataRoot)
{
    for (int i = 0; i < kStartupCount; ++i) {
        bool passed = false;
        switch (i) {
        case 0: passed = ArrayTest(); break;
        case 1: passed = StringTest(); break;
        case 2: passed = DateTimeTest(); break;
        case 3: passed = BasicGridTest(); break;
        case 4: passed = FileTest(dataRoot); break;
        case 5: passed = PaletteTest(); break;
        default: passed = TableTest(); break;
        }
        if (!passed)
            return i;
    }
    return -1;
}

const char* StartupCheckTitle(int index)
{
    return index >= 0 && index < kStartupCount ? kStartupChecks[index].title : nullptr;
}

const char* StartupCheckText(int index)
{
    return index >= 0 && index < kStartupCount ? kStartupChecks[index].text : nullptr;
}

int RunCheck(int check, const char* dataRoot)
{
    switch (check) {
    case ArrayCheck: return ArrayTest() ? 1 : 0;
    case StringCheck: return StringTest() ? 1 : 0;
    case DateTimeCheck: return DateTimeTest() ? 1 : 0;
    case GeometryCheck: return GeometryTest() ? 1 : 0;
    case BasicGridCheck: return BasicGridTest() ? 1 : 0;
    case ExpressionCheck: return ExpressionTest() ? 1 : 0;
    case FolderCheck: return FolderTest(dataRoot) ? 1 : 0;
    case TableCheck: return TableTest() ? 1 : 0;
    default: return -1;
    }
}

} // namespace UnitTest

namespace {

std::string copyFolder;

} // namespace

namespace UnitTest {

void SetCopyFolder(const char* folder)
{
    copyFolder = folder ? folder : "";
}

void KeepCopy(const char* path)
{
    // The window tests ask the running program for copies through the
    // environment.
    static const char* fromEnvironment = std::getenv("RAVOLIN_SELFTEST_COPIES");
    const std::string folder = !copyFolder.empty() ? copyFolder : fromEnvironment ? fromEnvironment : "";
    if (folder.empty() || !path)
        return;
    std::error_code ec;
    std::ifstream from(path, std::ios::binary);
    if (!std::filesystem::is_regular_file(path, ec) || !from)
        return;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
    // Whole or not at all: a watcher never sees half a copy.
    WholeFileOptions options;
    options.tempSuffix = ".part";
    const std::string to = (std::filesystem::path(folder) / std::filesystem::path(path).filename()).string();
    SaveWholeFile(to.c_str(), bytes.data(), bytes.size(), options);
}

int RunCheck(int check, const CheckContext& c)
{
    switch (check) {
    case MapTabCheck: return MapTabTest(c.dataRoot) ? 1 : 0;
    case ShpDbfCheck: return ShpDbfTest(c.dataRoot) ? 1 : 0;
    case MifMidCheck: return MifMidTest(c.dataRoot, c.grid) ? 1 : 0;
    case DxfCheck: return DxfTest(c.dataRoot) ? 1 : 0;
    case TextCheck: return TextTest(c.dataRoot) ? 1 : 0;
    case CrdCheck: return CrdTest(c.dataRoot) ? 1 : 0;
    case BnaCheck: return BnaTest(c.dataRoot) ? 1 : 0;
    case PngCheck: return PngTest(c.workDir) ? 1 : 0;
    case PdfCheck: return PdfTest(c.workDir) ? 1 : 0;
    case JpegEncoderCheck: return JpegEncoderTest(c.pixels, c.width, c.height, c.workDir) ? 1 : 0;
    case GoogleDriveCheck: return GoogleDriveTest(c.workDir, c.driveTestFolder, c.host) ? 1 : 0;
    case DropboxCheck: return DropboxTest(c.workDir, c.host) ? 1 : 0;
    default: return RunCheck(check, c.dataRoot);
    }
}

} // namespace UnitTest
