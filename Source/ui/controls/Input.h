#pragma once

#include "ui/controls/Control.h"

class Property;

// Shows and edits one Property: check boxes, group headers, sliders and
// enumeration steppers in place; other kinds ask the root for the editor.
class Input : public Control {
public:
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override;
    // Change, then the settings file written when the value is a setting:
    // a setting acts at once and must outlive a crash. The input may be
    // gone afterwards, as after Change.
    bool Commit();

    // Puts the value's text on the clipboard; false when the kind has no
    // copyable text, the text is empty or the clipboard refused it.
    bool CopyTextToClipBoard();

    uint8_t readOnly = 0;
    uint8_t dragging = 0;
    uint8_t expressionAllowed = 0;
    uint8_t expanded = 1;
    uint8_t pressedRight = 0;
    uint8_t draggedSetting = 0; // a drag changed a setting; saved on release
    uint8_t infoMark = 0;
    // Every number is a value here, the one that stands for "none" in other
    // inputs too (a raster's No Data of -9999).
    uint8_t everyNumber = 0;
    Property* property = nullptr; // not owned
    int trackX = 0;
    int trackWidth = 0;
    int lastX = 0;
    int longPressCount = 0;
    int messageIcon = 0;
    String hint;

private:
    struct ValueBox;
    // The value part of the box, one function per kind of value.
    void DrawValue(Canvas& c, int kind, int edge, int W, int H, uint32_t custom);
    void DrawHeaderValue(const ValueBox& v);
    void DrawBoolValue(const ValueBox& v);
    void DrawIntValue(const ValueBox& v);
    void DrawRealValue(const ValueBox& v);
    void DrawEnumValue(const ValueBox& v);
    void DrawIconValue(const ValueBox& v);
    void DrawColorValue(const ValueBox& v);
    void DrawSymbolValue(const ValueBox& v);
    void DrawPaletteValue(const ValueBox& v);
    void DrawRangeValue(const ValueBox& v);
    void DrawDateTimeValue(const ValueBox& v);
    void DrawTextValue(const ValueBox& v);
    void DrawPasswordValue(const ValueBox& v);
    void DrawPathValue(const ValueBox& v);
    // Stores v in the property's own store: integers truncated, texts with
    // 12 significant digits.
    void StoreNumber(double v);
};

// The value a slider position gives: lo + (hi - lo) * p / w snapped to the
// step. A zero or negative step does not snap; an empty track or range
// gives lo.
double SnapToStep(double lo, double hi, double step, int p, int w);
