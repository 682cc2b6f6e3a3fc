// The demo's panel of inputs: one of every value kind, so each editor can be
// opened and tried. A change or cancel is printed for the end-to-end test.
#include <cstdio>
#include <cstring>

#include "foundation/Property.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "DemoPanels.h"
#include "ui/input/InputManager.h"
#include "ui/input/PathPanels.h"
#include "ui/surface/Surface.h"

namespace {

struct DemoKind {
    int kind;
    const char* label;
    const char* value;
};

// Labels are single words: the layout lines carry them as control names.
const DemoKind kKinds[] = {
    { ValueInt, "Integer", "42" },
    { ValueReal, "Real", "2.5" },
    { ValueIntText, "IntText", "7" },
    { ValueDate, "Date", "" },
    { ValueTime, "DateTime", "" },
    { ValueString, "Text", "Hello" },
    { ValueEncoded, "Encoded", "" },
    { ValuePassword, "Password", "secret" },
    { ValuePassword2, "ShortPassword", "pin" },
    { ValueRelativePath, "RelativePath", "photos/a.jpg" },
    { ValueExpression, "Expression", "[Area]*2" },
    { ValueBool, "Bool", "1" },
    { ValueRange, "Range", "5" },
    { ValueEnumByValue, "EnumByValue", "1" },
    { ValueEnumByName, "EnumByName", "Two" },
    { ValueIcon, "Icon", "18" },
    { ValueColor, "Color", "255" },
    { ValueSymbol, "Symbol", "1001" },
    { ValueLine, "Line", "2001" },
    { ValueFill, "Fill", "3001" },
    { ValuePalette, "Palette", "100" },
    { ValueDocument, "Document", "" },
    { ValueFolderPath, "FolderPath", "" },
    { ValueFilePath, "FilePath", "" },
    { ValueEnumByName, "Species", "Birch" },
    { ValueEnumByName, "Tags", "Old,Tall" },
};
constexpr int kKindCount = int(sizeof(kKinds) / sizeof(kKinds[0]));
constexpr int kPerRow = 4;

class DemoInput : public Input {
public:
    bool Change() override
    {
        std::printf("changed %s %s\n", name.GetText(), property->GetText() ? property->GetText() : "");
        std::fflush(stdout);
        return true;
    }
    bool Cancel() override
    {
        std::printf("cancelled %s\n", name.GetText());
        std::fflush(stdout);
        return true;
    }
};

// The file path input selects files of the demo's layer kinds.
class DemoFileInput final : public FileInput {
public:
    bool Change() override
    {
        std::printf("changed %s %s\n", name.GetText(), property->GetText() ? property->GetText() : "");
        std::fflush(stdout);
        return true;
    }
};

// Holds the properties as long as their inputs live.
class InputsPanel : public Panel {
public:
    Property values[kKindCount];
};

} // namespace

void BuildDemoInputs(Surface& surface, Panel& host)
{
    InputsPanel* panel = new InputsPanel;
    host.AddPanel(panel, 0, "InputsPanel", (kKindCount + kPerRow - 1) / kPerRow, true, false, true);
    Panel* row = nullptr;
    for (int i = 0; i < kKindCount; ++i) {
        const DemoKind& k = kKinds[i];
        Property& p = panel->values[i];
        p.DefineText(ValueString, k.value, k.label, k.label, "Demo value", nullptr);
        if (k.kind == ValueRange) {
            p.minimum = 0;
            p.maximum = 10;
            p.step = 1;
        } else if (std::strcmp(k.label, "Species") == 0) {
            // Grouped by the extra text, with icons.
            p.AddEnumItem(1, "Oak", "Quercus", 1003, "Broadleaves");
            p.AddEnumItem(2, "Birch", "Betula", 1003, "Broadleaves");
            p.AddEnumItem(3, "Pine", "Pinus", 1005, "Conifers");
            p.AddEnumItem(4, "Spruce", "Picea", 1005, "Conifers");
            p.AddEnumItem(5, "Hazel", "Corylus", 1001, "Shrubs");
        } else if (std::strcmp(k.label, "Tags") == 0) {
            p.multiSelect = true;
            for (const char* tag : { "Old", "Young", "Tall", "Dry", "Marked" })
                p.AddEnumItem(0, tag, tag, 0, nullptr);
        } else if (k.kind == ValueEnumByValue || k.kind == ValueEnumByName) {
            p.AddEnumItem(1, "One", "One", 0, nullptr);
            p.AddEnumItem(2, "Two", "Two", 0, nullptr);
            p.AddEnumItem(3, "Three", "Drei", 0, nullptr);
            p.AddEnumItem(4, "Four", "Vier", 0, nullptr);
            if (k.kind == ValueEnumByName)
                p.AddEnumItem(5, "Expression", "An expression instead", 0, nullptr);
        }
        p.SetType(k.kind);
        if (k.kind == ValueDate || k.kind == ValueTime)
            p.SetReal(NoRealValue);
        if (i % kPerRow == 0)
            row = panel->AddPanel(new Panel, 0, nullptr, 1, false, false, true);
        Input* input = nullptr;
        if (k.kind == ValueFilePath) {
            DemoFileInput* file = new DemoFileInput;
            file->filter.Set(".shp.map.txt");
            input = row->AddInput(file, 0, 100 / kPerRow, &p, false, false);
        } else {
            input = row->AddInput(new DemoInput, 0, 100 / kPerRow, &p, false, false);
        }
        if (k.kind == ValueEnumByName && std::strcmp(k.label, "EnumByName") == 0)
            input->expressionAllowed = 1;
    }
    // Expressions are checked against a record with one field.
    Property area;
    area.DefineReal(ValueReal, 12.5, "Area", "Area", "Area of the feature", nullptr);
    surface.inputManager->exprRecord.values.Add(area);
}
