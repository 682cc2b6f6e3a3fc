#include "layers/FieldCalc.h"

#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "foundation/BusyWorker.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<bool> g_running {false};

void Release(FieldCalcJob& job)
{
    if (job.layer)
        job.layer->tableInUse = false;
    g_running = false;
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
        job->changed = layer.CalculateField(
            job->field, job->expression.GetText(), job->selectedOnly, &job->refused, &job->dependentsRefused);
        finisher.Finish(*job);
        delete job;
        return FieldCalcStart::Finished;
    }
    std::shared_ptr<FieldCalcJob> run(job);
    BusyWorker::Progress progress;
    progress.text = "Field calculation...";
    progress.icon = ProgressIconInfo;
    // The calculation changes the layer: it runs only with the busy flag its own.
    progress.prepare = [run] {
        g_running = true;
        run->layer->tableInUse = true;
    };
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress,
        [run] {
            InstallCrashHandler();
            CallTrace trace("FieldCalcWorker");
            // The user-interface thread frees no layer while this is held.
            LayerTreeReader reader;
            run->changed = run->layer->CalculateField(run->field, run->expression.GetText(), run->selectedOnly,
                &run->refused, &run->dependentsRefused);
            return true;
        },
        [run, f = &finisher](bool) {
            Release(*run);
            f->Finish(*run);
        });
    if (started == BusyWorker::Busy)
        return FieldCalcStart::Refused;
    if (started == BusyWorker::NotStarted) {
        Release(*run);
        LogMessage(LogError, "Field calculation failed!", "The worker thread could not start.");
        return FieldCalcStart::Refused;
    }
    return FieldCalcStart::Started;
}
