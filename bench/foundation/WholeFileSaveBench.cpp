// The whole-file save as a project or settings file takes it: the bytes
// written to a temporary file, forced to the disk, renamed over the old file
// and the folder forced, the argument the size (4 KB, a project file; 1 MB,
// a large class or strata file). The reference a user would otherwise reach
// for to keep a file whole through a crash is SQLite: one transaction
// replacing the same bytes as a blob, with its rollback journal and full
// synchronous commits (its defaults). Both sides read their file back after
// the timing; the answer is the hash of the bytes read.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "foundation/WholeFileSave.h"

#include <cstdio>
#include <string>
#include <vector>

#if RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

std::vector<unsigned char> Body(size_t size)
{
    std::vector<unsigned char> bytes(size);
    uint32_t x = 12345;
    for (unsigned char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

double HashOf(const std::vector<unsigned char>& bytes)
{
    return double(HashBytes(bytes.data(), bytes.size()));
}

void SaveOurs(benchmark::State& state)
{
    const std::vector<unsigned char> body = Body(size_t(state.range(0)));
    const std::string path = ScratchFolder("wholefile_ours") + "project.rvp";
    bool saved = true;
    for (auto _ : state)
        saved = Saved(SaveWholeFile(path.c_str(), body.data(), body.size())) && saved;
    std::vector<unsigned char> back(body.size() + 1);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    back.resize(f ? std::fread(back.data(), 1, back.size(), f) : 0);
    if (f)
        std::fclose(f);
    SetAnswer(state, saved ? HashOf(back) : 0);
}

#if RAVOLIN_HAVE_SQLITE
void SaveRef(benchmark::State& state)
{
    const std::vector<unsigned char> body = Body(size_t(state.range(0)));
    const std::string path = ScratchFolder("wholefile_ref") + "project.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK
        || sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS files(name TEXT PRIMARY KEY, body BLOB)", nullptr, nullptr,
               nullptr) != SQLITE_OK) {
        state.SkipWithError("SQLite could not make its database");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO files(name, body) VALUES('project', ?)", -1, &put, nullptr);
    bool saved = true;
    for (auto _ : state) {
        // One statement outside a transaction is its own committed one.
        sqlite3_bind_blob(put, 1, body.data(), int(body.size()), SQLITE_STATIC);
        saved = sqlite3_step(put) == SQLITE_DONE && saved;
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    std::vector<unsigned char> back;
    sqlite3_stmt* get = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT body FROM files WHERE name = 'project'", -1, &get, nullptr) == SQLITE_OK
        && sqlite3_step(get) == SQLITE_ROW) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(get, 0));
        back.assign(bytes, bytes + sqlite3_column_bytes(get, 0));
    }
    sqlite3_finalize(get);
    sqlite3_close(db);
    SetAnswer(state, saved ? HashOf(back) : 0);
}
BENCHMARK(SaveRef)->Name("WholeFileSave/ref")->Arg(4096)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(SaveOurs)->Name("WholeFileSave/ours")->Arg(4096)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
