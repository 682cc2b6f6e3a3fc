// End to end: the map demo in a real X server (Xvfb), driven with xdotool.
// A user deletes another user's parcel with two clicks and the confirmation;
// the demo's printed parcel list shows it gone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A child process with its standard output on a pipe.
struct Process {
    pid_t pid = 0;
    int out = -1;

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd = -1)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envText(extraEnv);
        for (char** e = environ; *e; ++e)
            envText.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (outFd >= 0)
            posix_spawn_file_actions_addclose(&actions, outFd);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = 0;
            close(fds[0]);
            return false;
        }
        out = fds[0];
        return true;
    }

    // One line of output; false at its end or after timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs, int fd = -1)
    {
        line.clear();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd p { fd >= 0 ? fd : out, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return false;
            char ch;
            if (read(p.fd, &ch, 1) != 1)
                return false;
            if (ch == '\n')
                return true;
            line.push_back(ch);
        }
    }

    void Stop()
    {
        if (pid) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
        if (out >= 0)
            close(out);
        out = -1;
    }

    ~Process() { Stop(); }
};

std::string RunTool(const std::vector<std::string>& args, const std::string& display)
{
    Process p;
    if (!p.Start(args, { "DISPLAY=" + display }))
        return {};
    std::string all, line;
    while (p.ReadLine(line, 5000))
        all += line + "\n";
    waitpid(p.pid, nullptr, 0);
    p.pid = 0;
    return all;
}

struct Point2 {
    int x = 0;
    int y = 0;
};

class EditDemoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        if (!xvfb.Start({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1200x900x24", "-nolisten",
                            "tcp" },
                {}, fds[0])) {
            close(fds[0]);
            close(fds[1]);
            GTEST_FAIL() << "Xvfb cannot run (install xvfb)";
        }
        close(fds[1]);
        std::string number;
        const bool got = xvfb.ReadLine(number, 5000, fds[0]);
        close(fds[0]);
        if (!got || number.empty())
            GTEST_SKIP() << "Xvfb cannot start: it reported no display";
        display = ":" + number;
    }

    // Reads the demo's lines until one satisfies done; false after 8 s.
    template <class Done>
    bool ReadUntil(Done done)
    {
        std::string line;
        while (demo.ReadLine(line, 8000)) {
            char name[64];
            int x, y, w, h, index;
            if (std::sscanf(line.c_str(), "control %63s %d %d %d %d", name, &x, &y, &w, &h) == 5)
                controls[name] = Point2 { x + w / 2, y + h / 2 };
            if (std::sscanf(line.c_str(), "parcel %d %d %d", &index, &x, &y) == 3)
                parcels[index] = Point2 { x, y };
            if (line.compare(0, 7, "records") == 0)
                records = line;
            if (done(line))
                return true;
        }
        return false;
    }

    void Click(Point2 p)
    {
        RunTool({ "xdotool", "mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y), "click", "1" },
            display);
    }

    Process xvfb;
    Process demo;
    std::string display;
    std::string window;
    std::string records;
    std::map<std::string, Point2> controls;
    std::map<int, Point2> parcels;
};

TEST_F(EditDemoWindow, DeletesAnotherUsersParcelAfterTheConfirmation)
{
    ASSERT_TRUE(demo.Start({ RAVOLIN_MAPDEMO_PATH, "1000", "700" },
        { "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0" }));
    ASSERT_TRUE(ReadUntil([](const std::string& l) { return l.compare(0, 9, "parcel 2 ") == 0; }));
    ASSERT_EQ(records, "records 0 1 2");
    ASSERT_EQ(parcels.size(), 3u);
    const std::string found = RunTool({ "xdotool", "search", "--sync", "--name", "Ravolin map demo" }, display);
    window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty()) << "the demo's window was not found";

    // Parcel 1 belongs to "bob": the first click marks it, the second asks.
    ASSERT_TRUE(controls.count("Delete"));
    Click(controls["Delete"]);
    Click(parcels[1]);
    ASSERT_TRUE(ReadUntil([](const std::string& l) { return l.compare(0, 7, "records") == 0; }));
    EXPECT_EQ(records, "records 0 1 2");
    Click(parcels[1]);
    ASSERT_TRUE(ReadUntil([this](const std::string& l) { return l == "layout done" && controls.count("Yes"); }));
    EXPECT_EQ(records, "records 0 1 2");

    Click(controls["Yes"]);
    ASSERT_TRUE(ReadUntil([](const std::string& l) { return l == "records 0 2"; })) << records;
}

} // namespace
