#pragma once

// Test helpers for the system services: a socat pseudo-terminal pair, the
// line settings "stty -a" reports for a terminal, a fake "xdg-open" that
// records its arguments, and a private temporary folder.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

class TempDir {
public:
    TempDir()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        std::string pattern = (folder / "rvsysXXXXXX").string();
        // A null name made into a string would crash the test program:
        // fail this test with the reason instead.
        const char* made = mkdtemp(pattern.data());
        if (!made)
            throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder in " + folder.string());
        path_ = made;
    }
    ~TempDir()
    {
        // A destructor that threw would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // With a trailing "/".
    std::string Path() const { return path_ + "/"; }
    std::string Write(const std::string& name, const std::string& bytes, int mode = 0644) const
    {
        std::string file = Path() + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        chmod(file.c_str(), mode);
        return file;
    }

private:
    std::string path_;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls (up to 8 s) until done() holds; a wait, not a timing check.
template <typename F>
bool WaitFor(F&& done)
{
    for (int i = 0; i < 800; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits (up to 8 s) until the path exists.
inline bool WaitForPath(const std::string& path)
{
    return WaitFor([&] { return access(path.c_str(), F_OK) == 0; });
}

// Two linked pseudo-terminals made by socat: links A and B in the folder.
class PtyPair {
public:
    explicit PtyPair(const std::string& folder)
        : a_(folder + "ptyA"), b_(folder + "ptyB")
    {
        std::string left = "pty,raw,echo=0,link=" + a_;
        std::string right = "pty,raw,echo=0,link=" + b_;
        char* argv[] = {const_cast<char*>("socat"), left.data(), right.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "socat", &actions, nullptr, argv, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ready_ = pid_ > 0 && WaitForPath(a_) && WaitForPath(b_);
    }
    ~PtyPair()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool Ready() const { return ready_; }
    const std::string& A() const { return a_; }
    const std::string& B() const { return b_; }

private:
    std::string a_, b_;
    pid_t pid_ = 0;
    bool ready_ = false;
};

// The words of "stty -a -F device": "speed 4800 baud;" gives "speed=4800",
// "min = 0;" gives "min=0", and flags stand as printed ("-parenb", "cstopb").
inline std::set<std::string> SttySettings(const std::string& device)
{
    std::set<std::string> words;
    std::string command = "stty -a -F '" + device + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return words;
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    for (char& c : out)
        if (c == ';' || c == '\n')
            c = ' ';
    std::istringstream in(out);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        tokens.push_back(t);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "speed" && i + 1 < tokens.size()) {
            words.insert("speed=" + tokens[++i]);
        } else if (i + 2 < tokens.size() && tokens[i + 1] == "=") {
            words.insert(tokens[i] + "=" + tokens[i + 2]);
            i += 2;
        } else {
            words.insert(tokens[i]);
        }
    }
    return words;
}

// A fake "xdg-open" first on PATH for the life of the object: each run
// appends its argument count and each argument on a line of its own to the
// record file, then the marker line "--".
class FakeOpener {
public:
    explicit FakeOpener(const std::string& folder) : record_(folder + "opened.txt")
    {
        std::string bin = folder + "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >> '"
                                         << record_ << "'\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        const char* old = std::getenv("PATH");
        oldPath_ = old ? old : "";
        setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }
    // Waits for the first run to finish and gives its lines without the marker.
    std::vector<std::string> WaitForRun() const
    {
        for (int i = 0; i < 800; ++i) {
            std::string text = ReadAll(record_);
            if (text.size() >= 3 && text.compare(text.size() - 3, 3, "--\n") == 0) {
                std::vector<std::string> lines;
                std::istringstream in(text);
                for (std::string line; std::getline(in, line) && line != "--";)
                    lines.push_back(line);
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    bool Ran() const { return access(record_.c_str(), F_OK) == 0; }

private:
    std::string record_;
    std::string oldPath_;
};

} // namespace TestSupport
