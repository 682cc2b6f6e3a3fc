#include "foundation/BusyWorker.h"

#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"

#include <exception>
#include <new>
#include <utility>

namespace BusyWorker {

namespace {

void HandBack(bool ok, const std::shared_ptr<Done>& done)
{
    bool posted = false;
    try {
        posted = PostUiTask([ok, done] {
            // First: the completion may save, or start the next worker.
            ReleaseBusyFlag();
            if (*done)
                (*done)(ok);
        });
    } catch (const std::bad_alloc&) {
        posted = false;
    }
    // Without its task the flag would stay held for good.
    if (!posted)
        ReleaseBusyFlag();
}

} // namespace

Outcome Start(const Progress& progress, Body body, Done done)
{
    const char* text = progress.text ? progress.text : "";
    const bool taken = progress.cancel
        ? GetCoreHost().StartStoppableProgress(text, progress.icon, progress.cancel)
        : GetCore().StartSyncProgress(text, progress.flag, progress.icon);
    if (!taken)
        return Busy;
    if (progress.prepare)
        progress.prepare();
    auto completion = std::make_shared<Done>(std::move(done));
    const bool started = Workers::Start([body = std::move(body), completion] {
        bool ok = false;
        try {
            ok = body && body();
        } catch (const std::exception& e) {
            LogMessage(LogError, "A background task failed!", e.what());
        } catch (...) {
            LogMessage(LogError, "A background task failed!", nullptr);
        }
        HandBack(ok, completion);
    });
    if (!started) {
        ReleaseBusyFlag();
        return NotStarted;
    }
    return Started;
}

Outcome Start(const char* text, int icon, Body body, Done done)
{
    Progress progress;
    progress.text = text;
    progress.icon = icon;
    return Start(progress, std::move(body), std::move(done));
}

Progress Stoppable(const char* text, int icon)
{
    Progress progress;
    progress.text = text;
    progress.icon = icon;
    progress.cancel = std::make_shared<std::atomic<bool>>(false);
    return progress;
}

} // namespace BusyWorker
