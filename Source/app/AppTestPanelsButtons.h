#pragma once

#include "app/App.h"
#include "ui/controls/Button.h"

class Layer;

// The buttons of the unit-test, input-test and developer test panels.

// Runs the self-test suite of its value and reports the result.
class App::UnitTestButton final : public Button {
public:
    bool Click(int x, int y) override;
    App* app = nullptr; // not owned
};

class App::InputTestButton final : public Button {
public:
    bool Click(int x, int y) override;
    App* app = nullptr;
};

// Writes the tool-definition file; the caption alternates "Reading" and
// "Stopped".
class App::GeneralTestButton final : public Button {
public:
    bool Click(int x, int y) override;
    App* app = nullptr;
    bool captionState = false;
};

class App::TestRecordButton final : public Button {
public:
    bool Click(int x, int y) override;
    App* app = nullptr;
};

// The save tests change a copy of the sample layer in a temporary folder:
// record 0's second cell becomes 1985 and the layer is saved.
class App::MapTabSaveButton final : public Button {
public:
    bool Click(int x, int y) override;
    App* app = nullptr;
};

class App::DxfSaveButton final : public Button {
public:
    bool Click(int x, int y) override;
    App* app = nullptr;
};

#define RAVOLIN_SAMPLE_LOAD_BUTTON(Name)                                                                               \
    class App::Name final : public Button {                                                                            \
    public:                                                                                                            \
        bool Click(int x, int y) override;                                                                             \
        App* app = nullptr;                                                                                            \
    };
RAVOLIN_SAMPLE_LOAD_BUTTON(MapTabLoadButton)
RAVOLIN_SAMPLE_LOAD_BUTTON(ShpDbfLoadButton)
RAVOLIN_SAMPLE_LOAD_BUTTON(DxfLoadButton)
RAVOLIN_SAMPLE_LOAD_BUTTON(MifMidLoadButton)
RAVOLIN_SAMPLE_LOAD_BUTTON(TextLoadButton)
#undef RAVOLIN_SAMPLE_LOAD_BUTTON

// One row of the unit-test panel.
struct UnitTestSuite {
    int number;
    const char* name;
    const char* second;
    const char* failure;
    int tests[6]; // UnitTest::Check values; -1 ends the list
};
// The rows in the panel's order; the suite of a number, null without a row.
const UnitTestSuite* UnitTestSuites(int& count);
const UnitTestSuite* FindUnitTestSuite(int number);

// Record 0's second cell of the layer becomes 1985 in its kind and the
// layer is saved; false when it is no vector layer, the record cannot be
// read or the save fails.
bool ChangeAndSaveFirstRecord(Layer* layer);
