#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "foundation/Value.h"

class Canvas;

// State bits of a control. Other subsystems test them by value, so the
// numbers never change.
struct ControlFlag {
    enum : uint32_t {
        Hidden = 0x1,
        BackgroundBox = 0x2,
        Vertical = 0x8,
        Pressable = 0x10,
        Selected = 0x20,
        Pressed = 0x40,
        Popup = 0x80,
        TranslateName = 0x100,
        TranslateText = 0x200,
        TranslateItems = 0x400,
        SeparatorLine = 0x800,
        NoDim = 0x1000,
        TopCentred = 0x2000,
        AtStoredPosition = 0x4000,
        Exclusive = 0x8000,
        NonModal = 0x10000,
        KeepFocus = 0x20000,
    };
};

// A record handed from one control to another (tool commands, panel
// parameters); copied by value.
struct PostedRecord {
    int kind = 0;
    String firstText;
    String secondText;
    int a = 0;
    int b = 0;
    int c = 0;

    // The tool bar's mode record: kind 5, "ToolBarPanel", "Mode", 50, 50, 0.
    void InitToolBarMode();
};

// Base of every element of the interface. Coordinates are pixels relative to
// the parent's content; the parent owns the control. The order of the
// virtual operations is fixed: derived classes everywhere override them.
class Control {
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    virtual bool Layout();
    // Pushes this control's clip on the canvas (asking the parent for one
    // when none is given); none when no canvas is reachable.
    virtual Canvas* GetCanvas(Canvas* canvas);
    // The canvas a Draw works on: the one given, else this control's own
    // through GetCanvas; none when neither is reachable.
    Canvas* DrawingCanvas(Canvas* given) { return given ? given : GetCanvas(nullptr); }
    virtual bool Draw(Canvas* canvas);
    virtual bool Press(int x, int y);
    virtual bool Drag(int x, int y, int dx, int dy);
    virtual bool Zoom(int x, int y, double factor, int extra);
    virtual bool Release(int x, int y);
    virtual bool Click(int x, int y);
    virtual bool LongClick(int x, int y);
    virtual bool RequestInput(Control* asking);
    virtual Control* FindByName(const char* text);
    // Keys come as (code, virtual-key flag, extra word).
    virtual bool Key(int code, int virtualKey, int extra);
    virtual bool Change();
    virtual bool Cancel();
    virtual bool PostRecord(const char* firstText, const char* secondText, int kind, int a, int b,
        int c);
    // Takes over the record: its texts are left empty.
    virtual void TakeRecord(PostedRecord& record);
    // True when a Draw in this canvas state first covers the whole clip with
    // opaque pixels, so that nothing under the control shows through.
    virtual bool PaintsWholeClip(const Canvas& canvas) const;

    // Sets each of the three only when given (non-zero, non-null).
    void SetIdentity(int newId, const char* newName, int newSizeSpec);
    // Mode 0 clears, 1 sets, 2 toggles the mask as a whole (all cleared when
    // any is set, else all set); other modes do nothing.
    void ChangeFlags(uint32_t mask, int mode);
    Control* GetRoot();

    int id = 0;
    String name;
    int sizeSpec = 1;
    uint32_t flags = 0x300;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int value = 0;
    Control* parent = nullptr;
    Control* next = nullptr;
    PostedRecord record;
    // Its last draw within its panel shortened one of its texts with "...".
    bool textCut = false;
};

// The control that receives keys; none at start. Panels move it on open and
// close; a control being destroyed clears it.
Control*& FocusControl();

// Counts the controls that took the canvas for a draw of their own from
// outside every dimming pop-up: a pop-up keeps its dimmed backdrop only
// while this stays the same. Main thread only.
uint64_t DrawsBehindPopups();
// Counts origin's own request for the canvas (not one passed on for a
// child) when origin is outside every dimming pop-up.
void NoteCanvasRequest(const Control* origin);

// True when the text has a byte that shows: 0x21..0x7F or a UTF-8 lead byte.
bool HasShowingText(const char* text);
// The text as the user sees it: through the translation dictionary when
// translate is set.
const char* ShownText(const String& text, bool translate);
