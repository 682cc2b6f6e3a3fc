// The on-screen keyboards: the numeric keypad, the QWERTY keyboard with its
// three label layers, and the expression keyboard with its lists.
#include <mutex>

#include "features/Expression.h"
#include "foundation/CallTrace.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/TextChars.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/SectionWidgets.h"

using IM = InputManager;

namespace {

constexpr int kLatvian = 8;
constexpr int kLithuanian = 12;

// clang-format off
// Shift, Back, Enter and Alt stand in the layouts as control codes.
#define SH "\x07"
#define BK "\x08"
#define EN "\x0a"
#define AL "\x0b"

const char* const kLower[50] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
    "q", "w", "e", "r", "t", "y", "u", "i", "o", "p",
    "a", "s", "d", "f", "g", "h", "j", "k", "l", BK,
    SH, "z", "x", "c", "v", "b", "n", "m", "-", SH,
    AL, ".", ",", "@", " ", " ", "/", ";", ":", EN,
};

const char* const kUpper[50] = {
    "!", "#", "$", "%", "&", "|", "(", ")", "+", "=",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", BK,
    SH, "Z", "X", "C", "V", "B", "N", "M", "_", SH,
    AL, "[", "]", "?", " ", " ", "/", ";", ":", EN,
};

#define ALT_TAIL \
    "ä", "Ä", "ë", "Ë", "ß", "ě", "Ě", "ž", "Ž", BK, \
    SH, "<", ">", "{", "}", "'", "\"", "#", "&", SH, \
    AL, "$", "^", "@", " ", " ", "/", ";", ":", EN

const char* const kAltLatvian[50] = {
    "ā", "č", "ē", "ģ", "ī", "ķ", "ļ", "ņ", "š", "ū",
    "Ā", "Č", "Ē", "Ģ", "Ī", "Ķ", "Ļ", "Ņ", "Š", "Ū",
    ALT_TAIL,
};

const char* const kAltLithuanian[50] = {
    "ą", "ę", "ė", "į", "ų", "ū", "č", "š", "ž", "ą",
    "Ą", "Ę", "Ė", "Į", "Ų", "Ū", "Č", "Š", "Ž", "Ą",
    ALT_TAIL,
};

const char* const kAltHungarian[50] = {
    "á", "é", "í", "ó", "ö", "ő", "ú", "ü", "ű", "é",
    "Á", "É", "Í", "Ó", "Ö", "Ő", "Ú", "Ü", "Ű", "É",
    ALT_TAIL,
};

// clang-format on

const char* const kListTitles[3] = { "Operators", "Functions", "Fields" };

const char* const kOperators[15]
    = { "+", "-", "*", "/", "(", ")", "=", ">", "<", "<>", "&", "|", "^", "and", "or" };

const char* const kCategories[10] = { "Constant functions", "Exponential and logarithmic",
    "Trigonometric functions", "Other math functions", "Date functions", "String conversions",
    "String-number conversions", "String functions", "Conditional functions", "Geometric functions" };

int Language()
{
    std::lock_guard<std::recursive_mutex> lock(SettingsData::GetLock());
    return SettingsData::Get().language.LangEnum.GetInt();
}

Panel* NewKeyboard()
{
    Panel* panel = new Panel;
    panel->name.Set("Input");
    panel->noScrolling = 1;
    return panel;
}

// The first key row of a text keyboard, from one of its keys.
Control* FirstRowOf(Control* key)
{
    Panel* rows = key && key->parent ? dynamic_cast<Panel*>(key->parent->parent) : nullptr;
    return rows ? rows->firstChild : nullptr;
}

} // namespace

const char* const* QuertyLayer(int state, int language)
{
    if (state == 1)
        return kUpper;
    if (state == 2) {
        if (language == kLatvian)
            return kAltLatvian;
        if (language == kLithuanian)
            return kAltLithuanian;
        return kAltHungarian;
    }
    return kLower;
}

void InputManager::AddKey(Panel* row, const char* character, int size)
{
    if (!row || !character)
        return;
    InputKey* key = new InputKey(this);
    int icon = 0;
    const char* keyName = character;
    switch (character[0]) {
    case 7:
        icon = 29;
        keyName = "Shift";
        break;
    case 8:
        icon = 27;
        keyName = "Back";
        break;
    case 10:
        icon = 31;
        keyName = "Enter";
        break;
    case 11:
        icon = 30;
        keyName = "Alt";
        break;
    case ' ':
        icon = 32;
        keyName = "Space";
        break;
    default:
        break;
    }
    row->Add(key, icon, keyName, size);
    key->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
}

bool InputManager::BuildNumKeys(bool withClipboard)
{
    if (numKeysPanel)
        return true;
    CallTrace trace("InputManager::BuildNumKeys");
    Panel* panel = NewKeyboard();
    Panel* header = panel->AddPanel(new Panel, 0, "HeaderPanel", 1, false, false, true);
    header->AddButton(
        new InputCloseButton(this), 18, nullptr, withClipboard ? 70 : 100, "", 0, nullptr, 0, 1);
    if (withClipboard) {
        header->AddButton(new ClipBoardButton(this, 1), 72, "Copy", 15, "", 0, nullptr, 0, 1);
        header->AddButton(new ClipBoardButton(this, 2), 73, "Paste", 15, "", 0, nullptr, 0, 1);
    }
    panel->Add(new InputNameButton(this), 0, nullptr, 1);
    static const char* const rows[4][4]
        = { { "7", "8", "9", BK }, { "4", "5", "6", "+" }, { "1", "2", "3", "-" }, { "0", ".", " ", EN } };
    for (const auto& keys : rows) {
        Panel* row = panel->AddPanel(new Panel, 0, "Row", 25, false, false, true);
        for (const char* k : keys)
            AddKey(row, k, 25);
    }
    numKeysPanel = panel;
    shiftState = 0;
    return true;
}

namespace {

void AddTextKeyboardTop(InputManager& manager, Panel* panel)
{
    Panel* header = panel->AddPanel(new Panel, 0, "HeaderPanel", 15, false, false, true);
    header->AddButton(new IM::InputCloseButton(&manager), 18, nullptr, 70, "", 0, nullptr, 0, 1);
    header->AddButton(new IM::ClipBoardButton(&manager, 1), 72, "Copy", 15, "", 0, nullptr, 0, 1);
    header->AddButton(new IM::ClipBoardButton(&manager, 2), 73, "Paste", 15, "", 0, nullptr, 0, 1);
    panel->Add(new IM::InputNameButton(&manager), 0, nullptr, 15);
}

void AddTextKeys(InputManager& manager, Panel* panel)
{
    Panel* keys = panel->AddPanel(new Panel, 0, "KeysPanel", 100, true, false, false);
    for (int r = 0; r < 5; ++r) {
        Panel* row = keys->AddPanel(new Panel, 0, "Row", 14, false, false, true);
        for (int s = 0; s < 10;) {
            const char* slot = kLower[r * 10 + s];
            if (slot[0] == ' ') {
                manager.AddKey(row, slot, 20);
                s += 2;
            } else {
                manager.AddKey(row, slot, 10);
                ++s;
            }
        }
    }
}

} // namespace

bool InputManager::BuildQuertyKeys()
{
    if (quertyKeysPanel)
        return true;
    CallTrace trace("InputManager::BuildQuertyKeys");
    Panel* panel = NewKeyboard();
    AddTextKeyboardTop(*this, panel);
    AddTextKeys(*this, panel);
    quertyKeysPanel = panel;
    shiftState = 0;
    return true;
}

bool InputManager::BuildQuertyKeysExpr()
{
    if (exprKeysPanel)
        return true;
    CallTrace trace("InputManager::BuildQuertyKeysExpr");
    Panel* panel = NewKeyboard();
    AddTextKeyboardTop(*this, panel);
    Panel* lists = panel->AddPanel(new Panel, 0, "ExprInputsPanel", 1, false, false, true);
    lists->AddButton(new ExprButton(this), 0, "Operator", 33, "", 0, nullptr, 0, 1);
    lists->AddButton(new ExprButton(this), 0, "Function", 34, "", 1, nullptr, 0, 1);
    lists->AddButton(new ExprButton(this), 0, "Field", 33, "", 2, nullptr, 0, 1);
    AddTextKeys(*this, panel);
    exprKeysPanel = panel;
    shiftState = 0;
    return true;
}

bool InputManager::SetQuertyKeyLabels(int state, Control* firstRow)
{
    if (!editTarget)
        return false;
    if (keyMode == 0) {
        shiftState = state;
        return true;
    }
    shiftState = state;
    const char* const* layer = QuertyLayer(state, Language());
    Control* row = firstRow;
    for (int r = 0; r < 5; ++r, row = row->next) {
        Panel* keys = dynamic_cast<Panel*>(row);
        if (!keys)
            return false;
        Control* key = keys->firstChild;
        for (int s = 0; s < 10 && key; key = key->next) {
            const char* slot = layer[r * 10 + s];
            if (static_cast<unsigned char>(slot[0]) > 32)
                key->name.Set(slot);
            s += slot[0] == ' ' ? 2 : 1;
        }
    }
    return true;
}

IM::InputKey::InputKey(InputManager* owner)
    : manager(owner)
{
}

bool IM::InputKey::Click(int, int)
{
    if (!manager)
        return false;
    InputNameButton* line = manager->EditLine();
    switch (id) {
    case 27:
        if (line)
            line->RemoveChar(false);
        manager->RedrawEditLine();
        return true;
    case 29:
    case 30: {
        int state = manager->shiftState != 0 ? 0 : (id == 29 ? 1 : 2);
        manager->SetQuertyKeyLabels(state, FirstRowOf(this));
        if (manager->openPanel)
            manager->openPanel->Draw(nullptr);
        return true;
    }
    case 31:
        manager->CommitEditText();
        return true;
    case 32:
        if (line)
            line->AddChar(" ");
        manager->RedrawEditLine();
        return true;
    default:
        break;
    }
    if (line) {
        if (name.IsEmpty())
            line->RemoveChar(false);
        else
            line->AddChar(name.GetText());
    }
    // Shift and Alt hold for one character only.
    if (manager->shiftState != 0) {
        manager->SetQuertyKeyLabels(0, FirstRowOf(this));
        if (manager->openPanel)
            manager->openPanel->Draw(nullptr);
    }
    manager->RedrawEditLine();
    return true;
}

bool IM::InputKey::PaintsWholeClip(const Canvas& canvas) const
{
    // Draw starts with the box.
    return canvas.ControlBoxIsOpaque(int(flags), 0);
}

bool IM::InputKey::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    if (id == 31 && !(flags & ControlFlag::Pressed))
        c.FillRect(0, 0, width, height, c.colorSlots[11]);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    if (id) {
        c.DrawIcon(m, m, W, 3 * H / 4, id, SlotButtonText, 0);
        if (HasVisibleText(name.GetText())) {
            const int y = 3 * H / 4 + m + S;
            const int h = W < H ? W / 3 : H / 4;
            c.DrawTextInBox(m, y, W, h, name.GetText(), TextStyle {SlotButtonText, AlignBottomCentre, 48, TextWrap, 0});
        }
        return true;
    }
    c.DrawTextInBox(m, m + H / 5, W, H, name.GetText(), TextStyle {SlotButtonText, AlignCentre, 38, TextWrap, 0});
    return true;
}

IM::ExprButton::ExprButton(InputManager* owner)
    : manager(owner)
{
}

bool IM::ExprButton::Draw(Canvas* canvas)
{
    return Button::Draw(canvas);
}

bool IM::ExprButton::Click(int, int)
{
    CallTrace trace("InputManager::ExprButton::Click");
    if (!manager || !manager->openPanel || value < 0 || value > 2)
        return false;
    Panel* items = new Panel;
    items->name.Set("ExprItemsPanel");
    items->sizeSpec = 1;
    const char* inputName = manager->currentInput ? manager->currentInput->name.GetText() : "";
    items->AddButton(new CloseButton, 27, kListTitles[value], 1, inputName, 0, nullptr, 0, 1);
    Panel* entries = items->AddPanel(new Panel, 0, nullptr, 100, true, false, false);
    auto addEntry = [&](const char* text, const char* description, uint32_t extraFlags) {
        ExprKeyButton* entry = new ExprKeyButton(manager);
        entries->AddButton(entry, 0, text, 1, description, value, nullptr, 0, 1);
        entry->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
        entry->flags |= extraFlags;
    };
    if (value == 0) {
        for (const char* op : kOperators)
            addEntry(op, "", 0);
    } else if (value == 1) {
        int group = 0;
        for (int i = 0; i < ExpressionFunctionCount; ++i) {
            const ExpressionFunction* f = GetExpressionFunction(i);
            if (!f)
                continue;
            if (f->group != group) {
                group = f->group;
                SeparatorButton* separator = new SeparatorButton;
                const char* title = group >= 1 && group <= 10 ? kCategories[group - 1] : "";
                entries->AddButton(separator, 69, title, 1, "", 0, nullptr, 0, 1);
                separator->expanded = 0;
            }
            addEntry(f->syntax, f->description, ControlFlag::TranslateText | ControlFlag::Hidden);
        }
    } else {
        const Array<Property>& cells = manager->exprRecord.values;
        for (int i = 0; i < cells.GetCount(); ++i)
            addEntry(cells[i].name.GetText(), cells[i].label.GetText(), 0);
    }
    return manager->openPanel->Open(items, ControlFlag::Popup | ControlFlag::NoDim, 8, 10, 0, 0);
}

IM::ExprKeyButton::ExprKeyButton(InputManager* owner)
    : manager(owner)
{
}

bool IM::ExprKeyButton::Click(int, int)
{
    if (!manager)
        return false;
    String text;
    if (value == 2) {
        text.Set("[");
        text.Append(name.GetText());
        text.Append("]");
    } else {
        text.Set(name.GetText());
    }
    if (InputNameButton* line = manager->EditLine())
        line->AddChar(text.GetText());
    manager->RedrawEditLine();
    // The list goes; this entry goes with it, so nothing is touched after.
    Panel* items = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    if (items)
        items->Destroy(true, true);
    return true;
}
