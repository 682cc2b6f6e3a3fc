#include "app/AppTestPanels.h"

#include "app/AppTestPanelsButtons.h"
#include "editing/RecordEditor.h"
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "reports/PDF.h"
#include "selftests/UnitTest.h"
#include "ui/controls/Input.h"
#include "ui/widgets/MenuButtons.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/SmallContents.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

InputTestProperties::InputTestProperties()
{
    Header.DefineInt(ValueHeader, 0, "Header", "Header", "Input separator", &ColorInput);
    ColorInput.DefineInt(ValueColor, int(0xFF000080u), "ColorInput", "Color Input", "Testing color selection",
        &PaletteInput);
    PaletteInput.DefineInt(ValuePalette, 100, "PaletteInput", "Palette Input", "Testing palette selection",
        &BoolInput);
    BoolInput.DefineInt(ValueBool, 1, "BoolInput", "Bool Input", "Testing bool input", &IntInput);
    IntInput.DefineInt(ValueInt, 1234567890, "IntInput", "Integer Input", "Testing integer input", &EnumInput);
    EnumInput.DefineInt(ValueEnumByValue, 2, "EnumInput", "Enum Input", "Testing enum selection", &IconInput);
    EnumInput.AddEnumItem(1, "Point", "Point type geometry", 21, nullptr);
    EnumInput.AddEnumItem(2, "Line", "Line type geometry", 22, nullptr);
    EnumInput.AddEnumItem(3, "Area", "Area type geometry", 23, nullptr);
    EnumInput.AddEnumItem(4, "Multifeature", "Multifeature geometry", 24, nullptr);
    IconInput.DefineInt(ValueIcon, 1, "IconInput", "Icon Input", "Testing icon selection", &SymbolInput);
    SymbolInput.DefineInt(ValueSymbol, 1, "SymbolInput", "Symbol Input", "Testing symbol selection", &LineInput);
    LineInput.DefineInt(ValueLine, 1, "LineInput", "Line Input", "Testing line selection", &FillInput);
    FillInput.DefineInt(ValueFill, 1, "FillInput", "Fill Input", "Testing fill selection", &RangeInput);
    RangeInput.DefineReal(ValueRange, 30.0, "RangeInput", "Range Input", "Testing range input", &RealInput);
    RangeInput.minimum = 20.0;
    RangeInput.maximum = 80.0;
    RangeInput.step = 5.0;
    RealInput.DefineReal(ValueReal, 1.23456789, "RealInput", "Real Input", "Testing real input", &DateInput);
    // 31 May 2017, 09:03:55.815.
    DateInput.DefineReal(ValueDate, 63663267835.815, "DateInput", "Date Input", "Testing date input", &TimeInput);
    TimeInput.DefineReal(ValueTime, 63663267835.815, "TimeInput", "Time Input", "Testing time input", &StringInput);
    StringInput.DefineText(ValueString, "StringInput", "StringInput", "String Input", "Testing string input",
        &Document);
    Document.DefineText(ValueDocument, "photo01.jpg;doc01.pdf", "Document", "Document Input",
        "Testing document input", &PasswordInput);
    // An obvious dummy: the panel only shows how a password input looks.
    PasswordInput.DefineText(ValuePassword, "dummy-secret!", "PasswordInput", "Password Input",
        "Testing password input", nullptr);
}

namespace {

namespace U = UnitTest;

const UnitTestSuite kSuites[] = {
    {0, "General test", "Testing basic classes", "General unit test failed!",
        {U::ArrayCheck, U::StringCheck, U::DateTimeCheck, U::GeometryCheck, U::BasicGridCheck, U::ExpressionCheck}},
    {1, "File test", "Testing file operations", "File unit test failed!", {U::FolderCheck, -1}},
    {3, "Table test", "Testing data table operations", "Table unit test failed!", {U::TableCheck, -1}},
    {5, "Map+Tab test", "Testing map+tab layer format", "Map+Tab unit test failed!", {U::MapTabCheck, -1}},
    {6, "Shp+Dbf test", "Testing shp+dbf layer format", "Shp+Dbf unit test failed!", {U::ShpDbfCheck, -1}},
    {7, "Mif+Mid test", "Testing mif+mid layer format", "Mif+Mid unit test failed!", {U::MifMidCheck, -1}},
    {8, "Dxf test", "Testing dxf layer format", "Dxf unit test failed!", {U::DxfCheck, -1}},
    {9, "Txt test", "Testing text layer format", "Txt unit test failed!", {U::TextCheck, -1}},
    {10, "Crd test", "Testing crd layer format", "Crd unit test failed!", {U::CrdCheck, -1}},
    {11, "Bna test", "Testing bna layer format", "Bna unit test failed!", {U::BnaCheck, -1}},
    {12, "Png test", "Testing png layer format", "Png unit test failed!", {U::PngCheck, -1}},
    {13, "Pdf test", "Testing pdf writing", "Pdf unit test failed!", {U::PdfCheck, -1}},
    {14, "JpegEncoder test", "Testing JpegEncoder", "JpegEncoder unit test failed!", {U::JpegEncoderCheck, -1}},
    {15, "Google Drive test", "Testing Google Drive", "Google Drive unit test failed!", {U::GoogleDriveCheck, -1}},
    {16, "Dropbox test", "Testing Dropbox", "Dropbox unit test failed!", {U::DropboxCheck, -1}},
};

// A private folder below the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "ravolin-save-test-XXXXXX").string();
        if (!ec && mkdtemp(pattern.data()))
            path = pattern + "/";
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            DeletePath(path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path;
};

Grid* MapGrid(App* app)
{
    return app && app->map ? app->map->GetGrid() : nullptr;
}

bool SaveSampleCopy(App* app, int sample)
{
    if (!app)
        return false;
    ScratchFolder scratch;
    if (scratch.path.empty())
        return false;
    std::unique_ptr<LayerVector> layer =
        UnitTest::OpenSampleCopy(AppFolder().GetText(), sample, scratch.path.c_str(), MapGrid(app));
    return ChangeAndSaveFirstRecord(layer.get());
}

} // namespace

const UnitTestSuite* UnitTestSuites(int& count)
{
    count = int(sizeof kSuites / sizeof kSuites[0]);
    return kSuites;
}

const UnitTestSuite* FindUnitTestSuite(int number)
{
    for (const UnitTestSuite& s : kSuites)
        if (s.number == number)
            return &s;
    return nullptr;
}

bool ChangeAndSaveFirstRecord(Layer* layer)
{
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector)
        return false;
    Record record;
    if (!vector->table.Populate(record) || !vector->table.GetRecord(0, record, false, nullptr))
        return false;
    if (record.GetCount() >= 2) {
        Property& cell = record.values[1];
        switch (cell.GetKind()) {
        case ValueKind::Integer:
            cell.SetInt(1985);
            break;
        case ValueKind::Real:
            cell.SetReal(1985.0);
            break;
        case ValueKind::Text:
            cell.SetText("1985");
            break;
        }
    }
    vector->table.UpdateRecord(0, record, WriteUser, false);
    return vector->Save(nullptr);
}

bool App::OpenUnitTestPanel()
{
    CallTrace trace("App::OpenUnitTestPanel");
    if (!leftPanel)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "UnitTestPanel", 100);
    panel->AddButton(new CloseButton, 27, "Unit tests", 1, "Run unit tests", 0, nullptr, 0, 1);
    Panel* list = panel->AddPanel(new Panel, 0, "UnitTestList", 100, true, false, false);
    for (const UnitTestSuite& s : kSuites) {
        auto* button = new UnitTestButton;
        button->app = this;
        list->AddButton(button, 9, s.name, 1, s.second, s.number, nullptr, 0, 1);
    }
    return leftPanel->Open(panel, 0, 0, 0, 0, 0);
}

bool App::UnitTestButton::Click(int, int)
{
    const UnitTestSuite* suite = FindUnitTestSuite(value);
    if (!suite || !app)
        return true;
    bool passed = true;
    const String workDir = SettingsData::CopyText(SettingsData::Get().app.workDir);
    UnitTest::CheckContext context;
    context.dataRoot = DataRoot().GetText();
    context.workDir = workDir.GetText();
    context.grid = MapGrid(app);
    const String driveFolder = SettingsData::CopyText(SettingsData::Get().app.DriveTestFolder);
    context.driveTestFolder = driveFolder.GetText();
    context.host = app->leftPanel;
    // The encoder test reads the main map view's rendered pixels.
    if (MapView* view = app->GetMapView()) {
        context.pixels = reinterpret_cast<const uint32_t*>(view->OwnCanvas().pixels);
        if (view->OwnCanvas().stride == 4 * view->OwnCanvas().width) {
            context.width = view->OwnCanvas().width;
            context.height = view->OwnCanvas().height;
        }
    }
    for (int test : suite->tests) {
        if (test < 0)
            break;
        // A check that does not exist here has not passed.
        if (UnitTest::RunCheck(test, context) != 1) {
            passed = false;
            break;
        }
    }
    if (passed)
        LogMessage(LogInformation, "Succeeded!", suite->name);
    else
        LogMessage(LogError, suite->failure, "");
    return true;
}

bool App::InputTestButton::Click(int, int)
{
    if (!app || !app->leftPanel)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "", 100);
    panel->AddButton(new CloseButton, 27, "Input test", 1, "Testing all available inputs", 0, nullptr, 0, 1);
    Panel* outer = panel->AddPanel(new Panel, 0, "", 100, true, false, false);
    Panel* inputs = outer->AddPanel(new Panel, 0, "InputTestPanel", 100, true, false, false);
    for (Property* p = app->inputTestProperties.Head(); p; p = p->next)
        if (!inputs->AddInput(new Input, 0, 1, p, true, false))
            break;
    return app->leftPanel->Open(panel, 0, 0, 0, 0, 0);
}

bool App::OpenTestPanel()
{
    CallTrace trace("App::OpenTestPanel");
    if (!leftPanel)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "Test panel", 100);
    panel->AddButton(new CloseButton, 27, "Test", 1, "", 0, nullptr, 0, 1);
    panel->AddButton(new PanelOpenButton, 41, "Modal teszt", 1, "", 0, nullptr, 0, 1);
    panel->AddButton(new PanelOpenButton, 41, "Normal teszt", 1, "", 1, nullptr, 0, 1);
    auto* general = new GeneralTestButton;
    general->app = this;
    panel->AddButton(general, 12, "GTB", 1, "", 1, nullptr, 0, 1);
    panel->Add(new RateContent, 70, "Rate1", 1);
    auto* input = new InputTestButton;
    input->app = this;
    panel->AddButton(input, 9, "Input test", 1, "Open input test panel", 0, nullptr, 0, 1);

    auto accordion = [panel](const char* name, const char* header, int icon, const char* second, int size) {
        auto* acc = new AccordionPanel;
        panel->Add(acc, 0, name, 1);
        acc->header->SetIdentity(icon, header, 1);
        acc->header->detailText.Set(second);
        acc->maximumSize = size;
        return acc;
    };
    AccordionPanel* first = accordion("AccPanelTest1", "HeaderLabel 1", 0, "", 9);
    for (Property* p = &inputTestProperties.IconInput; p; p = p->next)
        if (!first->subPanel->AddInput(new Input, 0, 1, p, true, false))
            break;
    AccordionPanel* second = accordion("AccPanelTest2", "HeaderLabel 2", 77, "Icon es Desc is lehet", 5);
    Panel* items = second->subPanel->AddPanel(new Panel, 0, "accItem", 100, true, false, false);
    for (int icon = 1; icon <= 10; ++icon)
        items->AddButton(new Button, icon, "Button", 1, "", 0, nullptr, 0, 1);
    AccordionPanel* third = accordion("AccPanelTest3", "HeaderLabel 3", 0, "", 9);
    const struct {
        int icon;
        const char* name;
    } contents[] = {{1, "Content 1"}, {15, "Content 2"}, {16, "Content 3"}};
    for (const auto& c : contents) {
        auto* row = static_cast<Content*>(third->Add(new Content, c.icon, c.name, 1));
        row->secondIcon = 28;
    }

    auto add = [this, panel](auto* button, const char* name, const char* second) {
        button->app = this;
        panel->AddButton(button, button->id ? button->id : 39, name, 1, second, 0, nullptr, 0, 1);
    };
    auto* record = new TestRecordButton;
    record->id = 26;
    add(record, "Open Record", "Open record test");
    add(new MapTabLoadButton, "Map+Tab loading test", "Map+Tab layer loading test");
    add(new MapTabSaveButton, "Map+Tab saving test", "Map+Tab layer saving test");
    add(new ShpDbfLoadButton, "Shp+Dbf loading test", "Shp+Dbf layer loading test");
    add(new DxfLoadButton, "Dxf loading test", "Dxf layer loading test");
    add(new DxfSaveButton, "Dxf saving test", "Dxf layer saving test");
    add(new MifMidLoadButton, "Mif+Mid loading test", "Mif+Mid layer loading test");
    add(new TextLoadButton, "Text loading test", "Text layer loading test");
    panel->Add(new TestControl, 0, "Test", 100);
    return leftPanel->Open(panel, 0, 0, 0, 0, 0);
}

bool App::GeneralTestButton::Click(int, int)
{
    if (app)
        app->SaveToolDef();
    name.Set(captionState ? "Stopped" : "Reading");
    captionState = !captionState;
    return true;
}

bool App::TestRecordButton::Click(int, int)
{
    if (!app)
        return false;
    Layer* first = app->map ? app->map->GetAt(0) : nullptr;
    return Editing::OpenRecord(first, 0);
}

bool App::MapTabSaveButton::Click(int, int)
{
    return SaveSampleCopy(app, UnitTest::SampleMapTab);
}

bool App::DxfSaveButton::Click(int, int)
{
    return SaveSampleCopy(app, UnitTest::SampleDxf);
}

// The loaders show only what the load itself reports.
bool App::MapTabLoadButton::Click(int, int)
{
    UnitTest::LoadMapTabSample(AppFolder().GetText());
    return true;
}

bool App::ShpDbfLoadButton::Click(int, int)
{
    UnitTest::LoadShpDbfSample(AppFolder().GetText());
    return true;
}

bool App::DxfLoadButton::Click(int, int)
{
    UnitTest::LoadDxfSample(AppFolder().GetText());
    return true;
}

bool App::MifMidLoadButton::Click(int, int)
{
    UnitTest::LoadMifMidSample(AppFolder().GetText(), MapGrid(app));
    return true;
}

bool App::TextLoadButton::Click(int, int)
{
    UnitTest::LoadTextSample(AppFolder().GetText());
    return true;
}
