#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/input/PathPanels.h"
#include "ui/widgets/SectionWidgets.h"

class Record;
class Report;
class Table;

// The print panel: while it lives the main view shows the page layout.
class PrintViewPanel : public Panel {
public:
    explicit PrintViewPanel(Report* owner);
    // However the panel goes (closed, or the side panel cleared for another
    // tool) the preview goes with it.
    ~PrintViewPanel() override;
    Report* report = nullptr; // not owned; null once the preview has ended
};

// Closes the print panel, ending the preview.
class ReportCloseButton : public CloseButton {
public:
    explicit ReportCloseButton(Report* owner)
        : report(owner)
    {
    }
    bool Click(int x, int y) override;
    Report* report = nullptr;
};

// An input of the print panel: keeps the scale in range, remembers title
// and subtitle for the next run and refreshes the preview.
class PrintMapInput : public Input {
public:
    PrintMapInput(Report* owner, bool pdf)
        : report(owner)
        , toPdf(pdf)
    {
    }
    bool Change() override;
    Report* report = nullptr;
    bool toPdf = true;
};

// The logo of the print layout; remembered for the next run.
class ReportLogoInput : public FileInput {
public:
    bool Change() override;
};

class PrintMapViewButton : public Button {
public:
    PrintMapViewButton(Report* owner, bool pdf)
        : report(owner)
        , toPdf(pdf)
    {
    }
    bool Click(int x, int y) override;
    Report* report = nullptr;
    bool toPdf = true;
};

// A generate button of the report settings panel.
class GenerateButton : public Button {
public:
    bool Click(int x, int y) override;
    Report* report = nullptr;
    Record* record = nullptr; // not owned
    Table* table = nullptr; // not owned
    bool akg = false;
    int type = 0;
};
