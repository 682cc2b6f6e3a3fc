// A synchronising process killed while the service holds its request: the
// next start sends again and nothing is lost or doubled.
#include "CloudFixture.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace CloudTest {

TEST_F(CloudFixture, KilledSyncIsResentAfterARestartAndEachRecordStaysOnce)
{
    for (const char* held : {"cloud/update_data", "cloud/commit_data"}) {
        SCOPED_TRACE(held);
        const std::string name = std::string("kill_") + (held[6] == 'u' ? "u" : "c") + ".shp";
        VectorShpDbf& layer = MakeLayer(name, held[6] == 'u' ? "LU" : "LC");
        for (int k = 0; k < 3; ++k)
            AddPointFor(layer, (name + std::to_string(k)).c_str(), "kept", k, k, WriteUser);
        ASSERT_TRUE(layer.Save());
        Control("/control/fault", std::string("{\"path\":\"") + held + "\",\"mode\":\"hold\"}");
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SyncFieldIndex index;
            Cloud::SaveVectorLayer(index, &layer, nullptr);
            _exit(0);
        }
        // The child is killed while the service holds its request.
        bool isHeld = false;
        for (int k = 0; k < 2000 && !isHeld; ++k) {
            isHeld = Control("/control/held") == "1";
            if (!isHeld)
                usleep(20000);
        }
        ASSERT_TRUE(isHeld);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        Control("/control/release");
        for (int k = 0; k < 2000 && Control("/control/held") == "1"; ++k)
            usleep(20000);

        // The restart: the layer as its file holds it.
        auto restarted = MakeMap();
        auto* again = new VectorShpDbf();
        restarted->Append(again);
        again->Source.SetText(layer.Source.GetText());
        again->ID.SetText(layer.ID.GetText());
        again->LastRefreshTime.SetReal(1.0);
        ASSERT_TRUE(again->Load(nullptr));
        SyncFieldIndex index;
        ASSERT_EQ(Cloud::SaveVectorLayer(index, again, nullptr), EditSave::Saved);
        auto rows = Rows(*again);
        ASSERT_EQ(rows.size(), 3u);
        for (auto& [id, row] : rows)
            EXPECT_EQ(row.action, "O") << id;
        auto store = Store(layer.ID.GetText());
        EXPECT_EQ(store.size(), 3u);
        const std::string info = RunOutput("ogrinfo -al -q '" + std::string(layer.Source.GetText()) + "' 2>&1");
        for (int k = 0; k < 3; ++k) {
            const std::string line = "RVID (String) = " + name + std::to_string(k) + "\n";
            size_t first = info.find(line);
            EXPECT_NE(first, std::string::npos) << line << info;
            EXPECT_EQ(info.find(line, first + 1), std::string::npos) << line;
            EXPECT_EQ(store.count(name + std::to_string(k)), 1u);
        }
    }
    CheckedBodies();
}

} // namespace CloudTest
