// The tool definitions: the built-in sets, "Ravolin.tooldef" read and
// written, and the tool-set bar built from them.
#include "app/App.h"
#include "app/AppButtons.h"
#include "editing/ToolNames.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/WholeFileSave.h"

namespace {

constexpr char kToolDefName[] = "Ravolin.tooldef";
constexpr int kUtf8CodePage = 1209;

struct DefaultSet {
    int set;
    int defaultTool;
    int items[14];
};

// The sets in bar order; each list ends at the first 0.
const DefaultSet kDefaultSets[] = {
    {1, 2, {103, 101, 102, 3, 2, 5, 157, 105, 104, 4, 156}},
    {2, 8, {8, 107, 15, 109, 9, 10, 11, 12, 13, 14, 115, 110, 111, 116}},
    {3, 27, {151, 158, 27, 136, 135, 132, 133, 134, 160}},
    {4, 19, {152, 19, 20, 21, 123, 22, 125, 156, 128, 129}},
    {5, 30, {158, 30, 201, 202, 203, 138, 137, 31, 160}},
    {6, 35, {153, 34, 35, 139, 36, 37}},
    {7, 47, {154, 41, 45, 42, 47, 147, 44, 43, 48, 46, 49, 50}},
    {8, 55, {155, 53, 54, 55, 56, 57, 58, 61, 62, 60}},
};

struct SetLook {
    int icon;
    const char* label;
};
const SetLook kSetLooks[9] = {{0, ""}, {52, "View"}, {12, "Info"}, {15, "Survey"}, {24, "Draw"},
    {13, "Stakeout"}, {16, "CoGo"}, {54, "GIS"}, {25, "Raster"}};

String ToolDefPath()
{
    String path(DataRoot().GetText());
    path.Append(kToolDefName);
    return path;
}

const char* ItemName(int code)
{
    if (code < kCommandBase)
        return ToolName(code);
    if (code < kCoordItemBase)
        return CommandName(code);
    return CoordItemName(code);
}

bool WriteBegin(File& file, const ToolDefItem& item)
{
    String line("Begin ToolSet\t");
    line.Append(ToolSetName(item.toolSet));
    line.Append("\t");
    line.Append(ToolName(item.setDefaultTool));
    return file.WriteLine(line.GetText());
}

} // namespace

bool App::LoadToolDef()
{
    CallTrace trace("App::LoadToolDef");
    toolDefs.Clear();
    if (LoadToolDefFromFile())
        return true;
    for (const DefaultSet& set : kDefaultSets) {
        for (int code : set.items) {
            if (code == 0)
                break;
            toolDefs.Add(ToolDefItem {code, set.defaultTool, set.set});
        }
        toolOfSet[set.set] = set.defaultTool;
    }
    return true;
}

bool App::LoadToolDefFromFile()
{
    CallTrace trace("App::LoadToolDefFromFile");
    File file;
    if (!file.Open(ToolDefPath().GetText(), File::kRead | File::kText, kUtf8CodePage))
        return false;
    int set = 0;
    int setDefault = 0;
    String line;
    String field;
    while (file.ReadLine(line)) {
        line.SetCursor(0);
        if (line == "End ToolSet")
            continue;
        line.ReadWord(field);
        if (field == "Begin ToolSet") {
            line.ReadWord(field);
            set = FindToolSetByName(field.GetText());
            line.ReadWord(field);
            setDefault = FindToolByName(field.GetText());
            continue;
        }
        int code = FindToolByName(field.GetText());
        if (code == 0)
            code = FindCommandByName(field.GetText());
        if (code == kCommandBase)
            code = FindCoordItemByName(field.GetText());
        if (code == kCoordItemBase)
            continue;
        if (!toolDefs.Add(ToolDefItem {code, setDefault, set})) {
            file.Close();
            return false;
        }
    }
    file.Close();
    return true;
}

bool App::SaveToolDef()
{
    CallTrace trace("App::SaveToolDef");
    const String path = ToolDefPath();
    WholeFileOptions options;
    options.flags = File::kText;
    options.codePage = kUtf8CodePage;
    options.tempSuffix = ".tmp";
    return Saved(SaveWholeFile(path.GetText(), [this](File& file) {
        bool written = true;
        const char* openSet = nullptr;
        for (int i = 0; written && i < toolDefs.GetCount(); ++i) {
            const ToolDefItem& item = toolDefs[i];
            const char* setName = ToolSetName(item.toolSet);
            if (!openSet) {
                written = WriteBegin(file, item);
            } else if (CompareText(openSet, setName, false) != 0) {
                written = file.WriteLine("End ToolSet") && WriteBegin(file, item);
            }
            openSet = setName;
            if (written) {
                String line("\t");
                line.Append(ItemName(item.code));
                written = file.WriteLine(line.GetText());
            }
        }
        return written;
    }, options));
}

bool App::BuildToolSetPanel()
{
    CallTrace trace("App::BuildToolSetPanel");
    Panel* sets = centrePanel ? dynamic_cast<Panel*>(centrePanel->FindByName("ToolSetPanel")) : nullptr;
    if (!sets)
        return false;
    sets->DeleteChildren();
    const int size = canvas.baseSize > 0 && 22 * canvas.baseSize < width ? 2 : 1;
    int previous = 0;
    for (int i = 0; i < toolDefs.GetCount(); ++i) {
        const int set = toolDefs[i].toolSet;
        if (set == previous)
            continue;
        previous = set;
        if (set < 1 || set > 8)
            continue;
        sets->AddButton(new ToolSetButton(this), kSetLooks[set].icon, kSetLooks[set].label, size, "", set,
            &activeToolSet, 1, 1);
    }
    sets->Layout();
    return true;
}
