// A table report of 10,000 records of 8 fields on A4: our record grid
// through the report document, and cairo's PDF surface drawing the same rows
// (shading, texts, right-aligned values, column frames) in the same font.
// Both answer with the page count and a hash of the sorted words pdftotext
// reads back, so the ratio is printed only when both wrote the same report.
#include "Answer.h"

#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "reports/Report.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_CAIRO
#include <cairo-pdf.h>
#include <cairo.h>
#endif

namespace {

constexpr int kRecords = 10000;
constexpr int kFields = 8;
const char* const kLabels[kFields] = {"Azonosító", "Faj", "Magasság", "Átmérő", "Kor", "Állapot", "Terület",
    "Megjegyzés"};
const char* const kSpecies[] = {"Kocsánytalan tölgy", "Bükk", "Gyertyán", "Erdeifenyő", "Akác", "Kőris"};
const char* const kStates[] = {"ép", "sérült", "száraz", "kidőlt"};

// The cells of record i: fixed-seed texts with accents and numbers.
std::vector<std::string> Cells(int i)
{
    uint32_t s = 2463534242u ^ uint32_t(i * 2654435761u);
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    return {std::to_string(i + 1), kSpecies[next() % 6], std::to_string(5 + next() % 30) + "." + std::to_string(next() % 10),
        std::to_string(10 + next() % 80), std::to_string(next() % 150), kStates[next() % 4],
        std::to_string(next() % 9999) + "." + std::to_string(next() % 100), "tétel" + std::to_string(next() % 1000)};
}

const std::vector<Record*>& Records()
{
    static std::vector<Record*> records = [] {
        std::vector<Record*> out;
        for (int i = 0; i < kRecords; ++i) {
            auto* r = new Record;
            std::vector<std::string> cells = Cells(i);
            for (int f = 0; f < kFields; ++f) {
                Property p;
                p.DefineText(ValueString, cells[size_t(f)].c_str(), kLabels[f], kLabels[f], "", nullptr);
                r->values.Add(p);
            }
            out.push_back(r);
        }
        return out;
    }();
    return records;
}

std::string OutPath(const char* side)
{
    return "/tmp/rv_bench_report_" + std::string(side) + "_" + std::to_string(getpid()) + ".pdf";
}

// Sorted words of the file's text: the same report gives the same hash
// whatever order the reader puts the words in.
double TextHash(const std::string& path)
{
    std::string text;
    if (FILE* p = popen(("pdftotext " + path + " - 2>/dev/null").c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            text.append(buffer, n);
        pclose(p);
    }
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    std::sort(words.begin(), words.end());
    uint32_t hash = 2166136261u;
    for (const std::string& w : words)
        hash = HashBytes(w.data(), w.size(), HashBytes(" ", 1, hash));
    return hash;
}

void Report(benchmark::State& state, const std::string& path, int pages)
{
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    SetAnswer(state, TextHash(path) + 4294967296.0 * pages);
    std::filesystem::remove(path);
}

void TableReport_ours(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder());
    ::Report report;
    const std::string path = OutPath("ours");
    int pages = 0;
    for (auto _ : state) {
        report.RowColNum.SetInt(kFields);
        report.NewPdfDocument();
        int y = report.document.PageHeight() - report.margin;
        bool first = true;
        int i = 0;
        for (const Record* r : Records()) {
            y = report.PrintRecordGrid(*r, y, i++ % 2 == 0, first);
            first = false;
        }
        pages = report.document.pageCount;
        if (!report.document.writeToFile(path.c_str()))
            state.SkipWithError("the report was not written");
    }
    Report(state, path, pages);
}
BENCHMARK(TableReport_ours)->Name("TableReport/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_CAIRO
// The grid of one record as the report draws it, in cairo's top-down space.
void CairoTableReport(const std::string& path, int& pages)
{
    const double width = 595, height = 841, margin = 36, lineH = 11, pad = 2;
    const int colWidth = 65; // 523 / 8 rounded
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Noto Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, lineH);
    cairo_set_line_width(cr, 1);
    auto text = [&](const char* t, double x, double y) {
        cairo_move_to(cr, x, height - y);
        cairo_show_text(cr, t);
    };
    pages = 1;
    double y = height - margin;
    int i = 0;
    for (const Record* r : Records()) {
        if (y - lineH < margin) {
            cairo_show_page(cr);
            ++pages;
            y = height - margin;
        }
        if (i++ % 2 == 0) {
            cairo_set_source_rgb(cr, 230 / 255.0, 230 / 255.0, 230 / 255.0);
            cairo_rectangle(cr, margin, height - (y + lineH), width - 2 * margin, 2 * lineH);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        double x = margin;
        for (int f = 0; f < kFields; ++f) {
            text(r->values[f].label.GetText(), x + pad, y + pad);
            const char* value = r->values[f].GetText();
            cairo_text_extents_t e;
            cairo_text_extents(cr, value, &e);
            text(value, x + std::max(colWidth - int(e.x_advance), 0) - pad, y - lineH + pad);
            x += colWidth;
        }
        for (int c = 0; c < kFields; ++c)
            cairo_rectangle(cr, margin + c * colWidth, height - (y - lineH) - 2 * lineH, colWidth, 2 * lineH);
        cairo_stroke(cr);
        y -= 2 * lineH;
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

void TableReport_ref(benchmark::State& state)
{
    const std::string path = OutPath("ref");
    Records();
    int pages = 0;
    for (auto _ : state)
        CairoTableReport(path, pages);
    Report(state, path, pages);
}
BENCHMARK(TableReport_ref)->Name("TableReport/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
