// The value editors: which editor a kind opens, the keyboards, the edit
// line, the pop-up's key routing, paste and commit rules, button inputs and
// fresh file names. Driven headless through a surface without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "gfx/FontTestUtil.h"
#include "PickerFixture.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "settings/SettingsData.h"
#include "ui/controls/UiState.h"
#include "ui/input/InputManager.h"
#include "ui/surface/Surface.h"
#include "gfx/symbols/Palette.h"

#include "support/NewestLog.h"

namespace {

using IM = InputManager;

// Clipboard, project folder and document panel calls, recorded.
class RecordingHost : public InputHost {
public:
    bool GetClipboardText(String& out) override
    {
        out.Set(clipboard.c_str());
        return !clipboard.empty();
    }
    bool SetClipboardText(const char* text) override { return copied.push_back(text), true; }
    bool GetProjectFolder(String& out) override
    {
        out.Set(project.c_str());
        return !project.empty();
    }
    bool AddNewDocument(Panel*) override { return calls.push_back("AddNew"), addWorks; }
    bool BuildDocumentItems(Panel*) override { return calls.push_back("Build"), true; }

    std::string clipboard;
    std::string project;
    std::vector<std::string> copied;
    std::vector<std::string> calls;
    bool addWorks = true;
};

std::string NewestTitle(std::string* detail = nullptr)
{
    auto [title, newestDetail] = NewestLog();
    if (detail)
        *detail = newestDetail;
    return title;
}

class Editors : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        WindowVisible() = 1;
        ReleaseBusyFlag();
        FocusControl() = nullptr;
        SetDateOrder(0);
        SetDateSeparator('-');
        SetSetting(SettingsData::Get().ui.androidInput, 0);
        SetSetting(SettingsData::Get().language.LangEnum, 1);
        ASSERT_TRUE(surface.Resize(1000, 700, nullptr, 0.2));
        manager().host = &host;
        page = surface.AddPanel(new Panel, 0, "Page", 100, true, false, false);
        surface.Layout();
    }
    void TearDown() override
    {
        SetSetting(SettingsData::Get().ui.androidInput, 0);
        SetSetting(SettingsData::Get().language.LangEnum, 1);
        FocusControl() = nullptr;
        SetDateSeparator('/');
    }

    IM& manager() { return *surface.inputManager; }
    IM::InputNameButton* line() { return manager().EditLine(); }
    std::string text() { return line() ? line()->name.GetText() : "<none>"; }

    CountingInput* AddInput(Property& p, int kind, const char* value)
    {
        p.DefineText(ValueString, value, "Value", "Value label", "Value description", nullptr);
        if (kind != ValueString)
            p.SetType(kind);
        CountingInput* input = new CountingInput;
        page->AddInput(input, 0, 1, &p, false, false);
        surface.Layout();
        return input;
    }

    // Opens the editor the way a tap does.
    bool Open(CountingInput* input)
    {
        bool opened = input->Click(5, 5);
        if (opened)
            surface.Draw(nullptr);
        return opened;
    }

    void Tap(Control* c)
    {
        ASSERT_NE(c, nullptr);
        int x = c->width / 2, y = c->height / 2;
        for (Control* k = c; k->parent; k = k->parent) {
            x += k->x;
            y += k->y;
            if (Panel* p = dynamic_cast<Panel*>(k->parent))
                (p->vertical ? y : x) -= p->scrollOffset;
        }
        surface.Press(x, y);
        surface.Release(x, y);
    }

    // A key or button of the open editor by its name.
    void TapKey(const char* keyName)
    {
        ASSERT_NE(manager().openPanel, nullptr) << "no editor open for " << keyName;
        Tap(manager().openPanel->FindByName(keyName));
    }

    void Type(const char* codes)
    {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(codes); *p; ++p)
            surface.Key(*p, 0, 0);
    }

    bool EditorOpen() { return manager().openPanel && manager().openPanel->parent == &surface; }

    Surface surface;
    RecordingHost host;
    Panel* page = nullptr;
};

TEST_F(Editors, EachKindOpensItsKeyboardAsThePopupTableSays)
{
    struct Case {
        int kind;
        const char* child;
        int widthUnits, heightUnits;
        bool textEntry;
        int keyMode;
    } cases[] = {
        { ValueInt, "NumKeysPanel", 5, 6, false, 0 },
        { ValueReal, "NumKeysPanel", 5, 6, false, 0 },
        { ValueIntText, "NumKeysPanel", 5, 6, true, 0 },
        { ValueDate, "NumKeysPanelDate", 4, 6, false, 0 },
        { ValueTime, "NumKeysPanelDate", 4, 6, false, 0 },
        { ValueString, "QuertyKeysPanel", 10, 10, true, 1 },
        { ValueEncoded, "QuertyKeysPanel", 10, 10, true, 1 },
        { ValuePassword, "QuertyKeysPanel", 10, 10, true, 1 },
        { ValuePassword2, "QuertyKeysPanel", 10, 10, true, 1 },
        { ValueRelativePath, "QuertyKeysPanel", 10, 10, false, 1 },
        { ValueExpression, "ExprQuertyKeysPanel", 10, 10, true, 1 },
    };
    Property p;
    for (const Case& k : cases) {
        CountingInput* input = AddInput(p, k.kind, "");
        ASSERT_TRUE(Open(input)) << k.kind;
        IM::InputPanel* panel = manager().openPanel;
        ASSERT_TRUE(EditorOpen()) << k.kind;
        EXPECT_STREQ(panel->name.GetText(), "inputPanel");
        ASSERT_NE(panel->firstChild, nullptr);
        EXPECT_STREQ(panel->firstChild->name.GetText(), k.child) << k.kind;
        EXPECT_EQ(panel->sizeSpec, (k.widthUnits << 8) + k.heightUnits) << k.kind;
        EXPECT_EQ((panel->flags & ControlFlag::Exclusive) != 0, k.textEntry) << k.kind;
        EXPECT_EQ(manager().keyMode, k.keyMode) << k.kind;
        EXPECT_EQ(FocusControl(), panel);
        Panel* headerRow = dynamic_cast<Panel*>(panel->FindByName("HeaderPanel"));
        ASSERT_NE(headerRow, nullptr);
        IM::InputCloseButton* header = dynamic_cast<IM::InputCloseButton*>(headerRow->firstChild);
        ASSERT_NE(header, nullptr);
        EXPECT_STREQ(header->name.GetText(), "Value label");
        EXPECT_STREQ(header->secondText.GetText(), "Value description");
        surface.Key(27, 0, 0);
        EXPECT_FALSE(EditorOpen()) << k.kind;
    }
    // Kinds that edit in place or have nothing to edit open nothing.
    for (int kind : { ValueNone, ValuePage, ValueHeader, ValueBool, ValueRange }) {
        p.DefineInt(kind, 1, "V", "V", "V", nullptr);
        CountingInput probe;
        probe.property = &p;
        EXPECT_FALSE(manager().OpenInput(&surface, &probe)) << kind;
    }
    EXPECT_FALSE(manager().OpenInput(&surface, nullptr));
    CountingInput unbound;
    EXPECT_FALSE(manager().OpenInput(&surface, &unbound));
    EXPECT_FALSE(EditorOpen());
}

TEST_F(Editors, OnScreenKeysTypeShiftAltAndEnterCommits)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "old");
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(text(), "old");
    EXPECT_TRUE(manager().isOpen);
    // The first key replaces the whole text.
    TapKey("q");
    EXPECT_EQ(text(), "q");
    TapKey("Shift");
    EXPECT_EQ(manager().shiftState, 1);
    TapKey("W");
    EXPECT_EQ(text(), "qW");
    EXPECT_EQ(manager().shiftState, 0) << "Shift holds for one character";
    EXPECT_NE(manager().openPanel->FindByName("e"), nullptr);
    // Shift twice returns to lower case without typing; Alt then Shift too.
    TapKey("Shift");
    TapKey("Shift");
    EXPECT_EQ(manager().shiftState, 0);
    TapKey("Alt");
    EXPECT_EQ(manager().shiftState, 2);
    TapKey("Shift");
    EXPECT_EQ(manager().shiftState, 0);
    TapKey("Alt");
    TapKey("ő");
    TapKey("Space");
    TapKey("Back");
    TapKey("Back");
    TapKey("Alt");
    TapKey("ű");
    EXPECT_EQ(text(), "qWű");
    // A keyboard left shifted starts the next opening in lower case.
    TapKey("Shift");
    surface.Key(27, 0, 0);
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(manager().shiftState, 0);
    EXPECT_NE(manager().openPanel->FindByName("q"), nullptr);
    TapKey("Back");
    Type("qW\xFB"); // ű in the Windows-1250 page
    EXPECT_EQ(input->changes, 0);
    TapKey("Enter");
    EXPECT_STREQ(p.GetText(), "qWű");
    EXPECT_EQ(input->changes, 1);
    EXPECT_FALSE(EditorOpen());
}

TEST_F(Editors, AltLayerFollowsTheLanguage)
{
    struct Case {
        int language;
        const char* first;
        const char* second;
    } cases[] = { { 12, "ą", "Ą" }, { 8, "ā", "Ā" }, { 1, "á", "Á" }, { 3, "á", "Á" } };
    Property p;
    CountingInput* input = AddInput(p, ValueString, "");
    for (const Case& k : cases) {
        SetSetting(SettingsData::Get().language.LangEnum, k.language);
        ASSERT_TRUE(Open(input));
        TapKey("Alt");
        Panel* keys = dynamic_cast<Panel*>(manager().openPanel->FindByName("KeysPanel"));
        ASSERT_NE(keys, nullptr);
        Panel* row1 = dynamic_cast<Panel*>(keys->firstChild);
        Panel* row2 = dynamic_cast<Panel*>(row1->next);
        EXPECT_STREQ(row1->firstChild->name.GetText(), k.first) << k.language;
        EXPECT_STREQ(row2->firstChild->name.GetText(), k.second) << k.language;
        TapKey("Alt");
        EXPECT_STREQ(row1->firstChild->name.GetText(), "1");
        surface.Key(27, 0, 0);
    }
}

TEST_F(Editors, EscapeClosesWithoutCancelTheHeaderCancels)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "keep");
    ASSERT_TRUE(Open(input));
    TapKey("x");
    surface.Key(27, 0, 0);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(input->cancels, 0);
    EXPECT_STREQ(p.GetText(), "keep");

    ASSERT_TRUE(Open(input));
    TapKey("x");
    Panel* header = dynamic_cast<Panel*>(manager().openPanel->FindByName("HeaderPanel"));
    Tap(header->firstChild);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(input->cancels, 1);
    EXPECT_EQ(input->changes, 0);
    EXPECT_STREQ(p.GetText(), "keep");
}

TEST_F(Editors, PhysicalKeysEditInTheCodePageAndMoveTheCursor)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "abc");
    ASSERT_TRUE(Open(input));
    // 0xE9 and 0xF5 are é and ő in the Windows-1250 page.
    Type("x\xE9\xF5");
    EXPECT_EQ(text(), "xéő");
    surface.Key(36, 1, 0); // Home
    Type("1");
    EXPECT_EQ(text(), "1xéő");
    surface.Key(39, 1, 0); // Right over x
    surface.Key(39, 1, 0); // Right over é (two bytes)
    Type("2");
    EXPECT_EQ(text(), "1xé2ő");
    surface.Key(46, 1, 0); // Delete takes the whole ő
    EXPECT_EQ(text(), "1xé2");
    surface.Key(37, 1, 0); // Left
    surface.Key(8, 0, 0);
    EXPECT_EQ(text(), "1x2");
    surface.Key(35, 1, 0); // End
    Type("\x01\x7F"); // a control code is ignored; 127 is a backspace
    EXPECT_EQ(text(), "1x");
    surface.Key(13, 0, 0);
    EXPECT_STREQ(p.GetText(), "1x");
    EXPECT_EQ(input->changes, 1);
    EXPECT_FALSE(EditorOpen());
    // Keys with no edit line open reach nothing.
    EXPECT_FALSE(manager().ProcessKeyboard(0, false));
}

TEST_F(Editors, FirstCursorKeyEndsTheWholeTextSelection)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "abc");
    ASSERT_TRUE(Open(input));
    surface.Key(39, 1, 0); // Right on a fresh opening goes to the end
    Type("d");
    EXPECT_EQ(text(), "abcd");
    surface.Key(27, 0, 0);
    ASSERT_TRUE(Open(input));
    surface.Key(37, 1, 0); // Left goes home
    Type("0");
    EXPECT_EQ(text(), "0abc");
    surface.Key(27, 0, 0);
    ASSERT_TRUE(Open(input));
    surface.Key(46, 1, 0); // Delete on a fresh opening empties it
    EXPECT_EQ(text(), "");
}

TEST_F(Editors, ClickingIntoTheLinePlacesTheCursorBeforeTyping)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "abc");
    ASSERT_TRUE(Open(input));
    IM::InputNameButton* l = line();
    Canvas& c = surface.canvas;
    int m = BoxMargin(c);
    int half = c.TextWidth("a", l->fontSize, 1) / 256;
    l->Click(m + half + 1, 5); // just after the a
    Type("z");
    EXPECT_EQ(text(), "azbc");
    l->Click(l->width - 2, 5); // past the end
    Type("!");
    EXPECT_EQ(text(), "azbc!");
}

TEST_F(Editors, DateMaskFillsRefusesAndBackspaces)
{
    Property p;
    CountingInput* input = AddInput(p, ValueDate, "");
    p.SetReal(NoTime);
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(text(), "");
    EXPECT_STREQ(manager().openPanel->firstChild->name.GetText(), "NumKeysPanelDate");
    EXPECT_EQ(manager().openPanel->FindByName("Copy"), nullptr) << "the date keypad has no clipboard";
    TapKey("1");
    EXPECT_EQ(text(), "1___-__-__");
    EXPECT_EQ(line()->cursorIndex, 1);
    EXPECT_EQ(line()->cursorX, surface.canvas.TextWidth("1", line()->fontSize, 1));
    Type("9");
    Type("9");
    Type("5");
    // The cursor skips the separator: it stands before the next '_'.
    EXPECT_EQ(text(), "1995-__-__");
    EXPECT_EQ(line()->cursorX, surface.canvas.TextWidth("1995-", line()->fontSize, 5));
    surface.Key(8, 0, 0);
    EXPECT_EQ(text(), "199_-__-__");
    Type("50612");
    EXPECT_EQ(text(), "1995-06-12");
    EXPECT_FALSE(line()->AddChar("3")) << "a full mask takes no more digits";
    EXPECT_EQ(text(), "1995-06-12");
    // Between digits backspace shifts the later ones left.
    surface.Key(36, 1, 0);
    surface.Key(39, 1, 0);
    surface.Key(39, 1, 0);
    surface.Key(8, 0, 0);
    EXPECT_EQ(text(), "1950-61-2_");
    surface.Key(27, 0, 0);

    ASSERT_TRUE(Open(input));
    Type("20240229");
    TapKey("Enter");
    double expected = MakeTime(2024, 2, 29, 0, 0, 0);
    EXPECT_DOUBLE_EQ(p.GetReal(), expected);
    EXPECT_EQ(input->changes, 1);

    // A bare mask stores no time, from the keypad and from the keyboard.
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(text(), "2024-02-29");
    TapKey("Back");
    EXPECT_EQ(text(), "____-__-__");
    TapKey("Enter");
    EXPECT_EQ(p.GetReal(), NoTime);
    p.SetReal(expected);
    ASSERT_TRUE(Open(input));
    surface.Key(8, 0, 0);
    surface.Key(13, 0, 0);
    EXPECT_EQ(p.GetReal(), NoTime);
    EXPECT_EQ(input->changes, 3);
}

TEST_F(Editors, NumericKeypadKeepsItsFirstBuild)
{
    Property date, number;
    CountingInput* dateInput = AddInput(date, ValueDate, "");
    CountingInput* numberInput = AddInput(number, ValueInt, "");
    ASSERT_TRUE(Open(dateInput));
    surface.Key(27, 0, 0);
    ASSERT_TRUE(Open(numberInput));
    EXPECT_EQ(manager().openPanel->FindByName("Paste"), nullptr);
    Type("12");
    TapKey("-");
    TapKey(".");
    TapKey("Space");
    EXPECT_EQ(text(), "12-. ");
    surface.Key(27, 0, 0);
    ASSERT_TRUE(Open(numberInput));
    TapKey("4");
    TapKey("2");
    TapKey("Enter");
    EXPECT_EQ(number.GetInt(), 42);
}

TEST_F(Editors, ExpressionIsCheckedBeforeItIsStored)
{
    Property p;
    CountingInput* input = AddInput(p, ValueExpression, "");
    Property area;
    area.DefineReal(ValueReal, 12.5, "Area", "Area label", "", nullptr);
    manager().exprRecord.values.Add(area);
    ASSERT_TRUE(Open(input));
    Panel* header = dynamic_cast<Panel*>(manager().openPanel->FindByName("HeaderPanel"));
    IM::InputCloseButton* close = dynamic_cast<IM::InputCloseButton*>(header->firstChild);
    ASSERT_NE(close, nullptr);

    Type("1+*");
    int before = LogCount();
    TapKey("Enter");
    EXPECT_TRUE(EditorOpen()) << "an invalid expression keeps the keyboard open";
    EXPECT_EQ(LogCount(), before + 1);
    std::string where;
    EXPECT_FALSE(NewestTitle(&where).empty());
    EXPECT_EQ(where, "*") << "the warning shows where the text went wrong";
    EXPECT_STREQ(p.GetText(), "");
    EXPECT_EQ(text(), "1+*");
    // The physical Enter checks the same way.
    surface.Key(13, 0, 0);
    EXPECT_TRUE(EditorOpen());
    EXPECT_EQ(input->changes, 0);

    // The field list inserts the name in brackets.
    surface.Key(8, 0, 0);
    Tap(manager().openPanel->FindByName("Field"));
    Control* entry = manager().openPanel->FindByName("Area");
    ASSERT_NE(entry, nullptr);
    Tap(entry);
    EXPECT_EQ(text(), "1+[Area]");
    EXPECT_EQ(manager().openPanel->FindByName("ExprItemsPanel"), nullptr);
    EXPECT_TRUE(close->Draw(nullptr));
    TapKey("Enter");
    EXPECT_STREQ(p.GetText(), "1+[Area]");
    EXPECT_EQ(input->changes, 1);
}

TEST_F(Editors, ExpressionListsHoldOperatorsAndFunctionsByCategory)
{
    Property p;
    CountingInput* input = AddInput(p, ValueExpression, "");
    ASSERT_TRUE(Open(input));
    Tap(manager().openPanel->FindByName("Operator"));
    Panel* items = dynamic_cast<Panel*>(manager().openPanel->FindByName("ExprItemsPanel"));
    ASSERT_NE(items, nullptr);
    Panel* list = dynamic_cast<Panel*>(items->firstChild->next);
    int n = 0;
    for (Control* c = list->firstChild; c; c = c->next)
        ++n;
    EXPECT_EQ(n, 15);
    EXPECT_STREQ(list->lastChild->name.GetText(), "or");
    Tap(items->firstChild); // its close button
    EXPECT_EQ(manager().openPanel->FindByName("ExprItemsPanel"), nullptr);

    Tap(manager().openPanel->FindByName("Function"));
    items = dynamic_cast<Panel*>(manager().openPanel->FindByName("ExprItemsPanel"));
    list = dynamic_cast<Panel*>(items->firstChild->next);
    int functions = 0, separators = 0;
    for (Control* c = list->firstChild; c; c = c->next) {
        if (dynamic_cast<IM::ExprKeyButton*>(c)) {
            ++functions;
            EXPECT_TRUE(c->flags & ControlFlag::Hidden);
        } else {
            ++separators;
        }
    }
    EXPECT_EQ(functions, 45);
    EXPECT_EQ(separators, 10);
    EXPECT_STREQ(list->firstChild->name.GetText(), "Constant functions");
}

TEST_F(Editors, PasswordShowsMarksAndStoresTheClearText)
{
    Property p;
    CountingInput* input = AddInput(p, ValuePassword, "secret");
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(text(), "******");
    surface.Key(35, 1, 0);
    Type("7");
    EXPECT_EQ(text(), "******7");
    EXPECT_STREQ(line()->plainText.GetText(), "secret7");
    // No cursor to place: a click changes nothing.
    int index = line()->cursorIndex;
    line()->Click(1, 1);
    EXPECT_EQ(line()->cursorIndex, index);
    // Copy takes what is shown.
    TapKey("Copy");
    ASSERT_EQ(host.copied.size(), 1u);
    EXPECT_EQ(host.copied[0], "******7");
    TapKey("Enter");
    EXPECT_STREQ(p.GetText(), "secret7");

    Property shortPass;
    CountingInput* second = AddInput(shortPass, ValuePassword2, "abcdefghijk");
    ASSERT_TRUE(Open(second));
    EXPECT_STREQ(line()->plainText.GetText(), "abcdefgh");
    EXPECT_EQ(text(), "********");
}

TEST_F(Editors, LimitsWarnOverflowAndCut)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "abcde");
    p.textLimit = 5;
    ASSERT_TRUE(Open(input));
    surface.Key(35, 1, 0);
    Type("f");
    EXPECT_EQ(text(), "abcde");
    std::string detail;
    EXPECT_EQ(NewestTitle(&detail), "Overflow!");
    EXPECT_EQ(detail, "Value label: 5 characters allowed");
    surface.Key(27, 0, 0);

    // A paste over the whole text keeps the first five characters.
    ASSERT_TRUE(Open(input));
    host.clipboard = "őőőőőxyz";
    surface.Key(22, 0, 0);
    EXPECT_EQ(text(), "őőőőő");
    EXPECT_EQ(NewestTitle(), "Overflow!");
}

// A number its field cannot keep as typed stays in the open editor with a
// message naming the field; the cell keeps its value. One that fits is
// stored as the very number typed.
TEST_F(Editors, NumbersTheFieldCannotKeepAreRefusedAtEnter)
{
    struct Case {
        int kind, width, decimals;
        const char* typed;
        const char* title; // nullptr: stored
        double stored;
    } cases[] = {
        { ValueReal, 10, 3, "1234567890", "Longer than the field's width", 1 },
        { ValueReal, 10, 3, "1.2345", "More decimals than the field keeps", 1 },
        { ValueReal, 20, 0, "9007199254740993", "More digits than a number keeps", 1 },
        { ValueInt, 11, 0, "36007000100", "Past the range of the field", 1 },
        { ValueReal, 10, 2, "2.5 m", "Not a number", 1 },
        { ValueReal, 10, 3, "123456.789", nullptr, 123456.789 },
        { ValueReal, 10, 3, "-12345.678", nullptr, -12345.678 },
        { ValueReal, 20, 12, "9300000.3", nullptr, 9300000.3 },
        { ValueReal, 20, 0, "9007199254740992", nullptr, 9007199254740992.0 },
        { ValueInt, 11, 0, "-2147483648", nullptr, -2147483648.0 },
        // The number an empty cell holds: stored, it would be saved empty.
        { ValueInt, 11, 0, "-9999", "-9999 stands for an empty value", 1 },
        { ValueReal, 10, 4, "-9999.0000", "-9999 stands for an empty value", 1 },
        { ValueInt, 11, 0, "-9998", nullptr, -9998 },
        { ValueReal, 10, 4, "-9999.0001", nullptr, -9999.0001 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Property p;
        CountingInput* input = AddInput(p, c.kind, "");
        p.SetReal(1);
        p.textLimit = c.width;
        p.decimals = c.decimals;
        ASSERT_TRUE(Open(input));
        Type(c.typed);
        ASSERT_EQ(text(), c.typed);
        surface.Key(13, 0, 0);
        EXPECT_EQ(p.GetReal(), c.stored);
        if (c.title) {
            EXPECT_TRUE(EditorOpen());
            std::string detail;
            EXPECT_EQ(NewestTitle(&detail), c.title);
            EXPECT_EQ(detail, std::string("Value label: ") + c.typed);
            surface.Key(27, 0, 0);
        }
    }
}

TEST_F(Editors, PasteCleansTextAndChecksNumbers)
{
    struct Case {
        int kind;
        const char* clip;
        bool pasted;
        const char* shown;
    } cases[] = {
        { ValueInt, "0", false, "" },
        { ValueInt, "abc", false, "" },
        { ValueInt, "12abc", true, "12abc" },
        { ValueReal, "2.5 m", true, "2.5 m" },
        { ValueString, "two\r\nlines\tjoined", true, "twolinesjoined" },
        { ValueString, "bad\xC3\x28utf\xFF\xC0\x8A!", true, "bad(utf!" },
        { ValueString, "\x01\x02", false, "" },
        { ValueString, "", false, "" },
    };
    Property p;
    for (const Case& k : cases) {
        CountingInput* input = AddInput(p, k.kind, "");
        if (k.kind == ValueInt)
            p.SetInt(NoIntValue);
        else if (k.kind == ValueReal)
            p.SetReal(NoRealValue);
        ASSERT_TRUE(Open(input));
        host.clipboard = k.clip;
        EXPECT_EQ(manager().Paste(), k.pasted) << k.clip;
        EXPECT_EQ(text(), k.shown) << k.clip;
        surface.Key(27, 0, 0);
    }
    // Paste through the button inserts at the cursor.
    CountingInput* input = AddInput(p, ValueString, "ab");
    ASSERT_TRUE(Open(input));
    surface.Key(35, 1, 0);
    host.clipboard = "cd";
    TapKey("Paste");
    EXPECT_EQ(text(), "abcd");
    // A huge paste is only ever as long as the limit allows.
    surface.Key(27, 0, 0);
    p.textLimit = 100;
    ASSERT_TRUE(Open(input));
    host.clipboard = std::string(100000, 'x');
    EXPECT_TRUE(manager().Paste());
    EXPECT_EQ(text().size(), 100u);
}

TEST_F(Editors, RelativePathShowsAndStoresAgainstTheProject)
{
    host.project = "/data/proj/";
    Property p;
    CountingInput* input = AddInput(p, ValueRelativePath, "/data/proj/photos/a.jpg");
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(text(), "photos/a.jpg");
    surface.Key(35, 1, 0);
    Type("x");
    surface.Key(13, 0, 0);
    EXPECT_STREQ(p.GetText(), "/data/proj/photos/a.jpgx");
    ASSERT_TRUE(Open(input));
    Type("../other.txt");
    TapKey("Enter");
    EXPECT_STREQ(p.GetText(), "/data/other.txt");
}

TEST_F(Editors, LongTextScrollsWithTheCursor)
{
    Property p;
    std::string longText(300, 'w');
    CountingInput* input = AddInput(p, ValueString, longText.c_str());
    ASSERT_TRUE(Open(input));
    IM::InputNameButton* l = line();
    ASSERT_GT(l->textWidth / 256, l->width);
    EXPECT_EQ(l->scrollX, 0);
    surface.Key(35, 1, 0);
    EXPECT_EQ(l->scrollX, l->textWidth - l->width * 256);
    EXPECT_EQ(l->width, (l->textWidth - l->scrollX) / 256) << "the text ends at the right edge";
    Type("x");
    EXPECT_GT(l->scrollX, 0);
    surface.Key(36, 1, 0);
    EXPECT_EQ(l->scrollX, 0);
    // A drag scrolls; the release keeps the end from leaving the right edge.
    l->Drag(0, 0, -100000, 0);
    l->Release(0, 0);
    EXPECT_EQ(l->scrollX, l->textWidth - l->width * 256);
    EXPECT_TRUE(l->Draw(nullptr));
}

// A key redraws the editor alone over the dimmed window it keeps; the frame
// must be the one a full redraw gives, also after something behind it was
// drawn again with a new value.
TEST_F(Editors, KeyRedrawsTheEditorOverTheSameDimmedWindowAsAFullRedraw)
{
    Property behind;
    behind.DefineText(ValueString, "first", "Behind", "Behind label", "Behind description", nullptr);
    CountingInput* shown = new CountingInput;
    page->AddInput(shown, 0, 1, &behind, false, false);
    Property p;
    CountingInput* input = AddInput(p, ValueString, "abc");
    ASSERT_TRUE(Open(input));
    const Canvas& c = surface.canvas;
    auto frame = [&c] { return std::vector<uint8_t>(c.pixels, c.pixels + size_t(c.stride) * c.height); };
    // The frame a key leaves, and the one a full redraw then gives.
    auto keyAndFull = [&](char key) {
        Type(std::string(1, key).c_str());
        manager().openPanel->Draw(nullptr);
        std::vector<uint8_t> byKey = frame();
        surface.Draw(nullptr);
        return std::make_pair(byKey, frame());
    };
    auto [first, firstFull] = keyAndFull('d');
    EXPECT_TRUE(first == firstFull) << "a key after the editor opened";
    auto [next, nextFull] = keyAndFull('e');
    EXPECT_TRUE(next == nextFull) << "the next key";
    EXPECT_EQ(text(), "de"); // the first key replaced the selected text

    behind.SetText(std::string(200, 'W').c_str());
    shown->Draw(nullptr);
    auto [changed, changedFull] = keyAndFull('f');
    EXPECT_TRUE(changed == changedFull) << "a key after the window behind changed";
    // Beside the editor the input behind shows its new text, dimmed.
    const int right = manager().openPanel->x + manager().openPanel->width;
    ASSERT_LT(right, shown->x + shown->width);
    bool differs = false;
    for (int y = 0; y < c.height && !differs; ++y) {
        const size_t at = size_t(y) * size_t(c.stride) + size_t(right) * 4;
        differs = !std::equal(changed.begin() + at, changed.begin() + at + size_t(c.width - right) * 4, next.begin() + at);
    }
    EXPECT_TRUE(differs);
}

// Drawn alone, the editor puts its dimmed window back only around the keys
// that covered their boxes last time; a key pressed, hidden or moved since
// must still give a full redraw's frame.
TEST_F(Editors, EditorDrawnAloneAfterItsKeysChangedMatchesAFullRedraw)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "abc");
    ASSERT_TRUE(Open(input));
    Panel* panel = manager().openPanel;
    Control* key = panel->FindByName("q");
    ASSERT_NE(key, nullptr);
    const Canvas& c = surface.canvas;
    auto frame = [&c] { return std::vector<uint8_t>(c.pixels, c.pixels + size_t(c.stride) * c.height); };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"unchanged", [] {}},
        {"pressed", [key] { key->flags |= ControlFlag::Pressed; }},
        {"hidden", [key] { key->flags |= ControlFlag::Hidden; }},
        {"shown again", [key] { key->flags &= ~ControlFlag::Hidden; }},
        {"moved", [key] { key->x += 7; }},
        {"moved back", [key] { key->x -= 7; }},
    };
    for (const auto& [what, change] : changes) {
        panel->Draw(nullptr);
        change();
        panel->Draw(nullptr);
        std::vector<uint8_t> alone = frame();
        surface.Draw(nullptr);
        EXPECT_TRUE(alone == frame()) << what;
    }
}

TEST_F(Editors, AndroidKeyboardOpensNothingForTextButDatesStillOpen)
{
    SetSetting(SettingsData::Get().ui.androidInput, 1);
    Property text, date;
    CountingInput* textInput = AddInput(text, ValueString, "a");
    CountingInput* dateInput = AddInput(date, ValueDate, "");
    EXPECT_TRUE(Open(textInput));
    EXPECT_FALSE(EditorOpen());
    EXPECT_TRUE(Open(dateInput));
    EXPECT_TRUE(EditorOpen());
}

TEST_F(Editors, ClosedPopupsAreFreedAndEditorsReused)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "");
    ASSERT_TRUE(Open(input));
    Panel* keys = manager().quertyKeysPanel;
    for (int i = 0; i < 20; ++i) {
        surface.Key(27, 0, 0);
        ASSERT_TRUE(Open(input));
    }
    EXPECT_LE(manager().panels.GetCount(), 2);
    EXPECT_EQ(manager().quertyKeysPanel, keys);
    EXPECT_EQ(keys->parent, manager().openPanel);
}

TEST_F(Editors, DocumentNotificationsGoToTheDocumentPanel)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "");
    ASSERT_TRUE(Open(input));
    IM::InputPanel* panel = manager().openPanel;
    EXPECT_FALSE(panel->Key(1001, 0, 0)) << "no document panel";
    Panel documents;
    manager().docPanel = &documents;
    EXPECT_TRUE(panel->Key(1001, 0, 0));
    EXPECT_TRUE(panel->Key(1002, 0, 0));
    host.addWorks = false;
    EXPECT_FALSE(panel->Key(1001, 0, 0));
    manager().docPanel = nullptr;
    EXPECT_EQ(host.calls, (std::vector<std::string> { "AddNew", "Build", "Build", "AddNew" }));
}

TEST_F(Editors, RestoredKindComesBackWhenThePopupCloses)
{
    Property p;
    CountingInput* input = AddInput(p, ValueString, "");
    Property shown;
    shown.DefineInt(ValueEnumByValue, 7, "E", "E", "E", nullptr);
    ASSERT_TRUE(Open(input));
    shown.SetType(ValueExpression);
    manager().openPanel->restoreProperty = &shown;
    manager().openPanel->restoreKind = ValueEnumByValue;
    surface.Key(27, 0, 0);
    EXPECT_EQ(shown.type, ValueEnumByValue);
    EXPECT_EQ(shown.GetInt(), 7);
}

TEST_F(Editors, ButtonInputStoresItsValueAndAsksForTheEditor)
{
    Property p;
    p.DefineInt(ValueInt, 3, "N", "Number", "Button description", nullptr);
    int chosen = 0;
    ButtonInput* button = new ButtonInput;
    page->AddInput(button, 0, 1, &p, false, false);
    button->value = 5;
    button->target = &chosen;
    surface.Layout();
    EXPECT_FALSE(button->LongClick(1, 1));
    EXPECT_EQ(chosen, 5);
    EXPECT_FALSE(EditorOpen());
    chosen = 0;
    EXPECT_TRUE(button->Click(1, 1));
    EXPECT_EQ(chosen, 5);
    EXPECT_TRUE(EditorOpen());
    surface.Key(27, 0, 0);

    // Drawn pressed while the target holds the value.
    surface.Draw(nullptr);
    auto pixel = [&] {
        int ax = button->x + 1, ay = page->y + button->y + button->height / 2;
        return surface.canvas.RowPixels(ay)[ax];
    };
    uint32_t pressed = pixel();
    chosen = 1;
    surface.Draw(nullptr);
    EXPECT_NE(pixel(), pressed);
}

TEST_F(Editors, PaletteKeyDrawsARampTwiceItsHeightWide)
{
    Panel* row = page->AddPanel(new Panel, 0, "Row", 1, false, false, true);
    IM::PaletteKey* key = new IM::PaletteKey;
    row->AddButton(key, 0, "Ramp", 100, "A palette", 100, nullptr, 0, 1);
    surface.Layout();
    ASSERT_NE(Palette::Find(100), nullptr);
    EXPECT_TRUE(key->Draw(nullptr));
    Canvas& c = surface.canvas;
    int m = BoxMargin(c);
    int H = key->height - 2 * m;
    int right = key->width - m - 1;
    int ay = page->y + row->y + m + 1;
    uint32_t inside = c.RowPixels(ay)[right - 2 * H + 1];
    uint32_t outside = c.RowPixels(ay)[right - 2 * H - 2];
    EXPECT_NE(inside, outside);
    key->value = 99999;
    EXPECT_FALSE(key->Draw(nullptr));
}

TEST_F(Editors, SearchSquareTogglesTheSearchKeysAndKeysBuildThePhrase)
{
    Panel* list = page->AddPanel(new Panel, 0, "EnumList", 4, true, false, true);
    IM::InputCloseButton* header = new IM::InputCloseButton(&manager());
    list->AddButton(header, 18, "Choice", 1, "Pick one", 0, nullptr, 0, 1);
    header->searchHeader = 1;
    surface.Layout();
    surface.Draw(nullptr);
    const int right = header->width - header->height / 2;
    header->Press(right, 5);
    EXPECT_TRUE(header->searchPressed);
    EXPECT_TRUE(header->Draw(nullptr));
    header->Release(right, 5);
    EXPECT_FALSE(header->searchPressed);
    manager().searchPhrase.SetText("OLD");
    ASSERT_TRUE(header->Click(right, 5));
    IM::EnumSearchPanel* search = dynamic_cast<IM::EnumSearchPanel*>(list->FindByName("EnumSearchPanel"));
    ASSERT_NE(search, nullptr);
    EXPECT_STREQ(manager().searchPhrase.GetText(), "");

    // Letters come in upper case, in the Windows-1250 page.
    for (int code : { int('a'), 0xF5, int('1'), int(' ') })
        EXPECT_TRUE(search->Key(code, 0, 0));
    EXPECT_STREQ(manager().searchPhrase.GetText(), "AŐ1 ");
    EXPECT_TRUE(search->Key(8, 0, 0));
    EXPECT_TRUE(search->Key(37, 1, 0));
    EXPECT_STREQ(manager().searchPhrase.GetText(), "AŐ1");
    EXPECT_FALSE(search->Key(5, 0, 0));
    EXPECT_FALSE(search->Key(0, 0, 0));
    EXPECT_TRUE(search->Key(46, 1, 0));
    EXPECT_STREQ(manager().searchPhrase.GetText(), "");

    IM::SearchPhraseContent* phrase = new IM::SearchPhraseContent(&manager());
    search->Add(phrase, 0, nullptr, 1);
    surface.Layout();
    EXPECT_TRUE(phrase->Draw(nullptr));
    EXPECT_STREQ(phrase->name.GetText(), "Enter search phrase...");

    // The square again takes the search keys away.
    ASSERT_TRUE(header->Click(right, 5));
    EXPECT_EQ(list->FindByName("EnumSearchPanel"), nullptr);
}

class NewNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rvnamesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
    }
    void TearDown() override { DeletePath(folder.c_str()); }
    void Touch(const std::string& file)
    {
        FILE* f = std::fopen((folder + file).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::string folder;
};

TEST_F(NewNames, CountsUpPastTakenNames)
{
    Touch("photo.jpg");
    Touch("Photo2.jpg");
    Touch("Point007.txt");
    CreateFolders((folder + "Layer.tcs").c_str());
    struct Case {
        const char* base;
        const char* ext;
        const char* expected;
    } cases[] = {
        { "Photo", ".jpg", "Photo3.jpg" },
        { "Layer", ".tcs", "Layer.tcs" },
        { "Point007", ".txt", "Point8.txt" },
        { "New", ".pdf", "New.pdf" },
    };
    for (const Case& k : cases) {
        String result;
        ASSERT_TRUE(NewDocName::GetNewFileName(folder.c_str(), k.ext, String(k.base), result)) << k.base;
        EXPECT_STREQ(result.GetText(), k.expected);
    }
    String result("untouched");
    EXPECT_FALSE(NewDocName::GetNewFileName(folder.c_str(), ".jpg", String(""), result));
    EXPECT_STREQ(result.GetText(), "untouched");
    ASSERT_TRUE(NewDocName::GetNewFileName((folder + "missing/").c_str(), ".jpg", String("Photo"), result));
    EXPECT_STREQ(result.GetText(), "Photo.jpg");
}

TEST_F(NewNames, GivesUpWhenTheNameCannotGrow)
{
    std::string base(63, 'n');
    Touch(base + ".txt");
    String result;
    EXPECT_FALSE(NewDocName::GetNewFileName(folder.c_str(), ".txt", String(base.c_str()), result));
}

} // namespace
