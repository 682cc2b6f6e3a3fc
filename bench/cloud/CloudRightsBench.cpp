// A rights reply of 10,000 rows read into the rights list: ours through the
// cloud client's reply reading, against RapidJSON's DOM (parsed in place of
// a copy, as its users read a reply they own) filling the same list. Both
// answer a hash of every row.
#include "Answer.h"
#include "cloud/CloudAccount.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

constexpr int kRows = 10000;

const std::string& Reply()
{
    static const std::string reply = [] {
        std::string r = "{\"success\":\"true\",\"project_rights\":[";
        for (int k = 0; k < kRows; ++k) {
            if (k)
                r += ",";
            r += "[\"P" + std::to_string(k % 1000) + "\"," + std::to_string(100 + k) + ",\"user " + std::to_string(k)
                + "\",\"" + (k % 3 == 0 ? "OWNER" : k % 3 == 1 ? "USER" : "") + "\"]";
        }
        return r + "]}";
    }();
    return reply;
}

uint32_t Hash(const Array<ProjectRight>& rights)
{
    uint32_t h = 2166136261u;
    for (int k = 0; k < rights.GetCount(); ++k) {
        const ProjectRight& r = rights[k];
        const char* id = r.projectId.GetText() ? r.projectId.GetText() : "";
        const char* name = r.userName.GetText() ? r.userName.GetText() : "";
        h = HashBytes(id, std::char_traits<char>::length(id), h);
        h = HashBytes(&r.userId, sizeof r.userId, h);
        h = HashBytes(name, std::char_traits<char>::length(name), h);
        h = HashBytes(&r.right, sizeof r.right, h);
    }
    return h;
}

void RightsRead_ours(benchmark::State& state)
{
    String reply;
    reply.Set(Reply().c_str());
    Array<ProjectRight> rights;
    for (auto _ : state) {
        rights.Clear();
        benchmark::DoNotOptimize(Cloud::ReadProjectRights(reply, rights));
    }
    SetAnswer(state, Hash(rights));
}
BENCHMARK(RightsRead_ours)->Name("RightsRead/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_RAPIDJSON
void RightsRead_ref(benchmark::State& state)
{
    Array<ProjectRight> rights;
    std::string buffer;
    for (auto _ : state) {
        rights.Clear();
        buffer = Reply();
        rapidjson::Document doc;
        doc.ParseInsitu(buffer.data());
        const auto list = doc.FindMember("project_rights");
        if (list == doc.MemberEnd() || !list->value.IsArray())
            continue;
        for (const auto& row : list->value.GetArray()) {
            ProjectRight r;
            if (row.Size() > 0 && row[0].IsString())
                r.projectId.Set(row[0].GetString());
            if (row.Size() > 1)
                r.userId = row[1].IsInt() ? row[1].GetInt() : 0;
            if (row.Size() > 2 && row[2].IsString())
                r.userName.Set(row[2].GetString());
            if (row.Size() > 3 && row[3].IsString()) {
                const char* t = row[3].GetString();
                r.right = CompareText(t, "OWNER", false) == 0 ? 2 : CompareText(t, "USER", false) == 0 ? 1 : 0;
            }
            rights.Add(std::move(r));
        }
    }
    SetAnswer(state, Hash(rights));
}
BENCHMARK(RightsRead_ref)->Name("RightsRead/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
