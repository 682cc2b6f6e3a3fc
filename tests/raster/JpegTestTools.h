#pragma once

// Helpers of the JPEG tests: a private folder, fixture copies, the
// libjpeg-turbo and exiftool command-line tools run without a shell, and a
// PNM reader for their output.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace JpegTest {

inline std::string FixturePath(const std::string& name)
{
    return std::string(RAVOLIN_TEST_DATA) + "/raster/" + name;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rvjpegXXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Copies a fixture in, so the index file is written here.
    std::string Copy(const std::string& fixture) const
    {
        std::string to = Path(fixture);
        std::filesystem::copy_file(FixturePath(fixture), to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool HaveTool(const char* name)
{
    for (const char* dir : { "/usr/bin/", "/usr/local/bin/", "/bin/" })
        if (access((std::string(dir) + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs argv with stdout into a file; the exit status, -1 when it cannot run.
inline int RunTool(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A decoded PNM: channels 1 (PGM) or 3 (PPM, red green blue).
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    int At(int x, int y, int c) const { return pixels[(size_t(y) * width + x) * channels + c]; }
};

inline bool ParsePnm(const std::string& bytes, Image& out)
{
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    if ((magic != "P5" && magic != "P6") || maxValue != 255)
        return false;
    in.get();
    out.channels = magic == "P5" ? 1 : 3;
    size_t n = size_t(out.width) * out.height * out.channels;
    size_t start = size_t(in.tellg());
    if (bytes.size() < start + n)
        return false;
    out.pixels.assign(bytes.begin() + long(start), bytes.begin() + long(start + n));
    return true;
}

// djpeg's decoding of a file with extra options ("-scale", "1/4", ...).
inline bool Djpeg(const std::string& jpeg, const std::vector<std::string>& options, Image& out,
    const std::string& scratch)
{
    std::vector<std::string> args = { "djpeg", "-dct", "int", "-nosmooth" };
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(jpeg);
    if (RunTool(args, scratch) != 0)
        return false;
    return ParsePnm(ReadFile(scratch), out);
}

} // namespace JpegTest
