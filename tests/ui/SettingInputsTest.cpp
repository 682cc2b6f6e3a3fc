// Setting, password and export inputs; steppers, the channel panel and the
// class look editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ControlHarness.h"
#include "gfx/FontTestUtil.h"
#include "foundation/AppGlobals.h"
#include "foundation/Property.h"
#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "ui/widgets/Steppers.h"
#include "support/RecordingCore.h"

namespace {

constexpr int B = 64;

TEST(LangInput, LoadsTheChosenLanguageFileAndKeepsTheOldOneWhenMissing)
{
    const std::string saved = AppFolder().GetText();
    const std::string savedRoot = DataRoot().GetText();
    const std::string root = ::testing::TempDir() + "lang_root/";
    std::filesystem::create_directories(root);
    SetDataRoot(root.c_str());
    SetAppFolder((std::string(RAVOLIN_TEST_DATA) + "/ui/lang/").c_str());
    Property language;
    language.DefineInt(ValueEnumByValue, 1, "Language", "Language", nullptr, nullptr);
    language.AddEnumItem(0, "English", "English", 0, nullptr);
    language.AddEnumItem(1, "Magyar", "Magyar", 0, nullptr);
    language.AddEnumItem(2, "Missing", "Missing", 0, nullptr);
    LangInput input;
    input.property = &language;
    EXPECT_TRUE(input.Change());
    EXPECT_STREQ(Translation::Lookup("Size"), "Meret");
    struct stat info;
    ASSERT_EQ(stat((root + "Ravolin.settings").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::filesystem::remove(root + "Ravolin.settings");

    language.SetInt(2);
    EXPECT_FALSE(input.Change());
    EXPECT_STREQ(Translation::Lookup("Size"), "Meret");
    EXPECT_FALSE(std::filesystem::exists(root + "Ravolin.settings"));

    language.SetInt(0);
    Translation::Load("");
    SetAppFolder(saved.c_str());
    SetDataRoot(savedRoot.c_str());
}

TEST(PasswordInput, StoresTheSaltedDigestAndNullForAnEmptyEntry)
{
    Property text, number;
    text.DefineText(ValuePassword, "secret", "Pwd", "Password", nullptr, nullptr);
    PasswordInput input;
    input.property = &text;
    EXPECT_TRUE(input.Change());
    // md5("secret" + salt), written upper-case.
    EXPECT_STREQ(text.GetText(), "FA0DF8D3C16657A54AE44FE21B4BB318");
    text.SetText("secret");
    input.Change();
    EXPECT_STREQ(text.GetText(), "FA0DF8D3C16657A54AE44FE21B4BB318");
    text.SetText("");
    input.Change();
    EXPECT_STREQ(text.GetText(), "");

    number.DefineInt(ValueInt, 5, "Pin", "Pin", nullptr, nullptr);
    input.property = &number;
    number.SetInt(0);
    number.SetText("", false);
    EXPECT_TRUE(input.Change());
}

TEST(MapRenderInput, NullBecomesZeroAndProjectSavesWhenAsked)
{
    RecordingCore core;
    Property width;
    width.DefineInt(ValueInt, NoIntValue, "Width", "Width", nullptr, nullptr);
    MapRenderInput input;
    input.property = &width;
    input.nullAsZero = 1;
    input.saveProject = 1;
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(width.GetInt(), 0);
    EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> { 4 });
    input.saveProject = 0;
    input.Change();
    EXPECT_EQ(core.Count("ScheduleRedraw"), 2);
}

TEST(ExportInputs, ShowAndHideTheirSubPanels)
{
    HarnessRoot root(400, 400, B);
    Property format, current;
    format.DefineInt(ValueInt, 27, "Format", "Format", nullptr, nullptr);
    current.DefineInt(ValueBool, 1, "Current", "Current", nullptr, nullptr);
    ExportFormatInput* input
        = static_cast<ExportFormatInput*>(root.AddInput(new ExportFormatInput, 0, 1, &format, false, false));
    EXPECT_FALSE(input->Change()); // no sub panels yet
    Control* text = root.Add(new Panel, 0, "TextExportPanel", 1);
    Control* projection = root.Add(new Panel, 0, "ExportProjectionPanel", 1);
    struct Case {
        int code;
        bool textShown, projectionShown;
    } cases[] = { { 27, true, false }, { 26, true, false }, { 28, false, true }, { 24, false, false },
        { 3, false, true } };
    for (const Case& k : cases) {
        format.SetInt(k.code);
        EXPECT_TRUE(input->Change());
        EXPECT_EQ(!(text->flags & ControlFlag::Hidden), k.textShown) << k.code;
        EXPECT_EQ(!(projection->flags & ControlFlag::Hidden), k.projectionShown) << k.code;
    }
    CurrentProjectionInput* use = static_cast<CurrentProjectionInput*>(
        root.AddInput(new CurrentProjectionInput, 0, 1, &current, false, false));
    Control* chooser = root.Add(new Control, 0, "Chooser", 1);
    EXPECT_TRUE(use->Change());
    EXPECT_TRUE(chooser->flags & ControlFlag::Hidden);
    current.SetInt(0);
    use->Change();
    EXPECT_FALSE(chooser->flags & ControlFlag::Hidden);
}

TEST(PixelSizeInput, RescalesOnReleaseOnly)
{
    HarnessRoot root(400, 400, B);
    Property size;
    size.DefineReal(ValueRange, 100, "PixelSize", "Interface scale (%)", nullptr, nullptr);
    PixelSizeInput* input
        = static_cast<PixelSizeInput*>(root.AddInput(new PixelSizeInput, 0, 1, &size, false, false));
    size.SetReal(50);
    input->dragging = 1;
    EXPECT_TRUE(input->Change());
    EXPECT_DOUBLE_EQ(root.canvas.pixelSizeMm, 0.2);
    EXPECT_TRUE(input->Release(10, 10));
    EXPECT_DOUBLE_EQ(PixelSizeFactor(), 2.0);
    // One process-wide factor: the one the settings store reads and keeps.
    EXPECT_DOUBLE_EQ(UiScale(), 2.0);
    EXPECT_DOUBLE_EQ(root.canvas.pixelSizeMm, 0.4);
    SetUiScale(1.0);
}

class CountingStepper : public StepperInput {
public:
    bool Change() override { return ++changes, true; }
    int changes = 0;
};

TEST(StepperInput, SquaresStepWithinLimitsAndTheMiddleOpensTheEditor)
{
    UseShippedFonts();
    HarnessRoot root(400, 200, B);
    Property count;
    count.DefineInt(ValueInt, 1, "Count", "Count", nullptr, nullptr);
    CountingStepper* stepper
        = static_cast<CountingStepper*>(root.AddInput(new CountingStepper, 0, 1, &count, false, false));
    root.Frame();
    const int w = stepper->width, h = stepper->height;
    stepper->minValue = 1;
    stepper->Press(2, 2);
    EXPECT_EQ(stepper->minusPressed, 1);
    EXPECT_TRUE(stepper->Click(2, 2));
    EXPECT_EQ(count.GetInt(), 1); // at the minimum
    stepper->Release(2, 2);
    EXPECT_EQ(stepper->minusPressed, 0);
    stepper->minValue = 0;
    stepper->Click(2, 2);
    stepper->Click(2, 2);
    EXPECT_EQ(count.GetInt(), -1); // no limit
    stepper->maxValue = 1;
    stepper->Click(w - 2, 2);
    stepper->Click(w - 2, 2);
    stepper->Click(w - 2, 2);
    EXPECT_EQ(count.GetInt(), 1);
    EXPECT_EQ(stepper->changes, 4);
    EXPECT_EQ(root.inputAsked, nullptr); // squares never open the editor
    stepper->Click(w / 2, h / 2);
    EXPECT_EQ(root.inputAsked, stepper);
    stepper->readOnly = 1;
    EXPECT_TRUE(stepper->Click(2, 2));
    EXPECT_EQ(count.GetInt(), 1);
    root.Frame();
}

class FoldCounter : public RasterBandPanel {
public:
    bool FoldChanged() override { return ++folds, true; }
    bool Band2Changed() override { return true; }
    int folds = 0;
};

TEST(RasterBandPanel, FoldArrowTogglesTheSecondRow)
{
    UseShippedFonts();
    HarnessRoot root(400, 300, B);
    Property main, one, two;
    main.DefineInt(ValueEnumByValue, 1, "Main", "Channel", nullptr, nullptr);
    one.DefineInt(ValueEnumByValue, 2, "B1", "Band 1", nullptr, nullptr);
    two.DefineInt(ValueEnumByValue, 3, "B2", "Band 2", nullptr, nullptr);
    FoldCounter* panel
        = static_cast<FoldCounter*>(root.AddPanel(new FoldCounter, 0, "Bands", 1, true, false, true));
    ASSERT_TRUE(panel->Build(&main, &one, &two));
    root.Frame();
    Control* mainInput = panel->firstChild;
    const int w = mainInput->width;
    EXPECT_TRUE(mainInput->Click(w - 2, 2));
    EXPECT_EQ(panel->sizeSpec, 2);
    EXPECT_TRUE(mainInput->Click(w - 2, 2));
    EXPECT_EQ(panel->sizeSpec, 1);
    EXPECT_EQ(panel->folds, 2);
    // The lower half of the square opens the channel list instead.
    mainInput->Click(w - 2, mainInput->height - 2);
    EXPECT_EQ(panel->sizeSpec, 1);
    EXPECT_TRUE(static_cast<Input*>(panel->subPanel->lastChild)->Change());
    root.Frame();
}

TEST(ClassSetterPanel, BuildsTitleAndThreeInputsAndSwatchFollowsDarkStyle)
{
    UseShippedFonts();
    HarnessRoot root(400, 300, B);
    Property size, colour, symbol;
    size.DefineInt(ValueInt, 12, "Size", "Size", nullptr, nullptr);
    colour.DefineInt(ValueColor, int(0xFF0000FFu), "Colour", "Colour", nullptr, nullptr); // red
    symbol.DefineInt(ValueSymbol, 1003, "Symbol", "Symbol", nullptr, nullptr);
    ClassSetterPanel* panel = static_cast<ClassSetterPanel*>(
        root.AddPanel(new ClassSetterPanel, 0, "Class", 100, true, false, true));
    panel->title.Set("Roads");
    ASSERT_TRUE(panel->SetUp(&size, &colour, &symbol));
    root.Frame();
    Panel* props = static_cast<Panel*>(panel->FindByName("PropsPanel"));
    ASSERT_NE(props, nullptr);
    Control* swatch = props->firstChild->next;
    // The swatch's middle pixel: red by day, its night form with dark style.
    auto centre = [&] {
        int ax = swatch->width - 20, ay = swatch->height - 20;
        for (Control* c = swatch; c; c = c->parent)
            ax += c->x, ay += c->y;
        return root.canvas.RowPixels(ay)[ax] & 0xFFFFFF;
    };
    EXPECT_EQ(centre(), 0xFF0000u);
    Property& dark = SettingsData::Get().map.DarkStyle;
    const int before = dark.GetInt();
    dark.SetInt(1);
    root.Frame();
    EXPECT_NE(centre(), 0xFF0000u);
    EXPECT_EQ(uint32_t(colour.GetInt()), 0xFF0000FFu);
    dark.SetInt(before);

    ClassSetterPanel bare;
    EXPECT_FALSE(bare.SetUp(&size, nullptr, &symbol));
}

} // namespace
