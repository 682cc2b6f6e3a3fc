#pragma once

// The summary popup of the info layer: the used fields as buttons (row,
// column, measures), their field lists and menus, the result grid and its
// export.

#include "foundation/Property.h"
#include "tables/SummaryTable.h"
#include "tables/TableView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

#include <memory>

class LayerVector;

class SummarizeTableViewPanel : public Panel {
public:
    // "Summarize": only its cancel third acts.
    class SumCloseButton : public SaveCancelHeaderButton {
    public:
        bool PressSave() override { return false; }
    };
    // The row (value 0) or column (value 1) field, or its placeholder.
    class DimButton : public Button {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int field = -1;
    };
    // A measure, or the placeholder (measure -1).
    class MeasButton : public Button {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int measure = -1;
    };
    class DimFieldContent : public Content {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int field = -1;
        int kind = 0; // 0 row, 1 column
    };
    class MeasFieldContent : public Content {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int field = -1;
        int measure = -1; // -1 adds
    };
    enum MenuAction { MenuDelete = 0, MenuAggregation = 1, MenuDecimals = 2, MenuChangeField = 3 };
    class DimContextMenuItem : public Content {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int action = MenuDelete;
    };
    class MeasContextMenuItem : public Content {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int action = MenuDelete;
        int measure = -1;
    };
    class AggrInput : public Input {
    public:
        bool Change() override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int measure = -1;
    };
    class DecimalsInput : public Input {
    public:
        bool Change() override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
        int measure = -1;
    };
    class SumTableView : public TableView {
    public:
        bool Click(int x, int y) override;
    };
    class ExportResultButton : public Button {
    public:
        bool Click(int x, int y) override;
        SummarizeTableViewPanel* panel = nullptr; // not owned
    };

    SummarizeTableViewPanel();
    ~SummarizeTableViewPanel() override;

    // False without a vector info layer (the panel stays empty).
    bool Build();
    // Rebuilds the used-field buttons, recomputes and rebinds the grid.
    bool Summarize();
    // The field list of kind 0 row, 1 column, 2 measure (measure: the one
    // to replace, -1 adds).
    bool OpenFieldList(int kind, int measure);
    // The menu of the column field or of measure i, at (x, y) of the root.
    bool OpenColumnMenu(int x, int y);
    bool OpenMeasureMenu(int measure, int x, int y);
    // Runs a menu action on measure i (a MeasContextMenuItem's Click).
    bool MeasureAction(int action, int measure);
    // Writes the result as "Sum_Export_" + the layer's name; path filled.
    bool Export(String& path);

    SummaryTable summary;
    Property PropAggrType;
    Property PropDecimals;
    SumTableView* view = nullptr; // a child
    std::unique_ptr<Input> editorInput;

private:
    void AddMeasureButton(Panel& used, const Table& table, int measure);
};

// Opens the summary of the info layer as a popup on host; false, opening
// nothing, without a vector info layer.
bool OpenSummaryPanel(Panel* host);

// The shown name of an aggregation; empty for an unknown code.
const char* AggregationName(int code);
