// The table grid over a million records: one full frame at 1340 x 860 (the
// kept rows of the page checked, decoded, measured and drawn; the shown rows
// are found again only after a change) against SQLite fetching
// the same page and cairo drawing its cells; and the column menu's sort
// against SQLite's ORDER BY ... COLLATE NOCASE.
#include "Answer.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "tables/ColumnMenu.h"
#include "tables/TableView.h"
#include "gfx/canvas/Canvas.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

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
// The page shown: somewhere in the middle, as after a drag.
constexpr int kFirstRow = 612345;

struct Row {
    std::string name; // unique when folded: the sort has one answer
    int number;
    double real;
    std::string kind;
};

const std::vector<Row>& Rows()
{
    static std::vector<Row> rows = [] {
        std::mt19937 rng(17);
        std::vector<int> order(kRows);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<Row> v(kRows);
        char text[32];
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(text, sizeof text, "%s %07d", rng() % 2 ? "Stand" : "STAND", order[size_t(i)]);
            v[size_t(i)].name = text;
            v[size_t(i)].number = int(rng() % 100000);
            v[size_t(i)].real = double(rng() % 10000000) / 100.0;
            v[size_t(i)].kind = (rng() % 3 == 0) ? "Spruce" : (rng() % 2 ? "Pine" : "Birch");
        }
        return v;
    }();
    return rows;
}

LayerVector& SharedLayer()
{
    static std::unique_ptr<LayerVector> layer = [] {
        auto l = std::make_unique<LayerVector>();
        Table& t = l->table;
        t.AddField("Stand", ValueString, 20, 0, 0, nullptr, false);
        t.AddField("Number", ValueInt, 8, 0, 0, nullptr, false);
        t.AddField("Volume", ValueReal, 12, 2, 0, nullptr, false);
        t.AddField("Kind", ValueString, 12, 0, 0, nullptr, false);
        Record r;
        t.Populate(r);
        int number = 0;
        for (const Row& row : Rows()) {
            r.values[0].text.Set(row.name.c_str());
            r.values[1].integer = row.number;
            r.values[2].real = row.real;
            r.values[3].text.Set(row.kind.c_str());
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point {double(number % 1000), double(number / 1000), 0});
            r.recordNumber = ++number;
            t.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

class LayerView : public TableView {
public:
    LayerVector* GetLayer() override { return layer; }
    LayerVector* layer = nullptr;
};

// The record numbers of the rows a frame at the offset shows, summed.
double PageAnswer(const TableView& view)
{
    double sum = 0;
    const int rh = view.rowHeight;
    for (int j = view.offsetY / rh; (int64_t(j) + 1) * rh - view.offsetY < view.height && j < view.rowCount - 1; ++j)
        sum += j + 1;
    return sum;
}

void GridFrame_ours(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder());
    LayerVector& layer = SharedLayer();
    layer.table.Sort(-1, false, false, false);
    Canvas canvas;
    canvas.SetSize(kWidth, kHeight);
    canvas.SetTheme(0);
    canvas.SetUiMetrics(0.2);
    if (!canvas.SetFont(kDefaultFontFamily)) {
        state.SkipWithError("no font file");
        return;
    }
    LayerView view;
    view.layer = &layer;
    view.width = kWidth;
    view.height = kHeight;
    view.SetTable(&layer.table);
    view.Draw(&canvas); // the columns are measured once per binding
    view.offsetY = kFirstRow * view.rowHeight;
    for (auto _ : state) {
        view.Draw(&canvas);
        benchmark::DoNotOptimize(canvas.pixels);
    }
    state.counters["rows"] = double(view.height / view.rowHeight);
    SetAnswer(state, PageAnswer(view));
}
BENCHMARK(GridFrame_ours)->Name("GridFrame/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);

void MenuSort_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    LayerView view;
    view.layer = &layer;
    view.SetTable(&layer.table);
    uint32_t hash = 0;
    for (auto _ : state) {
        state.PauseTiming();
        layer.table.Sort(-1, false, false, false); // back to the order of creation
        state.ResumeTiming();
        if (!view.RunMenuEntry(MenuAscending, 0))
            state.SkipWithError("the sort was refused");
        state.PauseTiming();
        hash = 2166136261u;
        for (int i = 0; i < 1000; ++i) {
            const int32_t id = layer.table.slots[i].recordNumber;
            hash = HashBytes(&id, sizeof id, hash);
        }
        state.ResumeTiming();
    }
    layer.table.Sort(-1, false, false, false);
    SetAnswer(state, hash);
}
BENCHMARK(MenuSort_ours)->Name("MenuSort/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef RAVOLIN_HAVE_SQLITE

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
        int id = 0;
        for (const Row& row : Rows()) {
            sqlite3_bind_int(insert, 1, ++id);
            sqlite3_bind_text(insert, 2, row.name.c_str(), int(row.name.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, row.number);
            sqlite3_bind_double(insert, 4, row.real);
            sqlite3_bind_text(insert, 5, row.kind.c_str(), int(row.kind.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

void MenuSort_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM t ORDER BY stand COLLATE NOCASE", -1, &select, nullptr);
    uint32_t hash = 0;
    for (auto _ : state) {
        uint32_t h = 2166136261u;
        int n = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            if (n++ < 1000) {
                const int32_t id = sqlite3_column_int(select, 0);
                h = HashBytes(&id, sizeof id, h);
            }
        }
        sqlite3_reset(select);
        if (n != kRows)
            state.SkipWithError("wrong row count");
        hash = h;
    }
    sqlite3_finalize(select);
    SetAnswer(state, hash);
}
BENCHMARK(MenuSort_ref)->Name("MenuSort/ref")->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef RAVOLIN_HAVE_CAIRO

// The same page: its rows fetched by SQLite, each cell filled, framed by
// grid lines and its text drawn by cairo, with the header on top.
void GridFrame_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    Canvas metrics;
    metrics.SetSize(kWidth, kHeight);
    metrics.SetUiMetrics(0.2);
    const int rh = metrics.baseSize / 2;
    const int visible = kHeight / rh;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, stand, number, printf('%.2f', volume), kind FROM t WHERE id > ? ORDER BY id LIMIT ?",
        -1, &select, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Open Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, rh / 2.0);
    const int widths[] = {190, 110, 150, 130};
    double answer = 0;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        sqlite3_bind_int(select, 1, kFirstRow);
        sqlite3_bind_int(select, 2, visible);
        double sum = 0;
        int y = rh;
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
        sqlite3_reset(select);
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
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        answer = sum;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    sqlite3_finalize(select);
    SetAnswer(state, answer);
}
BENCHMARK(GridFrame_ref)->Name("GridFrame/ref")->Unit(benchmark::kMillisecond)->MinTime(1.0);

#endif
#endif

} // namespace
