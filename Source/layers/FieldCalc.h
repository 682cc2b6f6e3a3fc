#pragma once

#include "foundation/String.h"

#include <vector>

class LayerVector;

// One run of the field calculator on a layer's table.
struct FieldCalcJob {
    LayerVector* layer = nullptr; // not owned
    int field = -1;
    String expression;
    bool selectedOnly = false;
    int changed = 0; // records changed by the run
    int refused = 0; // records whose field could not keep the calculated value
    // By field index: records changed whose calculated dependent could not
    // keep its recalculated value.
    std::vector<int> dependentsRefused;
};

// What the calculator panel adds to a run: the finishing step on the
// user-interface thread (the cloud save and the report).
class FieldCalcFinisher {
public:
    // User-interface thread: saves and reports; false when the save failed.
    virtual bool Finish(FieldCalcJob& job) = 0;

protected:
    ~FieldCalcFinisher() = default;
};

// Tables of more record slots than this are calculated on a worker.
inline constexpr int kFieldCalcForegroundLimit = 1000;

enum class FieldCalcStart {
    Finished, // ran on the calling thread and was finished
    Started, // runs on a busy worker; its completion finishes it
    Refused, // a calculation or another worker runs already, or the job has no layer
};

// True from the start of a background run until it is finished.
bool IsFieldCalcRunning();

// User-interface thread. Takes the job. A small table is calculated and
// finished at once; a larger one runs on the busy worker ("Field
// calculation..."), the layer marked in use until its completion, on this
// thread, releases the layer and runs the finisher. The finisher must stay
// until then.
FieldCalcStart RunFieldCalc(FieldCalcJob* job, FieldCalcFinisher& finisher);
