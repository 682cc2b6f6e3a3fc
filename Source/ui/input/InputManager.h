#pragma once

#include <cstdint>

#include "features/Record.h"
#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/input/InputHost.h"

class Layer;
class Surface;
struct SymbolEntry;

// The one editor of Property values, owned by the root surface. A tap on an
// Input opens the editor its value kind calls for as a pop-up; the chosen
// value goes back into the Property and the Input hears Change, a closed
// editor without a choice Cancel. It also takes the physical keyboard and
// clipboard pastes while an edit line is open.
class InputManager {
public:
    class InputNameButton;
    // The list and picker keys; see EnumList.h and SymbolPickers.h.
    class EnumKey;
    class AddMultiSelectCodesButton;
    class SearchInputKey;
    class IconKey;
    class ColorKey;
    class ColorMixKey;
    // The document and path editors; see PathPanels.h.
    class DocHeader;
    class PathContent;
    class FileSelectSaveButton;
    class FileSelectDelButton;
    class InputFileSelector;

    // The pop-up around every editor. It never owns the editor it shows:
    // the manager keeps the editors for reuse and frees closed pop-ups.
    class InputPanel : public Panel {
    public:
        explicit InputPanel(InputManager* owner);
        ~InputPanel() override;
        bool Key(int code, int virtualKey, int extra) override;
        bool Close(bool redraw, bool relayout) override;
        // Never deletes: the manager frees its pop-ups.
        bool Destroy(bool redraw, bool relayout) override;

        InputManager* manager = nullptr; // not owned
        Property* restoreProperty = nullptr; // not owned
        int restoreKind = 0;
        Control* editor = nullptr; // borrowed child
    };

    // The header: title and description of the value; a tap cancels. The
    // search form has a square at its right end that toggles the search
    // keyboard of an enumeration list.
    class InputCloseButton : public Button {
    public:
        explicit InputCloseButton(InputManager* owner);
        bool Draw(Canvas* canvas) override;
        bool Press(int x, int y) override;
        bool Release(int x, int y) override;
        bool Click(int x, int y) override;

        uint8_t searchPressed = 0;
        uint8_t searchHeader = 0;
        InputManager* manager = nullptr; // not owned
    };

    // Copy (1) and Paste (2) beside the header.
    class ClipBoardButton : public Button {
    public:
        ClipBoardButton(InputManager* owner, int action);
        bool Click(int x, int y) override;

        int clipAction = 0;
        InputManager* manager = nullptr; // not owned
    };

    // Shows the typed search phrase, or a prompt while it is empty.
    class SearchPhraseContent : public Content {
    public:
        explicit SearchPhraseContent(InputManager* owner);
        bool Draw(Canvas* canvas) override;
        InputManager* manager = nullptr; // not owned
    };

    // The search keyboard of an enumeration list: typed keys filter it.
    class EnumSearchPanel : public Panel {
    public:
        explicit EnumSearchPanel(InputManager* owner);
        bool Key(int code, int virtualKey, int extra) override;
        InputManager* manager = nullptr; // not owned
    };

    // The edit line: the text being typed with its cursor, selection,
    // sideways scroll, date mask and password masking. Widths are 24.8.
    class InputNameButton : public Button {
    public:
        explicit InputNameButton(InputManager* owner);
        void SetUp(Property* property);
        bool Draw(Canvas* canvas) override;
        bool PaintsWholeClip(const Canvas& canvas) const override;
        bool Click(int x, int y) override;
        bool Drag(int x, int y, int dx, int dy) override;
        bool Release(int x, int y) override;
        bool AddChar(const char* text);
        bool RemoveChar(bool forward);
        // 1 Home, 2 End, 3 Left, 4 Right; other values only redraw.
        void StepCursor(int direction);
        bool MakeDateTimeStr(Canvas* canvas);
        bool UpdateMaskCursorPos(bool toDigitIndex, Canvas* canvas);

        // The string the keys edit: the digits of a date, the clear text of
        // a password, else the shown text itself.
        String& Edited();
        int Kind() const;

        InputManager* manager = nullptr; // not owned
        uint8_t dragging = 0;
        int textWidth = 0;
        int fontSize = 0;
        int scrollX = 0;
        int cursorX = -1;
        int selectionEndX = -1;
        int cursorIndex = -1;
        String mask;
        String plainText;

    private:
        Canvas* MeasureCanvas();
        int Width(Canvas* canvas, const char* text, int bytes);
        void MeasureText(Canvas* canvas);
        void ShowPassword();
        bool OverLimit(const char* text, int& limit) const;
    };

    // One key of the on-screen keyboards; its icon says what it does:
    // 0 types its name, 27 Back, 29 Shift, 30 Alt, 31 Enter, 32 Space.
    class InputKey : public Button {
    public:
        explicit InputKey(InputManager* owner);
        bool Draw(Canvas* canvas) override;
        bool PaintsWholeClip(const Canvas& canvas) const override;
        bool Click(int x, int y) override;
        InputManager* manager = nullptr; // not owned
    };

    // Opens the list of operators (0), functions (1) or fields (2).
    class ExprButton : public Button {
    public:
        explicit ExprButton(InputManager* owner);
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        InputManager* manager = nullptr; // not owned
    };

    // One entry of such a list; its value is the list it belongs to.
    class ExprKeyButton : public Button {
    public:
        explicit ExprKeyButton(InputManager* owner);
        bool Click(int x, int y) override;
        InputManager* manager = nullptr; // not owned
    };

    // A tile of the palette picker: name, description and the colour ramp.
    class PaletteKey : public Button {
    public:
        bool Draw(Canvas* canvas) override;
        // Stores the palette id and closes the picker.
        bool Click(int x, int y) override;
        InputManager* manager = nullptr; // not owned
    };

    explicit InputManager(Surface* root);
    ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    bool OpenInput(Surface* root, Input* input);
    bool OpenExprFromEnum(Panel* parent, Input* input);
    bool ProcessKeyboard(int code, bool isVirtualKey);
    bool Paste();
    bool AndroidInput() const;

    // The on-screen Enter: stores the edit text by the Property's kind and
    // closes the editor; false (editor stays) for an expression that does
    // not evaluate.
    bool CommitEditText();
    // Closes the open editor, then tells the Input of the change.
    void FinishCommit();

    // Keyboards.
    bool BuildNumKeys(bool withClipboard);
    bool BuildQuertyKeys();
    bool BuildQuertyKeysExpr();
    void AddKey(Panel* row, const char* character, int size);
    bool SetQuertyKeyLabels(int state, Control* firstRow);

    // Enumeration lists and the pickers.
    bool BuildEnumList();
    bool BuildEnumListInner(const char* phrase);
    bool BuildEnumSearchQuertyKeys(Panel* panel);
    void AddSearchKey(Panel* row, const char* character, int size);
    bool SetSearchKeyLabels(int state, Panel* searchPanel);
    bool BuildPicker(int kind);
    Panel* BuildIconList(const SymbolEntry* names, int first, int end);
    Panel* BuildColorList();
    Panel* BuildPaletteList();
    // Shows a list or picker in a new pop-up: the editor's header takes the
    // Property's label and description.
    bool OpenListEditor(
        Panel* editor, const char* childName, uint32_t openFlags, int widthUnits, int heightUnits);
    // Stores a chosen number by the Property's kind, closes the pop-up and
    // tells the Input.
    void CommitNumber(int number);
    // The document editor around the tables' document panel; none without
    // an input or without the panel.
    InputPanel* BuildDocPanel(bool readOnly);
    Panel* BuildPathPanel(const char* filter, bool selectFolders, int fileFlag);
    // The openings of the two for currentInput.
    bool OpenDocumentEditor();
    bool OpenPathEditor();

    // The edit line when that is where typed text goes, else none.
    InputNameButton* EditLine() const;
    // The Property being edited, or none.
    Property* EditedProperty() const;
    // Redraws the edit line when it is shown.
    void RedrawEditLine();
    // Takes a control out of its parent's list without closing or deleting it.
    static void DetachControl(Control* control);

    Input* currentInput = nullptr; // not owned
    Control* editTarget = nullptr; // not owned
    uint8_t isOpen = 0;
    int keyMode = 0;
    int shiftState = 0;
    int selectedSymbol = 0;
    int selectedPalette = 0;
    int selectedEnumIndex = -1;
    uint32_t selectedColor = 0xFF000000;
    String pathText;
    Surface* surface = nullptr; // not owned
    InputPanel* openPanel = nullptr; // not owned: a child of the surface while open

    Panel* numKeysPanel = nullptr;
    Panel* quertyKeysPanel = nullptr;
    Panel* exprKeysPanel = nullptr;
    Panel* iconListPanel = nullptr;
    Panel* symbolListPanel = nullptr;
    Panel* paletteListPanel = nullptr;
    Panel* lineListPanel = nullptr;
    Panel* fillListPanel = nullptr;
    Panel* colorListPanel = nullptr;
    Panel* enumPanel = nullptr;
    Panel* docPanel = nullptr;
    Panel* pathPanel = nullptr;

    Record exprRecord;
    Property colRed;
    Property colGreen;
    Property colBlue;
    Property searchPhrase;
    Layer* docLayer = nullptr; // not owned
    // Tick of every item of the open multiple-choice list, by item index:
    // ticks survive a search that hides their keys.
    Array<uint8_t> enumTicks;

    // Never null; the default answers through the application.
    InputHost* host = nullptr;

    // Every pop-up made by an opening; closed ones are freed at the next.
    Array<InputPanel*> panels;

private:
    void ReleaseClosedPanels();
    void DropCached(Panel*& panel);
    // The enumeration list goes at every opening; pop-ups still naming it
    // as their editor forget it first.
    void DropEnumPanel();
    bool OpenKeyboard(Input* input, int kind);
};

// The key layouts: 50 one-character slots per layer, 5 rows of 10. Control
// codes 7 Shift, 8 Back, 10 Enter, 11 Alt; a space fills two slots.
const char* const* QuertyLayer(int state, int language);

// A button that is an input: a tap stores its value into the target, then
// opens the property's editor like any input.
// The value written is the control's own value.
class ButtonInput : public Input {
public:
    ButtonInput();
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override;

    int* target = nullptr; // not owned
    uint8_t wideLayout = 1;
    String extraText;
};

namespace NewDocName {
// A name of base + extension not yet used in folder (compared without
// regard to case), counting a trailing number up; false for an empty base,
// or when the name can no longer grow.
bool GetNewFileName(const char* folder, const char* extension, const String& base, String& result);
} // namespace NewDocName
