#pragma once

#include "foundation/Property.h"
#include "foundation/String.h"

class File;

// One display class of a layer: which records it takes (its Value, or the
// range between lowerValue and upperValue), whether and up to which scale it
// and its labels are drawn, and its point symbol, line and fill. Colours are
// 0xAABBGGRR (red in the lowest byte).
class LayerClass {
public:
    LayerClass();
    virtual ~LayerClass();
    LayerClass(const LayerClass&) = delete;
    LayerClass& operator=(const LayerClass&) = delete;

    // Reads the body of a class block after its "Begin Class" line: one
    // "key=value" line per property, keys case folded, unknown keys
    // ignored. A "Begin" or "End" line ends the body with true and stays in
    // line for the caller; false at the end of the file.
    virtual bool LoadProject(File* file, String* line);
    // Writes the body: every property as "key=value" after depth tabs. The
    // caller writes the "Begin Class" and "End Class" lines. False when a
    // write fails.
    bool SaveProject(File* file, int depth);

    Property* GetProperties() { return &Visible; }
    // lowerValue and upperValue from a Value text: a number, then one
    // separator character and a second number ("10 - 20", "10-20"); a single
    // number gives both.
    void SetRangeFromText(const char* text);

    Property Visible;
    Property Value;
    Property Label;
    Property ScaleMax;
    Property LabelScaleMax;
    Property Symbol;
    Property SymbolSize;
    Property SymbolColor;
    Property Line;
    Property LineSize;
    Property LineColor;
    Property Fill;
    Property FillSize;
    Property FillColor;
    double lowerValue = 0;
    double upperValue = 0;
};

// The one class that selected records are drawn with, built with the
// defaults on first use; vector layers set its symbol and colours.
LayerClass& GetSelectionClass();
