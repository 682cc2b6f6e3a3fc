#include "layers/LayerClass.h"

#include "foundation/CallTrace.h"
#include "foundation/File.h"

#include <cstdint>

namespace {

// A colour as the integer store of a Color property holds it.
int ColorValue(uint32_t abgr)
{
    return static_cast<int>(abgr);
}

} // namespace

LayerClass::LayerClass()
{
    Visible.DefineInt(ValueBool, 1, "Visible", "Visiblity", "Toggle class' visibility", &Value);
    Value.DefineText(ValueString, "", "Value", "Value", "Lower class value", &Label);
    Label.DefineText(ValueString, "1", "Label", "Label", "Class label", &ScaleMax);
    ScaleMax.DefineReal(ValueReal, 0, "ScaleMax", "Display scale", "Class maximum display scale", &LabelScaleMax);
    LabelScaleMax.DefineReal(ValueReal, 0, "LabelScaleMax", "Label display scale", "Maximum display scale for labels",
        &Symbol);
    Symbol.DefineInt(ValueSymbol, 1000, "Symbol", "Symbol", "Symbol type", &SymbolSize);
    SymbolSize.DefineReal(ValueReal, 10, "SymbolSize", "Symbol Size", "Size of the symbol", &SymbolColor);
    SymbolColor.DefineInt(ValueColor, ColorValue(0xFFC0E0FFu), "SymbolColor", "Symbol color", "Symbol primary color",
        &Line);
    Line.DefineInt(ValueLine, 2001, "Line", "Line type", "Line type", &LineSize);
    LineSize.DefineReal(ValueReal, 0.2, "LineSize", "Line Size", "Width of the line", &LineColor);
    LineColor.DefineInt(ValueColor, ColorValue(0xFF000000u), "LineColor", "Line color", "Line primary color", &Fill);
    Fill.DefineInt(ValueFill, 3001, "Fill", "Fill", "Fill type", &FillSize);
    FillSize.DefineReal(ValueReal, 10, "FillSize", "Fill Size", "Size of the fill symbol", &FillColor);
    FillColor.DefineInt(ValueColor, ColorValue(0xFFC0FFC0u), "FillColor", "Fill color", "Color of the filling",
        nullptr);
}

LayerClass::~LayerClass() = default;

bool LayerClass::LoadProject(File* file, String* line)
{
    CallTrace trace("LayerClass::LoadProject");
    if (!file || !line)
        return false;
    String key;
    while (file->ReadLine(*line)) {
        line->SetCursor(0);
        line->ReadWord(key, " =");
        if (key == "Begin" || key == "End")
            return true;
        for (Property* p = GetProperties(); p; p = p->next) {
            if (p->name != key.GetText())
                continue;
            const char* rest = line->GetCursorText();
            p->SetText(rest ? rest : "");
            if (p == &Value)
                SetRangeFromText(rest);
            break;
        }
    }
    return false;
}

bool LayerClass::SaveProject(File* file, int depth)
{
    CallTrace trace("LayerClass::SaveProject");
    if (!file)
        return false;
    String line;
    for (Property* p = GetProperties(); p; p = p->next) {
        line.Clear();
        for (int k = 0; k < depth; ++k)
            line.AppendChar('\t');
        line.Append(p->name.GetText());
        line.AppendChar('=');
        const char* text = p->GetText();
        int start = line.GetLength();
        line.Append(text ? text : "");
        // A line break in a label would start a key line of its own.
        for (int k = start; k < line.GetLength(); ++k) {
            if (line[k] == '\r' || line[k] == '\n')
                line[k] = ' ';
        }
        if (!file->WriteLine(line.GetText()))
            return false;
    }
    return true;
}

void LayerClass::SetRangeFromText(const char* text)
{
    String range(text ? text : "");
    range.SetCursor(0);
    lowerValue = 0;
    range.ReadReal(lowerValue);
    int at = range.GetCursor();
    const char* chars = range.GetText();
    int length = range.GetLength();
    while (at < length && (chars[at] == ' ' || chars[at] == '\t'))
        ++at;
    // The separator, whatever it is.
    if (at < length)
        ++at;
    if (at >= length) {
        upperValue = lowerValue;
        return;
    }
    range.SetCursor(at);
    upperValue = 0;
    range.ReadReal(upperValue);
}

LayerClass& GetSelectionClass()
{
    static LayerClass selection;
    return selection;
}
