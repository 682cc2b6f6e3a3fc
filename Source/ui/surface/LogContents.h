#pragma once

#include "foundation/Array.h"
#include "ui/controls/Button.h"

class LogBaseEntry;
class ProgressEntry;

// Body of the message pop-up: a translucent card with the message kind's
// icon, the title and the detail. A click dismisses it for good.
class LogBaseContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
};

// Body of the progress pop-up of one entry: the detail text holds the
// progress value (a percentage, or below 0 a final state).
class ProgressBaseContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    // A press on the stop mark of stoppable work (row coordinates) asks
    // the worker to stop; true when it was on the mark. Works while the
    // busy flag holds other input back.
    bool PressStop(int x, int y);
    // Where the stop mark lies (row coordinates); false when none is drawn.
    bool StopMarkCentre(int& x, int& y);

    ProgressEntry* entry = nullptr; // not owned
};

// One row of the list of all progress entries; a click on the stop mark of
// stoppable work asks the worker to stop.
class ProgressListContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    ProgressEntry* entry = nullptr; // not owned
    String startTime; // clock time the entry started, "hh:mm:ss"
};

// The newest entry a message pop-up stands for: a finished progress entry
// after it does not hide it. Null for an empty list; call under the log lock.
LogBaseEntry* NewestMessageEntry(Array<LogBaseEntry*>& list);
