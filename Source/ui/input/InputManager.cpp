// The input manager: which editor a value kind opens, how a choice is
// committed, the physical keyboard and the clipboard paste.
#include "ui/input/InputManager.h"

#include <mutex>

#include "features/Expression.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "settings/SettingsData.h"
#include "ui/surface/Surface.h"

namespace {

InputHost& DefaultHost()
{
    static InputHost host;
    return host;
}

} // namespace

void InputManager::DetachControl(Control* control)
{
    Panel* host = control ? dynamic_cast<Panel*>(control->parent) : nullptr;
    if (!host)
        return;
    Control* previous = nullptr;
    for (Control* c = host->firstChild; c; previous = c, c = c->next) {
        if (c != control)
            continue;
        if (previous)
            previous->next = c->next;
        else
            host->firstChild = c->next;
        if (host->lastChild == c)
            host->lastChild = previous;
        break;
    }
    if (host->pressedChild == control)
        host->pressedChild = nullptr;
    control->parent = nullptr;
    control->next = nullptr;
}

namespace {

// Valid UTF-8 of text without the characters below 32; malformed bytes go.
void CleanPastedText(const char* text, String& out)
{
    out.Set("");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned c = *p;
        int extra = c < 0x80     ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        int i = 1;
        while (i <= extra && (p[i] & 0xC0) == 0x80)
            ++i;
        if (i <= extra) {
            p += i;
            continue;
        }
        // Overlong two-byte forms would smuggle control characters in.
        if (extra == 1 && c < 0xC2) {
            p += 2;
            continue;
        }
        if (extra == 0 && c < 32) {
            ++p;
            continue;
        }
        for (int k = 0; k <= extra; ++k)
            out.AppendChar(char(p[k]));
        p += extra + 1;
    }
}

struct EditorRow {
    const char* trace;
    uint32_t flags;
    int width;
    int height;
};

} // namespace

InputManager::InputManager(Surface* root)
    : surface(root)
    , host(&DefaultHost())
{
    colRed.DefineInt(ValueRange, 0, "ColRed", "Red", "Red channel", &colGreen);
    colGreen.DefineInt(ValueRange, 0, "ColGreen", "Green", "Green channel", &colBlue);
    colBlue.DefineInt(ValueRange, 0, "ColBlue", "Blue", "Blue channel", nullptr);
    for (Property* channel : { &colRed, &colGreen, &colBlue }) {
        channel->minimum = 0;
        channel->maximum = 255;
        channel->step = 1;
    }
    searchPhrase.DefineText(ValueString, "", "EnumSearchProp", "Search Enum", "Search Enum", nullptr);
}

InputManager::~InputManager()
{
    for (int i = panels.GetCount() - 1; i >= 0; --i) {
        InputPanel* panel = panels[i];
        panel->manager = nullptr;
        if (panel->parent)
            panel->Panel::Close(false, false);
        delete panel;
    }
    panels.SetCount(0);
    openPanel = nullptr;
    for (Panel** cached : { &numKeysPanel, &quertyKeysPanel, &exprKeysPanel, &iconListPanel, &symbolListPanel,
             &paletteListPanel, &lineListPanel, &fillListPanel, &colorListPanel, &enumPanel, &docPanel,
             &pathPanel })
        DropCached(*cached);
}

void InputManager::DropCached(Panel*& panel)
{
    if (!panel)
        return;
    DetachControl(panel);
    if (FocusControl() == panel)
        FocusControl() = nullptr;
    delete panel;
    panel = nullptr;
}

void InputManager::ReleaseClosedPanels()
{
    for (int i = panels.GetCount() - 1; i >= 0; --i) {
        InputPanel* panel = panels[i];
        // The newest may still be on the call stack of the tap that led here.
        if (panel->parent || panel == openPanel)
            continue;
        panels.Remove(i, 1);
        panel->manager = nullptr;
        delete panel;
    }
}

bool InputManager::AndroidInput() const
{
    std::lock_guard<std::recursive_mutex> lock(SettingsData::GetLock());
    return SettingsData::Get().ui.androidInput.GetInt() == 1;
}

InputManager::InputNameButton* InputManager::EditLine() const
{
    return dynamic_cast<InputNameButton*>(editTarget);
}

Property* InputManager::EditedProperty() const
{
    return currentInput ? currentInput->property : nullptr;
}

void InputManager::RedrawEditLine()
{
    if (InputNameButton* line = EditLine(); line && line->parent)
        line->Draw(nullptr);
}

bool InputManager::OpenInput(Surface* root, Input* input)
{
    CallTrace trace("InputManager::OpenInput");
    if (!input || !input->property)
        return false;
    if (root)
        surface = root;
    if (!surface)
        return false;
    const int kind = input->property->type;
    switch (kind) {
    case ValueInt:
    case ValueReal:
    case ValueIntText:
    case ValueDate:
    case ValueTime:
    case ValueString:
    case ValueEncoded:
    case ValuePassword:
    case ValuePassword2:
    case ValueRelativePath:
    case ValueExpression:
        return OpenKeyboard(input, kind);
    case ValueEnumByValue:
    case ValueEnumByName: {
        CallTrace branch("ValueEnumInt");
        currentInput = input;
        isOpen = 1;
        editTarget = nullptr;
        const Property& p = *input->property;
        selectedEnumIndex
            = kind == ValueEnumByValue ? p.FindEnumValue(p.GetInt()) : p.FindEnumName(p.GetText());
        if (selectedEnumIndex < 0 && input->expressionAllowed)
            selectedEnumIndex = p.FindEnumName("Expression");
        return BuildEnumList();
    }
    case ValueIcon:
    case ValueColor:
    case ValueSymbol:
    case ValueLine:
    case ValueFill:
    case ValuePalette: {
        currentInput = input;
        isOpen = 1;
        editTarget = nullptr;
        const int v = input->property->GetInt();
        if (kind == ValueColor) {
            // The property keeps red in the low byte, the canvas in the third.
            const uint32_t colour = uint32_t(v);
            colRed.SetInt(int(colour & 0xFF));
            colGreen.SetInt(int((colour >> 8) & 0xFF));
            colBlue.SetInt(int((colour >> 16) & 0xFF));
            selectedColor = (colour & 0xFF00FF00) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
        } else if (kind == ValuePalette) {
            selectedPalette = v;
        } else {
            selectedSymbol = v;
        }
        return BuildPicker(kind);
    }
    case ValueDocument: {
        CallTrace branch("ValueDoc");
        currentInput = input;
        isOpen = 1;
        return OpenDocumentEditor();
    }
    case ValueFolderPath:
    case ValueFilePath: {
        CallTrace branch("ValuePathAbs");
        currentInput = input;
        isOpen = 1;
        return OpenPathEditor();
    }
    default:
        return false;
    }
}

bool InputManager::OpenKeyboard(Input* input, int kind)
{
    EditorRow row { "ValueStr", 0x8080, 10, 10 };
    const char* childName = "QuertyKeysPanel";
    int mode = 1;
    bool android = false;
    switch (kind) {
    case ValueInt:
    case ValueReal:
        row = { "ValueInt", 0x80, 5, 6 };
        childName = "NumKeysPanel";
        mode = 0;
        android = true;
        break;
    case ValueIntText:
        row = { "ValueIntInStr", 0x8080, 5, 6 };
        childName = "NumKeysPanel";
        mode = 0;
        android = true;
        break;
    case ValueDate:
    case ValueTime:
        row = { "ValueDate", 0x80, 4, 6 };
        childName = "NumKeysPanelDate";
        mode = 0;
        break;
    case ValuePassword:
    case ValuePassword2:
        row.trace = "ValuePassword";
        android = true;
        break;
    case ValueRelativePath:
        row = { "ValuePathRel", 0x80, 10, 10 };
        break;
    case ValueExpression:
        row.trace = "ValueExpr";
        childName = "ExprQuertyKeysPanel";
        break;
    default:
        android = true;
        break;
    }
    CallTrace branch(row.trace);
    currentInput = input;
    isOpen = 1;
    if (android && AndroidInput())
        return true;

    bool built = false;
    Panel* keys = nullptr;
    if (mode == 0) {
        built = BuildNumKeys(kind != ValueDate && kind != ValueTime);
        keys = numKeysPanel;
    } else if (kind == ValueExpression) {
        built = BuildQuertyKeysExpr();
        keys = exprKeysPanel;
    } else {
        built = BuildQuertyKeys();
        keys = quertyKeysPanel;
    }
    if (!built || !keys)
        return false;
    keyMode = mode;

    // One editor at a time: a pop-up still open gives up its keyboard.
    if (openPanel && openPanel->parent)
        openPanel->Close(false, true);
    ReleaseClosedPanels();
    InputPanel* panel = new InputPanel(this);
    if (!panels.Add(panel)) {
        delete panel;
        return false;
    }
    panel->name.Set("inputPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;

    // The header row comes first, the edit line second.
    Panel* header = dynamic_cast<Panel*>(keys->firstChild);
    InputCloseButton* close = header ? dynamic_cast<InputCloseButton*>(header->firstChild) : nullptr;
    InputNameButton* line = header ? dynamic_cast<InputNameButton*>(header->next) : nullptr;
    if (!close || !line)
        return false;
    const Property& p = *input->property;
    close->name.Assign(p.label);
    close->secondText.Assign(p.description);
    editTarget = line;
    line->SetUp(input->property);
    // Another text keyboard may have been left shifted; start in lower case.
    if (mode == 1 && shiftState != 0) {
        Panel* rows = dynamic_cast<Panel*>(keys->FindByName("KeysPanel"));
        SetQuertyKeyLabels(0, rows ? rows->firstChild : nullptr);
    }

    DetachControl(keys);
    keys->flags &= ~(ControlFlag::Hidden | ControlFlag::Popup);
    keys->scrollOffset = 0;
    panel->Add(keys, 0, childName, 100);
    panel->editor = keys;
    keys->vertical = 1;
    keys->flags |= ControlFlag::Vertical;
    keys->noScrolling = 1;
    keys->autoOrientation = (kind == ValueDate || kind == ValueTime) ? 1 : 0;
    if (!surface->Open(panel, row.flags, row.width, row.height, 0, 0))
        return false;
    openPanel = panel;
    return true;
}

void InputManager::FinishCommit()
{
    if (openPanel)
        openPanel->Close(false, true);
    if (currentInput)
        currentInput->Commit();
}

bool InputManager::CommitEditText()
{
    CallTrace trace("InputManager::CommitEditText");
    InputNameButton* line = EditLine();
    Property* property = EditedProperty();
    if (!line || !property)
        return false;
    const char* text = line->name.GetText();
    switch (property->type) {
    case ValueDate:
    case ValueTime:
        if (!text[0] || text[0] == '_') {
            property->SetReal(NoTime);
        } else {
            double t = NoTime;
            ParseDateTime(t, text, DateOrder());
            property->SetReal(t);
        }
        break;
    case ValueExpression:
        if (text[0]) {
            Expression expression;
            expression.geometry = &exprRecord.geometry;
            if (!expression.Evaluate(text, exprRecord.values) && expression.errorMessage
                && expression.errorMessage[0]) {
                int at = expression.GetErrorOffset(text);
                LogMessage(LogWarning, expression.errorMessage, at >= 0 ? text + at : "");
                return false;
            }
        }
        property->SetText(text);
        break;
    case ValuePassword:
    case ValuePassword2:
        property->SetText(line->plainText.GetText());
        break;
    case ValueInt:
    case ValueReal: {
        // A setting's number has no field width or decimals to keep: it is
        // taken as typed, as it always was.
        if (property->textLimit <= 0) {
            property->SetText(text);
            break;
        }
        // A number the field cannot keep as typed is refused here, where
        // the user can still mend it, never cut or rounded on the way.
        double v = 0;
        const NumberMisfit misfit
            = CheckNumberTextFit(text, property->type, property->textLimit, property->decimals, &v);
        if (misfit != NumberMisfit::None) {
            String detail(property->label.IsEmpty() ? property->name.GetText() : property->label.GetText());
            detail.Append(": ");
            detail.Append(text);
            LogMessage(LogWarning, NumberMisfitText(misfit), detail.GetText());
            return false;
        }
        const char* t = text;
        while (*t == ' ')
            ++t;
        if (!*t)
            property->SetText("");
        else if (property->type == ValueInt)
            property->SetInt(int(v));
        else
            property->SetReal(v);
        break;
    }
    case ValueRelativePath: {
        String folder;
        if (!host->GetProjectFolder(folder))
            folder.Set("");
        String resolved;
        ResolveRelativePath(resolved, folder.GetText(), text);
        property->SetText(resolved.GetText());
        break;
    }
    default:
        property->SetText(text);
        break;
    }
    FinishCommit();
    return true;
}

bool InputManager::ProcessKeyboard(int code, bool isVirtualKey)
{
    InputNameButton* line = EditLine();
    if (code == 0 || !line)
        return false;
    if (isVirtualKey) {
        switch (code) {
        case 36:
            line->StepCursor(1);
            break;
        case 35:
            line->StepCursor(2);
            break;
        case 37:
            line->StepCursor(3);
            break;
        case 39:
            line->StepCursor(4);
            break;
        case 46:
            line->RemoveChar(true);
            RedrawEditLine();
            break;
        default:
            break;
        }
        return true;
    }
    if (code == 8 || code == 127) {
        line->RemoveChar(false);
        RedrawEditLine();
    } else if (code == 13) {
        // The same rules as the on-screen Enter: a bare date mask, an
        // invalid expression and a relative path are all handled there.
        CommitEditText();
    } else if (code >= 32 && code <= 255) {
        char byte[2] = { char(code), 0 };
        String text;
        text.SetFromCodePage(byte, 1250, 1);
        line->AddChar(text.GetText());
        RedrawEditLine();
    }
    return true;
}

bool InputManager::Paste()
{
    CallTrace trace("InputManager::Paste");
    String clip;
    if (!host->GetClipboardText(clip) || clip.IsEmpty())
        return false;
    String clean;
    CleanPastedText(clip.GetText(), clean);
    if (clean.IsEmpty())
        return false;
    Property* property = EditedProperty();
    const int kind = property ? property->type : 0;
    if (kind == ValueInt || kind == ValueReal) {
        String number(clean.GetText());
        double v = 0;
        if (kind == ValueInt) {
            int n = 0;
            number.ReadInt(n);
            v = n;
        } else {
            number.ReadReal(v);
        }
        if (v == 0)
            return false;
    }
    InputNameButton* line = EditLine();
    if (!line)
        return false;
    line->AddChar(clean.GetText());
    RedrawEditLine();
    return true;
}
