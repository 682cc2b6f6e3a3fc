#pragma once

// The field calculator's popup: the field, the modifier expression and
// "Selected records only", run from the save half of its header.

#include "foundation/Property.h"
#include "layers/FieldCalc.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

class LayerVector;

class FieldCalculatorPanel : public Panel {
public:
    class ModifyHeader : public SaveCancelHeaderButton {
    public:
        // Starts the run. True when it finished and the panel closed (the
        // header is gone then); false when nothing changed, the save failed,
        // another run was going or the run went on a worker.
        bool PressSave() override;

        FieldCalculatorPanel* panel = nullptr; // not owned
        int modified = 0; // records changed by the last run
    };

    class FieldInput : public Input {
    public:
        bool Change() override;

        LayerVector* layer = nullptr; // not owned
    };

    explicit FieldCalculatorPanel(LayerVector* layer);
    ~FieldCalculatorPanel() override;

    // False without a layer or when its table cannot prepare a record.
    bool Build();

    LayerVector* layer = nullptr; // not owned
    ModifyHeader* header = nullptr; // a child
    Property ExpressionProp;
    Property SelectedOnlyProp;
    Property FieldProp;
};

// Opens the calculator for field of layer (-1 keeps the remembered field) as
// a popup on host. False, opening nothing, without a layer or host or when
// the panel cannot be built.
bool OpenFieldCalculatorPanel(LayerVector* layer, int field, bool selectedOnly, Panel* host);

// The calculator's tool command (OpenFieldCalculator, 159) on the info
// layer, its popups opened on host. Unregister before host goes.
bool RegisterTableCommands(Panel* host);
void UnregisterTableCommands();
