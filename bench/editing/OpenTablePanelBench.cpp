// "Table" on the info layer of a million records: the table panel built, the
// grid bound and its first frame drawn at 1340 x 860 (the end of the table in
// view, the header's count of shown records as the table kept it through the
// load). Against SQLite counting the rows and fetching the same last page,
// and cairo drawing its cells and header. Both sides answer the sum of the record numbers shown.
// Budget: 100 ms to the first frame.
#include "Answer.h"
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/controls/UiState.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif
#ifdef RAVOLIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kRows = 1000000;
constexpr int kWidth = 1340;
constexpr int kHeight = 860;

class BenchCore final : public QuietCore {
};

// The cells of record i (numbered i + 1), the same on both sides.
void Cells(int i, char* name, size_t size, int& number, double& volume, const char*& kind)
{
    std::snprintf(name, size, "Stand %07d", i);
    number = int((i * 7919L) % 100000);
    volume = double((i * 104729L) % 10000000) / 100.0;
    static const char* const kinds[] = {"Spruce", "Pine", "Birch"};
    kind = kinds[i % 3];
}

LayerVector& SharedLayer()
{
    static std::unique_ptr<LayerVector> layer = [] {
        auto l = std::make_unique<LayerVector>();
        l->Name.SetText("Stands");
        l->Edit.SetInt(1);
        Table& t = l->table;
        t.AddField("Stand", ValueString, 20, 0, 0, nullptr, false);
        t.AddField("Number", ValueInt, 8, 0, 0, nullptr, false);
        t.AddField("Volume", ValueReal, 12, 2, 0, nullptr, false);
        t.AddField("Kind", ValueString, 12, 0, 0, nullptr, false);
        Record r;
        t.Populate(r);
        char name[32];
        for (int i = 0; i < kRows; ++i) {
            int number;
            double volume;
            const char* kind;
            Cells(i, name, sizeof name, number, volume, kind);
            r.values[0].text.Set(name);
            r.values[1].integer = number;
            r.values[2].real = volume;
            r.values[3].text.Set(kind);
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point {double(i % 1000), double(i / 1000), 0});
            r.recordNumber = i + 1;
            t.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

// The window: a root panel drawing into its own canvas, the side panel the
// table opens in filling it.
class Screen final : public Panel {
public:
    Canvas screen;
    // As the window's surface: each request starts from the whole screen,
    // else a clip left by the layout hides the frame.
    Canvas* GetCanvas(Canvas* given) override
    {
        if (given)
            return given;
        screen.ResetClip();
        return &screen;
    }
};

struct Window {
    Screen root;
    Panel* right = nullptr;
    bool ok = false;

    Window()
    {
        static BenchCore core;
        SetCore(&core, &core);
        // A hidden window draws nothing: the frame would go unmeasured.
        WindowVisible() = 1;
        SetAppFolder(GetDefaultAppFolder()); // the shipped fonts lie beside the program
        root.screen.SetSize(kWidth, kHeight);
        root.screen.SetTheme(0);
        root.screen.SetUiMetrics(0.2);
        ok = root.screen.SetFont(kDefaultFontFamily);
        root.width = kWidth;
        root.height = kHeight;
        right = static_cast<Panel*>(root.Add(new Panel, 0, "RightPanel", 100));
        root.Layout();
        Editing::Shell().rightPanel = right;
    }
    ~Window()
    {
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        SetInfoLayer(nullptr);
    }
};

// The record numbers of the rows the grid's frame shows, summed; the rows
// counted into rows.
double PageAnswer(const TableView& grid, int& rows)
{
    double sum = 0;
    rows = 0;
    const int rh = grid.rowHeight;
    if (rh <= 0 || !grid.table)
        return 0;
    int j = grid.offsetY / rh;
    for (int64_t y = (int64_t(j) + 1) * rh - grid.offsetY; y < grid.height && j < grid.rowCount; ++j, y += rh) {
        if (j < grid.GetShownRowCount()) {
            sum += grid.table->slots[grid.GetRowRecord(j)].recordNumber;
            ++rows;
        }
    }
    return sum;
}

// How many rows the first frame shows: the page the reference fetches.
int PageRows()
{
    static const int rows = [] {
        LayerVector& layer = SharedLayer();
        Window window;
        SetInfoLayer(&layer);
        int n = 0;
        if (window.ok && Editing::OpenTablePanel(new Editing::AttribTableView, new Button))
            if (auto* grid = dynamic_cast<TableView*>(window.right->FindByName("TableView")))
                PageAnswer(*grid, n);
        return n;
    }();
    return rows;
}

void OpenTablePanel_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    Window window;
    if (!window.ok) {
        state.SkipWithError("no font file");
        return;
    }
    SetInfoLayer(&layer);
    double answer = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.right->DeleteChildren();
        state.ResumeTiming();
        if (!Editing::OpenTablePanel(new Editing::AttribTableView, new Button)) {
            state.SkipWithError("the panel did not open");
            return;
        }
        state.PauseTiming();
        auto* grid = dynamic_cast<TableView*>(window.right->FindByName("TableView"));
        answer = grid ? PageAnswer(*grid, rows) : 0;
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    SetAnswer(state, answer);
}
BENCHMARK(OpenTablePanel_ours)->Name("OpenTablePanel/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);

#if defined(RAVOLIN_HAVE_SQLITE) && defined(RAVOLIN_HAVE_CAIRO)

sqlite3* SharedDb()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE t(id INTEGER PRIMARY KEY, stand TEXT, number INTEGER, volume REAL, kind TEXT)",
            nullptr, nullptr, nullptr);
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &insert, nullptr);
        char name[32];
        for (int i = 0; i < kRows; ++i) {
            int number;
            double volume;
            const char* kind;
            Cells(i, name, sizeof name, number, volume, kind);
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, number);
            sqlite3_bind_double(insert, 4, volume);
            sqlite3_bind_text(insert, 5, kind, -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// The row count for the header, the last page (newest last) fetched and
// drawn: cells filled, framed and written, the header over them.
void OpenTablePanel_ref(benchmark::State& state)
{
    const int page = PageRows();
    if (page <= 0) {
        state.SkipWithError("our side shows no rows");
        return;
    }
    sqlite3* db = SharedDb();
    Canvas metrics;
    metrics.SetUiMetrics(0.2);
    const int rh = metrics.baseSize / 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Open Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, rh / 2.0);
    const int widths[] = {190, 110, 150, 130};
    double answer = 0;
    for (auto _ : state) {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &count, nullptr);
        const int total = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
        sqlite3_finalize(count);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT * FROM (SELECT id, stand, number, printf('%.2f', volume), kind FROM t ORDER BY id DESC LIMIT ?) "
            "ORDER BY id",
            -1, &select, nullptr);
        sqlite3_bind_int(select, 1, page);
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        double sum = 0;
        int y = kHeight - page * rh;
        for (int k = 0; sqlite3_step(select) == SQLITE_ROW; ++k, y += rh) {
            sum += sqlite3_column_int(select, 0);
            int x = 0;
            for (int c = 0; c < 4; ++c) {
                const int w = widths[c];
                if (k & 1)
                    cairo_set_source_rgb(cr, 0.855, 0.894, 0.941);
                else
                    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
                cairo_rectangle(cr, x, y, w - 1, rh - 1);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
                cairo_rectangle(cr, x + w - 1, y, 1, rh - 1);
                cairo_rectangle(cr, x, y + rh - 1, w, 1);
                cairo_fill(cr);
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c + 1));
                cairo_set_source_rgb(cr, 0.08, 0.2, 0.31);
                cairo_move_to(cr, x + 4, y + rh * 0.7);
                cairo_show_text(cr, text ? text : "");
                x += w;
            }
        }
        sqlite3_finalize(select);
        const std::string title = std::to_string(total) + " record(s)";
        const char* headers[] = {"Stand", "Number", "Volume", "Kind"};
        int x = 0;
        for (int c = 0; c < 4; ++c) {
            cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
            cairo_rectangle(cr, x, 0, widths[c] - 1, rh - 1);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.08, 0.2, 0.31);
            cairo_move_to(cr, x + 4, rh * 0.7);
            cairo_show_text(cr, headers[c]);
            x += widths[c];
        }
        cairo_move_to(cr, x + 4, rh * 0.7);
        cairo_show_text(cr, title.c_str());
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        if (total != kRows)
            state.SkipWithError("wrong row count");
        answer = sum;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["rows"] = page;
    SetAnswer(state, answer);
}
BENCHMARK(OpenTablePanel_ref)->Name("OpenTablePanel/ref")->Unit(benchmark::kMillisecond)->MinTime(1.0);

#endif

} // namespace
