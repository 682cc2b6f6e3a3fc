// Inputs: in-place editing by value kind, the slider arithmetic, the
// enumeration stepper, the long-press copy and the requests to the root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlHarness.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/Property.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/Input.h"

#include <filesystem>

namespace {

constexpr int kUnit = 64;

class CountingInput : public Input {
public:
    bool Change() override
    {
        ++changes;
        return true;
    }
    int changes = 0;
};

// An input whose change closes the panel that holds it.
class ClosingInput : public Input {
public:
    bool Change() override
    {
        delete this;
        return true;
    }
};

struct Inputs : ::testing::Test {
    void TearDown() override { FocusControl() = nullptr; }
    RecordingCore core;
};

TEST_F(Inputs, SnapToStepTable)
{
    struct Case {
        double lo, hi, step;
        int p, w;
        double expected;
    } cases[] = {
        {0, 10, 0.5, 37, 200, 2.0}, // 1.85 snaps to 2.0
        {0, 10, 0.5, 0, 200, 0.0},
        {0, 10, 1, 199, 200, 10.0},
        {-5, 5, 2, 100, 200, 0.0},
        {0, 10, 0, 37, 200, 1.85}, // no step: no snapping
        {0, 10, -1, 50, 200, 2.5},
        {3, 3, 0.5, 37, 200, 3.0}, // empty range
        {0, 10, 0.5, 37, 0, 0.0}, // empty track
    };
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(SnapToStep(k.lo, k.hi, k.step, k.p, k.w), k.expected)
            << k.lo << ".." << k.hi << " step " << k.step << " at " << k.p << "/" << k.w;
}

TEST_F(Inputs, CheckBoxTogglesInItsRightSquare)
{
    struct Case {
        int before, clickX;
        bool handled;
        int after;
    } cases[] = {{7, 350, true, 1}, {1, 350, true, 0}, {0, 337, true, 1}, {0, 335, false, 0}};
    for (const Case& k : cases) {
        HarnessRoot root(400, 400, kUnit);
        Property p;
        p.DefineInt(ValueBool, k.before, "Flag", "Flag", "", nullptr);
        CountingInput* input = new CountingInput;
        root.AddInput(input, 0, 1, &p, false, false);
        root.Layout();
        EXPECT_EQ(root.Click(k.clickX, 10), k.handled) << k.before << " at " << k.clickX;
        EXPECT_EQ(p.GetInt(), k.after);
        EXPECT_EQ(input->changes, k.handled ? 1 : 0);
    }
}

TEST_F(Inputs, HeaderHidesTheInputsUpToTheNextHeader)
{
    HarnessRoot root(400, 800, kUnit);
    Property h1, a, b, h2, c;
    h1.DefineInt(ValueHeader, 0, "H1", "First", "", nullptr);
    a.DefineText(ValueString, "a", "A", "A", "", nullptr);
    b.DefineInt(ValueInt, 3, "B", "B", "", nullptr);
    h2.DefineInt(ValueHeader, 0, "H2", "Second", "", nullptr);
    c.DefineText(ValueString, "c", "C", "C", "", nullptr);
    Input* header = root.AddInput(new Input, 0, 1, &h1, false, false);
    Input* ia = root.AddInput(new Input, 0, 1, &a, false, false);
    Input* ib = root.AddInput(new Input, 0, 1, &b, false, false);
    Input* second = root.AddInput(new Input, 0, 1, &h2, false, false);
    Input* ic = root.AddInput(new Input, 0, 1, &c, false, false);
    root.Layout();
    EXPECT_TRUE(root.Click(10, 10));
    EXPECT_TRUE(ia->flags & ControlFlag::Hidden);
    EXPECT_TRUE(ib->flags & ControlFlag::Hidden);
    EXPECT_FALSE(header->flags & ControlFlag::Hidden);
    EXPECT_FALSE(second->flags & ControlFlag::Hidden);
    EXPECT_FALSE(ic->flags & ControlFlag::Hidden);
    EXPECT_EQ(second->y, kUnit); // the parent was laid out again
    EXPECT_EQ(header->expanded, 0);
    EXPECT_TRUE(root.Click(10, 10));
    EXPECT_FALSE(ia->flags & ControlFlag::Hidden);
    EXPECT_FALSE(ib->flags & ControlFlag::Hidden);
    EXPECT_EQ(second->y, 3 * kUnit);

    Input loose;
    loose.property = &h1;
    EXPECT_FALSE(loose.Click(10, 10));
}

TEST_F(Inputs, SliderClickDragAndRelease)
{
    HarnessRoot root(400, 400, kUnit);
    Property p;
    p.DefineReal(ValueRange, 5, "Level", "Level", "", nullptr);
    p.minimum = 0;
    p.maximum = 10;
    p.step = 0.5;
    CountingInput* input = new CountingInput;
    root.AddInput(input, 0, 1, &p, false, false);
    root.Frame();
    ASSERT_GT(input->trackWidth, 0);
    input->trackX = 20;
    input->trackWidth = 200;
    EXPECT_TRUE(input->Click(57, 10));
    EXPECT_DOUBLE_EQ(p.GetReal(), 2.0);
    EXPECT_TRUE(input->Click(5, 10)); // off the track: no value, still a change
    EXPECT_DOUBLE_EQ(p.GetReal(), 2.0);
    EXPECT_EQ(input->changes, 2);

    EXPECT_FALSE(input->Drag(120, 10, 0, 5)); // mostly vertical: the list scrolls
    EXPECT_TRUE(input->Drag(120, 10, 8, 0));
    EXPECT_EQ(input->dragging, 1);
    EXPECT_DOUBLE_EQ(p.GetReal(), 5.0);
    EXPECT_TRUE(input->Release(-3, 10));
    EXPECT_DOUBLE_EQ(p.GetReal(), 0.0);
    EXPECT_EQ(input->dragging, 0);
    input->Drag(120, 10, 8, 0);
    input->Release(400, 10);
    EXPECT_DOUBLE_EQ(p.GetReal(), 10.0);
    input->Release(-3, 10); // no drag under way: nothing changes
    EXPECT_DOUBLE_EQ(p.GetReal(), 10.0);
}

TEST_F(Inputs, SliderWithEmptyRangeOrZeroStepDrawsAndSnapsSafely)
{
    HarnessRoot root(400, 400, kUnit);
    Property p;
    p.DefineReal(ValueRange, 4, "Level", "Level", "", nullptr);
    p.minimum = 4;
    p.maximum = 4;
    p.step = 0;
    Input* input = root.AddInput(new Input, 0, 1, &p, false, false);
    root.Frame();
    EXPECT_TRUE(input->Click(input->trackX + 10, 10));
    EXPECT_DOUBLE_EQ(p.GetReal(), 4.0);
}

TEST_F(Inputs, EnumerationStepsSideways)
{
    for (int kind : {int(ValueEnumByValue), int(ValueEnumByName)}) {
        Property p;
        if (kind == ValueEnumByValue)
            p.DefineInt(kind, 20, "Mode", "Mode", "", nullptr);
        else
            p.DefineText(kind, "Two", "Mode", "Mode", "", nullptr);
        p.AddEnumItem(10, "One", "One", 0, "");
        p.AddEnumItem(20, "Two", "Two", 0, "");
        p.AddEnumItem(30, "Three", "Three", 0, "");
        auto current = [&] {
            return kind == ValueEnumByValue ? std::to_string(p.GetInt()) : std::string(p.GetText());
        };
        std::string two = kind == ValueEnumByValue ? "20" : "Two";
        std::string three = kind == ValueEnumByValue ? "30" : "Three";

        HarnessRoot root(400, 400, kUnit);
        CountingInput* input = new CountingInput;
        root.AddInput(input, 0, 1, &p, false, false);
        root.Layout();
        input->Press(100, 10);
        EXPECT_TRUE(input->Drag(130, 10, 30, 0)); // less than half the height
        EXPECT_EQ(current(), two);
        EXPECT_TRUE(input->Drag(140, 10, 10, 0));
        EXPECT_EQ(current(), three);
        EXPECT_TRUE(input->Drag(180, 10, 40, 0)); // the last item stays
        EXPECT_EQ(current(), three);
        EXPECT_TRUE(input->Drag(100, 10, -40, 0));
        EXPECT_EQ(current(), two);
        EXPECT_EQ(input->changes, 2);

        // A narrow input does not step, but never lets the list scroll either.
        input->width = 100;
        input->Press(10, 10);
        EXPECT_TRUE(input->Drag(90, 10, 80, 0));
        EXPECT_EQ(current(), two);
    }
}

TEST_F(Inputs, StatusMessageIcon)
{
    struct Case {
        const char* message;
        int icon;
    } cases[] = {{"#E#Broken", 85}, {"#Wx", 86}, {"#Iinfo", 12}, {"plain", 85}, {"", 0}};
    HarnessRoot root(400, 400, kUnit);
    Property p;
    p.DefineText(ValueString, "v", "Name", "Name", "", nullptr);
    Input* input = root.AddInput(new Input, 0, 1, &p, false, false);
    for (const Case& k : cases) {
        p.message.Set(k.message);
        root.Frame();
        EXPECT_EQ(input->messageIcon, k.icon) << k.message;
    }
    p.message.Set("#W");
    root.Frame();
    p.message.Set("#Q?"); // unknown letter: the icon stays as it was
    root.Frame();
    EXPECT_EQ(input->messageIcon, 86);
}

TEST_F(Inputs, LongPressCopiesFromTheThirdTick)
{
    HarnessRoot root(400, 400, kUnit);
    Property p;
    p.DefineInt(ValueInt, 1234567, "N", "N", "", nullptr);
    Input* input = root.AddInput(new Input, 0, 1, &p, false, false);
    EXPECT_FALSE(input->LongClick(0, 0));
    EXPECT_FALSE(input->LongClick(0, 0));
    EXPECT_EQ(core.Count("SetClipboardText"), 0);
    EXPECT_TRUE(input->LongClick(0, 0));
    EXPECT_EQ(core.clipboard, "1234567");
    EXPECT_EQ(input->longPressCount, 0);

    // A refused copy counts on, so the next long press copies at once.
    input->longPressCount = 2;
    core.clipboardTakes = false;
    EXPECT_FALSE(input->LongClick(0, 0));
    core.clipboardTakes = true;
    EXPECT_TRUE(input->LongClick(0, 0));
}

TEST_F(Inputs, CopyTextByKind)
{
    String encoded("clear text");
    encoded.Scramble();
    struct Case {
        int kind;
        int intValue;
        double realValue;
        const char* text;
        const char* expected; // null: nothing is copied
    } cases[] = {
        {ValueInt, -42, 0, nullptr, "-42"},
        {ValueReal, 0, 1.0 / 3, nullptr, "0.333333333333"},
        {ValueString, 0, 0, "abc", "abc"},
        {ValueString, 0, 0, "", nullptr},
        {ValueEnumByName, 0, 0, "Two", "Two"},
        {ValueEnumByValue, 20, 0, nullptr, "Two"},
        {ValueEnumByValue, 99, 0, nullptr, nullptr},
        {ValueEncoded, 0, 0, encoded.GetText(), "clear text"},
        {ValueDate, 0, NoTime, nullptr, nullptr},
        {ValuePassword, 0, 0, "secret", nullptr},
        {ValueColor, 0xFF0000, 0, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        Property p;
        if (KindOfType(k.kind) == ValueKind::Integer)
            p.DefineInt(k.kind, k.intValue, "P", "P", "", nullptr);
        else if (KindOfType(k.kind) == ValueKind::Real)
            p.DefineReal(k.kind, k.realValue, "P", "P", "", nullptr);
        else
            p.DefineText(k.kind, k.text, "P", "P", "", nullptr);
        p.AddEnumItem(20, "Two", "Two", 0, "");
        Input input;
        input.property = &p;
        core.clipboard = "untouched";
        EXPECT_EQ(input.CopyTextToClipBoard(), k.expected != nullptr) << k.kind;
        EXPECT_EQ(core.clipboard, k.expected ? k.expected : "untouched") << k.kind;
    }
}

TEST_F(Inputs, ClicksAskTheRootForTheEditor)
{
    struct Case {
        int kind;
        bool readOnly;
        bool asks;
    } cases[] = {{ValueString, false, true}, {ValueString, true, false},
        {ValueDocument, true, true}, {ValueBool, true, false}, {ValueColor, false, true}};
    for (const Case& k : cases) {
        HarnessRoot root(400, 400, kUnit);
        Property p;
        p.DefineText(k.kind, "x", "P", "P", "", nullptr);
        Input* input = root.AddInput(new Input, 0, 1, &p, false, k.readOnly);
        root.Layout();
        EXPECT_EQ(root.Click(350, 10), k.asks) << k.kind;
        EXPECT_EQ(root.inputAsked, k.asks ? input : nullptr) << k.kind;
    }
}

TEST_F(Inputs, AddInputBindsAndTranslatesItems)
{
    HarnessRoot root(400, 400, kUnit);
    Property p;
    Input unbound;
    EXPECT_EQ(root.AddInput(&unbound, 0, 1, nullptr, true, false), nullptr);
    EXPECT_EQ(unbound.parent, nullptr);
    for (int kind = 0; kind <= ValueFilePath; ++kind) {
        p.type = kind;
        p.label.Set("Label");
        Input* input = root.AddInput(new Input, 3, 2, &p, true, true);
        bool items = (kind >= ValueEnumByValue && kind <= ValuePalette) || kind == ValueEnumByName;
        EXPECT_EQ(bool(input->flags & ControlFlag::TranslateItems), items) << kind;
        EXPECT_STREQ(input->name.GetText(), "Label");
        EXPECT_EQ(input->readOnly, 1);
        EXPECT_EQ(input->property, &p);
    }
}

TEST_F(Inputs, EveryKindDraws)
{
    HarnessRoot root(400, 3000, kUnit);
    Array<Property*> properties;
    for (int kind = 0; kind <= ValueFilePath + 2; ++kind) {
        Property* p = new Property;
        if (KindOfType(kind) == ValueKind::Integer)
            p->DefineInt(kind, kind == ValueColor ? 0xFF336699 : 1004, "P", "Label", "Desc", nullptr);
        else if (KindOfType(kind) == ValueKind::Real)
            p->DefineReal(kind, kind == ValueRange ? 15 : 45000.5, "P", "Label", "", nullptr);
        else
            p->DefineText(kind, "Šárka/secret", "P", "Label", "", nullptr);
        p->maximum = kind == ValueRange ? 10 : 0; // a value past the end of the range
        properties.Add(p);
        root.AddInput(new Input, kind, 1, p, true, kind % 3 == 0)->infoMark = kind % 2;
    }
    root.Frame();
    for (Control* c = root.firstChild; c; c = c->next)
        EXPECT_TRUE(c->Draw(nullptr));
    root.DeleteChildren();
    for (Property* p : properties)
        delete p;
}

// The pixels of one input of the kind and text, drawn alone.
std::vector<uint32_t> DrawnAlone(int kind, const char* text)
{
    HarnessRoot root(400, kUnit, kUnit);
    Property p;
    p.DefineText(kind, text, "P", "Value", "", nullptr);
    root.AddInput(new Input, 0, 1, &p, false, false);
    root.Frame();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kUnit; ++y)
        pixels.insert(pixels.end(), root.canvas.RowPixels(y), root.canvas.RowPixels(y) + 400);
    return pixels;
}

TEST_F(Inputs, PasswordsShowStarsOnly)
{
    // The short password kind shows at most eight stars; a two-byte letter
    // counts once; the text itself never shows.
    EXPECT_EQ(DrawnAlone(ValuePassword2, "twelve bytes"), DrawnAlone(ValuePassword2, "eightchr"));
    EXPECT_NE(DrawnAlone(ValuePassword, "twelve bytes"), DrawnAlone(ValuePassword, "eightchr"));
    EXPECT_EQ(DrawnAlone(ValuePassword, "pässw"), DrawnAlone(ValuePassword, "passw"));
    EXPECT_EQ(DrawnAlone(ValueEncoded, "anything"), DrawnAlone(ValueEncoded, "else"));
}

TEST_F(Inputs, ProjectPathShowsRelativeToTheOpenProject)
{
    std::vector<uint32_t> closed = DrawnAlone(ValueRelativePath, "/survey/2026/plots.shp");
    EXPECT_EQ(core.Count("GetProjectFolder"), 1);
    core.hasProject = true;
    core.projectFolder = "/survey/2026/";
    std::vector<uint32_t> open = DrawnAlone(ValueRelativePath, "/survey/2026/plots.shp");
    EXPECT_EQ(open, DrawnAlone(ValueFilePath, "plots.shp"));
    EXPECT_NE(open, closed);
    EXPECT_EQ(closed, DrawnAlone(ValueFilePath, "/survey/2026/plots.shp"));
}


TEST_F(Inputs, ASettingIsOnTheDiskOnceChanged)
{
    const std::string savedRoot = DataRoot().GetText() ? DataRoot().GetText() : "";
    const std::string folder = TestFiles::TempFolder("ui", "setting_inputs");
    SetDataRoot(folder.c_str());
    const std::string file = folder + "Ravolin.settings";
    SettingsData& s = SettingsData::Get();
    const int connect = s.extDevices.AutoConnect.GetInt();
    const double scale = s.ui.PixelSize.GetReal();
    auto fileSays = [&](const std::string& line) {
        return TestFiles::ReadAll(file).find(line) != std::string::npos;
    };

    // A check box of a setting: the click writes the file.
    {
        HarnessRoot root(400, 400, kUnit);
        s.extDevices.AutoConnect.SetInt(0);
        CountingInput* input = new CountingInput;
        root.AddInput(input, 0, 1, &s.extDevices.AutoConnect, false, false);
        root.Layout();
        ASSERT_TRUE(root.Click(350, 10));
        EXPECT_EQ(input->changes, 1);
        EXPECT_TRUE(fileSays("\tGnssAutoConnect=1")) << TestFiles::ReadAll(file);
    }
    // A slider of a setting: one write when the drag ends, not one a step.
    {
        HarnessRoot root(400, 400, kUnit);
        CountingInput* input = new CountingInput;
        root.AddInput(input, 0, 1, &s.ui.PixelSize, false, false);
        root.Frame();
        std::filesystem::remove(file);
        input->trackX = 20;
        input->trackWidth = 200;
        EXPECT_TRUE(input->Drag(120, 10, 8, 0));
        EXPECT_TRUE(input->Drag(150, 10, 8, 0));
        EXPECT_FALSE(std::filesystem::exists(file));
        input->Release(150, 10);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    // A value that is no setting writes nothing.
    {
        HarnessRoot root(400, 400, kUnit);
        Property p;
        p.DefineInt(ValueBool, 0, "Flag", "Flag", "", nullptr);
        root.AddInput(new CountingInput, 0, 1, &p, false, false);
        root.Layout();
        std::filesystem::remove(file);
        ASSERT_TRUE(root.Click(350, 10));
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A change that closes the input still writes the setting.
    {
        s.extDevices.AutoConnect.SetInt(1);
        ClosingInput* input = new ClosingInput;
        input->property = &s.extDevices.AutoConnect;
        std::filesystem::remove(file);
        input->Commit();
        EXPECT_TRUE(fileSays("\tGnssAutoConnect=1"));
    }

    s.extDevices.AutoConnect.SetInt(connect);
    s.ui.PixelSize.SetReal(scale);
    SetDataRoot(savedRoot.c_str());
    std::filesystem::remove_all(folder);
}

} // namespace
