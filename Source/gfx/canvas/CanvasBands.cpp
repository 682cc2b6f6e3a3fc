// Path fills and strokes recorded while a layer draws, then drawn in
// horizontal bands of rows on several threads. Every band replays the whole
// batch in order into its own rasteriser and keeps only its own rows. The
// cells a path leaves in a row depend only on that row (the walks jump over
// rows outside the clip with the exact crossing they would have reached, and
// a curve's steps beyond the clip leave a row only the cover their ends
// decide), so every pixel sees the same blends in the same order as in a
// serial draw. A band of the next batch starts as soon as the same band of
// the batch before is drawn, so no thread waits for the slowest band of a
// batch while another batch is ready.
#include "gfx/canvas/Canvas.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBandMaxThreads = 8;
// A batch is handed to the bands at this many points or paths, so that it
// stays in the cache while the next one is recorded.
constexpr int kBandBatchPoints = 1 << 15;
constexpr int kBandBatchPaths = 1 << 14;
// Fewer points than this are drawn on the calling thread: waking the
// others would cost more.
constexpr int kBandSerialPoints = 2048;
// Rows per band at least, where the count is automatic.
constexpr int kBandMinRows = 24;

constexpr int64_t kBandCoordLimit = int64_t(1) << 28;

int64_t BandClampCoord(int64_t v)
{
    return std::clamp(v, -kBandCoordLimit, kBandCoordLimit);
}

std::atomic<int> g_bandCountSetting{0};

int BandCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&set), 1, kBandMaxThreads);
}

} // namespace

// One recorded fill (lineType 0) or stroke with what its drawing reads.
struct CanvasBatchOp {
    int first;
    int count;
    int originX, originY;
    int clipXMin, clipYMin, clipXMax, clipYMax;
    int rowMin, rowMax; // the rows it can touch, inside the clip
    uint32_t colour;
    int halfWidth;
    int lineType;
    const uint16_t* pattern;
    uint32_t patternBackground;
    bool nonZero;
};

struct CanvasBatch {
    Array<CanvasBatchOp> ops;
    Array<PathPoint> points;
    Canvas* owner = nullptr;
    int bands = 1;
    void Clear()
    {
        ops.SetCount(0);
        points.SetCount(0);
    }
};

// The threads and the band canvases, shared by every canvas but used by one
// batching canvas at a time. Workers read the batch they are handed and
// write only their band's rows of its canvas.
class CanvasBandPool {
public:
    static CanvasBandPool& Get()
    {
        static CanvasBandPool pool;
        return pool;
    }

    ~CanvasBandPool()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    int Threads() const { return cpus; }

    bool Acquire(Canvas& canvas)
    {
        const int setting = g_bandCountSetting.load();
        if (setting < 0 || (setting == 0 && cpus <= 1))
            return false;
        if (busy.exchange(true))
            return false;
        const int bands = setting > 0 ? setting : std::max(1, std::min(2 * cpus, canvas.height / kBandMinRows));
        if (!Prepare(canvas, bands)) {
            busy.store(false);
            return false;
        }
        recording = 0;
        batches[0].Clear();
        batches[0].owner = &canvas;
        batches[0].bands = bands;
        forced = setting > 0;
        canvas.batch = &batches[0];
        return true;
    }

    void Release(Canvas& canvas)
    {
        Hand(canvas, true);
        canvas.batch = nullptr;
        busy.store(false);
    }

    // Hands the recorded batch to the bands and records the next one into
    // the other buffer once the batch drawn there before is done; with
    // wait, returns once every band of every batch is drawn.
    void Hand(Canvas& canvas, bool wait)
    {
        CanvasBatch& full = batches[recording];
        if (full.ops.GetCount() > 0) {
            if (!Prepared(canvas, full.bands)) {
                DrawUntil(kAllDrawn);
                if (!Prepare(canvas, full.bands))
                    ReplayOnOwner(canvas, full);
                else
                    Queue(canvas, full);
            } else {
                Queue(canvas, full);
            }
        }
        DrawUntil(wait ? kAllDrawn : kBufferFree);
        CanvasBatch& next = batches[recording];
        next.Clear();
        next.owner = &canvas;
        next.bands = full.bands;
        canvas.batch = &next;
    }

private:
    CanvasBandPool() { cpus = BandCpuCount(); }

    // A batch handed to the bands. Its band b may start only once band b of
    // the batch before is drawn: both draw with band canvas b into the same
    // rows, in order.
    struct Job {
        CanvasBatch* batch = nullptr;
        int bands = 0;
        int next = 0; // the next band to hand out
        int pending = 0; // bands not yet drawn
    };
    struct Task {
        CanvasBatch* batch;
        int bands, band;
        uint64_t seq;
    };
    enum Until { kBufferFree, kAllDrawn };

    // A small batch is drawn here at once, behind those still drawing;
    // the others go to the bands.
    void Queue(Canvas& canvas, CanvasBatch& full)
    {
        if (!forced && full.points.GetCount() < kBandSerialPoints) {
            DrawUntil(kAllDrawn);
            bandCanvases[0]->ReplayBand(full, 0, canvas.height - 1);
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            Job& job = jobs[(started + 1) & 1];
            job = Job{&full, full.bands, 0, full.bands};
            ++started;
        }
        changed.notify_all();
        recording ^= 1;
    }

    // Without band canvases the batch is drawn by its own canvas, whose
    // state is put back afterwards.
    static void ReplayOnOwner(Canvas& canvas, const CanvasBatch& full)
    {
        Canvas& c = canvas;
        const int saved[] = {c.originX, c.originY, c.clipXMin, c.clipYMin, c.clipXMax, c.clipYMax,
            c.dashIndex, c.dashRemaining};
        const uint32_t savedValid = c.clipValid, savedBackground = c.patternBackground;
        const bool savedRule = c.strokeRule;
        const uint16_t* savedPattern = c.pattern;
        CanvasBatch* recording = c.batch;
        c.batch = nullptr;
        c.ReplayBand(full, 0, c.height - 1);
        c.batch = recording;
        c.originX = saved[0];
        c.originY = saved[1];
        c.clipXMin = saved[2];
        c.clipYMin = saved[3];
        c.clipXMax = saved[4];
        c.clipYMax = saved[5];
        c.dashIndex = saved[6];
        c.dashRemaining = saved[7];
        c.clipValid = savedValid;
        c.patternBackground = savedBackground;
        c.strokeRule = savedRule;
        c.pattern = savedPattern;
    }

    // Whether the band canvases already lie over the canvas's pixels: then
    // a batch may follow those still drawing.
    bool Prepared(const Canvas& canvas, int bands) const
    {
        return int(bandCanvases.size()) >= bands && preparedPixels == canvas.pixels
            && preparedWidth == canvas.width && preparedHeight == canvas.height
            && canvas.stride == canvas.width * 4 && canvas.pixels;
    }

    // Band canvases over the canvas's pixels, and the threads; only while
    // no band draws.
    bool Prepare(Canvas& canvas, int bands)
    {
        preparedPixels = nullptr;
        if (!canvas.pixels || canvas.stride != canvas.width * 4)
            return false;
        try {
            while (int(bandCanvases.size()) < bands)
                bandCanvases.push_back(std::make_unique<Canvas>());
            std::lock_guard<std::mutex> hold(lock);
            if (bandBusy.size() < bandCanvases.size())
                bandBusy.resize(bandCanvases.size(), 0);
        } catch (...) {
            return false;
        }
        for (int b = 0; b < bands; ++b) {
            Canvas& c = *bandCanvases[size_t(b)];
            if (c.pixels != canvas.pixels || c.width != canvas.width || c.height != canvas.height) {
                if (!c.SetSize(canvas.width, canvas.height, reinterpret_cast<uint32_t*>(canvas.pixels)))
                    return false;
            }
        }
        preparedPixels = canvas.pixels;
        preparedWidth = canvas.width;
        preparedHeight = canvas.height;
        // Without a thread the caller draws the bands itself.
        try {
            while (int(threads.size()) < cpus - 1)
                threads.emplace_back([this] { WorkerLoop(); });
        } catch (...) {
        }
        return true;
    }

    // Under the lock: the next band in order, unless the band canvas it
    // needs still draws the batch before.
    bool Take(Task& task)
    {
        if (taken >= started)
            return false;
        Job& job = jobs[(taken + 1) & 1];
        const int b = job.next;
        if (bandBusy[size_t(b)])
            return false;
        bandBusy[size_t(b)] = 1;
        task = Task{job.batch, job.bands, b, taken + 1};
        if (++job.next == job.bands)
            ++taken;
        return true;
    }

    // Draws the task's band, then, under the lock again, marks it drawn.
    void Draw(const Task& task, std::unique_lock<std::mutex>& hold)
    {
        hold.unlock();
        const int height = task.batch->owner->height;
        const int rowLo = int(int64_t(height) * task.band / task.bands);
        const int rowHi = int(int64_t(height) * (task.band + 1) / task.bands) - 1;
        if (rowLo <= rowHi)
            bandCanvases[size_t(task.band)]->ReplayBand(*task.batch, rowLo, rowHi);
        hold.lock();
        bandBusy[size_t(task.band)] = 0;
        const bool batchDone = --jobs[task.seq & 1].pending == 0;
        // Wake the others only when it matters: a batch is done, or the
        // next band waited for this one.
        const bool unblocks = taken < started && jobs[(taken + 1) & 1].next == task.band;
        if (batchDone || unblocks)
            changed.notify_all();
    }

    // The caller draws bands in order until the buffer it records into next
    // (that of the batch before the last one handed) is free, or until every
    // batch is drawn, and waits for the others to finish theirs.
    void DrawUntil(Until until)
    {
        std::unique_lock<std::mutex> hold(lock);
        auto done = [&] {
            if (until == kAllDrawn)
                return jobs[0].pending == 0 && jobs[1].pending == 0;
            return jobs[(started & 1) ^ 1].pending == 0;
        };
        Task task{};
        while (!done()) {
            if (Take(task))
                Draw(task, hold);
            else
                changed.wait(hold);
        }
    }

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            Task task{};
            changed.wait(hold, [&] { return stopping || Take(task); });
            if (stopping)
                return;
            Draw(task, hold);
        }
    }

    int cpus = 1;
    std::atomic<bool> busy{false};
    bool forced = false;
    CanvasBatch batches[2];
    int recording = 0;
    std::vector<std::unique_ptr<Canvas>> bandCanvases;
    uint8_t* preparedPixels = nullptr;
    int preparedWidth = 0, preparedHeight = 0;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> threads;
    bool stopping = false;
    // Batches handed out and batches whose every band is taken, counted
    // over the pool's life; at most two are drawing, in jobs[seq & 1].
    uint64_t started = 0, taken = 0;
    Job jobs[2];
    std::vector<char> bandBusy;
};

bool Canvas::BeginBatch()
{
    if (batch || !pixels || width <= 0 || height <= 0)
        return false;
    return CanvasBandPool::Get().Acquire(*this);
}

void Canvas::EndBatch()
{
    if (batch)
        CanvasBandPool::Get().Release(*this);
}

void Canvas::DrawBatch(bool wait)
{
    CanvasBandPool::Get().Hand(*this, wait);
}

void Canvas::SetBandCount(int bands)
{
    g_bandCountSetting.store(bands < 0 ? -1 : bands);
}

int Canvas::BandCount()
{
    return g_bandCountSetting.load();
}

int Canvas::BandThreads()
{
    return CanvasBandPool::Get().Threads();
}

bool Canvas::RecordPath(uint32_t colour, int halfWidth, int lineType)
{
    const int n = path.GetCount();
    if (!clipValid || n == 0)
        return true; // draws nothing
    // The rows the drawing can reach: a fill's edges run between its
    // points; a stroke reaches beyond them by its round ends (a cubic's
    // control points, 7/3 of the half-width out), the cased line's double
    // width, and arrow heads or decorations (24 and 10 units).
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    for (const PathPoint& p : path) {
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    int64_t pad = 0;
    if (lineType > 0) {
        const int64_t e = std::clamp<int64_t>(halfWidth, 0, int64_t(1) << 20);
        pad = 5 * e + 512;
        if (lineType > 20)
            pad += 24 * std::max<int64_t>(e, 256);
    }
    const int64_t oy = int64_t(originY) * 256;
    const int64_t top = (BandClampCoord(minY + oy - pad) >> 8) - 1;
    const int64_t bottom = (BandClampCoord(maxY + oy + pad) >> 8) + 1;
    const int rowMin = int(std::max<int64_t>(top, std::max(clipYMin, 0)));
    const int rowMax = int(std::min<int64_t>(bottom, std::min(clipYMax, height - 1)));
    if (rowMin > rowMax)
        return true;
    CanvasBatch& b = *batch;
    const int first = b.points.GetCount();
    CanvasBatchOp* op = b.ops.AddEmpty();
    if (!op || !b.points.Reserve(first + n)) {
        if (op)
            b.ops.SetCount(b.ops.GetCount() - 1);
        FlushBatch();
        return false;
    }
    b.points.SetCount(first + n);
    std::copy(path.begin(), path.end(), b.points.begin() + first);
    *op = CanvasBatchOp{first, n, originX, originY, clipXMin, clipYMin, clipXMax, clipYMax, rowMin, rowMax,
        colour, halfWidth, lineType, pattern, patternBackground, strokeRule};
    if (b.points.GetCount() >= kBandBatchPoints || b.ops.GetCount() >= kBandBatchPaths)
        DrawBatch(false);
    return true;
}

void Canvas::ReplayBand(const CanvasBatch& recorded, int rowLo, int rowHi)
{
    const PathPoint* points = recorded.points.GetData();
    for (const CanvasBatchOp& op : recorded.ops) {
        if (op.rowMax < rowLo || op.rowMin > rowHi)
            continue;
        originX = op.originX;
        originY = op.originY;
        clipXMin = op.clipXMin;
        clipXMax = op.clipXMax;
        clipYMin = std::max(op.clipYMin, rowLo);
        clipYMax = std::min(op.clipYMax, rowHi);
        clipValid = 1;
        pattern = op.pattern;
        patternBackground = op.patternBackground;
        strokeRule = op.nonZero;
        const PathPoint* p = points + op.first;
        PrefetchPathPixels(p, op.count);
        if (op.lineType == 0)
            FillPoints(p, op.count, op.colour);
        else
            StrokePoints(p, op.count, op.colour, op.halfWidth, op.lineType);
    }
    pattern = nullptr;
}
