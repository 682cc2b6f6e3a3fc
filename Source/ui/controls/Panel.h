#pragma once

#include <memory>
#include <vector>

#include "ui/controls/Control.h"

class Button;
class Input;
class Property;

// The container: owns its children, stacks them along its axis by their
// size codes, scrolls them, and hosts pop-ups that float over them.
class Panel : public Control {
public:
    Panel();
    ~Panel() override;

    bool Layout() override;
    Canvas* GetCanvas(Canvas* canvas) override;
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Zoom(int x, int y, double factor, int extra) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override;
    Control* FindByName(const char* text) override;
    bool Key(int code, int virtualKey, int extra) override;

    // Appends the control and takes ownership; id, name and size code are
    // set only when given.
    virtual Control* Add(Control* control, int newId, const char* newName, int newSizeSpec);
    // Takes the panel out of its parent, handing the focus on; false when
    // it has no parent or was not among the parent's children.
    virtual bool Close(bool redraw, bool relayout);
    // Close, then delete the panel.
    virtual bool Destroy(bool redraw, bool relayout);

    Panel* AddPanel(Panel* panel, int newId, const char* newName, int newSizeSpec,
        bool isVertical, bool autoOrient, bool noScroll);
    Button* AddButton(Button* button, int newId, const char* newName, int newSizeSpec,
        const char* secondText, int buttonValue, int* target, int selectedStyle, int wideLayout);
    Input* AddInput(Input* input, int newId, int newSizeSpec, Property* property,
        bool translateItems, bool readOnly);
    void DeleteChildren();

    // Opens panel in this host: as a pop-up when flags hold Popup (sized in
    // base units, placed at x, y when it keeps a stored position), else in
    // place at the head of the children.
    bool Open(Panel* panel, uint32_t openFlags, int widthUnits, int heightUnits, int px, int py);

    Control* FindByValue(int number);
    // The first descendant with a flag bit of 0x8000 or above.
    Control* FindFlagged();
    void ScrollToChild(int index);
    // Keeps the offset inside the content: at most content length - view,
    // never below 0.
    void ClampScroll();

    uint8_t vertical = 1;
    uint8_t autoOrientation = 0;
    uint8_t noScrolling = 0;
    uint8_t hostShown = 1;
    uint8_t framed = 1;
    Control* firstChild = nullptr;
    Control* lastChild = nullptr;
    Control* pressedChild = nullptr;
    uint8_t scrolling = 0;
    String focusName;
    int storedX = 0;
    int storedY = 0;
    int scrollOffset = 0;
    int scrollToIndex = 0;
    int contentLength = 0;
    int stripPress = 0;
    uint8_t clampChildren = 1;

private:
public:
    // A control's clip in absolute pixels, inclusive.
    struct ClipRect {
        int x0, y0, x1, y1;
        bool operator==(const ClipRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    };

private:
    // The dimmed window under a pop-up's rectangle as its last draw within
    // its parent's left it, with what it was taken from.
    struct Backdrop {
        std::vector<uint32_t> pixels;
        const uint8_t* canvasPixels = nullptr;
        int canvasWidth = 0;
        int canvasHeight = 0;
        int stride = 0;
        int x0 = 0;
        int y0 = 0;
        int x1 = -1;
        int y1 = -1;
        uint64_t drawsBehind = 0;
        // The clips its last draw's controls covered whole with opaque
        // pixels, in drawing order: the next draw alone need not put the
        // backdrop back there while it covers the same ones.
        std::vector<ClipRect> covered;
    };
    void KeepBackdrop(const Canvas& c);
    // Puts the kept backdrop back under the current clip, outside the
    // clips in skip; false when there is none or the window behind may have
    // changed since.
    bool RestoreBackdrop(Canvas& c, const std::vector<ClipRect>& skip) const;
    std::unique_ptr<Backdrop> backdrop;

    int ViewLength() const { return vertical ? height : width; }
    // The child the point (content coordinates) hits, pop-ups first.
    Control* HitChild(int px, int py) const;
    Control* PreviousChild(const Control* child) const;
    void ToContent(int& px, int& py) const;
};

// The one pop-up panel that menus and tool tips reuse; none at start.
Panel*& SharedPopupPanel();
