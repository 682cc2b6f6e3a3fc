#include "layers/FieldCalc.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"

#include <atomic>

namespace {

std::atomic<bool> g_running {false};

void Release(FieldCalcJob& job)
{
    if (job.layer)
        job.layer->tableInUse = false;
    g_running = false;
    UiBusy = false;
}

} // namespace

bool IsFieldCalcRunning()
{
    return g_running.load();
}

FieldCalcStart RunFieldCalc(FieldCalcJob* job, FieldCalcFinisher& finisher)
{
    CallTrace trace("FieldCalcWorker-Start");
    if (!job || !job->layer || g_running.load()) {
        delete job;
        return FieldCalcStart::Refused;
    }
    LayerVector& layer = *job->layer;
    if (layer.table.GetRecordCount() <= kFieldCalcForegroundLimit) {
        job->changed = layer.CalculateField(job->field, job->expression.GetText(), job->selectedOnly, &job->refused);
        finisher.Finish(*job);
        delete job;
        return FieldCalcStart::Finished;
    }
    // The calculation changes the layer: it runs only with the busy flag its own.
    if (!GetCore().StartSyncProgress("Field calculation...", 1, 12)) {
        delete job;
        return FieldCalcStart::Refused;
    }
    g_running = true;
    layer.tableInUse = true;
    if (!Workers::Start([job, f = &finisher] { FieldCalcWorker(job, f); })) {
        Release(*job);
        delete job;
        LogMessage(LogError, "Field calculation failed!", "The worker thread could not start.");
        return FieldCalcStart::Refused;
    }
    return FieldCalcStart::Started;
}

void FieldCalcWorker(FieldCalcJob* job, FieldCalcFinisher* finisher)
{
    InstallCrashHandler();
    CallTrace trace("FieldCalcWorker");
    {
        // The user-interface thread frees no layer while this is held.
        LayerTreeReader reader;
        job->changed = job->layer->CalculateField(job->field, job->expression.GetText(), job->selectedOnly, &job->refused);
    }
    if (!finisher->HandOver(job)) {
        Release(*job);
        delete job;
    }
}

bool FinishFieldCalc(FieldCalcJob* job, FieldCalcFinisher& finisher)
{
    if (!job)
        return false;
    Release(*job);
    bool done = finisher.Finish(*job);
    delete job;
    return done;
}
