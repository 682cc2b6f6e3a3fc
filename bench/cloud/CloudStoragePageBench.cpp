// The cloud manager's storage page built once its three replies arrived:
// 1,000 projects (all the user's own) and 10,000 rights rows read, the
// quota line and a row per project made and the page laid out, as the
// Storage tab does. The program's own work, held to a budget of 16 ms (no
// outside tool builds this page). It answers the rows on the page and the
// rights read, so a page that lost rows cannot look fast.
#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "cloud/Cloud.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudManager.h"
#include "foundation/Core.h"
#include "settings/SettingsData.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kProjects = 1000;
constexpr int kRights = 10000;

class BenchCore final : public QuietCore {
public:
    BenchCore() { SetCore(this, this); }
    ~BenchCore() { SetCore(nullptr, nullptr); }
};

// The replies as the service writes them.
const std::string& ProjectsReply()
{
    static const std::string reply = [] {
        std::string r = "{\"success\":\"true\",\"projects\":[";
        for (int k = 0; k < kProjects; ++k) {
            if (k)
                r += ",";
            r += "{\"id\":\"P" + std::to_string(k) + "\",\"name\":\"Survey " + std::to_string(k)
                + " \\\"north\\\"\",\"time\":\"2030-01-" + std::to_string(10 + k % 20) + " 08:00:"
                + std::to_string(10 + k % 50) + "\",\"owner\":\"anna\"}";
        }
        return r + "]}";
    }();
    return reply;
}

const std::string& RightsReply()
{
    static const std::string reply = [] {
        std::string r = "{\"success\":\"true\",\"project_rights\":[";
        for (int k = 0; k < kRights; ++k) {
            if (k)
                r += ",";
            r += "[\"P" + std::to_string(k % kProjects) + "\"," + std::to_string(100 + k / kProjects) + ",\"user "
                + std::to_string(k / kProjects) + "\",\"" + (k % 3 == 0 ? "OWNER" : k % 3 == 1 ? "USER" : "") + "\"]";
        }
        return r + "]}";
    }();
    return reply;
}

void StoragePage_ours(benchmark::State& state)
{
    BenchCore core;
    SettingsData::Get().CloudUser.SetText("anna");
    BenchRoot root(480, 860);
    Panel* storage = root.AddPanel(new Panel, 0, "CloudStoragePanel", 100, true, false, true);
    root.Layout();
    CloudManager manager(&root, nullptr, nullptr);
    const String projectsReply(ProjectsReply().c_str());
    const String rightsReply(RightsReply().c_str());
    const String quotaReply("{\"success\":\"true\",\"storageinfo\":\"12345678.002\"}");
    int rows = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        storage->DeleteChildren();
        manager.rights.Clear();
        state.ResumeTiming();
        Array<CloudProjectInfo> projects;
        double occupied = NoRealValue;
        ok = Cloud::ReadProjects(projectsReply, projects) && Cloud::ReadProjectRights(rightsReply, manager.rights)
            && Cloud::ReadCloudQuota(quotaReply, occupied);
        auto* list = new Panel;
        manager.FillCloudProjectsList(list, projects, occupied);
        storage->AddPanel(list, 0, "CloudProjectListPanel", 100, true, false, true);
        storage->Layout();
        rows = 0;
        for (Control* c = list->firstChild; c; c = c->next)
            ++rows;
    }
    if (!ok)
        state.SkipWithError("a reply did not read");
    // The quota line and one row per project; every rights row.
    SetAnswer(state, rows == kProjects + 1 && manager.rights.GetCount() == kRights ? 1 : 0);
    root.DeleteChildren();
    SettingsData::Get().CloudUser.SetText("");
}
BENCHMARK(StoragePage_ours)->Name("CloudStoragePage/ours")->Unit(benchmark::kMillisecond);

} // namespace
