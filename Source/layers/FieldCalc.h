#pragma once

#include "foundation/String.h"

class LayerVector;

// One run of the field calculator on a layer's table.
struct FieldCalcJob {
    LayerVector* layer = nullptr; // not owned
    int field = -1;
    String expression;
    bool selectedOnly = false;
    int changed = 0; // records changed by the run
    int refused = 0; // records whose field could not keep the calculated value
};

// What the calculator panel adds to a run: handing a finished background
// run back to the user-interface thread, and the finishing step there (the
// cloud save and the report).
class FieldCalcFinisher {
public:
    // Worker thread: queues the job for the user-interface thread, which
    // then calls FinishFieldCalc with it. False when it could not.
    virtual bool HandOver(FieldCalcJob* job) = 0;
    // User-interface thread: saves and reports; false when the save failed.
    virtual bool Finish(FieldCalcJob& job) = 0;

protected:
    ~FieldCalcFinisher() = default;
};

// Tables of more record slots than this are calculated on a worker.
inline constexpr int kFieldCalcForegroundLimit = 1000;

enum class FieldCalcStart {
    Finished, // ran on the calling thread and was finished
    Started, // runs on a worker; FinishFieldCalc completes it
    Refused, // a calculation runs already, or the job has no layer
};

// True from the start of a background run until it is finished.
bool IsFieldCalcRunning();

// User-interface thread. Takes the job. A small table is calculated and
// finished at once; a larger one shows "Field calculation...", sets the
// running flag, marks the layer in use and starts the worker.
FieldCalcStart RunFieldCalc(FieldCalcJob* job, FieldCalcFinisher& finisher);

// The worker: only calculates, then hands the job over. When the hand-over
// fails it releases the layer and the flag itself and drops the job.
void FieldCalcWorker(FieldCalcJob* job, FieldCalcFinisher* finisher);

// User-interface thread, after the hand-over: releases the layer and the
// running flag, runs the finishing step and frees the job.
bool FinishFieldCalc(FieldCalcJob* job, FieldCalcFinisher& finisher);
