#include "tables/FieldCalculatorPanel.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "tables/FieldCalculator.h"

namespace {

// The finisher outlives every panel: a worker may finish after its panel
// was closed. One run at a time, so one panel.
class PanelFinisher final : public FieldCalcFinisher {
public:
    bool Finish(FieldCalcJob& job) override
    {
        const bool saved = FinishCalculatorRun(job);
        FieldCalculatorPanel* p = panel;
        panel = nullptr;
        lastResult = false;
        if (!p)
            return saved;
        if (p->header)
            p->header->modified = saved ? job.changed : 0;
        if (!saved)
            return false;
        lastResult = p->parent ? p->Destroy(true, true) : true;
        return lastResult;
    }

    FieldCalculatorPanel* panel = nullptr; // the panel of the run; UI thread only
    bool lastResult = false;
};

PanelFinisher& Finisher()
{
    static PanelFinisher* finisher = new PanelFinisher; // a completion may still come at exit
    return *finisher;
}

Panel* g_commandHost = nullptr;

int OpenFromCommand(int, int, const char*)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandOpenFieldCalculator");
    auto* layer = dynamic_cast<LayerVector*>(EditLayers().infoLayer);
    // "Selected records only" with nothing selected would change nothing.
    return OpenFieldCalculatorPanel(layer, -1, layer && layer->table.HasSelection(), g_commandHost) ? 1 : 0;
}

} // namespace

FieldCalculatorPanel::FieldCalculatorPanel(LayerVector* l)
    : layer(l)
{
    ExpressionProp.DefineText(19, layer ? layer->calcExpression.GetText() : "", "ExpressionProp", "Expression",
        "Modifier expression", nullptr);
    SelectedOnlyProp.DefineInt(3, layer && layer->calcSelectedOnly ? 1 : 0, "SelectedOnlyProp",
        "Selected records only", nullptr, nullptr);
    FieldProp.DefineInt(5, 0, "FieldProp", "Field", "Field to modify", nullptr);
}

FieldCalculatorPanel::~FieldCalculatorPanel()
{
    // A background run that outlives the panel finishes without it.
    if (Finisher().panel == this)
        Finisher().panel = nullptr;
}

bool FieldCalculatorPanel::Build()
{
    CallTrace trace("FieldCalculatorPanel::Build");
    if (!layer)
        return false;
    Record record;
    if (!layer->table.Populate(record))
        return false;
    GetCore().SetRecordBuffer(&record);
    FieldProp.items.Clear();
    for (const FieldChoice& choice : CalculatorFields(*layer))
        FieldProp.AddEnumItem(choice.field, choice.name.GetText(), nullptr, 0, nullptr);
    FieldProp.SetInt(RememberedCalculatorField(*layer));
    DeleteChildren();
    header = new ModifyHeader;
    header->panel = this;
    AddButton(header, 0, "Field calculator", 1, layer->Name.GetText(), 0, nullptr, 0, 1);
    // The layer's name is shown as it is.
    header->flags &= ~ControlFlag::TranslateText;
    header->cancelIcon = 18;
    header->saveIcon = 9;
    auto* field = new FieldInput;
    field->layer = layer;
    AddInput(field, 0, 1, &FieldProp, false, false);
    AddInput(new Input, 0, 1, &ExpressionProp, false, false);
    AddInput(new Input, 0, 1, &SelectedOnlyProp, true, false);
    return true;
}

bool FieldCalculatorPanel::FieldInput::Change()
{
    if (!layer || !property)
        return false;
    RememberCalculatorField(*layer, property->GetInt());
    return true;
}

bool FieldCalculatorPanel::ModifyHeader::PressSave()
{
    CallTrace trace("FieldCalculatorPanel::ModifyHeader::PressSave");
    if (!panel || !panel->layer)
        return false;
    FieldCalculatorPanel* p = panel;
    PanelFinisher& finisher = Finisher();
    if (IsFieldCalcRunning()) {
        // The running job keeps its own count and finishes by itself.
        LogMessage(LogWarning, "A field calculation is running!", p->layer->Name.GetText());
        return false;
    }
    finisher.panel = p;
    finisher.lastResult = false;
    const char* expression = p->ExpressionProp.GetText();
    FieldCalcStart start = StartCalculatorRun(*p->layer, p->FieldProp.GetInt(), expression ? expression : "",
        p->SelectedOnlyProp.GetInt() != 0, finisher);
    if (start != FieldCalcStart::Started && finisher.panel == p)
        finisher.panel = nullptr;
    // A finished run may have deleted this header with its panel.
    return start == FieldCalcStart::Finished && finisher.lastResult;
}

bool OpenFieldCalculatorPanel(LayerVector* layer, int field, bool selectedOnly, Panel* host)
{
    CallTrace trace("FieldCalculatorPanel::Open");
    if (!layer || !host)
        return false;
    auto* panel = new FieldCalculatorPanel(layer);
    if (!panel->Build()) {
        delete panel;
        return false;
    }
    if (field >= 0 && field < layer->table.GetFieldCount())
        panel->FieldProp.SetInt(field);
    panel->SelectedOnlyProp.SetInt(selectedOnly ? 1 : 0);
    return host->Open(panel, ControlFlag::Popup | ControlFlag::NoDim, 8, 5, 0, 0);
}

bool RegisterTableCommands(Panel* host)
{
    if (!RegisterToolCommands(CommandOpenFieldCalculator, CommandOpenFieldCalculator, OpenFromCommand))
        return false;
    g_commandHost = host;
    return true;
}

void UnregisterTableCommands()
{
    if (UnregisterToolCommands(CommandOpenFieldCalculator, CommandOpenFieldCalculator))
        g_commandHost = nullptr;
}
