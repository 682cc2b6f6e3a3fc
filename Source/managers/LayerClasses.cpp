// The Classes page: the class list, the class editor, the set-all editor
// and the class files (".tcs" and SLD) written beside the layer's source.
#include "managers/LayerVectorPanel.h"

#include "formats/interchange/Sld.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/Translation.h"
#include "layers/LayerClass.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/SettingInputs.h"
#include "gfx/symbols/SymbolLibrary.h"
#include "ui/widgets/Steppers.h"

#include <cmath>

namespace {

constexpr int kClassMultiFeature = 24;
constexpr int kClassIconLeft = 27;
constexpr int kClassIconClose = 18;
constexpr int kClassCircleSymbol = 1006;
constexpr uint32_t kClassVeil = 0x90808080u;

// Class colours hold red in the lowest byte, the canvas in the third.
uint32_t ClassToCanvas(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

bool ClassDarkStyle()
{
    std::lock_guard<std::recursive_mutex> lock(SettingsData::GetLock());
    return SettingsData::Get().map.DarkStyle.GetInt() == 1;
}

// The 14 properties and both bounds.
void CopyLayerClass(LayerClass& to, const LayerClass& from)
{
    Property* t = to.GetProperties();
    const Property* f = &from.Visible;
    for (; t && f; t = t->next, f = f->next) {
        Property* keep = t->next;
        t->Assign(*f);
        t->next = keep;
    }
    to.lowerValue = from.lowerValue;
    to.upperValue = from.upperValue;
}

Property* FindClassProperty(LayerClass* c, const char* name)
{
    for (Property* p = c->GetProperties(); p; p = p->next)
        if (p->name == name)
            return p;
    return nullptr;
}

// One bound read at the cursor; false when the cursor lies past the end.
bool ReadClassBound(const String& text, int at, double& out, int& after)
{
    if (at >= text.GetLength())
        return false;
    String copy(text.GetText());
    copy.SetCursor(at);
    double v = 0;
    copy.ReadReal(v);
    after = copy.GetCursor();
    // "nan" and "1e999" would poison the classification's comparisons.
    if (std::isfinite(v))
        out = v;
    return true;
}

} // namespace

void ReadClassBounds(const char* text, double& lower, double& upper)
{
    const String value(text ? text : "");
    int at = 0;
    if (!ReadClassBound(value, 0, lower, at))
        return;
    const char* chars = value.GetText();
    const int length = value.GetLength();
    while (at < length && (chars[at] == ' ' || chars[at] == '\t'))
        ++at;
    ++at; // the separator, whatever it is
    int after = 0;
    ReadClassBound(value, at, upper, after);
}

ClassListPanel::ClassListPanel(LayerManager& owner, Layer& shown, bool checkByDrag)
    : manager(owner), layer(shown), dragChecks(checkByDrag)
{
}

ClassListPanel::~ClassListPanel()
{
    manager.Forget(this);
}

bool ClassListPanel::Drag(int x, int y, int dx, int dy)
{
    return dragChecks ? CheckListPanel::Drag(x, y, dx, dy) : Panel::Drag(x, y, dx, dy);
}

bool ClassListPanel::Release(int x, int y)
{
    return dragChecks ? CheckListPanel::Release(x, y) : Panel::Release(x, y);
}

bool ClassListPanel::Rebuild()
{
    DeleteChildren();
    if (!layer.GetClass(0)) {
        Layout();
        return false;
    }
    for (int i = 0; LayerClass* c = layer.GetClass(i); ++i)
        Add(new LayerManager::ClassContent(manager, c, layer.geomType), 0, nullptr, 1);
    Layout();
    return true;
}

std::vector<LayerClass*> ClassListPanel::Checked() const
{
    std::vector<LayerClass*> checked;
    for (Control* c = firstChild; c; c = c->next) {
        auto* row = dynamic_cast<LayerManager::ClassContent*>(c);
        if (row && row->IsChecked() && row->GetClass())
            checked.push_back(row->GetClass());
    }
    return checked;
}

void LayerManager::ClassContent::SetChecked(bool checked)
{
    secondIcon = CheckBoxIcon(checked);
}

bool LayerManager::ClassContent::IsChecked() const
{
    return secondIcon == kIconCheckBoxTicked;
}

int LayerManager::ClassContent::PreviewSymbol() const
{
    const int symbol = layerClass ? layerClass->Symbol.GetInt() : 0;
    return symbol >= 1001 && symbol <= 1191 ? symbol : kClassCircleSymbol;
}

uint32_t LayerManager::ClassContent::PreviewFill(bool dark) const
{
    if (!layerClass)
        return 0;
    uint32_t fill;
    if (geometry == 2)
        fill = uint32_t(layerClass->LineColor.GetInt());
    else if (geometry == 3 || geometry == 16)
        fill = uint32_t(layerClass->FillColor.GetInt());
    else
        fill = uint32_t(layerClass->SymbolColor.GetInt());
    if (geometry == 1 && layerClass->Fill.GetInt() == 3000)
        return 0x00FFFFFFu;
    if (dark)
        NightModeColor(fill);
    return fill;
}

bool LayerManager::ClassContent::Draw(Canvas* canvas)
{
    if (!layerClass)
        return false;
    name.Set(layerClass->Value.GetText());
    detailText.Set(layerClass->Label.GetText());
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    drewNameAndDetail = 1;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int k = height * 7 / 10 - 2 * m;
    if (k <= 0)
        return true;
    const uint32_t fill = ClassToCanvas(PreviewFill(ClassDarkStyle()));
    const uint32_t outline = ClassToCanvas(uint32_t(layerClass->LineColor.GetInt()));
    const int x0 = m * 256, y0 = m * 256, side = k * 256;
    if (geometry == 1) {
        if (const SymbolEntry* entry = SymbolLibrary::DrawableEntry(PreviewSymbol()))
            if (entry->path)
                c.DrawIconPath(x0, y0, side, fill, entry->path, outline);
    } else if (geometry == 2) {
        c.DrawIcon(m, m, k, k, layerClass->Line.GetInt(), SlotContentText, fill);
    } else if (geometry == 3 || geometry == 16) {
        c.PathRect(x0, y0, x0 + side, y0 + side, 0);
        c.FillPath(fill, layerClass->Fill.GetInt() - 3000, outline);
        c.PathRect(x0, y0, x0 + side, y0 + side, 0);
        c.StrokePath(outline, 64, 0);
    } else if (const SymbolEntry* entry = SymbolLibrary::DrawableEntry(kClassMultiFeature)) {
        if (entry->path)
            c.DrawIconPath(x0, y0, side, fill, entry->path, outline);
    }
    c.PathEllipse(x0, y0, x0 + side, y0 + side);
    if (!layerClass->Visible.GetInt())
        c.FillPath(kClassVeil, 1, 0);
    c.PathEllipse(x0, y0, x0 + side, y0 + side);
    c.StrokePath(c.colorSlots[SlotButtonBox], 64, 0);
    int textW = width - 3 * m - k;
    if (width > 2 * height) {
        DrawCheckBox(c, width - m - k, m, k, k, IsChecked());
        textW -= k + m;
    }
    const int textX = 2 * m + k;
    const int H = height - 2 * m;
    c.DrawTextInBox(textX, m, textW, H / 2, name.GetText(), {SlotContentText, AlignMiddleLeft, 48, TextKeepStart});
    c.DrawTextInBox(textX, m + H / 2, textW, H - H / 2, detailText.GetText(),
        {SlotContentText, AlignTopLeft, 25, TextKeepStart});
    return true;
}

bool LayerManager::ClassContent::Click(int px, int)
{
    CallTrace trace("LayerManager::ClassContent::Click");
    if (!layerClass)
        return false;
    if (px < height) {
        layerClass->Visible.SetInt(layerClass->Visible.GetInt() == 0 ? 1 : 0);
        manager.RenderMap();
        Draw(nullptr);
        return true;
    }
    if (px > width - height) {
        SetChecked(!IsChecked());
        Draw(nullptr);
        return true;
    }
    return manager.OpenLayerClass(name.GetText(), layerClass, false);
}

bool LayerManager::OpenLayerClass(const char* title, LayerClass* layerClass, bool setAll)
{
    CallTrace trace("LayerManager::OpenLayerClass");
    Panel* host = Host();
    if (!layerClass || !host)
        return false;
    auto* panel = new ClassEditorPanel(*this, classEditor, *layerClass, title, setAll);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

ClassEditorPanel::ClassEditorPanel(
    LayerManager& owner, ClassEditorState& editorState, LayerClass& layerClass, const char* title, bool allClasses)
    : manager(owner), state(editorState), setAll(allClasses)
{
    SetIdentity(0, "Layerclass panel", 100);
    noScrolling = 1;
    auto* header = new CloseButton(0, 1);
    AddButton(header, kClassIconLeft, title ? title : "", 1, "Class", 0, nullptr, 0, 1);
    header->home = 0;
    Panel* rows = AddPanel(new Panel, 0, "Layerclass", 100, true, false, false);
    auto add = [rows](Input* input, Property* p) { rows->AddInput(input, 0, 1, p, true, false); };
    if (!setAll) {
        auto* visible = new MapRenderInput;
        visible->saveProject = 1;
        add(visible, &layerClass.Visible);
        add(new LayerManager::ClassValueInput(&layerClass), &layerClass.Value);
        add(new Input, &layerClass.Label);
    }
    for (Property* p : {&layerClass.ScaleMax, &layerClass.LabelScaleMax}) {
        auto* input = new MapRenderInput;
        input->saveProject = 1;
        add(input, p);
    }
    struct Setter {
        const char* title;
        Property *type, *size, *colour;
    } setters[] = {{"Symbol", &layerClass.Symbol, &layerClass.SymbolSize, &layerClass.SymbolColor},
        {"Line", &layerClass.Line, &layerClass.LineSize, &layerClass.LineColor},
        {"Fill", &layerClass.Fill, &layerClass.FillSize, &layerClass.FillColor}};
    for (const Setter& s : setters) {
        auto* setter = new ClassSetterPanel;
        setter->title.Set(s.title);
        rows->AddPanel(setter, 0, s.title, 1, true, false, true);
        setter->SetUp(s.size, s.colour, s.type);
    }
}

ClassEditorPanel::~ClassEditorPanel()
{
    ClassListPanel* list = manager.Page().ClassList();
    if (!setAll || !list)
        return;
    int count = 0;
    for (LayerClass* target : list->Checked())
        if (state.ApplyTo(*target))
            ++count;
    String text;
    text.AppendInt(count);
    text.Append(" ");
    text.Append(Translation::Lookup(count >= 1 ? "classes are set!" : "class is set!"));
    LogMessage(LogInformation, text.GetText(), nullptr);
    GetCore().ScheduleRedraw();
}

bool LayerManager::ClassValueInput::Change()
{
    if (!layerClass)
        return false;
    Property* label = FindClassProperty(layerClass, "Label");
    if (!label)
        return false;
    label->SetText(layerClass->Value.GetText());
    ReadClassBounds(layerClass->Value.GetText(), layerClass->lowerValue, layerClass->upperValue);
    GetCore().ScheduleRedraw();
    return true;
}

bool LayerManager::SetAllClassesButton::Click(int, int)
{
    CallTrace trace("LayerManager::SetAllClassesButton::Click");
    if (!layer || !layer->GetClass(0))
        return false;
    ClassListPanel* list = manager.Page().ClassList();
    if (!list || list->Checked().empty()) {
        LogMessage(LogInformation, "No selected class!", "Please select classes!");
        return false;
    }
    manager.classEditor.Start(*layer->GetClass(0));
    return manager.OpenLayerClass(Translation::Lookup("All classes"), manager.classEditor.Template(), true);
}

void ClassEditorState::Start(const LayerClass& first)
{
    if (!classTemplate)
        classTemplate = new LayerClass;
    if (!classReference)
        classReference = new LayerClass;
    CopyLayerClass(*classTemplate, first);
    CopyLayerClass(*classReference, *classTemplate);
}

bool ClassEditorState::ApplyTo(LayerClass& target) const
{
    if (!classTemplate || !classReference)
        return false;
    const LayerClass& t = *classTemplate;
    const LayerClass& r = *classReference;
    bool changed = false;
    auto integer = [&](Property LayerClass::*p) {
        if ((t.*p).GetInt() != (r.*p).GetInt()) {
            (target.*p).SetInt((t.*p).GetInt());
            changed = true;
        }
    };
    auto real = [&](Property LayerClass::*p) {
        if ((t.*p).GetReal() != (r.*p).GetReal()) {
            (target.*p).SetReal((t.*p).GetReal());
            changed = true;
        }
    };
    // Scales count in whole numbers: a fraction alone is no change.
    auto whole = [&](Property LayerClass::*p) {
        const double a = std::trunc((t.*p).GetReal()), b = std::trunc((r.*p).GetReal());
        if (a != b) {
            (target.*p).SetReal(a);
            changed = true;
        }
    };
    integer(&LayerClass::Fill);
    real(&LayerClass::FillSize);
    integer(&LayerClass::FillColor);
    integer(&LayerClass::Line);
    real(&LayerClass::LineSize);
    integer(&LayerClass::LineColor);
    integer(&LayerClass::Symbol);
    real(&LayerClass::SymbolSize);
    integer(&LayerClass::SymbolColor);
    whole(&LayerClass::ScaleMax);
    whole(&LayerClass::LabelScaleMax);
    return changed;
}

bool LayerManager::OpenSaveLoadLayerClassesButton::Click(int, int)
{
    return value == 0 ? manager.OpenSaveClassesPanel() : manager.OpenLoadClassesSelector();
}

bool LayerManager::OpenLoadClassesSelector()
{
    CallTrace trace("LayerManager::OpenLoadClassesSelector");
    Panel* host = Host();
    if (!host)
        return false;
    String start;
    auto* open = dynamic_cast<LayerVector*>(GetOpenedLayer());
    if (open)
        GetFolderOfPath(open->Source.GetText() ? open->Source.GetText() : "", start);
    if (start.IsEmpty() && map)
        map->GetProjectFolder(&start);
    auto* selector = new TcsFileSelector(host, *this);
    if (!selector->SetUp("Load classes", "Select a *.tcs file to load", 1, start.GetText(), start.GetText(), nullptr,
            ".tcs", false, 0, false, false)) {
        delete selector;
        return false;
    }
    return host->Open(selector, 0, 0, 0, 0, 0);
}

bool LayerManager::OpenSaveClassesPanel()
{
    CallTrace trace("LayerManager::OpenSaveClassesPanel");
    Panel* host = Host();
    auto* layer = dynamic_cast<LayerVector*>(GetOpenedLayer());
    if (!host || !layer)
        return false;
    auto* panel = new Panel;
    panel->SetIdentity(0, "SaveClassesPanel", 100);
    panel->noScrolling = 1;
    panel->AddButton(new CloseButton(1, 1), kClassIconClose, "Save classes", 1, "Save classes to file", 0, nullptr, 0, 1);
    Panel* rows = panel->AddPanel(new Panel, 0, "SaveLayerClassesButtonPanel", 100, true, false, false);
    String proposed = LayerNameOf(layer);
    proposed.Replace(" ", "_");
    newLayer.Name().SetText(proposed.GetText());
    Input* input = rows->AddInput(new Input, 0, 1, &newLayer.Name(), false, false);
    if (!input) {
        delete panel;
        return false;
    }
    input->hint.Set("Enter file name");
    struct Kind {
        const char* text;
        int icon;
        const char* second;
    } kinds[] = {{"TCS", 40, "Karvello classes"}, {"SLD", 76, "GeoServer - Stlyed Layer Descriptor"}};
    for (int i = 0; i < 2; ++i) {
        auto* button = new SaveLayerClassesButton(*this, layer);
        rows->AddButton(button, kinds[i].icon, kinds[i].text, 1, kinds[i].second, i, nullptr, 0, 1);
    }
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool LayerManager::SaveLayerClassesButton::Click(int, int)
{
    CallTrace trace("LayerManager::SaveLayerClassesButton::Click");
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector)
        return false;
    // A typed name can hold path separators; only a plain file name is
    // written, and only into the layer's folder.
    String typed(manager.NewLayer().Name().GetText() ? manager.NewLayer().Name().GetText() : "");
    typed.MakeSafeName();
    if (typed.IsEmpty()) {
        LogMessage(LogWarning, "File name is empty!", nullptr);
        return false;
    }
    String folder;
    GetFolderOfPath(vector->Source.GetText() ? vector->Source.GetText() : "", folder);
    // A layer without a folder of its own (a service layer) writes into
    // the project's folder, never the process's current one.
    if (folder.IsEmpty() && manager.GetMap())
        manager.GetMap()->GetProjectFolder(&folder);
    if (folder.IsEmpty()) {
        LogMessage(LogWarning, "Project's folder is missing, please reopen your project!", nullptr);
        return false;
    }
    const char* extension = value == 0 ? ".tcs" : ".sld";
    String fileName;
    if (!NewDocName::GetNewFileName(folder.GetText(), extension, typed, fileName)) {
        LogMessage(LogWarning, "File writing error!", typed.GetText());
        return false;
    }
    String path(folder.GetText());
    path.Append(fileName.GetText());
    const bool written = value == 0 ? vector->SaveClasses(path.GetText())
                                    : Sld::Generate(&manager.classEditor.SldBuffer(), vector, path.GetText());
    if (!written)
        return false;
    LogMessage(LogInformation, "File is saved successfully!", path.GetText());
    for (Control* up = parent; up; up = up->parent)
        if (up->name == "SaveClassesPanel") {
            if (auto* panel = dynamic_cast<Panel*>(up))
                panel->Destroy(true, true);
            break;
        }
    return true;
}
